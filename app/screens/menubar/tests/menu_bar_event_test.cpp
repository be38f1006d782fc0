// The tray panel's activity list while an event runs, over a real model: the event's cards under "Dernières cartes",
// the central computer's row on an editing station, the stations' rows on the central computer (their files read
// from the exchange folder), and the clips' descriptions while the describer runs.
#include "app/ai/ai_describer.h"
#include "app/event/event_share.h"
#include "app/root/tests/event_fixture.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/menubar/menu_bar_panel.h"
#include "app/screens/shell/status_light.h"
#include "app/screens/shell/theme.h"
#include "common/french_dates.h"
#include "tests/support/tricky_names.h"

#include <QImage>
#include <QLocale>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using vantel::test::waitUntil;

// The panel redraws once per turn of the event loop. The pool is not waited for: the describer's pass may hold it.
void drawn() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A row as the list shows it: colour, title, detail.
struct Row {
  QColor colour;
  QString title;
  QString detail;
  friend bool operator==(const Row&, const Row&) = default;
  friend void PrintTo(const Row& r, std::ostream* os) {
    *os << r.colour.name().toStdString() << " " << r.title.toStdString() << " | " << r.detail.toStdString();
  }
};

class MenuBarEventTest : public EventTest {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    EventTest::SetUp();
    shared_ = vantel::test::makeTempDir(QStringLiteral("partage"));
  }
  void TearDown() override {
    panel_.reset();
    EventTest::TearDown();
  }

  MenuBarPanel& showPanel() {
    AppModel& m = model();
    panel_ = std::make_unique<MenuBarPanel>(MenuBarPanel::Parts{m.settingsModel(), m.cardsModel(), m.importsModel(),
                                                                m.disksModel(), m.libraryModel(), m.projectsModel(),
                                                                m.backupsModel(), m.intake(), m.events(), m.share(),
                                                                m.describer()},
                                            services_, MenuBarPanel::Actions{});
    panel_->show();
    drawn();
    return *panel_;
  }

  QList<Row> rows() const {
    drawn();
    QList<Row> out;
    for (StatusLight* l : panel_->activity()->findChildren<StatusLight*>())
      out.append({l->colour(), l->title(), l->detail()});
    return out;
  }
  // Section headings are drawn in capitals.
  bool says(const QString& text) const {
    drawn();
    return panel_->activityTexts().contains(text);
  }

  StationStatus station(const QString& name, int ageSeconds, int transfers) const {
    StationStatus s;
    s.name = name;
    s.updated = base_.addSecs(-ageSeconds);
    s.project = project;
    for (int i = 0; i < transfers; ++i) s.transfers.append({QStringLiteral("Carte"), 1, 2, 1.0, std::nullopt});
    return s;
  }

  QString shared_;
  QDateTime base_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
  QDateTime now_ = base_.addMSecs(200);
  FakeServices services_;
  std::unique_ptr<MenuBarPanel> panel_;
};

// The central computer: the event's cards (newest import first, the controller's text for each), then one row per
// station, green while its status is under a minute old, grey and "muet" from then on; no central row of its own.
TEST_F(MenuBarEventTest, OnTheCentralComputerTheEventsCardsAndEachStation) {
  startWithDisks([&](AppSettings& s) {
    s.sharedIndexFolder = shared_;
    s.eventRole = StationRole::central;
    s.editorName = QStringLiteral("Régie");
  });
  model().share().services().now = [this] { return now_; };
  activateEvent();
  showPanel();
  EXPECT_FALSE(says(QStringLiteral("Rien en cours. Branche une carte."))) << "an event is something going on";
  EXPECT_FALSE(says(QStringLiteral("DERNIÈRES CARTES"))) << "no card and no finished job";
  // No card in the event yet: the finished jobs stand in for them.
  ImportJob finished;
  finished.id = QUuid::createUuid();
  finished.title = QStringLiteral("Z009");
  finished.project = QStringLiteral("P-Autre");
  finished.step = ImportJob::Step::done;
  finished.formatable = true;
  model().importsModel().setJobs({finished});
  EXPECT_TRUE(says(QStringLiteral("DERNIÈRES CARTES")));
  EXPECT_EQ(rows(), (QList<Row>{{Theme::greenDot(), QStringLiteral("Z009"), QStringLiteral("Formatable")}}));

  seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
  seedCard(QStringLiteral("B001"), workUUID, QStringLiteral("A7S"));
  refreshCards();
  ASSERT_EQ(events().cards().size(), 2);
  const QString folder = EventExchange::folder(shared_);
  for (const StationStatus& s :
       {station(QStringLiteral("Montage A"), 59, 1), station(QStringLiteral("Montage B"), 60, 1),
        station(QStringLiteral("Montage C"), 0, 0)})
    ASSERT_TRUE(vantel::test::writeFile(folder + QLatin1Char('/') + EventExchange::stationFile(s.name), s.encode()));
  model().share().tick();
  ASSERT_TRUE(waitUntil([&] { return model().share().stations().size() == 3; }))
      << model().share().stations().size() << " " << model().share().problem().value_or(QString()).toStdString()
      << model().share().stationConflicts().join(u',').toStdString();

  const EventCard& newest = events().cards()[0];
  const EventCard& older = events().cards()[1];
  ASSERT_EQ(newest.label, QStringLiteral("B001"));
  EXPECT_TRUE(says(QStringLiteral("DERNIÈRES CARTES")));
  EXPECT_EQ(rows(),
            (QList<Row>{{Theme::orange(), QStringLiteral("B001 · A7S"), events().stateText(newest)},
                        {Theme::greenDot(), QStringLiteral("A001 · FX6"), events().stateText(older)},
                        {Theme::greenDot(), QStringLiteral("Poste · Montage A"), QStringLiteral("copie en cours")},
                        {Theme::secondary(), QStringLiteral("Poste · Montage B"), QStringLiteral("muet")},
                        {Theme::greenDot(), QStringLiteral("Poste · Montage C"), QStringLiteral("relié")}}));
}

