// The editing station's screen on a real model: the central's status as the share holds it, the footage counted on
// the work disk, the copies, the editor's folders, Resolve, the cards and the way out, through the screen's widgets.
#include "app/editing/resolve_server.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/model/cards_model.h"
#include "app/model/imports_model.h"
#include "app/model/window_model.h"
#include "app/screens/event/station_view.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/monitoring/poste_board.h"
#include "app/screens/shell/elided_label.h"
#include "common/french_dates.h"
#include "core/events/event_manifest.h"
#include "tests/support/unchangeable_folder.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Puts an event status into the station's share, lets the screen take it in, and reads the labels,
// dots and rows that result. Most tests hand the status over directly with publish; a few write
// files into a temporary exchange folder and run a pass of the share by hand with tick. A clock
// held by the fixture decides how old a status is, so ages are set and not waited for. The event
// must be active before the screen is built, and counts of the work disk arrive later, which is
// why the tests wait on conditions and settle between turns.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace TransferTexts;
using vantel::test::waitUntil;

// The accent is wanted: the name ends up in folder names on the disk and, in capitals, in the
// station's title.
const QString kEditor = QStringLiteral("Léa");

// A missing widget gives an invalid colour, so a wrong name fails the comparison instead of
// crashing the run.
QColor colourOf(const QWidget* w) { return w ? w->property("colour").value<QColor>() : QColor(); }
QColor textColour(const QLabel* l) { return l ? l->palette().color(QPalette::WindowText) : QColor(); }

QString textOf(const QWidget* in, const QString& name) {
  const auto* l = in ? in->findChild<QLabel*>(name) : nullptr;
  return l ? l->text() : QStringLiteral("<none>");
}

// The texts a user sees in the widget, in order.
QStringList shown(const QWidget* view) {
  QStringList out;
  // isVisibleTo asks whether a label would show if the given widget did, so the answer does not
  // depend on the window.
  for (const QLabel* l : view->findChildren<QLabel*>())
    if (l->isVisibleTo(view) && !l->text().isEmpty()) out << l->text();
  return out;
}

EventStatus::Folder folder(const QString& id, qint64 files) { return {id, files, 0}; }

// Shares two things between helpers and tests: the clock, moved by writing through its pointer,
// and the list of folders the screen asked to open.
class StationViewTest : public EventPieceTest {
 protected:
  void SetUp() override {
    EventPieceTest::SetUp();
    // The role and the editor's name are handed to the start itself, so they are in the settings
    // before a test activates an event.
    startWithDisks([](AppSettings& s) {
      s.eventRole = StationRole::monteur;
      s.editorName = kEditor;
    });
    // One second past ten, not ten sharp: the recount test needs a time just inside a
    // thirty-second step.
    clock_ = std::make_shared<QDateTime>(QDateTime(QDate(2026, 5, 2), QTime(10, 0, 1)));
    // The lambda holds its own share of the clock, so the model can still ask the time after the
    // fixture has dropped clock_.
    model().share().services().now = [c = clock_] { return *c; };
    // The share's own passes would read the exchange folder: the state stays the one each test puts.
    model().heartbeat().remove(QStringLiteral("Partage du tournage"));
  }

  // Files of the event's project on the work disk, by project-relative path.
  void onWorkDisk(const QStringList& paths) {
    for (const QString& p : paths) {
      const QString full = workRoot_ + QLatin1Char('/') + project + QLatin1Char('/') + p;
      // Opening a QFile for writing does not create the folders above it.
      QDir().mkpath(QFileInfo(full).path());
      QFile f(full);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      // One byte per file; the manifest of the untransferable files test gives this same size.
      f.write("x");
    }
  }

  // A status with no folders, transfers or cards, which tests add as they need. With the default
  // age it dates from 09:59:56, fresh enough to count as linked.
  EventStatus central(qint64 ageMs = 5000) {
    EventStatus s;
    s.central = QStringLiteral("Régie");
    s.project = project;
    s.updated = clock_->addMSecs(-ageMs);
    return s;
  }

  // The four values are passed on at every call: a comparison, its time or a problem left out is
  // passed as empty, so it does not linger from the call before.
  void publish(const std::optional<EventStatus>& status, std::optional<EventManifest::Comparison> comparison = {},
               std::optional<QDateTime> comparedAt = {}, std::optional<QString> problem = {}) {
    model().share().setObservedForTest(status, std::move(comparison), std::move(comparedAt), std::move(problem));
    settle();
  }

