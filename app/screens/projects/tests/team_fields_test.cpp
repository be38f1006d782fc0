// The crew fields typed by the user and the chips the card panel offers from them once the typing pauses; one
// settings write per pause, the last one kept when the field is left or the page goes; the low-space stepper's
// steps and bounds; the crew page's name field.
#include "app/root/app_model.h"
#include "app/screens/projects/quick_team_picker.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/shell/theme.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSysInfo>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace vantel::test;

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class TeamFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    QSettings().clear();
    QDir(AppPaths::appSupport()).removeRecursively();
    model_ = std::make_unique<AppModel>();
  }
  std::unique_ptr<AppModel> model_;
};

TEST_F(TeamFieldsTest, TypedCrewBecomesTheCardsChipsOnceTheTypingPauses) {
  QWidget window;
  auto* fields = new TeamFields(model_->settingsModel(), &window);
  auto* chips = new QuickTeamPicker(model_->settingsModel(), model_->cardsModel(), &window);
  chips->move(0, 200);
  window.resize(520, 400);
  window.show();
  const auto names = [&](const char* row) {
    settle();
    QStringList out;
    for (QPushButton* b :
         chips->findChild<QWidget*>(QLatin1String(row))->findChildren<QPushButton*>(QStringLiteral("chip")))
      out << b->text();
    return out;
  };
  EXPECT_NE(chips->findChild<QLabel*>(QStringLiteral("teamHint")), nullptr);
  fields->cameras()->setFocus();
  QTest::keyClicks(fields->cameras(), QStringLiteral("R5C, r5c ,A7V,,DRONE"));
  EXPECT_TRUE(waitUntil([&] { return model_->settings().eventCameras == QStringLiteral("R5C, r5c ,A7V,,DRONE"); }));
  EXPECT_EQ(names("cameraRow"), (QStringList{QStringLiteral("R5C"), QStringLiteral("A7V"), QStringLiteral("DRONE")}));
  EXPECT_NE(chips->findChild<QLabel*>(QStringLiteral("teamHint")), nullptr);  // no operator yet
  fields->operators()->setFocus();
  QTest::keyClicks(fields->operators(), QStringLiteral("Épaule, ÉPAULE, Epaule"));
  EXPECT_TRUE(waitUntil([&] { return model_->settings().eventOperators == QStringLiteral("Épaule, ÉPAULE, Epaule"); }));
  EXPECT_EQ(names("operatorRow"), (QStringList{QStringLiteral("Épaule"), QStringLiteral("Epaule")}));
  EXPECT_EQ(chips->findChild<QLabel*>(QStringLiteral("teamHint")), nullptr);
  // A chip chosen by Space: the chips are made again, the keyboard stays on the chip chosen.
  for (QPushButton* b :
       chips->findChild<QWidget*>(QStringLiteral("cameraRow"))->findChildren<QPushButton*>(QStringLiteral("chip")))
    if (b->text() == QStringLiteral("A7V")) b->setFocus(Qt::TabFocusReason);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return model_->cardsModel().cameraName() == QStringLiteral("A7V"); }));
  settle();
  QTest::qWait(50);
  auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->text(), QStringLiteral("A7V"));
  EXPECT_TRUE(focused->isChecked());
  EXPECT_TRUE(chips->findChild<QWidget*>(QStringLiteral("cameraRow"))->isAncestorOf(focused));
  const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/projects-team-fields.png")));
  // The field being typed in is not redrawn under the user's fingers; the other follows the settings.
  model_->changeSettings([](AppSettings& s) { s.eventCameras = QStringLiteral("FX6"); });
  settle();
  EXPECT_EQ(fields->cameras()->text(), QStringLiteral("FX6"));
  EXPECT_EQ(fields->operators()->text(), QStringLiteral("Épaule, ÉPAULE, Epaule"));
}

// A crew name is typed as the crew is called: a "&" in it is shown and heard on its chip, and the letter after it is
// no shortcut that sets the card's operator.
TEST_F(TeamFieldsTest, ACrewNameWithAnAmpersandIsItsChipsWholeNameAndNoShortcut) {
  QWidget window;
  auto* fields = new TeamFields(model_->settingsModel(), &window);
  auto* chips = new QuickTeamPicker(model_->settingsModel(), model_->cardsModel(), &window);
  chips->move(0, 200);
  window.resize(520, 400);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  fields->operators()->setFocus();
  QTest::keyClicks(fields->operators(), QStringLiteral("Jean&Marie, Paul"));
  EXPECT_TRUE(waitUntil([&] { return model_->settings().eventOperators == QStringLiteral("Jean&Marie, Paul"); }));
  settle();
  QPushButton* chip = nullptr;
  for (QPushButton* b :
       chips->findChild<QWidget*>(QStringLiteral("operatorRow"))->findChildren<QPushButton*>(QStringLiteral("chip")))
    if (QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) == QStringLiteral("Jean&Marie")) chip = b;
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(chip->shortcut().isEmpty()) << chip->shortcut().toString().toStdString();
  QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
  settle();
  EXPECT_TRUE(model_->cardsModel().cardOperator().isEmpty()) << model_->cardsModel().cardOperator().toStdString();
}

