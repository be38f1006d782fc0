#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "tests/support/fuse_served.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vantel::test {

// A disk mounted through FUSE (root only), its folders and files held in memory, that misbehaves where a test says:
// it gives back other bytes than it was given, refuses to flush, fails a write in the middle, lies about its room,
// or stops answering. A fault is set on a file name (its last component), so it follows a partial copy renamed into
// place; a name given with its ".part" is the partial copy's alone.
class FaultyDisk {
 public:
  explicit FaultyDisk(QString mountPoint);
  ~FaultyDisk();  // unmounts
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;

  // Reads of the named file give the byte at `offset` with its bits turned over, as a disk that lost it.
  void flipOnRead(const QByteArray& name, qint64 offset);
  // Flushing the named file, or the named folder after a change in it, to the medium fails with `error`.
  void failFlush(const QByteArray& name, int error);
  // Closing the named file fails with `error`, as a network disk says a write it could not make.
  void failClose(const QByteArray& name, int error);
  // Writes of the named file that reach `offset` fail with `error`; what came before is kept.
  void failWrite(const QByteArray& name, qint64 offset, int error);
  // Writes of the named file that reach `offset` wait until release(), as on a disk that stops answering. The
  // disk's end releases them.
  void holdWrites(const QByteArray& name, qint64 offset);
  // The room the disk says it has, whatever it holds (by default 1 GiB of 4 GiB).
  void sayRoom(qint64 freeBytes, qint64 totalBytes);
  // Renames that ask not to replace are not understood, as by a file system older than such renames; the disk makes
  // no hard links either (none ever does).
  void knowNoRenameFlags();
  // Flushes of files wait until release(), as on a disk slow to write back.
  void holdFlushes();
  // Whether a flush is held, waiting for it up to `wait`.
  bool flushHeld(std::chrono::milliseconds wait);
  void release();
  // From now on every call fails with EIO, the calls held included, as a disk that died.
  void die();
  // Renames are not made once `stop` is set: it is called in their place, as the computer stops just before one (a
  // test ends there the process that asked), and the rename fails with EIO.
  void stopAtRename(std::function<void()> stop);

  // The bytes the disk holds at a path relative to its root, empty when there is no such file.
  QByteArray content(const QByteArray& path);

  // Mounts the disk; false (with the reason on stderr) when FUSE cannot mount here.
  bool mount();
  const QString& mountPoint() const { return mountPoint_; }

  // The FUSE callbacks' view of the disk; a path here starts with "/".
  struct Node {
    bool folder = false;
    QByteArray content;
    QMap<QByteArray, QByteArray> attributes;
    struct timespec modified {};
  };
  struct Fault {
    qint64 flipAt = -1;
    int flushError = 0;
    int closeError = 0;
    qint64 writeFailsAt = -1;
    int writeError = 0;
    qint64 holdFrom = -1;
  };
  std::mutex lock;
  QMap<QByteArray, Node> nodes;
  QMap<QByteArray, Fault> faults;
  qint64 freeBytes = qint64{1} << 30;
  qint64 totalBytes = qint64{4} << 30;
  bool renameFlags = true;
  bool dead = false;
  bool holdingFlushes = false;
  std::function<void()> stopRenames;
  int flushesHeld = 0;
  std::condition_variable releasing;

 private:
  QString mountPoint_;
  FuseServed served_;
};

}  // namespace vantel::test
