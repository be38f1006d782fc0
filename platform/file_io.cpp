#include "platform/file_io.h"

#include "platform/app_paths.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr qint64 directAlignment = 4096;
// The kernel's default read-ahead: a file this small is read in one request whatever the advice.
constexpr qint64 readAheadWindow = 128 * 1024;
std::atomic<qint64> directBytes{0};
std::atomic<qint64> mediumBytes{0};
std::atomic<qint64> checkBytes{0};

QByteArray native(const QString& path) { return FsName::encode(path); }

[[noreturn]] void fail(const QString& path) { throw FileError(errno, path); }

// A character that FAT, exFAT and Windows' NTFS do not allow in a name.
bool refusedByFat(const QString& name) {
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || QStringView(u"\"*:<>?\\|").contains(c)) return true;
  }
  return false;
}

// Making a file or folder whose folder is there: "no such file" can only be the file system refusing its name (exFAT
// through FUSE answers so for a ":" or a "?"), never a disk gone. FAT through FUSE answers "not permitted" to such a
// name, which would read as a disk that refuses every write.
[[noreturn]] void failMaking(const QString& path) {
  const int code = errno;
  struct stat st;
  const QFileInfo info(path);
  const bool inFolder =
      (code == ENOENT || code == EPERM) && ::stat(native(info.path()).constData(), &st) == 0 && S_ISDIR(st.st_mode);
  const bool refusedName = inFolder && (code == ENOENT || refusedByFat(info.fileName()));
  throw FileError(refusedName ? EILSEQ : code, path);
}

bool aligned(qint64 value) { return value % directAlignment == 0; }
bool aligned(const void* address) { return reinterpret_cast<quintptr>(address) % quintptr(directAlignment) == 0; }

}  // namespace

FileError::FileError(int code, QString path) : VantelError(describe(code)), code_(code), path_(std::move(path)) {}

FileError::FileError(int code, QString path, QString description)
    : VantelError(std::move(description)), code_(code), path_(std::move(path)) {}

QString FileError::describe(int code) {
  switch (code) {
    case ENOENT: return QStringLiteral("aucun fichier ou dossier de ce nom");
    case EACCES: return QStringLiteral("permission refusée");
    case EPERM: return QStringLiteral("opération non permise");
    case EROFS: return QStringLiteral("disque en lecture seule");
    case ENOSPC: return QStringLiteral("plus de place sur le disque");
    case EDQUOT: return QStringLiteral("quota du disque dépassé");
    case EIO: return QStringLiteral("erreur d'entrée-sortie");
    case EEXIST: return QStringLiteral("un fichier de ce nom existe déjà");
    case ENOTDIR: return QStringLiteral("n'est pas un dossier");
    case EISDIR: return QStringLiteral("est un dossier");
    case ENXIO:
    case ENODEV: return QStringLiteral("périphérique absent");
    case ESTALE:
    case ENOTCONN: return QStringLiteral("disque déconnecté");
    case ETIMEDOUT: return QStringLiteral("délai dépassé");
    case EFBIG: return QStringLiteral("fichier trop grand pour ce disque");
    case ENAMETOOLONG: return QStringLiteral("nom trop long");
    case ELOOP: return QStringLiteral("lien symbolique, non suivi");
    case EILSEQ: return QStringLiteral("nom refusé par ce disque");
    case EINVAL: return QStringLiteral("opération refusée par ce disque");
    case EMFILE:
    case ENFILE: return QStringLiteral("trop de fichiers ouverts");
    case EBUSY: return QStringLiteral("ressource occupée");
    case EXDEV: return QStringLiteral("déplacement entre deux disques");
    default: return QStringLiteral("erreur système %1 (%2)").arg(code).arg(QString::fromLocal8Bit(std::strerror(code)));
  }
}

