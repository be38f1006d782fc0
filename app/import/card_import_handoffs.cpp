// CardImport: what the card hands to the editing applications (Resolve, Premiere, Capture One).
#include "app/import/card_import.h"

#include "app/import/resolve_prep.h"
#include "app/cards/stopped_import.h"
#include "app/state/error_log.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/premiere_xml.h"
#include "core/ingest/relative_path.h"
#include "platform/fs_name.h"

#include <QCalendar>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <set>

namespace {

const QString premiereFolder = QStringLiteral("1-PROJET/PREMIERE");

// The project-relative folder holding the footage folder of the first result that has one; empty when none has.
QString firstBase(const QList<CopyResult>& results) {
  for (const CopyResult& r : results)
    if (const auto base = IngestPlanner::base(r.file.relativeTarget)) return *base;
  return QString();
}

// The folder and the name of the Resolve project a sub-project's footage goes to.
struct ResolveTarget {
  QString base;
  QString name;
};
ResolveTarget resolveTarget(const QString& project, const QString& sub, ResolveLayout layout) {
  if (layout == ResolveLayout::perSubProject && !sub.isEmpty() && sub != QStringLiteral("Général"))
    return {sub, project + QLatin1Char('_') + sub};
  return {QString(), project};
}

bool isMedia(MediaKind kind) {
  return kind == MediaKind::video || kind == MediaKind::photo || kind == MediaKind::audio;
}

}  // namespace

std::optional<ResolvePrepRequest> CardImport::resolveRequest(const QList<CopyResult>& results,
                                                             const QHash<QString, QStringList>& keywords) const {
  QList<CopyResult> kept;
  for (const CopyResult& r : results)
    if (!(captureOneOn && r.file.source.kind == MediaKind::photo)) kept.append(r);
  if (!resolveOn || kept.isEmpty()) return std::nullopt;

  QString base = firstBase(kept);
  // Resolve opens the clips from the work project: a clip checked on the backup alone has no copy there.
  kept.removeIf([this](const CopyResult& r) { return !verifiedOnWork(r); });
  std::optional<QString> name;
  if (resolveLayout) {
    const QString project = plan.project.folderName();
    const auto target = resolveTarget(project, base.isEmpty() ? QStringLiteral("Général") : base, *resolveLayout);
    base = target.base;
    name = target.name;
  }
  return ResolvePrep::request(plan, kept, workProject(), keywords, timeline.width, timeline.height, timeline.fps, base,
                              name);
}

std::optional<QString> CardImport::writePremiere(const QList<CopyResult>& results,
                                                 const QHash<QString, QStringList>& keywords,
                                                 const QHash<QString, MediaInfo>& infos) const {
  if (!premiereOn) return std::nullopt;
  const QDir work(workProject());
  QMap<QString, QList<PremiereXML::Clip>> bins;
  for (const CopyResult& r : results) {
    // Premiere is pointed at the work project: a clip checked on the backup alone has no copy there.
    if (!verifiedOnWork(r) || !isMedia(r.file.source.kind) || IngestPlanner::isCardFile(r.file.relativeTarget))
      continue;
    PremiereXML::Clip clip;
    clip.path = work.filePath(r.file.relativeTarget);
    if (const auto info = infos.constFind(r.file.source.path); info != infos.cend()) {
      clip.duration = info->duration;
      clip.fps = info->fps;
      clip.width = info->width;
      clip.height = info->height;
    }
    clip.keywords = keywords.value(r.file.source.path);
    bins[RelativePath::directory(r.file.relativeTarget)].append(clip);
  }
  if (bins.isEmpty()) return std::nullopt;

  const QString base = firstBase(results);
  const QString folder = work.filePath(RelativePath::join(base, premiereFolder));
  QString label = cardLabel;
  // Latin digits and the Gregorian calendar whatever the system's locale: the name sorts and reads the same anywhere.
  const QString stem = QStringLiteral("Vantel-") +
                       QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"),
                                             QCalendar(QCalendar::System::Gregorian)) +
                       QLatin1Char('-');
  const QString extension = QStringLiteral(".xml");
  // A card name typed longer than a file name holds is cut at a whole character: the file is written all the same.
  label = FsName::cutToBytes(label.replace(QLatin1Char('/'), QLatin1Char('-')),
                             FsName::maxNameBytes - FsName::encode(stem + extension).size());
  const QString name = stem + label + extension;
  QString why;
  if (!QDir().mkpath(folder)) {
    why = QStringLiteral("dossier impossible à créer : ") + folder;
  } else {
    const QByteArray bytes =
        PremiereXML::document(plan.project.folderName() + QStringLiteral(" · ") + cardLabel, bins).toUtf8();
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      why = file.errorString();
    } else if (file.write(bytes) != bytes.size() || !file.flush()) {
      why = file.errorString();
      file.close();
      file.remove();
    } else {
      return QStringLiteral("Premiere : fichier prêt (1-PROJET/PREMIERE/") + name +
             QStringLiteral("). Dans Premiere : Fichier › Importer, puis ce fichier.");
    }
  }
  ErrorLog::append(QStringLiteral("Premiere : fichier XML non écrit : ") + why);
  return QStringLiteral("Premiere : le fichier n'a pas pu être écrit dans 1-PROJET/PREMIERE.");
}

std::optional<EditingApps::Outcome> CardImport::prepareCaptureOne(const QList<CopyResult>& results,
                                                                  EditingApps& apps) const {
  if (!captureOneOn) return std::nullopt;
  QList<CopyResult> photos;
  for (const CopyResult& r : results)
    if (r.file.source.kind == MediaKind::photo && !IngestPlanner::isCardFile(r.file.relativeTarget)) photos.append(r);
  const QDir work(workProject());
  const QString base = firstBase(photos);
  const QString session = base.isEmpty() ? work.path() : work.filePath(base);

  std::set<QString> folders;
  for (const CopyResult& r : photos)
    if (verifiedOnWork(r))
      folders.insert(QDir::cleanPath(work.filePath(RelativePath::directory(r.file.relativeTarget))));
  for (const QString& existing : apps.existingPhotoFolders(session)) folders.insert(QDir::cleanPath(existing));
  return apps.runCaptureOne(session, plan.project.folderName(), QStringList(folders.begin(), folders.end()),
                            captureOneStyle);
}