  // The screen once its first count of the work disk came back.
  StationView& station() {
    auto& v = show<StationView>();
    opened_.clear();
    // Records the path instead of opening a file manager. The list is emptied first, so a second
    // station in one test starts from nothing.
    v.setOpener([this](const QString& path) { opened_ << path; });
    // EXPECT, since the function returns a reference. settle runs inside the wait so that the
    // finished count can reach the screen.
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return v.countsDone() > 0;
    }));
    return v;
  }

  void unfold(StationView& v) {
    // The click is made only on a folded detail, so a call on an open one leaves it open.
    if (!v.detail()->isVisible()) QTest::mouseClick(v.detailButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(v.detail()->isVisible());
  }

  // A picture of the screen to look at, when VANTEL_SHOTS names a folder.
  void shoot(const QWidget& w, const QString& name, int height = 700) {
    // Without the variable nothing happens, not even the resize; with it the window keeps the new
    // size for the rest of the test. Tests of the unfolded detail pass a larger height.
    const QString folder = qEnvironmentVariable("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w.window()->resize(900, height);
    settle();
    w.window()->grab().save(folder + u'/' + name + QStringLiteral(".png"));
  }

  std::shared_ptr<QDateTime> clock_;
  QStringList opened_;
};

// Plain TEST: countFolders is static and works on paths alone, so neither disks nor a model are
// needed.
TEST(StationCounting, OnlyFilesInAFolderBelowRushesOrRawPhotosCount) {
  struct Case {
    const char* path;
    const char* key;  // "" when not counted
  };
  // Footage is keyed by the folder just below 2-RUSHS, however deep the file lies, and raw photos
  // by the folder below 7-PHOTOS/BRUTES. "2-RUSHS-OLD" would pass a bare comparison of beginnings,
  // and "x/2-RUSHS" a search anywhere in the path.
  const QList<Case> cases = {
      {"2-RUSHS/A001/CLIP/a.mov", "2-RUSHS/A001"},
      {"2-RUSHS/A001/b.mov", "2-RUSHS/A001"},
      {"2-RUSHS/a.mov", ""},
      {"2-RUSHS-OLD/A001/a.mov", ""},
      {"3-SONS/MUSIQUE/Léa/a.wav", ""},
      {"7-PHOTOS/BRUTES/JOUR 1/b.jpg", "7-PHOTOS/BRUTES/JOUR 1"},
      {"7-PHOTOS/BRUTES/b.jpg", ""},
      {"7-PHOTOS/JOUR 1/b.jpg", ""},
      {"x/2-RUSHS/A001/a.mov", ""},
      // The files beside the clips are not counted, as the central computer does not count them.
      {"2-RUSHS/A001/CLIP/a.XML", ""},
      {"2-RUSHS/A001/_CARTE/MEDIAPRO.XML", ""},
      {"2-RUSHS/A001/_CARTE/b.mov", ""},
      {"7-PHOTOS/BRUTES/JOUR 1/b.xmp", ""},
  };
  for (const Case& c : cases) {
    // One path at a time, so that a file wrongly counted cannot hide behind a right one.
    const QMap<QString, int> counts = StationView::countFolders({QString::fromUtf8(c.path)});
    SCOPED_TRACE(c.path);
    if (*c.key)
      EXPECT_EQ(counts, (QMap<QString, int>{{QString::fromUtf8(c.key), 1}}));
    else
      EXPECT_TRUE(counts.isEmpty());
  }
  // Files at different depths of A001 add up under one key.
  EXPECT_EQ(StationView::countFolders({"2-RUSHS/A001/a.mov", "2-RUSHS/A001/C/b.mp4", "2-RUSHS/A002/c.mxf"}),
            (QMap<QString, int>{{"2-RUSHS/A001", 2}, {"2-RUSHS/A002", 1}}));
}

TEST_F(StationViewTest, BeforeTheCentralPublishesOnlyTheWaitingBlockResolveAndStopShow) {
  // No second disk is named, so the event runs without a mirror.
  activateEvent(std::nullopt);
  onWorkDisk({"2-RUSHS/A001/C0001.MP4"});
  publish(std::nullopt);
  StationView& v = station();
  // The count runs once anyway.
  EXPECT_EQ(v.local(), (QMap<QString, int>{{"2-RUSHS/A001", 1}}));
  EXPECT_TRUE(v.findChild<QWidget*>("waiting")->isVisible());
  EXPECT_FALSE(v.findChild<QWidget*>("boardBlock")->isVisible());
  EXPECT_FALSE(v.findChild<QWidget*>("link")->isVisible());
  EXPECT_TRUE(v.stopButton()->isVisible());
  // The same pointer is used to the end of the test: the panel has to be moved from the waiting
  // block into the detail, not built a second time.
  const QWidget* resolve = v.findChild<QWidget*>("resolve");
  EXPECT_TRUE(resolve->isVisible());
  EXPECT_TRUE(v.findChild<QWidget*>("waiting")->isAncestorOf(resolve));
  EXPECT_EQ(textOf(&v, "waitingText"),
            QStringLiteral("L'ordinateur central n'a encore rien publié. Vérifie qu'il est en Tournage sur le même "
                           "projet, avec le même dossier partagé."));
  EXPECT_EQ(textOf(&v, "stationTitle"), QStringLiteral("POSTE DE MONTAGE · LÉA"));
  EXPECT_EQ(textOf(&v, "project"), project);
  for (const char* hidden : {"footage", "copies", "myFolders", "cards", "posteBoard"})
    EXPECT_FALSE(v.findChild<QWidget*>(hidden)->isVisible()) << hidden;
  shoot(v, QStringLiteral("station-waiting"));

  // A known problem takes the place of the general advice in the waiting block.
  publish(std::nullopt, {}, {}, QStringLiteral("L'ordinateur central est sur le projet « Autre »."));
  EXPECT_EQ(textOf(&v, "waitingText"), QStringLiteral("L'ordinateur central est sur le projet « Autre »."));
  EXPECT_TRUE(v.findChild<QLabel*>("problem")->isVisible());

  // Once the central is known the Resolve panel moves into the folded detail.
  publish(central());
  EXPECT_FALSE(v.findChild<QWidget*>("waiting")->isVisible());
  EXPECT_TRUE(v.board()->isVisible());
  EXPECT_FALSE(v.detail()->isVisible());
  EXPECT_TRUE(v.detail()->isAncestorOf(resolve));
}

TEST_F(StationViewTest, TheCentralsStatusReadFromTheExchangeFolderReachesTheScreen) {
  activateEvent(std::nullopt);
  const QString shared = vantel::test::makeTempDir(QStringLiteral("partage"));
  const QString exchange = EventExchange::folder(shared);
  QDir().mkpath(exchange);
  model().settingsModel().changeSettings([&](AppSettings& a) { a.sharedIndexFolder = shared; });
  // The screen is built before the status file exists, so what it shows later must have come
  // through the share's signal.
  StationView& v = station();
  EventStatus s = central(2000);
  s.folders = {folder("2-RUSHS/A001", 4)};
  s.transfers = {{"A001 → monteurs", 1, 4, 2e6, {}}};
  QFile file(exchange + QStringLiteral("/evenement.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(s.encode());
  // Closed before the pass, or the text could still be in the buffer and the share would read a
  // file cut short.
  file.close();
  // The fixture took the share's own passes off the heartbeat, so one is run by hand.
  model().share().tick();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return model().share().status().has_value();
  }));
  settle();
  EXPECT_EQ(textOf(&v, "linkText"), QStringLiteral("Relié à l'ordinateur central « Régie »"));
  ASSERT_EQ(v.board()->folderRows().size(), 1);
  // The central has four files in the folder and this work disk none.
  EXPECT_EQ(textOf(v.board()->folderRows()[0], "count"), QStringLiteral("pas encore arrivé"));
  EXPECT_EQ(v.board()->findChildren<QWidget*>("arrival").size(), 1);
}

