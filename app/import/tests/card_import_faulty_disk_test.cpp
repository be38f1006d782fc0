// A card imported onto a backup disk that misbehaves under the copy (a FUSE disk held in memory): whatever it does,
// no file it did not give back whole is said safe, the card is never called formatable, and the job says so.

#include "app/import/tests/import_fixture.h"

#include "tests/support/faulty_disk.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");
constexpr qint64 MiB = 1'048'576;

// A Sony card whose first clip is larger than a copy block, so that it is flushed on its own.
DetectedCard sonyCard(const QString& folder) {
  const FixtureCard card = makeCard(CardFamily::sonyXavc, folder, {});
  QFile clip(card.root + QStringLiteral("/PRIVATE/M4ROOT/CLIP/C0001.MP4"));
  if (!clip.open(QIODevice::Append)) throw std::runtime_error("cannot grow the clip");
  QByteArray tail(20 * MiB, '\0');
  for (qsizetype i = 0; i < tail.size(); ++i) tail[i] = char((i * 7919) >> 3);
  clip.write(tail);
  clip.close();
  return detect(card.root);
}

QString jobText(const ImportJob& job) {
  QStringList lines;
  lines << QStringLiteral("step %1 formatable %2").arg(int(job.step)).arg(job.formatable);
  if (job.message) lines << QStringLiteral("message: ") + *job.message;
  for (const QString& f : job.failedFiles) lines << QStringLiteral("failed: ") + f;
  for (const QString& n : job.copyNotes) lines << QStringLiteral("note: ") + n;
  return lines.join(u'\n');
}

struct Fault {
  const char* what;
  std::function<void(FaultyDisk&)> set;
};

}  // namespace