namespace {

// A read leaves the file's access time alone: a card is not written to by being copied, and the re-read of a fresh
// copy does not dirty its inode (a journal write, which waits on the commit of a flush). Only the owner may ask it.
int openNoAtime(const QString& path, int flags, bool* noAtime = nullptr) {
  const int fd = ::open(native(path).constData(), flags | O_NOATIME);
  if (noAtime) *noAtime = fd >= 0;
  if (fd >= 0 || errno != EPERM) return fd;
  return ::open(native(path).constData(), flags);
}

// The mount table's type and source of the file system of a device number.
struct MountOf {
  QByteArray type, source;
};
std::optional<MountOf> mountOf(dev_t device) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 3 || fields[2] != wanted || dash < 0 || dash + 2 >= fields.size()) continue;
    return MountOf{fields[dash + 1], fields[dash + 2]};
  }
  return std::nullopt;
}

// The disk a FUSE file system is served from (exFAT, NTFS or FAT through their drivers): none for one served from
// elsewhere (a network share).
std::optional<QByteArray> diskOf(dev_t device) {
  const std::optional<MountOf> mount = mountOf(device);
  struct stat st;
  if (mount && mount->source.startsWith("/dev/") && ::stat(mount->source.constData(), &st) == 0 && S_ISBLK(st.st_mode))
    return mount->source;
  return std::nullopt;
}

// Such a driver reads and writes its disk through the disk's own page cache: with the file's pages dropped, a
// re-read still gets the bytes just written from memory, O_DIRECT on the file included. The disk's pages are written
// back and dropped as well; `kept` when that cannot be done (the disk cannot be opened by a user outside its group),
// and the bytes read are then not known to come from the disk.
enum class Backing { none, dropped, kept };
Backing dropBackingDisk(int fd) {
  constexpr long fuse = 0x65735546;
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0 || long(fs.f_type) != fuse) return Backing::none;
  struct stat st;
  if (::fstat(fd, &st) != 0) return Backing::kept;
  const std::optional<QByteArray> disk = diskOf(st.st_dev);
  if (!disk) return Backing::none;
  const int dev = ::open(disk->constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (dev < 0) return Backing::kept;
  const bool dropped = ::fdatasync(dev) == 0 && ::posix_fadvise(dev, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(dev);
  return dropped ? Backing::dropped : Backing::kept;
}

}  // namespace

FileHandle FileHandle::openRead(const QString& path, Cache cache) {
  // What stands at the path may have changed since it was listed: a link is not followed, and a FIFO opened without
  // O_NONBLOCK would wait for a writer.
  bool noAtime = false;
  const int fd = openNoAtime(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, &noAtime);
  if (fd < 0) fail(path);
  FileHandle h(fd, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(path);
  if (S_ISDIR(st.st_mode)) throw FileError(EISDIR, path);
  if (!S_ISREG(st.st_mode)) {
    const QString what = S_ISFIFO(st.st_mode)   ? QStringLiteral("tube nommé")
                         : S_ISSOCK(st.st_mode) ? QStringLiteral("socket")
                                                : QStringLiteral("périphérique");
    throw FileError(EINVAL, path, QStringLiteral("n'est pas un fichier ordinaire (") + what + QLatin1Char(')'));
  }
  // O_NONBLOCK does nothing to a regular file's reads on Linux: it is left on, and taken off only by a read that
  // answers EAGAIN (two calls fewer per file on a card of thousands).
  h.sizeAtOpen_ = qint64(st.st_size);
  h.modifiedAtOpen_ = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  h.inode_ = quint64(st.st_ino);
  h.device_ = quint64(st.st_dev);
  if (cache == Cache::medium) {
    // Drop the file's pages (clean after a flush). When none is left, every byte read from here on comes from the
    // disk: read ahead through the cache, which is faster than direct reads, and drop behind. Pages that stay
    // (mapped, or dirty from another writer): read with O_DIRECT, where the file system allows it. Where neither
    // works the reads are counted, so that the caller can say the copy may have been read back from memory.
    h.medium_ = true;
    const Backing backing = dropBackingDisk(fd);
    const bool dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && backing != Backing::kept;
    // A file no larger than the read-ahead window is one request either way: read with O_DIRECT at once, it fills
    // no page that would have to be dropped again, and nothing is left to look for in the cache. The status flags
    // are the open's, O_NONBLOCK taken off.
    const bool small = dropped && h.sizeAtOpen_ <= readAheadWindow;
    if (small && ::fcntl(fd, F_SETFL, O_DIRECT | (noAtime ? O_NOATIME : 0)) == 0) {
      h.direct_ = h.fromMedium_ = h.blocking_ = true;
    } else if (dropped && !hasCachedPages(fd)) {
      h.fromMedium_ = true;
    } else if (const int flags = small || backing == Backing::kept ? -1 : ::fcntl(fd, F_GETFL);
               flags >= 0 && ::fcntl(fd, F_SETFL, (flags | O_DIRECT) & ~O_NONBLOCK) == 0) {
      h.direct_ = h.fromMedium_ = h.blocking_ = true;
    }
    // The advice on the whole file worked: dropping behind works too. A file no larger than the read-ahead window
    // gains nothing from the sequential advice.
    if (dropped && h.sizeAtOpen_ <= readAheadWindow)
      h.noCache_ = true;
    else
      h.setNoCache();
  }
  return h;
}

FileHandle FileHandle::openFolder(const QString& path) {
  const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path);
  return FileHandle(fd, path);
}

