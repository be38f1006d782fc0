#include "app/import/tests/import_fixture.h"

#include "core/database/ingest_record.h"
#include "core/ingest/relative_path.h"
#include "platform/file_io.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");

DetectedCard sonyCard(const QString& folder) {
  CardOptions options;
  options.clips = 3;
  return detect(makeCard(CardFamily::sonyXavc, folder + QStringLiteral("/cartes"), options).root);
}

// A copy slowed from its second file on, which says when it is there: time to stop it in the middle.
VerifiedCopier::Hooks slowFromTheSecondFile(std::atomic<bool>& copying) {
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [&copying](int index) {
    if (index == 1) copying = true;
    if (index >= 1) QThread::msleep(100);
  };
  return hooks;
}

// Two cards queued behind one copy slot, the first held at its first file until release(): the second waits its
// turn, for the test to act on it.
struct SecondCardWaiting {
  void start(ImportFixture& f) {
    f.queue().setSlotCount(1);
    const DetectedCard first = sonyCard(f.folder);
    second = detect(makeCard(CardFamily::canonDcim, f.folder + QStringLiteral("/autre")).root);
    VerifiedCopier::Hooks hooks;
    hooks.beforeFile = [held = gate.get_future().share()](int) { held.wait(); };
    f.controller.setCopyHooks(hooks);
    a = entryFor(first, project, true);
    b = entryFor(second, project, true);
    ASSERT_TRUE(f.controller.enqueue(first, a));
    ASSERT_TRUE(f.controller.enqueue(second, b));
    ASSERT_TRUE(waitFor([&] { return f.jobOf(a.id).step == ImportJob::Step::preparing; }));
    ASSERT_TRUE(waitFor([&] { return f.queue().waiting().contains(b.id); }));
  }
  void release() { gate.set_value(); }

  std::promise<void> gate;
  DetectedCard second;
  CardQueue::Entry a, b;
};

// What every stopped import must leave: a failed job with the resume texts, one notice offering to resume, a failed
// ingest in the library claiming no verified copy, the entry kept for the resume and the queue file empty.
void expectStopped(ImportFixture& f, const CardQueue::Entry& entry, const QString& messageStart,
                   const QString& plugBack = QStringLiteral("le disque")) {
  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::failed);
  ASSERT_TRUE(job.message);
  EXPECT_TRUE(job.message->startsWith(messageStart)) << job.message->toStdString();
  EXPECT_TRUE(job.message->endsWith(QStringLiteral(". Rien n'est marqué sauvegardé pour le fichier en cours. "
                                                   "Rebranche ") +
                                    plugBack +
                                    QStringLiteral(" et relance : les fichiers déjà vérifiés ne seront pas recopiés.")))
      << job.message->toStdString();
  EXPECT_FALSE(job.formatable);
  EXPECT_TRUE(job.finishedAt);

  const auto notices = f.recorder.all();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].title, QStringLiteral("Import arrêté"));
  EXPECT_EQ(notices[0].category, QStringLiteral("REPRENDRE"));
  EXPECT_EQ(notices[0].userInfo.value(QStringLiteral("job")), entry.id.toString(QUuid::WithoutBraces).toUpper());

  const auto ingests = f.db()->ingests(10);
  ASSERT_EQ(ingests.size(), 1);
  EXPECT_EQ(ingests[0].status, IngestRecord::Status::failed);
  for (const KnownCopy& k : f.db()->knownCopies().value(project))
    EXPECT_TRUE(k.verifiedOn.isEmpty()) << k.relativeTarget.toStdString();
  EXPECT_TRUE(f.db()->files(QStringLiteral("UUID-TRAVAIL")).isEmpty());

  EXPECT_TRUE(f.parts.imports.failedEntries().contains(entry.id));
  EXPECT_TRUE(f.queue().saved().isEmpty());
  EXPECT_TRUE(f.queue().running().isEmpty());
  f.queue().waitForSaved();
  EXPECT_EQ(readFile(f.queueFile()), QByteArray("[]"));
  EXPECT_TRUE(f.asked.ejected.isEmpty());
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

