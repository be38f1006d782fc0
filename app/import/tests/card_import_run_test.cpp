#include "app/import/tests/import_fixture.h"

#include "core/copy/tests/ascmhl_schemas.h"
#include "core/database/database_connection.h"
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

struct Card {
  FixtureCard fixture;
  DetectedCard detected;
};

Card sonyCard(const QString& folder, const QString& name = QStringLiteral("A7V")) {
  CardOptions options;
  options.volumeName = name;
  Card c{makeCard(CardFamily::sonyXavc, folder + QStringLiteral("/cartes"), options), {}};
  c.detected = detect(c.fixture.root);
  return c;
}

TEST(CardImportRun, TwoDisksFromWaitingToDoneWithReportsAndRecord) {
  ImportFixture f;
  Card card = sonyCard(f.folder);
  QList<ImportJob::Step> steps;
  QObject::connect(&f.parts.imports, &ImportsModel::jobsChanged, [&] {
    if (f.parts.imports.jobs().isEmpty()) return;
    const ImportJob::Step step = f.parts.imports.jobs().first().step;
    if (steps.isEmpty() || steps.last() != step) steps << step;
  });
  const auto entry = entryFor(card.detected, project, true, QStringLiteral("A001"));
  ASSERT_TRUE(f.controller.enqueue(card.detected, entry))
      << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  // Each file is copied then re-read, so the job goes back and forth between the two middle steps.
  ASSERT_GE(steps.size(), 5);
  EXPECT_EQ(steps.mid(0, 3),
            (QList<ImportJob::Step>{ImportJob::Step::waiting, ImportJob::Step::preparing, ImportJob::Step::copying}));
  EXPECT_EQ(steps.last(), ImportJob::Step::done);
  for (const ImportJob::Step s : steps.mid(2, steps.size() - 3))
    EXPECT_TRUE(s == ImportJob::Step::copying || s == ImportJob::Step::verifying);
  EXPECT_TRUE(steps.contains(ImportJob::Step::verifying));
  EXPECT_EQ(job.title, QStringLiteral("A001 · FX6 · Léa → P-Mariage"));
  EXPECT_EQ(job.mode, 2);
  EXPECT_TRUE(job.failedFiles.isEmpty());
  EXPECT_TRUE(job.formatable);
  EXPECT_FALSE(job.singleCopy);
  EXPECT_EQ(job.message, QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte."));
  EXPECT_EQ(job.formatLabel(), QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde"));
  ASSERT_TRUE(job.premiereMessage);
  EXPECT_TRUE(job.premiereMessage->startsWith(QStringLiteral("Premiere : fichier prêt (1-PROJET/PREMIERE/Vantel-")));
  EXPECT_FALSE(job.resolveMessage);  // no Resolve on this machine
  EXPECT_EQ(f.asked.ejected, QList<QUuid>{entry.id});

  // Every planned file is on both disks.
  const QString work = f.workRoot + u'/' + project, backup = f.backupRoot + u'/' + project;
  const QStringList copied = filesUnder(work + QStringLiteral("/2-RUSHS"));
  EXPECT_FALSE(copied.isEmpty());
  EXPECT_EQ(filesUnder(backup + QStringLiteral("/2-RUSHS")), copied);
  EXPECT_TRUE(filesUnder(work, QStringLiteral("*.part")).isEmpty());

  // Reports in the work project, then copied into the backup project.
  ASSERT_TRUE(job.reportPath);
  EXPECT_TRUE(job.reportPath->startsWith(work + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/")));
  for (const QString& root : {work, backup}) {
    const QStringList logs = filesUnder(root + QStringLiteral("/6-DOCUMENTS/LOGS INGEST"));
    EXPECT_EQ(logs.filter(QStringLiteral(".csv")).size(), 1) << root.toStdString();
    EXPECT_EQ(logs.filter(QStringLiteral(".pdf")).size(), 1) << root.toStdString();
    const QStringList mhl = filesUnder(root + QStringLiteral("/ascmhl"));
    ASSERT_EQ(mhl.size(), 2) << mhl.join(u',').toStdString();
    EXPECT_EQ(mhl.last(), QStringLiteral("ascmhl_chain.xml"));
    for (const auto& [file, schema] : {std::pair{mhl.first(), QStringLiteral("ASCMHL.xsd")},
                                       std::pair{mhl.last(), QStringLiteral("ASCMHLDirectory.xsd")}}) {
      if (const auto problems = ascmhl_schemas::problems(root + QStringLiteral("/ascmhl/") + file, schema)) {
        EXPECT_TRUE(problems->isEmpty()) << problems->toStdString();
      }
    }
  }
  EXPECT_EQ(filesUnder(work + QStringLiteral("/1-PROJET/PREMIERE")).size(), 1);

  // The library holds the ingest and the copied clips on both disks.
  const auto ingests = f.db()->ingests(10);
  ASSERT_EQ(ingests.size(), 1);
  EXPECT_EQ(ingests[0].status, IngestRecord::Status::complete);
  EXPECT_EQ(ingests[0].mode, 2);
  EXPECT_EQ(ingests[0].cardLabel, QStringLiteral("A001"));
  const auto known = f.db()->knownCopies().value(project);
  EXPECT_EQ(known.size(), card.fixture.files.size());
  for (const KnownCopy& k : known)
    EXPECT_EQ(k.verifiedOn, (QSet<QString>{"UUID-TRAVAIL", "UUID-SAUVEGARDE"})) << k.relativeTarget.toStdString();
  EXPECT_EQ(f.db()->files(QStringLiteral("UUID-TRAVAIL")).size(), 2);  // the two clips
  EXPECT_EQ(f.db()->files(QStringLiteral("UUID-SAUVEGARDE")).size(), 2);

  // One notification, the sound, the queue empty on disk.
  EXPECT_EQ(f.recorder.titles(), QStringList{"Import terminé"});
  EXPECT_EQ(f.recorder.all().first().body, job.message);
  EXPECT_EQ(f.recorder.sounds, QStringList{"Glass"});
  EXPECT_EQ(f.recorder.all().first().sound, QStringLiteral("Glass"));
  f.queue().waitForSaved();
  EXPECT_EQ(readFile(f.queueFile()), QByteArray("[]"));
  EXPECT_TRUE(f.queue().saved().isEmpty());
  EXPECT_EQ(f.indexBumps(), 1);
  EXPECT_EQ(f.parts.s().lastProject, project);
  EXPECT_EQ(f.parts.s().cameraOperators.value(QStringLiteral("FX6")), QStringLiteral("Léa"));
}

// A camera clock corrected on a card whose files no tool could read: each copied clip carries the moved date, and
// only the clip a tool read is stored as read; the disk scan reads the other once a tool is there.
TEST(CardImportRun, AClipNoToolReadKeepsItsMovedDateButStaysToBeRead) {
  const double twoDays = 2 * 86400;
  const QDateTime shot(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  const struct {
    const char* what;
    bool shownAtTheEnd;  // the facts and the offset reach the import from the card still on screen
  } cases[] = {{"corrected before the import", false}, {"corrected on the card still shown", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImportFixture f;
    Card card = sonyCard(f.folder);
    QList<CardFile> clips;
    for (const CardFile& file : card.detected.inspection.files)
      if (file.kind == MediaKind::video) clips << file;
    ASSERT_EQ(clips.size(), 2);
    MediaInfo read;
    read.captureDate = shot;
    read.codec = QStringLiteral("h264");
    DetectedCard corrected = card.detected;
    corrected.infos = {{clips[0].path, read}};  // the second clip's probe found no tool
    corrected.clockOffset = twoDays;
    if (c.shownAtTheEnd) f.parts.cards.setCard(corrected);
    const auto entry = entryFor(card.detected, project, true);
    ASSERT_TRUE(f.controller.enqueue(c.shownAtTheEnd ? card.detected : corrected, entry));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.jobOf(entry.id).step, ImportJob::Step::done);

    for (const char* disk : {"UUID-TRAVAIL", "UUID-SAUVEGARDE"}) {
      SCOPED_TRACE(disk);
      QHash<QString, FileRecord> rows;  // by file name
      for (const FileRow& r : f.db()->files(QString::fromLatin1(disk)))
        rows.insert(r.file.relativePath.section(u'/', -1), r.file);
      ASSERT_EQ(rows.size(), 2);
      const FileRecord first = rows.value(clips[0].relativePath.section(u'/', -1));
      const FileRecord second = rows.value(clips[1].relativePath.section(u'/', -1));
      EXPECT_TRUE(first.probed);
      EXPECT_EQ(first.codec, QStringLiteral("h264"));
      ASSERT_TRUE(first.captureDate);
      EXPECT_EQ(first.captureDate->toSecsSinceEpoch(), shot.toLocalTime().addDays(2).toSecsSinceEpoch());
      EXPECT_FALSE(second.probed);
      EXPECT_FALSE(second.codec);
      ASSERT_TRUE(second.captureDate);
      EXPECT_EQ(second.captureDate->toSecsSinceEpoch(), clips[1].modified.toLocalTime().addDays(2).toSecsSinceEpoch());
    }
  }
}

TEST(CardImportRun, BackupMissingGivesOneCopyAndTheSecondIsOwed) {
  ImportFixture f;
  f.parts.disks.setVolumes({f.parts.disks.volumes().first()});
  Card card = sonyCard(f.folder);
  // The count of imports owed a second copy is left stale on purpose (one, for a row gone since): the refresh that
  // ends the import is then seen as the count's one change.
  f.db()->queue().write([](DatabaseConnection& c) {
    c.prepare("INSERT INTO ingest(date, camera, project, cardLabel, mode, status) VALUES (?, ?, ?, ?, 1, ?)")
        .bind(QDateTime::currentDateTimeUtc().addDays(-1), QStringLiteral("FX6"), QStringLiteral("P-Ancien"),
              QStringLiteral("X"), QStringLiteral("backupPending"))
        .run();
  });
  f.parts.projects.refreshPending();
  f.settle();
  ASSERT_EQ(f.parts.projects.pendingBackupCount(), 1);
  f.db()->queue().write([](DatabaseConnection& c) { c.prepare("DELETE FROM ingest").run(); });
  f.pendingChanges = 0;

  // Two copies asked without a backup disk: refused with the reason.
  auto entry = entryFor(card.detected, project, true);
  EXPECT_FALSE(f.controller.enqueue(card.detected, entry));
  EXPECT_EQ(f.parts.imports.lastEnqueueProblems().size(), 1);
  EXPECT_TRUE(f.parts.imports.jobs().isEmpty());

  entry.twoDisks = false;
  ASSERT_TRUE(f.controller.enqueue(card.detected, entry));
  ASSERT_TRUE(f.settle());
  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_EQ(job.mode, 1);
  EXPECT_TRUE(job.singleCopy);
  EXPECT_EQ(job.message, QStringLiteral("Copié et vérifié sur Travail (une seule copie, comme choisi). Tu peux "
                                        "formater la carte. Pense à la Sauvegarde plus tard."));
  EXPECT_EQ(job.formatHint(), QStringLiteral("Formatable · une seule copie"));
  EXPECT_FALSE(QFileInfo::exists(f.backupRoot + u'/' + project));

  const auto ingests = f.db()->ingests(10);
  ASSERT_EQ(ingests.size(), 1);
  EXPECT_EQ(ingests[0].status, IngestRecord::Status::single);
  EXPECT_EQ(f.db()->singleCopyCount(project, {}), 1);  // the second copy is owed to the work disk's ingest
  EXPECT_EQ(f.pendingChanges, 1);
}

// The import's own last check refuses two copies without a backup disk, even when nothing said so before it (the
// disk went between the screen's reasons and the copy): a refused import is not the last project.
TEST(CardImportRun, AnImportRefusedForItsBackupIsNotTheLastProject) {
  ImportFixture f;
  f.parts.change([](AppSettings& s) { s.lastProject = QStringLiteral("P-Avant"); });
  f.parts.disks.setVolumes({f.parts.disks.volumes().first()});
  f.controller.services().blockers = {};
  Card card = sonyCard(f.folder);
  auto entry = entryFor(card.detected, project, true);
  EXPECT_FALSE(f.controller.enqueue(card.detected, entry));
  EXPECT_TRUE(f.parts.imports.jobs().isEmpty());
  EXPECT_EQ(f.parts.s().lastProject, QStringLiteral("P-Avant"));

  entry.twoDisks = false;
  ASSERT_TRUE(f.controller.enqueue(card.detected, entry));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.parts.s().lastProject, project);
}

}  // namespace
