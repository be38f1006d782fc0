/*
 * Writes through POSIX calls, which take the mode in the very call that creates the file. The two
 * writers share writeAll and count a failed close as a failed write; the two folder functions
 * check the owner with lstat before they change a mode.
 */
#include "platform/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFile {

namespace {
bool writeAll(int fd, const QByteArray& bytes) {
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    // May take fewer bytes than asked: of 10 bytes, a first write of 4 leaves 6 for the next turn.
    const ssize_t n = ::write(fd, at, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= n;
  }
  return true;
}
}  // namespace

bool append(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, bytes);
  // close stands first so that the descriptor is released even when the write failed.
  return ::close(fd) == 0 && ok;
}

bool replace(const QString& path, const QByteArray& bytes) {
  const QByteArray target = QFile::encodeName(path);
  // Beside the target, thus in the same folder: rename cannot cross file systems.
  QByteArray aside = target + ".XXXXXX";
  // mkstemp makes the file with mode 600.
  const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Flushed before the rename, or a crash could leave the target's name on data that never reached
  // the disk.
  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(aside.constData(), target.constData()) == 0) return true;
  ::unlink(aside.constData());
  return false;
}

bool folder(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QByteArray name = QFile::encodeName(path);
  ::mkdir(name.constData(), 0700);  // fails when it is there already
  struct stat st {};
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test.
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) && ::chmod(name.constData(), st.st_mode & 0700) != 0) return false;
  return true;
}

void closeEntries(const QString& folder) {
  const QDir dir(folder);
  for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QByteArray name = QFile::encodeName(dir.filePath(entry));
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // The owner's own bits stay as they are: 0644 becomes 0600, 0755 becomes 0700.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & 077))
      ::chmod(name.constData(), st.st_mode & 0700);
  }
}

}  // namespace PrivateFile