namespace {

// cachestat(2), newer than the system's headers: the pages of a file range that sit in the page cache, in one call
// instead of a mapping, mincore and unmapping per window.
constexpr long cachestatCall = 451;
struct CachestatRange {
  quint64 offset, length;  // length 0: to the end of the file
};
struct Cachestat {
  quint64 cached, dirty, writeback, evicted, recentlyEvicted;
};
std::atomic<bool> cachestatWorks{true};

}  // namespace

bool FileHandle::hasCachedPages(int fd) {
  if (cachestatWorks.load(std::memory_order_relaxed)) {
    CachestatRange range{0, 0};
    Cachestat found{};
    if (::syscall(cachestatCall, fd, &range, &found, 0) == 0) return found.cached > 0;
    // An older kernel, or a filter that refuses it: asked once, then mincore as before.
    if (errno == ENOSYS || errno == EPERM) cachestatWorks = false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return true;
  const long page = ::sysconf(_SC_PAGESIZE);
  constexpr qint64 window = 256LL * 1024 * 1024;
  std::vector<unsigned char> pages(size_t(window / page));
  for (qint64 at = 0; at < st.st_size; at += window) {
    const size_t length = size_t(std::min<qint64>(window, st.st_size - at));
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, at);
    if (map == MAP_FAILED) return true;
    const bool ok = ::mincore(map, length, pages.data()) == 0;
    ::munmap(map, length);
    if (!ok) return true;
    for (size_t i = 0; i < (length + size_t(page) - 1) / size_t(page); ++i)
      if (pages[i] & 1) return true;
  }
  return false;
}

FileHandle FileHandle::openWrite(const QString& path) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  return FileHandle(fd, path);
}

FileHandle FileHandle::create(const QString& path) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) failMaking(path);
  return FileHandle(fd, path);
}

FileHandle FileHandle::createNew(const QString& path) {
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) failMaking(path);
  return FileHandle(fd, path);
}

FileHandle::FileHandle(FileHandle&& other) noexcept { *this = std::move(other); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    position_ = other.position_;
    direct_ = other.direct_;
    noCache_ = other.noCache_;
    medium_ = other.medium_;
    fromMedium_ = other.fromMedium_;
    writeBehind_ = other.writeBehind_;
    cachedReads_ = other.cachedReads_;
    droppedTo_ = other.droppedTo_;
    droppedToEnd_ = other.droppedToEnd_;
    writtenFrom_ = other.writtenFrom_;
    askedTo_ = other.askedTo_;
    lastStart_ = other.lastStart_;
    blocking_ = other.blocking_;
    sizeAtOpen_ = other.sizeAtOpen_;
    modifiedAtOpen_ = other.modifiedAtOpen_;
    inode_ = other.inode_;
    device_ = other.device_;
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ < 0) return;
  dropLeftPages();
  ::close(fd_);
}

