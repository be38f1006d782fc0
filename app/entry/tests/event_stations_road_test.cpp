// The shoot across two computers (root only): a central computer and an editing station, each an application
// process of its own with its own HOME, library and mount root, both made from this test program and driven by
// their windows. The test first takes a network and mount namespace of its own; there it serves the central's
// shared folder and the station's work disk with smbd on loopback (two servers, 127.0.0.1 and 127.0.0.2, each with
// its own configuration in a temporary folder), and mounts each on the other computer with mount.cifs when the
// kernel has it, else through GVfs (a session bus and gvfsd per computer). The two processes wait for each other
// through flag files in a folder they share, always with a bound. Screenshots go to VANTEL_SHOTS_DIR.
#include "app/entry/tests/user_road_fixture.h"
#include "tests/support/test_support.h"
#include "app/entry/tests/window_clicks.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/screens/event/event_setup.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/events/backup_receipt.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QStandardPaths>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

using namespace vantel::test;
using namespace vantel::road;

const QString kProject = QStringLiteral("P-Mariage");
const QString kUser = QStringLiteral("vtest");
const QString kPassword = QStringLiteral("secret1");
const QString kCentralHost = QStringLiteral("127.0.0.1");
const QString kStationHost = QStringLiteral("127.0.0.2");
const QString kShareName = QStringLiteral("partage");
const QString kDiskShareName = QStringLiteral("travail");
// The station reads the central's state within these bounds, its own pass being every 5 seconds.
constexpr int kFreshMs = 60000;
constexpr int kChildMs = 400000;
const QString kFakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
// The network between the two computers is cut once both showed each other, and back once both said so.
bool networkCut() { return qEnvironmentVariableIsSet("VANTEL_ROAD_CUT"); }
// The station's disk filled by another program in the middle of the central's copy to it, and room made again once
// both computers said so.
bool diskFull() { return qEnvironmentVariableIsSet("VANTEL_ROAD_FULL"); }
// The station's disk pulled out (its file system shut down, then unmounted, as a cable pulled while its share serves
// it) in the middle of the central's copy to it, and plugged back once both computers said so.
bool diskPulled() { return qEnvironmentVariableIsSet("VANTEL_ROAD_PULL"); }
// What the central's heartbeat and a share that stopped answering may take to be seen, either way.
constexpr int kCutMs = 180000;

// --- The flag files both computers see.

QString roadDir() { return qEnvironmentVariable("VANTEL_ROAD_DIR"); }

void raise(const QString& flag, const QByteArray& content = "1") {
  ASSERT_TRUE(writeFile(roadDir() + u'/' + flag + QStringLiteral(".tmp"), content));
  ASSERT_TRUE(QFile::rename(roadDir() + u'/' + flag + QStringLiteral(".tmp"), roadDir() + u'/' + flag));
}

// The flag's content once it is raised; nothing when it was not within the time.
std::optional<QByteArray> awaitFlag(const QString& flag, int timeoutMs = kChildMs) {
  const QString path = roadDir() + u'/' + flag;
  if (!waitUntil([&] { return QFileInfo::exists(path) || QFileInfo::exists(roadDir() + QStringLiteral("/abort")); },
                 timeoutMs))
    return std::nullopt;
  if (!QFileInfo::exists(path)) return std::nullopt;
  return readFile(path);
}

// --- The widgets the user sees.

// The buttons the window shows, for a failure's message.
std::string shownButtons(const QWidget* root) {
  QStringList out;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->isVisibleTo(root->window()) && !b->text().isEmpty()) out << b->text().simplified();
  return out.join(QStringLiteral(" | ")).toStdString();
}

void shot(QWidget* window, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(shotsDir() + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
}

// Ticks the box of that text when it is not ticked; false when no such box shows.
bool tick(QWidget* root, const QString& text) {
  for (QCheckBox* box : root->findChildren<QCheckBox*>())
    if (box->isVisibleTo(root->window()) && box->text() == text) {
      // On its box: a check box wider than its text takes no click past the text.
      if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
      return waitUntil([&] { return box->isChecked(); }, 5000);
    }
  return false;
}

std::string shownBoxes(const QWidget* root) {
  QStringList out;
  for (QCheckBox* box : root->findChildren<QCheckBox*>())
    if (box->isVisibleTo(root->window())) out << box->text();
  return out.join(QStringLiteral(" | ")).toStdString();
}

// The project's folders, laid out on a work disk beforehand.
void layOutProject(const QString& disk) {
  for (const char* f : {"1-PROJET", "2-RUSHS", "6-DOCUMENTS/LOGS INGEST", "7-PHOTOS/BRUTES"})
    ASSERT_TRUE(QDir().mkpath(disk + u'/' + kProject + u'/' + QLatin1String(f)));
}

// Takes the event's role tile, the project and the disks by clicks and starts (or joins) the event.
void startEvent(VantelApp& app, StationRole role, const QString& work, const std::optional<QString>& mirror,
                const QString& shotName) {
  MainWindow& window = app.window();
  ASSERT_TRUE(goTo(window, {QStringLiteral("Tournage")})) << "no \"Tournage\" in the sidebar";
  EventSetup* setup = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (setup = shownChild<EventSetup>(&window, QStringLiteral("eventSetup"))); }))
      << "\"Tournage\" does not lead to the event set-up";
  SetupRoleTile* tile = nullptr;
  for (SetupRoleTile* t : setup->roleTiles())
    if (t->role() == role) tile = t;
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return tile->selected(); })) << "the role tile was not taken";
  ASSERT_EQ(choose(setup->projectPicker(), kProject), "") << "the project";
  ASSERT_EQ(choose(setup->workPicker(), work), "") << "the work disk";
  if (mirror) {
    ASSERT_EQ(choose(setup->mirrorPicker(), *mirror), "") << "the backup disk";
  }
  shot(&window, shotName);
  ASSERT_TRUE(waitUntil([&] { return setup->startButton()->isEnabled(); }, 30000))
      << setup->missingLine()->text().toStdString();
  QTest::mouseClick(setup->startButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return app.model().libraryModel().event().has_value(); }, 30000))
      << "no event started; " << shownTexts(&window);
  shot(&window, shotName + QStringLiteral("-started"));
}

// The files of a project folder whose bytes differ from, or are missing in, the other one (relative paths).
QStringList differences(const QString& from, const QString& to, const QStringList& under) {
  QStringList out;
  for (const QString& sub : under) {
    QDirIterator it(from + u'/' + sub, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString rel = QDir(from).relativeFilePath(path);
      if (readFile(to + u'/' + rel) != readFile(path)) out << rel;
    }
  }
  return out;
}

