/*
 * Runs the exchange of sealed tasks between two team members through a directory server living in
 * the same process, then checks payload parsing and listing against a canned reply. The asker
 * creates the team and invites; the helper must join before it can take tasks, and results travel
 * back the same way until the asker acknowledges them. Packets are sealed and opened in the tests
 * with the team key, and the clients only carry them.
 */
#include "core/team/team_client.h"
#include "core/team/tests/local_directory.h"
#include "core/team/team_home_server.h"
#include "core/team/team_invitation.h"
#include "core/team/team_tasks.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The folder is declared before the server because the server's path is built from it, and members
// are destroyed in reverse order.
struct Local {
  QTemporaryDir dir;
  TeamHomeServer server{dir.filePath(QStringLiteral("annuaire"))};
  int requests = 0;
  // Every client made here talks to the same server and adds to the same counter. The callback
  // holds this, so a client must not outlive its Local.
  TeamClient client(const std::optional<QString>& token = std::nullopt) {
    return TeamClient(team_test::directoryUrl(), token, std::nullopt,
                      team_test::inProcess(server, [this](const TeamClient::Request&) { ++requests; }));
  }
};

TEST(TeamTasks, ClipsAreDescribedByATeammateThroughTheDirectory) {
  Local d;
  const QString askerToken = TeamClient::newToken();
  const QString team = d.client().createTeam(d.server.newInstallCode(), "ADMIN-0001", askerToken).first;
  const TeamKey key = TeamKey::random();
  const auto made = TeamInvitation::make(key, false);
  const TeamClient asker = d.client(askerToken);
  asker.invite(made.lookup, made.packet, TeamRole::membre, false);
  const QString helperToken = TeamClient::newToken();
  d.client().join(TeamInvitation::keys(made.code)->lookup, "AIDE-00001", helperToken);
  const TeamClient helper = d.client(helperToken);

  // Empty lists make no request.
  const int before = d.requests;
  asker.addTasks({});
  helper.sendResults({});
  asker.acknowledge({});
  EXPECT_EQ(d.requests, before);

  // The explicit length 14 counts the \x89 byte, and the second image is 3000 bytes long, so both
  // binary and larger content make the round trip.
  const TeamTasks::Request request{{QByteArray("\x89PNG frame one", 14), QByteArray(3000, 'f')}, {}};
  asker.addTasks({{"TACHE-0001",
                   TeamTasks::seal(request.toJson(), key, TeamTasks::requestBinding(team, "ADMIN-0001", "TACHE-0001"))},
                  {"TACHE-0002", TeamTasks::seal(request.toJson(), key,
                                                 TeamTasks::requestBinding(team, "ADMIN-0001", "TACHE-0002"))}});
  // Asks for up to three while two are queued, so a short list is a normal result.
  const QList<TeamTasks::Task> leased = helper.takeTasks(3);
  ASSERT_EQ(leased.size(), 2);
  EXPECT_EQ(leased[0].from, QStringLiteral("ADMIN-0001"));
  // The binding is rebuilt from the sender and id that came with the lease, so opening also proves
  // that both match what was sealed.
  const auto opened =
      TeamTasks::open<TeamTasks::Request>(leased[0].packet, key,
                                          TeamTasks::requestBinding(team, leased[0].from, leased[0].id));
  EXPECT_EQ(opened, request) << "no hints: an empty list both ways";
  // A request handed out under another task's id does not open.
  EXPECT_THROW(TeamTasks::open<TeamTasks::Request>(leased[0].packet, key,
                                                   TeamTasks::requestBinding(team, leased[0].from, leased[1].id)),
               TeamError);
  // Here the binding is right and only the key differs.
  EXPECT_THROW(TeamTasks::open<TeamTasks::Request>(leased[0].packet, TeamKey::random(),
                                                   TeamTasks::requestBinding(team, leased[0].from, leased[0].id)),
               TeamError);

  const TeamTasks::Answer answer{QStringLiteral("Deux mariés sous la pluie."),
                                 {QStringLiteral("pluie")},
                                 QStringLiteral("llava")};
  helper.sendResults(
      {{leased[0].id, TeamTasks::seal(answer.toJson(), key, TeamTasks::answerBinding(team, leased[0].id))}});
  // TACHE-0002 was leased too but has no answer yet, so one item is listed.
  const QList<TeamTasks::Item> done = asker.doneTasks();
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done[0].first, QStringLiteral("TACHE-0001")) << "the result keeps the leased task's id";
  EXPECT_EQ(TeamTasks::open<TeamTasks::Answer>(done[0].second, key, TeamTasks::answerBinding(team, "TACHE-0001")),
            answer);
  // An answer is not a request.
  EXPECT_THROW(TeamTasks::open<TeamTasks::Request>(done[0].second, key, TeamTasks::answerBinding(team, "TACHE-0001")),
               TeamTasks::ShapeError);
  asker.acknowledge({"TACHE-0001"});
  EXPECT_TRUE(asker.doneTasks().isEmpty());
}

TEST(TeamTasks, PayloadsNeedEveryKeyAndListingsDropWhatIsNotBase64) {
  EXPECT_THROW(TeamTasks::Request::fromJson(QJsonDocument::fromJson(R"({"images":[]})").object()),
               TeamTasks::ShapeError);
  EXPECT_THROW(TeamTasks::Answer::fromJson(QJsonDocument::fromJson(R"({"description":"x","model":"m"})").object()),
               TeamTasks::ShapeError);
  // Both lists are present though empty, which is enough, and the unknown key is ignored.
  EXPECT_EQ(TeamTasks::Request::fromJson(QJsonDocument::fromJson(R"({"images":[],"hints":[],"autre":1})").object()),
            TeamTasks::Request{});
  // The transport is a lambda with a fixed reply, so the listing can hold a packet that is not
  // base64.
  const TeamClient client(
      QUrl(QStringLiteral("https://a.example")), QStringLiteral("jeton"), std::nullopt,
      [](const TeamClient::Request&, const std::optional<QString>&) {
        return TeamClient::Reply{
            200, R"({"taches":[{"id":"a","de":"X","paquet":"%%%"},{"id":"b","de":"X","paquet":"AAEC"}]})", false};
      });
  const QList<TeamTasks::Task> tasks = client.takeTasks(3);
  ASSERT_EQ(tasks.size(), 1);
  // AAEC decodes to the bytes 0, 1, 2. The length is given because the first byte is a NUL, which
  // would otherwise end the string at once.
  EXPECT_EQ(tasks[0], (TeamTasks::Task{"b", "X", QByteArray("\0\1\2", 3)}));
}

}  // namespace