void FileHandle::dropLeftPages() {
  // A page the kernel held when the read began (read past with O_DIRECT) is dropped now that it may be free. Read
  // through the cache, a file was dropped behind to its end already.
  if (medium_ && (direct_ || !droppedToEnd_)) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

qint64 FileHandle::directReadBytes() { return directBytes.load(); }
qint64 FileHandle::mediumReadBytes() { return mediumBytes.load(); }
qint64 FileHandle::checkReadBytes() { return checkBytes.load(); }

void FileHandle::setNoCache() {
  // A file system that refuses the advice keeps its pages whatever we ask: dropping behind is pointless there.
  noCache_ = ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL) == 0;
}

void FileHandle::dropCachedPages() noexcept {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

void FileHandle::leaveDirectMode() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~(O_DIRECT | O_NONBLOCK)) != 0) fail(path_);
  blocking_ = true;
  direct_ = false;
  noCache_ = true;
  // The reads from here on go through the cache: from the disk only if no page of the file is left in it.
  const bool dropped = ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED) == 0 && dropBackingDisk(fd_) != Backing::kept;
  fromMedium_ = dropped && !hasCachedPages(fd_);
}

void FileHandle::dropBehind(bool atEnd) {
  // At the end of the file, the whole file to its end: the advice keeps a partial last page otherwise, and skips a
  // page that was busy when its stretch was dropped (mapped, or held by the kernel for a moment), which would stay.
  const qint64 from = atEnd ? 0 : droppedTo_ - droppedTo_ % directAlignment;
  if (atEnd) droppedToEnd_ = true;
  if ((position_ > from || atEnd) &&
      ::posix_fadvise(fd_, from, atEnd ? 0 : position_ - from, POSIX_FADV_DONTNEED) != 0) {
    // Refused: the following reads cannot be known to come from the disk.
    noCache_ = false;
    fromMedium_ = false;
  }
  droppedTo_ = position_;
}

void FileHandle::stopWriteBehind() {
  // The file system does not write back ranges on request: the final fsync writes everything.
  writeBehind_ = false;
  writtenFrom_ = askedTo_ = lastStart_ = -1;
}

qint64 FileHandle::read(char* buffer, qint64 max) {
  // O_DIRECT needs aligned memory, offsets and lengths; anything else reads through the cache and drops it.
  if (direct_ && !(aligned(static_cast<const void*>(buffer)) && aligned(max) && aligned(position_))) leaveDirectMode();
  qint64 done = 0;
  while (done < max) {
    const ssize_t n = ::pread(fd_, buffer + done, size_t(max - done), position_);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && !blocking_) {
        // A file system that honours O_NONBLOCK on regular files: the read waits from here on.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(path_);
        blocking_ = true;
        continue;
      }
      if (errno == EINVAL && direct_) {
        leaveDirectMode();
        continue;
      }
      fail(path_);
    }
    if (n == 0) break;
    const bool shortRead = n < ssize_t(max - done);
    if (direct_) directBytes += n;
    if (fromMedium_) mediumBytes += n;
    if (medium_) checkBytes += n;
    if (medium_ && !fromMedium_) cachedReads_ += n;
    done += n;
    position_ += n;
    // A short read that reaches the size the file had when opened is its end: asking again would only read nothing.
    if (shortRead && sizeAtOpen_ >= 0 && position_ >= sizeAtOpen_) break;
    // A short direct read that is not the end leaves the offset unaligned: go on through the cache.
    if (direct_ && done < max && !aligned(position_)) leaveDirectMode();
  }
  if (noCache_ && !direct_) dropBehind(done < max);
  return done;
}

