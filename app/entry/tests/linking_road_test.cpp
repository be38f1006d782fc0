// The linking road: during a shoot the user opens the settings from the main window's sidebar, goes to the shoot
// page and its "Relier les Mac" segment, opens this computer to the others with a click and reads the team code in
// its boxes, then copies it. The network and the system are stand-ins; everything else is the whole application.
#include "app/entry/tests/window_clicks.h"
#include "app/entry/vantel_app.h"
#include "app/linking/mac_link.h"
#include "app/model/team_secrets.h"
#include "app/root/app_model.h"
#include "app/screens/event/event_setup.h"
#include "app/screens/event/event_view.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/event/tournage_wizard.h"
#include "app/screens/linking/advanced_network_settings.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/linking/mac_link_panel.h"
#include "app/screens/linking/network_settings_page.h"
#include "app/screens/linking/team_code_view.h"
#include "app/screens/linking/tests/link_screen_fixture.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/shoot_container.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/root_view.h"
#include "common/platform_words.h"
#include "core/events/event_library.h"
#include "core/linking/announcement.h"
#include "core/linking/team_codes.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace {

using namespace vantel::test;

}  // namespace

TEST(LinkingRoad, DuringAShootTheSettingsOpenThisComputerAndShowItsCodeInBoxes) {
  // Settings and the support folder are emptied before the application is built, so that it does
  // not start from what an earlier run left there.
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  FakeDnsSdNetwork network;
  auto system = std::make_shared<ScreenLinkSystem>();
  MacLink::installBackends({[&network] { return std::make_unique<FakeDnsSd>(network); }, [system] { return system; }});

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  // The database is waited for because startEvent below dereferences `model.db()`.
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }));
  // A shoot runs: its page is in the settings' sidebar.
  EventRecord open;
  open.project = QStringLiteral("P-Relier");
  open.workUUID = QStringLiteral("TRAVAIL-UUID");
  open.startedAt = QDateTime::currentDateTimeUtc();
  // The model gets the record that startEvent returns, not `open` itself. The events are then
  // processed so that the windows take in the running shoot before the settings are opened.
  model.libraryModel().setEvent(EventLibrary::startEvent(*model.db(), open));
  QApplication::processEvents();

  // The button is known by its label alone, so a change of wording in the sidebar breaks this
  // search and the assertion after it.
  QToolButton* settingsButton = nullptr;
  for (QToolButton* b : window.findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) settingsButton = b;
  ASSERT_TRUE(settingsButton && settingsButton->isVisible());
  QTest::mouseClick(settingsButton, Qt::LeftButton);
  SettingsWindow* settings = app->settingsWindow();
  ASSERT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }, 5000));
  settings->resize(860, 900);
  clickRow(settings->sidebar(), QStringLiteral("Tournage"));
  auto* shoot = qobject_cast<ShootContainer*>(settings->page());
  ASSERT_NE(shoot, nullptr);
  QPushButton* segment = shoot->segment(ShootPages::Page::postes);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->text(), PlatformWords::apply(QStringLiteral("Relier les Mac")));
  QTest::mouseClick(segment, Qt::LeftButton);
  // The predicate fills `page` as it polls. The container's content is asked for again at each
  // turn and may be null, so no pointer from before the segment's click is relied on.
  NetworkSettingsPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    page = shoot->content() ? shoot->content()->findChild<NetworkSettingsPage*>() : nullptr;
    return page && page->isVisibleTo(settings);
  }));
  // Shown, it reads the sharing again: closed, so it offers to open.
  ASSERT_TRUE(waitUntil([&] { return model.link().fileSharingOn().has_value(); }, 5000));
  // Looked up only once the sharing state has a value, since the offer to open depends on that
  // reading. The label goes through PlatformWords::apply so that it is compared in the wording of
  // the platform the test runs on.
  QAbstractButton* openIt = button(settings, PlatformWords::apply(QStringLiteral("Ouvrir ce Mac")));
  ASSERT_NE(openIt, nullptr);
  EXPECT_FALSE(page->teamCode()->isVisibleTo(settings));
  QTest::mouseClick(openIt, Qt::LeftButton);

  // The helper ran once with a new code, which the keychain keeps and the boxes show, five and five.
  ASSERT_TRUE(waitUntil([&] { return page->teamCode()->isVisibleTo(settings); }, 10000));
  ASSERT_EQ(system->taken().size(), 1);
  // The code is random to the test, so it is taken from what the system was handed. Indexing [0]
  // relies on the size asserted just above.
  const QString code = system->taken()[0].code;
  EXPECT_TRUE(TeamCodes::isValid(code));
  EXPECT_EQ(model.team().pairingCode(), code);
  QStringList boxes;
  for (QLabel* box : page->teamCode()->boxes()) boxes << box->text();
  EXPECT_EQ(boxes.join(QString()), code);
  // Asserted rather than expected, because the boxes are indexed up to 9 below and a shorter list
  // would be read past its end.
  ASSERT_EQ(boxes.size(), 10);
  // Laid out, the second half stands off by the wider gap.
  ASSERT_TRUE(waitUntil([&] { return page->teamCode()->boxes()[9]->x() > 0; }, 5000));
  // Compares the gap between the fifth and sixth boxes with the one between the fourth and fifth.
  // For instance, with boxes 28 wide at x = 90, 124 and 164, right() gives 117 and 151, hence gaps
  // of 7 and 13. QRect::right() is left + width - 1, so both gaps read one pixel too wide, which
  // leaves the comparison unchanged.
  EXPECT_GT(page->teamCode()->boxes()[5]->x() - page->teamCode()->boxes()[4]->geometry().right(),
            page->teamCode()->boxes()[4]->x() - page->teamCode()->boxes()[3]->geometry().right());
  EXPECT_EQ(button(settings, PlatformWords::apply(QStringLiteral("Ouvrir ce Mac"))), nullptr);
  // Taken only when VANTEL_SHOTS names a folder. The short wait lets the window paint, and nothing
  // is asserted on the picture, so a failed save does not fail the test.
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    QTest::qWait(100);
    settings->grab().save(QDir(shots).filePath(QStringLiteral("linking-road-code.png")));
  }

  QAbstractButton* copy = button(settings, QStringLiteral("Copier"));
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(copy, Qt::LeftButton);
  // The clipboard must hold the bare code, without the formatting that TeamCodes::pretty gives it
  // in the question's button.
  EXPECT_EQ(QApplication::clipboard()->text(), code);
  EXPECT_NE(button(settings, QStringLiteral("Copié")), nullptr);

  // The new-code question, from the folded options: "Garder <code>" closes it and the code stays, asked again
  // it comes back only when asked; "Nouveau code" then gives one.
  QTest::mouseClick(page->fold()->button(), Qt::LeftButton);
  AdvancedNetworkSettings* advanced = page->advanced();
  ASSERT_NE(advanced, nullptr);
  ASSERT_TRUE(waitUntil([&] { return advanced->createButton()->isVisibleTo(settings); }, 5000));
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(advanced->createButton(), Qt::LeftButton);
    QMessageBox* question = nullptr;
    // The assignment inside the condition keeps the pointer of the question found on the last
    // poll; a null one ends the test before `question` is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return (question = advanced->confirmation()) && question->isVisible(); }, 5000));
    QAbstractButton* keep = question->findChild<QPushButton*>(QStringLiteral("keepCode"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->text(), QStringLiteral("Garder ") + TeamCodes::pretty(code));
    QTest::mouseClick(keep, Qt::LeftButton);
    // Watches the accessor and not `question`, which may already be destroyed once the answer is
    // given.
    ASSERT_TRUE(waitUntil([&] { return !advanced->confirmation(); }, 5000)) << "the question stays";
    QTest::qWait(300);  // a refresh or the linking's answer could bring it back
    EXPECT_EQ(advanced->confirmation(), nullptr);
    EXPECT_FALSE(QApplication::activeModalWidget()) << "something still holds the window";
    EXPECT_EQ(model.team().pairingCode(), code);
    EXPECT_EQ(system->taken().size(), 1) << "nothing opened again";
  }
  QTest::mouseClick(advanced->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return advanced->confirmation() != nullptr; }, 5000));
  QTest::mouseClick(advanced->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmNewCode")),
                    Qt::LeftButton);
  // The new code is not known in advance, so the wait ends as soon as the model's code differs
  // from the old one.
  ASSERT_TRUE(waitUntil([&] { return model.team().pairingCode() != code; }, 10000));
  // Confirming opens this computer a second time with the new code, where both rounds of "Garder"
  // had left the count at 1.
  EXPECT_EQ(system->taken().size(), 2);

  settings->close();
  // The shoot is cleared while the model still exists. The application then goes before the back
  // ends are replaced, and the replacement drops the lambda that refers to the local `network`.
  model.libraryModel().setEvent(std::nullopt);
  app.reset();
  MacLink::installBackends({});
}

