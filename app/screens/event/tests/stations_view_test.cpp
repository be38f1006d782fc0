// The stations screen on a real model: station files seeded in the exchange folder, read by the event share, drawn
// as tiles; and the transfer row both station screens share.
#include "app/event/event_follow_up.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/screens/event/stations_view.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/theme.h"
#include "app/status_page/status_reporter.h"
#include "common/french_counts.h"
#include "common/french_dates.h"
#include "core/linking/announcement.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>

#include <cmath>
#include <limits>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;

// The widgets a redraw took out are deleted at the next turn: gone before the test looks.
void drain() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList texts(QWidget* in, const QString& name) {
  QStringList out;
  for (QLabel* l : in->findChildren<QLabel*>(name))
    if (!l->isHidden()) out << l->text();
  return out;
}

class StationsViewTest : public EventPieceTest {
 protected:
  void SetUp() override {
    EventPieceTest::SetUp();
    shared_ = vantel::test::makeTempDir(QStringLiteral("partage"));
  }

  // A running event of the central computer whose share reads the exchange folder, on the test's clock.
  void startCentral(bool studioMode = false) {
    startWithDisks([&](AppSettings& s) {
      s.sharedIndexFolder = shared_;
      s.eventRole = StationRole::central;
      s.studioMode = studioMode;
      s.editorName = QStringLiteral("Régie");
    });
    model().share().services().now = [this] { return now_; };
    activateEvent();
  }

  // The station's disk MONTAGE-A as the computer poste-a shares it.
  QString mountStation() {
    const QString root = volumeFolder(QStringLiteral("MONTAGE-A"), false);
    mount(root, std::nullopt, 4'000'000'000'000, QStringLiteral("poste-a"));
    return root;
  }

  // The central in studio mode, syncing the project to the station's disk and to its own LOCAL-C; its event not
  // started yet.
  void startStudio(const std::function<void(AppSettings&)>& change = {}) {
    startWithDisks([&](AppSettings& s) {
      s.sharedIndexFolder = shared_;
      s.eventRole = StationRole::central;
      s.studioMode = true;
      s.studioDisks = {QStringLiteral("net:poste-a/MONTAGE-A"), QStringLiteral("LOCAL-C")};
      s.studioProjects = {project};
      if (change) change(s);
    });
  }

  // The status files hold whole seconds: a station written `ageSeconds` before the whole second the clock starts from.
  StationStatus station(const QString& name, int ageSeconds) const {
    StationStatus s;
    s.name = name;
    s.updated = base_.addSecs(-ageSeconds);
    s.project = project;
    return s;
  }

  void seed(const QList<StationStatus>& stations) {
    const QString folder = EventExchange::folder(shared_);
    for (const StationStatus& s : stations)
      ASSERT_TRUE(vantel::test::writeFile(folder + QLatin1Char('/') + EventExchange::stationFile(s.name), s.encode()));
  }

  // One pass of the share, and the screen drawn after it.
  void pass(int expected) {
    model().share().tick();
    ASSERT_TRUE(waitUntil([&] { return model().share().stations().size() == expected; }))
        << model().share().stations().size();
    settle();
    drain();
  }

  QWidget* tile(StationsView& view, const QString& name) {
    for (QWidget* t : view.findChildren<QWidget*>(QStringLiteral("stationTile")))
      if (t->property("station").toString() == name) return t;
    return nullptr;
  }

