// What the import does with what the copier found on the disks: renamed copies, disks that went away from their
// mount folder, disks that filled up, re-reads that could not get past the system's cache.

#include "app/import/tests/import_fixture.h"

#include "core/database/ingest_record.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");

QStringList filesUnder(const QString& folder, const QString& pattern = QStringLiteral("*")) {
  QStringList found;
  QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next().mid(folder.size() + 1);
  found.sort();
  return found;
}

DetectedCard sonyCard(const QString& folder, const QString& timecode = QStringLiteral("01:00:00:00")) {
  CardOptions options;
  options.timecode = timecode;
  return detect(makeCard(CardFamily::sonyXavc, folder, options).root);
}

// A file system mounted at a folder for the test (root only), lazily unmounted when it ends.
struct Mounted {
  QString point;
  bool ok = false;
  Mounted(QString folder, const QString& type, const QString& options) : point(std::move(folder)) {
    QDir().mkpath(point);
    ok = isRoot() && runProgram(QStringLiteral("mount"),
                                {QStringLiteral("-t"), type, QStringLiteral("-o"), options, type, point}) == 0;
  }
  void unmount() {
    if (ok) runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    ok = false;
  }
  ~Mounted() { unmount(); }
};

}  // namespace

// A second card of the same camera on the same day: its clips have the names of the first card's, the copier gives
// them "-2" names, and those verified copies count: the card is formatable, the library and the reports hold the
// "-2" targets, and the first card's copies keep their disks.
TEST(CardImportDisks, RenamedCopiesCountWithTheirRealNames) {
  ImportFixture f;
  const DetectedCard first = sonyCard(f.folder + QStringLiteral("/carte1"));
  const auto entry1 = entryFor(first, project, true);
  ASSERT_TRUE(f.controller.enqueue(first, entry1));
  ASSERT_TRUE(f.settle());
  ASSERT_EQ(f.jobOf(entry1.id).step, ImportJob::Step::done);
  const QStringList before = filesUnder(f.workRoot + u'/' + project + QStringLiteral("/2-RUSHS"));

  const DetectedCard second = sonyCard(f.folder + QStringLiteral("/carte2"), QStringLiteral("02:00:00:00"));
  const auto entry2 = entryFor(second, project, true);
  ASSERT_TRUE(f.controller.enqueue(second, entry2));
  ASSERT_TRUE(f.settle());
  const ImportJob job = f.jobOf(entry2.id);
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_TRUE(job.failedFiles.isEmpty()) << job.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(job.formatable);
  EXPECT_EQ(job.message, QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte."));

  // The clips of the second card went to new names on both disks.
  const QStringList after = filesUnder(f.workRoot + u'/' + project + QStringLiteral("/2-RUSHS"));
  QStringList renamed;
  for (const QString& file : after)
    if (!before.contains(file)) renamed << file;
  ASSERT_FALSE(renamed.filter(QStringLiteral("C0001-2.MP4")).isEmpty()) << after.join(u',').toStdString();
  EXPECT_EQ(filesUnder(f.backupRoot + u'/' + project + QStringLiteral("/2-RUSHS")), after);

  // The library: every copy of both cards on both disks, under its real target.
  const auto ingests = f.db()->ingests(10);
  ASSERT_EQ(ingests.size(), 2);
  for (const auto& ingest : ingests) EXPECT_EQ(ingest.status, IngestRecord::Status::complete);
  for (const KnownCopy& k : f.db()->knownCopies().value(project))
    EXPECT_EQ(k.verifiedOn, (QSet<QString>{"UUID-TRAVAIL", "UUID-SAUVEGARDE"})) << k.relativeTarget.toStdString();
  for (const QString& disk : {QStringLiteral("UUID-TRAVAIL"), QStringLiteral("UUID-SAUVEGARDE")}) {
    QStringList clips;
    for (const FileRow& row : f.db()->files(disk)) clips << row.file.relativePath.section(u'/', -1);
    clips.sort();
    EXPECT_EQ(clips, (QStringList{"C0001-2.MP4", "C0001.MP4", "C0002-2.MP4", "C0002.MP4"})) << disk.toStdString();
  }

  // The second card's CSV and hash list name the renamed clip, and nothing as not verified.
  ASSERT_TRUE(job.reportPath);
  const QByteArray csv = readFile(*job.reportPath);
  EXPECT_TRUE(csv.contains("C0001-2.MP4")) << csv.toStdString();
  const QString mhlFolder = f.workRoot + u'/' + project + QStringLiteral("/ascmhl");
  QStringList lists = filesUnder(mhlFolder, QStringLiteral("*.mhl"));
  ASSERT_EQ(lists.size(), 2);
  EXPECT_TRUE(readFile(mhlFolder + u'/' + lists.last()).contains("C0001-2.MP4"));
}

// The backup disk unmounted in the middle of the copy, its mount folder left on the system disk: the import stops
// with that disk's error, nothing is written in the leftover folder, and no copy counts on that disk.
TEST(CardImportDisks, BackupUnmountedMidCopyStopsTheImportAndCountsNothingOnIt) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount a file system";
  ImportFixture f;
  Mounted backup(f.backupRoot, QStringLiteral("tmpfs"), QStringLiteral("size=64m"));
  if (!backup.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    if (index == 2) backup.unmount();
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::failed);
  ASSERT_TRUE(job.message);
  EXPECT_TRUE(
      job.message->startsWith(QStringLiteral("Import arrêté : SAUVEGARDE débranché ou inaccessible (disque démonté).")))
      << job.message->toStdString();
  EXPECT_FALSE(job.formatable);
  ASSERT_TRUE(QFileInfo(f.backupRoot).isDir());
  EXPECT_TRUE(QDir(f.backupRoot).isEmpty());
  EXPECT_TRUE(f.db()->files(QStringLiteral("UUID-SAUVEGARDE")).isEmpty());
  for (const KnownCopy& k : f.db()->knownCopies().value(project))
    EXPECT_FALSE(k.verifiedOn.contains(QStringLiteral("UUID-SAUVEGARDE"))) << k.relativeTarget.toStdString();
}