void FileHandle::write(const char* data, qint64 length, qint64 mayLeave) {
  const qint64 start = position_;
  qint64 done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(fd_, data + done, size_t(length - done), position_);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path_);
    }
    done += n;
    position_ += n;
  }
  if (!noCache_ || !writeBehind_ || length == 0) return;
  if (writtenFrom_ < 0) writtenFrom_ = askedTo_ = lastStart_ = start;
  // Held: the pages stay dirty in the page cache, not yet asked of the disk, as long as they are few enough.
  if (position_ - writtenFrom_ <= mayLeave) {
    lastStart_ = start;
    return;
  }
  // Start writing this block back now; wait for the previous one and drop its pages. At most two blocks per file
  // stay dirty, and the final flush has little left to do. What held writes left behind drains one block more per
  // block written, the disk asked for two blocks ahead of the wait, so that no write waits on all of it at once.
  // A write-back that fails is the write's failure; a file system that cannot write back ranges is left to the
  // final fsync.
  const auto writeBack = [&](qint64 from, qint64 count, unsigned flags) {
    if (::sync_file_range(fd_, from, count, flags) == 0) return true;
    if (errno == EIO || errno == ENOSPC || errno == EDQUOT) fail(path_);
    stopWriteBehind();
    return false;
  };
  const qint64 waitTo = std::min(start, writtenFrom_ + (start - lastStart_) + length);
  const qint64 askTo = std::min(position_, waitTo + 2 * length);
  if (askTo > askedTo_) {
    if (!writeBack(askedTo_, askTo - askedTo_, SYNC_FILE_RANGE_WRITE)) return;
    askedTo_ = askTo;
  }
  if (waitTo > writtenFrom_) {
    if (!writeBack(writtenFrom_, waitTo - writtenFrom_,
                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
      return;
    // Refused: the pages stay cached, which costs memory only; the re-read checks what is cached by itself.
    if (::posix_fadvise(fd_, writtenFrom_, waitTo - writtenFrom_, POSIX_FADV_DONTNEED) != 0) noCache_ = false;
    writtenFrom_ = waitTo;
  }
  lastStart_ = start;
}

qint64 FileHandle::unwrittenBytes() const {
  if (!noCache_ || !writeBehind_ || writtenFrom_ < 0) return position_;
  return position_ - writtenFrom_;
}

void FileHandle::truncate(qint64 size) {
  while (::ftruncate(fd_, size) != 0) {
    if (errno != EINTR) fail(path_);
  }
}

void FileHandle::seek(qint64 offset) {
  position_ = offset;
  droppedTo_ = offset;
  droppedToEnd_ = false;
  writtenFrom_ = askedTo_ = lastStart_ = -1;
}

void FileHandle::flushToMedium() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) fail(path_);
  }
  // A refusal leaves the pages cached: the re-read finds them and reads past them or says it could not.
  if (::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED) != 0) noCache_ = false;
}

void FileHandle::syncFileSystem() {
  while (::syncfs(fd_) != 0) {
    if (errno != EINTR) fail(path_);
  }
}

void FileIO::prefetch(const QString& path, qint64 bytes, qint64 from) noexcept {
  const int fd = openNoAtime(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return;
  // One request reads no more than the device's read-ahead window (128 KiB on many card readers) and drops the rest:
  // the range is asked in steps that fit it.
  constexpr qint64 step = 128 * 1024;
  for (qint64 at = from, end = from + bytes; at < end; at += step)
    ::posix_fadvise(fd, at, std::min(step, end - at), POSIX_FADV_WILLNEED);
  ::close(fd);
}

void FileHandle::close() {
  if (fd_ < 0) return;
  dropLeftPages();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) fail(path_);
}