  QString shared_;
  QDateTime base_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
  QDateTime now_ = base_.addMSecs(59'900);  // the first station's status 59.9 s old
};

TEST_F(StationsViewTest, EachStationTileTellsFreshnessDiskResolveAndTheLastFourImports) {
  startCentral();
  QList<StationStatus> seeded;
  StationStatus fresh = station(QStringLiteral("Montage A"), 0);
  fresh.workDisk = QStringLiteral("T7");
  fresh.workFree = 812'000'000'000;
  fresh.resolveReachable = true;
  for (int i = 1; i <= 6; ++i)
    fresh.imports.append({QStringLiteral("A00%1").arg(i), now_.addSecs(-3600 + i * 60), i != 5});
  fresh.transfers.append(
      {QStringLiteral("Carte · A006"), 4'000'000'000, 9'000'000'000, 210'000'000.0, now_.addSecs(900)});
  StationStatus stale = station(QStringLiteral("Montage B"), 1);
  stale.workDisk = QStringLiteral("SanDisk");  // its free space unknown
  stale.resolveReachable = false;
  stale.imports = {{QStringLiteral("B001"), now_.addSecs(-7200), true},
                   {QStringLiteral("B002"), now_.addSecs(-60), true}};
  StationStatus bare = station(QStringLiteral("Montage C"), 3600);
  seeded << fresh << stale << bare;
  seed(seeded);
  auto& view = show<StationsView>();
  pass(3);

  struct Case {
    QString name;
    QString dotColour;
    QString seen;
    QStringList disk;
    QStringList resolve;
    QStringList imports;
  };
  const auto line = [](const StationStatus::Import& i) {
    return FrenchDates::hourMinute(i.date) + QStringLiteral(" · ") + i.title +
           (i.ok ? QString() : QStringLiteral(" · incomplet"));
  };
  const Case cases[] = {
      {fresh.name,
       Theme::greenDot().name(),
       QStringLiteral("connecté"),
       {QStringLiteral("T7 · ") + FrenchCounts::bytes(812'000'000'000) + QStringLiteral(" libres")},
       {QStringLiteral("Resolve connecté")},
       {line(fresh.imports[5]), line(fresh.imports[4]), line(fresh.imports[3]), line(fresh.imports[2])}},
      {stale.name,
       Theme::secondary().name(),
       QStringLiteral("vu à ") + FrenchDates::hourMinute(stale.updated),
       {QStringLiteral("SanDisk · ")},
       {QStringLiteral("Resolve : serveur injoignable")},
       {line(stale.imports[1]), line(stale.imports[0])}},
      {bare.name,
       Theme::secondary().name(),
       QStringLiteral("vu à ") + FrenchDates::hourMinute(bare.updated),
       {},
       {},
       {}},
  };
  // In the share's order, by name.
  QStringList order;
  for (QWidget* t : view.stationsPanel()->findChildren<QWidget*>(QStringLiteral("stationTile")))
    order << t->property("station").toString();
  EXPECT_EQ(order, (QStringList{fresh.name, stale.name, bare.name}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    QWidget* t = tile(view, c.name);
    ASSERT_TRUE(t);
    EXPECT_EQ(texts(t, QStringLiteral("name")), QStringList{c.name});
    EXPECT_EQ(t->findChild<QWidget*>(QStringLiteral("freshness"))->property("colour").toString(), c.dotColour);
    EXPECT_EQ(texts(t, QStringLiteral("seen")), QStringList{c.seen});
    EXPECT_EQ(texts(t, QStringLiteral("workDisk")), c.disk);
    QStringList resolve;
    for (QWidget* r : t->findChildren<QWidget*>(QStringLiteral("resolve")))
      resolve << r->findChild<QLabel*>(QStringLiteral("text"))->text();
    EXPECT_EQ(resolve, c.resolve);
    EXPECT_EQ(texts(t, QStringLiteral("import")), c.imports);
  }
  // An unfinished import is red, the others secondary.
  for (QLabel* l : tile(view, fresh.name)->findChildren<QLabel*>(QStringLiteral("import")))
    EXPECT_EQ(l->palette().color(QPalette::WindowText),
              l->text().endsWith(QStringLiteral(" · incomplet")) ? Theme::red() : Theme::secondary())
        << l->text().toStdString();
  // The station's copy, as a transfer row inside its tile.
  const auto rows = tile(view, fresh.name)->findChildren<TransferRow*>();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->label()->text(), QStringLiteral("Carte · A006"));
  EXPECT_EQ(rows[0]->speedLabel()->text(), FrenchCounts::bytes(210'000'000) + QStringLiteral("/s"));

  // As it looks, with a copy running on this computer too.
  view.readers().transfers = [this] {
    return QList<EventStatus::Transfer>{
        {QStringLiteral("Travail → Sauvegarde"), 61'000'000'000, 140'000'000'000, 380'000'000.0, now_.addSecs(1800)}};
  };
  view.redraw();
  view.window()->resize(1000, 1000);
  drain();
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    EXPECT_TRUE(view.window()->grab().save(shots + QStringLiteral("/stations.png")));
  }
  view.readers().transfers = [] { return QList<EventStatus::Transfer>{}; };

  // The clock moves on to exactly 60 s: the next pass draws the first station as last seen, without a timer of the
  // screen's own.
  now_ = base_.addSecs(60);
  pass(3);
  EXPECT_EQ(tile(view, fresh.name)->findChild<QWidget*>(QStringLiteral("freshness"))->property("colour").toString(),
            Theme::secondary().name());
  EXPECT_EQ(texts(tile(view, fresh.name), QStringLiteral("seen")),
            QStringList{QStringLiteral("vu à ") + FrenchDates::hourMinute(fresh.updated)});
  // Its copy is still listed as it last wrote it, without a speed or an end it no longer tells.
  const auto silent = tile(view, fresh.name)->findChildren<TransferRow*>();
  ASSERT_EQ(silent.size(), 1);
  EXPECT_EQ(silent[0]->label()->text(), QStringLiteral("Carte · A006"));
  EXPECT_EQ(silent[0]->speedLabel()->text(), QStringLiteral("—"));
  EXPECT_EQ(silent[0]->bytesLabel()->text(),
            FrenchCounts::bytes(4'000'000'000) + QStringLiteral(" / ") + FrenchCounts::bytes(9'000'000'000));
}

TEST_F(StationsViewTest, EmptyPanelsHoldOnlyTheirHintAndTheClosingHintFollowsStudioMode) {
  startCentral();
  auto& view = show<StationsView>();
  pass(0);
  EXPECT_EQ(texts(view.copiesPanel(), QStringLiteral("noCopy")), QStringList{QStringLiteral("Aucune copie en cours.")});
  EXPECT_TRUE(view.copiesPanel()->findChildren<TransferRow*>().isEmpty());
  const QStringList hint = texts(view.stationsPanel(), QStringLiteral("noStation"));
  ASSERT_EQ(hint.size(), 1);
  EXPECT_TRUE(hint[0].startsWith(QStringLiteral("Aucun poste vu pour l'instant. Sur chaque ordinateur de montage")))
      << hint[0].toStdString();
  EXPECT_TRUE(view.stationsPanel()->findChildren<QWidget*>(QStringLiteral("stationTile")).isEmpty());
  // This computer's name in the heading, in this platform's words.
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("intro"))->text(),
            QStringLiteral("Cet ordinateur est l'ordinateur central (Régie). Il publie l'état de l'événement toutes "
                           "les 5 secondes pour les postes de montage."));
  EXPECT_FALSE(view.problemLabel()->isVisibleTo(&view));
  EXPECT_FALSE(view.twoWritersLabel()->isVisibleTo(&view));

