// What fails one file and what fails a disk: long names, sources swapped under the copy, disks that went away from
// their mount folder, and re-reads that cannot get past the system's cache.

#include "core/copy/tests/copy_fixture.h"

#include "core/copy/verified_copier_parts.h"
#include "core/copy/xxh64.h"
#include "platform/mount_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace copytest;

namespace {

struct Disks {
  QString base = vantel::test::makeTempDir(QStringLiteral("fails"));
  Card card{base + QStringLiteral("/CARD")};
  Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
  Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
  QString onWork(const QString& relative) const { return work.rootPath + QStringLiteral("/P-Test/") + relative; }
  QString onBackup(const QString& relative) const { return backup.rootPath + QStringLiteral("/P-Test/") + relative; }
};

// A name of exactly `bytes` bytes in UTF-8 that ends in ".MOV", made of `filler`.
QString nameOf(qsizetype bytes, const QString& filler = QStringLiteral("A")) {
  QString name;
  while (QFile::encodeName(name + filler).size() + 4 <= bytes) name += filler;
  while (QFile::encodeName(name).size() + 4 < bytes) name += QLatin1Char('x');
  return name + QStringLiteral(".MOV");
}

const QMap<QString, bool> nowhere{{QStringLiteral("UUID-WORK"), false}, {QStringLiteral("UUID-BACKUP"), false}};
const QMap<QString, bool> everywhere{{QStringLiteral("UUID-WORK"), true}, {QStringLiteral("UUID-BACKUP"), true}};

}  // namespace

// A partial copy's name never passes 255 bytes, stays a ".part" file, and two long names never share one.
TEST(CopierFileFailures, PartialCopyNamesAlwaysFit) {
  const QString folder = QStringLiteral("/media/x/P-Test/CLIP/");
  const struct {
    QString name;
    bool plain;
  } cases[] = {
      {nameOf(1 + 4), true},
      {nameOf(250), true},
      {nameOf(251), false},
      {nameOf(255), false},
      {nameOf(254, QStringLiteral("é")), false},
      {nameOf(255, QStringLiteral("🎬")), false},
  };
  QSet<QString> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString part = VerifiedCopier::partOf(folder + c.name);
    ASSERT_TRUE(part.startsWith(folder));
    const QString name = part.mid(folder.size());
    EXPECT_LE(QFile::encodeName(name).size(), 255);
    EXPECT_TRUE(name.endsWith(QLatin1String(".part")));
    EXPECT_EQ(name == c.name + QStringLiteral(".part"), c.plain);
    EXPECT_FALSE(name.contains(QChar(QChar::ReplacementCharacter)));  // never cut inside a character
    EXPECT_EQ(VerifiedCopier::partOf(folder + c.name), part);
    EXPECT_FALSE(seen.contains(part));
    seen.insert(part);
  }
  // Two long names that differ only near their end.
  const QString a = nameOf(255), b = QString(nameOf(255)).replace(240, 1, QLatin1Char('B'));
  EXPECT_NE(VerifiedCopier::partOf(folder + a), VerifiedCopier::partOf(folder + b));
}

// Card names of 251 to 255 bytes are copied and verified with the other files; a name that the copier must lengthen
// past the limit ("-2") fails that file alone, on every disk, with the reason, and the run goes on.
// The name the copy's failures give a disk: a share GVfs mounted by its label and server, not GVfs's folder name.
TEST(CopierFileFailures, ADiskIsNamedAsTheScreensNameIt) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("names"));
  const struct {
    QString folder;
    QString name;
  } cases[] = {
      {QStringLiteral("smb-share:server=10.77.0.2,share=montage,user=vantelstudio"),
       QStringLiteral("montage (10.77.0.2)")},
      {QStringLiteral("smb-share:server=montage-1.local,share=MONTAGE/"), QStringLiteral("MONTAGE (montage-1.local)")},
      {QStringLiteral("TRAVAIL/"), QStringLiteral("TRAVAIL")},
  };
  for (const auto& c : cases) {
    const QString root = base + QLatin1Char('/') + c.folder;
    ASSERT_TRUE(QDir().mkpath(root));
    EXPECT_EQ(VerifiedCopier::volumeName(destination(root, QStringLiteral("U"))), c.name) << c.folder.toStdString();
  }
}

