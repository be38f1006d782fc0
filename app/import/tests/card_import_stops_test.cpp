#include "app/import/tests/import_fixture.h"

#include "core/database/ingest_record.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");

DetectedCard sonyCard(const QString& folder) {
  CardOptions options;
  options.clips = 3;
  return detect(makeCard(CardFamily::sonyXavc, folder + QStringLiteral("/cartes"), options).root);
}

// What every stopped import must leave: a failed job with the resume texts, one notice offering to resume, a failed
// ingest in the library claiming no verified copy, the entry kept for the resume and the queue file empty.
void expectStopped(ImportFixture& f, const CardQueue::Entry& entry, const QString& messageStart) {
  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::failed);
  ASSERT_TRUE(job.message);
  EXPECT_TRUE(job.message->startsWith(messageStart)) << job.message->toStdString();
  EXPECT_TRUE(
      job.message->endsWith(QStringLiteral(". Rien n'est marqué sauvegardé pour le fichier en cours. "
                                           "Rebranche le disque et relance : les fichiers déjà vérifiés ne "
                                           "seront pas recopiés.")));
  EXPECT_FALSE(job.formatable);
  EXPECT_TRUE(job.finishedAt);

  const auto notices = f.recorder.all();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].title, QStringLiteral("Import arrêté"));
  EXPECT_EQ(notices[0].category, QStringLiteral("REPRENDRE"));
  EXPECT_EQ(notices[0].userInfo.value(QStringLiteral("job")), entry.id.toString(QUuid::WithoutBraces).toUpper());

  const auto ingests = f.host.library->ingests(10);
  ASSERT_EQ(ingests.size(), 1);
  EXPECT_EQ(ingests[0].status, IngestRecord::Status::failed);
  for (const KnownCopy& k : f.host.library->knownCopies().value(project))
    EXPECT_TRUE(k.verifiedOn.isEmpty()) << k.relativeTarget.toStdString();
  EXPECT_TRUE(f.host.library->files(QStringLiteral("UUID-TRAVAIL")).isEmpty());

  EXPECT_TRUE(f.host.failed.contains(entry.id));
  EXPECT_TRUE(f.host.queue().saved().isEmpty());
  EXPECT_TRUE(f.host.queue().running().isEmpty());
  f.host.queue().waitForSaved();
  EXPECT_EQ(readFile(f.folder + QStringLiteral("/file-des-cartes.json")), QByteArray("[]"));
  EXPECT_TRUE(f.host.ejected.isEmpty());
}

TEST(CardImportStops, DestinationRemovedMidCopy) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  const QString gone = f.backupRoot + QStringLiteral(" débranché");
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    if (index == 2) QDir().rename(f.backupRoot, gone);
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  expectStopped(f, entry, QStringLiteral("Import arrêté : SAUVEGARDE débranché ou inaccessible ("));
}

TEST(CardImportStops, CardRemovedMidCopy) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    if (index == 2) QDir(card.volumePath).removeRecursively();
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  expectStopped(f, entry, QStringLiteral("Import arrêté : Impossible de lire "));
}

TEST(CardImportStops, ProjectFolderThatCannotBeMadeStopsBeforeAnyCopy) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  // A file where the project folder must go: no permission trick, so it holds for root too.
  writeFile(f.backupRoot + u'/' + project, "pas un dossier");
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  expectStopped(f, entry, QStringLiteral("Import arrêté : "));
  EXPECT_FALSE(QFileInfo::exists(f.workRoot + u'/' + project + QStringLiteral("/2-RUSHS/2024-05-01_FX6")));
}

