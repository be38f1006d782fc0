#include "app/import/tests/import_fixture.h"

#include "app/state/error_log.h"
#include "core/database/database_connection.h"

#include <gtest/gtest.h>

namespace {

using namespace vantel::test;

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
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes")).root);
  const auto entry = entryFor(card, QStringLiteral("P-Mariage"), true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_TRUE(job.formatable);
  EXPECT_EQ(job.message, QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte."));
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

}  // namespace
