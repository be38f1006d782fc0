#include "core/volumes/disk_verifier.h"

#include "core/copy/cancellation_error.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "platform/mount_table.h"

#include <QSet>

#include <cerrno>
#include <exception>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace DiskVerifier {

namespace {

// The folder a check started on. After an unmount its path names the empty mount point beneath (another device
// and inode); after an unplug it fails, or, while a pulled drive is still mounted, the drive's entry in the kernel's
// block devices is gone and its mount may have left the table.
class Root {
 public:
  explicit Root(const QString& path) : path_(path), name_(FsName::encode(path)) {
    struct stat st;
    present_ = ::stat(name_.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!present_) return;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    const QByteArray block =
        "/sys/dev/block/" + QByteArray::number(major(device_)) + ':' + QByteArray::number(minor(device_));
    if (major(device_) != 0 && ::access(block.constData(), F_OK) == 0) block_ = block;
    mount_ = MountTable::holding(path);
  }
  // Cheap enough for every file.
  bool stillThere() const {
    struct stat st;
    return present_ && ::stat(name_.constData(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_ &&
           (block_.isEmpty() || ::access(block_.constData(), F_OK) == 0);
  }
  // Also asks the mount table: after a file could not be read.
  bool stillMounted() const { return stillThere() && (!mount_ || MountTable::holds(*mount_, path_)); }

 private:
  QString path_;
  QByteArray name_;
  bool present_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  QByteArray block_;
  std::optional<MountTable::Mount> mount_;
};

enum class Look { hashed, missing, unreadable, diskGone, cancelled };

// Errors that say the disk itself went away, not one of its files.
bool diskGoneError(int code) { return code == ENODEV || code == ENXIO || code == ENOTCONN || code == ESTALE; }

// A file that is not a regular file (a folder, a pipe that would block the open, a device) is unreadable. A stop
// asked while a large file is read ends its reading at the next block.
Look look(const QString& path, quint64& digest, const std::function<bool()>& isCancelled) {
  const QByteArray name = FsName::encode(path);
  struct stat st;
  if (::lstat(name.constData(), &st) != 0) {
    if (diskGoneError(errno)) return Look::diskGone;
    return errno == ENOENT || errno == ENOTDIR ? Look::missing : Look::unreadable;
  }
  if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return Look::unreadable;
  try {
    digest = xxh64OfFile(path, chunkSize, nullptr, isCancelled);
    return Look::hashed;
  } catch (const CancellationError&) {
    return Look::cancelled;
  } catch (const FileError& e) {
    return diskGoneError(e.code()) ? Look::diskGone : Look::unreadable;
  } catch (const std::exception&) {
    return Look::unreadable;
  }
}

QString failureText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return QString();
}

}  // namespace

Report verify(const Library& library, const QString& root, const std::function<bool()>& isCancelled,
              const std::function<void(int, int)>& progress) {
  Report report;
  QList<Entry> files;
  try {
    files = library.presentFiles();
  } catch (...) {
    report.state = Report::State::failed;
    report.failure = failureText(std::current_exception());
    if (progress) progress(0, 0);
    return report;
  }
  report.total = int(files.size());
  const Root disk(root);
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  Findings found;

  for (qsizetype i = 0; i < files.size(); ++i) {
    if (isCancelled && isCancelled()) {
      report.state = Report::State::cancelled;
      break;
    }
    if (progress) progress(int(i), report.total);
    if (!disk.stillThere()) {
      report.state = Report::State::diskLost;
      break;
    }
    const Entry& file = files[i];
    quint64 digest = 0;
    const Look seen = look(prefix + file.relativePath, digest, isCancelled);
    if (seen == Look::cancelled) {
      report.state = Report::State::cancelled;
      break;
    }
    if (seen != Look::hashed) {
      // A disk pulled out makes every file look gone or unreadable: that says nothing of the files.
      if (seen == Look::diskGone || !disk.stillMounted()) {
        report.state = Report::State::diskLost;
        break;
      }
      (seen == Look::missing ? report.missing : report.unreadable).append(file.relativePath);
      (seen == Look::missing ? found.missing : found.unreadable).append(file);
      continue;
    }
    const QString hash = xxh64Hex(digest);
    ++report.checked;
    if (file.xxh64) {
      if (*file.xxh64 != hash) {
        report.damaged.append(file.relativePath);
        found.damaged.append(file);
      } else {
        found.sound.append(file);
      }
    } else if (file.id) {
      try {
        library.storeHash(*file.id, hash);
      } catch (...) {
        report.state = Report::State::failed;
        report.failure = failureText(std::current_exception());
        break;
      }
      ++report.firstTime;
      found.sound.append(file);
    }
  }
  if (library.copiesElsewhere && (!report.damaged.isEmpty() || !report.unreadable.isEmpty())) {
    QSet<QString> paths(report.damaged.cbegin(), report.damaged.cend());
    for (const QString& p : report.unreadable) paths.insert(p);
    QList<Entry> bad;
    for (const Entry& file : files)
      if (paths.contains(file.relativePath)) bad.append(file);
    try {
      report.goodCopies = library.copiesElsewhere(bad);
    } catch (...) {
      // Only the advice gets poorer: the check itself is done.
    }
  }
  if (library.copiesElsewhere && !report.missing.isEmpty()) {
    const QSet<QString> paths(report.missing.cbegin(), report.missing.cend());
    QList<Entry> gone;
    for (const Entry& file : files)
      if (paths.contains(file.relativePath)) gone.append(file);
    try {
      report.missingCopies = library.copiesElsewhere(gone);
    } catch (...) {
      // Only the advice gets poorer.
    }
  }
  // Even a check cut short keeps what it saw: a copy found bad must not go on counting as verified.
  if (library.remember &&
      (!found.sound.isEmpty() || !found.damaged.isEmpty() || !found.unreadable.isEmpty() || !found.missing.isEmpty())) {
    try {
      library.remember(found);
    } catch (...) {
      report.state = Report::State::failed;
      report.failure = failureText(std::current_exception());
    }
  }
  if (progress) progress(report.lookedAt(), report.total);
  return report;
}

}  // namespace DiskVerifier
