/*
 * Lists a folder through readdir and fstatat, with names passed through FsName, and takes
 * extensions from names.
 */
#include "platform/folder_entries.h"

#include "platform/fs_name.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace FolderEntries {

std::optional<QList<Entry>> of(const QString& folder) {
  DIR* dir = ::opendir(FsName::encode(folder).constData());
  if (!dir) return std::nullopt;
  const int dfd = ::dirfd(dir);
  QList<Entry> out;
  for (;;) {
    // A null from readdir means the end or an error; only errno, cleared before each call, tells
    // them apart.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) break;
    const char* raw = e->d_name;
    if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
    Entry entry{FsName::decode(raw), Entry::Type::other, false};
    struct stat st;
    mode_t mode = 0;
    if (::fstatat(dfd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      mode = st.st_mode;
      if (S_ISLNK(mode)) {
        entry.link = true;
        // The second look follows the link; a dangling one leaves mode 0, hence `other`.
        mode = ::fstatat(dfd, raw, &st, 0) == 0 ? st.st_mode : 0;
      }
    }
    if (S_ISDIR(mode))
      entry.type = Entry::Type::folder;
    else if (S_ISREG(mode))
      entry.type = Entry::Type::file;
    out.append(entry);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return std::nullopt;
  return out;
}

// "a.tar.gz" gives "gz" and ".profile" gives "profile"; without a dot the result is empty.
QString suffix(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

}  // namespace FolderEntries