namespace FileIO {

QByteArray nativePath(const QString& path) { return native(path); }

bool exists(const QString& path) {
  struct stat st;
  return ::lstat(native(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path) {
  struct stat st;
  return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isListable(const QString& path) {
  DIR* dir = ::opendir(native(path).constData());
  if (!dir) return false;
  errno = 0;
  while (::readdir(dir) != nullptr) {
  }
  const bool ok = errno == 0;
  ::closedir(dir);
  return ok;
}

std::optional<qint64> fileSize(const QString& path) {
  struct stat st;
  if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
  return qint64(st.st_size);
}

std::optional<QDateTime> modificationDate(const QString& path) {
  struct stat st;
  if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000,
                                        QTimeZone::utc());
}

void makeFolders(const QString& path) {
  if (isDirectory(path)) return;
  const QString parent = QFileInfo(path).path();
  if (parent != path) makeFolders(parent);
  if (::mkdir(native(path).constData(), 0755) != 0 && !(errno == EEXIST && isDirectory(path))) fail(path);
}

void makeFoldersBelow(const QString& root, const QString& path) {
  const QString top = QDir::cleanPath(root);
  const QString folder = QDir::cleanPath(path);
  if (top == u'/' || !folder.startsWith(top + u'/')) return makeFolders(path);
  if (isDirectory(folder)) return;
  const QString parent = QFileInfo(folder).path();
  if (parent == top) {
    if (!isDirectory(top)) {
      errno = ENOENT;
      fail(top);
    }
  } else {
    makeFoldersBelow(top, parent);
  }
  if (::mkdir(native(folder).constData(), 0755) != 0 && !(errno == EEXIST && isDirectory(folder))) failMaking(folder);
}

bool removeFile(const QString& path) { return ::unlink(native(path).constData()) == 0; }

void moveNoReplace(const QString& from, const QString& to) {
  const QByteArray a = native(from), b = native(to);
  if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail(to);
  // The file system cannot refuse to replace by itself.
  if (::link(a.constData(), b.constData()) == 0) {
    ::unlink(a.constData());
    return;
  }
  if (errno == EEXIST) fail(to);
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) fail(to);
  // No hard links (FAT, exFAT): the final path is reserved by the running copy, so only an outside writer could
  // slip in between the check and the rename.
  struct stat st;
  if (::lstat(b.constData(), &st) == 0) {
    errno = EEXIST;
    fail(to);
  }
  if (::rename(a.constData(), b.constData()) != 0) fail(to);
}

void replace(const QString& from, const QString& to) {
  if (::rename(native(from).constData(), native(to).constData()) != 0) fail(to);
}

bool syncReachesDisk(const QString& path) {
  // Their sync_fs commits the journal and flushes the disk's cache, and write-back errors reach the file system's
  // own record, which syncfs reports (Linux 5.8 and later).
  constexpr long ext4 = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E;
  struct statfs fs;
  if (::statfs(native(path).constData(), &fs) != 0) return false;
  const long type = long(fs.f_type);
  return type == ext4 || type == xfs || type == btrfs;
}

std::optional<qint64> largestFile(const QString& path) {
  constexpr long msdos = 0x4d44, fuse = 0x65735546;
  constexpr qint64 fat = 0xFFFFFFFFLL;
  struct statfs fs;
  struct stat st;
  if (::statfs(native(path).constData(), &fs) != 0) return std::nullopt;
  if (long(fs.f_type) == msdos) return fat;
  if (long(fs.f_type) != fuse || ::stat(native(path).constData(), &st) != 0) return std::nullopt;
  const std::optional<MountOf> mount = mountOf(st.st_dev);
  if (mount && (mount->type == "fuse.fusefat" || mount->type == "fuse.vfat")) return fat;
  return std::nullopt;
}

void syncFolder(const QString& folder) {
  const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0 && error == EIO) {
    errno = error;
    fail(folder);
  }
}

bool setModificationDate(const QString& path, const QDateTime& date) {
  const qint64 ms = date.toMSecsSinceEpoch();
  struct timespec times[2];
  // The access time is given too: exFAT through FUSE drops a modification date sent alone and keeps the time of
  // the write instead.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1'000'000);
  return ::utimensat(AT_FDCWD, native(path).constData(), times, 0) == 0;
}

namespace {

std::mutex problemLogLock;
std::function<void(const QString&)> problemLog;

void logProblem(const QString& text) {
  std::function<void(const QString&)> log;
  {
    std::lock_guard lock(problemLogLock);
    log = problemLog;
  }
  if (log) log(text);
}

// The fallback record of own partial copies on file systems without extended attributes.
struct OwnParts {
  struct Identity {
    qint64 device = 0;
    qint64 inode = 0;
  };
  std::mutex mutex;
  bool loaded = false;
  QHash<QString, Identity> entries;
  // While the application folder's disk is not plugged in the record is neither read nor written: the marks of that
  // time are kept here, with the paths forgotten meanwhile, and merged into the record once the disk is back.
  QSet<QString> forgotten;