TEST(CopierFileFailures, LongNamesAreCopiedAndAFileThatCannotBeNamedFailsAlone) {
  Disks disks;
  const QStringList names{QStringLiteral("A001.MOV"), nameOf(251), nameOf(253, QStringLiteral("é")), nameOf(255),
                          QStringLiteral("A002.MOV")};
  quint64 seed = 1;
  for (const QString& name : names) disks.card.add(name, 2 * MiB + 11, seed++);
  const auto results = copier({disks.work, disks.backup}, 1 * MiB).run(disks.card.plan, {});
  ASSERT_EQ(results.size(), names.size());
  for (const CopyResult& r : results) {
    EXPECT_EQ(r.verified, everywhere) << r.file.relativeTarget.toStdString();
    EXPECT_TRUE(r.notes.isEmpty());
    EXPECT_EQ(xxhsum(disks.onBackup(r.file.relativeTarget)), xxh64Hex(r.sourceHash));
  }
  EXPECT_TRUE(partsUnder(disks.base).isEmpty());

  // Another file already holds the 255-byte name on the work disk: the copy's "-2" name gives up two letters of the
  // stem to fit, on every disk, and the other file is left alone.
  Disks again;
  for (const QString& name : names) again.card.add(name, 2 * MiB + 11, seed++);
  writeRandomFile(again.onWork(names[3]), 10, 77);
  const auto second = copier({again.work, again.backup}, 1 * MiB).run(again.card.plan, {});
  ASSERT_EQ(second.size(), names.size());
  for (const CopyResult& r : second) {
    EXPECT_EQ(r.verified, everywhere) << r.file.relativeTarget.toStdString();
    EXPECT_TRUE(r.notes.isEmpty());
  }
  const QString numbered = names[3].chopped(6) + QStringLiteral("-2.MOV");
  EXPECT_EQ(second[3].file.relativeTarget, numbered);
  EXPECT_EQ(xxhsum(again.onWork(numbered)), xxh64Hex(second[3].sourceHash));
  EXPECT_EQ(xxhsum(again.onBackup(numbered)), xxh64Hex(second[3].sourceHash));
  EXPECT_EQ(QFileInfo(again.onWork(names[3])).size(), 10);  // the other file is left alone
  EXPECT_TRUE(partsUnder(again.base).isEmpty());
}

// A card file swapped for a FIFO or a link between the inspection and its copy is refused with the reason, never
// waited on or followed; the next files are copied.
TEST(CopierFileFailures, SourceSwappedForAFifoOrALinkIsRefused) {
  const struct {
    const char* what;
    const char* reason;
  } cases[] = {
      {"fifo", "n'est pas un fichier ordinaire (tube nommé)"},
      {"link", "lien symbolique, non suivi"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    Disks disks;
    const CardFile swapped = disks.card.add(QStringLiteral("DCIM/A001.MOV"), 1 * MiB, 1);
    disks.card.add(QStringLiteral("DCIM/A002.MOV"), 1 * MiB, 2);
    const QString elsewhere = disks.base + QStringLiteral("/ailleurs.MOV");
    ASSERT_TRUE(QFile::copy(swapped.path, elsewhere));
    const QByteArray path = QFile::encodeName(swapped.path);
    VerifiedCopier c = copier({disks.work, disks.backup});
    VerifiedCopier::Hooks hooks;
    hooks.beforeFile = [&](int index) {
      if (index != 0) return;
      ::unlink(path.constData());
      if (QByteArray(t.what) == "fifo")
        ::mkfifo(path.constData(), 0644);
      else
        ::symlink(QFile::encodeName(elsewhere).constData(), path.constData());
    };
    c.setHooks(hooks);
    auto running = std::async(std::launch::async, [&] { return c.run(disks.card.plan, {}); });
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Waiting on the FIFO: give it a writer that closes at once, so that the test ends.
      ADD_FAILURE() << "the copy waits on the FIFO";
      const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    const QList<CopyResult> results = running.get();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].sourceHash, 0u);
    EXPECT_EQ(results[0].verified, nowhere);
    EXPECT_EQ(results[0].notes, QStringList{QStringLiteral("Impossible de lire DCIM/A001.MOV sur la carte (") +
                                            QString::fromUtf8(t.reason) + QLatin1Char(')')});
    EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/A001.MOV"))));
    EXPECT_EQ(results[1].verified, everywhere);
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
    expectTablesClear();
  }
}

