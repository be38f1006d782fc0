#include "app/team/team_beacon.h"

#include "platform/dns_sd_fake.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <random>

#include <QCoreApplication>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QByteArray record(const QList<QByteArray>& entries) {
  QByteArray txt;
  for (const QByteArray& e : entries) txt += char(e.size()) + e;
  return txt;
}

const QString kPin = QString(64, u'a');

// Beacons on one fake network; each counts the endpoints it made.
struct Net {
  FakeDnsSdNetwork network;
  int made = 0;
  bool down = false;  // endpoints made now find no daemon
  std::unique_ptr<TeamBeacon> beacon() {
    return std::make_unique<TeamBeacon>([this]() -> std::unique_ptr<DnsSd> {
      ++made;
      auto e = std::make_unique<FakeDnsSd>(network);
      e->setDown(down);
      return e;
    });
  }
  QList<FakeDnsSdNetwork::Entry> ours() const {
    QList<FakeDnsSdNetwork::Entry> out;
    for (const auto& e : network.entries())
      if (e.type == TeamBeacon::serviceType) out << e;
    return out;
  }
};

}  // namespace

// What is announced: the address, the pin when known, one endpoint updated in place, withdrawn with no server.
TEST(TeamBeacon, AnnouncesUpdatesAndWithdraws) {
  Net net;
  auto beacon = net.beacon();
  beacon->announce(std::nullopt, std::nullopt, u"Léa (portable)"_s);
  EXPECT_EQ(net.made, 0);

  const QUrl server(u"https://annuaire.example.fr:8791"_s);
  beacon->announce(server, std::nullopt, u"Léa (portable)"_s);
  ASSERT_EQ(net.ours().size(), 1);
  EXPECT_EQ(net.ours()[0].name, u"Léa (portable)"_s);
  EXPECT_EQ(net.ours()[0].txt, record({"serveur=https://annuaire.example.fr:8791"}));

  beacon->announce(server, kPin, u"Léa (montage)"_s);
  EXPECT_EQ(net.made, 1);
  ASSERT_EQ(net.ours().size(), 1);
  EXPECT_EQ(net.ours()[0].name, u"Léa (montage)"_s);
  EXPECT_EQ(net.ours()[0].txt, record({"serveur=https://annuaire.example.fr:8791", "empreinte=" + kPin.toLatin1()}));

  beacon->withdraw();
  EXPECT_TRUE(net.ours().isEmpty());
  EXPECT_FALSE(beacon->announcing());

  // An address too long for one TXT string is not announced cut short.
  beacon->announce(QUrl(u"https://annuaire.example.fr/"_s + QString(250, u'a')), kPin, u"Léa"_s);
  EXPECT_TRUE(net.ours().isEmpty());
  EXPECT_TRUE(TeamBeacon::txt(QUrl(u"https://annuaire.example.fr/"_s + QString(250, u'a')), kPin).isEmpty());

  // No daemon: nothing kept, the next call tries again.
  net.down = true;
  beacon->announce(server, kPin, u"Léa"_s);
  EXPECT_FALSE(beacon->announcing());
  EXPECT_TRUE(net.ours().isEmpty());
  net.down = false;
  beacon->announce(server, kPin, u"Léa"_s);
  EXPECT_TRUE(beacon->announcing());
  EXPECT_EQ(net.ours().size(), 1);
}

TEST(TeamBeacon, ReadsOnlyUsableAnnouncements) {
  struct Case {
    QByteArray txt;
    std::optional<QString> server;
    std::optional<QString> pin;
  } cases[] = {
      {record({"serveur=https://annuaire.example.fr:8791", "empreinte=abc"}), u"https://annuaire.example.fr:8791"_s,
       u"abc"_s},
      {record({"serveur=annuaire.example.fr"}), u"https://annuaire.example.fr"_s, {}},
      {record({"serveur=http://annuaire.example.fr:8791"}), {}, {}},
      {record({"serveur=http://localhost:8791"}), u"http://localhost:8791"_s, {}},
      {record({"serveur=http://127.0.0.1:8791"}), u"http://127.0.0.1:8791"_s, {}},
      {record({"empreinte=abc"}), {}, {}},
      {record({"serveur"}), {}, {}},
      // NOLINTNEXTLINE(modernize-raw-string-literal): the first byte is a length, written as one
      {QByteArray("\x30serveur=https://annuaire.example.fr"), {}, {}},  // a length past the end
  };
  for (const Case& c : cases) {
    const auto found = TeamBeacon::read(u"Léa"_s, c.txt);
    EXPECT_EQ(found ? std::optional(found->server.toString()) : std::nullopt, c.server) << c.txt.toStdString();
    if (found) {
      EXPECT_EQ(found->pin, c.pin);
      EXPECT_EQ(found->name, u"Léa"_s);
    }
  }
}

// Another computer finds the announcement; it goes when the announcer goes and comes back with it, each change
// told once; stopping the search keeps what was found.
TEST(TeamBeacon, FindsTheTeamsDirectoryOnTheNetwork) {
  Net net;
  auto announcer = net.beacon();
  auto seeker = net.beacon();
  QSignalSpy changed(seeker.get(), &TeamBeacon::foundChanged);
  seeker->search(true);
  seeker->search(true);
  EXPECT_EQ(net.made, 1);
  settle();
  EXPECT_FALSE(seeker->found());
  EXPECT_EQ(changed.count(), 0);

  net.network.put(u"Imprimante"_s, TeamBeacon::serviceType, record({"autre=chose"}));
  const QUrl server(u"https://montage-2.local:8791"_s);
  announcer->announce(server, kPin, u"Léa (montage-2)"_s);
  settle();
  const TeamBeacon::Found expected{server, kPin, u"Léa (montage-2)"_s};
  EXPECT_EQ(seeker->found(), expected);
  EXPECT_EQ(changed.count(), 1);

  announcer->announce(server, kPin, u"Léa (montage-2)"_s);  // the same again: nothing new
  settle();
  EXPECT_EQ(changed.count(), 1);

  announcer->withdraw();
  settle();
  EXPECT_FALSE(seeker->found());
  EXPECT_EQ(changed.count(), 2);

  announcer->announce(server, kPin, u"Léa (montage-2)"_s);
  settle();
  EXPECT_EQ(seeker->found(), expected);
  EXPECT_EQ(changed.count(), 3);

  seeker->search(false);
  EXPECT_FALSE(seeker->searching());
  announcer->withdraw();
  settle();
  EXPECT_EQ(seeker->found(), expected);
}

// What another computer announces is outside input: records of random bytes and damaged real ones are read or
// passed over, never a crash.
TEST(TeamBeacon, HostileRecordsAreReadOrPassedOver) {
  std::mt19937 random(11);
  const QByteArray real =
      QByteArray("\x1dserveur=https://10.0.0.5:8791") + char(74) + QByteArray("empreinte=") + QByteArray(64, 'a');
  for (int round = 0; round < 20000; ++round) {
    QByteArray txt = real;
    if (round % 3 == 0) {
      txt = QByteArray(int(random() % 400), '\0');
      for (char& c : txt) c = char(random());
    } else {
      const int at = int(random() % txt.size());
      if (random() % 2)
        txt[at] = char(random());
      else
        txt.truncate(at);
    }
    (void)TeamBeacon::read(QStringLiteral("Lea (Fixe)"), txt);
  }
}
