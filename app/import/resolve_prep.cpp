/*
 * Turns copy results into a Resolve request: filters the clips, sorts them into bins by folder,
 * and attaches their keywords.
 */
#include "app/import/resolve_prep.h"

#include "core/ingest/ingest_planner.h"
#include "core/ingest/relative_path.h"

#include <QDir>

#include <algorithm>

namespace ResolvePrep {

ResolvePrepRequest request(const IngestPlan& plan, const QList<CopyResult>& results, const QString& projectFolder,
                           const QHash<QString, QStringList>& keywords, int width, int height, double fps,
                           const QString& base, const std::optional<QString>& name) {
  ResolvePrepRequest r;
  r.projectName = name.value_or(plan.project.folderName());
  r.timelineWidth = width;
  r.timelineHeight = height;
  r.fps = fps;
  const QDir project(projectFolder);
  for (const CopyResult& result : results) {
    const MediaKind kind = result.file.source.kind;
    // One verified disk is enough; a result with no verified entry is left out.
    const bool clip = std::any_of(result.verified.cbegin(), result.verified.cend(), [](bool ok) { return ok; }) &&
                      (kind == MediaKind::video || kind == MediaKind::photo || kind == MediaKind::audio) &&
                      !IngestPlanner::isCardFile(result.file.relativeTarget);
    if (!clip) continue;
    const QString path = project.filePath(result.file.relativeTarget);
    QString inBase = result.file.relativeTarget;
    // The added slash keeps base "Day1" from matching "Day10/a.mov". With base "Day1",
    // "Day1/CamA/a.mov" becomes "CamA/a.mov" and lands in the bin of "CamA".
    if (!base.isEmpty() && inBase.startsWith(base + QLatin1Char('/'))) inBase = inBase.mid(base.size() + 1);
    r.bins[RelativePath::directory(inBase)].append(path);
    // Keywords are looked up by the path on the card but stored under the copied clip's path.
    const QStringList words = keywords.value(result.file.source.path);
    if (!words.isEmpty()) r.keywords.insert(path, words);
  }
  r.projectDir = base.isEmpty() ? project.path() : project.filePath(base);
  r.libraryDir = project.path();
  r.libraryName = plan.project.folderName();
  return r;
}

}  // namespace ResolvePrep
