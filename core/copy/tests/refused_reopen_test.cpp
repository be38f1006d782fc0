#include "core/copy/tests/copy_fixture.h"
#include "core/copy/xxh64.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace copytest;

// A file layer like GVfs's FUSE over SMB: below a folder, an existing file cannot be opened for writing (O_WRONLY
// or O_RDWR, with or without O_TRUNC; O_APPEND works), and where `everyWrite` is set no file can be opened for
// writing at all. The copier's own calls reach open() through this program, which defines it.
namespace {

struct Refusal {
  std::mutex lock;
  QByteArray under;  // empty: nothing refused
  bool everyWrite = false;
  std::atomic<int> refused{0};
  // exFAT through FUSE: below `namesUnder`, a file or folder whose name holds one of these cannot be made, and the
  // answer is "no such file", although the folder it would go in is there.
  QByteArray namesUnder;
  QByteArray refusedCharacters;
};

Refusal& refusal() {
  static Refusal r;
  return r;
}

bool refusedName(const char* path) {
  Refusal& r = refusal();
  std::lock_guard lock(r.lock);
  if (r.refusedCharacters.isEmpty() || path == nullptr) return false;
  const QByteArray p(path);
  if (!p.startsWith(r.namesUnder)) return false;
  const QByteArray name = p.mid(p.lastIndexOf('/') + 1);
  for (const char c : r.refusedCharacters)
    if (name.contains(c)) return true;
  return false;
}

bool refuses(const char* path, int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_APPEND) || path == nullptr) return false;
  Refusal& r = refusal();
  std::lock_guard lock(r.lock);
  if (r.under.isEmpty() || !QByteArray(path).startsWith(r.under)) return false;
  struct stat st;
  if (!r.everyWrite && ::lstat(path, &st) != 0) return false;
  ++r.refused;
  return true;
}

using OpenCall = int (*)(const char*, int, ...);