QStringList filesIn(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// --- The two computers.

// The central computer: its work and backup disks, the event started as central, a card imported, the station's
// disk followed by the editing-station sync, a sync asked for by a click.
void runCentral() {
  QSettings().clear();
  const QString mountRoot = qEnvironmentVariable("VANTEL_ROAD_MOUNTS");
  const QString shared = qEnvironmentVariable("VANTEL_ROAD_SHARED");
  // GVfs mounts its shares in the runtime folder, which the application counts as a mount root.
  MountRootsFor roots(mountRoot + QStringLiteral(":") + qEnvironmentVariable("XDG_RUNTIME_DIR") +
                      QStringLiteral("/gvfs"));
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), newUUID(), 200);
  const QString backupUUID = newUUID();
  LoopImage backupDisk(mountRoot + QStringLiteral("/SECOURS"), QStringLiteral("SECOURS"), backupUUID, 200);
  // The editing stations' backup: a disk of its own, since the sync never writes the event's Sauvegarde.
  const QString vaultUUID = newUUID();
  LoopImage vaultDisk(mountRoot + QStringLiteral("/COFFRE"), QStringLiteral("COFFRE"), vaultUUID, 200);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok() && vaultDisk.ok()) << "the disk images could not be mounted";
  layOutProject(workDisk.mountPoint());
  if (::testing::Test::HasFatalFailure()) return;
  // Chosen on an earlier day: the central's own shared folder, which smbd serves, and its role.
  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  options[QStringLiteral("sharedIndexFolder")] = shared;
  options[QStringLiteral("editorName")] = QStringLiteral("Régie");
  // This computer runs the editing stations' sync (the settings offer that choice only during an event).
  options[QStringLiteral("studioMode")] = true;
  options[QStringLiteral("eventRole")] = int(StationRole::central);
  options[QStringLiteral("roleSoloMigrated")] = true;
  saveOptions(options);

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1400, 950);
  window.show();
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return model.projectsModel().projects().contains(kProject); }, 60000));

  // The station's work disk reaches this computer as a network volume.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.disk-ready"))) << "the station's disk is not there";
  raise(QStringLiteral("central.wants-disk"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("central.disk-mounted"))) << "the station's disk was not mounted";
  const QString stationDisk = QStringLiteral("net:") + kStationHost + u'/' + kDiskShareName;
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::any_of(model.volumes().begin(), model.volumes().end(),
                           [&](const VolumeIdentity& v) { return v.uuid == stationDisk; });
      },
      60000))
      << "the station's disk is not among the volumes as " << stationDisk.toStdString();
  // A network disk is one the application copies to once it has a role (linked computers' shares aside): the user
  // gives the station's disk the work role, as an editor's work disk.
  giveWorkRole(*app, kDiskShareName);
  if (::testing::Test::HasFatalFailure()) return;

  // The editing-station sync, by clicks: its screen from the "Aller" menu, the station's disk and this computer's
  // work disk ticked as editors' disks, the backup, the project, "Synchroniser maintenant".
  ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Ordinateur central : synchro")), "");
  ASSERT_TRUE(waitUntil([&] { return shownChild<QWidget>(&window, QStringLiteral("studioView")) != nullptr; }, 10000))
      << "the menu does not lead to the sync screen: " << shownTexts(&window);
  ASSERT_TRUE(waitUntil([&] { return tick(&window, kDiskShareName + QStringLiteral(" · réseau")); }, 30000))
      << "the station's disk is not offered: " << shownBoxes(&window);
  ASSERT_TRUE(tick(&window, QStringLiteral("TRAVAIL · branché ici"))) << shownBoxes(&window);
  auto* backupPicker = shownChild<QComboBox>(&window, QStringLiteral("backupPicker"));
  ASSERT_NE(backupPicker, nullptr);
  if (backupPicker->currentText() != QStringLiteral("COFFRE")) {
    ASSERT_EQ(choose(backupPicker, QStringLiteral("COFFRE")), "") << "the sync's backup disk";
  }
  ASSERT_TRUE(waitUntil([&] { return tick(&window, kProject); }, 60000))
      << "the project is not offered: " << shownBoxes(&window) << "; " << shownTexts(&window);
  QAbstractButton* now = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (now = button(&window, QStringLiteral("Synchroniser maintenant"))); }, 30000))
      << "the sync screen shows no \"Synchroniser maintenant\": " << shownTexts(&window);
  ASSERT_TRUE(waitUntil([&] { return now->isEnabled(); }, 60000)) << shownTexts(&window);
  QTest::mouseClick(now, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !labels(&window, QStringLiteral("Dernière synchro : ")).isEmpty(); }, 120000))
      << "no last sync shown: " << shownTexts(&window);
  shot(&window, QStringLiteral("central-sync"));

  startEvent(*app, StationRole::central, QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS"),
             QStringLiteral("central-setup"));
  if (::testing::Test::HasFatalFailure()) return;
  raise(QStringLiteral("central.backup"), vaultUUID.toUtf8());
  raise(QStringLiteral("central.mirror"), backupUUID.toUtf8());

  // A sound in the central's own editor folder goes to the station too, with the card's
  // footage: the sync that follows the card's import carries them.
  const QString sound = workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/3-SONS/MUSIQUE/Régie/generique.wav");
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(QFileInfo(sound).path()).isDir(); }, 30000))
      << "the central's editor folders were not made";
  ASSERT_TRUE(writeFile(sound, QByteArray(300000, 'm')));
  LoopImage card(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
  ASSERT_TRUE(card.ok());
  CardOptions canon;
  canon.volumeName = QStringLiteral("EOS_R5");
  makeCard(CardFamily::canonDcim, mountRoot, canon);
  importCard(*app, QStringLiteral("EOS_R5"), 60000, 180000);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(goTo(window, {QStringLiteral("Suivi"), QStringLiteral("Tournage")}));
  // The event's status is in the exchange folder: the station may look for it.
  const QString exchange = shared + QStringLiteral("/Vantel-Partage/evenement");
  ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(exchange + QStringLiteral("/evenement.json")); }, kFreshMs))
      << "the central publishes no event status in " << exchange.toStdString();
  ASSERT_TRUE(waitUntil([&] { return !model.events().cards().isEmpty(); }, 60000)) << "the event shows no card";
  raise(QStringLiteral("central.card"), model.events().cards().first().label.toUtf8());
  raise(QStringLiteral("central.imported"), (workDisk.mountPoint() + u'/' + kProject).toUtf8());
  shot(&window, QStringLiteral("central-event"));

  // The station joined: the stations screen, from the "Aller" menu, shows it.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.joined"))) << "the station did not join";
  ASSERT_TRUE(waitUntil([&] { return !model.share().stations().isEmpty(); }, kFreshMs))
      << "the central reads no station file";
  ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Postes et transferts")), "");
  EXPECT_TRUE(waitUntil([&] { return !labels(&window, QStringLiteral("Montage 1")).isEmpty(); }, kFreshMs))
      << "the station is not shown: " << shownTexts(&window);
  // Whatever its clock says, a station that writes is connected.
  // What the station's tile says of when it was last heard; empty while no tile shows (redrawn).
  const auto seenAs = [&] {
    for (const QWidget* tile : window.findChildren<QWidget*>(QStringLiteral("stationTile")))
      if (tile->isVisibleTo(&window) && tile->property("station").toString() == QStringLiteral("Montage 1"))
        if (const QLabel* seen = tile->findChild<QLabel*>(QStringLiteral("seen"))) return seen->text();
    return QString();
  };
  const auto connected = [&] { return seenAs() == QStringLiteral("connecté"); };
  EXPECT_TRUE(waitUntil(connected, kFreshMs)) << "the station is not shown connected: " << shownTexts(&window);
  shot(&window, QStringLiteral("central-stations"));
  if (networkCut()) {
    raise(QStringLiteral("central.saw-station"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("cut.done"))) << "the network was not cut";
    EXPECT_TRUE(waitUntil([&] { return seenAs().startsWith(QStringLiteral("vu à ")); }, kCutMs))
        << "the station is still shown connected with the network cut: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-cut"));
    raise(QStringLiteral("central.saw-cut"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("cut.healed"))) << "the network did not come back";
    EXPECT_TRUE(waitUntil(connected, kCutMs))
        << "the network is back but the station is not shown connected again: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-healed"));
    // A long sound in the central's editor folder, its copy to the station's disk (with the station's card that
    // comes next) cut half-way: the window says the copy is held, and once the network is back the sync takes it up
    // by itself.
    const QString longSound =
        workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/3-SONS/MUSIQUE/Régie/ambiance.wav");
    ASSERT_TRUE(writeFile(longSound, QByteArray(100 * 1024 * 1024, 'a')));
    ASSERT_TRUE(waitUntil(
        [&] {
          const std::optional<CopyProgress>& p = model.studio().progress();
          return model.studio().busy() && p && p->bytesDone > 0;
        },
        kChildMs))
        << "the sync of the long sound did not start: " << shownTexts(&window);
    raise(QStringLiteral("central.copying"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("cut2.done"))) << "the network was not cut";
    const auto held = [&] {
      return !labels(&window, QStringLiteral("ne répond plus")).isEmpty() ||
             !labels(&window, QStringLiteral("synchro arrêtée")).isEmpty();
    };
    EXPECT_TRUE(waitUntil(held, kCutMs)) << "the sync cut half-way says nothing: " << shownTexts(&window);
    // The station's count from before the long sound is not taken for its having everything.
    EXPECT_TRUE(labels(&window, QStringLiteral("A tous les fichiers")).isEmpty())
        << "a station the sync is copying to is said to have all the files: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-cut-copy"));
    raise(QStringLiteral("central.saw-cut2"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("cut2.healed"))) << "the network did not come back";
    EXPECT_TRUE(waitUntil([&] { return !held() && !model.studio().busy() && !model.studio().message(); }, kCutMs))
        << "the network is back but the sync did not take up the long sound: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-cut-copy-healed"));
  }
  if (diskFull()) {
    // A long sound to the station's disk, which another program fills in the middle of its copy: the window says
    // the station's disk lacks room, not that it is gone, and once room is made the sync finishes by itself.
    const QString longSound =
        workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/3-SONS/MUSIQUE/Régie/ambiance.wav");
    ASSERT_TRUE(writeFile(longSound, QByteArray(100 * 1024 * 1024, 'a')));
    ASSERT_TRUE(waitUntil(
        [&] {
          const std::optional<CopyProgress>& p = model.studio().progress();
          return model.studio().busy() && p && p->bytesDone > 0;
        },
        kChildMs))
        << "the sync of the long sound did not start: " << shownTexts(&window);
    raise(QStringLiteral("central.filling"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("full.done"))) << "the station's disk was not filled";
    EXPECT_TRUE(waitUntil([&] { return !labels(&window, QStringLiteral("aura de la place")).isEmpty(); }, kCutMs))
        << "the station's full disk is not said as lacking room: " << shownTexts(&window);
    EXPECT_TRUE(labels(&window, QStringLiteral("de nouveau là")).isEmpty())
        << "a full disk that is there is said to be gone: " << shownTexts(&window);
    EXPECT_TRUE(labels(&window, QStringLiteral("A tous les fichiers")).isEmpty())
        << "a station whose disk refused the copy is said to have all the files: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-full"));
    raise(QStringLiteral("central.saw-full"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("full.healed"))) << "no room was made on the station's disk";
    EXPECT_TRUE(waitUntil([&] { return !model.studio().busy() && !model.studio().message(); }, kCutMs))
        << "room is made but the sync did not take up the long sound: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-full-healed"));
  }

  if (diskPulled()) {
    // A long sound to the station's disk, pulled out in the middle of its copy: nothing lands on the station
    // computer's own disk below the empty mount point the share then serves, the station is never said to have
    // every file, and once the disk is back the sync finishes by itself.
    const QString longSound =
        workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/3-SONS/MUSIQUE/Régie/ambiance.wav");
    ASSERT_TRUE(writeFile(longSound, QByteArray(100 * 1024 * 1024, 'a')));
    // A second card of the day imported here: the sync that follows its import carries the long sound too, rather
    // than the periodic one, five minutes away.
    LoopImage second(mountRoot + QStringLiteral("/EOS_R5_B"), QStringLiteral("EOS_R5_B"));
    ASSERT_TRUE(second.ok());
    CardOptions later;
    later.volumeName = QStringLiteral("EOS_R5_B");
    later.firstShot = QDateTime(QDate(2024, 5, 2), QTime(10, 0), QTimeZone::utc());
    makeCard(CardFamily::canonDcim, mountRoot, later);
    importCard(*app, QStringLiteral("EOS_R5_B"), 60000, 180000);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(goTo(window, {QStringLiteral("Suivi"), QStringLiteral("Tournage")}));
    ASSERT_TRUE(waitUntil(
        [&] {
          const std::optional<CopyProgress>& p = model.studio().progress();
          // In the middle of the long sound, most of it still to go.
          return model.studio().busy() && p && p->bytesDone > 0 && p->bytesTotal - p->bytesDone > 50 * 1024 * 1024;
        },
        kChildMs))
        << "the sync of the long sound did not start: " << shownTexts(&window);
    ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Postes et transferts")), "");
    raise(QStringLiteral("central.pulling"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("pull.done"))) << "the station's disk was not pulled out";
    EXPECT_TRUE(
        waitUntil([&] { return !labels(&window, QStringLiteral("disque du poste débranché")).isEmpty(); }, kCutMs))
        << "the sync to a pulled-out disk does not say so: " << shownTexts(&window);
    // Two more passes of the retry.
    QTest::qWait(12000);
    EXPECT_FALSE(labels(&window, QStringLiteral("disque du poste débranché")).isEmpty())
        << "the pulled-out disk is no longer said while it is out: " << shownTexts(&window);
    EXPECT_TRUE(labels(&window, QStringLiteral("A tous les fichiers")).isEmpty())
        << "a station whose disk is pulled out is said to have all the files: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-pulled"));
    raise(QStringLiteral("central.saw-pull"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("pull.healed"))) << "the station's disk was not plugged back";
    EXPECT_TRUE(waitUntil([&] { return !model.studio().busy() && !model.studio().message(); }, kCutMs))
        << "the disk is back but the sync did not take up the long sound: " << shownTexts(&window);
    shot(&window, QStringLiteral("central-pull-healed"));
  }

  // The station checks that a forged receipt marks nothing.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.forged-checked"))) << "the station did not check the forged receipt";
  raise(QStringLiteral("central.synced"));
  EXPECT_TRUE(awaitFlag(QStringLiteral("station.done"))) << "the station did not finish";

  app.reset();
}

