#include "core/diagnostics/crash_report.h"

#include "common/platform_words.h"
#include "core/diagnostics/tester_journal.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace CrashReport {

namespace {

// The application's reports of `folder` with a date, newest first.
QList<Found> reports(const QString& folder, const QString& appName) {
  QList<Found> found;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (!name.startsWith(appName) || !(name.endsWith(QLatin1String(".ips")) || name.endsWith(QLatin1String(".crash"))))
      continue;
    // A folder, link or pipe of that name is none of ours: it would take a report's place and have it deleted.
    if (!entry.isFile() || entry.isSymLink()) continue;
    const QDateTime date = entry.lastModified();
    if (date.isValid()) found.append({entry.filePath(), date});
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.date > b.date; });
  return found;
}

QList<Found> listed(const QList<Found>& all, const QDateTime& now) {
  QList<Found> found;
  for (const Found& f : all)
    if (found.size() < 5 && f.date.secsTo(now) < 2'592'000) found.append(f);
  return found;
}

}  // namespace

QList<Found> recent(const QString& folder, const QString& appName, const QDateTime& now) {
  return listed(reports(folder, appName), now);
}

void prune(const QString& folder, const QString& appName, const QDateTime& now) {
  const QList<Found> all = reports(folder, appName);
  const QList<Found> kept = listed(all, now);
  for (qsizetype i = 1; i < all.size(); ++i)
    if (!kept.contains(all[i])) QFile::remove(all[i].path);
}

void takeWaiting(const QString& waiting, const QString& folder, const QString& appName) {
  QStringList names;
  for (const QFileInfo& entry :
       QDir(waiting).entryInfoList({appName + QStringLiteral("*.ips"), appName + QStringLiteral("*.crash")},
                                   QDir::Files | QDir::Hidden | QDir::System)) {
    // A link would bring what it points to in among the reports; a pipe or device is none of ours either.
    if (entry.isFile() && !entry.isSymLink()) names << entry.fileName();
  }
  if (names.isEmpty() || !QDir().mkpath(folder)) return;
  for (const QString& name : names) {
    try {
      FileIO::moveNoReplace(waiting + u'/' + name, folder + u'/' + name);
    } catch (const FileError&) {
      // Left where it is: a report of that name is there already, or the folder refused it.
    }
  }
}

std::optional<QString> prepared(const QString& path, const QString& app, const std::optional<QString>& hostName,
                                const QString& userName, const QStringList& mountRoots, const QStringList& names) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decode(f.readAll());
  if (decode.hasError()) return std::nullopt;
  return QStringLiteral("Rapport de plantage — ") + app +
         PlatformWords::apply(
             QStringLiteral("\nNettoyé par Vantel : sans nom d'utilisateur, de disque, de projet ni de Mac.\n\n")) +
         sanitize(text, hostName, userName, mountRoots, names);
}

QString sanitize(const QString& text, const std::optional<QString>& hostName, const QString& userName,
                 const QStringList& mountRoots, const QStringList& names) {
  static const QString nameRun = QStringLiteral("[^/\\s\"]+");
  // A disk's name may hold spaces: up to the next "/" when one follows on the line, else one word.
  static const QString diskRun = QStringLiteral("(?:[^/\\n\"]*[^/\\s\"](?=/)|[^/\\s\"]+)");
  QString out = TesterJournal::withoutNames(text, names, QStringLiteral("<nom>"));
  // Home folders, in this platform's form and the one of reports written elsewhere.
  for (const char* home : {"/home/", "/Users/"})
    out.replace(QRegularExpression(QRegularExpression::escape(QLatin1String(home)) + nameRun),
                QLatin1String(home) + QStringLiteral("<utilisateur>"));
  // Disks under the mount roots, the deepest root first (/media/<user> before /media).
  QStringList roots;
  for (const QString& r : mountRoots) {
    const QString clean = QDir::cleanPath(r);
    if (clean.size() > 1 && !roots.contains(clean)) roots << clean;
  }
  std::stable_sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  // One pass, so a disk under /media/<user> is not taken again as a disk of /media.
  QStringList alternatives;
  for (const QString& root : roots) alternatives << QRegularExpression::escape(root);
  if (!alternatives.isEmpty())
    out.replace(QRegularExpression(QStringLiteral("(") + alternatives.join(u'|') + QStringLiteral(")/") + diskRun),
                QStringLiteral("\\1/<disque>"));
  out.replace(QRegularExpression(QStringLiteral("P[-_]") + nameRun), QStringLiteral("P-<projet>"));
  if (hostName && hostName->size() >= 3) out.replace(*hostName, QStringLiteral("<nom>"), Qt::CaseInsensitive);
  if (userName.size() >= 3) out.replace(userName, QStringLiteral("<nom>"), Qt::CaseInsensitive);
  out.replace(QRegularExpression(
                  QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")),
              QStringLiteral("<id>"));
  return out;
}

}  // namespace CrashReport
