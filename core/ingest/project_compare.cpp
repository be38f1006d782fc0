#include "core/ingest/project_compare.h"

#include "core/ingest/media_kind.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>

#include <dirent.h>

namespace {

struct Listing {
  QHash<QString, qint64> files;
  QStringList unreadable;
};

// A folder that is there but cannot be opened (no right to read it, an I/O error); one that is not there is none.
bool unreadable(const QString& folder) {
  DIR* dir = ::opendir(FsName::encode(folder).constData());
  if (dir) {
    ::closedir(dir);
    return false;
  }
  return errno != ENOENT && errno != ENOTDIR;
}

void walk(const QString& folder, const QString& base, Listing& out) {
  if (unreadable(folder)) {
    out.unreadable << QDir::cleanPath(folder).mid(base.size());
    return;
  }
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    const QString name = e.fileName();
    // Hidden files came from the cards like any other; only the systems' clutter and unfinished copies are left out.
    if (MediaKinds::isIgnored(name) || e.suffix() == QLatin1String("part")) continue;
    if (e.isSymLink()) continue;
    if (e.isDir()) {
      walk(e.filePath(), base, out);
      continue;
    }
    if (!e.isFile()) continue;
    const QString path = QDir::cleanPath(e.filePath());
    out.files.insert(path.mid(base.size()), e.size());
  }
}

Listing listing(const QString& root, const QStringList& folders) {
  const QString base = QDir::cleanPath(root) + QLatin1Char('/');
  Listing out;
  for (const QString& folder : folders) walk(QDir::cleanPath(base + folder), base, out);
  out.unreadable.removeDuplicates();
  std::sort(out.unreadable.begin(), out.unreadable.end());
  return out;
}

QStringList lacking(const QHash<QString, qint64>& a, const QHash<QString, qint64>& b) {
  QStringList out;
  for (auto it = a.cbegin(); it != a.cend(); ++it)
    if (!b.contains(it.key()) || b.value(it.key()) != it.value()) out << it.key();
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

namespace ProjectCompare {

QStringList missing(const QString& from, const QString& in, const QStringList& folders) {
  return lacking(listing(from, folders).files, listing(in, folders).files);
}

Both compare(const QString& first, const QString& second, const QStringList& folders) {
  const Listing a = listing(first, folders), b = listing(second, folders);
  return {lacking(a.files, b.files), lacking(b.files, a.files), a.unreadable, b.unreadable};
}

}  // namespace ProjectCompare