  static QString file() { return AppPaths::appSupport() + QStringLiteral("/copies-partielles.json"); }

  static bool reachable() { return AppPaths::mayWriteIn(AppPaths::appSupport()); }

  // Every good entry is kept. A file that is not wholly good is set aside once and rewritten with the good entries,
  // so that a bad byte never loses the marks of the other partial copies.
  void load() {
    if (loaded || !reachable()) return;
    loaded = true;
    const bool waiting = !entries.isEmpty() || !forgotten.isEmpty();
    QFile f(file());
    if (!f.exists()) {
      forgotten.clear();
      if (waiting) save();
      return;
    }
    QByteArray bytes;
    const bool read = f.open(QIODevice::ReadOnly) && (bytes = f.readAll(), f.error() == QFileDevice::NoError);
    f.close();
    QJsonParseError error;
    const QJsonDocument doc = read ? QJsonDocument::fromJson(bytes, &error) : QJsonDocument();
    int bad = read && error.error == QJsonParseError::NoError && doc.isArray() ? 0 : 1;
    for (const QJsonValue v : doc.array()) {
      const QJsonObject o = v.toObject();
      const QJsonValue path = o.value(QStringLiteral("path")), device = o.value(QStringLiteral("device")),
                       inode = o.value(QStringLiteral("inode"));
      if (!path.isString() || path.toString().isEmpty() || !device.isDouble() || !inode.isDouble()) {
        ++bad;
        continue;
      }
      if (!entries.contains(path.toString()) && !forgotten.contains(path.toString()))
        entries.insert(path.toString(), {qint64(device.toDouble()), qint64(inode.toDouble())});
    }
    forgotten.clear();
    if (bad == 0) {
      if (waiting) save();
      return;
    }
    const auto aside = setAside(file());
    logProblem(QStringLiteral("Registre des copies partielles illisible : ") +
               (aside ? QStringLiteral("mis de côté sous ") + *aside : QStringLiteral("impossible à mettre de côté")) +
               QStringLiteral(", %1 entrée(s) gardée(s)").arg(entries.size()));
    if (aside) save();
  }

  void save() {
    if (!loaded || !reachable()) return;
    QJsonArray array;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
      array.append(QJsonObject{{QStringLiteral("path"), it.key()},
                               {QStringLiteral("device"), double(it->device)},
                               {QStringLiteral("inode"), double(it->inode)}});
    }
    QDir().mkpath(AppPaths::appSupport());
    replaceWhole(file(), QJsonDocument(array).toJson(QJsonDocument::Compact));
  }
};

OwnParts& ownParts() {
  static OwnParts parts;
  return parts;
}

std::optional<OwnParts::Identity> identityOf(const QString& path) {
  struct stat st;
  if (::stat(native(path).constData(), &st) != 0) return std::nullopt;
  return OwnParts::Identity{qint64(st.st_dev), qint64(st.st_ino)};
}

void recordOwnPart(const QString& path, const OwnParts::Identity& identity) {
  OwnParts& parts = ownParts();
  std::lock_guard lock(parts.mutex);
  parts.load();
  parts.entries.insert(path, identity);
  parts.save();
}

void markOpenPart(int fd, const QString& path) {
  if (::fsetxattr(fd, ownPartAttribute, &ownPartByte, 1, 0) == 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0) recordOwnPart(path, {qint64(st.st_dev), qint64(st.st_ino)});
}

}  // namespace

void markOwnPart(const QString& path) {
  if (::setxattr(native(path).constData(), ownPartAttribute, &ownPartByte, 1, 0) == 0) return;
  if (const auto identity = identityOf(path)) recordOwnPart(path, *identity);
}

void markOwnPart(const FileHandle& part) { markOpenPart(part.fd_, part.path()); }

bool isOwnPart(const QString& path) { return ownPartMark(path) != OwnPartMark::none; }

