/*
 * Checks that opening a team link stores it as pending in the controller, selects the team tab and
 * calls the opener's callback once, while other text leaves all three alone. The second test sends
 * the link through the single instance channel, from a second start to the running one, and
 * expects the same result.
 */
#include "app/screens/team/team_link_opener.h"
#include "app/state/settings_writer.h"

#include "app/screens/shell/single_instance.h"
#include "app/settings/settings_section.h"
#include "app/team/team_controller.h"
#include "core/team/team_invitation.h"
#include "tests/support/test_support.h"

#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QUrl kServer(QStringLiteral("https://annuaire.exemple.fr:8791"));

TEST(TeamLinkOpener, TeamLinksReachTheTeamPageAndAnythingElseChangesNothing) {
  const QString invitation =
      TeamInvitation::link(kServer, std::nullopt, std::nullopt, QStringLiteral("7K2M-9QXV-4T1B"));
  const QString connection = QStringLiteral("vantel://serveur?adresse=https://203.0.113.5:8792&code=ABCD-EFGH");
  const struct {
    QString url;
    bool taken;
  } cases[] = {
      {invitation, true},
      {QString(invitation).replace(QStringLiteral("vantel-studio:"), QStringLiteral("vantel:")), true},
      {connection, true},
      {*TeamInvitation::bridgeLink(QUrl(QStringLiteral("https://vantel.example/rejoindre")), invitation), true},
      {QStringLiteral("file:///home/u/Vantel%20-%20feuille%20de%20secours.pdf"), false},
      {QStringLiteral("7K2M-9QXV-4T1B"), false},  // a bare code is typed, not opened
      {QStringLiteral("vantel-studio://autre?x=1"), false},
      {QStringLiteral("https://annuaire.exemple.fr:8791"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    // Settings outlast each case, so the tab is reset first; otherwise a refused link would find
    // the team tab left by an earlier one.
    SettingsWriter::set(SettingsSections::tabKey, QStringLiteral("disques"));
    TeamController team;
    int opened = 0;
    TeamLinkOpener opener(team, [&opened] { ++opened; });
    EXPECT_EQ(opener.open(c.url), c.taken);
    EXPECT_EQ(opened, c.taken ? 1 : 0);
    // The link is kept exactly as received, even in its other scheme or wrapped in a web address.
    EXPECT_EQ(team.pendingLink(), c.taken ? std::optional<QString>(c.url) : std::nullopt);
    SettingsWriter::waitForWrites();  // written off the window's thread
    EXPECT_EQ(QSettings().value(SettingsSections::tabKey).toString(),
              c.taken ? QStringLiteral("equipe") : QStringLiteral("disques"));
  }
}

// A second start with a link hands it to the running one, which takes it as if it had been opened there.
TEST(TeamLinkOpener, ASecondStartHandsItsLinkToTheRunningOne) {
  // The process id keeps test runs side by side from reaching each other's instance.
  const QString name = QStringLiteral("vantel-test-") + QString::number(QCoreApplication::applicationPid());
  SingleInstance running(name);
  ASSERT_TRUE(running.listen());
  TeamController team;
  int opened = 0;
  TeamLinkOpener opener(team, [&opened] { ++opened; });
  QObject::connect(&running, &SingleInstance::argumentsReceived, &opener, &TeamLinkOpener::openArguments);

  const QString link = TeamInvitation::link(kServer, std::nullopt, std::nullopt, QStringLiteral("7K2M-9QXV-4T1B"));
  SingleInstance second(name);
  // The link comes second, after an option, so the opener has to find it among the arguments.
  ASSERT_TRUE(second.handOver({QStringLiteral("--verbeux"), link}));
  // The arguments arrive through the event loop, so the link is not there as soon as handOver()
  // returns.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return team.pendingLink().has_value(); }, 10000));
  EXPECT_EQ(team.pendingLink(), link);
  EXPECT_EQ(opened, 1);

  // A start without a link only brings the window forward.
  team.setPendingLink(std::nullopt);
  ASSERT_TRUE(second.handOver({}));
  // There is no change to wait for, so a fixed delay gives an unwanted link time to show up. The
  // counter was not reset: 1 is still the first link's call.
  QTest::qWait(200);
  EXPECT_FALSE(team.pendingLink());
  EXPECT_EQ(opened, 1);
}

}  // namespace