// A disk unmounted with its mount folder left in place: whatever stands there now is never written or counted, before
// the first write as before the re-read.
TEST(CopierFileFailures, DiskUnmountedFromItsFolderIsNeverCounted) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount a file system";
  enum class When { never, beforeTheCopy, beforeTheReRead };
  for (const When when : {When::never, When::beforeTheCopy, When::beforeTheReRead}) {
    SCOPED_TRACE(int(when));
    Disks disks;
    disks.card.add(QStringLiteral("A001.MOV"), 3 * MiB, 1);
    disks.card.add(QStringLiteral("A002.MOV"), 1 * MiB, 2);
    Mount disk(disks.backup.rootPath, QStringLiteral("tmpfs"), QStringLiteral("size=16m"));
    if (!disk.ok) GTEST_SKIP() << "cannot mount tmpfs here";
    const auto mount = MountTable::holding(disks.backup.rootPath);
    ASSERT_TRUE(mount);
    const auto unmount = [&] {
      vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), disk.point});
    };

    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    c.setPresence([&](const Destination& d) { return d != disks.backup || MountTable::holds(*mount, d.rootPath); });
    VerifiedCopier::Hooks hooks;
    hooks.beforeVerify = [&](const QString& part) {
      if (when == When::beforeTheReRead && part.startsWith(disks.backup.rootPath)) unmount();
    };
    c.setHooks(hooks);
    if (when == When::beforeTheCopy) unmount();
    ASSERT_TRUE(QFileInfo(disks.backup.rootPath).isDir());  // the folder stays, on the system disk

    Recorder rec;
    if (when == When::never) {
      const auto results = c.run(disks.card.plan, rec.callback());
      ASSERT_EQ(results.size(), 2);
      for (const CopyResult& r : results) EXPECT_EQ(r.verified, everywhere);
      unmount();
      continue;
    }
    try {
      c.run(disks.card.plan, rec.callback());
      ADD_FAILURE() << "no error";
    } catch (const CopyError& e) {
      EXPECT_EQ(e.kind(), CopyError::Kind::destinationFailed);
      EXPECT_EQ(e.description(), QStringLiteral("SECOURS débranché ou inaccessible (disque démonté)"));
    }
    EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("SECOURS débranché")));
    // Nothing was written on the system disk under the leftover folder, and no copy of the first file is in place.
    EXPECT_TRUE(QDir(disks.backup.rootPath).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("A001.MOV"))));
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
    expectTablesClear();
  }
}

// A disk's folder that goes away between two files of one folder, files small enough to be created by the disk's
// writer or not: that disk fails as unplugged on the next file, its folder is not made again, nothing half-written
// stays, and the other disk keeps what it holds.
TEST(CopierFileFailures, ADiskFolderGoneBetweenTwoFilesFailsThatDisk) {
  for (const qint64 size : {qint64(100) * 1000, 3 * MiB}) {
    SCOPED_TRACE(size);
    Disks disks;
    disks.card.add(QStringLiteral("DCIM/A001.JPG"), size, 1);
    disks.card.add(QStringLiteral("DCIM/A002.JPG"), size, 2);
    disks.card.add(QStringLiteral("DCIM/A003.JPG"), size, 3);
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    VerifiedCopier::Hooks hooks;
    hooks.beforeFile = [&](int planIndex) {
      // The first file's copy may still be written there: removed until nothing is left.
      for (int tries = 0; planIndex == 1 && tries < 100 && QFileInfo::exists(disks.backup.rootPath); ++tries)
        QDir(disks.backup.rootPath).removeRecursively();
    };
    c.setHooks(hooks);
    Recorder rec;
    const auto error =
        expectCopyFailure(c, disks.card.plan, rec, CopyError::Kind::destinationFailed, QStringLiteral("SECOURS"));
    if (error) {
      EXPECT_TRUE(error->description().startsWith(QStringLiteral("SECOURS débranché ou inaccessible (")));
    }
    ASSERT_FALSE(rec.values.isEmpty());
    EXPECT_EQ(rec.values.last().phase, CopyProgress::Phase::failed(QStringLiteral("SECOURS débranché")));
    EXPECT_FALSE(QFileInfo::exists(disks.backup.rootPath));
    EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/A003.JPG"))));
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
    expectTablesClear();
  }
}