int forward(const char* name, const char* path, int flags, mode_t mode) {
  const auto real = reinterpret_cast<OpenCall>(::dlsym(RTLD_NEXT, name));
  if ((flags & O_CREAT) && refusedName(path)) {
    errno = ENOENT;
    return -1;
  }
  if (refuses(path, flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

mode_t modeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0; }

// Refuses those characters in the names made below that folder while it lives.
struct RefusingNames {
  RefusingNames(const QString& under, const QByteArray& characters) {
    std::lock_guard lock(refusal().lock);
    refusal().namesUnder = FileIO::nativePath(under);
    refusal().refusedCharacters = characters;
  }
  ~RefusingNames() {
    std::lock_guard lock(refusal().lock);
    refusal().refusedCharacters.clear();
  }
};

// Refuses while it lives.
struct Refusing {
  Refusing(const QString& under, bool everyWrite) {
    std::lock_guard lock(refusal().lock);
    refusal().under = FileIO::nativePath(under);
    refusal().everyWrite = everyWrite;
    refusal().refused = 0;
  }
  ~Refusing() {
    std::lock_guard lock(refusal().lock);
    refusal().under.clear();
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return forward("open", path, flags, mode);
}

extern "C" __attribute__((visibility("default"))) int mkdir(const char* path, mode_t mode) {
  if (refusedName(path)) {
    errno = ENOENT;
    return -1;
  }
  const auto real = reinterpret_cast<int (*)(const char*, mode_t)>(::dlsym(RTLD_NEXT, "mkdir"));
  return real(path, mode);
}

extern "C" __attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return forward("open64", path, flags, mode);
}

namespace {

struct Disks {
  QString base = vantel::test::makeTempDir(QStringLiteral("refused-reopen"));
  Card card{base + QStringLiteral("/CARD")};
  Destination station = destination(base + QStringLiteral("/MONTAGE"), QStringLiteral("UUID-STATION"));
  Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
  QString onDisk(const Destination& d, const QString& rel) const {
    return d.rootPath + QStringLiteral("/P-Test/") + rel;
  }
};

}  // namespace

// A copy cut in the middle leaves a partial copy that such a file system will not reopen: the file is written again
// from its start, counts only once re-read and matched, and the run goes on with the next files.
TEST(RefusedReopen, PartialCopyThatCannotBeReopenedIsWrittenAgainFromItsStart) {
  const struct {
    const char* name;
    qint64 size;
    qint64 partBytes;   // of the source's own bytes, in the partial copy on each refusing disk
    bool backupToo;     // the plan copies to the backup disk as well
    bool refuseBackup;  // the backup disk refuses too (else only the station)
  } cases[] = {
      {"resumable, one disk", 6 * MiB + 77, 3 * MiB, false, false},
      {"resumable, the other disk reopens", 6 * MiB + 77, 3 * MiB, true, false},
      {"resumable, both refuse", 6 * MiB + 77, 3 * MiB, true, true},
      {"too small to resume, stale partial copy", 300 * 1024, 100 * 1024, false, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    Disks disks;
    const CardFile file = disks.card.add(QStringLiteral("A001/C0001.MP4"), t.size, 3);
    const CardFile next = disks.card.add(QStringLiteral("A001/C0002.MP4"), 2 * MiB + 5, 4);
    const QByteArray bytes = vantel::test::readFile(file.path);
    QList<Destination> dests{disks.station};
    if (t.backupToo) dests.append(disks.backup);
    // Marked as the copy that stopped left them.
    for (const Destination& d : dests) {
      const QString part = disks.onDisk(d, file.relativePath) + QStringLiteral(".part");
      ASSERT_TRUE(vantel::test::writeFile(part, bytes.left(t.partBytes)));
      FileIO::markOwnPart(part);
    }
    const Refusing refusing(t.refuseBackup ? disks.base : disks.station.rootPath, false);
    Recorder rec;
    const QList<CopyResult> results = copier(dests, 1 * MiB, true, true, 1 * MiB).run(disks.card.plan, rec.callback());
    EXPECT_GE(refusal().refused.load(), 1);
    ASSERT_EQ(results.size(), 2);
    for (const CopyResult& r : results) {
      EXPECT_EQ(r.verifiedCopies(), dests.size()) << r.notes.join(u'\n').toStdString();
      for (const Destination& d : dests)
        EXPECT_EQ(xxhsum(disks.onDisk(d, r.file.source.relativePath)), xxh64Hex(r.sourceHash));
    }
    EXPECT_EQ(xxh64Hex(results[0].sourceHash), xxhsum(file.path));
    EXPECT_EQ(xxh64Hex(results[1].sourceHash), xxhsum(next.path));
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  }
}

// A file the disk will not let be written at all fails there alone: the disk is still there, and the next file of
// the run is copied and verified.
TEST(RefusedReopen, FileTheDiskCannotWriteFailsAloneAndTheRunGoesOn) {
  Disks disks;
  const CardFile refused = disks.card.add(QStringLiteral("A001/C0001.MP4"), 3 * MiB, 5);
  const CardFile next = disks.card.add(QStringLiteral("A001/C0002.MP4"), 2 * MiB, 6);
  const Refusing refusing(disks.onDisk(disks.station, refused.relativePath), true);
  Recorder rec;
  const QList<CopyResult> results =
      copier({disks.station}, 1 * MiB, true, true, 1 * MiB).run(disks.card.plan, rec.callback());
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0].verifiedCopies(), 0);
  EXPECT_FALSE(results[0].notes.isEmpty());
  EXPECT_EQ(results[1].verifiedCopies(), 1);
  EXPECT_EQ(xxhsum(disks.onDisk(disks.station, next.relativePath)), xxhsum(next.path));
  EXPECT_FALSE(QFileInfo::exists(disks.onDisk(disks.station, refused.relativePath)));
}

// A card file whose name the backup disk will not hold (a folder import of names an exFAT disk refuses): that file
// fails on that disk alone, said as a refused name, and the disk is never said unplugged; the other files are copied
// to both disks. Small and large files are made on different roads, and a folder can be refused as well.
TEST(RefusedReopen, ANameTheDiskWillNotHoldFailsThatFileAloneOnThatDisk) {
  const struct {
    const char* name;
    QString path;
    qint64 size;
  } cases[] = {
      {"a small file", QStringLiteral("DCIM/100CANON/IMG:0201.JPG"), 50'000},
      {"a file of several chunks", QStringLiteral("DCIM/100CANON/C0001?.MP4"), 3 * MiB + 17},
      {"a file in a folder the disk refuses", QStringLiteral("DCIM/SCENE:2/C0002.MP4"), 200'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Disks disks;
    const CardFile refused = disks.card.add(c.path, c.size, 7);
    const CardFile next = disks.card.add(QStringLiteral("DCIM/100CANON/IMG_0203.JPG"), 60'000, 8);
    Recorder rec;
    QList<CopyResult> results;
    {
      const RefusingNames refusing(disks.backup.rootPath, ":?");
      try {
        results =
            copier({disks.station, disks.backup}, 1 * MiB, true, true, 1 * MiB).run(disks.card.plan, rec.callback());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the run stopped: " << e.what();
        continue;
      }
    }
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].verified,
              (QMap<QString, bool>{{QStringLiteral("UUID-STATION"), true}, {QStringLiteral("UUID-BACKUP"), false}}));
    EXPECT_EQ(xxhsum(disks.onDisk(disks.station, refused.relativePath)), xxhsum(refused.path));
    ASSERT_FALSE(results[0].notes.isEmpty());
    EXPECT_TRUE(results[0].notes.first().contains(QStringLiteral("nom refusé par ce disque")))
        << results[0].notes.first().toStdString();
    EXPECT_FALSE(results[0].notes.first().contains(QStringLiteral("débranché")));
    EXPECT_EQ(results[1].verifiedCopies(), 2);
    EXPECT_EQ(xxhsum(disks.onDisk(disks.backup, next.relativePath)), xxhsum(next.path));
    for (const CopyProgress& p : rec.values)
      EXPECT_NE(p.phase.kind, CopyProgress::Phase::Kind::failed) << p.phase.reason.toStdString();
  }
}
