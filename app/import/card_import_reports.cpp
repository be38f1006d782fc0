// CardImport: the card's reports: the CSV and the official report.
#include "app/import/card_import.h"

#include "app/cards/stopped_import.h"
#include "app/state/error_log.h"
#include "common/build_version.h"
#include "common/platform_words.h"
#include "core/copy/ascmhl.h"
#include "common/edition.h"
#include "core/ingest/copy_report_pdf.h"
#include "core/ingest/ingest_report.h"
#include "core/volumes/twin_disks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <stdexcept>

namespace {

const QString logsFolder = QStringLiteral("6-DOCUMENTS/LOGS INGEST");

// Thrown by the report steps so that each failure is logged with the file system's reason.
class ReportError : public VantelError {
 public:
  using VantelError::VantelError;
};

// The project's version and the commit this program was built from.
QString shortVersion() { return QString::fromLatin1(BuildVersion::shortVersion); }
QString buildNumber() { return QString::fromLatin1(BuildVersion::build); }

QString appLabel() {
  return Edition::name + QLatin1Char(' ') + shortVersion() + QStringLiteral(" (") + buildNumber() + QLatin1Char(')');
}
QString toolVersion() { return shortVersion() + QLatin1Char('.') + buildNumber(); }
QString hostName() {
  const QString name = QSysInfo::machineHostName();
  return name.isEmpty() ? PlatformWords::apply(QStringLiteral("Mac")) : name;
}

void makeFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw ReportError(QStringLiteral("Dossier impossible à créer : ") + path);
}

// Copies a file unless something of that name is already there, never over it. Written by hand rather than by
// QFile::copy, whose failure text is English and names a reason of its own fallback instead of the disk's.
void copyWhenAbsent(const QString& from, const QString& toFolder) {
  const QString to = QDir(toFolder).filePath(QFileInfo(from).fileName());
  if (QFileInfo::exists(to)) return;
  const auto failed = [&](const QString& why) {
    return ReportError(QStringLiteral("Copie impossible de ") + from + QStringLiteral(" vers ") + to +
                       QStringLiteral(" : ") + why);
  };
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) throw failed(source.errorString());
  QFile target(to);
  if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw failed(target.errorString());
  for (;;) {
    const QByteArray chunk = source.read(qint64{1} << 20);
    const bool readFailed = chunk.isEmpty() && source.error() != QFileDevice::NoError;
    if (readFailed || (!chunk.isEmpty() && target.write(chunk) != chunk.size()) ||
        (chunk.isEmpty() && !target.flush())) {
      const QString why = readFailed ? source.errorString() : target.errorString();
      target.close();
      target.remove();
      throw failed(why);
    }
    if (chunk.isEmpty()) return;
  }
}

// Writes bytes to a new file; an existing file of that name is a failure, never overwritten.
void writeNew(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw ReportError(QStringLiteral("Écriture impossible de ") + path + QStringLiteral(" : ") + file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString why = file.errorString();
    file.close();
    file.remove();
    throw ReportError(QStringLiteral("Écriture impossible de ") + path + QStringLiteral(" : ") + why);
  }
}

// The disks' names as the reports show them: two of one name each with the beginning of its UUID, as the disks'
// tools show it, so that a column's OK or ÉCHEC can be told to belong to one disk and not the other.
QMap<QString, QString> shownNames(const QMap<QString, QString>& names) {
  QList<TwinDisks::Shown> disks;
  for (auto it = names.cbegin(); it != names.cend(); ++it) disks.append({it.key(), *it});
  const QHash<QString, QString> twins = TwinDisks::marks(disks);
  QMap<QString, QString> shown;
  for (auto it = names.cbegin(); it != names.cend(); ++it)
    shown.insert(it.key(), TwinDisks::among(*it, it.key(), twins));
  return shown;
}

// The results as one disk saw them: a hash list on a disk holds every file verified there, whatever the other disk
// says.
QList<CopyResult> onDisk(const QList<CopyResult>& results, const QString& volume) {
  QList<CopyResult> seen;
  seen.reserve(results.size());
  for (const CopyResult& r : results) {
    QMap<QString, bool> verified;
    if (const auto it = r.verified.constFind(volume); it != r.verified.cend()) verified.insert(volume, *it);
    seen.append(CopyResult(r.file, r.sourceHash, verified));
  }
  return seen;
}

// The user asked for these documents, on both disks: a missing one is told on the job, not only in the log.
void told(const QString& what, const std::exception& e, QStringList* problems) {
  const QString line = what + StoppedImport::describe(e);
  ErrorLog::append(line);
  if (problems) problems->append(line);
}

}  // namespace