// An editing station: the central computer's row once its status is read, counting the central's formatable cards.
TEST_F(MenuBarEventTest, OnAnEditingStationTheCentralComputersRowOnceItsStatusIsRead) {
  startWithDisks([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  // The share's own passes would read the exchange folder: the status is the one the test puts.
  model().heartbeat().remove(QStringLiteral("Partage du tournage"));
  activateEvent();
  showPanel();
  const auto central = [&] {
    QList<Row> out;
    for (const Row& r : rows())
      if (r.title.startsWith(QStringLiteral("Ordinateur central"))) out << r;
    return out;
  };
  EXPECT_EQ(central(), QList<Row>());

  EventStatus status;
  status.central = QStringLiteral("Régie");
  status.project = project;
  status.updated = QDateTime::currentDateTimeUtc();
  for (const bool formatable : {true, false, true}) {
    EventStatus::Card c;
    c.label = QStringLiteral("A00") + QString::number(status.cards.size() + 1);
    c.canFormat = formatable;
    status.cards.append(c);
  }
  model().share().setObservedForTest(status);
  EXPECT_EQ(central(), (QList<Row>{{Theme::greenDot(), QStringLiteral("Ordinateur central · Régie"),
                                    QStringLiteral("2 / 3 cartes formatables")}}));

  // Once the event is over, no computer of it is listed.
  events().cancel();
  ASSERT_TRUE(waitUntil([&] { return !model().event(); }));
  EXPECT_EQ(central(), QList<Row>());
}

// While the describer runs and knows where it stands: its row, and the list is no longer "nothing going on".
TEST_F(MenuBarEventTest, TheDescriptionsRowWhileTheDescriberRuns) {
  AppModel& m = startWith([](AppSettings& s) {
    s.aiDescribe = true;
    s.aiOllama = false;
  });
  auto release = std::make_shared<std::atomic<bool>>(false);
  struct Released {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Released() { *flag = true; }
  } released{release};
  m.describer().services().describeFile = [release](const QString&, MediaKind, const std::optional<LocalAI>&,
                                                    const QStringList&,
                                                    const KeywordRules&) -> std::optional<ClipDescriber::Result> {
    // Held until the test has looked, never longer than the bound.
    for (int i = 0; i < 2000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::nullopt;
  };
  showPanel();
  EXPECT_TRUE(says(QStringLiteral("Rien en cours. Branche une carte.")));

  const QString root = volumeFolder(QStringLiteral("Rushs"), false);
  QDir().mkpath(root + QStringLiteral("/P-Noces/7-PHOTOS"));
  QImage photo(64, 48, QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  ASSERT_TRUE(photo.save(root + QStringLiteral("/P-Noces/7-PHOTOS/IMG_0001.jpg"), "JPEG"));
  markScanned(QStringLiteral("R1"), root);
  // Mounted without settling: the settling waits for the pool, which the held pass keeps busy.
  VolumeInfo disk;
  disk.mountPoint = root;
  disk.uuid = QStringLiteral("R1");
  disk.label = QStringLiteral("Rushs");
  fake_.mount(disk, {2'000'000'000'000, 4'000'000'000'000});
  ASSERT_TRUE(waitUntil([&] { return m.describer().running(); }));
  // The counts, as the settings page asks for them while a pass runs.
  m.describer().refreshStatus();
  ASSERT_TRUE(waitUntil([&] { return m.describer().status().has_value(); }));
  ASSERT_TRUE(m.describer().running());
  const std::pair<int, int> status = *m.describer().status();
  const QLocale locale = FrenchDates::locale();
  const QList<Row> shown = rows();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last(),
            (Row{Theme::secondary(), QStringLiteral("Description des fichiers"),
                 locale.toString(status.first) + QStringLiteral(" / ") + locale.toString(status.second)}));
  EXPECT_FALSE(says(QStringLiteral("Rien en cours. Branche une carte.")));
}

// Cards, stations and disks are named by their makers: the tray's rows write a direction override or isolate, a
// line break or a tab out, on the row's one line.
TEST_F(MenuBarEventTest, TheRowsShowNamesFromOutsideAsWritten) {
  startWithDisks([&](AppSettings& s) {
    s.sharedIndexFolder = shared_;
    s.eventRole = StationRole::central;
    s.editorName = QStringLiteral("Régie");
  });
  model().share().services().now = [this] { return now_; };
  activateEvent();
  showPanel();
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    SCOPED_TRACE(n.why);
    ImportJob finished;
    finished.id = QUuid::createUuid();
    finished.title = QStringLiteral("Carte ") + n.raw + QStringLiteral(" → P-") + n.raw;
    finished.project = QStringLiteral("P-Autre");
    finished.step = ImportJob::Step::done;
    finished.formatable = true;
    model().importsModel().setJobs({finished});
    EXPECT_EQ(rows(),
              (QList<Row>{{Theme::greenDot(), QStringLiteral("Carte ") + n.shown + QStringLiteral(" → P-") + n.shown,
                           QStringLiteral("Formatable")}}));
  }
}

}  // namespace
