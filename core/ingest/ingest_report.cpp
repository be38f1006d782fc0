#include "core/ingest/ingest_report.h"

#include "common/vantel_error.h"
#include "core/ingest/csv_writer.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <unistd.h>

namespace {

// A byte of a name that is not UTF-8 is shown as U+FFFD, as everywhere on screen: written as UTF-8 it would become a
// "?", naming another file that may well exist.
QString cell(const QString& text) { return CsvWriter::cell(FsName::display(text)); }

QString reportText(const QList<CopyResult>& results, const QMap<QString, QString>& volumeNames,
                   const IngestReport::Card& card) {
  const QStringList disks = IngestReport::orderedDisks(results, volumeNames, card.workDisks);
  QStringList header{QStringLiteral("fichier"), QStringLiteral("nom sur la carte"), QStringLiteral("taille"),
                     QStringLiteral("xxh64")};
  for (const QString& id : disks) header.append(cell(volumeNames.value(id, id)));
  QString text = CsvWriter::line(header) + u'\n';
  for (const CopyResult& r : results) {
    // A target on no disk is no file of the project: the row says the card's file was not copied instead.
    QStringList line{cell(r.written() ? r.file.relativeTarget : QStringLiteral("pas copié : sur aucun disque")),
                     cell(r.file.source.relativePath), QString::number(r.file.source.size), r.hashText()};
    for (const QString& id : disks)
      line.append(r.verified.value(id, false) ? QStringLiteral("OK") : QStringLiteral("ÉCHEC"));
    text += CsvWriter::line(line) + u'\n';
  }
  // A folder that was never read holds files that no disk has: the report must not look complete without them.
  for (const QString& folder : card.unreadFolders) {
    QStringList line{cell(QStringLiteral("dossier illisible : rien n'y est copié")),
                     cell(IngestReport::unreadFolderText(folder)), QString(), QString()};
    for (qsizetype i = 0; i < disks.size(); ++i) line.append(QStringLiteral("ÉCHEC"));
    text += CsvWriter::line(line) + u'\n';
  }
  // So does an entry no copy could take: it stays on the card alone.
  for (const QString& entry : card.leftAside) {
    QStringList line{cell(QStringLiteral("ni fichier ni dossier : pas copié")), cell(entry), QString(), QString()};
    for (qsizetype i = 0; i < disks.size(); ++i) line.append(QStringLiteral("ÉCHEC"));
    text += CsvWriter::line(line) + u'\n';
  }
  return text;
}

}  // namespace

namespace IngestReport {

QStringList orderedDisks(const QList<CopyResult>& results, const QMap<QString, QString>& volumeNames,
                         const QSet<QString>& workDisks) {
  QStringList disks;
  for (const CopyResult& r : results)
    for (auto it = r.verified.cbegin(); it != r.verified.cend(); ++it)
      if (!disks.contains(it.key())) disks.append(it.key());
  // By role, never by a word in the name: a backup disk may well be called "Travail 2".
  const auto sortText = [&](const QString& id) {
    return (workDisks.contains(id) ? QStringLiteral("0") : QStringLiteral("1")) + volumeNames.value(id, id);
  };
  std::stable_sort(disks.begin(), disks.end(),
                   [&](const QString& a, const QString& b) { return sortText(a) < sortText(b); });
  return disks;
}

QString unreadFolderText(const QString& folder) { return folder.isEmpty() ? QStringLiteral("/") : folder + u'/'; }

QString writeCSV(const QList<CopyResult>& results, const IngestPlan& plan, const QDateTime& startedAt,
                 const QDateTime& /*endedAt*/, const QString& projectFolder, const QMap<QString, QString>& volumeNames,
                 const Card& card) {
  const QString folder = projectFolder + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");
  if (!QDir().mkpath(folder)) throw VantelError(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(folder));

  // The camera label is typed by the user: a "/" in it must not lead the report into another folder.
  QString camera = plan.camera;
  camera.replace(u'/', u'-').replace(QChar(u'\0'), u'-');
  const QString stem = startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmm")) + u'_';
  // A long label is cut at a whole character, leaving room for "_2" … and ".csv".
  constexpr qsizetype kRoom = FsName::maxNameBytes - qsizetype(sizeof("_999999.csv") - 1);
  camera = FsName::cutToBytes(camera, kRoom - FsName::encode(stem).size());
  const QString base = folder + u'/' + stem + camera;

  // Written to a temporary file first, then moved under the first free name without ever replacing a file.
  QTemporaryFile tmp(folder + QStringLiteral("/.rapport-XXXXXX.tmp"));
  const QByteArray bytes = reportText(results, volumeNames, card).toUtf8();
  const auto failed = [&](const QString& path, const QString& why) {
    return VantelError(QStringLiteral("Impossible d'écrire le rapport « %1 » (%2).").arg(path, why));
  };
  if (!tmp.open() || tmp.write(bytes) != bytes.size() || !tmp.flush() || ::fsync(tmp.handle()) != 0)
    throw failed(base + QStringLiteral(".csv"), tmp.errorString());
  tmp.close();
  tmp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

  for (int n = 1;; ++n) {
    QString path = base + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".csv");
    if (QFile::exists(path)) continue;
    if (tmp.rename(path)) {
      tmp.setAutoRemove(false);
      return path;
    }
    if (!QFile::exists(path)) throw failed(path, tmp.errorString());
  }
}

}  // namespace IngestReport