// The editing station: its work disk, the central's shared folder found and taken with a click, the event joined
// as an editing station, a card of its own imported; the central's card shown, a forged receipt refused, the
// central's footage and editor folders received byte for byte.
void runStation() {
  QSettings().clear();
  const QString mountRoot = qEnvironmentVariable("VANTEL_ROAD_MOUNTS");
  // GVfs mounts its shares in the runtime folder, which the application counts as a mount root.
  MountRootsFor roots(mountRoot + QStringLiteral(":") + qEnvironmentVariable("XDG_RUNTIME_DIR") +
                      QStringLiteral("/gvfs"));
  LoopImage workDisk(mountRoot + QStringLiteral("/MONTAGE"), QStringLiteral("MONTAGE"), newUUID(), 200);
  ASSERT_TRUE(workDisk.ok()) << "the disk image could not be mounted";
  layOutProject(workDisk.mountPoint());
  if (::testing::Test::HasFatalFailure()) return;
  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  options[QStringLiteral("editorName")] = QStringLiteral("Montage 1");
  saveOptions(options);
  raise(QStringLiteral("station.disk-ready"));

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1400, 950);
  window.show();
  giveWorkRole(*app, QStringLiteral("MONTAGE"));
  if (::testing::Test::HasFatalFailure()) return;

  const std::optional<QByteArray> centralWork = awaitFlag(QStringLiteral("central.imported"));
  ASSERT_TRUE(centralWork) << "the central did not import its card";
  // The central's shared folder is mounted here; the window asks whether to use it, the user says yes.
  raise(QStringLiteral("station.wants-share"));
  const std::optional<QByteArray> sharePath = awaitFlag(QStringLiteral("station.share-mounted"));
  ASSERT_TRUE(sharePath) << "the central's share was not mounted";
  QMessageBox* question = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
          if (box->isVisible() && box->text() == QStringLiteral("Dossier partagé de l'ordinateur central trouvé"))
            question = box;
        return question != nullptr;
      },
      kFreshMs))
      << "the central's shared folder is not offered";
  shot(question, QStringLiteral("station-share-found"));
  QAbstractButton* use = nullptr;
  for (QAbstractButton* b : question->buttons())
    if (b->text() == QStringLiteral("Utiliser ce dossier")) use = b;
  ASSERT_NE(use, nullptr);
  QTest::mouseClick(use, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.share().folder().has_value(); }, 30000))
      << "the exchange folder is not reached through the share";
  const QString exchange = *model.share().folder();
  EXPECT_TRUE(exchange.startsWith(QString::fromUtf8(*sharePath))) << exchange.toStdString();

  ASSERT_TRUE(waitUntil([&] { return model.projectsModel().projects().contains(kProject); }, 60000));
  startEvent(*app, StationRole::monteur, QStringLiteral("MONTAGE"), std::nullopt, QStringLiteral("station-setup"));
  if (::testing::Test::HasFatalFailure()) return;
  const QString stationFile = exchange + QStringLiteral("/postes");
  ASSERT_TRUE(waitUntil([&] { return !QDir(stationFile).entryList({QStringLiteral("*.json")}).isEmpty(); }, kFreshMs))
      << "the station writes no station file";
  raise(QStringLiteral("station.joined"));

  // The central's state and its card, on this station's screen, while the central is alive.
  const std::optional<QByteArray> centralCard = awaitFlag(QStringLiteral("central.card"));
  ASSERT_TRUE(centralCard);
  ASSERT_TRUE(goTo(window, {QStringLiteral("Mon poste")})) << shownButtons(&window);
  EXPECT_TRUE(
      waitUntil([&] { return !labels(&window, QStringLiteral("Relié à l'ordinateur central « Régie »")).isEmpty(); },
                kFreshMs))
      << "the station does not show the central as linked: " << shownTexts(&window);
  QAbstractButton* detail = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        detail = button(&window, QStringLiteral("Détail : mes dossiers par dossier, copies, Resolve, cartes de "
                                                "l'événement"));
        return detail != nullptr;
      },
      kFreshMs))
      << "no detail on the station screen: " << shownTexts(&window);
  if (!detail->isChecked()) QTest::mouseClick(detail, Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !labels(&window, QString::fromUtf8(*centralCard)).isEmpty(); }, kFreshMs))
      << "the central's card " << centralCard->toStdString() << " is not shown on the station: " << shownTexts(&window);
  shot(&window, QStringLiteral("station-screen"));
  if (networkCut()) {
    ASSERT_TRUE(awaitFlag(QStringLiteral("central.saw-station"))) << "the central did not show the station";
    raise(QStringLiteral("station.wants-cut"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("cut.done"))) << "the network was not cut";
    EXPECT_TRUE(waitUntil(
        [&] {
          return !labels(&window, QStringLiteral("Ordinateur central muet depuis")).isEmpty() &&
                 labels(&window, QStringLiteral("Relié à l'ordinateur central")).isEmpty();
        },
        kCutMs))
        << "the station does not say the central is silent with the network cut: " << shownTexts(&window);
    shot(&window, QStringLiteral("station-cut"));
    raise(QStringLiteral("station.saw-cut"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("cut.healed"))) << "the network did not come back";
    EXPECT_TRUE(
        waitUntil([&] { return !labels(&window, QStringLiteral("Relié à l'ordinateur central « Régie »")).isEmpty(); },
                  kCutMs))
        << "the network is back but the station does not show the central linked again: " << shownTexts(&window);
    shot(&window, QStringLiteral("station-healed"));
  }
  if (diskFull()) {
    // The disk here filled in the middle of the central's copy: this window says the central cannot copy for lack
    // of room, and that no longer once room is made.
    ASSERT_TRUE(awaitFlag(QStringLiteral("full.done"))) << "the disk was not filled";
    const auto said = [&] {
      return !labels(&window, QStringLiteral("L'ordinateur central n'arrive pas à copier vers les postes")).isEmpty() &&
             !labels(&window, QStringLiteral("aura de la place")).isEmpty();
    };
    EXPECT_TRUE(waitUntil(said, kCutMs)) << "the station does not say its disk lacks room: " << shownTexts(&window);
    EXPECT_TRUE(labels(&window, QStringLiteral("J'ai tous les fichiers")).isEmpty())
        << "the station says it has all the files while the central's copy to it failed: " << shownTexts(&window);
    shot(&window, QStringLiteral("station-full"));
    raise(QStringLiteral("station.saw-full"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("full.healed"))) << "no room was made";
    EXPECT_TRUE(waitUntil([&] { return !said(); }, kCutMs))
        << "room is made but the station still says the central cannot copy: " << shownTexts(&window);
    shot(&window, QStringLiteral("station-full-healed"));
  }

  if (diskPulled()) {
    // Its disk pulled out in the middle of the central's copy to it: this window says the disk is gone and never
    // that every file is here.
    ASSERT_TRUE(awaitFlag(QStringLiteral("pull.done"))) << "the disk was not pulled out";
    EXPECT_TRUE(waitUntil(
        [&] {
          return !labels(&window, QStringLiteral("L'ordinateur central n'arrive pas à copier vers les postes"))
                      .isEmpty() &&
                 !labels(&window, QStringLiteral("disque du poste débranché")).isEmpty();
        },
        kCutMs))
        << "the station does not say its disk is pulled out: " << shownTexts(&window);
    EXPECT_TRUE(
        waitUntil([&] { return !labels(&window, QStringLiteral("Mon disque de travail est débranché")).isEmpty(); },
                  kFreshMs))
        << "the station's own screen does not say its disk is pulled out: " << shownTexts(&window);
    QTest::qWait(12000);
    EXPECT_TRUE(labels(&window, QStringLiteral("J'ai tous les fichiers")).isEmpty())
        << "the station says it has all the files while its disk is pulled out: " << shownTexts(&window);
    shot(&window, QStringLiteral("station-pulled"));
    raise(QStringLiteral("station.saw-pull"));
    ASSERT_TRUE(awaitFlag(QStringLiteral("pull.healed"))) << "the disk was not plugged back";
  }

  // A card of its own, imported onto its disk.
  LoopImage card(mountRoot + QStringLiteral("/A7S_M"), QStringLiteral("A7S_M"));
  ASSERT_TRUE(card.ok());
  CardOptions sony;
  sony.volumeName = QStringLiteral("A7S_M");
  makeCard(CardFamily::sonyXavc, mountRoot, sony);
  importCard(*app, QStringLiteral("A7S_M"), 60000, 180000);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(goTo(window, {QStringLiteral("Mon poste")}));
  const std::optional<QByteArray> backup = awaitFlag(QStringLiteral("central.backup"));
  ASSERT_TRUE(backup);
  const QString backupUUID = QString::fromUtf8(*backup);
  // The station's copies its library holds as verified on the central's backup disk, and those it holds at all.
  auto copies = [&](bool verified) {
    qint64 n = 0;
    model.db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare(
          "SELECT COUNT(*) FROM ingestFile f JOIN ingest i ON i.id = f.ingestID WHERE i.project = ? AND "
          "f.relativeTarget IS NOT NULL AND (? = 0 OR instr(',' || f.verifiedOn || ',', ',' || ? || ',') > 0)");
      q.bind(kProject, verified ? 1 : 0, backupUUID);
      if (q.step()) n = q.int64(0);
    });
    return n;
  };
  const QString stationProject = workDisk.mountPoint() + u'/' + kProject;
  const QStringList own = filesIn(stationProject + QStringLiteral("/2-RUSHS"));
  ASSERT_FALSE(own.isEmpty()) << "the station's card left nothing in 2-RUSHS";
  ASSERT_GT(copies(false), 0) << "the station's library holds no copy of its card";

  // The central's sync takes the station's card to its backup disk and writes its receipt: the station's card
  // turns green, verified on its own disk and at the central.
  const auto green = [&] {
    return std::any_of(model.events().cards().begin(), model.events().cards().end(),
                       [](const EventCard& c) { return c.state == EventCard::State::backup; });
  };
  EXPECT_TRUE(waitUntil([&] { return copies(true) > 0 && green(); }, networkCut() ? kChildMs : 240000))
      << "the central's receipt did not turn the station's card green: " << shownTexts(&window);
  shot(&window, QStringLiteral("station-green"));
  const qint64 verified = copies(true);

  // A receipt forged by hand: a disk the central does not publish as its backup, the right sizes, digests nobody
  // computed. It marks nothing.
  const std::optional<QByteArray> mirror = awaitFlag(QStringLiteral("central.mirror"));
  ASSERT_TRUE(mirror);
  BackupReceipt forged;
  forged.project = kProject;
  forged.disk = QString::fromUtf8(*mirror);
  forged.diskName = QStringLiteral("SECOURS");
  forged.updated = QDateTime::currentDateTimeUtc();
  for (const QString& rel : own)
    forged.files.insert(QStringLiteral("2-RUSHS/") + rel,
                        {QFileInfo(stationProject + QStringLiteral("/2-RUSHS/") + rel).size(), 0x1234});
  ASSERT_TRUE(QDir().mkpath(exchange + QStringLiteral("/recus")));
  ASSERT_TRUE(writeFile(exchange + QStringLiteral("/recus/") + kProject + QStringLiteral(".json"), forged.toJson()));
  // Three of the station's passes read it.
  QTest::qWait(16000);
  EXPECT_EQ(copies(true), verified) << "a forged receipt changed what is verified on the backup";
  qint64 onMirror = 0;
  model.db()->queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare(
        "SELECT COUNT(*) FROM ingestFile f JOIN ingest i ON i.id = f.ingestID WHERE i.project = ? AND "
        "instr(',' || f.verifiedOn || ',', ',' || ? || ',') > 0");
    q.bind(kProject, QString::fromUtf8(*mirror));
    if (q.step()) onMirror = q.int64(0);
  });
  EXPECT_EQ(onMirror, 0) << "a forged receipt marked copies as verified on a disk the central does not publish";
  shot(&window, QStringLiteral("station-forged"));
  raise(QStringLiteral("station.forged-checked"));

  // The central's sync: its footage and editor folders byte for byte.
  ASSERT_TRUE(awaitFlag(QStringLiteral("central.synced"))) << "the central did not sync";
  const QString centralProject = QString::fromUtf8(*centralWork);
  const QStringList shared = {QStringLiteral("2-RUSHS"), QStringLiteral("7-PHOTOS/BRUTES"), QStringLiteral("3-SONS")};
  EXPECT_TRUE(waitUntil([&] { return differences(centralProject, stationProject, shared).isEmpty(); },
                        networkCut() || diskFull() || diskPulled() ? kCutMs : 120000))
      << "not received byte for byte: " << differences(centralProject, stationProject, shared).join(u',').toStdString();
  shot(&window, QStringLiteral("station-received"));
  raise(QStringLiteral("station.done"));
  app.reset();
}