  for (const bool studioMode : {false, true, false}) {
    model().settingsModel().changeSettings([&](AppSettings& s) { s.studioMode = studioMode; });
    drain();
    EXPECT_EQ(view.closingHint()->isVisibleTo(&view), studioMode);
  }
}

// The heading follows the role of the shoot: only the central computer says it publishes for the stations.
TEST_F(StationsViewTest, TheHeadingSaysWhatThisComputerIsInTheShoot) {
  startCentral();
  auto& view = show<StationsView>();
  const struct {
    StationRole role;
    QString intro;
  } cases[] = {
      {StationRole::seul, QStringLiteral("Cet ordinateur travaille seul sur ce tournage (Régie) : aucun poste de "
                                         "montage ne le suit.")},
      {StationRole::monteur, QStringLiteral("Cet ordinateur est un poste de montage (Régie). L'ordinateur central "
                                            "publie l'état de l'événement toutes les 5 secondes.")},
      {StationRole::central, QStringLiteral("Cet ordinateur est l'ordinateur central (Régie). Il publie l'état de "
                                            "l'événement toutes les 5 secondes pour les postes de montage.")},
  };
  for (const auto& c : cases) {
    model().settingsModel().changeSettings([&](AppSettings& s) {
      s.eventRole = c.role;
      s.studioMode = c.role == StationRole::central;
    });
    drain();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("intro"))->text(), c.intro) << int(c.role);
  }
}