TEST_F(TeamFieldsTest, TheSpaceAlertMovesByTensBetweenItsBounds) {
  TeamFields fields(model_->settingsModel());
  fields.show();
  QSpinBox* space = fields.spaceAlert();
  EXPECT_EQ(space->text(), QStringLiteral("200 Go libres"));
  struct Case {
    qint64 from;
    Qt::Key key;
    qint64 to;
  };
  for (const Case& c : {Case{200, Qt::Key_Up, 210}, Case{200, Qt::Key_Down, 190}, Case{10, Qt::Key_Down, 10},
                        Case{4000, Qt::Key_Up, 4000}, Case{3990, Qt::Key_Up, 4000}}) {
    model_->changeSettings([&](AppSettings& s) { s.spaceAlertGB = c.from; });
    settle();
    space->setFocus();
    QTest::keyClick(space, c.key);
    EXPECT_EQ(model_->settings().spaceAlertGB, c.to) << c.from;
    EXPECT_EQ(space->text(), QString::number(c.to) + QStringLiteral(" Go libres")) << c.from;
  }
}

TEST_F(TeamFieldsTest, TheCrewPageStoresTheNameOrOffersThisComputersOwn) {
  TournageEquipeSettings page(model_->settingsModel());
  page.resize(560, 260);
  page.show();
  settle();
  const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/projects-crew-page.png")));
  EXPECT_EQ(page.editorName()->placeholderText(), QSysInfo::machineHostName());
  EXPECT_EQ(model_->settingsModel().editorName(), QSysInfo::machineHostName());
  page.editorName()->setFocus();
  QTest::keyClicks(page.editorName(), QStringLiteral("Lea M"));
  EXPECT_TRUE(waitUntil([&] { return model_->settings().editorName == QStringLiteral("Lea M"); }));
  EXPECT_EQ(model_->settingsModel().editorName(), QStringLiteral("Lea M"));
  page.cameras()->setFocus();
  QTest::keyClicks(page.cameras(), QStringLiteral("R5C"));
  page.operators()->setFocus();
  QTest::keyClicks(page.operators(), QStringLiteral("Sam"));
  EXPECT_EQ(model_->settings().eventCameras, QStringLiteral("R5C"));  // stored on leaving the field
  EXPECT_TRUE(waitUntil([&] { return model_->settings().eventOperators == QStringLiteral("Sam"); }));
}

// Typing writes the settings file once per pause, not once per key, and the last text typed is stored however the
// typing ends: a pause, leaving the field, Return, or the page going away at once (the window closed).
TEST_F(TeamFieldsTest, TheCrewIsStoredOncePerPauseAndNeverLost) {
  enum class End { pause, leave, enter, pageGone };
  struct Case {
    const char* name;
    End end;
    bool crewPage;
  };
  const Case cases[] = {{"pause", End::pause, false},
                        {"leave", End::leave, false},
                        {"enter", End::enter, false},
                        {"page gone", End::pageGone, false},
                        {"crew page gone", End::pageGone, true}};
  for (const Case& c : cases) {
    model_->changeSettings([](AppSettings& s) { s.eventCameras.clear(); });
    QWidget window;
    window.resize(520, 300);
    auto* column = new QVBoxLayout(&window);
    QWidget* page = c.crewPage ? static_cast<QWidget*>(new TournageEquipeSettings(model_->settingsModel()))
                               : new TeamFields(model_->settingsModel());
    column->addWidget(page);
    window.show();
    settle();
    auto* cameras = page->findChild<QLineEdit*>(QStringLiteral("eventCameras"));
    auto* other = page->findChild<QLineEdit*>(QStringLiteral("eventOperators"));
    ASSERT_TRUE(cameras && other) << c.name;
    // The stores of the crew's text: the application's own start-up work may change other settings meanwhile.
    int writes = 0;
    QString seen = model_->settings().eventCameras;
    QObject::connect(&model_->settingsModel(), &SettingsModel::settingsChanged, &window, [&] {
      if (model_->settings().eventCameras == seen) return;
      seen = model_->settings().eventCameras;
      ++writes;
    });
    cameras->setFocus();
    QTest::keyClicks(cameras, QStringLiteral("R5C, A7V"));
    EXPECT_EQ(writes, 0) << c.name;  // typed within the pause
    EXPECT_EQ(model_->settings().eventCameras, QString()) << c.name;
    switch (c.end) {
      case End::pause:
        EXPECT_TRUE(waitUntil([&] { return !model_->settings().eventCameras.isEmpty(); })) << c.name;
        break;
      case End::leave: other->setFocus(); break;
      case End::enter: QTest::keyClick(cameras, Qt::Key_Return); break;
      case End::pageGone: delete page; break;
    }
    EXPECT_EQ(model_->settings().eventCameras, QStringLiteral("R5C, A7V")) << c.name;
    EXPECT_EQ(AppSettings::load().eventCameras, QStringLiteral("R5C, A7V")) << c.name;  // on disk
    settle();
    EXPECT_EQ(writes, 1) << c.name;
  }
}

}  // namespace
