/*
 * Groups journal lines by local day for display and chooses between the central's journal and this
 * computer's own.
 */
#include "app/event/journal_days.h"

#include <QMap>

QList<JournalDay> journalDays(const QList<EventLogEntry>& log) {
  QMap<QDate, QList<EventLogEntry>> byDay;
  // NOLINTNEXTLINE(modernize-loop-convert): newest first; clang 14 cannot parse a reversed view of a QList
  for (auto it = log.crbegin(); it != log.crend(); ++it) byDay[it->date.toLocalTime().date()].append(*it);
  QList<JournalDay> days;
  // The map keeps its days ascending, so it is walked from the end; the step back comes first
  // because cend holds no entry.
  for (auto it = byDay.cend(); it != byDay.cbegin();) {
    --it;
    days.append(JournalDay{it.key(), it.value()});
  }
  return days;
}

QList<EventLogEntry> shownJournal(StationRole role, const std::optional<EventStatus>& central,
                                  const QList<EventLogEntry>& own) {
  if (role != StationRole::monteur || !central) return own;
  return EventExchange::publishedLog(central->log);
}
