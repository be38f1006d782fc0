#include "core/ingest/project_match.h"

#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QSet>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace ProjectMatch {

namespace {

// Set-aside files, partial copies and Capture One sessions are never footage of the project.
bool leftOut(const QString& relative) {
  return relative.startsWith(QLatin1String("_SUPPRIMES")) || relative.endsWith(QLatin1String(".part")) ||
         relative.contains(QLatin1String(".cosessiondb"));
}

void walk(const QString& dir, const QString& prefix, Index& index) {
  // Hidden entries are not listed; the listing keeps the file system's order. One entry at a time: a project folder
  // of tens of thousands of files is not listed whole before it is read. Names as their bytes are, as the card had
  // them: Qt's own listing gives a name that is not UTF-8 under other bytes.
  DIR* folder = ::opendir(FsName::encode(dir).constData());
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const QString name = FsName::decode(entry->d_name);
    const QString relative = RelativePath::concat(prefix, name);
    struct stat st;
    if (leftOut(relative) || ::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      walk(dir + QLatin1Char('/') + name, relative + QLatin1Char('/'), index);
    } else if (S_ISREG(st.st_mode)) {
      const Key key{FsName::toUpper(name), qint64(st.st_size)};
      if (!index.contains(key)) index.insert(key, relative);
    }
  }
  ::closedir(folder);
}

QString signature(const QString& name) {
  const QString upper = name.toUpper();
  const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
  return upper.left(4) + QLatin1Char('.') + (dot < 0 ? QString() : upper.mid(dot + 1));
}

// The project file a card file is found as: the first file of its name and size that no earlier card file took
// (and, with a project folder, of the same content).
std::optional<QString> take(const CardFile& file, const Index& index, TargetNames& given,
                            const std::optional<QString>& projectDir, const SameFile& same) {
  if (file.kind == MediaKind::sidecar) return std::nullopt;
  const auto it = index.constFind(Key{FsName::toUpper(RelativePath::lastComponent(file.relativePath)), file.size});
  if (it == index.cend() || given.contains(*it)) return std::nullopt;
  if (projectDir && !same(file.path, *projectDir + QLatin1Char('/') + *it, file.size)) return std::nullopt;
  given.insert(*it);
  return *it;
}

}  // namespace

Index index(const QString& projectDir) {
  Index out;
  walk(QDir::cleanPath(projectDir), QString(), out);
  return out;
}

Matched apply(const IngestPlan& plan, const Index& index, const std::optional<QString>& projectDir,
              const SameFile& same) {
  if (index.isEmpty()) return {plan, {}};
  // A project file is the target of the first card file found in it; the other copies keep their planned targets,
  // numbered when a found file took it.
  QHash<QString, QString> found;
  QList<std::optional<QString>> there;
  TargetNames given;
  for (const PlannedCopy& c : plan.copies) {
    const std::optional<QString> at = take(c.source, index, given, projectDir, same);
    if (at) found.insert(c.source.relativePath, RelativePath::directory(*at));
    there.append(at);
  }
  IngestPlan matched = plan;
  for (qsizetype i = 0; i < matched.copies.size(); ++i) {
    PlannedCopy& c = matched.copies[i];
    c.relativeTarget = there[i] ? *there[i] : given.take(c.relativeTarget);
  }
  return {matched, found};
}

QHash<QString, QString> found(const QList<CardFile>& files, const Index& index) {
  QHash<QString, QString> out;
  if (index.isEmpty()) return out;
  TargetNames taken;
  for (const CardFile& f : files)
    if (IngestPlanner::planned(f))
      if (const std::optional<QString> at = take(f, index, taken, std::nullopt, {}))
        out.insert(f.relativePath, RelativePath::directory(*at));
  return out;
}

QStringList cameraFolders(const Index& index, const QList<CardFile>& card) {
  QSet<QString> signatures;
  for (const CardFile& f : card)
    if (f.kind != MediaKind::sidecar) signatures.insert(signature(RelativePath::lastComponent(f.relativePath)));
  QHash<QString, int> counts;
  for (auto it = index.cbegin(); it != index.cend(); ++it)
    if (signatures.contains(signature(it.key().name))) ++counts[RelativePath::directory(it.value())];
  QStringList folders = counts.keys();
  std::sort(folders.begin(), folders.end(), [&](const QString& a, const QString& b) {
    const int ca = counts.value(a), cb = counts.value(b);
    return ca != cb ? ca > cb : a < b;
  });
  return folders;
}

}  // namespace ProjectMatch
