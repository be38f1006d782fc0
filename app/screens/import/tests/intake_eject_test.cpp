// Ejecting disks: the refusals, the retries and the failure texts; the open-file listing and the disk tools of the
// night mode; and, as root, a real card image ejected and a busy one refused.
#include "app/disks/diskutil_controller.h"
#include "app/screens/import/eject_button.h"
#include "app/import/tests/intake_fixture.h"
#include "app/state/error_log.h"
#include "core/volumes/open_file_holders.h"
#include "platform/child_process.h"
#include "platform/disk_eject.h"
#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>

using namespace intake_test;
using namespace vantel::test;

namespace {

// `sleep` working in the folder, once it runs there: a program of the user's, whose parent is a shell rather than
// the application. Stopping the shell's group stops it too.
std::unique_ptr<ChildProcess> sleepIn(const QString& folder, int seconds) {
  auto shell = std::make_unique<ChildProcess>(QStringLiteral("/bin/sh"),
                                              QStringList{QStringLiteral("-c"),
                                                          QStringLiteral("(cd \"$1\" && exec sleep \"$2\") & wait"),
                                                          QStringLiteral("sh"), folder, QString::number(seconds)});
  const QString children = QStringLiteral("/proc/%1/task/%1/children").arg(shell->pid());
  EXPECT_TRUE(waitUntil(
      [&] {
        const QByteArray pid = readFile(children).trimmed();
        return !pid.isEmpty() && readFile(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid))) == "sleep\n";
      },
      30000));
  return shell;
}

// `sleep` working in the folder, started by the application itself, as its ffmpeg making a proxy on the disk.
std::unique_ptr<ChildProcess> ownHelperIn(const QString& folder, int seconds) {
  auto helper = std::make_unique<ChildProcess>(QStringLiteral("/usr/bin/env"),
                                               QStringList{QStringLiteral("-C"), folder, QStringLiteral("sleep"),
                                                           QString::number(seconds)});
  const QString comm = QStringLiteral("/proc/%1/comm").arg(helper->pid());
  EXPECT_TRUE(waitUntil([&] { return readFile(comm) == "sleep\n"; }, 30000));
  return helper;
}

class EjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir(QStringLiteral("disque"));
    volume = disk(QStringLiteral("V-1"), QStringLiteral("RUSHS 2"), root);
    in.c().setEjectRetryInterval(std::chrono::milliseconds(1));
    in.c().setEjector([this](const QString& mountPoint) {
      asked << mountPoint;
      if (failuresLeft > 0) {
        --failuresLeft;
        throw DiskEject::Error(DiskEject::Error::Reason::busy, QStringLiteral("le disque est encore utilisé"));
      }
    });
    QDir().mkpath(QFileInfo(ErrorLog::path()).path());
  }
  IntakeModel& m() { return in.model; }
  // Ejects and waits for the end.
  void ejectNow(const VolumeIdentity& v) {
    bool done = false;
    in.c().ejectDisk(v, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, 60000));
  }

  Intake in;
  QString root;
  VolumeIdentity volume;
  QStringList asked;
  int failuresLeft = 0;
};