// --- The machine both computers run on: servers, mounts and the two processes.

struct Child {
  QString role;
  QString runtime;  // XDG_RUNTIME_DIR, where GVfs mounts its shares
  QString bus;
  qint64 busPid = 0;
  qint64 gvfsPid = 0;
  std::unique_ptr<QProcess> process;
  QString log;
};

QString sambaConfig(const QString& dir, const QString& host, const QString& share, const QString& path) {
  return QStringLiteral(
             "[global]\n"
             "  server role = standalone server\n"
             "  smb ports = 445\n"
             "  interfaces = %1\n"
             "  bind interfaces only = yes\n"
             "  private dir = %2\n  lock directory = %2\n  state directory = %2\n"
             "  cache directory = %2\n  pid directory = %2\n"
             "  log file = %2/log.%m\n"
             "  map to guest = never\n"
             "  passdb backend = tdbsam:%2/passdb.tdb\n"
             "  server min protocol = SMB3\n"
             "[%3]\n  path = %4\n  read only = no\n  valid users = %5\n  force user = root\n"
             // As the sharing helper opens a share: each write on the disk before it is answered.
             "  strict sync = yes\n  sync always = yes\n")
      .arg(host, dir, share, path, kUser);
}

// smbd serving one folder at that address; its pid, 0 when it did not start.
qint64 startSamba(const QString& dir, const QString& host, const QString& share, const QString& path) {
  const QString conf = dir + QStringLiteral("/smb.conf");
  if (!writeFile(conf, sambaConfig(dir, host, share, path).toUtf8())) return 0;
  QProcess password;
  password.start(QStringLiteral("smbpasswd"),
                 {QStringLiteral("-c"), conf, QStringLiteral("-s"), QStringLiteral("-a"), kUser});
  password.waitForStarted(10000);
  password.write((kPassword + u'\n' + kPassword + u'\n').toUtf8());
  password.closeWriteChannel();
  if (!password.waitForFinished(30000) || password.exitCode() != 0) {
    ADD_FAILURE() << "smbpasswd: " << password.readAll().toStdString();
    return 0;
  }
  QProcess smbd;
  smbd.setProgram(QStringLiteral("smbd"));
  smbd.setArguments({QStringLiteral("-F"), QStringLiteral("--no-process-group"), QStringLiteral("-s"), conf});
  smbd.setWorkingDirectory(dir);
  smbd.setStandardOutputFile(dir + QStringLiteral("/smbd.out"));
  smbd.setStandardErrorFile(dir + QStringLiteral("/smbd.out"));
  qint64 pid = 0;
  if (!smbd.startDetached(&pid)) return 0;
  // Up once it answers.
  QByteArray answer;
  const bool up = waitUntil(
      [&] {
        answer.clear();
        return runProgram(QStringLiteral("smbclient"),
                          {QStringLiteral("//") + host + u'/' + share, QStringLiteral("-U"), kUser + u'%' + kPassword,
                           QStringLiteral("-c"), QStringLiteral("ls")},
                          &answer, 10000) == 0;
      },
      90000);
  if (up) return pid;
  ::kill(pid_t(pid), SIGTERM);
  ADD_FAILURE() << "smbd on " << host.toStdString() << " does not answer: " << answer.toStdString() << "\n"
                << readFile(dir + QStringLiteral("/smbd.out")).right(4000).toStdString();
  return 0;
}