// An editing station joins through the shoot wizard in the window: a wrong code is refused in words, the question
// does not come back behind it, and the wizard stays on the link step with the station's role, also once the
// user went to another screen and came back.
TEST(LinkingRoad, AStationsWrongCodeLeavesItsWizardOnTheLinkStep) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  FakeDnsSdNetwork network;
  auto system = std::make_shared<ScreenLinkSystem>();
  // The prompt is later given a different code, which is what makes the central's answer a
  // refusal.
  system->accepted = QStringLiteral("K7M2QX9DPA");
  MacLink::installBackends({[&network] { return std::make_unique<FakeDnsSd>(network); }, [system] { return system; }});
  // Builds a DNS-SD TXT record: each entry is preceded by one byte holding its length, so an entry
  // cannot exceed 255 bytes. "role=central" is preceded by 12. The length counts bytes, not
  // characters: the shares entry has 30 characters but 31 bytes, its "é" taking two in UTF-8.
  QByteArray txt;
  for (const QByteArray& e :
       {QByteArray("role=central"), QByteArray("host=regie.local"), QByteArray("shares=Vantel-Reseau|SSD Régie")})
    txt += char(e.size()) + e;
  // Announced before the application starts, so the central is already there when the station
  // looks for it.
  network.put(QStringLiteral("Régie"), Announcement::serviceType, txt);

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }));
  // Finds the wizard afresh at each call and gives null while another screen is shown. The checks
  // made after a change of screen go through it rather than through a kept pointer.
  const auto wizard = [&]() -> TournageWizard* {
    auto* view = qobject_cast<EventView*>(window.rootView()->currentView());
    return view && view->setup() ? view->setup()->wizard() : nullptr;
  };
  // The visibility and enabled checks keep a click from being lost silently on a control the user
  // could not press. Events are processed before returning, which is why the wizard's step can be
  // read right after the last click without waiting.
  const auto click = [](QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  };
  // The shortcut needs an active window, hence the wait for activation above.
  QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return wizard() && wizard()->isVisible(); }, 5000));
  TournageWizard* w = wizard();
  click(w->roleChooser()->several());
  click(w->roleChooser()->station());
  click(w->nextButton());
  ASSERT_EQ(w->step(), TournageWizard::Step::link);

  // The button appears only once the announced central has been discovered, so it is polled for;
  // hidden buttons of the same name are passed over.
  QPushButton* relier = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QPushButton* b : w->findChildren<QPushButton*>(QStringLiteral("linkPeer")))
          if (b->isVisible()) relier = b;
        return relier != nullptr;
      },
      5000));
  click(relier);
  QDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QDialog* d : window.findChildren<QDialog*>())
          if (d->objectName() == QStringLiteral("codePrompt") && d->isVisible()) prompt = d;
        return prompt != nullptr;
      },
      5000));
  QTest::keyClicks(prompt->findChild<QLineEdit*>(QStringLiteral("codeField")), QStringLiteral("P4HV8TRN3C"));
  click(prompt->findChild<QPushButton*>(QStringLiteral("codeLink")));
  // The sentence is compared whole, after the same platform wording is applied, since it names a
  // settings page whose title depends on the platform.
  const QString refused = PlatformWords::apply(
      QStringLiteral("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac)."));
  ASSERT_TRUE(waitUntil([&] { return model.link().message() == refused; }, 5000));
  // Absence cannot be waited for: half a second of running events gives the question time to come
  // back before `stays` checks that it has not.
  QTest::qWait(500);
  // Run after the refusal and again after the change of screen, with `when` added to any failure
  // message. The role is checked in the wizard, in its chooser and in the settings, so that a
  // disagreement between them shows up.
  const auto stays = [&](const char* when) {
    SCOPED_TRACE(when);
    TournageWizard* now = wizard();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->role(), StationRole::monteur);
    EXPECT_EQ(now->step(), TournageWizard::Step::link);
    EXPECT_TRUE(now->roleChooser()->station()->selected());
    EXPECT_FALSE(model.link().askingCode()) << "the question came back";
    EXPECT_EQ(model.settings().eventRole, StationRole::monteur);
  };
  stays("refused");
  // The model's message was checked above; this finds the label that actually shows it in the
  // wizard, ignoring hidden ones.
  QLabel* said = nullptr;
  for (QLabel* l : wizard()->findChildren<QLabel*>(QStringLiteral("linkMessage")))
    if (l->isVisible()) said = l;
  ASSERT_NE(said, nullptr) << "the refusal is not on the page";
  EXPECT_EQ(said->text(), refused);

  // Events are processed between the two shortcuts so that the first screen is really left before
  // the shoot's screen is asked for again.
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  QApplication::processEvents();
  QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return wizard() && wizard()->isVisible(); }, 5000));
  stays("back on the screen");
  app.reset();
  MacLink::installBackends({});
}

