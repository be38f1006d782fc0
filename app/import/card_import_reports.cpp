#include "app/import/card_import.h"

#include "app/import/hash_list_chain.h"
#include "app/import/stopped_import.h"
#include "app/model/error_log.h"
#include "core/common/platform_words.h"
#include "core/copy/ascmhl.h"
#include "core/database/edition.h"
#include "core/ingest/copy_report_pdf.h"
#include "core/ingest/ingest_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <stdexcept>

namespace {

const QString logsFolder = QStringLiteral("6-DOCUMENTS/LOGS INGEST");
const QString mhlFolder = QStringLiteral("ascmhl");
const QString chainName = QStringLiteral("ascmhl_chain.xml");

// Thrown by the report steps so that each failure is logged with the file system's reason.
class ReportError : public VantelError {
 public:
  using VantelError::VantelError;
};

QString shortVersion() {
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral("1.0") : v;
}
// This platform's programs carry no separate build number.
QString buildNumber() { return QString(); }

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

// Copies a file unless something of that name is already there.
void copyWhenAbsent(const QString& from, const QString& toFolder) {
  const QString to = QDir(toFolder).filePath(QFileInfo(from).fileName());
  if (QFileInfo::exists(to)) return;
  QFile source(from);
  if (!source.copy(to))
    throw ReportError(QStringLiteral("Copie impossible de ") + from + QStringLiteral(" : ") + source.errorString());
}

void writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw ReportError(QStringLiteral("Écriture impossible de ") + path + QStringLiteral(" : ") + file.errorString());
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

}  // namespace

std::optional<QString> CardImport::writeCSV(const QList<CopyResult>& results, const QDateTime& started,
                                            const QDateTime& ended) const {
  if (!writeReport) return std::nullopt;
  QString csv;
  try {
    csv = IngestReport::writeCSV(results, plan, started, ended, workProject(), names);
  } catch (const std::exception& e) {
    ErrorLog::append(QStringLiteral("Rapport d'import non écrit : ") + StoppedImport::describe(e));
    return std::nullopt;
  }
  if (officialReport) writeOfficialReport(results, started, ended, csv);
  if (dests.size() == 2) {
    try {
      const QString folder = QDir(projectFolder(dests[1])).filePath(logsFolder);
      makeFolder(folder);
      copyWhenAbsent(csv, folder);
    } catch (const std::exception& e) {
      ErrorLog::append(QStringLiteral("Rapport d'import non recopié sur la Sauvegarde : ") +
                       StoppedImport::describe(e));
    }
  }
  return csv;
}

void CardImport::writeOfficialReport(const QList<CopyResult>& results, const QDateTime& started, const QDateTime& ended,
                                     const QString& csv) const {
  const QFileInfo csvInfo(csv);
  const QString pdf = csvInfo.dir().filePath(csvInfo.completeBaseName() + QStringLiteral(".pdf"));
  try {
    const CopyReportPDF::Info info(plan.project.folderName(), plan.camera, cardLabel, operatorName, started, ended,
                                   appLabel());
    const QByteArray bytes = CopyReportPDF::render(results, info, names);
    if (bytes.isEmpty()) throw ReportError(QStringLiteral("le PDF n'a pas pu être dessiné"));
    writeNew(pdf, bytes);
  } catch (const std::exception& e) {
    ErrorLog::append(QStringLiteral("Rapport PDF non écrit : ") + StoppedImport::describe(e));
  }

  const QString workMHL = QDir(workProject()).filePath(mhlFolder);
  try {
    ASCMHL::write(results, workProject(), started, ended, hostName(), toolVersion());
  } catch (const std::exception& e) {
    ErrorLog::append(QStringLiteral("Liste ASC MHL non écrite : ") + StoppedImport::describe(e));
  }

  if (dests.size() != 2) return;
  try {
    const QString backup = projectFolder(dests[1]);
    const QString backupLogs = QDir(backup).filePath(logsFolder);
    makeFolder(backupLogs);
    if (QFileInfo(pdf).isFile()) copyWhenAbsent(pdf, backupLogs);
    const QString backupMHL = QDir(backup).filePath(mhlFolder);
    makeFolder(backupMHL);
    const QStringList entries =
        QDir(workMHL).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries)
      if (name != chainName) copyWhenAbsent(QDir(workMHL).filePath(name), backupMHL);
    QFile workChain(QDir(workMHL).filePath(chainName));
    if (workChain.open(QIODevice::ReadOnly)) {
      const QString chain = QDir(backupMHL).filePath(chainName);
      // The backup's own history may hold lists the work disk never had: add the work's entries to it.
      QByteArray bytes = workChain.readAll();
      QFile existing(chain);
      if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
          throw ReportError(QStringLiteral("Lecture impossible de ") + chain + QStringLiteral(" : ") +
                            existing.errorString());
        const auto merged = HashListChain::merged(existing.readAll(), bytes);
        existing.close();
        if (merged) {
          bytes = *merged;
        } else {
          // Not text we can extend: keep it beside the new chain rather than lose its history.
          const QString aside = chain + QStringLiteral(".illisible-") +
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
          if (!QFile::rename(chain, aside)) throw ReportError(QStringLiteral("Impossible de mettre de côté ") + chain);
        }
      }
      writeAtomically(chain, bytes);
    }
  } catch (const std::exception& e) {
    ErrorLog::append(QStringLiteral("Rapport officiel non recopié sur la Sauvegarde : ") + StoppedImport::describe(e));
  }
}
