/*
 * Reads the running event's videos and photos from the library in shooting order and turns their
 * keywords into triage marks, then into colour labels and Resolve words. load finds the project by
 * its folder name, searches, sorts, and reads the keywords in a second step, so a failure there
 * still returns the clips. resolveMarks works on that loaded result and the known volumes, without
 * the library. mark is the one function here that writes to the library.
 */
#include "app/event/event_shot_list.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/ingest/ingest_planner.h"
#include "common/text_fold.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace EventVantel {

namespace {

// Large enough that a whole card is one read, small enough that one read never holds the library long.
constexpr qsizetype batchSize = 500;

QDateTime takenAt(const FileRow& r) { return r.file.captureDate.value_or(r.file.modified); }

}  // namespace

// Words are composed first, so an é stored as e plus a separate accent still matches. A kept word
// ends the search at once, while a rejected one is only remembered until the list is done, so the
// order of the keywords does not matter.
std::optional<QString> markOf(const QStringList& keywords) {
  bool rejectedSeen = false;
  for (const QString& k : keywords) {
    const QString word = k.normalized(QString::NormalizationForm_C).toLower();
    if (word == kept) return kept;
    if (word == rejected) rejectedSeen = true;
  }
  if (rejectedSeen) return rejected;
  return std::nullopt;
}

QString resolveMark(const std::optional<QString>& mark) {
  if (mark == kept) return QStringLiteral("keep");
  if (mark == rejected) return QStringLiteral("reject");
  return {};
}

std::optional<int> labelFor(const std::optional<QString>& mark) {
  if (mark == kept) return 2;
  if (mark == rejected) return 6;
  return std::nullopt;
}

// Expects a path that starts with the project folder, since it cuts by length: with "P-Gala",
// "P-Gala/Jour 1/a.mov" gives "Jour 1/a.mov".
QString projectPath(const QString& project, const QString& relativePath) {
  return relativePath.mid(project.size() + 1);
}

std::optional<QString> fileOn(const QString& root, const QString& relativePath) {
  if (root.isEmpty() || relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/'))) return std::nullopt;
  const QString base = QDir::cleanPath(root);
  const QString path = QDir::cleanPath(base + QLatin1Char('/') + relativePath);
  // The closing slash keeps out a neighbour with a longer name: under the root "/mnt/a",
  // "../ab/x.mov" becomes "/mnt/ab/x.mov", which starts with "/mnt/a" but not with "/mnt/a/".
  const QString inside = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  if (!path.startsWith(inside) || path.size() == inside.size()) return std::nullopt;
  return path;
}

QString resolveProject(const QString& project, const QString& relativePath, SubProjects::ResolveLayout layout) {
  std::optional<QString> sub = IngestPlanner::base(projectPath(project, relativePath));
  if (sub && sub->endsWith(QLatin1Char('/'))) sub->chop(1);
  const QString subProject = sub && !sub->isEmpty() ? *sub : SubProjects::general;
  return SubProjects::resolveTarget(project, subProject, layout).name;
}

ResolvePrepRequest markRequest(const QString& resolveProject, const QMap<QString, QString>& marks) {
  ResolvePrepRequest r;
  r.projectName = resolveProject;
  r.timelineWidth = 3840;
  r.timelineHeight = 2160;
  r.fps = 25.0;
  r.onlyIfOpen = true;
  r.marks = marks;
  return r;
}

QHash<qint64, QStringList> keywordsOf(const AppDatabase& db, const QList<qint64>& ids) {
  QHash<qint64, QStringList> out;
  for (qsizetype from = 0; from < ids.size(); from += batchSize) {
    QJsonArray batch;
    for (qsizetype i = from; i < std::min(ids.size(), from + batchSize); ++i) batch.append(ids[i]);
    const QString json = QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact));
    // One read per batch lets go of the library in between: 1200 ids make reads of 500, 500 and
    // 200. json_each lets a single bound value carry the whole batch. A file without keywords gets
    // no entry.
    db.queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare(
          "SELECT fk.fileID, k.text FROM fileKeyword fk JOIN keyword k ON k.id = fk.keywordID "
          "WHERE fk.fileID IN (SELECT value FROM json_each(?))");
      q.bind(json);
      while (q.step()) out[q.int64(0)] << q.text(1);
    });
  }
  return out;
}

Clips load(const AppDatabase& db, const EventRecord& event, const std::optional<QString>& folder,
           const QString& query) {
  Clips out;
  try {
    std::optional<qint64> projectID;
    for (const ProjectRecord& p : db.projects())
      if (p.folderName == event.project) {
        projectID = p.id;
        break;
      }
    if (!projectID) return {};
    SearchFilters f;
    f.volumeUUIDs = QSet<QString>{event.workUUID};
    f.projectIDs = QSet<qint64>{*projectID};
    f.kinds = QSet<MediaKind>{MediaKind::video, MediaKind::photo};
    if (folder) f.folder = event.project + QLatin1Char('/') + *folder + QLatin1Char('/');
    f.limit = std::nullopt;
    out.rows = db.search(TextFold::trimmedBlanks(query), f);
  } catch (const std::exception&) {
    return {};
  }
  // Paths compare by their characters once written one way (a decomposed é equals a composed one).
  const auto plainPath = [&](const FileRow& r) { return r.file.relativePath.normalized(QString::NormalizationForm_C); };
  // Clips with the same date, as in a burst, fall back to their path, so their order does not hang
  // on how the search returned them.
  std::stable_sort(out.rows.begin(), out.rows.end(), [&](const FileRow& a, const FileRow& b) {
    const QDateTime ta = takenAt(a);
    const QDateTime tb = takenAt(b);
    if (ta != tb) return ta < tb;
    return plainPath(a) < plainPath(b);
  });
  QList<qint64> ids;
  for (const FileRow& r : std::as_const(out.rows))
    if (r.file.id) ids << *r.file.id;
  QHash<qint64, QStringList> keywords;
  try {
    keywords = keywordsOf(db, ids);
  } catch (const std::exception&) {
    return {out.rows, {}};  // the clips without their marks: the next load reads them again
  }
  // Only marked clips get an entry; resolveMarks takes a missing one as no mark.
  for (qint64 id : std::as_const(ids))
    if (const auto m = markOf(keywords.value(id))) out.marks.insert(id, *m);
  return out;
}

void mark(AppDatabase& db, qint64 fileID, const std::optional<QString>& mark) {
  // Both words go first, so a changed mark never leaves the file with two; with no new mark, this
  // step alone clears it.
  db.removeKeywords({kept, rejected}, {fileID});
  if (mark) db.addKeywords({*mark}, {fileID});
}

QMap<QString, QString> resolveMarks(const Clips& clips, const QList<VolumeIdentity>& volumes) {
  QMap<QString, QString> out;
  for (const FileRow& r : clips.rows) {
    const auto m = clips.marks.constFind(r.identity());
    if (m == clips.marks.constEnd()) continue;
    const auto disk = std::find_if(volumes.cbegin(), volumes.cend(),
                                   [&](const VolumeIdentity& v) { return v.uuid == r.file.volumeUUID; });
    // A clip whose disk is not mounted has no path to hand over, so it is left out.
    if (disk == volumes.cend() || !disk->rootPath) continue;
    if (const auto path = fileOn(*disk->rootPath, r.file.relativePath)) out.insert(*path, resolveMark(*m));
  }
  return out;
}

}  // namespace EventVantel