// The central computer's failed copy to the stations reaches the station's screen with its reason: the files still
// to come wait on it.
TEST_F(StationViewTest, TheCentralsFailedCopyToTheStationsIsShownWithItsReason) {
  activateEvent(std::nullopt);
  StationView& v = station();
  publish(central());
  // isHidden reads the label's own flag, so the check does not depend on its parents being on
  // screen.
  EXPECT_TRUE(v.centralSyncLabel()->isHidden());
  EventStatus failing = central();
  failing.syncProblem =
      QStringLiteral("P-Gala : synchro arrêtée (MONTAGE-A débranché ou inaccessible (permission refusée)).");
  publish(failing);
  EXPECT_FALSE(v.centralSyncLabel()->isHidden());
  EXPECT_EQ(v.centralSyncLabel()->text(),
            QStringLiteral("L'ordinateur central n'arrive pas à copier vers les postes : ") + *failing.syncProblem);
  // A later status without the problem must take the line away again.
  publish(central());
  EXPECT_TRUE(v.centralSyncLabel()->isHidden());
}

// The central's files whose names the share refuses never arrive: the station names them, and they are neither
// missing nor "à venir" in their folder.
TEST_F(StationViewTest, FilesTheShareCannotCarryAreNamedAndNotWaitedFor) {
  activateEvent(std::nullopt);
  const QString shared = vantel::test::makeTempDir(QStringLiteral("partage"));
  const QString exchange = EventExchange::folder(shared);
  QDir().mkpath(exchange);
  model().settingsModel().changeSettings([&](AppSettings& a) { a.sharedIndexFolder = shared; });
  onWorkDisk({QStringLiteral("2-RUSHS/A001/C0001.MP4")});
  const QDateTime at = clock_->addSecs(-60);
  // One name the share takes and two it refuses, for a colon and for a space at the end. The sizes
  // are the one byte onWorkDisk writes, so C0001.MP4 compares as present.
  EventManifest(project, at,
                {{QStringLiteral("2-RUSHS/A001/C0001.MP4"), {1, at}},
                 {QStringLiteral("2-RUSHS/A001/C:0002.MP4"), {1, at}},
                 {QStringLiteral("2-RUSHS/A001/C0003.MP4 "), {1, at}}})
      .write(exchange);
  EventStatus s = central(2000);
  // The central counts the clips of the folder: "C0003.MP4 " ends in no clip's extension.
  s.folders = {folder("2-RUSHS/A001", 2)};
  QFile file(exchange + QStringLiteral("/evenement.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(s.encode());
  file.close();
  StationView& v = station();
  model().share().tick();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    // The time of the comparison is awaited, not the status: the comparison is what the checks
    // below read.
    return model().share().comparedAt().has_value();
  }));
  settle();
  // Asked for directly, because no new status will arrive in this test to start a count.
  v.countLocal();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return v.local().value(QStringLiteral("2-RUSHS/A001")) == 1;
  }));
  settle();
  // Sorted by character code, where "0" comes before ":", so C0003 stands ahead of C:0002.
  EXPECT_EQ(model().share().untransferable(),
            (QStringList{QStringLiteral("2-RUSHS/A001/C0003.MP4 "), QStringLiteral("2-RUSHS/A001/C:0002.MP4")}));
  EXPECT_EQ(model().share().comparison()->missingCount(), 0);
  ASSERT_FALSE(v.untransferableLabel()->isHidden());
  EXPECT_TRUE(v.untransferableLabel()->text().startsWith(
      QStringLiteral("2 fichier(s) de l'ordinateur central ne peuvent pas venir par le réseau")));
  EXPECT_TRUE(v.untransferableLabel()->text().contains(QStringLiteral("« 2-RUSHS/A001/C:0002.MP4 »")));
  ASSERT_EQ(v.board()->folderRows().size(), 1);
  // Two clips at the central, less one here and one that cannot travel, leave 2 - 1 - 1 = 0 to
  // wait for.
  EXPECT_EQ(textOf(v.board()->folderRows()[0], "count"), QStringLiteral("tout est là"));
}