TEST_F(EjectTest, RefusalsInTheirOrder) {
  const QString inEvent = QStringLiteral("RUSHS 2 sert au tournage en cours : arrête le tournage avant de l'éjecter.");
  const QString copying = QStringLiteral("Une copie est en cours : attends la fin pour éjecter RUSHS 2.");
  const QString checking = QStringLiteral("La vérification de RUSHS 2 est en cours : attends la fin pour l'éjecter.");
  ImportJob waitingJob;
  waitingJob.step = ImportJob::Step::waiting;
  ImportJob doneJob;
  doneJob.step = ImportJob::Step::failed;
  const struct {
    const char* name;
    std::function<void(IntakeModel&)> setUp;
    std::optional<QString> refusal;
  } cases[] = {
      {"nothing going on", [](IntakeModel&) {}, std::nullopt},
      {"the event's work disk, a copy running too",
       [](IntakeModel& x) {
         x.library.setEvent(EventRecord{1, QStringLiteral("SHOW"), QStringLiteral("V-1"), {}, {}, {}, {}});
         x.imports.setCopyWork({CopyCoordinator::Work{}});
       },
       inEvent},
      {"the event's mirror disk",
       [](IntakeModel& x) {
         x.library.setEvent(
             EventRecord{1, QStringLiteral("SHOW"), QStringLiteral("W"), QStringLiteral("V-1"), {}, {}, {}});
       },
       inEvent},
      {"the event's archive disk",
       [](IntakeModel& x) {
         x.library.setEvent(
             EventRecord{1, QStringLiteral("SHOW"), QStringLiteral("W"), {}, QStringLiteral("V-1"), {}, {}});
       },
       inEvent},
      {"another disk of the event",
       [](IntakeModel& x) {
         x.library.setEvent(EventRecord{1, QStringLiteral("SHOW"), QStringLiteral("W"), {}, {}, {}, {}});
       },
       std::nullopt},
      {"a long disk job", [](IntakeModel& x) { x.imports.setCopyWork({CopyCoordinator::Work{}}); }, copying},
      {"an import waiting", [waitingJob](IntakeModel& x) { x.imports.setJobs({waitingJob}); }, copying},
      {"a finished import", [doneJob](IntakeModel& x) { x.imports.setJobs({doneJob}); }, std::nullopt},
      {"a project sync", [](IntakeModel& x) { x.activity.projectSync = true; }, copying},
      {"a project copy", [](IntakeModel& x) { x.activity.projectCopy = true; }, copying},
      {"an archive job", [](IntakeModel& x) { x.activity.archiveJob = true; }, copying},
      {"the continuous archive", [](IntakeModel& x) { x.activity.continuousArchive = true; }, copying},
      {"deferred second copies", [](IntakeModel& x) { x.activity.deferredBackups = true; }, copying},
      {"a copy between stations", [](IntakeModel& x) { x.activity.studioBusy = true; }, copying},
      {"the event's mirror copy", [](IntakeModel& x) { x.activity.mirrorBusy = true; }, copying},
      {"the event's archive copy", [](IntakeModel& x) { x.activity.archiveBusy = true; }, copying},
      {"a re-read of the disk, a copy running too",
       [](IntakeModel& x) {
         x.checking = {QStringLiteral("V-1")};
         x.activity.archiveBusy = true;
       },
       copying},
      {"a re-read of the disk", [](IntakeModel& x) { x.checking = {QStringLiteral("V-1")}; }, checking},
  };
  for (const auto& c : cases) {
    Intake fresh;
    fresh.c().setEjector([](const QString&) {});
    c.setUp(fresh.model);
    EXPECT_EQ(fresh.c().ejectRefusal(volume), c.refusal) << c.name;
    if (!c.refusal) continue;
    bool done = false;
    fresh.c().ejectDisk(volume, [&] { done = true; });
    EXPECT_TRUE(done) << c.name;
    EXPECT_EQ(fresh.model.reports, QStringList{*c.refusal}) << c.name;
    EXPECT_TRUE(fresh.model.disks.ejecting().isEmpty()) << c.name;
  }
}

TEST_F(EjectTest, EjectingStopsWhatTheApplicationHoldsOnTheDisk) {
  const VolumeIdentity other = disk(QStringLiteral("V-2"), QStringLiteral("AUTRE"), root + QStringLiteral("2"));
  m().scansQueued = {volume, other, volume};
  m().playerFile = root + QStringLiteral("/2-RUSHS/A.MP4");
  ejectNow(volume);
  EXPECT_EQ(asked, QStringList{root});
  EXPECT_EQ(m().scansQueued, QList<VolumeIdentity>{other});
  EXPECT_EQ(m().scansCancelled, QStringList{QStringLiteral("V-1")});
  EXPECT_EQ(m().playerStops, 1);
  EXPECT_TRUE(m().disks.ejecting().isEmpty());
  EXPECT_GE(m().refreshes, 1);
  EXPECT_TRUE(m().reports.isEmpty());

  // A player on a disk whose name merely begins like this one's is left alone.
  m().playerFile = root + QStringLiteral("2/A.MP4");
  in.c().stopPlayer(root);
  EXPECT_EQ(m().playerStops, 1);
}