// A small file's copy is created by the disk's writer after the run looked at the disk: if the disk left its mount
// folder meanwhile, the folders are not made again on the system disk in its place; a folder removed from a disk
// still mounted is.
TEST(CopierFileFailures, APartialCopyMakesItsFolderAgainOnlyOnTheDiskItself) {
  for (const bool stillMounted : {false, true}) {
    SCOPED_TRACE(stillMounted);
    const QString root = vantel::test::makeTempDir(QStringLiteral("left"));
    const QString part = root + QStringLiteral("/P-Test/A/A001.MOV.part");
    if (!stillMounted) {
      try {
        Copying::createPart(root, part, [] { return false; });
        ADD_FAILURE() << "made below a disk that went away";
      } catch (const FileError& e) {
        EXPECT_EQ(e.code(), ENOENT);
      }
      EXPECT_TRUE(QDir(root).isEmpty());
      continue;
    }
    FileHandle h = Copying::createPart(root, part, [] { return true; });
    EXPECT_TRUE(h.isOpen());
    EXPECT_TRUE(FileIO::isOwnPart(part));
  }
}

// ramfs keeps every page in memory and refuses O_DIRECT: the copy is verified, and its result says that the re-read
// came from memory. A disk that can be read past the cache says nothing.
TEST(CopierFileFailures, ReReadThatCannotPassTheCacheIsNoted) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount ramfs";
  Disks disks;
  disks.card.add(QStringLiteral("A001.MOV"), 2 * MiB, 1);
  const Destination ram{QStringLiteral("UUID-RAM"), disks.base + QStringLiteral("/MEMOIRE")};
  Mount disk(ram.rootPath, QStringLiteral("ramfs"), QStringLiteral("mode=755"));
  if (!disk.ok) GTEST_SKIP() << "cannot mount ramfs here";
  const auto results = copier({disks.work, ram}, 1 * MiB).run(disks.card.plan, {});
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].verifiedCopies(), 2);
  EXPECT_EQ(results[0].notes,
            QStringList{
                QStringLiteral("Vérification sur MEMOIRE : ce disque ne laisse pas relire les copies depuis le disque "
                               "lui-même ; elles ont été relues depuis la mémoire du système.")});
}

// A clip that the camera is still writing, or that is touched while it is read, is never taken for copied: the
// copies of what was read would be neither the card's file nor what the reports list.
TEST(CopierFileFailures, SourceThatChangesWhileItIsReadFails) {
  const struct {
    const char* what;
    const char* figures;  // the sizes the note gives, when they differ
  } cases[] = {
      {"grows", " (3145728 octets prévus, 4194304 lus)"},
      {"shrinks", " (3145728 octets prévus, 2097152 lus)"},
      {"touched", ""},
      {"grew-before", " (2097152 octets prévus, 3145728 lus)"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const QByteArray what(t.what);
    Disks disks;
    const CardFile clip = disks.card.add(QStringLiteral("DCIM/A001.MOV"), 3 * MiB, 1);
    disks.card.add(QStringLiteral("DCIM/A002.MOV"), 1 * MiB, 2);
    if (what == "grew-before") {
      // Inspected at 2 MiB; the camera wrote one more before the copy began.
      disks.card.plan.copies[0].source.size = 2 * MiB;
      disks.card.plan.totalBytes -= 1 * MiB;
    }
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    bool done = false;
    const auto change = [&] {
      if (what == "touched") {
        ASSERT_TRUE(FileIO::setModificationDate(clip.path, clip.modified.addSecs(7)));
        return;
      }
      if (what == "shrinks") {
        ASSERT_TRUE(QFile::resize(clip.path, 2 * MiB));
        return;
      }
      // Another writer appends to the clip while it is read, from its own thread.
      std::thread writer([&] {
        QFile f(clip.path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(int(1 * MiB), 'x'));
      });
      writer.join();
    };
    auto progress = [&](const CopyProgress& p) {
      if (done || p.currentFile != QStringLiteral("DCIM/A001.MOV") ||
          p.phase.kind != CopyProgress::Phase::Kind::copying)
        return;
      if (what == "grew-before") return;
      done = true;
      change();
    };
    if (what == "grew-before") {
      QFile f(clip.path);
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.write(QByteArray(int(1 * MiB), 'y'));
      f.close();
      FileIO::setModificationDate(clip.path, clip.modified);
    }
    const QList<CopyResult> results = c.run(disks.card.plan, progress);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].sourceHash, 0u);
    EXPECT_EQ(results[0].verified, nowhere);
    EXPECT_EQ(results[0].notes,
              QStringList{QStringLiteral("DCIM/A001.MOV a changé pendant la copie") + QString::fromUtf8(t.figures) +
                          QStringLiteral(" : non copié. Recopie-le quand la caméra a fini d'écrire.")});
    EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/A001.MOV"))));
    EXPECT_FALSE(QFileInfo::exists(disks.onBackup(QStringLiteral("DCIM/A001.MOV"))));
    EXPECT_EQ(results[1].verified, everywhere);
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
    expectTablesClear();
  }
}

