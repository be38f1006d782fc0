#include "core/team/team_home_listener.h"

#include "core/team/tests/team_home_listener_fuzz.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Two clients at once throw malformed traffic at a real listener; it must neither crash nor stop answering.
TEST(TeamHomeListenerFuzz, SurvivesMalformedTraffic) {
  QTemporaryDir dir;
  TeamHomeServer server(dir.path());
  TeamHomeListener::Limits limits;
  limits.handshakeMs = 1000;
  limits.readMs = 1000;
  TeamHomeListener listener(server, dir.path(), limits);
  const quint16 port = listener.start(0);
  const QByteArray token(44, 'a');
  const QByteArray team =
      R"({"code":")" + server.newInstallCode().toUtf8() + R"(","ordinateur":"ADMIN-0001","jeton":")" + token + "\"}";
  ASSERT_EQ(
      listener_client::exchange(port, listener.pin(), listener_client::request("POST", "/v1/equipes", team)).status,
      200);

  constexpr int perClient = 1000;
  std::atomic<int> answered = 0, sent = 0;
  auto client = [&](quint64 seed) {
    std::mt19937_64 rng(seed);
    listener_fuzz::Tally tally;
    for (int i = 0; i < perClient; ++i) listener_fuzz::one(rng, port, listener.pin(), token, tally);
    answered += tally.answered;
    sent += tally.sent;
  };
  std::unique_ptr<QThread> other(QThread::create(client, 2));
  other->start();
  client(1);
  other->wait();

  EXPECT_EQ(sent, 2 * perClient);
  EXPECT_GT(answered, perClient / 2);  // most kinds are answered
  EXPECT_TRUE(listener.isAlive());
  // Still answering (the traffic may well have removed the admin or worn out its window).
  const auto after = listener_client::exchange(port, listener.pin(), listener_client::request("GET", "/v1/etat"));
  EXPECT_TRUE(after.answered);
}

}  // namespace