OwnPartMark ownPartMark(const QString& path) {
  char byte = 0;
  const ssize_t size = ::getxattr(native(path).constData(), ownPartAttribute, &byte, 1);
  if (size == 1 && byte == ownPartByte) return OwnPartMark::current;
  // The older builds' byte, or a value this build never writes: the attribute is there, its meaning doubted.
  if (size >= 0 || errno == ERANGE) return OwnPartMark::olderBuild;
  OwnParts& parts = ownParts();
  std::lock_guard lock(parts.mutex);
  parts.load();
  const auto it = parts.entries.constFind(path);
  if (it == parts.entries.cend()) return OwnPartMark::none;
  const auto identity = identityOf(path);
  return identity && identity->device == it->device && identity->inode == it->inode ? OwnPartMark::current
                                                                                    : OwnPartMark::none;
}

bool isForeignPart(const QString& path) {
  char byte = 0;
  if (::getxattr(native(path).constData(), ownPartAttribute, &byte, 1) >= 0 || errno != ENODATA) return false;
  return ownPartMark(path) == OwnPartMark::none;
}

void forgetOwnPart(const QString& path) {
  OwnParts& parts = ownParts();
  std::lock_guard lock(parts.mutex);
  parts.load();
  if (!parts.loaded) parts.forgotten.insert(path);
  if (parts.entries.remove(path) > 0) parts.save();
}

void placeOwnPart(const QString& part, const QString& to) {
  const int fd = ::open(native(part).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) fail(to);
  ::fremovexattr(fd, ownPartAttribute);  // absent or refused: nothing to take off
  forgetOwnPart(part);
  try {
    moveNoReplace(part, to);
  } catch (const FileError&) {
    markOpenPart(fd, part);
    ::close(fd);
    throw;
  }
  ::close(fd);
}

std::optional<QString> setAside(const QString& path, const QDateTime& now) {
  const QFileInfo info(path);
  const QString stem = info.completeBaseName(), suffix = info.suffix();
  const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1; n < 100; ++n) {
    QString name = stem + QStringLiteral("-illisible-") + stamp;
    if (n > 1) name += QLatin1Char('-') + QString::number(n);
    if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
    const QString to = info.dir().filePath(name);
    try {
      moveNoReplace(path, to);
      return to;
    } catch (const FileError& e) {
      if (e.code() != EEXIST) return std::nullopt;
    }
  }
  return std::nullopt;
}

void reportProblem(const QString& text) { logProblem(text); }

void setProblemLog(std::function<void(const QString&)> log) {
  std::lock_guard lock(problemLogLock);
  problemLog = std::move(log);
}

bool replaceWhole(const QString& path, const QByteArray& bytes, QString* why) {
  WholeFile file(path);
  if (file.open() && file.write(bytes) == bytes.size() && file.commit()) return true;
  if (why) *why = file.errorString();
  return false;
}

}  // namespace FileIO

bool WholeFile::open(OpenMode mode) {
  failure_.clear();
  return QSaveFile::open(mode | Unbuffered);
}

qint64 WholeFile::writeData(const char* data, qint64 length) {
  errno = 0;
  const qint64 written = QSaveFile::writeData(data, length);
  if (written == length || !failure_.isEmpty()) return written;
  // A write cut short sets no error of its own: the errno of the write that failed after it says why.
  const int code = errno;
  failure_ = written < 0 && !errorString().isEmpty() ? errorString()
             : code != 0                             ? QString::fromLocal8Bit(std::strerror(code))
                                                     : QStringLiteral("écriture incomplète");
  return written;
}

bool WholeFile::commit() {
  // QSaveFile flushes the file but renames it in whatever the disk answers: one the disk did not take must not
  // replace a whole one. A file that cannot be flushed at all (EINVAL) is not refused.
  if (failure_.isEmpty() && isOpen() && handle() >= 0 && ::fsync(handle()) != 0 && errno != EINVAL)
    failure_ = ::FileError::describe(errno);
  if (failure_.isEmpty()) return QSaveFile::commit();
  const QString failure = failure_;
  cancelWriting();
  QSaveFile::commit();  // removes the file written beside the path
  setErrorString(failure);
  return false;
}
