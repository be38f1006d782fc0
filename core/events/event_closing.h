#pragma once

#include "core/events/event_card.h"
#include "core/events/event_record.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

// The proof, when a shoot ends, that every file of the project on the work disk is in each copy byte for byte, and
// the closing report left in the project. Stateless; both functions block their worker thread.
namespace EventClosing {

struct Check {
  qint64 checked = 0;     // source files identical in the copy: same size, same XXH64
  QStringList missing;    // source files the copy lacks (or whose size cannot be read there)
  QStringList different;  // another size or another XXH64 in the copy

  // Every source file is identical in the copy, and there was at least one: a check that read nothing proves
  // nothing.
  bool isComplete() const { return checked > 0 && missing.isEmpty() && different.isEmpty(); }
  friend bool operator==(const Check&, const Check&) = default;
};

// Called with (index, total) before each source file is examined.
using Progress = std::function<void(qint64 index, qint64 total)>;
// Called with a source file's relative path and the XXH64 its bytes gave when read from the disk.
using SourceHashed = std::function<void(const QString& relativePath, quint64 hash)>;

// Compares every file of the source tree (as the mirror listing sees it, in ascending path order) with the file
// at the same path in the copy: sizes first, then the XXH64 of both, each read from the disk in 8 MiB blocks. A
// file only in the copy counts nowhere. Throws ListingError when the source tree cannot be read whole (missing,
// unplugged, a folder refused: never an empty tree), FileError when a file cannot be hashed, CancellationError on
// a stop request (tested before each file).
Check verify(const QString& source, const QString& copy, const Progress& progress = {},
             const std::stop_token& stop = {}, const SourceHashed& hashed = {});

// The line of the report for a text field: between double quotes, each double quote doubled, a text that starts like
// a spreadsheet formula behind an apostrophe (see CsvWriter).
QString quoted(const QString& text);

// Writes "6-DOCUMENTS/LOGS INGEST/<yyyy-MM-dd_HHmm>_CLOTURE-EVENEMENT.csv" in the project folder (with "_2",
// "_3"… before ".csv" when the name is taken; an existing file is never replaced): the event's cards, then one
// summary per check with its missing and different paths, checks in ascending key order. UTF-8 with a byte order
// mark, ";" between fields, lines ended by a line feed. Returns the file's path; throws FileError.
QString writeReport(const QString& projectFolder, const EventRecord& event, const QList<EventCard>& cards,
                    const QMap<QString, Check>& checks, const QDateTime& now);

}  // namespace EventClosing