TEST_F(EjectTest, NoMountPointOrAnEjectionUnderWayDoNothing) {
  VolumeIdentity unmounted = volume;
  unmounted.rootPath.reset();
  ejectNow(unmounted);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(m().reports.isEmpty());

  // A second press while the first ejection runs.
  std::atomic<bool> release{false};
  in.c().setEjector([&](const QString& m) {
    asked << m;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  bool first = false, second = false;
  in.c().ejectDisk(volume, [&] { first = true; });
  EXPECT_EQ(m().disks.ejecting(), QSet<QString>{QStringLiteral("V-1")});
  in.c().ejectDisk(volume, [&] { second = true; });
  EXPECT_TRUE(second);
  EXPECT_FALSE(first);
  release = true;
  ASSERT_TRUE(waitFor([&] { return first; }));
  EXPECT_EQ(asked.size(), 1);
}

TEST_F(EjectTest, RetriesThenNamesWhatHoldsTheDisk) {
  failuresLeft = 2;  // ejected at the third attempt
  ejectNow(volume);
  EXPECT_EQ(asked.size(), 3);
  EXPECT_TRUE(m().reports.isEmpty());

  asked.clear();
  failuresLeft = 1000;
  ejectNow(volume);
  EXPECT_EQ(asked.size(), 10);
  // Nothing holds the folder, not even the application: no thumbnail is said to be under way.
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("RUSHS 2 n'a pas pu être éjecté : le système le dit encore occupé, "
                                                    "mais aucun programme n'y a de fichier ouvert. Réessaie dans "
                                                    "quelques secondes, ou éjecte-le dans le gestionnaire de "
                                                    "fichiers.")});
  EXPECT_TRUE(readFile(ErrorLog::path()).contains("Éjection de RUSHS 2 impossible : le disque est encore utilisé\n"));
  EXPECT_TRUE(m().disks.ejecting().isEmpty());
}

// The application's own helper on the disk (ffmpeg making a proxy) is not a program the user could close: the refusal
// says the application is still working, and still names a program of the user's beside it.
TEST_F(EjectTest, TheApplicationsOwnHelperIsNotNamedAsAProgramToClose) {
  if (!OpenFileHolders::lsof()) GTEST_SKIP() << "lsof is not installed";
  auto helper = ownHelperIn(root, 60);
  failuresLeft = 1000;
  ejectNow(volume);
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("RUSHS 2 n'a pas pu être éjecté : Vantel termine encore une "
                                                    "vignette. Réessaie dans quelques secondes.")});
  m().reports.clear();
  auto user = sleepIn(root, 60);
  ejectNow(volume);
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("RUSHS 2 n'a pas pu être éjecté : un fichier est ouvert dans "
                                                    "sleep. Ferme-le, puis réessaie.")});
  for (auto* p : {helper.get(), user.get()}) {
    p->signalGroup(SIGKILL);
    p->waitForExit(ChildProcess::deadlineAfter(30));
  }
}

TEST_F(EjectTest, TheCardOfAnImport) {
  ImportJob job;
  job.id = QUuid::createUuid();
  job.cardPath = root;
  ImportJob folderJob;
  folderJob.id = QUuid::createUuid();
  m().imports.setJobs({folderJob, job});
  in.c().eject(folderJob.id);
  in.c().eject(QUuid::createUuid());
  settle();
  EXPECT_TRUE(asked.isEmpty());

  failuresLeft = 1;  // one attempt only on this road
  in.c().eject(job.id);
  ASSERT_TRUE(waitFor([&] { return !m().reports.isEmpty(); }));
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("Éjection impossible : le disque est encore utilisé. Ferme ce qui "
                                                    "utilise la carte (gestionnaire de fichiers, Resolve) et éjecte-la "
                                                    "dans le gestionnaire de fichiers.")});
  EXPECT_FALSE(m().imports.jobs().last().ejected);
  in.c().eject(job.id);
  ASSERT_TRUE(waitFor([&] { return m().imports.jobs().last().ejected; }));
  EXPECT_EQ(asked, (QStringList{root, root}));
}