TEST_F(StationViewTest, TheCentralIsLinkedForLessThanThirtySecondsThenSilent) {
  activateEvent(std::nullopt);
  StationView& v = station();
  struct Case {
    qint64 ageMs;
    bool linked;
  };
  // The limit itself is already silent: 29.9 seconds is linked, 30 seconds is not.
  for (const Case c : {Case{0, true}, Case{29'900, true}, Case{30'000, false}, Case{600'000, false}}) {
    const EventStatus s = central(c.ageMs);
    publish(s);
    SCOPED_TRACE(c.ageMs);
    EXPECT_TRUE(v.findChild<QWidget*>("link")->isVisible());
    EXPECT_EQ(colourOf(v.findChild<QWidget*>("linkDot")), c.linked ? Theme::greenDot() : Theme::orange());
    // A silent central is described by the hour of its last status, not by how long ago that was.
    EXPECT_EQ(textOf(&v, "linkText"),
              c.linked ? QStringLiteral("Relié à l'ordinateur central « Régie »")
                       : QStringLiteral("Ordinateur central muet depuis ") + FrenchDates::hourMinute(s.updated));
  }
  // The same status read again later, as each pass assigns it: the age is taken anew.
  publish(central(20'000));
  EXPECT_EQ(colourOf(v.findChild<QWidget*>("linkDot")), Theme::greenDot());
  *clock_ = clock_->addSecs(15);
  // The status was 20 seconds old and the clock has moved 15 more: 35 seconds, past the limit,
  // with nothing new from the central.
  model().share().setObservedForTest(model().share().status());
  settle();
  EXPECT_EQ(colourOf(v.findChild<QWidget*>("linkDot")), Theme::orange());
}

// The share gone, the last status read is still fresh: the central is not called linked beside « introuvable ».
TEST_F(StationViewTest, TheCentralIsNotLinkedWhileTheSharedFolderIsMissing) {
  activateEvent(std::nullopt);
  StationView& v = station();
  const EventStatus s = central(2'000);
  // Two seconds old, which would count as linked if the problem did not come first.
  publish(s, std::nullopt, std::nullopt, ShareTexts::folderMissing());
  EXPECT_EQ(textOf(&v, "linkText"),
            QStringLiteral("Ordinateur central muet depuis ") + FrenchDates::hourMinute(s.updated));
  EXPECT_EQ(colourOf(v.findChild<QWidget*>("linkDot")), Theme::orange());
  // The same status without the problem is linked again, so the problem alone had turned the dot
  // orange.
  publish(s);
  EXPECT_EQ(textOf(&v, "linkText"), QStringLiteral("Relié à l'ordinateur central « Régie »"));
}

TEST_F(StationViewTest, EachFootageFolderSaysWhatIsOnThisDiskAndTheBoardGetsTheSameCounts) {
  activateEvent(std::nullopt);
  QStringList files;
  for (int i = 0; i < 3; ++i) files << QStringLiteral("2-RUSHS/A001/CLIP/C%1.MP4").arg(i);
  // Two more files than the central's ten: a surplus must read as complete and not as a negative
  // number to come.
  for (int i = 0; i < 12; ++i) files << QStringLiteral("2-RUSHS/A004/C%1.MP4").arg(i);
  // Of these four, the photo alone counts. The others are a file outside a card's folder, one in a
  // hidden folder and one still being copied under a .part name.
  files << "7-PHOTOS/BRUTES/JOUR 1/IMG_1.JPG"
        << "2-RUSHS/loose.MP4"
        << "2-RUSHS/.hidden/x.MP4"
        << "2-RUSHS/A002/C.MP4.part";
  onWorkDisk(files);
  EventStatus s = central();
  s.folders = {folder("2-RUSHS/A001", 10), folder("2-RUSHS/A002", 10), folder("2-RUSHS/A003", 0),
               folder("2-RUSHS/A004", 10), folder("7-PHOTOS/BRUTES/JOUR 1", 1)};
  publish(s);
  StationView& v = station();
  unfold(v);
  struct Row {
    QString name, state;
    QColor dot, stateColour;
  };
  // A001 has 3 files of 10, hence 7 to come. A002 holds nothing but a .part file, so it has not
  // arrived: its dot is red while its text stays orange. A003 expects no files and is complete
  // from the start.
  const QList<Row> expected = {
      {"A001", "7 fichier(s) à venir", Theme::orange(), Theme::orange()},
      {"A002", "Pas encore arrivé", Theme::red(), Theme::orange()},
      {"A003", "Tout est sur mon disque ✓", Theme::greenDot(), Theme::green()},
      {"A004", "Tout est sur mon disque ✓", Theme::greenDot(), Theme::green()},
      {"Photos · JOUR 1", "Tout est sur mon disque ✓", Theme::greenDot(), Theme::green()},
  };
  const QList<QWidget*> rows = v.findChild<QWidget*>("footage")->findChildren<QWidget*>("footageRow");
  // The count is asserted before the loop, which indexes both lists by the same number.
  ASSERT_EQ(rows.size(), expected.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].name.toStdString());
    EXPECT_EQ(textOf(rows[i], "name"), expected[i].name);
    EXPECT_EQ(textOf(rows[i], "state"), expected[i].state);
    EXPECT_EQ(colourOf(rows[i]->findChild<QWidget*>("dot")), expected[i].dot);
    EXPECT_EQ(textColour(rows[i]->findChild<QLabel*>("state")), expected[i].stateColour);
  }
  EXPECT_TRUE(shown(rows[0]).contains(QStringLiteral("10 fichiers sur l'ordinateur central")));

  QStringList counts;
  // The board words its counts differently from the detail, but both must rest on the same
  // numbers.
  for (PosteFolderRow* r : v.board()->folderRows()) counts << textOf(r, "count");
  EXPECT_EQ(counts, (QStringList{"7 à venir", "pas encore arrivé", "tout est là", "tout est là", "tout est là"}));
  shoot(v, QStringLiteral("station-detail"), 1900);

  // A status without folders must clear the rows, not leave the last ones standing.
  publish(central());
  EXPECT_TRUE(v.findChild<QWidget*>("footage")->findChildren<QWidget*>("footageRow").isEmpty());
  EXPECT_TRUE(
      shown(v.findChild<QWidget*>("footage")).contains(QStringLiteral("Pas encore de fichiers dans l'événement.")));
}

TEST_F(StationViewTest, TheWorkDiskIsCountedAgainOnlyWhenTheCentralsTimeEntersAnotherThirtySeconds) {
  activateEvent(std::nullopt);
  onWorkDisk({"2-RUSHS/A001/a.mov"});
  // 10:00:01 lies in a step that began at 10:00:00.
  EventStatus s = central(0);
  s.folders = {folder("2-RUSHS/A001", 5)};
  publish(s);
  StationView& v = station();
  ASSERT_EQ(v.local().value("2-RUSHS/A001"), 1);
  const int before = v.countsDone();
  // Written after the first count: local() goes on saying 1 until the disk is counted again, which
  // makes the recount visible.
  onWorkDisk({"2-RUSHS/A001/b.mov"});
  // Dated 10:00:06, 10:00:11 and 10:00:29, these stay within the step of the first status.
  for (int secs : {5, 10, 28}) {
    s.updated = clock_->addSecs(secs);
    publish(s);
  }
  // The absence of a count has no condition to wait on, so a fixed time is left for a wrong one to
  // show up.
  QTest::qWait(200);
  settle();
  EXPECT_EQ(v.countsDone(), before);
  EXPECT_EQ(v.local().value("2-RUSHS/A001"), 1);
  s.updated = clock_->addSecs(29);  // 10:00:30
  publish(s);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return v.countsDone() > before;
  }));
  EXPECT_EQ(v.local().value("2-RUSHS/A001"), 2);
}