// The card's files go before the copy's third file, as when it is pulled out mid-copy.
void pullBeforeItsThirdFile(ImportFixture& f, const DetectedCard& card) {
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [folder = card.volumePath](int index) {
    if (index == 2) QDir(folder).removeRecursively();
  };
  f.controller.setCopyHooks(hooks);
}

TEST(CardImportStops, CardRemovedMidCopy) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  pullBeforeItsThirdFile(f, card);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  expectStopped(f, entry, QStringLiteral("Import arrêté : Impossible de lire "), QStringLiteral("la carte"));
}

// The stopped import remembers the volume of its card: a resume waits for that card, not for whatever card of the
// same name is mounted at that place later.
TEST(CardImportStops, AStoppedImportNamesTheVolumeOfItsCard) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  f.parts.disks.setVolumes(f.parts.disks.volumes() +
                           QList<VolumeIdentity>{disk(QStringLiteral("CARTE-A"), card.volumeName, card.volumePath)});
  pullBeforeItsThirdFile(f, card);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  const ImportJob job = f.jobOf(entry.id);
  EXPECT_EQ(job.step, ImportJob::Step::failed);
  EXPECT_EQ(job.cardUUID, QStringLiteral("CARTE-A"));
}

// A quit or a crash in the middle of the copy leaves the queue file as it is then: it names the card's volume, so
// that the next start takes up this card and not another one of the same name mounted at that place.
TEST(CardImportStops, TheQueueFileNamesTheVolumeOfTheCardBeingCopied) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  f.parts.disks.setVolumes(f.parts.disks.volumes() +
                           QList<VolumeIdentity>{disk(QStringLiteral("CARTE-A"), card.volumeName, card.volumePath)});
  std::promise<void> gate;
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [held = gate.get_future().share()](int) { held.wait(); };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(waitFor([&] { return f.jobOf(entry.id).step == ImportJob::Step::preparing; }));
  f.queue().waitForSaved();
  const QByteArray left = readFile(f.queueFile());
  gate.set_value();
  ASSERT_TRUE(f.settle());
  const auto entries = CardQueue::decode(left);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1);
  EXPECT_EQ(entries->first().id, entry.id);
  EXPECT_TRUE(left.endsWith(R"(,"cardUUID":"CARTE-A"}])")) << left.toStdString();
}

// Two cards queued, the second pulled while the first copies: the first ends well, the second, when its turn comes,
// stops and says to plug the card back; nothing of it is said saved.
TEST(CardImportStops, AQueuedCardPulledWhileAnotherCopiesStopsAtItsTurnAndSaysSo) {
  ImportFixture f;
  SecondCardWaiting queued;
  ASSERT_NO_FATAL_FAILURE(queued.start(f));
  const CardQueue::Entry &a = queued.a, &b = queued.b;
  ASSERT_TRUE(QDir(queued.second.volumePath).removeRecursively());
  queued.release();
  ASSERT_TRUE(f.settle());

  EXPECT_EQ(f.jobOf(a.id).step, ImportJob::Step::done);
  const ImportJob stopped = f.jobOf(b.id);
  EXPECT_EQ(stopped.step, ImportJob::Step::failed);
  EXPECT_FALSE(stopped.formatable);
  ASSERT_TRUE(stopped.message);
  EXPECT_TRUE(stopped.message->startsWith(QStringLiteral("Import arrêté : Impossible de lire ")))
      << stopped.message->toStdString();
  EXPECT_TRUE(
      stopped.message->endsWith(QStringLiteral("Rebranche la carte et relance : les fichiers déjà vérifiés "
                                               "ne seront pas recopiés.")))
      << stopped.message->toStdString();
  EXPECT_EQ(f.recorder.titles(), (QStringList{"Import terminé", "Import arrêté"}));
  EXPECT_TRUE(f.parts.imports.failedEntries().contains(b.id)) << "kept to be resumed";
  f.queue().waitForSaved();
  EXPECT_EQ(readFile(f.queueFile()), QByteArray("[]"));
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
    f.parts.imports.copies().run(QStringLiteral("2e copie-x"), CopyCoordinator::Kind::backup,
                                 QStringLiteral("2e copie"), {{QStringLiteral("UUID-TRAVAIL"), project}}, [&] {
                                   released.wait();
                                   return 0;
                                 });
  });
  // The twin must queue behind the holder, never run before it.
  ASSERT_TRUE(waitFor([&] { return f.parts.imports.copies().snapshot().size() == 1; }));
  std::thread twin([&] {
    f.parts.imports.copies().run(QStringLiteral("carte-") + entry.id.toString(QUuid::WithoutBraces).toUpper(),
                                 CopyCoordinator::Kind::mirror, QStringLiteral("double"),
                                 {{QStringLiteral("UUID-TRAVAIL"), project}}, [] { return 0; });
  });
  ASSERT_TRUE(waitFor([&] { return f.parts.imports.copies().snapshot().size() == 2; }));
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());
  release.set_value();
  holder.join();
  twin.join();
  expectStopped(f, entry, QStringLiteral("Import arrêté : Opération annulée"));
}