// Disks of one name and cards of one make take the same mount folder one after the other: a disk pulled out while
// its ejection waits, or a card pulled out after its import, leaves its folder to another one that nobody asked to
// eject. One pulled out and nothing in its place is off the computer: neither a failure nor a program to close.
TEST(EjectPlace, OnlyTheVolumeAskedForIsEjectedFromItsFolder) {
  const QString root = makeTempDir(QStringLiteral("dossier"));
  const struct {
    const char* what;
    bool card;          // the card of an import, else a disk of the disk list
    bool swapped;       // another volume of the same name is in the folder at the next attempt
    bool pulled;        // nothing is in the folder at the next attempt: the system's unmount finds no volume there
    QStringList asked;  // the folders handed to the system's unmount
  } cases[] = {
      {"a disk still in its folder at the second attempt", false, false, false, {root, root}},
      {"a disk replaced by another of its name before the second attempt", false, true, false, {root}},
      {"a disk pulled out before the second attempt", false, false, true, {root, root}},
      {"the card of an import still in its folder", true, false, false, {root}},
      {"the card of an import pulled out, another card in its folder", true, true, false, {}},
      {"the card of an import pulled out, its folder left empty", true, false, true, {root}},
  };
  for (const auto& c : cases) {
    InstalledFakeVolumes volumes;
    volumes.plug(root, QStringLiteral("/dev/sdb1"), QStringLiteral("V-1"), QStringLiteral("RUSHS 2"));
    QDir().mkpath(QFileInfo(ErrorLog::path()).path());
    Intake in;
    in.c().setEjectRetryInterval(std::chrono::milliseconds(1));
    QStringList asked;
    const auto swap = [&] {
      volumes.unmount(root);
      volumes.plug(root, QStringLiteral("/dev/sdc1"), QStringLiteral("V-2"), QStringLiteral("RUSHS 2"));
    };
    const auto notMounted = [] {
      throw DiskEject::Error(DiskEject::Error::Reason::notMounted, DiskEject::describe(EINVAL));
    };
    if (c.card) {
      in.c().setEjector([&](const QString& mountPoint) {
        asked << mountPoint;
        if (c.pulled) notMounted();
      });
      ImportJob job;
      job.id = QUuid::createUuid();
      job.cardPath = root;
      job.cardUUID = QStringLiteral("V-1");
      job.step = ImportJob::Step::done;
      in.model.imports.setJobs({job});
      if (c.swapped) swap();
      if (c.pulled) volumes.unmount(root);
      in.c().eject(job.id);
      ASSERT_TRUE(waitFor([&] { return in.model.imports.jobs().first().ejected; })) << c.what;
    } else {
      // Busy at the first attempt; the disk is swapped or pulled out while the ejection waits for the next.
      in.c().setEjector([&](const QString& mountPoint) {
        asked << mountPoint;
        if (asked.size() > 1) {
          if (c.pulled) notMounted();
          return;
        }
        if (c.swapped) swap();
        if (c.pulled) volumes.unmount(root);
        throw DiskEject::Error(DiskEject::Error::Reason::busy, QStringLiteral("le disque est encore utilisé"));
      });
      bool done = false;
      in.c().ejectDisk(disk(QStringLiteral("V-1"), QStringLiteral("RUSHS 2"), root), [&] { done = true; });
      ASSERT_TRUE(waitFor([&] { return done; }, 60000)) << c.what;
      EXPECT_TRUE(in.model.disks.ejecting().isEmpty()) << c.what;
    }
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_TRUE(in.model.reports.isEmpty()) << c.what << ": " << in.model.reports.join(u'\n').toStdString();
  }
}