// The new-code question as the shoot's set-up asks it: from the wizard's "Tous les réglages", the linking
// section opens this computer, then its own "Tous les réglages" shows the panel, whose "Nouveau code" asks first;
// "Garder <code>", clicked or taken by Return, closes the question and the code stays.
TEST(LinkingRoad, TheSetUpsNewCodeQuestionKeepsTheCode) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  FakeDnsSdNetwork network;
  auto system = std::make_shared<ScreenLinkSystem>();
  MacLink::installBackends({[&network] { return std::make_unique<FakeDnsSd>(network); }, [system] { return system; }});
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }));
  const auto click = [](QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  };
  // Returns null when no button of that name is visible, so it serves both as a condition to wait
  // on and as the way to get the button.
  const auto shownNamed = [&](const QString& name) -> QPushButton* {
    for (QPushButton* b : window.findChildren<QPushButton*>(name))
      if (b->isVisible()) return b;
    return nullptr;
  };
  QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return shownNamed(QStringLiteral("wizardAllSettings")) != nullptr; }, 5000));
  click(shownNamed(QStringLiteral("wizardAllSettings")));
  MacLinkSection* section = nullptr;
  // A visible section is not enough: its assistant must exist too, as the opening button is looked
  // for next.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (MacLinkSection* s : window.findChildren<MacLinkSection*>())
          if (s->isVisible()) section = s;
        return section && section->assistant();
      },
      5000));
  QPushButton* open = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (open = shownNamed(QStringLiteral("openThisMac"))) && open->isEnabled(); }, 5000));
  click(open);
  // Opening ends later than the click, and the arrival of a valid code marks it. That code is the
  // reference for both rounds below.
  ASSERT_TRUE(waitUntil([&] { return TeamCodes::isValid(model.team().pairingCode()); }, 10000));
  const QString code = model.team().pairingCode();
  QPushButton* allSettings = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (allSettings = shownNamed(QStringLiteral("allSettings"))) != nullptr; }, 5000));
  click(allSettings);
  ASSERT_TRUE(waitUntil([&] { return section->panel() != nullptr; }, 5000));
  MacLinkPanel* panel = section->panel();
  // Several action buttons may share this object name, so the text picks the right one. It is
  // searched again in each round, so no button is kept across a refresh of the panel.
  const auto renew = [&]() -> QPushButton* {
    for (QPushButton* b : panel->findChildren<QPushButton*>(QStringLiteral("actionButton")))
      if (b->isVisible() && b->text() == QStringLiteral("Nouveau code")) return b;
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return renew() != nullptr; }, 10000));
  for (int round = 0; round < 2; ++round) {
    click(renew());
    ASSERT_TRUE(waitUntil([&] { return panel->confirmation() && panel->confirmation()->isVisible(); }, 5000));
    auto* keep = panel->confirmation()->findChild<QPushButton*>(QStringLiteral("keepCode"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->text(), QStringLiteral("Garder ") + TeamCodes::pretty(code));
    // The first round answers with the mouse, the second with Return sent to the question itself,
    // so the default button must be the one that keeps the code.
    if (round == 0)
      click(keep);
    else
      QTest::keyClick(panel->confirmation(), Qt::Key_Return);  // the question's default answer
    ASSERT_TRUE(waitUntil([&] { return panel->confirmation() == nullptr; }, 5000)) << "the question stays";
    QTest::qWait(300);
    EXPECT_EQ(panel->confirmation(), nullptr);
    EXPECT_EQ(model.team().pairingCode(), code);
    // The single entry is the opening made from the assistant; keeping the code must not add
    // another.
    EXPECT_EQ(system->taken().size(), 1) << "nothing opened again";
  }
  app.reset();
  MacLink::installBackends({});
}