// The central's sync to the stations just copied files here: they are counted at once, not at the next thirty
// seconds, so the folder does not say « pas encore arrivé » beside the central's count.
TEST_F(StationViewTest, TheWorkDiskIsCountedAgainWhenTheCentralsSyncToTheStationsEnds) {
  activateEvent(std::nullopt);
  onWorkDisk({"2-RUSHS/A001/a.mov"});
  EventStatus s = central(0);
  s.folders = {folder("2-RUSHS/A001", 2)};
  publish(s);
  StationView& v = station();
  ASSERT_EQ(v.local().value("2-RUSHS/A001"), 1);
  const int before = v.countsDone();
  onWorkDisk({"2-RUSHS/A001/b.mov"});
  s.updated = clock_->addSecs(5);  // the same thirty seconds
  // The earlier status had no sync time; this is the change that must start the count, since the
  // status's own time stays in its step.
  s.lastSync = clock_->addSecs(4);
  publish(s);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return v.countsDone() > before;
  }));
  EXPECT_EQ(v.local().value("2-RUSHS/A001"), 2);
}

TEST_F(StationViewTest, CentralTransfersForTheEditorsReachTheBoardAndEveryOneTheCopiesPanel) {
  activateEvent(std::nullopt);
  EventStatus s = central();
  // The numbers after the label are what is done and the total. B002 has a total of zero, which
  // must read 0 % and not divide by it. The board takes copies for "monteurs" or for this editor's
  // exact name, so "léa" in lower case is left out.
  s.transfers = {{"A001 → monteurs", 50, 100, 1e6, {}},
                 {"B002 → Léa", 10, 0, 0, {}},
                 {"C003 → Paul", 5, 10, 0, {}},
                 {"D004 → léa", 5, 10, 0, {}}};
  publish(s);
  StationView& v = station();
  QStringList arrivals;
  for (QWidget* a : v.board()->findChildren<QWidget*>("arrival"))
    arrivals << a->findChild<ElidedLabel*>()->text() + " " + textOf(a, "arrivalDone");
  EXPECT_EQ(arrivals, (QStringList{"A001 → monteurs 50 %", "B002 → Léa 0 %"}));
  const PosteState state = v.posteState(s);
  ASSERT_EQ(state.incoming.size(), 2);
  // The zero total gives zero here too, in the state behind the board.
  EXPECT_EQ(state.incoming[1].toWork, 0);
  EXPECT_EQ(state.incoming[0].work, QStringLiteral("ROUGE"));

  unfold(v);
  shoot(v, QStringLiteral("station-copies"), 1500);
  QStringList copies;
  // The copies panel does not filter: the central's four transfers appear in the order of the
  // status.
  for (TransferRow* r : v.findChild<QWidget*>("copies")->findChildren<TransferRow*>()) copies << r->label()->text();
  EXPECT_EQ(copies, (QStringList{"Central · A001 → monteurs", "Central · B002 → Léa", "Central · C003 → Paul",
                                 "Central · D004 → léa"}));

  publish(central());
  EXPECT_TRUE(v.findChild<QWidget*>("copies")->findChildren<TransferRow*>().isEmpty());
  EXPECT_TRUE(shown(v.findChild<QWidget*>("copies")).contains(QStringLiteral("Aucune copie en cours.")));
  EXPECT_TRUE(v.board()->findChildren<QWidget*>("arrival").isEmpty());
}

TEST_F(StationViewTest, TheBoardTakesTheLastComparisonWithTheCentral) {
  activateEvent(std::nullopt);
  EventStatus s = central();
  s.lastSync = QDateTime(QDate(2026, 5, 2), QTime(9, 55));
  // B002 is put before A001 on purpose, to tell the central's order from a sorted one further
  // down.
  s.folders = {folder("2-RUSHS/B002", 2), folder("2-RUSHS/A001", 1)};
  publish(s);
  StationView& v = station();
  // Without a comparison the board can claim neither that files are missing nor that everything is
  // there, so it waits.
  EXPECT_EQ(v.board()->hero()->property("tone").toString(), QStringLiteral("waiting"));
  // The status comes as an argument, but the comparison is taken from the share, and it is still
  // empty here.
  const PosteState none = v.posteState(s);
  EXPECT_TRUE(none.missing.isEmpty());
  EXPECT_EQ(none.missingCount, 0);
  EXPECT_EQ(none.missingBytes, 0);
  EXPECT_TRUE(none.changed.isEmpty());
  EXPECT_EQ(none.disk, QStringLiteral("ROUGE"));
  EXPECT_EQ(none.lastSync, s.lastSync);

  EventManifest::Comparison c;
  c.missing = {{"2-RUSHS/B002", {"2-RUSHS/B002/x.MP4", "2-RUSHS/B002/y.MP4"}},
               {"2-RUSHS/A001", {"2-RUSHS/A001/z.MP4"}}};
  c.missingBytes = 0;
  c.changed = {"3-SONS/MUSIQUE/Paul/m.wav"};
  const QDateTime compared(QDate(2026, 5, 2), QTime(9, 58));
  publish(s, c, compared);
  const PosteState state = v.posteState(s);
  ASSERT_EQ(state.missing.size(), 2);
  // The missing folders are sorted by path, though the status lists B002 first.
  EXPECT_EQ(state.missing[0].folder, QStringLiteral("2-RUSHS/A001"));
  EXPECT_EQ(state.missingCount, 3);
  EXPECT_EQ(state.comparedAt, compared);
  // Two files of B002 and one of A001; the changed file is not added to the missing ones.
  EXPECT_EQ(textOf(v.board()->hero(), "headline"), QStringLiteral("Il me manque 3 fichiers"));
  // The board's rows keep the central's order, so the first is B002.
  PosteFolderRow* b002 = v.board()->folderRows().first();
  QTest::mouseClick(b002->button(), Qt::LeftButton);
  settle();
  // The row's first two texts are skipped; after them come the missing files, named without their
  // folder.
  EXPECT_EQ(shown(b002).mid(2), (QStringList{"x.MP4", "y.MP4"}));
  shoot(v, QStringLiteral("station-board"));
}