// An account the system does not let unmount the card: closing programs would not help, nor would trying again.
TEST_F(EjectTest, AnAccountWithoutTheRightToUnmountIsToldWhatItCanDo) {
  in.c().setEjector([this](const QString& mountPoint) {
    asked << mountPoint;
    throw DiskEject::Error(DiskEject::Error::Reason::notAllowed, DiskEject::describe(EPERM));
  });
  ImportJob job;
  job.id = QUuid::createUuid();
  job.cardPath = root;
  job.step = ImportJob::Step::done;
  m().imports.setJobs({job});
  in.c().eject(job.id);
  ASSERT_TRUE(waitFor([&] { return !m().reports.isEmpty(); }));
  const QString advice = QStringLiteral(
      " dans le gestionnaire de fichiers, ou fais donner à ce compte le droit de démonter les disques (règle polkit "
      "de udisks2 « org.freedesktop.udisks2.filesystem-unmount-others »).");
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("Éjection impossible : ce compte n'a pas le droit de démonter ce "
                                                    "disque. Éjecte la carte") +
                                     advice});
  EXPECT_FALSE(m().reports.first().contains(QStringLiteral("Ferme")));

  // The eject button's road: said at the first refusal, without the nine retries.
  m().reports.clear();
  asked.clear();
  ejectNow(volume);
  EXPECT_EQ(asked, QStringList{root});
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("RUSHS 2 n'a pas pu être éjecté : ce compte n'a pas le droit de "
                                                    "démonter ce disque. Éjecte le disque") +
                                     advice});
  EXPECT_TRUE(m().disks.ejecting().isEmpty());
}