TEST(CardImportFaultyDisk, ABackupThatDoesNotGiveBackWhatItWasGivenNeverCountsIt) {
  if (!isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const std::vector<Fault> faults = {
      {"its room cannot be read", [](FaultyDisk& d) { d.sayRoom(-1, qint64{4} << 30); }},
      {"it says it has 4 KiB", [](FaultyDisk& d) { d.sayRoom(4096, qint64{4} << 30); }},
      {"a clip's close fails", [](FaultyDisk& d) { d.failClose("C0001.MP4", EIO); }},
      {"a small file's close fails", [](FaultyDisk& d) { d.failClose("C0002.MP4", EIO); }},
      {"a small file's close says the disk is full", [](FaultyDisk& d) { d.failClose("C0002.MP4", ENOSPC); }},
      {"a small file's flush says the disk is full", [](FaultyDisk& d) { d.failFlush("C0002.MP4", ENOSPC); }},
      {"a byte of a small file read back wrong", [](FaultyDisk& d) { d.flipOnRead("C0002.MP4", 100); }},
      {"a byte of a clip read back wrong", [](FaultyDisk& d) { d.flipOnRead("C0001.MP4", 12 * MiB + 5); }},
      {"a clip's flush refused", [](FaultyDisk& d) { d.failFlush("C0001.MP4", EIO); }},
      {"a small file's flush refused", [](FaultyDisk& d) { d.failFlush("C0002.MP4", EIO); }},
      {"a write failing in the middle", [](FaultyDisk& d) { d.failWrite("C0001.MP4", 9 * MiB, EIO); }},
      {"a disk full while it says it has room",
       [](FaultyDisk& d) {
         d.sayRoom(qint64{1} << 30, qint64{4} << 30);
         d.failWrite("C0001.MP4", 9 * MiB, ENOSPC);
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    ImportFixture f;
    FaultyDisk backup(f.backupRoot);
    fault.set(backup);
    ASSERT_TRUE(backup.mount());
    const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
    const auto entry = entryFor(card, project, true);
    ASSERT_TRUE(f.controller.enqueue(card, entry));
    ASSERT_TRUE(f.settle());
    const ImportJob job = f.jobOf(entry.id);
    EXPECT_FALSE(job.formatable) << jobText(job).toStdString();
    EXPECT_NE(job.step, ImportJob::Step::done) << jobText(job).toStdString();
  }
}

// Once the disk gives back what it holds, the same card imported again copies what was wrong, and only then is
// the card called formatable, each backup file the card's bytes; on a disk whose renames cannot refuse to replace
// and that makes no hard links, as older file systems.
TEST(CardImportFaultyDisk, ACardImportedAgainOnceTheDiskReadsRightIsSavedWhole) {
  if (!isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  ImportFixture f;
  FaultyDisk backup(f.backupRoot);
  backup.flipOnRead("C0002.MP4", 100);
  backup.knowNoRenameFlags();
  ASSERT_TRUE(backup.mount());
  const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  ASSERT_FALSE(f.jobOf(entry.id).formatable) << jobText(f.jobOf(entry.id)).toStdString();
  {
    std::lock_guard guard(backup.lock);
    backup.faults.clear();
  }
  const auto again = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, again));
  ASSERT_TRUE(f.settle());
  const ImportJob job = f.jobOf(again.id);
  EXPECT_TRUE(job.formatable) << jobText(job).toStdString();
  // The card's clips are each held on the backup with the card's bytes.
  QStringList compared;
  for (const CardFile& file : card.inspection.files) {
    if (file.kind != MediaKind::video) continue;
    const QByteArray name = "/" + QFileInfo(file.relativePath).fileName().toUtf8();
    QByteArray held;
    {
      std::lock_guard guard(backup.lock);
      for (auto it = backup.nodes.cbegin(); it != backup.nodes.cend(); ++it)
        if (!it->folder && it.key().endsWith(name)) held = it->content;
    }
    QFile source(file.path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(held == source.readAll()) << file.relativePath.toStdString();
    compared << QFileInfo(file.relativePath).fileName();
  }
  EXPECT_TRUE(compared.contains(QStringLiteral("C0001.MP4")) && compared.contains(QStringLiteral("C0002.MP4")))
      << compared.join(u' ').toStdString();
}

// A backup disk whose writes, flushes or closes come back with an I/O error may be failing: the stopped job and its
// notice tell to try another disk, not to give it back a writing right it never lost.
TEST(CardImportFaultyDisk, AnIOErrorOfTheDiskSaysItMayBeFailing) {
  if (!isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const std::vector<Fault> faults = {
      {"a write failing in the middle", [](FaultyDisk& d) { d.failWrite("C0001.MP4", 9 * MiB, EIO); }},
      {"a clip's flush refused", [](FaultyDisk& d) { d.failFlush("C0001.MP4", EIO); }},
      {"a small file's close fails", [](FaultyDisk& d) { d.failClose("C0002.MP4", EIO); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    ImportFixture f;
    FaultyDisk backup(f.backupRoot);
    fault.set(backup);
    ASSERT_TRUE(backup.mount());
    const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
    const auto entry = entryFor(card, project, true);
    ASSERT_TRUE(f.controller.enqueue(card, entry));
    ASSERT_TRUE(f.settle());
    const ImportJob job = f.jobOf(entry.id);
    ASSERT_TRUE(job.message) << jobText(job).toStdString();
    EXPECT_TRUE(
        job.message->startsWith(QStringLiteral("Import arrêté : SAUVEGARDE refuse la copie (erreur "
                                               "d'entrée-sortie).")))
        << jobText(job).toStdString();
    EXPECT_TRUE(job.message->contains(
        QStringLiteral("Ce disque est peut-être en train de lâcher, essaie un autre disque et relance : les fichiers "
                       "déjà vérifiés ne seront pas recopiés.")))
        << jobText(job).toStdString();
    EXPECT_FALSE(job.message->contains(QStringLiteral("Rends l'écriture"))) << jobText(job).toStdString();
    EXPECT_FALSE(job.formatable);
  }
}
