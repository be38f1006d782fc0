#include "core/ingest/project_compare.h"

#include "core/ingest/media_kind.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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
  // Names as their bytes are: Qt's listing leaves out a name that is not UTF-8, and a copy so named that one disk
  // lacks would go unseen on both.
  DIR* dir = ::opendir(FsName::encode(folder).constData());
  if (!dir) return;
  const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
  while (const dirent* entry = ::readdir(dir)) {
    const char* raw = entry->d_name;
    if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
    const QString name = FsName::decode(raw);
    // Hidden files came from the cards like any other; only the systems' clutter and unfinished copies are left out.
    if (MediaKinds::isIgnored(name) || name.endsWith(QLatin1String(".part"))) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode))
      walk(prefix + name, base, out);
    else if (S_ISREG(st.st_mode))
      out.files.insert((prefix + name).mid(base.size()), qint64(st.st_size));
  }
  ::closedir(dir);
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
