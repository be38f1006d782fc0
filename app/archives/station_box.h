#pragma once

#include "app/cards/import_job.h"
#include "core/database/ingest_record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the archive station's screen shows, derived at each redraw from the model's jobs, the cards being read, the
// station disk and the library's ingests. No state of its own.
namespace StationBox {

enum class Colour { red, orange, accent, greenDot, green, secondary };

struct Box {
  int order = 4;  // the row of the box's table that decided (1 to 6)
  Colour colour = Colour::accent;
  QString symbol;
  QString title;
  QString sentence;
  friend bool operator==(const Box&, const Box&) = default;
};

// The first unfinished job (waiting, preparing, copying, verifying) and the first finished one, jobs newest first.
std::optional<ImportJob> runningJob(const QList<ImportJob>& jobs);
std::optional<ImportJob> finishedJob(const QList<ImportJob>& jobs);

// "14 h 05".
QString hourText(const QDateTime& time);
// "42 % · fini vers 14 h 05", "Préparation…" or "En attente dans la file.".
QString progress(const ImportJob& job);
Box box(bool diskMounted, const QList<ImportJob>& jobs, const QStringList& reading);

struct Line {
  QString text;
  Colour colour = Colour::green;
  friend bool operator==(const Line&, const Line&) = default;
};
// The box to put the card in, once a card has ended and nothing runs or is read.
std::optional<Line> boxLine(const QList<ImportJob>& jobs, const QStringList& reading);

// The mean size of the cards copied, 50 GB before any.
qint64 averageCard(const QList<ImportJob>& jobs);
// The header's disk line; nothing when the free space is unknown ("Disque d'archive débranché" is shown then).
std::optional<Line> diskLine(const QString& disk, std::optional<qint64> free, qint64 averageCard, qint64 spaceAlertGB,
                             const std::function<QString(qint64)>& bytes);

// Today's ingests of the station's project, newest first as given.
QList<IngestRecord> journal(const QList<IngestRecord>& ingests, const QString& project, const QDateTime& startOfToday);
// "3 archivées · 2 pas archivées".
QString journalSummary(const QList<IngestRecord>& rows);

}  // namespace StationBox