// A clip written to again once it was read (a camera or a script still at it) is not taken for copied either: its
// copies hold bytes the card no longer has. Gone from the card, or another file under its name, the copies are the
// only ones of the file that was read and stay.
TEST(CopierFileFailures, SourceThatChangesAfterItWasReadFails) {
  const struct {
    const char* what;
    bool fails;
  } cases[] = {
      {"rewritten", true}, {"appended", true}, {"touched", true}, {"deleted", false}, {"replaced", false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const QByteArray what(t.what);
    Disks disks;
    const CardFile clip = disks.card.add(QStringLiteral("DCIM/A001.MOV"), 1 * MiB, 1);
    disks.card.add(QStringLiteral("DCIM/A002.MOV"), 1 * MiB, 2);
    VerifiedCopier c = copier({disks.work, disks.backup}, 1 * MiB);
    VerifiedCopier::Hooks hooks;
    int files = 0;
    // Before the second file: the first one is read, its copies written.
    hooks.beforeFile = [&](int) {
      if (files++ != 1) return;
      if (what == "touched") {
        ASSERT_TRUE(FileIO::setModificationDate(clip.path, clip.modified.addSecs(7)));
        return;
      }
      if (what == "deleted") {
        ASSERT_TRUE(QFile::remove(clip.path));
        return;
      }
      if (what == "replaced") {
        // Another file put in its place: made beside it first, so that it never takes the freed inode of the one
        // read, which would make it that file written to again.
        const QString other = clip.path + QStringLiteral(".autre");
        ASSERT_TRUE(vantel::test::writeFile(other, QByteArray(int(1 * MiB), 'z')));
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(clip.path).constData()), 0);
        return;
      }
      QFile f(clip.path);
      ASSERT_TRUE(f.open(what == "appended" ? QIODevice::Append : QIODevice::ReadWrite));
      if (what == "rewritten") f.seek(4096);
      f.write(QByteArray(4096, 'z'));
    };
    c.setHooks(hooks);
    const QList<CopyResult> results = c.run(disks.card.plan, {});
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].verified, everywhere);
    if (!t.fails) {
      EXPECT_EQ(results[0].verified, everywhere);
      EXPECT_TRUE(results[0].notes.isEmpty());
      EXPECT_TRUE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/A001.MOV"))));
      continue;
    }
    EXPECT_EQ(results[0].verified, nowhere);
    EXPECT_EQ(results[0].notes, QStringList{QStringLiteral("DCIM/A001.MOV a changé sur la carte après sa copie : non "
                                                           "copié. Recopie-le quand la caméra a fini d'écrire.")});
    EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("DCIM/A001.MOV"))));
    EXPECT_FALSE(QFileInfo::exists(disks.onBackup(QStringLiteral("DCIM/A001.MOV"))));
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
  }
}