// The mounts are looked at where the card's plan is made ready, with the other checks of its destinations, not on
// the main thread as the card is queued: a backup disk that left its mount after that look, its folder left in its
// place, stops the import before anything is written there. Without that look, the import's thread takes one.
TEST(CardImportDisks, TheMountsLookedAtWithThePlanStandForTheCopy) {
  const struct {
    const char* name;
    bool lookedAt;  // the mounts were looked at where the plan was made, the backup disk gone from its mount
  } cases[] = {{"looked at with the plan", true}, {"looked at by the import", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportFixture f;
    QList<Destinations> asked;
    if (c.lookedAt)
      f.controller.services().presence = [&asked](const DetectedCard&, const Destinations& d) {
        asked << d;
        const QString gone = d.backup ? d.backup->rootPath : QString();
        return VerifiedCopier::Presence([gone](const Destination& to) { return to.rootPath != gone; });
      };
    const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
    const auto entry = entryFor(card, project, true);
    const int looksOnMain = diskLooksOnMainThread();
    ASSERT_TRUE(f.controller.enqueue(card, entry));
    EXPECT_EQ(diskLooksOnMainThread(), looksOnMain);
    ASSERT_TRUE(f.settle());

    const ImportJob job = f.jobOf(entry.id);
    if (!c.lookedAt) {
      EXPECT_EQ(job.step, ImportJob::Step::done) << job.message.value_or(QString()).toStdString();
      continue;
    }
    ASSERT_EQ(asked.size(), 1);
    ASSERT_TRUE(asked.first().backup);
    EXPECT_EQ(asked.first().backup->rootPath, f.backupRoot);
    EXPECT_EQ(job.step, ImportJob::Step::failed);
    ASSERT_TRUE(job.message);
    EXPECT_TRUE(job.message->startsWith(
        QStringLiteral("Import arrêté : SAUVEGARDE débranché ou inaccessible (disque démonté).")))
        << job.message->toStdString();
    EXPECT_TRUE(QDir(f.backupRoot).isEmpty());
  }
}

// A backup disk that fills up during the copy: the import stops with the text for a lack of space on a destination.
TEST(CardImportDisks, BackupThatFillsUpIsALackOfSpace) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount a file system";
  ImportFixture f;
  Mounted backup(f.backupRoot, QStringLiteral("tmpfs"), QStringLiteral("size=8m"));
  if (!backup.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    if (index != 1) return;
    // Someone else fills the disk after the space check.
    QFile filler(f.backupRoot + QStringLiteral("/remplissage"));
    if (!filler.open(QIODevice::WriteOnly)) return;
    const QByteArray block(qsizetype{64} * 1024, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::failed);
  ASSERT_TRUE(job.message);
  EXPECT_TRUE(job.message->startsWith(QStringLiteral("SAUVEGARDE est plein : la copie s'est arrêtée (")))
      << job.message->toStdString();
  EXPECT_TRUE(job.message->endsWith(
      QStringLiteral(" Branche un autre disque ou libère de la place, puis réinsère la carte. Ne la formate pas.")));
  EXPECT_FALSE(job.formatable);
}

// A backup disk whose copies can only be read back from memory (ramfs): the import still counts them, and says so
// on the job, once.
TEST(CardImportDisks, ReReadFromMemoryIsSaidOnTheJob) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount a file system";
  ImportFixture f;
  Mounted backup(f.backupRoot, QStringLiteral("ramfs"), QStringLiteral("mode=755"));
  if (!backup.ok) GTEST_SKIP() << "cannot mount ramfs here";
  const DetectedCard card = sonyCard(f.folder + QStringLiteral("/carte"));
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_EQ(job.copyNotes, QStringList{QStringLiteral(
                               "Vérification sur SAUVEGARDE : ce disque ne laisse pas relire les copies depuis le "
                               "disque lui-même ; elles ont été relues depuis la mémoire du système.")});
}
