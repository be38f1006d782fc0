// The remote team's road through the whole application: the user opens the settings from the main window, goes to
// "Bibliothèque partagée", creates the team with its directory on this computer through the wizard, invites a
// computer and reads the invitation's code and QR code, stops the directory from the stop section, then leaves the
// team, which brings the set-up back and removes the team's file.
#include "app/entry/tests/form_steps.h"
#include "app/entry/tests/window_clicks.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/team/team_settings.h"
#include "app/screens/team/team_settings_page.h"
#include "app/screens/team/team_small_views.h"
#include "app/screens/team/team_stop_section.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "common/platform_words.h"
#include "core/team/team_invitation.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

using formsteps::field;
using formsteps::press;
using formsteps::settle;
using formsteps::typeInto;

using namespace vantel::test;

void picture(QWidget* w, const QString& name) { formsteps::picture(w, QStringLiteral("team-road-") + name); }

}  // namespace

TEST(TeamRoad, TheTeamIsCreatedAndHostedHereByClicksItsInvitationShownThenLeft) {
  // The directory hosted here takes the application's port: in a network of its own, another program on that port
  // of this machine changes nothing.
  if (isRoot() && !insidePrivateHost()) {
    ASSERT_EQ(runInPrivateHost(300000), 0);
    return;
  }
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  TeamController& team = model.teamController();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }));
  ASSERT_FALSE(team.connected());

  QToolButton* settingsButton = nullptr;
  for (QToolButton* b : window.findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) settingsButton = b;
  ASSERT_TRUE(settingsButton && settingsButton->isVisible());
  QTest::mouseClick(settingsButton, Qt::LeftButton);
  SettingsWindow* settings = app->settingsWindow();
  ASSERT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }, 5000));
  settings->resize(860, 1000);
  clickRow(settings->sidebar(), QStringLiteral("Bibliothèque partagée"));
  settle();
  auto* page = qobject_cast<TeamSettingsPage*>(settings->page());
  ASSERT_NE(page, nullptr);
  TeamSettings* teamSettings = page->teamSettings();

  // The wizard: names, then this computer as the directory's place, then the last page's button.
  press(teamSettings->findChild<TeamChoiceTile*>(QStringLiteral("createTile")));
  Shell::AssistantSheet* wizard = teamSettings->wizard();
  ASSERT_TRUE(wizard && wizard->isVisible());
  typeInto(field(wizard, QStringLiteral("Ton nom")), QStringLiteral("Lea"));
  typeInto(field(wizard, QStringLiteral("Nom de cet ordinateur")), QStringLiteral("Fixe"));
  press(wizard->nextButton());
  EXPECT_TRUE(wizard->findChild<PlaceRow*>(QStringLiteral("placeThisMac"))->on());
  press(wizard->nextButton());
  ASSERT_EQ(wizard->primaryButton()->text(), PlatformWords::apply(QStringLiteral("Créer l'équipe sur ce Mac")));
  picture(wizard, QStringLiteral("wizard"));
  press(wizard->primaryButton());
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return team.connected() && teamSettings->connectedPage() != nullptr;
      },
      60000))
      << teamSettings->state().problem.value_or(QString()).toStdString();
  EXPECT_TRUE(team.isAdmin());
  EXPECT_TRUE(waitUntil([&] { return teamSettings->wizard() == nullptr; }, 5000));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !labels(settings, PlatformWords::apply(QStringLiteral("L'annuaire de l'équipe est sur ce Mac.")))
                    .isEmpty();
      },
      20000));
  // The team's page under the set-up: the shared descriptions.
  EXPECT_NE(page->sharedDescriptions(), nullptr);

  // An invitation: the code and its QR code, which reads back as the link.
  press(button(settings, QStringLiteral("Inviter un ordinateur")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return teamSettings->findChild<QWidget*>(QStringLiteral("invitationPanel")) != nullptr;
      },
      60000))
      << teamSettings->state().problem.value_or(QString()).toStdString();
  ASSERT_TRUE(team.invitation().has_value());
  const TeamController::Invitation invitation = *team.invitation();
  auto* code = teamSettings->findChild<QLabel*>(QStringLiteral("invitationCode"));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), invitation.code);
  EXPECT_TRUE(TeamInvitation::normalize(invitation.code).has_value());
  const std::optional<TeamInvitation::Parsed> parsed = TeamInvitation::parse(invitation.link);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->server.has_value());
  auto* qr = teamSettings->findChild<QLabel*>(QStringLiteral("invitationQr"));
  ASSERT_NE(qr, nullptr);
  picture(settings, QStringLiteral("invitation"));
  if (const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg")); !zbar.isEmpty()) {
    const QString file = makeTempDir(QStringLiteral("qr")) + QStringLiteral("/qr.png");
    ASSERT_TRUE(qr->grab().save(file));
    const std::optional<QByteArray> out =
        standardOutputOf(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file}, 30000);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(QString::fromUtf8(*out).trimmed(), invitation.link);
  }

  // Stopping the directory here: asked first, then its row goes and the page offers to start it again.
  auto* stop = teamSettings->findChild<TeamStopSection*>();
  ASSERT_NE(stop, nullptr);
  ASSERT_TRUE(waitUntil([&] { return stop->stopHomeRow()->isVisibleTo(settings); }, 5000));
  press(button(settings, QStringLiteral("Arrêter l'annuaire…")));
  ASSERT_TRUE(waitUntil([&] { return stop->confirmation() != nullptr; }, 5000));
  press(button(stop->confirmation(), QStringLiteral("Arrêter")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !team.home().running();
      },
      20000));
  EXPECT_FALSE(stop->stopHomeRow()->isVisibleTo(settings));
  EXPECT_TRUE(QDir(AppPaths::appSupport()).exists(TeamHomeHost::folder()));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return button(settings, QStringLiteral("Relancer")) != nullptr;
      },
      10000));
  picture(settings, QStringLiteral("stopped"));

  // Leaving: asked, then the set-up again, and the team's file gone.
  press(button(settings, QStringLiteral("Quitter l'équipe…")));
  ASSERT_TRUE(waitUntil([&] { return stop->confirmation() != nullptr; }, 5000));
  press(button(stop->confirmation(), QStringLiteral("Quitter")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !team.connected() && teamSettings->setupPage() != nullptr;
      },
      30000));
  // The file goes off the window's thread, soon after.
  EXPECT_TRUE(
      waitUntil([] { return !QFile::exists(QDir(AppPaths::appSupport()).filePath(TeamController::file)); }, 5000));
  EXPECT_EQ(page->sharedDescriptions(), nullptr);
  // Nothing is synced any more: a cycle asked now is refused at once.
  bool ended = false;
  team.sync([&] { ended = true; });
  EXPECT_TRUE(waitUntil([&] { return ended; }, 10000));
  EXPECT_FALSE(team.config().has_value());
  picture(settings, QStringLiteral("left"));

  settings->close();
  app.reset();
}