// A copy is written beside its target under the target's name and ".part": a file of that name already on the disk
// (a card's « notes.part » copied by an earlier import, another program's download) is never written over nor taken
// for the copy; the copy takes another name. Nor does a card holding both « X » and « X.part » lose either.
TEST(CopierFileFailures, AFileNamedLikeAPartialCopyIsNeverWrittenOver) {
  for (const qint64 size : {qint64(100'000), 3 * MiB}) {
    SCOPED_TRACE(size);
    Disks disks;
    disks.card.add(QStringLiteral("DCIM/A001.MOV"), size, 1);
    disks.card.add(QStringLiteral("DCIM/A002.MOV"), size, 2);
    disks.card.add(QStringLiteral("DCIM/A002.MOV.part"), 5000, 3);
    for (const QString& disk : {disks.work.rootPath, disks.backup.rootPath}) {
      ASSERT_TRUE(QDir().mkpath(disk + QStringLiteral("/P-Test/DCIM")));
      ASSERT_TRUE(vantel::test::writeFile(disk + QStringLiteral("/P-Test/DCIM/A001.MOV.part"), "saved earlier"));
    }
    const QList<CopyResult> results = copier({disks.work, disks.backup}, 1 * MiB).run(disks.card.plan, {});
    ASSERT_EQ(results.size(), 3);
    QStringList targets;
    for (const CopyResult& r : results) {
      EXPECT_EQ(r.verified, everywhere) << r.file.relativeTarget.toStdString();
      targets << r.file.relativeTarget;
      for (const QString& on : {disks.onWork(r.file.relativeTarget), disks.onBackup(r.file.relativeTarget)})
        EXPECT_EQ(vantel::test::readFile(on), vantel::test::readFile(r.file.source.path)) << on.toStdString();
    }
    EXPECT_EQ(QSet<QString>(targets.cbegin(), targets.cend()).size(), 3) << targets.join(u' ').toStdString();
    EXPECT_NE(targets[0], QStringLiteral("DCIM/A001.MOV"));
    EXPECT_EQ(vantel::test::readFile(disks.onWork(QStringLiteral("DCIM/A001.MOV.part"))), "saved earlier");
    EXPECT_EQ(vantel::test::readFile(disks.onBackup(QStringLiteral("DCIM/A001.MOV.part"))), "saved earlier");
  }
}

// A clip still being written is given up, and its sidecar with it: no sidecar stands on a disk beside no clip, under
// the name the clip would have taken there (a file of another card holds the clip's name on the work disk). The
// sidecar of another clip, and a sidecar that follows no clip, are copied as ever. A sidecar that comes before its
// clip in the plan (a ".LRF" before its ".MP4") follows it all the same, and the results keep the plan's order.
TEST(CopierFileFailures, ASidecarFollowsItsClipGivenUpWhileItWasRead) {
  for (const bool sidecarsFirst : {false, true}) {
    SCOPED_TRACE(sidecarsFirst ? "sidecars before their clips" : "sidecars after their clips");
    Disks disks;
    CardFile clip;
    for (const int n : {1, 2}) {
      const QString stem = QStringLiteral("CLIP/C000") + QString::number(n);
      const auto addClip = [&] {
        const CardFile added = disks.card.add(stem + QStringLiteral(".MP4"), (n == 1 ? 3 : 1) * MiB, quint64(n));
        if (n == 1) clip = added;
      };
      if (!sidecarsFirst) addClip();
      disks.card.add(stem + QStringLiteral("M01.XML"), 3000, quint64(n + 10), MediaKind::sidecar);
      if (sidecarsFirst) addClip();
    }
    disks.card.add(QStringLiteral("CLIP/INDEX.BIN"), 100, 5, MediaKind::sidecar);
    const qsizetype clipAt = sidecarsFirst ? 1 : 0, sidecarAt = sidecarsFirst ? 0 : 1;
    ASSERT_TRUE(QDir().mkpath(disks.onWork(QStringLiteral("CLIP"))));
    vantel::test::writeFile(disks.onWork(QStringLiteral("CLIP/C0001.MP4")), "another card's clip");
    bool grown = false;
    const QList<CopyResult> results =
        copier({disks.work, disks.backup}, 1 * MiB).run(disks.card.plan, [&](const CopyProgress& p) {
          if (grown || p.currentFile != clip.relativePath || p.phase.kind != CopyProgress::Phase::Kind::copying) return;
          grown = true;
          QFile f(clip.path);
          ASSERT_TRUE(f.open(QIODevice::Append));
          f.write(QByteArray(int(1 * MiB), 'x'));
        });
    ASSERT_EQ(results.size(), 5);
    for (qsizetype i = 0; i < results.size(); ++i)
      EXPECT_EQ(results[i].file.source.path, disks.card.plan.copies[i].source.path) << i;
    EXPECT_EQ(results[clipAt].verified, nowhere);
    EXPECT_EQ(results[sidecarAt].verified, nowhere);
    EXPECT_EQ(results[sidecarAt].notes,
              QStringList{QStringLiteral("C0001M01.XML non copié : il accompagne C0001.MP4, qui ne "
                                         "l'est pas. Les deux restent sur la carte.")});
    for (const qsizetype i : {2, 3, 4}) EXPECT_EQ(results[i].verified, everywhere) << i;
    for (const QString& name :
         {QStringLiteral("C0001-2.MP4"), QStringLiteral("C0001-2M01.XML"), QStringLiteral("C0001M01.XML")}) {
      EXPECT_FALSE(QFileInfo::exists(disks.onWork(QStringLiteral("CLIP/") + name))) << name.toStdString();
      EXPECT_FALSE(QFileInfo::exists(disks.onBackup(QStringLiteral("CLIP/") + name))) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(disks.onBackup(QStringLiteral("CLIP/C0002M01.XML"))));
    EXPECT_TRUE(partsUnder(disks.base).isEmpty());
    expectTablesClear();
  }
}
