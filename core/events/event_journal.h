#pragma once

#include "core/events/event_record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One line of an event's journal: a French text and its level (2 a problem, 1 a warning, 0 a normal step, -1 a
// neutral notice; any other value shows as a notice).
struct EventLogEntry {
  QUuid id;
  QDateTime date;  // UTC, whole seconds in the file
  QString text;
  int level = 0;
  friend bool operator==(const EventLogEntry&, const EventLogEntry&) = default;
};

// The journal file each computer keeps of the event it runs or joins: "Evenements/<project>-<start>.json" in the
// application's support folder, one JSON array of entries, oldest first. Lines are appended to the file in place
// (the array's closing bracket moved along), so a line costs its own bytes, not the whole journal's. Every call
// touches the disk: the caller runs them off the main thread, one at a time.
namespace EventJournal {

// The compact JSON of one entry, keys in the order "id", "date", "text", "level".
QByteArray encode(const EventLogEntry& entry);
QByteArray encode(const QList<EventLogEntry>& entries);
// The entries of a journal's bytes; nothing unless every entry has the four keys with their types and the date
// has the form yyyy-MM-ddTHH:mm:ssZ.
std::optional<QList<EventLogEntry>> decode(const QByteArray& bytes);

// The journal of the event inside folder (the support folder's "Evenements"): its own file "…-<id>.json" when one
// exists or when `fresh` finds the plain name taken by another event started within the same second; else the
// plain "<project>-<start>.json". Nothing when the project's name cannot make a file name.
std::optional<QString> fileOf(const QString& folder, const EventRecord& event, bool fresh);

struct Loaded {
  QList<EventLogEntry> entries;
  // The name an unreadable journal was set aside under, so that the next line does not replace it.
  std::optional<QString> setAside;
};
// The entries of the file (none when it does not exist). A file that cannot be read or decoded is renamed beside
// itself with the suffix ".illisible-<yyyyMMdd-HHmmss>" and the journal starts empty.
Loaded load(const QString& file);

// Adds one entry at the end of the file, creating it (and its folder) when missing. Throws FileError with the
// system's reason; the file then holds what it held before, or the new line whole.
void append(const QString& file, const EventLogEntry& entry);

}  // namespace EventJournal