TEST_F(EjectTest, TheButtonWaitsWhileItsDiskIsEjected) {
  std::atomic<bool> release{false};
  in.c().setEjector([&](const QString& m) {
    asked << m;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EjectButton plain(in.c(), volume, false);
  EjectButton worded(in.c(), volume, true);
  EXPECT_EQ(plain.toolTip(), QStringLiteral("Éjecter RUSHS 2 (Vantel arrête d'abord de le lire)"));
  EXPECT_EQ(plain.button()->accessibleName(), QStringLiteral("Éjecter RUSHS 2"));
  EXPECT_TRUE(worded.button()->text().endsWith(QStringLiteral("Éjecter")));
  EXPECT_FALSE(plain.button()->text().contains(QStringLiteral("Éjecter")));
  {
    // Beside a disk's name in the sidebar, the bare symbol takes no more than its own room.
    QWidget row;
    auto* h = new QHBoxLayout(&row);
    auto* name = new QWidget(&row);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    h->addWidget(name, 1);
    auto* bare = new EjectButton(in.c(), volume, false, &row);
    h->addWidget(bare);
    row.resize(200, 30);
    row.show();
    QApplication::processEvents();
    EXPECT_LE(bare->width(), bare->button()->fontMetrics().horizontalAdvance(QStringLiteral("⏏")) + 16);
  }

  plain.button()->click();
  EXPECT_TRUE(plain.busy());
  EXPECT_FALSE(plain.button()->isEnabled());
  EXPECT_FALSE(worded.button()->isEnabled());  // every button of that disk waits
  EXPECT_EQ(worded.toolTip(), QStringLiteral("Éjection de RUSHS 2…"));
  worded.button()->click();  // pressed again meanwhile: nothing more
  release = true;
  ASSERT_TRUE(waitFor([&] { return !plain.busy(); }));
  EXPECT_TRUE(plain.button()->isEnabled());
  EXPECT_EQ(asked.size(), 1);
}

// Two plugged disks both named « SAUVEGARDE »: what is said of one, refused or failed, and its eject button name it
// with the beginning of its UUID, as the sidebar row beside the button does; a disk of a name of its own keeps it.
TEST_F(EjectTest, OfTwoPluggedDisksOfOneNameWhatIsSaidNamesTheOneMeant) {
  const VolumeIdentity first =
      disk(QStringLiteral("77d0aa11-0000-4000-8000-000000000001"), QStringLiteral("SAUVEGARDE"), root);
  const VolumeIdentity second = disk(QStringLiteral("3f2abb22-0000-4000-8000-000000000002"),
                                     QStringLiteral("SAUVEGARDE"), makeTempDir(QStringLiteral("jumeau")));
  const struct {
    const char* name;
    std::function<void(IntakeModel&)> setUp;
    DiskEject::Error::Reason failure;  // of every attempt, when no refusal comes first
    QString said;                      // the beginning of what the user is told
  } cases[] = {
      {"in the running shoot",
       [&](IntakeModel& x) {
         x.library.setEvent(EventRecord{1, QStringLiteral("SHOW"), first.uuid, {}, {}, {}, {}});
       },
       DiskEject::Error::Reason::busy, QStringLiteral("SAUVEGARDE · 77d0 sert au tournage en cours")},
      {"a copy running", [](IntakeModel& x) { x.activity.projectCopy = true; }, DiskEject::Error::Reason::busy,
       QStringLiteral("Une copie est en cours : attends la fin pour éjecter SAUVEGARDE · 77d0.")},
      {"its re-read running", [&](IntakeModel& x) { x.checking = {first.uuid}; }, DiskEject::Error::Reason::busy,
       QStringLiteral("La vérification de SAUVEGARDE · 77d0 est en cours")},
      {"held to the last attempt", [](IntakeModel&) {}, DiskEject::Error::Reason::busy,
       QStringLiteral("SAUVEGARDE · 77d0 n'a pas pu être éjecté : ")},
      {"failing for another reason", [](IntakeModel&) {}, DiskEject::Error::Reason::other,
       QStringLiteral("SAUVEGARDE · 77d0 n'a pas pu être éjecté : ")},
      {"not to be unmounted by this account", [](IntakeModel&) {}, DiskEject::Error::Reason::notAllowed,
       QStringLiteral("SAUVEGARDE · 77d0 n'a pas pu être éjecté : ")},
  };
  for (const auto& c : cases) {
    Intake fresh;
    fresh.c().setEjectRetryInterval(std::chrono::milliseconds(1));
    fresh.c().setEjector([&c](const QString&) { throw DiskEject::Error(c.failure, QStringLiteral("occupé")); });
    fresh.model.disks.setVolumes({first, second});
    c.setUp(fresh.model);
    bool done = false;
    fresh.c().ejectDisk(first, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, 60000)) << c.name;
    ASSERT_EQ(fresh.model.reports.size(), 1) << c.name;
    EXPECT_TRUE(fresh.model.reports.first().startsWith(c.said))
        << c.name << ": " << fresh.model.reports.first().toStdString();
  }
  // The error log, read later, says which of the two stayed plugged.
  EXPECT_TRUE(readFile(ErrorLog::path()).contains("Éjection de SAUVEGARDE · 77d0 impossible : occupé\n"));

  m().disks.setVolumes({first, second});
  EjectButton button(in.c(), first, false);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Éjecter SAUVEGARDE · 77d0 (Vantel arrête d'abord de le lire)"));
  EXPECT_EQ(button.button()->accessibleName(), QStringLiteral("Éjecter SAUVEGARDE · 77d0"));
  // Its twin unplugged, the disk's name is its own again.
  m().disks.setVolumes({first});
  EXPECT_EQ(EjectButton(in.c(), first, false).button()->accessibleName(), QStringLiteral("Éjecter SAUVEGARDE"));
}

// The application's own work is named only when the listing shows it; a listing that could not be had names nobody.
TEST(EjectFailure, NamesTheOtherProgramsOnce) {
  const struct {
    std::optional<QStringList> processes;
    const char* text;
  } cases[] = {
      {std::nullopt,
       "CARTE n'a pas pu être éjecté : Vantel n'a pas pu savoir quel programme l'utilise. Ferme les programmes qui "
       "peuvent s'en servir (lecteur vidéo, logiciel de montage, gestionnaire de fichiers), puis réessaie."},
      {QStringList(),
       "CARTE n'a pas pu être éjecté : le système le dit encore occupé, mais aucun programme n'y a de fichier ouvert. "
       "Réessaie dans quelques secondes, ou éjecte-le dans le gestionnaire de fichiers."},
      {QStringList{QStringLiteral("Vantel"), QStringLiteral("Vantel Studio")},
       "CARTE n'a pas pu être éjecté : Vantel termine encore une vignette. Réessaie dans quelques secondes."},
      {QStringList{QStringLiteral("Vantel"), QStringLiteral("bash"), QStringLiteral("vlc")},
       "CARTE n'a pas pu être éjecté : un fichier est ouvert dans bash, vlc. Ferme-le, puis réessaie."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CardIntakeController::ejectFailure(QStringLiteral("CARTE"), c.processes), QString::fromUtf8(c.text));
}

// --- The open-file listing

// An lsof that pours out output is stopped at the cap and tells nothing, as when it cannot run: no program is named,
// and the disk is not said free. An honest listing is read, and nothing open is told apart from that.
TEST(EjectHolders, AnLsofThatPoursOutOutputTellsNothing) {
  const QString dir = makeTempDir(QStringLiteral("lsof"));
  const struct {
    const char* what;
    const char* script;
    std::optional<QStringList> names;
  } cases[] = {
      {"pouring without end", "while :; do head -c 4000000 /dev/zero; sleep 0.2; done", std::nullopt},
      {"an honest listing", "printf 'p12\\ncvlc\\n'", QStringList{QStringLiteral("vlc")}},
      {"nothing open", "exit 1", QStringList()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString lsof = dir + QStringLiteral("/lsof-") + QString::number(&c - cases);
    writeFile(lsof, QByteArray("#!/bin/sh\n") + c.script + "\n");
    QFile::setPermissions(lsof, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(OpenFileHolders::of(dir, lsof), c.names);
    EXPECT_LT(clock.elapsed(), 20000);  // not held until lsof's time limit
  }
}

TEST(DiskutilController, RefusesWhatIsNoDiskVerb) {
  DiskutilController tools;
  EXPECT_THROW(tools.run({QStringLiteral("eraseDisk"), QStringLiteral("ABCD")}), VantelError);
  EXPECT_THROW(tools.run({QStringLiteral("unmount")}), VantelError);
  EXPECT_THROW(tools.run({QStringLiteral("unmount"), QStringLiteral("../../sda")}), VantelError);
  // No volume of that UUID is mounted.
  EXPECT_FALSE(tools.isMounted(QStringLiteral("0000-NOPE")));
  EXPECT_THROW(tools.unmount(QStringLiteral("0000-NOPE")), VantelError);
  // Without lsof a folder's use cannot be known: it counts as in use.
  EXPECT_TRUE(DiskutilController(DiskutilController::Tools{}).hasOpenFiles(makeTempDir()));
}

// --- Root only: a real card image

// An ext4 image loop-mounted under a mount root of its own; whatever the test leaves mounted or attached is
// undone at the end.
class CardImage {
 public:
  CardImage(const QString& label, const QString& uuid) {
    const QString dir = makeTempDir(QStringLiteral("image"));
    image_ = dir + QStringLiteral("/carte.img");
    mountRoot_ = dir + QStringLiteral("/media");
    mountPoint_ = mountRoot_ + QLatin1Char('/') + label;
    ok_ = runProgram(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("16M"), image_}) == 0 &&
          runProgram(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"),
                                                   label, QStringLiteral("-U"), uuid, image_}) == 0 &&
          QDir().mkpath(mountPoint_) &&
          runProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image_, mountPoint_}) == 0;
    qputenv("VANTEL_MOUNT_ROOTS", mountRoot_.toUtf8());
  }
  ~CardImage() {
    qunsetenv("VANTEL_MOUNT_ROOTS");
    if (mounted()) runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint_});
    QByteArray loops;
    runProgram(QStringLiteral("losetup"), {QStringLiteral("-j"), image_}, &loops);
    for (const QByteArray& line : loops.split('\n'))
      if (const qsizetype colon = line.indexOf(':'); colon > 0)
        runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), QString::fromUtf8(line.left(colon))});
    QFile::remove(image_);
  }
  bool ok() const { return ok_; }
  const QString& mountPoint() const { return mountPoint_; }
  bool mounted() const {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    table.open(QIODevice::ReadOnly);
    return table.readAll().contains(" " + QFile::encodeName(mountPoint_) + " ");
  }
  std::optional<VolumeIdentity> identity() const {
    for (const VolumeIdentity& v : VolumeIdentity::mounted())
      if (v.rootPath == mountPoint_) return v;
    return std::nullopt;
  }

 private:
  QString image_, mountRoot_, mountPoint_;
  bool ok_ = false;
};