// The session bus and gvfsd of one computer.
bool startGvfs(Child& child) {
  QDir().mkpath(child.runtime);
  QFile::setPermissions(child.runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"), vantel::test::sessionBusArgs()
                                               << QStringLiteral("--fork") << QStringLiteral("--print-address=1")
                                               << QStringLiteral("--print-pid=1"));
  if (!bus.waitForFinished(30000) || bus.exitCode() != 0) return false;
  const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
  if (lines.size() < 2) return false;
  child.bus = QString::fromUtf8(lines[0].trimmed());
  child.busPid = lines[1].trimmed().toLongLong();
  QProcess gvfs;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), child.runtime);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), child.bus);
  gvfs.setProcessEnvironment(env);
  gvfs.setProgram(QStringLiteral("/usr/libexec/gvfsd"));
  gvfs.setArguments({QStringLiteral("--replace")});
  gvfs.setStandardOutputFile(child.runtime + QStringLiteral("/../gvfsd.log"));
  gvfs.setStandardErrorFile(child.runtime + QStringLiteral("/../gvfsd.log"));
  if (!gvfs.startDetached(&child.gvfsPid)) return false;
  return true;
}

// Mounts a share for one computer: mount.cifs under its mount root when the kernel has CIFS, else GVfs in its own
// session. The folder the share is reached at; empty when neither worked.
QString mountShare(Child& child, const QString& mountRoot, const QString& host, const QString& share) {
  QString point = mountRoot + u'/' + share;
  QDir().mkpath(point);
  QByteArray out;
  if (runProgram(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("cifs"), QStringLiteral("//") + host + u'/' + share, point,
                  QStringLiteral("-o"), QStringLiteral("username=%1,password=%2,vers=3.0").arg(kUser, kPassword)},
                 &out, 30000) == 0)
    return point;
  QDir().rmdir(point);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), child.runtime);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), child.bus);
  const QString folder =
      child.runtime + QStringLiteral("/gvfs/smb-share:server=%1,share=%2,user=%3").arg(host, share, kUser);
  // A smbd that has just answered its first listing may still drop a new session on a loaded machine ("Network
  // dropped connection on reset"): tried again, as a crew would.
  QByteArray said;
  bool mounted = false;
  for (int attempt = 0; attempt < 3 && !mounted; ++attempt) {
    if (attempt > 0) QThread::sleep(2);
    QProcess gio;
    gio.setProcessEnvironment(env);
    gio.setProcessChannelMode(QProcess::MergedChannels);
    gio.start(QStringLiteral("gio"),
              {QStringLiteral("mount"), QStringLiteral("smb://%1@%2/%3").arg(kUser, host, share)});
    gio.waitForStarted(10000);
    gio.write(QStringLiteral("WORKGROUP\n%1\n").arg(kPassword).toUtf8());
    gio.closeWriteChannel();
    mounted = gio.waitForFinished(30000) && gio.exitCode() == 0;
    if (!mounted) {
      gio.kill();
      gio.waitForFinished(5000);
    }
    said += gio.readAll();
    if (!mounted && QFileInfo(folder).isDir()) mounted = true;  // taken despite what gio said
  }
  if (!mounted) {
    ADD_FAILURE() << "gio mount of " << share.toStdString() << ": " << out.toStdString() << said.toStdString();
    return {};
  }
  // gio returns once GVfs has the share; its FUSE folder may show it a moment later on a busy machine.
  if (!waitUntil([&] { return QFileInfo(folder).isDir(); }, 15000)) {
    ADD_FAILURE() << "the share " << share.toStdString() << " is mounted in GVfs but not shown at "
                  << folder.toStdString();
    return {};
  }
  return folder;
}

// A file replaced by a rename over it, as the exchange's writers do, seen whole through the share.
void expectRenameOverExisting(const QString& mounted, const QString& served) {
  ASSERT_TRUE(writeFile(mounted + QStringLiteral("/essai.json"), "{\"v\":1}"));
  ASSERT_TRUE(writeFile(mounted + QStringLiteral("/essai.json.tmp"), "{\"v\":2}"));
  QFile::remove(mounted + QStringLiteral("/essai.json.tmp~"));
  ASSERT_EQ(::rename(QFile::encodeName(mounted + QStringLiteral("/essai.json.tmp")).constData(),
                     QFile::encodeName(mounted + QStringLiteral("/essai.json")).constData()),
            0)
      << "rename over an existing file fails on " << mounted.toStdString() << ": " << strerror(errno);
  EXPECT_EQ(readFile(served + QStringLiteral("/essai.json")), "{\"v\":2}");
  QFile::remove(mounted + QStringLiteral("/essai.json"));
}

void stopProcess(qint64 pid) {
  if (pid > 0) ::kill(pid_t(pid), SIGTERM);
}

// The helpers smbd started for a configuration of this test (samba-dcerpcd and its daemons outlive smbd).
void stopSambaHelpers(const QString& conf) {
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 id = pid.toLongLong(&number);
    if (number &&
        readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline")).contains(QFile::encodeName(conf)))
      stopProcess(id);
  }
}

// The ids of the processes running now.
QList<pid_t> processes() {
  QList<pid_t> out;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t pid = pid_t(name.toInt(&number));
    if (number) out << pid;
  }
  return out;
}