TEST(CardImportStops, CardRemovedFromTheQueueWhileWaitingEndsSilently) {
  ImportFixture f;
  SecondCardWaiting queued;
  ASSERT_NO_FATAL_FAILURE(queued.start(f));
  const CardQueue::Entry &a = queued.a, &b = queued.b;
  EXPECT_TRUE(f.queue().remove(b.id));
  queued.release();
  ASSERT_TRUE(f.settle());

  EXPECT_EQ(f.jobOf(a.id).step, ImportJob::Step::done);
  EXPECT_EQ(f.jobOf(b.id).step, ImportJob::Step::waiting);  // left as it was: removing it is the remover's
  EXPECT_EQ(f.recorder.titles(), QStringList{"Import terminé"});
  EXPECT_EQ(f.db()->ingests(10).size(), 1);
  f.queue().waitForSaved();
  EXPECT_EQ(readFile(f.queueFile()), QByteArray("[]"));
}

TEST(CardImportStops, QuittingMidCopyKeepsTheCardForTheNextLaunch) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);
  auto controller = std::make_unique<ImportController>(f.parts.with(*f.editingApps), plannerServices(f.parts, f.asked));
  std::atomic<bool> copying{false};
  controller->setCopyHooks(slowFromTheSecondFile(copying));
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
  EXPECT_TRUE(f.db()->ingests(10).isEmpty());
  ASSERT_EQ(f.queue().saved().size(), 1);
  EXPECT_EQ(f.queue().saved().first().id, entry.id);
  f.queue().waitForSaved();
  EXPECT_TRUE(readFile(f.queueFile()).contains(entry.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

}  // namespace

namespace {

// Every file under a folder, below it.
QStringList filesUnder(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next().mid(root.size() + 1);
  out.sort();
  return out;
}

}  // namespace

// Started while the card's dates were still being read, cut short (a crash leaves a partial copy behind), and taken
// up at the next launch once the dates are known: the card is filed where the first attempt filed it, and the
// partial copy of the first attempt does not stay.
TEST(CardImportStops, AResumedImportKeepsTheFoldersOfTheAttemptItResumes) {
  ImportFixture f;
  const DetectedCard card = sonyCard(f.folder);  // no capture date read yet: the files' dates file it
  CardQueue::Entry entry = entryFor(card, project, true);
  entry.rushFolder = QStringLiteral("2-RUSHS/{date}_{camera}");
  QStringList firstFolders;
  {
    auto controller =
        std::make_unique<ImportController>(f.parts.with(*f.editingApps), plannerServices(f.parts, f.asked));
    std::atomic<bool> copying{false};
    controller->setCopyHooks(slowFromTheSecondFile(copying));
    ASSERT_TRUE(controller->enqueue(card, entry));
    for (const QString& folder : f.jobOf(entry.id).folders) firstFolders << folder;
    ASSERT_TRUE(waitFor([&] { return copying.load(); }));
    controller.reset();
  }
  QCoreApplication::processEvents();
  firstFolders.sort();
  const QStringList copied = filesUnder(f.workRoot);
  ASSERT_FALSE(copied.isEmpty());
  const QString clipFolder = copied.first().section(QLatin1Char('/'), 0, -2);
  ASSERT_TRUE(firstFolders.contains(clipFolder)) << clipFolder.toStdString();
  f.queue().waitForSaved();

  // What a kill leaves of the clip in flight: its partial copy on both disks, in the first attempt's folder.
  DetectedCard again = detect(card.volumePath);
  QString clip;
  for (const CardFile& file : again.inspection.files)
    if (file.kind == MediaKind::video) clip = file.relativePath;
  ASSERT_FALSE(clip.isEmpty());
  const QString clipName = RelativePath::lastComponent(clip);
  QStringList parts;
  for (const QString& root : {f.workRoot, f.backupRoot}) {
    const QString part = root + QLatin1Char('/') + clipFolder + QLatin1Char('/') + clipName + ".part";
    QFile::remove(part.chopped(5));
    ASSERT_TRUE(writeFile(part, QByteArray(4096, 'x')));
    FileIO::markOwnPart(part);
    ASSERT_TRUE(FileIO::setModificationDate(part, QDateTime::currentDateTimeUtc().addSecs(-60)));
    parts << part;
  }

  // The next launch: the same queue file, the capture dates now read, two days after the files' dates.
  ImportParts next;
  next.settings.setSettings(f.parts.s());
  next.disks.setVolumes(f.parts.disks.volumes());
  for (const CardFile& file : again.inspection.files) {
    if (file.kind == MediaKind::sidecar) continue;
    MediaInfo info;
    info.captureDate = file.modified.addDays(2);
    again.infos.insert(file.path, info);
  }
  ASSERT_EQ(next.imports.queue().saved().size(), 1);
  const CardQueue::Entry restored = next.imports.queue().saved().first();
  EXPECT_EQ(restored.id, entry.id);
  Asked asked;
  ImportController controller(next.with(*f.editingApps), plannerServices(next, asked));
  ASSERT_TRUE(controller.enqueue(again, restored));
  ASSERT_TRUE(waitFor([&] { return controller.workers() == 0; }));
  QCoreApplication::processEvents();

  ImportJob job;
  for (const ImportJob& j : next.imports.jobs())
    if (j.id == entry.id) job = j;
  EXPECT_EQ(job.step, ImportJob::Step::done);
  QStringList folders(job.folders.cbegin(), job.folders.cend());
  folders.sort();
  EXPECT_EQ(folders.join(QLatin1Char(' ')).toStdString(), firstFolders.join(QLatin1Char(' ')).toStdString());
  for (const QString& root : {f.workRoot, f.backupRoot}) {
    SCOPED_TRACE(root.toStdString());
    const QStringList files = filesUnder(root);
    EXPECT_GT(files.size(), 3);
    for (const QString& file : files) {
      const bool filed = std::any_of(firstFolders.cbegin(), firstFolders.cend(),
                                     [&](const QString& folder) { return file.startsWith(folder + QLatin1Char('/')); });
      if (file.startsWith(project + QStringLiteral("/2-RUSHS/"))) {
        EXPECT_TRUE(filed) << file.toStdString();
      }
      EXPECT_FALSE(file.endsWith(QLatin1String(".part"))) << file.toStdString();
    }
  }
  for (const QString& part : parts) EXPECT_FALSE(QFileInfo::exists(part)) << part.toStdString();
}

// Quit in the middle of a card's one large clip and taken up at the next launch: most of the clip is found already on
// both disks and kept. The speed kept for the next finish estimates, and the journal's time, are those of the bytes
// this run moved; counting the kept ones made it half as fast again as the disks.
TEST(CardImportStops, AResumedImportKeepsTheSpeedOfWhatItMovedNotOfWhatItFound) {
  ImportFixture f;
  CardOptions options;
  options.clips = 1;
  const FixtureCard fixture = makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options);
  constexpr qint64 clipBytes = 520'000'000;  // over the 500 MB from which a card's speed is kept
  constexpr qint64 kept = qint64(480) * 1024 * 1024;
  QString clipPath;
  for (const FixtureFile& file : fixture.files)
    if (file.kind == MediaKind::video) clipPath = fixture.root + QLatin1Char('/') + file.relativePath;
  ASSERT_FALSE(clipPath.isEmpty());
  const QByteArray clipStart = readFile(clipPath);
  ASSERT_LT(clipStart.size(), kept);
  ASSERT_TRUE(QFile::resize(clipPath, clipBytes));  // the rest reads as zeros, and costs no disk
  const DetectedCard card = detect(fixture.root);
  const QString clipName = QFileInfo(clipPath).fileName() + QStringLiteral(".part");
  CardQueue::Entry entry = entryFor(card, project, true);

  // The first launch, quit once the clip's partial copies are being written on both disks.
  QStringList parts;
  {
    auto controller =
        std::make_unique<ImportController>(f.parts.with(*f.editingApps), plannerServices(f.parts, f.asked));
    std::mutex lock;
    std::atomic<bool> both{false};
    VerifiedCopier::Hooks hooks;
    hooks.beforeWrite = [&](const QString& part) {
      if (!part.endsWith(QLatin1Char('/') + clipName)) return;
      std::lock_guard guard(lock);
      if (!parts.contains(part)) parts << part;
      if (parts.size() == 2) both = true;
    };
    controller->setCopyHooks(hooks);
    ASSERT_TRUE(controller->enqueue(card, entry));
    ASSERT_TRUE(waitFor([&] { return both.load(); }));
    controller.reset();
  }
  QCoreApplication::processEvents();
  f.queue().waitForSaved();
  // What the quit left of the clip: 480 MiB on each disk, as its own partial copy.
  for (const QString& part : parts) {
    ASSERT_TRUE(writeFile(part, clipStart));
    ASSERT_TRUE(QFile::resize(part, kept));
    FileIO::markOwnPart(part);
    ASSERT_TRUE(FileIO::setModificationDate(part, QDateTime::currentDateTimeUtc().addSecs(-60)));
  }

  // The next launch, the tester journal on; the copy held 3.5 s before its re-read, so that the time it took is
  // whole seconds enough to tell the two speeds apart.
  ImportParts next;
  AppSettings settings = f.parts.s();
  settings.testerJournal = true;
  next.settings.setSettings(settings);
  next.disks.setVolumes(f.parts.disks.volumes());
  ASSERT_EQ(next.imports.queue().saved().size(), 1);
  Asked asked;
  ImportController::Services services = plannerServices(next, asked);
  std::optional<int> journalSeconds;
  qint64 cardBytes = 0;
  services.journalImportFinished = [&](int, qint64 bytes, int seconds, bool ok) {
    EXPECT_TRUE(ok);
    cardBytes = bytes;
    journalSeconds = seconds;
  };
  ImportController controller(next.with(*f.editingApps), services);
  VerifiedCopier::Hooks hooks;
  hooks.beforeVerify = [held = std::make_shared<std::atomic<bool>>(false)](const QString&) {
    if (!held->exchange(true)) QThread::msleep(3500);
  };
  controller.setCopyHooks(hooks);
  ASSERT_TRUE(controller.enqueue(detect(fixture.root), next.imports.queue().saved().first()));
  ASSERT_TRUE(waitFor([&] { return controller.workers() == 0; }));
  QCoreApplication::processEvents();

  for (const ImportJob& j : next.imports.jobs()) {
    if (j.id == entry.id) {
      EXPECT_EQ(j.step, ImportJob::Step::done) << j.message.value_or(QString()).toStdString();
    }
  }
  ASSERT_TRUE(journalSeconds);
  ASSERT_TRUE(next.s().lastSpeed);
  ASSERT_GE(*journalSeconds, 3);
  ASSERT_GT(cardBytes, clipBytes);
  // Read once from the card and written to two disks, then read back from both: three passes over the card, less the
  // one pass over the kept bytes that this run did not make.
  const double moved = double(cardBytes) * 3 - double(kept);
  EXPECT_LE(*next.s().lastSpeed * *journalSeconds, moved * 1.0001)
      << "kept " << *next.s().lastSpeed << " B/s over " << *journalSeconds << " s";
  EXPECT_GT(*next.s().lastSpeed * (*journalSeconds + 1), moved * 0.9999);
  for (const QString& part : parts) EXPECT_FALSE(QFileInfo::exists(part)) << part.toStdString();
}