TEST_F(StationViewTest, TheCardsPanelListsTheLastCardFirstAndCountsFormatableOnesByTheirFlag) {
  activateEvent(std::nullopt);
  EventStatus s = central();
  const QDateTime at(QDate(2026, 5, 2), QTime(9, 0));
  // The text and the flag are made to disagree: B002 reads formatable with the flag off, C003
  // reads as being copied with the flag on. Going by the flag gives two, A001 and C003; going by
  // the text would also give two, A001 and B002, so the colour of B002 below is what separates
  // them.
  s.cards = {{"A001", "FX6", QStringLiteral("Jo"), 12, 3'000'000'000, "Sur les 2 disques · Formatable", true, at},
             // Its text says formatable; its flag does not.
             {"B002", "A7S", std::nullopt, 3, 1'000, "Formatable", false, at},
             {"C003", "FX3", std::nullopt, 1, 10, "Copie en cours", true, at}};
  publish(s);
  StationView& v = station();
  unfold(v);
  shoot(v, QStringLiteral("station-cards"), 1700);
  const QWidget* cards = v.findChild<QWidget*>("cards");
  EXPECT_EQ(textOf(cards, "cardsCount"), QStringLiteral("3 cartes · 2 formatables"));
  QStringList labels;
  for (QWidget* r : cards->findChildren<QWidget*>("cardRow")) labels << textOf(r, "label");
  // The reverse of the order in the status, where the latest card is the last.
  EXPECT_EQ(labels, (QStringList{"C003", "B002", "A001"}));
  // B002 is in the middle, so its index is 1 in either order.
  const QWidget* b002 = cards->findChildren<QWidget*>("cardRow")[1];
  EXPECT_EQ(colourOf(b002->findChild<QWidget*>("dot")), Theme::orange());
  EXPECT_EQ(textColour(b002->findChild<QLabel*>("state")), Theme::orange());
  EXPECT_TRUE(shown(cards->findChildren<QWidget*>("cardRow")[2]).contains(QStringLiteral("FX6 · Jo")));
  // A card without the second name shows its camera alone, with no separator left hanging.
  EXPECT_TRUE(shown(b002).contains(QStringLiteral("A7S")));
}

TEST_F(StationViewTest, TheResolveLineNamesTheServerOnlyWhenOneIsChosen) {
  activateEvent(std::nullopt);
  publish(central());
  StationView& v = station();
  unfold(v);
  const QWidget* resolve = v.findChild<QWidget*>("resolve");
  EXPECT_EQ(textOf(resolve, "resolveText"),
            QStringLiteral("Pas de serveur de projets choisi (Réglages › Serveur de projets Resolve)."));
  // No server chosen is a neutral state, so the dot takes the secondary colour and not that of a
  // failure.
  EXPECT_EQ(colourOf(resolve->findChild<QWidget*>("resolveDot")), Theme::secondary());
  EXPECT_EQ(textOf(resolve, "resolveBackup"), QStringLiteral("Pas encore de sauvegarde du projet Resolve."));

  const QDateTime backup(QDate(2026, 5, 2), QTime(9, 5));
  // Changing the settings is enough to refresh the lines: no status is published again.
  model().settingsModel().changeSettings([&](AppSettings& a) {
    a.resolveServerRole = ResolveServerPlace::autreMac;
    a.resolveServerAddress = QStringLiteral("10.0.0.7");
    a.lastResolveBackup = backup;
  });
  settle();
  EXPECT_EQ(textOf(resolve, "resolveText"),
            QStringLiteral("Serveur de projets injoignable (") + model().resolveServer().host() + QStringLiteral(")"));
  EXPECT_EQ(textOf(resolve, "resolveBackup"),
            QStringLiteral("Dernière sauvegarde du projet : ") + FrenchDates::hourMinute(backup));
}

TEST_F(StationViewTest, OuvrirOpensTheEditorsOwnFolderOnlyWhenItExists) {
  activateEvent(std::nullopt);
  onWorkDisk({"3-SONS/MUSIQUE/Léa/theme.wav"});
  publish(central());
  StationView& v = station();
  unfold(v);
  const QList<QWidget*> rows = v.findChild<QWidget*>("myFolders")->findChildren<QWidget*>("myFolder");
  ASSERT_EQ(rows.size(), 8);
  EXPECT_EQ(rows[0]->findChild<ElidedLabel*>("path")->text(), QStringLiteral("3-SONS/MUSIQUE/Léa"));
  // First and last rows are checked, which fixes both ends of the list.
  EXPECT_EQ(rows[7]->findChild<ElidedLabel*>("path")->text(), QStringLiteral("5-EXPORTS/INTERMEDIAIRES/Léa"));
  // Eight « Ouvrir » alike on screen: a screen reader hears each with its folder.
  QStringList heard;
  for (QWidget* row : rows) {
    const QString name =
        QAccessible::queryAccessibleInterface(row->findChild<QPushButton*>("open"))->text(QAccessible::Name);
    EXPECT_TRUE(name.startsWith(QStringLiteral("Ouvrir")) &&
                name.contains(row->findChild<ElidedLabel*>("path")->text()))
        << name.toStdString();
    heard << name;
  }
  // The size stays the same only if no two names were equal.
  heard.removeDuplicates();
  EXPECT_EQ(heard.size(), rows.size());
  // The event made the editor's folders on the disk; one of them went away since.
  const QString gone = workRoot_ + "/" + project + "/3-SONS/SOUND DESIGN/Léa";
  // Removed once the rows are on screen, so the button for it is still there to be clicked.
  QDir(gone).removeRecursively();
  // The missing folder is clicked first, so that its answer has had its turn by the time the
  // second click shows in opened_.
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("open"), Qt::LeftButton);
  QTest::mouseClick(rows[0]->findChild<QPushButton*>("open"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !opened_.isEmpty();
  }));
  QTest::qWait(100);
  settle();
  // The whole list is compared, so an extra opening for the missing folder would fail here.
  EXPECT_EQ(opened_, QStringList{workRoot_ + "/" + project + "/3-SONS/MUSIQUE/Léa"});
  EXPECT_FALSE(QFileInfo::exists(gone));  // nothing is created
}

