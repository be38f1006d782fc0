#pragma once

#include "core/ingest/copy_progress.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The PDF copy report of one card: its particulars, a verification summary and a table of every file with its
// size, XXH64 and a verdict per destination disk, then the card folders that could not be read, failed on every
// disk. A4 portrait, drawn in memory; nothing is read from disk.
namespace CopyReportPDF {

struct Info {
  QString title = QStringLiteral("Rapport de copie");
  QString project;
  QString camera;
  QString cardName;
  std::optional<QString> operatorName;
  QDateTime startedAt;
  QDateTime endedAt;
  QString app;                // name and version, shown in the subtitle and stored as the document's creator
  QSet<QString> workDisks;    // volume UUIDs of the import's work disks: their columns come first
  QStringList unreadFolders;  // card folders that could not be read ("" for the whole card)
  QStringList leftAside;      // card entries that are neither a file nor a folder: never copied

  Info(QString project, QString camera, QString cardName, std::optional<QString> operatorName, QDateTime startedAt,
       QDateTime endedAt, QString app)
      : project(std::move(project)),
        camera(std::move(camera)),
        cardName(std::move(cardName)),
        operatorName(std::move(operatorName)),
        startedAt(std::move(startedAt)),
        endedAt(std::move(endedAt)),
        app(std::move(app)) {}
};

// The PDF document; empty when the PDF could not be drawn. `volumeNames` maps a volume UUID to its display name.
QByteArray render(const QList<CopyResult>& results, const Info& info, const QMap<QString, QString>& volumeNames);

}  // namespace CopyReportPDF
