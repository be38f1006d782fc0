#pragma once

#include "common/vantel_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <optional>

// A failed system call on a file: its errno and a French description of it.
class FileError : public VantelError {
 public:
  FileError(int code, QString path);
  // An error with its own sentence, for what errno does not name (a file that is not a regular file).
  FileError(int code, QString path, QString description);
  int code() const { return code_; }
  const QString& path() const { return path_; }

  // The French sentence for an errno value, as shown inside the copy errors.
  static QString describe(int code);

 private:
  int code_;
  QString path_;
};

class FileHandle;
namespace FileIO {
void markOwnPart(const FileHandle& part);
}

// An open file descriptor, closed when destroyed. Reads fill the buffer unless the end of the file comes first;
// interrupted calls are retried.
class FileHandle {
 public:
  enum class Cache {
    normal,  // through the page cache
    medium,  // the bytes must come from the disk: the file's pages dropped first, O_DIRECT for those that stay
  };

  // A regular file only: a symbolic link is not followed and a FIFO or device is refused without waiting on it.
  static FileHandle openRead(const QString& path, Cache cache = Cache::normal);
  static FileHandle openWrite(const QString& path);  // an existing file, write-only, at offset 0
  static FileHandle create(const QString& path);     // created empty, or cut to 0 when it exists
  static FileHandle createNew(const QString& path);  // created empty; EEXIST when a file of that name exists
  // A folder, for syncFileSystem: it reports the write-back errors of its file system from its opening on.
  static FileHandle openFolder(const QString& path);

  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  // The page cache is left alone by this handle: pages read or written are dropped behind it (and a source is read
  // ahead sequentially), so a copy of a whole card does not evict everything else.
  void setNoCache();
  // The file's pages are dropped from the page cache (a file read whole, its copy made).
  void dropCachedPages() noexcept;

  qint64 read(char* buffer, qint64 max);
  // With setNoCache, a block's pages are written back as the next block is written. `mayLeave`: while the bytes not
  // yet written back are no more than this, they stay dirty in the page cache and nothing waits on the disk (a copy
  // that goes on while the disk is busy with a flush); what they leave is drained over the following writes.
  void write(const char* data, qint64 length, qint64 mayLeave = 0);
  void truncate(qint64 size);
  void seek(qint64 offset);

  // fsync (its failure throws), then drop the file's pages so that the next read comes from the disk.
  void flushToMedium();
  // syncfs of the handle's file system (its failure throws): every file written there reaches the disk, and a
  // write-back that failed on any of them since this handle was opened is reported. The pages stay cached: a re-read
  // from the disk drops them itself. Only where FileIO::syncReachesDisk says so does this stand for each file's
  // flushToMedium.
  void syncFileSystem();
  // Closes and reports the close's own error; a handle already closed does nothing.
  void close();

  bool isOpen() const { return fd_ >= 0; }
  // Bytes written that are not known to be written back yet: what the final flush still has to write.
  qint64 unwrittenBytes() const;
  const QString& path() const { return path_; }
  // The file's size when openRead opened it.
  qint64 sizeAtOpen() const { return sizeAtOpen_; }
  // What openRead found of the file it opened: the very file read, with no second look up of its path.
  struct Opened {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0, device = 0;
  };
  Opened openedAs() const { return {sizeAtOpen_, modifiedAtOpen_, inode_, device_}; }
  // Bytes this handle read while pages of the file stayed in the page cache and O_DIRECT was refused: they may
  // have come from memory rather than from the disk. Only a Cache::medium handle counts them.
  qint64 cachedReadBytes() const { return cachedReads_; }

  // Bytes read with O_DIRECT, and bytes known to come from the disk (O_DIRECT, or read after every cached page of
  // the file was dropped), by every handle of the process.
  static qint64 directReadBytes();
  static qint64 mediumReadBytes();
  // Bytes read by every Cache::medium handle of the process, from the disk or not.
  static qint64 checkReadBytes();

 private:
  FileHandle(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
  void dropLeftPages();
  void leaveDirectMode();
  static bool hasCachedPages(int fd);
  void dropBehind(bool atEnd);
  void stopWriteBehind();

  friend void FileIO::markOwnPart(const FileHandle& part);

  int fd_ = -1;
  QString path_;
  qint64 position_ = 0;
  bool direct_ = false;      // O_DIRECT is on
  bool noCache_ = false;     // drop pages behind
  bool medium_ = false;      // reads must come from the disk
  bool fromMedium_ = false;  // every byte read comes from the disk
  bool writeBehind_ = true;  // sync_file_range works here
  bool blocking_ = false;    // O_NONBLOCK is off
  qint64 cachedReads_ = 0;
  qint64 sizeAtOpen_ = -1;
  qint64 modifiedAtOpen_ = 0;
  quint64 inode_ = 0, device_ = 0;
  qint64 droppedTo_ = 0;       // pages before this offset were dropped
  bool droppedToEnd_ = false;  // and the pages after, once the end was read
  qint64 writtenFrom_ = -1;    // bytes before this offset are written back; -1: nothing written since the last seek
  qint64 askedTo_ = -1;        // bytes before this offset were asked of the disk
  qint64 lastStart_ = -1;      // start of the previous write
};

// A file written beside its path and renamed over it only when every byte reached it. Qt's QSaveFile alone puts an
// empty or cut file in place on a full disk: it does not look at the flush of its buffer, nor at a write cut short.
// This one is always unbuffered and remembers a failed or short write, for the writers that stream into a device.
class WholeFile : public QSaveFile {
 public:
  explicit WholeFile(const QString& path) : QSaveFile(path) {}
  bool open(OpenMode mode = WriteOnly) override;
  // Renames over the path; false, the old file left as it was and errorString() saying why, when a write or the
  // flush to the disk failed.
  bool commit();