// « Mes dossiers » lists the folders that exist on the disk: those the disk would not take are not offered, and
// the reason is said in their place.
TEST_F(StationViewTest, MyFoldersListsOnlyTheFoldersMadeAndSaysWhyTheOthersAreMissing) {
  // A file where the sounds' folder goes: the three folders under it cannot be made.
  ASSERT_TRUE(QDir().mkpath(workRoot_ + "/" + project));
  // Placed before the event is activated, because activation is what makes the editor's folders.
  ASSERT_TRUE(vantel::test::writeFile(workRoot_ + "/" + project + "/3-SONS", "x"));
  activateEvent(std::nullopt);
  publish(central());
  StationView& v = station();
  unfold(v);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    // Eight folders less the three under 3-SONS.
    return v.findChild<QWidget*>("myFolders")->findChildren<QWidget*>("myFolder").size() == 5;
  })) << v.findChild<QWidget*>("myFolders")->findChildren<QWidget*>("myFolder").size();
  const QList<QWidget*> rows = v.findChild<QWidget*>("myFolders")->findChildren<QWidget*>("myFolder");
  // With the sounds gone, the list begins at the graphics: the rows close up and leave no gap.
  EXPECT_EQ(rows[0]->findChild<ElidedLabel*>("path")->text(), QStringLiteral("4-GRAPHISMES/ANIMATIONS/Léa"));
  auto* problem = v.findChild<QLabel*>("myFoldersProblem");
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->isVisibleTo(&v));
  EXPECT_EQ(problem->text(),
            QStringLiteral("Tes dossiers n'ont pas pu être créés sur ROUGE : vérifie qu'il est branché et n'est pas "
                           "plein."));
  // The model holds the same five, so the screen is not hiding rows by itself.
  EXPECT_EQ(model().events().editorFolders().size(), 5);
}

// With another disk named ROUGE plugged in, why « Mes dossiers » could not be made names the event's work disk with
// the beginning of its UUID, in the sentence and in the system's refusal.
struct MissingFoldersCase {
  const char* name;
  bool refused;  // by the system, else a file in the way
  const char* said;
};

// Takes the parameter interface beside the fixture, because StationViewTest is a plain fixture and
// not a TestWithParam.
class StationTwinDisksTest : public StationViewTest, public ::testing::WithParamInterface<MissingFoldersCase> {};

TEST_P(StationTwinDisksTest, WhyMyFoldersAreMissingNamesWhichOfTwoDisksOfOneName) {
  // The second disk has the same label and another UUID, so the label alone no longer says which
  // disk is meant.
  mountLabelled(volumeFolder(QStringLiteral("ROUGE-2"), false), QStringLiteral("EV-TWIN"), QStringLiteral("ROUGE"),
                QStringLiteral("/dev/sdy1"));
  settle();
  const QString projectRoot = workRoot_ + "/" + project;
  ASSERT_TRUE(QDir().mkpath(projectRoot));
  // Declared at the test's own level, so that the lock outlives the branch below and still holds
  // when the event tries to make the folders.
  std::optional<vantel::test::UnchangeableFolder> locked;
  if (GetParam().refused) {
    locked.emplace(projectRoot);
    // Some systems and accounts cannot set the mark; the case is then skipped, as the refusal
    // cannot be brought about.
    if (!locked->set()) GTEST_SKIP() << "this file system or account cannot mark a folder immutable";
  } else {
    ASSERT_TRUE(vantel::test::writeFile(projectRoot + "/3-SONS", "x"));
  }
  activateEvent(std::nullopt);
  publish(central());
  StationView& v = station();
  unfold(v);
  auto* problem = v.findChild<QLabel*>("myFoldersProblem");
  ASSERT_NE(problem, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return problem->isVisibleTo(&v) && !problem->text().isEmpty();
  }));
  // Compares the beginning, since the message may go on after the part the case gives.
  EXPECT_TRUE(problem->text().startsWith(QString::fromUtf8(GetParam().said))) << problem->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StationTwinDisksTest,
    ::testing::Values(
        MissingFoldersCase{"FileInTheWay", false,
                           "Tes dossiers n'ont pas pu être créés sur ROUGE · EV-W : vérifie qu'il est branché et "
                           "n'est pas plein."},
        MissingFoldersCase{"RefusedBySystem", true,
                           "Tes dossiers n'ont pas pu être créés sur ROUGE · EV-W. Accès refusé : ton compte n'a pas "
                           "le droit d'écrire sur « ROUGE · EV-W »."}),
    [](const ::testing::TestParamInfo<MissingFoldersCase>& info) { return std::string(info.param.name); });