pid_t parentOf(pid_t pid) {
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
  const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// The id of the mount a process's folder or open file is on, -1 when there is none. Read from an O_PATH handle's
// fdinfo, which asks nothing of the file system: a share that stopped answering would hold a stat.
int mountIdOf(const QString& link) {
  const int fd = ::open(QFile::encodeName(link).constData(), O_PATH | O_CLOEXEC);
  if (fd < 0) return -1;
  int id = -1;
  for (const QByteArray& line : readFile(QStringLiteral("/proc/self/fdinfo/%1").arg(fd)).split('\n'))
    if (line.startsWith("mnt_id:")) id = line.mid(7).trimmed().toInt();
  ::close(fd);
  return id;
}

// The mount at that folder, -1 when nothing is mounted there.
int mountAt(const QString& folder) {
  int id = -1;
  for (const QByteArray& line : readFile(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() > 4 && QFile::decodeName(fields[4]) == folder) id = fields[0].toInt();
  }
  return id;
}

// The processes whose folder, root, open files or mapped files are on that mount, a lazily unmounted one included.
QList<pid_t> holdersOf(int mountId) {
  QList<pid_t> out;
  const pid_t self = ::getpid();
  for (const pid_t pid : processes()) {
    if (pid == self) continue;
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    QStringList links{dir + QStringLiteral("/cwd"), dir + QStringLiteral("/root")};
    for (const char* sub : {"/fd", "/map_files"})
      for (const QString& entry : QDir(dir + QLatin1String(sub)).entryList(QDir::System | QDir::NoDotAndDotDot))
        links << dir + QLatin1String(sub) + u'/' + entry;
    if (std::any_of(links.cbegin(), links.cend(), [&](const QString& l) { return mountIdOf(l) == mountId; }))
      out << pid;
  }
  return out;
}

// Those of the processes whose folder or an open file is that very folder, by device and inode (the share's
// processes, whose files are all on local disks).
QList<pid_t> holdingFolder(const QList<pid_t>& among, dev_t device, ino_t inode) {
  QList<pid_t> out;
  for (const pid_t pid : among) {
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    QStringList links{dir + QStringLiteral("/cwd")};
    for (const QString& entry : QDir(dir + QStringLiteral("/fd")).entryList(QDir::System | QDir::NoDotAndDotDot))
      links << dir + QStringLiteral("/fd/") + entry;
    if (std::any_of(links.cbegin(), links.cend(), [&](const QString& l) {
          struct stat s {};
          return ::stat(QFile::encodeName(l).constData(), &s) == 0 && s.st_dev == device && s.st_ino == inode;
        }))
      out << pid;
  }
  return out;
}

QString commandOf(pid_t pid) {
  return QString::fromUtf8(readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ').trimmed());
}

// A disk pulled out: every later call on its file system fails, whoever makes it and whatever file or folder of it
// was open, as on a USB disk gone (the journal is not written: mounted again, it is replayed). Empty, or why not.
QString shutDown(const QString& mountPoint) {
  constexpr unsigned long kShutdown = _IOR('X', 125, __u32);
  __u32 noLogFlush = 0x2;
  const int fd = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return QString::fromLocal8Bit(strerror(errno));
  const bool done = ::ioctl(fd, kShutdown, &noLogFlush) == 0;
  const QString why = done ? QString() : QString::fromLocal8Bit(strerror(errno));
  ::close(fd);
  return why;
}

// Inside the test's own namespaces: the servers, the sessions, the two computers, and the mounts they ask for.
void coordinate() {
  // This home's own watcher ends with the namespace before it could take the home away: the test that started this
  // run does it, from where it is noted.
  if (const QString note = qEnvironmentVariable("VANTEL_ROAD_MACHINE_HOME"); !note.isEmpty())
    writeFile(note, QFile::encodeName(tempHome()));
  const QString stationClock = qEnvironmentVariable("VANTEL_ROAD_STATION_CLOCK");
  ASSERT_EQ(runProgram(QStringLiteral("ip"),
                       {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}),
            0);
  ASSERT_EQ(runProgram(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"), kStationHost + "/8",
                                              QStringLiteral("dev"), QStringLiteral("lo")}),
            0);
  // The share's account is made in an /etc of this namespace's own, an overlay gone with it: the machine's /etc
  // stays as it was.
  const QString etcLayers = makeTempDir(QStringLiteral("etc"));
  ASSERT_TRUE(QDir().mkpath(etcLayers + QStringLiteral("/haut")) &&
              QDir().mkpath(etcLayers + QStringLiteral("/travail")));
  ASSERT_EQ(runProgram(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("overlay"), QStringLiteral("overlay"),
                        QStringLiteral("-o"),
                        QStringLiteral("lowerdir=/etc,upperdir=%1/haut,workdir=%1/travail").arg(etcLayers),
                        QStringLiteral("/etc")}),
            0);
  QByteArray out;
  if (runProgram(QStringLiteral("id"), {kUser}) != 0) {
    ASSERT_EQ(runProgram(QStringLiteral("useradd"),
                         {QStringLiteral("-M"), QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"), kUser},
                         &out),
              0)
        << out.toStdString();
  }

  const QString base = makeTempDir(QStringLiteral("stations"));
  const QString road = base + QStringLiteral("/road");
  const QString shared = base + QStringLiteral("/central-partage");
  const QString centralMounts = base + QStringLiteral("/central-media");
  const QString stationMounts = base + QStringLiteral("/station-media");
  for (const QString& d : {road, shared, centralMounts, stationMounts}) ASSERT_TRUE(QDir().mkpath(d));
  qputenv("VANTEL_ROAD_DIR", road.toUtf8());

  const QString centralSamba = base + QStringLiteral("/samba-central");
  const QString stationSamba = base + QStringLiteral("/samba-station");
  // The station's disk is mounted there later; smbd wants the folder now.
  for (const QString& d : {centralSamba, stationSamba, stationMounts + QStringLiteral("/MONTAGE")}) QDir().mkpath(d);
  const qint64 smbCentral = startSamba(centralSamba, kCentralHost, kShareName, shared);
  const qint64 smbStation = startSamba(stationSamba, kStationHost, kDiskShareName, stationMounts + "/MONTAGE");
  Child central;
  central.role = QStringLiteral("central");
  central.runtime = base + QStringLiteral("/central-run/xdg");
  Child station;
  station.role = QStringLiteral("station");
  station.runtime = base + QStringLiteral("/station-run/xdg");
  // However this ends, a failed check included, the two computers, their sessions and the servers are stopped.
  const auto stopAll = qScopeGuard([&] {
    for (Child* c : {&central, &station}) {
      if (c->process && c->process->state() != QProcess::NotRunning) {
        c->process->kill();
        c->process->waitForFinished(10000);
      }
      if (c->busPid == 0) continue;
      runProgram(QStringLiteral("fusermount"), {QStringLiteral("-u"), c->runtime + QStringLiteral("/gvfs")});
      stopProcess(c->gvfsPid);
      stopProcess(c->busPid);
    }
    runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), centralMounts + u'/' + kDiskShareName});
    runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), stationMounts + u'/' + kShareName});
    stopProcess(smbCentral);
    stopProcess(smbStation);
    for (const QString& dir : {centralSamba, stationSamba}) stopSambaHelpers(dir + QStringLiteral("/smb.conf"));
  });
  ASSERT_TRUE(smbCentral && smbStation) << "smbd did not start on loopback";
  for (Child* c : {&central, &station})
    ASSERT_TRUE(startGvfs(*c)) << "no session bus or gvfsd for the " << c->role.toStdString();

  auto launch = [&](Child& c, const QString& mounts, const QString& test) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), c.runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), c.bus);
    env.insert(QStringLiteral("VANTEL_ROAD_DIR"), road);
    env.insert(QStringLiteral("VANTEL_ROAD_MOUNTS"), mounts);
    env.insert(QStringLiteral("VANTEL_ROAD_SHARED"), shared);
    env.insert(QStringLiteral("VANTEL_SHOTS_DIR"), vantel::test::screenshotsFolder(QStringLiteral("shots")));
    env.remove(QStringLiteral("VANTEL_ROAD_STATION_CLOCK"));
    // The station's computer with a clock of its own (libfaketime's offset form, "+7m"); the central and the
    // servers keep the machine's.
    if (&c == &station && !stationClock.isEmpty()) {
      env.insert(QStringLiteral("LD_PRELOAD"), kFakeTime);
      env.insert(QStringLiteral("FAKETIME"), stationClock);
      env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
      // Under AddressSanitizer the preloaded clock comes before its runtime, which it refuses unless told; the leak
      // check at exit then takes Qt's threads for leaks, the other roads check the same code for them.
      const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
      env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':') +
                                                     QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
    }
    c.log = base + u'/' + c.role + QStringLiteral(".log");
    c.process = std::make_unique<QProcess>();
    c.process->setProcessEnvironment(env);
    c.process->setProcessChannelMode(QProcess::MergedChannels);
    c.process->setStandardOutputFile(c.log);
    c.process->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=EventStationsRoad.DISABLED_") + test});
  };
  launch(central, centralMounts, QStringLiteral("Central"));
  launch(station, stationMounts, QStringLiteral("Station"));

  QString stationShare, centralDisk;
  QElapsedTimer clock;
  clock.start();
  bool stuck = false;
  // The cut: packets to either computer's address vanish, as on a pulled cable; the local table is looked up after.
  QElapsedTimer cutFor;
  bool healed = false;
  bool cutCopy = false;
  const auto route = [](const QStringList& args) { return runProgram(QStringLiteral("ip"), args) == 0; };
  const auto heal = [&] {
    healed = true;
    for (const QString& host : {kCentralHost, kStationHost})
      route({QStringLiteral("rule"), QStringLiteral("del"), QStringLiteral("pref"), QStringLiteral("10"),
             QStringLiteral("to"), host, QStringLiteral("blackhole")});
    writeFile(road + (cutCopy ? QStringLiteral("/cut2.healed") : QStringLiteral("/cut.healed")), "1");
  };
  QElapsedTimer filler;
  bool roomMade = false;
  const auto makeRoom = [&] {
    roomMade = true;
    for (const QString& f : QDir(stationMounts + QStringLiteral("/MONTAGE")).entryList({QStringLiteral("plein-*.bin")}))
      QFile::remove(stationMounts + QStringLiteral("/MONTAGE/") + f);
    writeFile(road + QStringLiteral("/full.healed"), "1");
  };
  QElapsedTimer puller;
  bool pluggedBack = false;
  QString pulledDevice, pulledImage;
  int heldDevice = -1;  // the pulled disk's loop device, kept so that it is the same disk that comes back
  // The station's smbd's own processes, its connections among them.
  const auto shareProcesses = [&] {
    QList<pid_t> out;
    for (const pid_t pid : processes())
      if (parentOf(pid) == pid_t(smbStation)) out << pid;
    return out;
  };
  // A connection made while the disk was out sees the empty folder below the disk mounted again. Ended, with those
  // given, connections are made again by the central as after a network cut, on the folder as it is.
  const auto endShareConnections = [&](const QList<pid_t>& also) {
    QByteArray listing;
    EXPECT_EQ(runProgram(QStringLiteral("smbstatus"),
                         {QStringLiteral("-s"), stationSamba + QStringLiteral("/smb.conf"), QStringLiteral("-p")},
                         &listing, 30000),
              0)
        << listing.toStdString();
    QList<pid_t> ended = also;
    for (const QByteArray& line : listing.split('\n')) {
      bool number = false;
      const qint64 pid = line.simplified().split(' ').value(0).toLongLong(&number);
      if (number && pid > 1 && pid != smbStation) ended << pid_t(pid);
    }
    for (const pid_t pid : ended) ::kill(pid, SIGTERM);
  };
  const auto pull = [&] {
    const QString disk = stationMounts + QStringLiteral("/MONTAGE");
    const int mount = mountAt(disk);
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/mounts")).split('\n')) {
      const QList<QByteArray> fields = line.split(' ');
      if (fields.size() > 1 && QFile::decodeName(fields[1]) == disk) pulledDevice = QFile::decodeName(fields[0]);
    }
    const QString device = QFileInfo(pulledDevice).fileName();
    pulledImage = QString::fromUtf8(
        readFile(QStringLiteral("/sys/block/") + device + QStringLiteral("/loop/backing_file")).trimmed());
    EXPECT_FALSE(pulledImage.isEmpty()) << "the station's disk is no loop image: " << pulledDevice.toStdString();
    // Mounted with -o loop, the device goes with the file system's last user: held, the disk plugged back is the
    // same device.
    heldDevice = ::open(QFile::encodeName(pulledDevice).constData(), O_RDONLY | O_CLOEXEC);
    const QString why = shutDown(disk);
    EXPECT_TRUE(why.isEmpty()) << "the station's disk could not be shut down: " << why.toStdString();
    EXPECT_EQ(runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), disk}), 0) << "the disk stays plugged";
    // The file system lives on while a process holds a folder or a file of it, and the same device mounted again
    // would bring it back shut down: the share's connections that hold it are ended (the central makes new ones on
    // the empty folder), and nothing else may hold it.
    QElapsedTimer held;
    held.start();
    QList<pid_t> holding;
    const QString alive = QStringLiteral("/sys/fs/ext4/") + device;
    while (!(holding = holdersOf(mount)).isEmpty() || QFileInfo::exists(alive)) {
      if (held.elapsed() > 60000) break;
      const QList<pid_t> share = shareProcesses();
      for (const pid_t pid : holding)
        if (share.contains(pid)) ::kill(pid, held.elapsed() > 10000 ? SIGKILL : SIGTERM);
      QTest::qWait(200);
    }
    QStringList by;
    for (const pid_t pid : holding) by << QString::number(pid) + u' ' + commandOf(pid);
    EXPECT_TRUE(holding.isEmpty() && !QFileInfo::exists(alive))
        << "the pulled disk's file system stays in use, by: " << by.join(QStringLiteral("; ")).toStdString();
    writeFile(road + QStringLiteral("/pull.done"), "1");
  };
  const auto plugBack = [&] {
    pluggedBack = true;
    const QString disk = stationMounts + QStringLiteral("/MONTAGE");
    // While the disk was out, the share served the empty folder it was mounted on: the computer's own disk.
    EXPECT_EQ(filesIn(disk), QStringList()) << "files were written on the station's own disk with its disk out";
    struct stat bare {};
    ::stat(QFile::encodeName(disk).constData(), &bare);
    // The same disk again: its loop device when it is still there, else its image. Its journal is replayed.
    const bool again =
        (QFileInfo::exists(QStringLiteral("/sys/block/") + QFileInfo(pulledDevice).fileName() +
                           QStringLiteral("/loop/backing_file")) &&
         runProgram(QStringLiteral("mount"), {pulledDevice, disk}) == 0) ||
        runProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), pulledImage, disk}) == 0;
    EXPECT_TRUE(again) << "the station's disk could not be plugged back";
    if (heldDevice >= 0) ::close(heldDevice);
    heldDevice = -1;
    endShareConnections(holdingFolder(shareProcesses(), bare.st_dev, bare.st_ino));
    writeFile(road + QStringLiteral("/pull.healed"), "1");
  };
  while (central.process->state() != QProcess::NotRunning || station.process->state() != QProcess::NotRunning) {
    if (!cutFor.isValid() && QFileInfo::exists(road + QStringLiteral("/station.wants-cut"))) {
      cutFor.start();
      bool cut = route({QStringLiteral("rule"), QStringLiteral("add"), QStringLiteral("pref"), QStringLiteral("100"),
                        QStringLiteral("lookup"), QStringLiteral("local")}) &&
                 route({QStringLiteral("rule"), QStringLiteral("del"), QStringLiteral("pref"), QStringLiteral("0")});
      for (const QString& host : {kCentralHost, kStationHost})
        cut = cut && route({QStringLiteral("rule"), QStringLiteral("add"), QStringLiteral("pref"), QStringLiteral("10"),
                            QStringLiteral("to"), host, QStringLiteral("blackhole")});
      EXPECT_TRUE(cut) << "the network could not be cut";
      writeFile(road + QStringLiteral("/cut.done"), "1");
    }
    // The second cut, in the middle of the central's copy to the station's disk.
    if (healed && !cutCopy && QFileInfo::exists(road + QStringLiteral("/central.copying"))) {
      cutCopy = true;
      healed = false;
      cutFor.start();
      bool cut = true;
      for (const QString& host : {kCentralHost, kStationHost})
        cut = cut && route({QStringLiteral("rule"), QStringLiteral("add"), QStringLiteral("pref"), QStringLiteral("10"),
                            QStringLiteral("to"), host, QStringLiteral("blackhole")});
      EXPECT_TRUE(cut) << "the network could not be cut";
      writeFile(road + QStringLiteral("/cut2.done"), "1");
    }
    if (cutCopy && !healed &&
        (QFileInfo::exists(road + QStringLiteral("/central.saw-cut2")) || cutFor.elapsed() > kCutMs + 30000))
      heal();
    if (cutFor.isValid() && !healed && !cutCopy &&
        ((QFileInfo::exists(road + QStringLiteral("/station.saw-cut")) &&
          QFileInfo::exists(road + QStringLiteral("/central.saw-cut"))) ||
         cutFor.elapsed() > kCutMs + 30000))
      heal();
    // Another program fills the station's disk in the middle of the central's copy to it, and frees it again.
    if (!filler.isValid() && QFileInfo::exists(road + QStringLiteral("/central.filling"))) {
      filler.start();
      const QString disk = stationMounts + QStringLiteral("/MONTAGE");
      // All the blocks root may take (ext4 keeps a few back even from root, so the room said never reaches 0): full
      // once a small new file gets no room. The central writes there meanwhile, so the room read may be gone when
      // it is asked for: then less is asked.
      bool full = false;
      for (int i = 0; i < 200 && !full; ++i) {
        struct statvfs room {};
        if (::statvfs(QFile::encodeName(disk).constData(), &room) != 0) break;
        const qint64 left = qint64(room.f_bfree) * qint64(room.f_frsize);
        for (qint64 ask = left - 32 * 1024; ask >= 32 * 1024; ask /= 2)
          if (runProgram(QStringLiteral("fallocate"), {QStringLiteral("-l"), QString::number(ask),
                                                       disk + QStringLiteral("/plein-%1-%2.bin").arg(i).arg(ask)}) == 0)
            break;
        full = runProgram(QStringLiteral("fallocate"), {QStringLiteral("-l"), QStringLiteral("64K"),
                                                        disk + QStringLiteral("/plein-fin-%1.bin").arg(i)}) != 0;
      }
      EXPECT_TRUE(full) << "the station's disk could not be filled";
      writeFile(road + QStringLiteral("/full.done"), "1");
    }
    if (filler.isValid() && !roomMade &&
        ((QFileInfo::exists(road + QStringLiteral("/central.saw-full")) &&
          QFileInfo::exists(road + QStringLiteral("/station.saw-full"))) ||
         filler.elapsed() > kCutMs + 30000))
      makeRoom();
    // The station's disk pulled out in the middle of the central's copy to it, and plugged back.
    if (!puller.isValid() && QFileInfo::exists(road + QStringLiteral("/central.pulling"))) {
      puller.start();
      pull();
    }
    if (puller.isValid() && !pluggedBack &&
        ((QFileInfo::exists(road + QStringLiteral("/central.saw-pull")) &&
          QFileInfo::exists(road + QStringLiteral("/station.saw-pull"))) ||
         puller.elapsed() > kCutMs + 30000))
      plugBack();
    if (clock.elapsed() >
        kChildMs + (cutFor.isValid() || filler.isValid() || puller.isValid() ? 3 * kCutMs : 0) + 60000) {
      stuck = true;
      break;
    }
    QTest::qWait(200);
    if (stationShare.isEmpty() && QFileInfo::exists(road + QStringLiteral("/station.wants-share"))) {
      stationShare = mountShare(station, stationMounts, kCentralHost, kShareName);
      if (stationShare.isEmpty()) break;
      expectRenameOverExisting(stationShare, shared);
      writeFile(road + QStringLiteral("/station.share-mounted"), stationShare.toUtf8());
    }
    if (centralDisk.isEmpty() && QFileInfo::exists(road + QStringLiteral("/central.wants-disk"))) {
      centralDisk = mountShare(central, centralMounts, kStationHost, kDiskShareName);
      if (centralDisk.isEmpty()) break;
      writeFile(road + QStringLiteral("/central.disk-mounted"), centralDisk.toUtf8());
    }
    // One computer failed: the other stops waiting for it.
    for (const Child* c : {&central, &station})
      if (c->process->state() == QProcess::NotRunning && c->process->exitCode() != 0)
        writeFile(road + QStringLiteral("/abort"), c->role.toUtf8());
  }
  writeFile(road + QStringLiteral("/abort"), "coordinator");
  if (cutFor.isValid() && !healed) heal();
  if (filler.isValid() && !roomMade) makeRoom();
  if (puller.isValid() && !pluggedBack) plugBack();
  for (Child* c : {&central, &station}) {
    c->process->waitForFinished(30000);
    const bool ok = c->process->state() == QProcess::NotRunning && c->process->exitStatus() == QProcess::NormalExit &&
                    c->process->exitCode() == 0;
    EXPECT_TRUE(ok) << "the " << c->role.toStdString() << " failed:\n" << readFile(c->log).right(20000).toStdString();
  }
  EXPECT_FALSE(stuck) << "the two computers did not finish in time";
}

