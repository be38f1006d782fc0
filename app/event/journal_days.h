#pragma once

#include "core/database/station_role.h"
#include "core/events/event_journal.h"
#include "core/events/event_status.h"

#include <QDate>
#include <QList>

#include <optional>

// The journal as its screen shows it: one group per local day, the latest day first, and in each day the latest
// line first (the journal itself is kept oldest first).
struct JournalDay {
  QDate day;
  QList<EventLogEntry> lines;
  friend bool operator==(const JournalDay&, const JournalDay&) = default;
};

QList<JournalDay> journalDays(const QList<EventLogEntry>& log);

// The journal its screen shows: on an editing station that holds the central computer's status, the central's
// (its last lines only, as many as a central publishes: a longer list in a file from elsewhere is not drawn whole);
// otherwise this computer's own.
QList<EventLogEntry> shownJournal(StationRole role, const std::optional<EventStatus>& central,
                                  const QList<EventLogEntry>& own);