// A second computer answering under this station's name, even one imaged from this one (same machine id, same name),
// is said on the editing screen, where the editor who has to rename one of them looks.
TEST_F(StationViewTest, AnotherComputerWritingThisStationsFileIsSaidOnTheEditingScreen) {
  activateEvent(std::nullopt);
  const QString shared = vantel::test::makeTempDir(QStringLiteral("partage"));
  const QString exchange = EventExchange::folder(shared);
  QDir().mkpath(exchange);
  model().settingsModel().changeSettings([&](AppSettings& a) { a.sharedIndexFolder = shared; });
  StationView& v = station();
  auto* problem = v.findChild<QLabel*>("problem");
  ASSERT_NE(problem, nullptr);
  // Set up before the first tick, so no pass goes by uncounted.
  QSignalSpy passes(&model().share(), &EventShare::statusChanged);
  // Runs one pass and waits until the total since the start reaches count: the first call passes
  // 1, the second 2.
  const auto passed = [&](int count) {
    model().share().tick();
    return waitUntil([&] {
      settle();
      return passes.count() >= count;
    });
  };
  ASSERT_TRUE(passed(1));
  const QString ownFile = exchange + QLatin1Char('/') + EventExchange::stationFile(kEditor);
  // The twin's file starts from the one this station wrote, so that name and identity match to the
  // letter.
  std::optional<StationStatus> theirs = StationStatus::decode(vantel::test::readFile(ownFile));
  ASSERT_TRUE(theirs) << "our own file written";
  EXPECT_FALSE(problem->isVisibleTo(&v));
  // The twin writes the same name and identity, with its own disk.
  theirs->workDisk = QStringLiteral("TRAVAIL-JUMEAU");
  *clock_ = clock_->addSecs(5);
  // Dated five seconds after our own write, so the file is visibly not the one we left there.
  theirs->updated = *clock_;
  ASSERT_TRUE(vantel::test::writeFile(ownFile, theirs->encode()));
  *clock_ = clock_->addSecs(5);
  // The clock has moved five seconds more, so this pass finds a file written between its two own
  // writes.
  ASSERT_TRUE(passed(2));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return problem->isVisibleTo(&v);
  }));
  EXPECT_EQ(problem->text(), ShareTexts::twoStations(kEditor));
}

// The shared project's link that could not be made is said on the editing screen, even with no automatic import.
TEST_F(StationViewTest, ARefusedSharedLinkIsSaidOnTheEditingScreen) {
  activateEvent(std::nullopt);
  publish(central());
  StationView& v = station();
  unfold(v);
  auto* line = v.findChild<QLabel*>("resolveImport");
  ASSERT_NE(line, nullptr);
  // Hidden at first, so that its appearance below is due to the problem and not to the Resolve
  // panel's usual state.
  EXPECT_FALSE(line->isVisibleTo(&v));
  const QString said = QStringLiteral("Raccourci du projet partagé : « /x/Vantel » appartient à un autre utilisateur");
  // Set straight on the controller, without trying to make a link.
  model().events().setSharedLinkProblem(said);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return line->isVisibleTo(&v) && line->text() == said;
  })) << line->text().toStdString();
}

TEST_F(StationViewTest, TheCopyTextSaysWhereTheCardsGo) {
  struct Case {
    bool mirror, twoDisks, unplug;
    QString text;
    QColor colour;
  };
  // Without a mirror the choice of two disks has no effect on the text. When the second disk is
  // unplugged its name gives way to « l'autre disque », and this is the one case in orange.
  const QList<Case> cases = {
      {false, true, false,
       "Les cartes sont copiées sur ton disque. Elles passent au vert quand l'ordinateur central les a recopiées et "
       "vérifiées.",
       Theme::secondary()},
      {true, true, false, "Chaque carte est écrite en même temps sur ROUGE et sur BLEU.", Theme::secondary()},
      {true, false, false, "Chaque carte va d'abord sur ton disque, puis BLEU se remplit depuis ton disque.",
       Theme::secondary()},
      {true, true, true,
       "Chaque carte est écrite en même temps sur ROUGE et sur l'autre disque (débranché : branche-le avant "
       "d'importer).",
       Theme::orange()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    activateEvent(c.mirror ? std::optional<QString>(backupUUID) : std::nullopt);
    model().cardsModel().setTwoDisks(c.twoDisks);
    // The disk is not mounted again, so the unplugged case has to stay last in the list.
    if (c.unplug) {
      fake_.unmount(backupRoot_);
      // The screen is built once the model has noticed the disk is gone, or it could still name
      // it.
      ASSERT_TRUE(waitUntil([&] {
        settle();
        return !events().mirrorMounted();
      }));
    }
    StationView& v = station();
    const QLabel* copy = v.findChild<QLabel*>("copyText");
    EXPECT_EQ(copy->text(), c.text);
    EXPECT_EQ(textColour(copy), c.colour);
    // The event is ended, and its end awaited, so that the next case can activate one with another
    // mirror.
    events().stopStation();
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return !model().event().has_value();
    }));
  }
}

// The screen opened by keys (« Rejoindre le tournage ») gives them to its first control, never to « Arrêter le
// tournage sur ce poste », where one more Space would stop the shoot; Tab still reaches it.
TEST_F(StationViewTest, TheKeyboardIsNeverHandedToTheStopButton) {
  for (const bool centralKnown : {false, true}) {
    SCOPED_TRACE(centralKnown);
    activateEvent(std::nullopt);
    publish(centralKnown ? std::optional(central()) : std::nullopt);
    StationView& v = station();
    // Qt reports a focus widget only for an active window, so without this the checks below would
    // find none.
    v.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.window()));
    // Focus left from the turn before would hide whether focusFirst did its work.
    if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    TabOrder::focusFirst(&v);  // as the window does with a screen shown by keys
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return QApplication::focusWidget() && QApplication::focusWidget() != v.stopButton();
    })) << "the keyboard stays on the stop button";
    // With the central known the first control is the detail button; while waiting it must be
    // another one, still not the stop button.
    EXPECT_EQ(QApplication::focusWidget() == v.detailButton(), centralKnown);
    // Chosen by the user, it stays there.
    v.stopButton()->setFocus(Qt::TabFocusReason);
    // Gives the screen the chance to move the focus away, which it must not do after a choice made
    // by the user.
    settle();
    EXPECT_EQ(QApplication::focusWidget(), v.stopButton());
  }
}

TEST_F(StationViewTest, StoppingEndsTheStationsEventWithoutAQuestion) {
  activateEvent(std::nullopt);
  publish(central());
  StationView& v = station();
  // Makes sure there is an event to end, or the wait below would succeed at once.
  ASSERT_TRUE(model().event().has_value());
  QTest::mouseClick(v.stopButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !model().event().has_value();
  }));
  // The window goes back to the import screen, since the event's screen has nothing left to show.
  EXPECT_EQ(model().windowModel().screen(), Screen::importer);
  EXPECT_TRUE(QApplication::topLevelWidgets().size() >= 1);
  // A question would be a visible modal window among the application's top-level ones.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isModal() && w->isVisible());
}

}  // namespace