// The whole road in namespaces of its own; `stationClock` puts the station's clock off the central's.
void twoComputers(const QString& stationClock) {
  ASSERT_TRUE(isRoot()) << "the two computers' test needs root (loop disks, namespaces, smbd)";
  for (const QString& program :
       {QStringLiteral("smbd"), QStringLiteral("smbpasswd"), QStringLiteral("smbclient"), QStringLiteral("gio"),
        QStringLiteral("dbus-daemon"), QStringLiteral("unshare"), QStringLiteral("setpriv"), QStringLiteral("ip")})
    ASSERT_FALSE(
        QStandardPaths::findExecutable(program).isEmpty() &&
        QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
        << program.toStdString() << " is missing (scripts/install-deps installs it)";
  ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/libexec/gvfsd"))) << "gvfsd is missing (gvfs-backends)";
  const auto hostHasTheAccount = [] {
    return ('\n' + readFile(QStringLiteral("/etc/passwd"))).contains('\n' + kUser.toUtf8() + ':');
  };
  const bool hostHadIt = hostHasTheAccount();
  qputenv("VANTEL_ROAD_STATION_CLOCK", stationClock.toUtf8());
  const QString homeNote = makeTempDir(QStringLiteral("machine")) + QStringLiteral("/home");
  qputenv("VANTEL_ROAD_MACHINE_HOME", QFile::encodeName(homeNote));
  QByteArray out;
  // In a process namespace of its own, whose first process is a shell: it reaps what is left orphaned, and its end
  // (the machine's run done, failed or killed, or this test killed) ends every server, session and computer left.
  // unshare holds back SIGTERM while it waits, so the parent-death signal that ends it with this test is SIGKILL.
  const int rc = runProgram(QStringLiteral("setpriv"),
                            {QStringLiteral("--pdeathsig"), QStringLiteral("KILL"), QStringLiteral("unshare"),
                             QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--pid"),
                             QStringLiteral("--fork"), QStringLiteral("--kill-child"), QStringLiteral("--mount-proc"),
                             QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("/bin/sh"),
                             QStringLiteral("-c"), QStringLiteral("\"$@\" & wait $!"), QStringLiteral("sh"),
                             QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
                             QStringLiteral("--gtest_filter=EventStationsRoad.DISABLED_Machine")},
                            &out, kChildMs + (networkCut() || diskFull() || diskPulled() ? 3 * kCutMs : 0) + 150000);
  qunsetenv("VANTEL_ROAD_STATION_CLOCK");
  qunsetenv("VANTEL_ROAD_MACHINE_HOME");
  // The namespace is gone, and every mount it held with it.
  if (const QByteArray home = readFile(homeNote); !qEnvironmentVariableIsSet("VANTEL_KEEP_TEST_HOME") &&
                                                  home.startsWith("/tmp/vantel-test-") && !home.contains("/..") &&
                                                  QFileInfo(QFile::decodeName(home)).isDir()) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(home.toStdString()), ignored);
  }
  EXPECT_EQ(rc, 0) << out.right(40000).toStdString();
  EXPECT_EQ(hostHasTheAccount(), hostHadIt) << "the share's account was made in this machine's /etc";
}

}  // namespace