TEST_F(StationsViewTest, TheShareProblemAndASecondCentralComputerAreShownUnderTheHeading) {
  startCentral();
  auto& view = show<StationsView>();
  pass(0);
  // Another central computer wrote the event's file a moment ago.
  EventStatus other;
  other.central = QStringLiteral("Autre");
  other.project = project;
  other.updated = now_;
  other.machine = QStringLiteral("une-autre-machine");
  ASSERT_TRUE(
      vantel::test::writeFile(EventExchange::folder(shared_) + QStringLiteral("/evenement.json"), other.encode()));
  pass(0);
  ASSERT_TRUE(model().share().twoWriters());
  EXPECT_TRUE(view.twoWritersLabel()->isVisibleTo(&view));
  EXPECT_EQ(view.twoWritersLabel()->text(), ShareTexts::twoCentrals());

  // The shared folder goes away from the settings: the share says so.
  model().settingsModel().changeSettings([](AppSettings& s) { s.sharedIndexFolder.clear(); });
  model().share().tick();
  ASSERT_TRUE(waitUntil([&] { return model().share().problem().has_value(); }));
  drain();
  EXPECT_TRUE(view.problemLabel()->isVisibleTo(&view));
  EXPECT_EQ(view.problemLabel()->text(), ShareTexts::noFolderSetting());
}

TEST_F(StationsViewTest, ThisComputersCopiesAreOneRowEachInTheirOrder) {
  startCentral();
  auto& view = show<StationsView>();
  QList<EventStatus::Transfer> copies{{QStringLiteral("Carte · A007"), 1'000'000, 8'000'000, 95'000'000, {}},
                                      {QStringLiteral("Travail → Sauvegarde"), 0, 0, 0, {}}};
  view.readers().transfers = [copies] { return copies; };
  view.redraw();
  drain();
  QStringList labels;
  for (TransferRow* r : view.copiesPanel()->findChildren<TransferRow*>()) labels << r->label()->text();
  EXPECT_EQ(labels, (QStringList{copies[0].label, copies[1].label}));
  EXPECT_TRUE(texts(view.copiesPanel(), QStringLiteral("noCopy")).isEmpty());
}

TEST(TransferRow, SpeedBarAndBytesLine) {
  const QDateTime end(QDate(2026, 6, 1), QTime(9, 5), QTimeZone::systemTimeZone());
  struct Case {
    const char* what;
    EventStatus::Transfer t;
    QString speed;
    double fraction;
    QString bytesLine;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"zero speed",
       {QStringLiteral("a"), 0, 100, 0.0, {}},
       QStringLiteral("—"),
       0.0,
       FrenchCounts::bytes(0) + " / " + FrenchCounts::bytes(100)},
      {"negative speed",
       {QStringLiteral("b"), 50, 100, -3.0, {}},
       QStringLiteral("—"),
       0.5,
       FrenchCounts::bytes(50) + " / " + FrenchCounts::bytes(100)},
      {"speed not a number",
       {QStringLiteral("c"), 100, 100, nan, {}},
       QStringLiteral("—"),
       1.0,
       FrenchCounts::bytes(100) + " / " + FrenchCounts::bytes(100)},
      {"fraction of a byte dropped",
       {QStringLiteral("d"), 1, 4, 1'500'000.9, end},
       FrenchCounts::bytes(1'500'000) + QStringLiteral("/s"),
       0.25,
       FrenchCounts::bytes(1) + " / " + FrenchCounts::bytes(4) + QStringLiteral(" · fini vers 9 h 05")},
      {"total 0: the bar against one byte, the text with the real total",
       {QStringLiteral("e"), 1, 0, 10.0, {}},
       FrenchCounts::bytes(10) + QStringLiteral("/s"),
       1.0,
       FrenchCounts::bytes(1) + " / " + FrenchCounts::bytes(0)},
      {"an infinite speed from another computer",
       {QStringLiteral("f"), 0, 0, std::numeric_limits<double>::infinity(), {}},
       FrenchCounts::bytes(qint64(EventExchange::clampSpeed(std::numeric_limits<double>::infinity()))) +
           QStringLiteral("/s"),
       0.0,
       FrenchCounts::bytes(0) + " / " + FrenchCounts::bytes(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferRow row(c.t);
    row.resize(400, 60);
    row.show();
    EXPECT_EQ(row.label()->text(), c.t.label);
    EXPECT_EQ(row.speedLabel()->text(), c.speed);
    EXPECT_DOUBLE_EQ(fraction(row.bar()), c.fraction);
    EXPECT_EQ(row.bytesLabel()->text(), c.bytesLine);
    EXPECT_EQ(row.bytesLabel()->text().contains(QStringLiteral(" · fini vers ")), c.t.finishAt.has_value());
  }
}

}  // namespace

