#include "app/import/tests/import_fixture.h"

#include "app/state/error_log.h"
#include "core/database/database_connection.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vantel::test;

// A card imported into P-Mariage through the controller: its copy is verified on both disks, whatever became of its
// record.
void importVerifiedCard(ImportFixture& f, ImportJob* job) {
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes")).root);
  const auto entry = entryFor(card, QStringLiteral("P-Mariage"), true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  *job = f.jobOf(entry.id);
  EXPECT_EQ(job->step, ImportJob::Step::done);
  EXPECT_TRUE(job->formatable);
  EXPECT_EQ(job->message, QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte."));
}

// One test per process: the notice of a failed library write comes once per launch.
TEST(CardImportLibraryFailure, CopiesStayVerifiedAndTheUserIsToldOnce) {
  ImportFixture f;
  // The library refuses every new ingest and file row from now on.
  f.db()->queue().write([](DatabaseConnection& db) {
    db.prepare(
          "CREATE TRIGGER refuse_ingest BEFORE INSERT ON ingest BEGIN SELECT RAISE(ABORT, 'mémoire en lecture "
          "seule'); END")
        .run();
    db.prepare(
          "CREATE TRIGGER refuse_file BEFORE INSERT ON file BEGIN SELECT RAISE(ABORT, 'mémoire en lecture "
          "seule'); END")
        .run();
  });
  ImportJob job;
  ASSERT_NO_FATAL_FAILURE(importVerifiedCard(f, &job));
  EXPECT_TRUE(f.db()->ingests(10).isEmpty());

  const QString log = QString::fromUtf8(readFile(ErrorLog::path()));
  EXPECT_TRUE(log.contains(QStringLiteral(" registre de l'import : ")));
  EXPECT_TRUE(log.contains(QStringLiteral(" index des fichiers copiés : ")));
  EXPECT_TRUE(log.contains(QStringLiteral(" index de la sauvegarde : ")));

  EXPECT_EQ(f.recorder.titles(), (QStringList{"Mémoire de l'app", "Import terminé"}));
  EXPECT_EQ(f.recorder.all().first().body,
            QStringLiteral("Une information n'a pas pu être enregistrée (registre de l'import). Tes copies sont bien "
                           "faites et vérifiées ; la liste de l'app peut être incomplète."));
  f.queue().waitForSaved();
  EXPECT_EQ(readFile(f.queueFile()), QByteArray("[]"));

  // The notice came once in this run and may not be shown at all: the job on screen says it, each import, by the
  // first step that failed.
  const QStringList said{QStringLiteral(
      "Mémoire de l'app : une information n'a pas pu être enregistrée (registre de l'import : la base de données a "
      "refusé l'opération (erreur SQLite 19)). Tes copies sont bien faites et vérifiées ; la liste de l'app peut "
      "être incomplète.")};
  EXPECT_EQ(job.copyNotes, said);
  const DetectedCard second = detect(makeCard(CardFamily::canonDcim, f.folder + QStringLiteral("/cartes2")).root);
  const auto next = entryFor(second, QStringLiteral("P-Mariage"), true);
  ASSERT_TRUE(f.controller.enqueue(second, next));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.jobOf(next.id).copyNotes, said);
  EXPECT_EQ(f.recorder.titles().count(QStringLiteral("Mémoire de l'app")), 1);
}

// The application folder's disk is unplugged: the library is not open, the copies are made and verified all the
// same, and the job on the card's screen says that this import is in no list of the app.
TEST(CardImportLibraryFailure, AnImportWhileTheLibraryIsAwaySaysItIsNotRecorded) {
  ImportFixture f;
  // The application folder becomes a link into a disk's folder with no disk mounted there, and the library opens
  // again as a launch would.
  const QString disk = f.folder + QStringLiteral("/LIB");
  ASSERT_TRUE(QDir().mkpath(disk));
  ASSERT_TRUE(QDir().rename(AppPaths::appSupport(), AppPaths::appSupport() + QStringLiteral(".avant")));
  const std::shared_ptr<void> back(nullptr, [](void*) {
    QFile::remove(AppPaths::appSupport());
    QDir().rename(AppPaths::appSupport() + QStringLiteral(".avant"), AppPaths::appSupport());
  });
  ASSERT_TRUE(QFile::link(disk, AppPaths::appSupport()));
  f.parts.library.open();
  ASSERT_TRUE(waitFor([&] { return !f.parts.library.opening(); }));
  ASSERT_EQ(f.db(), nullptr);
  ASSERT_EQ(f.parts.library.openProblems().size(), 1);
  ASSERT_TRUE(f.parts.library.openProblems().first().contains(QStringLiteral("« LIB »")));

  // The verdict is the copy's: the files are verified on both disks, only their record is missing.
  ImportJob job;
  ASSERT_NO_FATAL_FAILURE(importVerifiedCard(f, &job));
  EXPECT_EQ(job.copyNotes,
            QStringList{QStringLiteral(
                "Mémoire de l'app : cet import n'a pas pu être enregistré (la mémoire de l'app n'est pas ouverte). "
                "Tes copies sont bien faites et vérifiées ; la liste de l'app ne contient pas cet import.")});
  // Nothing was written in the disk's empty folder.
  EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

}  // namespace