TEST(EventStationsRoad, ACentralAndAnEditingStationOverARealSambaShare) { twoComputers({}); }

// The same road with the station's clock seven minutes ahead of the central's, as a laptop set by hand: the station
// still shows the central linked, the central's receipt still turns the station's card green, and the central still
// sees the station.
TEST(EventStationsRoad, AnEditingStationWhoseClockIsSevenMinutesAhead) {
  ASSERT_TRUE(QFileInfo::exists(kFakeTime)) << "libfaketime is missing (faketime)";
  twoComputers(QStringLiteral("+7m"));
}

// The network between the central and the station cut once both show each other: each says so in its window, the
// central that the station is no longer connected and the station that the central is silent, and once the
// network is back each shows the other again by itself, and the shoot goes on to the station's card turned green
// and the central's footage received.
TEST(EventStationsRoad, TheNetworkCutBetweenTheTwoComputersAndBack) {
  qputenv("VANTEL_ROAD_CUT", "1");
  twoComputers({});
  qunsetenv("VANTEL_ROAD_CUT");
}

// The station's disk filled by another program in the middle of the central's copy to it: each window says the
// station's disk lacks room (not that it is gone), and once room is made the sync finishes by itself and the
// central's footage is received.
TEST(EventStationsRoad, TheStationsDiskFillsUpWhileItReceives) {
  qputenv("VANTEL_ROAD_FULL", "1");
  twoComputers({});
  qunsetenv("VANTEL_ROAD_FULL");
}

// The station's disk pulled out in the middle of the central's copy to it, and plugged back: while it is out the
// central writes nothing on the station computer's own disk, neither window says the station has every file, the
// station's says its disk is gone, and once it is back the sync finishes by itself and the footage is received.
TEST(EventStationsRoad, TheStationsDiskPulledOutWhileItReceives) {
  qputenv("VANTEL_ROAD_PULL", "1");
  twoComputers({});
  qunsetenv("VANTEL_ROAD_PULL");
}

// The parts the test above runs in processes of their own.
TEST(EventStationsRoad, DISABLED_Machine) { coordinate(); }
TEST(EventStationsRoad, DISABLED_Central) { runCentral(); }
TEST(EventStationsRoad, DISABLED_Station) { runStation(); }