// A copy to an editing station's disk that fails shows on this screen with its reason and the retry planned, even
// with no copy running; the retry that gets through clears it without the screen being opened again.
TEST_F(StationsViewTest, AFailedCopyToAStationShowsItsReasonUntilARetryGetsThrough) {
  const QString station = mountStation();
  ASSERT_TRUE(vantel::test::writeFile(station + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001.MOV"), "a"));
  const QString local = disk(QStringLiteral("LOCAL-C"), QStringLiteral("LOCAL-C"));
  ASSERT_TRUE(vantel::test::writeFile(local + QLatin1Char('/') + project, "bouchon"));  // no project folder there
  startStudio();
  model().studio().setDelays({50, 300, 300, 1000});
  activateEvent();
  auto& view = show<StationsView>();
  model().studio().syncAll();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !view.syncProblemLabel()->isHidden();
  }));
  const QString text = view.syncProblemLabel()->text();
  EXPECT_TRUE(text.startsWith(project + QStringLiteral(" : synchro arrêtée ("))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(" Nouvel essai dans "))) << text.toStdString();
  EXPECT_EQ(texts(view.copiesPanel(), QStringLiteral("noCopy")), QStringList{QStringLiteral("Aucune copie en cours.")});
  // The stations read it in the central's status.
  model().share().tick();
  const QString published = EventExchange::folder(shared_) + QStringLiteral("/evenement.json");
  EXPECT_TRUE(waitUntil([&] {
    settle();
    const std::optional<EventStatus> s = EventStatus::decode(vantel::test::readFile(published));
    return s && s->syncProblem == model().studio().message();
  }));
  ASSERT_TRUE(QFile::remove(local + QLatin1Char('/') + project));
  EXPECT_TRUE(waitUntil(
      [&] {
        settle();
        return view.syncProblemLabel()->isHidden();
      },
      10000));
  EXPECT_EQ(vantel::test::readFile(local + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001.MOV")), "a");
}

// After a restart of the central, before its first sync, no copy runs yet while a station lacks files: the copies
// panel says what is still to copy instead of « Aucune copie en cours. ».
TEST_F(StationsViewTest, NoCopyRunningSaysWhatTheStationsStillLack) {
  mountStation();
  const QString local = disk(QStringLiteral("LOCAL-C"), QStringLiteral("LOCAL-C"));
  ASSERT_TRUE(vantel::test::writeFile(local + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001.MOV"), "a"));
  startStudio();
  activateEvent();
  auto& view = show<StationsView>();
  model().studio().refresh();
  const QStringList expected{QStringLiteral("Synchro des disques des monteurs : 1 copie à faire.")};
  EXPECT_TRUE(waitUntil([&] {
    settle();
    return texts(view.copiesPanel(), QStringLiteral("noCopy")) == expected;
  })) << texts(view.copiesPanel(), QStringLiteral("noCopy")).join(u'|').toStdString();
}

// The central started again (a fresh model on the same home and library) before it sees the station's disk again:
// what the station says it lacks is on the copies panel and the station's tile, in the station's own count, never
// « Aucune copie en cours. » nor « à jour »; once the station has them all, the panel says no copy runs.
TEST_F(StationsViewTest, AfterARestartTheCentralSaysWhatTheStationStillLacks) {
  const QString local = disk(QStringLiteral("LOCAL-C"), QStringLiteral("LOCAL-C"));
  ASSERT_TRUE(vantel::test::writeFile(local + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001.MOV"), "a"));
  startStudio([](AppSettings& s) { s.editorName = QStringLiteral("Régie"); });
  model().share().services().now = [this] { return now_; };
  activateEvent();
  // The central's own disks in step: only the station's lacks.
  for (const QString& root : {workRoot_, backupRoot_})
    ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001.MOV"), "a"));
  const qint64 event = model().event()->id.value_or(-1);
  StationStatus montage = station(QStringLiteral("Montage 1"), 0);
  montage.lacking = StationStatus::Lacking{7, 833'700'000};
  seed({montage});

  // Started again on the settings and library it left.
  hosts_.clear();
  start();
  standIns();
  model().share().services().now = [this] { return now_; };
  ASSERT_TRUE(waitUntil([&] { return model().event() && model().event()->id == event; }));
  auto& view = show<StationsView>();
  const auto shownNow = [&] {
    drain();
    QStringList all = texts(view.copiesPanel(), QStringLiteral("noCopy"));
    if (QWidget* t = tile(view, QStringLiteral("Montage 1"))) all += texts(t, QStringLiteral("lacking"));
    return all;
  };
  const QString lacks = QStringLiteral("7 fichiers \u00B7 ") + FrenchCounts::bytes(833'700'000);
  const QStringList expected{QStringLiteral("Synchro des disques des monteurs : Montage 1 attend ") + lacks + u'.',
                             QStringLiteral("Il lui manque ") + lacks};
  EXPECT_TRUE(waitUntil([&] {
    pass(1);
    return shownNow() == expected;
  })) << shownNow().join(u'|').toStdString();
  const std::optional<QString> footer =
      EventFollowUp::studioSummary(model().settingsModel().settings(), model().studio(), model().event());
  EXPECT_FALSE(footer && footer->contains(QStringLiteral("à jour"))) << footer.value_or(QString()).toStdString();

  // The station has them all: in its words, and the central's disks are in step (the station's is still away).
  montage.lacking = StationStatus::Lacking{0, 0};
  seed({montage});
  const QStringList inStep{
      QStringLiteral("3 disques à jour, 1 disque(s) de monteur absent(s) : leurs copies attendent leur retour."),
      QStringLiteral("A tous les fichiers")};
  EXPECT_TRUE(waitUntil([&] {
    pass(1);
    return shownNow() == inStep;
  })) << shownNow().join(u'|').toStdString();
}

// The station's last count of what it lacks was made before this computer had its newer files: while the sync is
// carrying files to the stations' disks, the tile does not repeat that it has them all.
TEST_F(StationsViewTest, AStationIsNotSaidToHaveEverythingWhileTheSyncCarriesFilesToIt) {
  const QString poste = mountStation();
  ASSERT_TRUE(QDir().mkpath(poste + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS")));
  const QString local = disk(QStringLiteral("LOCAL-C"), QStringLiteral("LOCAL-C"));
  ASSERT_TRUE(vantel::test::writeFile(local + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001.MOV"), "a"));
  startStudio([](AppSettings& s) { s.editorName = QStringLiteral("Régie"); });
  model().share().services().now = [this] { return now_; };
  activateEvent();
  StationStatus montage = station(QStringLiteral("Montage 1"), 0);
  montage.lacking = StationStatus::Lacking{0, 0};
  seed({montage});
  auto& view = show<StationsView>();
  const auto lacking = [&] {
    drain();
    QWidget* t = tile(view, QStringLiteral("Montage 1"));
    return t ? texts(t, QStringLiteral("lacking")) : QStringList{QStringLiteral("(aucune tuile)")};
  };
  pass(1);
  EXPECT_EQ(lacking(), QStringList{QStringLiteral("A tous les fichiers")});

  // A new file here after the sync that started with the event: its copy to the station waits for it to hold
  // still, and the sync runs all that time.
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !model().studio().busy();
  }));
  ASSERT_TRUE(vantel::test::writeFile(local + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A002.MOV"), "b"));
  model().studio().setDelays({4000, 300, 300, 1000});
  // What the tile said each time the view was drawn again during the sync.
  QStringList whileSyncing;
  bool synced = false;
  QObject watch;
  QObject::connect(&model().studio(), &StudioController::changed, &watch, [&] {
    if (!model().studio().busy()) return;
    synced = true;
    view.redraw();
    whileSyncing += lacking();
  });
  model().studio().syncAll();
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return synced && !model().studio().busy();
      },
      30000))
      << model().studio().lastSkip().value_or(QString()).toStdString();
  EXPECT_EQ(whileSyncing, QStringList{}) << "said while copying to it";
}

// A file whose name the share refuses is named on the central's screen as not going to the stations.
TEST_F(StationsViewTest, AFileTheShareCannotCarryIsNamed) {
  mountStation();
  const QString local = disk(QStringLiteral("LOCAL-C"), QStringLiteral("LOCAL-C"));
  ASSERT_TRUE(vantel::test::writeFile(local + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A|1.MOV"), "a"));
  startStudio();
  activateEvent();
  auto& view = show<StationsView>();
  model().studio().refresh();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !view.untransferableLabel()->isHidden();
  }));
  EXPECT_TRUE(view.untransferableLabel()->text().startsWith(
      QStringLiteral("1 fichier(s) ne peuvent pas aller sur les postes par le réseau")));
  EXPECT_TRUE(view.untransferableLabel()->text().endsWith(QStringLiteral("« 2-RUSHS/A|1.MOV »")));
}

// Files other computers put in "postes": a bidi control in a name is shown neutralised, a status dated in the
// future is not connected, and a file claiming a station it is not the file of is named as a conflict, not shown.
TEST_F(StationsViewTest, StationFilesFromOtherComputersAreShownForWhatTheyAre) {
  startCentral();
  StationStatus bidi = station(QString::fromUtf16(u"Montage \u202EA"), 0);
  StationStatus future = station(QStringLiteral("Montage F"), -3600);
  seed({bidi, future});
  StationStatus claim = station(QStringLiteral("Montage F"), 0);
  ASSERT_TRUE(
      vantel::test::writeFile(EventExchange::folder(shared_) + QStringLiteral("/postes/intrus.json"), claim.encode()));
  auto& view = show<StationsView>();
  pass(2);
  QWidget* shown = tile(view, QString::fromUtf16(u"Montage \uFFFDA"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("name"))->text(), QString::fromUtf16(u"Montage \uFFFDA"));
  QWidget* ahead = tile(view, QStringLiteral("Montage F"));
  ASSERT_TRUE(ahead);
  EXPECT_TRUE(ahead->findChild<QLabel*>(QStringLiteral("seen"))->text().startsWith(QStringLiteral("vu à ")));
  ASSERT_FALSE(view.conflictsLabel()->isHidden());
  EXPECT_EQ(view.conflictsLabel()->text(), ShareTexts::misnamedStation(QStringLiteral("intrus.json"), claim.name));
}

// Once the link knows the crew's computers by their announced tags, a station file whose identity is none of them
// is named and shown neither on this screen nor on the phone page; a file without identity (an older version) is
// taken by its name as before, and so is every file while the link cannot tell who the crew is.
TEST_F(StationsViewTest, AStationFileFromAComputerTheLinkDoesNotKnowIsNotAStation) {
  startCentral();
  const auto from = [&](const QString& name, const std::optional<QString>& machine) {
    StationStatus s = station(name, 0);
    s.machine = machine;
    return s;
  };
  seed({from(QStringLiteral("Montage A"), QStringLiteral("id-a")),
        from(QStringLiteral("Intrus"), QStringLiteral("id-x")), from(QStringLiteral("Ancien"), std::nullopt)});
  std::optional<QSet<QString>> crew = QSet<QString>{Announcement::machineTag(QStringLiteral("id-a"))};
  model().share().services().crewMachines = [&] { return crew; };
  auto& view = show<StationsView>();
  const auto phone = [&] {
    QStringList macs;
    for (const StatusReport& r : model().reporter().snapshot().others) macs << r.mac;
    return macs;
  };
  pass(2);
  EXPECT_NE(tile(view, QStringLiteral("Montage A")), nullptr);
  EXPECT_NE(tile(view, QStringLiteral("Ancien")), nullptr);
  EXPECT_EQ(tile(view, QStringLiteral("Intrus")), nullptr);
  ASSERT_FALSE(view.conflictsLabel()->isHidden());
  EXPECT_EQ(view.conflictsLabel()->text(), ShareTexts::unknownStationComputer(QStringLiteral("Intrus")));
  EXPECT_EQ(phone(), (QStringList{QStringLiteral("Ancien"), QStringLiteral("Montage A")}));

  crew.reset();
  pass(3);
  EXPECT_NE(tile(view, QStringLiteral("Intrus")), nullptr);
  EXPECT_TRUE(view.conflictsLabel()->isHidden());
  EXPECT_EQ(phone().size(), 3);
}

// A station that linked itself to the central by address is seen through its file, yet the central reaches no disk
// of it: the panel says so and how to link back, until as many stations' disks are reached as stations are seen.
TEST_F(StationsViewTest, StationsWhoseDisksTheCentralDoesNotReachAreSaidWithHowToLinkBack) {
  mountStation();
  startCentral(true);
  auto& view = show<StationsView>();
  const QString how = QStringLiteral(
      " Un poste relié à cet ordinateur par son adresse se relie en retour d'ici : Réglages › Relier les ordinateurs "
      "› « Relier un ordinateur qui n'est pas sur place », avec le nom ou l'adresse du poste.");
  const QString netA = QStringLiteral("net:poste-a/MONTAGE-A");
  const auto follow = [&](bool stationDisk) {
    model().settingsModel().changeSettings([&](AppSettings& s) {
      s.studioDisks.removeAll(netA);
      if (stationDisk) s.studioDisks.append(netA);
    });
    drain();
  };
  struct Case {
    const char* name;
    QStringList stations;
    bool stationDisk;
    std::optional<QString> said;
    int ageSeconds = 0;
  };
  const Case cases[] = {
      {"one station, its disk not reached",
       {QStringLiteral("Montage A")},
       false,
       QStringLiteral("Le disque du poste « Montage A » n'est pas relié à cet ordinateur : ses cartes ne sont pas "
                      "recopiées ici, ni les autres vers lui.") +
           how},
      {"one station, its disk reached", {QStringLiteral("Montage A")}, true, std::nullopt},
      {"one station that left, its disk with it", {QStringLiteral("Montage A")}, false, std::nullopt, 120},
      {"two stations, one disk reached",
       {QStringLiteral("Montage A"), QStringLiteral("Montage B")},
       true,
       QStringLiteral("2 postes connectés, 1 disque de poste relié à cet ordinateur : rien n'est recopié entre "
                      "cet ordinateur et un poste dont le disque n'est pas relié.") +
           how},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<StationStatus> seeded;
    for (const QString& name : c.stations) seeded << station(name, c.ageSeconds);
    seed(seeded);
    follow(c.stationDisk);
    pass(int(c.stations.size()));
    EXPECT_EQ(view.unreachedLabel()->isVisibleTo(&view), c.said.has_value());
    if (c.said) {
      EXPECT_EQ(view.unreachedLabel()->text(), *c.said);
    }
  }
}