 protected:
  qint64 writeData(const char* data, qint64 length) override;

 private:
  QString failure_;
};

// File-system operations of the copy engine.
namespace FileIO {

// Puts `bytes` at the path whole, or leaves what stood there as it was; false then, with the reason in `why`.
bool replaceWhole(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// The bytes the file system is given for a path.
QByteArray nativePath(const QString& path);

// lstat: a dangling link counts as present.
bool exists(const QString& path);
bool isDirectory(const QString& path);
// A folder that can still be opened and listed: a pulled card's folder may keep a cached entry, not its contents.
bool isListable(const QString& path);
std::optional<qint64> fileSize(const QString& path);
std::optional<QDateTime> modificationDate(const QString& path);

// mkdir -p; throws FileError with the errno of the folder that could not be made.
void makeFolders(const QString& path);
// mkdir -p below root, never root itself nor above it: a disk pulled out leaves its mount point, which must not
// come back as a folder of the computer's own disk. Throws ENOENT when root is gone; a path not below root is made
// as makeFolders makes it.
void makeFoldersBelow(const QString& root, const QString& path);
// unlink; false when it failed.
bool removeFile(const QString& path);

// Moves a file to a path where nothing may stand: renameat2(RENAME_NOREPLACE), else link then unlink, else (file
// systems without links, such as FAT) a check then rename. Throws FileError (EEXIST when the target exists).
void moveNoReplace(const QString& from, const QString& to);

// rename(2): replaces what stands at `to`. Throws FileError.
void replace(const QString& from, const QString& to);

// Whether one syncfs of the file system that holds the path writes every file of it to the disk and flushes the
// disk's cache, reporting the write-back errors of each (ext4, XFS, Btrfs): then a group of files written there is
// made durable by one call instead of one fsync each. Elsewhere (FAT, exFAT, network and FUSE file systems) false.
bool syncReachesDisk(const QString& path);

// The largest file the file system that holds the path can keep, where that limits a copy: 4 GiB less one byte on
// FAT (the kernel's, or through fusefat), which refuses a clip past it only once 4 GiB of it are written. Nothing
// elsewhere.
std::optional<qint64> largestFile(const QString& path);

// fsync of a folder after a rename in it. Throws only for an I/O error; file systems that cannot sync folders pass.
void syncFolder(const QString& folder);
// Asks the system to start reading `bytes` of the file from `from` into its cache, without waiting; anything that
// fails is left to the real read.
void prefetch(const QString& path, qint64 bytes, qint64 from = 0) noexcept;

// Sets the modification date (the access date is left alone); false when refused. Linux has no settable birth time.
bool setModificationDate(const QString& path, const QDateTime& date);

// The mark of this application's own partial copies: the extended attribute "user.ch.vantel.studio.part" (one byte
// 0x02), or, where the file system refuses extended attributes, an entry (path, device, inode) in
// "copies-partielles.json" of the application folder. Builds that wrote the byte 0x01 left it on the copies they
// moved into place, so a file with that byte may be a saved copy whose own name ends in ".part".
inline constexpr const char* ownPartAttribute = "user.ch.vantel.studio.part";
inline constexpr char ownPartByte = 0x02;
void markOwnPart(const QString& path);
// The same through the file's open handle: its disk pulled out right after the file was made, the mark is on it
// still when the disk comes back, where a look-up of its path would have found nothing to mark.
void markOwnPart(const FileHandle& part);
bool isOwnPart(const QString& path);
// `olderBuild`: the attribute with any value but 0x02.
enum class OwnPartMark { none, olderBuild, current };
OwnPartMark ownPartMark(const QString& path);
// A file at a partial copy's name that is surely not one of this application's: on a file system that keeps extended
// attributes, one without the mark. Where the attribute is refused, the fallback entry may not outlive a remount (a
// share's inode numbers change), so nothing is said to be foreign there.
bool isForeignPart(const QString& path);
// Drops the fallback entry of a partial copy that was moved into place or deleted.
void forgetOwnPart(const QString& path);
// Moves a whole partial copy into place (moveNoReplace), its mark (attribute and entry) taken off first: a rename
// keeps the attribute, and the sweep of old partial copies must never take a placed file whose own name ends in
// ".part". The copy is held open meanwhile:
// a move that fails, its disk pulled out in between, puts the mark back on the copy itself, which its path no longer
// reaches. Throws FileError (at `to`, as moveNoReplace) with the mark left on.
void placeOwnPart(const QString& part, const QString& to);

// Renames a file that cannot be read as it should beside itself, "<name>-illisible-<UTC date and time>.<ext>", so
// that the next save does not overwrite what it held; the new path, or nothing when the rename failed.
std::optional<QString> setAside(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Where this module reports what the user never sees otherwise (a record it had to set aside); nothing by default.
// The application sends it to its error log.
void setProblemLog(std::function<void(const QString&)> log);
// Sends the text there; for the readers built on this module (a file of another computer it would not read).
void reportProblem(const QString& text);

}  // namespace FileIO