const QString kUUID = QStringLiteral("3f1c2a9e-5b7d-4e21-9a6f-0c8d7e6b5a41");
const QString kBusyUUID = QStringLiteral("9d2e4b61-0a3c-4f7e-8b15-6c9a2d7e3f08");

TEST(EjectAsRoot, TheCardImageIsEjected) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card image needs root";
  CardImage image(QStringLiteral("CARTE_A"), kUUID);
  ASSERT_TRUE(image.ok());
  writeFile(image.mountPoint() + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  const auto volume = image.identity();
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->uuid, kUUID);
  EXPECT_EQ(volume->name, QStringLiteral("CARTE_A"));

  Intake in;
  bool done = false;
  in.c().ejectDisk(*volume, [&] { done = true; });
  ASSERT_TRUE(waitFor([&] { return done; }, 60000));
  EXPECT_FALSE(image.mounted());
  EXPECT_TRUE(in.model.reports.isEmpty()) << in.model.reports.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(image.identity());
}

TEST(EjectAsRoot, ADiskHeldOpenIsRefusedNamingTheProgram) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card image needs root";
  CardImage image(QStringLiteral("CARTE_B"), kBusyUUID);
  ASSERT_TRUE(image.ok());
  const auto volume = image.identity();
  ASSERT_TRUE(volume);
  auto holder = sleepIn(image.mountPoint(), 120);

  QDir().mkpath(QFileInfo(ErrorLog::path()).path());
  Intake in;
  in.c().setEjectRetryInterval(std::chrono::milliseconds(10));
  bool done = false;
  in.c().ejectDisk(*volume, [&] { done = true; });
  ASSERT_TRUE(waitFor([&] { return done; }, 60000));
  EXPECT_TRUE(image.mounted());
  EXPECT_EQ(in.model.reports, QStringList{QStringLiteral("CARTE_B n'a pas pu être éjecté : un fichier est ouvert dans "
                                                         "sleep. Ferme-le, puis réessaie.")});
  EXPECT_TRUE(readFile(ErrorLog::path())
                  .contains("Éjection de CARTE_B impossible : le disque est encore utilisé par un programme\n"));

  // The night mode's tools: the exact UUID only, and a busy disk stays mounted.
  DiskutilController tools;
  EXPECT_TRUE(tools.isMounted(kBusyUUID));
  EXPECT_FALSE(tools.isMounted(kBusyUUID.toUpper()));
  EXPECT_TRUE(tools.hasOpenFiles(image.mountPoint()));
  EXPECT_THROW(tools.unmount(kBusyUUID), VantelError);
  EXPECT_TRUE(image.mounted());

  holder->signalGroup(SIGKILL);
  holder->waitForExit(ChildProcess::deadlineAfter(30));
  EXPECT_FALSE(tools.hasOpenFiles(image.mountPoint()));
  tools.unmount(kBusyUUID);
  EXPECT_FALSE(image.mounted());
  EXPECT_FALSE(tools.isMounted(kBusyUUID));
}

}  // namespace