QStringList CardImport::unlisted(const QList<CopyResult>& results) const {
  QStringList out;
  if (!writeReport || !officialReport) return out;
  for (const CopyResult& r : results)
    if (verifiedSomewhere(r) && !ASCMHL::describable(r.file.relativeTarget)) out.append(r.file.relativeTarget);
  return out;
}

IngestReport::Card CardImport::reportCard() const { return {{dests.work.volumeUUID}, unreadFolders, leftAside}; }

QList<CopyResult> CardImport::savedBeforeOf(const IngestPlan& plan, const QHash<FileFingerprint, KnownCopy>& known,
                                            const Destinations& destinations) {
  QList<CopyResult> saved;
  for (const CardFile& f : plan.skipped) {
    const auto it = known.constFind(FileFingerprint::of(f));
    if (it == known.cend()) continue;
    std::optional<quint64> digest;
    QMap<QString, bool> verified;
    for (const Destination& d : destinations.list()) {
      const auto h = it->hashes.constFind(d.volumeUUID);
      if (!it->verifiedOn.contains(d.volumeUUID) || h == it->hashes.cend() || (digest && *digest != *h)) {
        digest.reset();
        break;
      }
      digest = *h;
      verified.insert(d.volumeUUID, true);
    }
    if (digest) saved.append(CopyResult(PlannedCopy{f, it->relativeTarget}, *digest, verified));
  }
  return saved;
}

std::optional<QString> CardImport::writeCSV(const QList<CopyResult>& results, const QDateTime& started,
                                            const QDateTime& ended, QStringList* problems) const {
  if (!writeReport) return std::nullopt;
  QString csv;
  try {
    csv = IngestReport::writeCSV(results + savedBefore, plan, started, ended, workProject(), shownNames(names),
                                 reportCard());
  } catch (const std::exception& e) {
    told(QStringLiteral("Rapport d'import non écrit : "), e, problems);
    return std::nullopt;
  }
  if (officialReport) writeOfficialReport(results, started, ended, csv, problems);
  if (dests.backup) {
    try {
      const QString folder = QDir(projectFolder(*dests.backup)).filePath(logsFolder);
      makeFolder(folder);
      copyWhenAbsent(csv, folder);
    } catch (const std::exception& e) {
      told(QStringLiteral("Rapport d'import non recopié sur la Sauvegarde : "), e, problems);
    }
  }
  return csv;
}

void CardImport::writeOfficialReport(const QList<CopyResult>& results, const QDateTime& started, const QDateTime& ended,
                                     const QString& csv, QStringList* problems) const {
  const auto failed = [&](const QString& what, const std::exception& e) { told(what, e, problems); };
  const QFileInfo csvInfo(csv);
  const QString pdf = csvInfo.dir().filePath(csvInfo.completeBaseName() + QStringLiteral(".pdf"));
  try {
    CopyReportPDF::Info info(plan.project.folderName(), plan.camera, cardLabel, operatorName, started, ended,
                             appLabel());
    const IngestReport::Card card = reportCard();
    info.workDisks = card.workDisks;
    info.unreadFolders = card.unreadFolders;
    info.leftAside = card.leftAside;
    const QByteArray bytes = CopyReportPDF::render(results + savedBefore, info, shownNames(names));
    if (bytes.isEmpty()) throw ReportError(QStringLiteral("le PDF n'a pas pu être dessiné"));
    writeNew(pdf, bytes);
  } catch (const std::exception& e) {
    failed(QStringLiteral("Rapport PDF non écrit : "), e);
  }

  std::optional<ASCMHL::Written> written;
  try {
    written =
        ASCMHL::write(onDisk(results, dests.work.volumeUUID), workProject(), started, ended, hostName(), toolVersion());
  } catch (const std::exception& e) {
    failed(QStringLiteral("Liste ASC MHL non écrite : "), e);
  }

  if (!dests.backup) return;
  try {
    const QString backup = projectFolder(*dests.backup);
    const QString backupLogs = QDir(backup).filePath(logsFolder);
    makeFolder(backupLogs);
    if (QFileInfo(pdf).isFile()) copyWhenAbsent(pdf, backupLogs);
    // The backup keeps a chain of its own, numbered by its own lists: lists of the work disk copied beside them
    // would give one generation number to two lists (the backup's own history holds lists the work disk never had,
    // such as those of second copies). Its list holds the files verified on the backup.
    if (written)
      ASCMHL::write(onDisk(results, dests.backup->volumeUUID), backup, started, ended, hostName(), toolVersion());
  } catch (const std::exception& e) {
    failed(QStringLiteral("Rapport officiel non recopié sur la Sauvegarde : "), e);
  }
}
