// The follow-up board of the running event's screen on the central computer: the editing stations' work disks as
// their station files in the exchange folder tell them, and the studio's summary in the footer line.
#include "app/event/event_follow_up.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/root/app_import_services.h"
#include "app/screens/event/event_view.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/monitoring/suivi_views.h"
#include "common/french_counts.h"

#include <QApplication>
#include <QLabel>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;

class EventBoardStationsTest : public EventPieceTest {
 protected:
  void SetUp() override {
    EventPieceTest::SetUp();
    shared_ = vantel::test::makeTempDir(QStringLiteral("partage"));
  }
  void TearDown() override {
    view_.reset();
    services_.reset();
    EventPieceTest::TearDown();
  }

  void startCentral() {
    startWithDisks([&](AppSettings& s) {
      s.sharedIndexFolder = shared_;
      s.eventRole = StationRole::central;
      s.studioMode = true;
      s.studioProjects = {project};  // no editor's disk chosen: the sync has one disk at most
      s.editorName = QStringLiteral("Régie");
    });
    model().share().services().now = [this] { return now_; };
    activateEvent();
  }

  StationStatus station(const QString& name, int ageSeconds, const std::optional<QString>& workDisk) const {
    StationStatus s;
    s.name = name;
    s.updated = base_.addSecs(-ageSeconds);
    s.project = project;
    s.workDisk = workDisk;
    return s;
  }

  void seed(const QList<StationStatus>& stations) {
    const QString folder = EventExchange::folder(shared_);
    for (const StationStatus& s : stations)
      ASSERT_TRUE(vantel::test::writeFile(folder + QLatin1Char('/') + EventExchange::stationFile(s.name), s.encode()));
  }

  EventView& showView() {
    services_ = std::make_unique<AppImportServices>(model());
    view_ = std::make_unique<EventView>(parts(), services_.get());
    view_->resize(1100, 900);
    view_->show();
    settle();
    return *view_;
  }

  // The computers of the disk list, and each disk's name with its tip, in reading order.
  QStringList computers() const {
    QStringList out;
    for (QLabel* l : view_->disksBoard()->findChildren<QLabel*>(QStringLiteral("mac"))) out << l->text();
    return out;
  }
  QStringList disks() const {
    QStringList out;
    for (QWidget* row : view_->disksBoard()->findChildren<QWidget*>(QStringLiteral("disk"))) {
      const QList<QLabel*> labels = row->findChildren<QLabel*>();
      out << (labels.isEmpty() ? QString() : labels.first()->text()) + QStringLiteral(" | ") + row->toolTip();
    }
    return out;
  }

  QString shared_;
  QDateTime base_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
  QDateTime now_ = base_.addMSecs(200);
  std::unique_ptr<AppImportServices> services_;
  std::unique_ptr<EventView> view_;
};

// Each station that reports a work disk gets its own group after this computer's: online under a minute, seen at
// its hour from then on, with its copies running; this computer's own file and a station without a disk get none.
TEST_F(EventBoardStationsTest, TheStationsWorkDisksFollowThisComputersDisks) {
  startCentral();
  StationStatus fresh = station(QStringLiteral("Montage A"), 0, QStringLiteral("T7"));
  fresh.workFree = 812'000'000'000;
  fresh.transfers = {{QStringLiteral("Carte · A006"), 1, 9, 10.0, std::nullopt},
                     {QStringLiteral("Carte · A007"), 1, 9, 10.0, std::nullopt}};
  const StationStatus quiet = station(QStringLiteral("Montage B"), 60, QStringLiteral("SanDisk"));
  seed({fresh, quiet, station(QStringLiteral("Montage C"), 0, std::nullopt),
        station(QStringLiteral("Régie"), 0, QStringLiteral("ROUGE"))});
  EventView& view = showView();
  ASSERT_EQ(computers(), QStringList()) << "one computer alone has no group names";

  model().share().tick();
  ASSERT_TRUE(waitUntil([&] { return model().share().stations().size() == 4; }));
  ASSERT_TRUE(waitUntil([&] { return computers().size() == 3; })) << computers().join(u',').toStdString();
  EXPECT_EQ(computers(),
            (QStringList{QStringLiteral("Cet ordinateur"), QStringLiteral("Montage A"), QStringLiteral("Montage B")}));
  const QStringList rows = disks();
  ASSERT_EQ(rows.size(), 4) << rows.join(u'\n').toStdString();
  EXPECT_EQ(rows[2], QStringLiteral("T7 | En ligne · 2 copie(s) en cours"));
  EXPECT_EQ(rows[3], QStringLiteral("SanDisk | Vu à ") + EventFollowUp::hourText(quiet.updated));
  // The free space the online station reports; the silent one is drawn as away.
  QStringList free;
  for (QLabel* l : view.disksBoard()->findChildren<QLabel*>(QStringLiteral("free"))) free << l->text();
  ASSERT_EQ(free.size(), 4);
  EXPECT_EQ(free[2], FrenchCounts::bytes(812'000'000'000) + QStringLiteral(" libres"));
  EXPECT_EQ(free[3], QStringLiteral("débranché"));
  EXPECT_TRUE(view.disksBoard()->isVisible());
}

// On the central computer in studio mode the footer starts with the studio's summary of the event's project, before
// the latest cards to format; with studio mode off only the cards are left, and with no card either, no footer.
TEST_F(EventBoardStationsTest, TheFooterStartsWithTheStudiosSummaryOnlyInStudioMode) {
  startCentral();
  EventView& view = showView();
  model().studio().refresh();
  ASSERT_TRUE(waitUntil([&] { return model().studio().summary(project).has_value(); }));
  const QString summary = model().studio().summary(project)->text;
  ASSERT_TRUE(waitUntil([&] { return view.footerLine()->isVisible(); }));
  EXPECT_EQ(view.footerLine()->text(), summary);

  seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
  refreshCards();
  ASSERT_EQ(events().cards().size(), 1);
  const QString latest =
      QStringLiteral("Dernières : A001 ") + EventFollowUp::hourText(events().cards().first().importedAt);
  ASSERT_TRUE(waitUntil([&] { return view.footerLine()->text() != summary; }));
  EXPECT_EQ(view.footerLine()->text(), summary + QStringLiteral("   \u00B7   ") + latest);
  // One line cut at its end: the long line never asks the screen for its whole width.
  QLabel* footer = view.footerLine();
  EXPECT_LT(footer->minimumSizeHint().width(), footer->fontMetrics().horizontalAdvance(footer->text()));
  EXPECT_FALSE(footer->wordWrap());

  // Studio mode on, but this computer is not the central one: the cards only.
  model().changeSettings([](AppSettings& s) { s.eventRole = StationRole::seul; });
  ASSERT_TRUE(waitUntil([&] { return view.footerLine()->text() == latest; }))
      << view.footerLine()->text().toStdString();
  model().changeSettings([](AppSettings& s) { s.eventRole = StationRole::central; });
  ASSERT_TRUE(waitUntil([&] { return view.footerLine()->text() != latest; }));
  model().changeSettings([](AppSettings& s) { s.studioMode = false; });
  ASSERT_TRUE(waitUntil([&] { return view.footerLine()->text() == latest; }))
      << view.footerLine()->text().toStdString();
}

}  // namespace