TEST(CardImportStops, SameCardAlreadyWaitingForItsCopyIsCancelled) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  const auto entry = entryFor(card, project, true);
  // A background job holds the work disk and the same key already waits: the coordinator refuses the copy.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::thread holder([&] {
    f.host.copies().run(QStringLiteral("2e copie-x"), CopyCoordinator::Kind::backup, QStringLiteral("2e copie"),
                        {{QStringLiteral("UUID-TRAVAIL"), project}}, [&] {
                          released.wait();
                          return 0;
                        });
  });
  // The twin must queue behind the holder, never run before it.
  ASSERT_TRUE(waitFor([&] { return f.host.copies().snapshot().size() == 1; }));
  std::thread twin([&] {
    f.host.copies().run(QStringLiteral("carte-") + entry.id.toString(QUuid::WithoutBraces).toUpper(),
                        CopyCoordinator::Kind::mirror, QStringLiteral("double"),
                        {{QStringLiteral("UUID-TRAVAIL"), project}}, [] { return 0; });
  });
  ASSERT_TRUE(waitFor([&] { return f.host.copies().snapshot().size() == 2; }));
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  release.set_value();
  holder.join();
  twin.join();
  expectStopped(f, entry, QStringLiteral("Import arrêté : Opération annulée"));
}

TEST(CardImportStops, CardRemovedFromTheQueueWhileWaitingEndsSilently) {
  ImportFixture f;
  f.host.queue().setSlotCount(1);
  const DetectedCard first = sonyCard(f.folder);
  const DetectedCard second = detect(makeCard(CardFamily::canonDcim, f.folder + QStringLiteral("/autre")).root);
  std::promise<void> release;
  auto released = release.get_future().share();
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [released](int) { released.wait(); };
  f.controller.setCopyHooks(hooks);

  const auto a = entryFor(first, project, true), b = entryFor(second, project, true);
  ASSERT_TRUE(f.controller.enqueue(first, a));
  ASSERT_TRUE(f.controller.enqueue(second, b));
  ASSERT_TRUE(waitFor([&] { return f.jobOf(a.id).step == ImportJob::Step::preparing; }));
  ASSERT_TRUE(waitFor([&] { return f.host.queue().waiting().contains(b.id); }));
  EXPECT_TRUE(f.host.queue().remove(b.id));
  release.set_value();
  ASSERT_TRUE(f.settle());

  EXPECT_EQ(f.jobOf(a.id).step, ImportJob::Step::done);
  EXPECT_EQ(f.jobOf(b.id).step, ImportJob::Step::waiting);  // left as it was: removing it is the remover's
  EXPECT_EQ(f.recorder.titles(), QStringList{"Import terminé"});
  EXPECT_EQ(f.host.library->ingests(10).size(), 1);
  f.host.queue().waitForSaved();
  EXPECT_EQ(readFile(f.folder + QStringLiteral("/file-des-cartes.json")), QByteArray("[]"));
}

TEST(CardImportStops, QuittingMidCopyKeepsTheCardForTheNextLaunch) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  auto controller = std::make_unique<ImportController>(f.host);
  std::atomic<bool> copying{false};
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&](int index) {
    if (index == 1) copying = true;
    if (index >= 1) QThread::msleep(100);
  };
  controller->setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(controller->enqueue(card, entry));
  ASSERT_TRUE(waitFor([&] { return copying.load(); }));
  QElapsedTimer t;
  t.start();
  controller.reset();  // stops the copy and waits for it
  // A bound on a hang, not a measure: the copy it stops holds 100 ms before each file.
  EXPECT_LT(t.elapsed(), 30000);
  QCoreApplication::processEvents();

  // Nothing closed on screen, nothing recorded: the entry stays in the queue file to be taken up again.
  EXPECT_NE(f.jobOf(entry.id).step, ImportJob::Step::done);
  EXPECT_TRUE(f.recorder.all().isEmpty());
  EXPECT_TRUE(f.host.library->ingests(10).isEmpty());
  ASSERT_EQ(f.host.queue().saved().size(), 1);
  EXPECT_EQ(f.host.queue().saved().first().id, entry.id);
  f.host.queue().waitForSaved();
  EXPECT_TRUE(readFile(f.folder + QStringLiteral("/file-des-cartes.json")).contains(
      entry.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

}  // namespace
