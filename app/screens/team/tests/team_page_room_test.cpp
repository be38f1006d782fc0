// The shared-library page in the settings window brought down to the window's smallest size: nothing of it is drawn
// over anything else, on the page that sets up a team and on the page of a member, nor inside the exchange diagram.
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/theme.h"
#include "app/screens/team/team_settings.h"
#include "app/screens/team/team_settings_page.h"
#include "app/screens/team/team_small_views.h"
#include "app/screens/team/tests/team_controller_fixture.h"
#include "app/settings/tests/fake_folder_chooser.h"
#include "app/settings/tests/settings_bench.h"
#include "app/team/team_beacon.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "platform/dns_sd_fake.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

QString describe(const QWidget* w) {
  QString name = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) name += u'#' + w->objectName();
  if (!w->accessibleName().isEmpty()) name += QStringLiteral(" « ") + w->accessibleName() + QStringLiteral(" »");
  return name;
}

// Every pair of visible widgets of the page, neither inside the other, whose boxes meet.
QStringList overlaps(QWidget* page) {
  QList<QWidget*> shown;
  for (QWidget* w : page->findChildren<QWidget*>())
    if (w->isVisibleTo(page) && !w->isWindow() && w->width() > 0 && w->height() > 0) shown << w;
  const auto box = [&](const QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
  QStringList found;
  for (qsizetype i = 0; i < shown.size(); ++i)
    for (qsizetype j = i + 1; j < shown.size(); ++j) {
      QWidget* a = shown[i];
      QWidget* b = shown[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect common = box(a).intersected(box(b));
      if (!common.isEmpty())
        found << describe(a) + QStringLiteral(" / ") + describe(b) + QStringLiteral(" : ") +
                     QString::number(common.width()) + u'x' + QString::number(common.height());
    }
  return found;
}

// The diagram's labels, each in its own box inside the diagram.
QStringList diagramClashes(const TeamFlowDiagram& diagram) {
  QStringList found;
  const QList<TeamFlowDiagram::Placed> placed = diagram.placed(diagram.width());
  const QRectF inside(0, 0, diagram.width(), diagram.height());
  for (qsizetype i = 0; i < placed.size(); ++i) {
    const QString label = diagram.steps()[i].label;
    if (!inside.contains(placed[i].label)) found << label + QStringLiteral(" sort du schéma");
    for (qsizetype j = i + 1; j < placed.size(); ++j)
      if (placed[i].label.intersects(placed[j].label))
        found << label + QStringLiteral(" / ") + diagram.steps()[j].label;
  }
  return found;
}

void shoot(QWidget* w, const QString& name) {
  const QString folder = vantel::test::screenshotsFolder(QStringLiteral("team-page-shots"));
  QDir().mkpath(folder);
  settle();
  w->grab().save(folder + QStringLiteral("/team-page-") + name + QStringLiteral(".png"));
}

class TeamPageRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    QSettings().clear();
    folder_ = vantel::test::makeTempDir(QStringLiteral("team-page-room"));
  }

  std::unique_ptr<TeamController> controller() {
    return std::make_unique<TeamController>(team_screens_test::controllerSetup(
        {.folder = folder_, .keychainTag = QStringLiteral("team-room"), .network = &network_}));
  }

  // The page chosen in the sidebar by a click, the window at its smallest.
  void check(TeamController& team, const QString& shot) {
    SettingsBench bench;
    FakeFolderChooser chooser;
    SettingsWindow window(bench.parts(), chooser);
    window.setTeamPage([&]() -> SettingsPage* {
      TeamSettings::Services services;
      services.eventRunning = [] { return false; };
      return new TeamSettingsPage(bench.parts(), team, std::move(services), {});
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int row = int(window.listed().indexOf(SettingsSection::equipe));
    ASSERT_GE(row, 0);
    QListWidget* list = window.sidebar();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    settle();
    auto* page = qobject_cast<TeamSettingsPage*>(window.page());
    ASSERT_NE(page, nullptr);
    window.resize(window.minimumSize());
    settle();
    QTest::qWait(50);
    settle();
    ASSERT_EQ(window.size(), window.minimumSize());
    EXPECT_EQ(overlaps(page), QStringList()) << shot.toStdString();
    // The page keeps to the window's width: it scrolls down, never sideways.
    auto* area = window.findChild<QScrollArea*>(QStringLiteral("settingsPage"));
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
        << shot.toStdString() << ": " << area->widget()->minimumSizeHint().width() << " for "
        << area->viewport()->width();
    auto* diagram = page->findChild<TeamFlowDiagram*>(QStringLiteral("teamFlow"));
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(diagramClashes(*diagram), QStringList()) << shot.toStdString();
    shoot(&window, shot);
    // As wide again as a usual window: the diagram gives back the height it took.
    window.resize(1100, 700);
    settle();
    EXPECT_EQ(diagramClashes(*diagram), QStringList());
    EXPECT_EQ(diagram->height(), diagram->heightForWidth(diagram->width()));
  }

  QString folder_;
  FakeDnsSdNetwork network_;
};

}  // namespace

TEST_F(TeamPageRoom, NothingIsDrawnOverAnythingAtTheWindowsSmallestSize) {
  {
    const std::unique_ptr<TeamController> team = controller();
    check(*team, QStringLiteral("minimum-setup"));
  }
  TeamController::Config c;
  c.server = QUrl(QStringLiteral("https://annuaire.example:8791"));
  c.team = QStringLiteral("T1");
  c.computer = QStringLiteral("AAAA-ME");
  c.role = TeamRole::admin;
  ASSERT_TRUE(vantel::test::writeFile(folder_ + u'/' + TeamController::file, c.toJson()));
  const std::unique_ptr<TeamController> team = controller();
  ASSERT_TRUE(team->connected());
  check(*team, QStringLiteral("minimum-member"));
}

// The labels of the diagram at widths from a phone's to a wide window's: each in its own box, inside the diagram,
// and the diagram as high as they need.
TEST(TeamFlowDiagram, LabelsKeepApartAtEveryWidth) {
  Theme::applyToApplication();
  TeamFlowDiagram diagram;
  diagram.setSteps({
      TeamFlowStep::makeNode(QStringLiteral("laptopcomputer"), QStringLiteral("Cet ordinateur"), 1, true),
      TeamFlowStep::makeLink(QStringLiteral("noms + vignettes, chiffrés"), true),
      TeamFlowStep::makeNode(QStringLiteral("lock.shield"), QStringLiteral("Annuaire"), 1, true),
      TeamFlowStep::makeLink(QStringLiteral("jamais les fichiers"), true),
      TeamFlowStep::makeNode(QStringLiteral("laptopcomputer"), QStringLiteral("3 autres ordinateurs"), 3, true),
  });
  for (const int width : {360, 420, 480, 560, 720, 1000}) {
    diagram.resize(width, diagram.heightForWidth(width));
    EXPECT_EQ(diagramClashes(diagram), QStringList()) << width;
    EXPECT_GE(diagram.heightForWidth(width), 74) << width;
  }
}
