#include "common/connection_places.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <vector>

namespace {

using Id = ConnectionPlaces::Id;

QHostAddress ip(const QString& text) { return QHostAddress(text); }

// 10.<n / 256>.<n % 256>.1: one address per subnet, 256 subnets per network.
QHostAddress spread(int n, int network = 1) {
  return ip(QStringLiteral("10.%1.%2.%3").arg(network).arg((n / 250) % 256).arg(n % 250 + 1));
}

}  // namespace

TEST(ConnectionPlaces, AddressesAreCountedByWhatOneComputerSubnetAndNetworkHold) {
  const struct {
    const char *a, *b;
    std::array<bool, 3> same;  // address, subnet, network
  } cases[] = {
      {"10.1.2.3", "10.1.2.3", {true, true, true}},
      {"10.1.2.3", "::ffff:10.1.2.3", {true, true, true}},
      {"10.1.2.3", "10.1.2.200", {false, true, true}},
      {"10.1.2.3", "10.1.3.3", {false, false, true}},
      {"10.1.2.3", "10.2.2.3", {false, false, false}},
      {"2001:db8:1:2::a", "2001:db8:1:2:ffff:1234:5678:9abc", {true, true, true}},
      {"2001:db8:1:2::a", "2001:db8:1:3::a", {false, true, true}},
      {"2001:db8:1:2::a", "2001:db8:1:102::a", {false, false, true}},
      {"2001:db8:1:2::a", "2001:db8:2:2::a", {false, false, false}},
  };
  for (const auto& c : cases) {
    const auto x = ConnectionPlaces::keys(ip(QString::fromLatin1(c.a)));
    const auto y = ConnectionPlaces::keys(ip(QString::fromLatin1(c.b)));
    for (size_t level = 0; level < 3; ++level) EXPECT_EQ(x[level] == y[level], c.same[level]) << c.a << " " << c.b;
  }
}

// Each level's cap holds however many addresses the party uses; another network still finds room. An address is
// held to its own share only once half the places are taken.
TEST(ConnectionPlaces, WhatOnePartyHoldsIsCappedAtEachLevel) {
  const auto one = [](int) { return ip(QStringLiteral("10.1.1.1")); };
  const struct {
    const char* name;
    int elsewhere, cap;
    std::function<QHostAddress(int)> from;
  } floods[] = {
      {"one address", 0, 16, one},
      {"one address, half the places taken", 32, 8, one},
      {"one IPv6 /64, every address another, half the places taken", 32, 8,
       [](int i) { return ip(QStringLiteral("2001:db8:1:2:%1::1").arg(i + 1, 0, 16)); }},
      {"one /24, every address another", 0, 16, [](int i) { return ip(QStringLiteral("10.1.1.%1").arg(i + 1)); }},
      {"one /16, every subnet another", 0, 32, [](int i) { return spread(i * 250); }},
      {"one IPv6 /48, every /64 another", 0, 32,
       [](int i) { return ip(QStringLiteral("2001:db8:1:%1::1").arg(i * 256 + 1, 0, 16)); }},
  };
  for (const auto& f : floods) {
    ConnectionPlaces places({});
    for (int i = 0; i < f.elsewhere; ++i) places.enter(Id(5000 + i), spread(0, 100 + i), 0);
    int admitted = 0;
    for (int i = 0; i < 100 && places.size() < 63; ++i) admitted += places.enter(Id(i + 1), f.from(i), 0).admitted;
    EXPECT_EQ(admitted, f.cap) << f.name;
    EXPECT_TRUE(places.enter(Id(1000), ip(QStringLiteral("10.9.9.9")), 0).admitted) << f.name;
  }
}

// Full of connections younger than their grace: newcomers are refused, whoever they are. Past it, a newcomer takes
// the place of the oldest idle one, and its own is kept in turn.
TEST(ConnectionPlaces, AConnectionIsKeptForItsGraceWhateverArrivesAfterIt) {
  ConnectionPlaces places({});
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(places.enter(Id(i + 1), spread(i, i % 60 + 1), i).admitted);
  EXPECT_FALSE(places.enter(Id(100), ip(QStringLiteral("10.200.0.1")), 1000).admitted);
  const auto in = places.enter(Id(101), ip(QStringLiteral("10.201.0.1")), 1500);
  EXPECT_TRUE(in.admitted);
  ASSERT_TRUE(in.evicted);
  EXPECT_EQ(*in.evicted, Id(1));
  // The newcomer's connection is the youngest: the next ones take the others', never it.
  for (int i = 0; i < 63; ++i) {
    const auto next = places.enter(Id(200 + i), ip(QStringLiteral("10.%1.0.1").arg(100 + i)), 1600 + i);
    ASSERT_TRUE(next.evicted);
    EXPECT_NE(*next.evicted, Id(101));
  }
  EXPECT_FALSE(places.enter(Id(300), ip(QStringLiteral("10.203.0.1")), 1700).admitted);
  // Newcomers of one network are one party: it takes no place from a network holding fewer.
  ConnectionPlaces one({});
  for (int i = 0; i < 64; ++i) one.enter(Id(i + 1), spread(i, i + 1), 0);
  EXPECT_TRUE(one.enter(Id(100), ip(QStringLiteral("10.200.0.1")), 2000).evicted);
  EXPECT_FALSE(one.enter(Id(101), ip(QStringLiteral("10.200.1.1")), 2000).admitted);
}

// Eight idle connections from one address (an office behind one public address): while the listener is half free
// a ninth is taken; once it is not, past their grace a newcomer of that address replaces its oldest; a request being
// answered is never cut, an answered one gives its place at once.
TEST(ConnectionPlaces, AConnectionThatSpokeKeepsItsPlaceAndAnAnsweredOneGivesIt) {
  const QHostAddress office(QStringLiteral("10.1.1.1"));
  ConnectionPlaces quiet({});
  for (int i = 0; i < 8; ++i) quiet.enter(Id(i + 1), office, i * 10);
  EXPECT_TRUE(quiet.enter(Id(20), office, 100).admitted);
  ConnectionPlaces places({});
  for (int i = 0; i < 32; ++i) places.enter(Id(5000 + i), spread(0, 100 + i), 0);
  for (int i = 0; i < 8; ++i) places.enter(Id(i + 1), office, i * 10);
  EXPECT_FALSE(places.enter(Id(20), office, 1000).admitted);
  const auto in = places.enter(Id(21), office, 1600);
  ASSERT_TRUE(in.evicted);
  EXPECT_EQ(*in.evicted, Id(1));

  ConnectionPlaces busy({});
  for (int i = 0; i < 64; ++i) {
    busy.enter(Id(i + 1), spread(i, i + 1), 0);
    busy.started(Id(i + 1), 0);
  }
  EXPECT_FALSE(busy.enter(Id(100), ip(QStringLiteral("10.200.0.1")), 60000).admitted);
  busy.answered(Id(7));
  const auto taken = busy.enter(Id(101), ip(QStringLiteral("10.200.0.1")), 60001);
  ASSERT_TRUE(taken.evicted);
  EXPECT_EQ(*taken.evicted, Id(7));
}

// Past half the places, an office whose 8 idle connections are all young: its member's next request gets one place
// more once one of its requests came in, and only one, for a while; an address that never spoke gets none.
TEST(ConnectionPlaces, AnAddressWhoseRequestCameInHoldsOnePlaceMore) {
  const QHostAddress office(QStringLiteral("10.1.1.1"));
  ConnectionPlaces places({});
  for (int i = 0; i < 32; ++i) places.enter(Id(5000 + i), spread(0, 100 + i), 0);
  // The oldest past its grace, the others young.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(places.enter(Id(i + 1), office, i == 0 ? 1000 : 2000 + i).admitted);
  EXPECT_FALSE(places.enter(Id(20), office, 2100).admitted);
  const auto first = places.enter(Id(21), office, 2600);
  ASSERT_TRUE(first.evicted);
  EXPECT_EQ(*first.evicted, Id(1));
  places.started(Id(21), 2650);
  // The one it replaced is back, young.
  ASSERT_TRUE(places.enter(Id(22), office, 2651).admitted);
  const auto next = places.enter(Id(23), office, 2700);
  EXPECT_TRUE(next.admitted);
  EXPECT_FALSE(next.evicted);
  EXPECT_FALSE(places.enter(Id(24), office, 2701).admitted);
  EXPECT_EQ(places.unfinished(office, 0), 9);
  // Its request in, the place is free again for the next.
  places.started(Id(23), 2750);
  EXPECT_TRUE(places.enter(Id(25), office, 2800).admitted);
  places.leave(Id(25), 2900);
  // Long after its last request, the office is back to its share while its idle ones are young.
  for (const Id idle : {2, 3, 4, 5, 6, 7, 8, 22}) places.leave(Id(idle), 400000);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(places.enter(Id(30 + i), office, 400001 + i).admitted);
  EXPECT_FALSE(places.enter(Id(40), office, 400100).admitted);
}

// An address whose idle connections had to be given up takes free places and replaces its own, never another's;
// one with a clean record replaces the remembered one's first. Its record fades.
TEST(ConnectionPlaces, AnAddressThatHoldsWithoutSpeakingIsRememberedForAWhile) {
  ConnectionPlaces places({16, {4, 0, 0}, 1500});
  for (int i = 0; i < 16; ++i) places.enter(Id(i + 1), ip(QStringLiteral("10.0.0.%1").arg(i + 1)), 0);
  // Address 10.0.0.1's connection is replaced: it is remembered.
  const QHostAddress given(QStringLiteral("10.0.0.1"));
  ASSERT_TRUE(places.enter(Id(100), ip(QStringLiteral("10.0.0.100")), 2000).evicted);
  EXPECT_TRUE(places.marked(given, 2000));
  // Coming back, it cannot take another's place, only a free one.
  EXPECT_FALSE(places.enter(Id(101), given, 2001).admitted);
  places.started(Id(5), 2002);
  places.leave(Id(5), 2002);
  ASSERT_TRUE(places.enter(Id(103), given, 2003).admitted);
  // A clean newcomer takes the remembered one's place first, though it is the youngest past its grace.
  const auto clean = places.enter(Id(104), ip(QStringLiteral("10.0.0.17")), 3600);
  ASSERT_TRUE(clean.evicted);
  EXPECT_EQ(*clean.evicted, Id(103));
  EXPECT_FALSE(places.marked(given, 3600 + 150000));
  // As the page's tunnel does: one address for many, no cap of its own, its idle ones without grace among
  // themselves.
  ConnectionPlaces tunnel({16, {4, 0, 0}, 1500});
  const QHostAddress local(QStringLiteral("127.0.0.1"));
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(tunnel.enter(Id(i + 1), local, 0, true).admitted);
  const auto next = tunnel.enter(Id(17), local, 1, true);
  ASSERT_TRUE(next.evicted);
  EXPECT_EQ(*next.evicted, Id(1));
}

// What marks an address and what does not. A silent connection given up at its deadline marks it at once. A clean
// address refused because every place is young (a far phone during a flood) stays clean however often it asks at
// its own pace, and takes a remembered address's place as soon as there is one; one back at once after each
// refusal is marked; a remembered address refused stays remembered.
TEST(ConnectionPlaces, AGivenUpConnectionMarksItsAddressAndAHonestRefusalDoesNot) {
  const QHostAddress phone(QStringLiteral("10.0.0.250")), given(QStringLiteral("10.0.0.1"));
  ConnectionPlaces places({16, {4, 0, 0}, 1500});
  for (int i = 0; i < 16; ++i) places.enter(Id(i + 1), ip(QStringLiteral("10.0.0.%1").arg(i + 1)), 0);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(places.enter(Id(100 + i), phone, 100 + i * 100).admitted) << i;
  EXPECT_FALSE(places.marked(phone, 1100));
  // One that comes straight back after each refusal is a program reconnecting at once.
  const QHostAddress eager(QStringLiteral("10.0.0.251"));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(places.enter(Id(150 + i), eager, 1100 + i * 10).admitted) << i;
  EXPECT_TRUE(places.marked(eager, 1150));
  places.leave(Id(1), 1200);  // its deadline
  EXPECT_TRUE(places.marked(given, 1201));
  ASSERT_TRUE(places.enter(Id(200), given, 1210).admitted);  // a free place
  const auto in = places.enter(Id(201), phone, 1220);
  ASSERT_TRUE(in.evicted);
  EXPECT_EQ(*in.evicted, Id(200));
  // Refused again and again, the remembered one is not forgotten while it keeps trying.
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(places.enter(Id(300 + i), given, 1300 + i * 1000).admitted) << i;
  EXPECT_TRUE(places.marked(given, 61300));
}

TEST(ConnectionPlaces, AFullListenerIsToldOnceUntilItEmptiesAgain) {
  ConnectionPlaces places({4, {4, 0, 0}, 1500});
  for (int i = 0; i < 4; ++i) places.enter(Id(i + 1), ip(QStringLiteral("10.0.0.%1").arg(i + 1)), 0);
  std::vector<bool> told;
  for (int i = 0; i < 3; ++i) told.push_back(places.enter(Id(10 + i), ip(QStringLiteral("10.0.1.1")), 10).full);
  EXPECT_EQ(told, (std::vector<bool>{true, false, false}));
  places.leave(Id(1), 20);
  places.leave(Id(2), 20);
  places.enter(Id(1), ip(QStringLiteral("10.0.0.1")), 30);
  places.enter(Id(2), ip(QStringLiteral("10.0.0.2")), 30);
  EXPECT_TRUE(places.enter(Id(20), ip(QStringLiteral("10.0.1.1")), 40).full);
}

// The policy against floods in simulated time: idle connections that reconnect at once when dropped (held up to
// the deadline), while a member needing `needMs` to send its head asks every 250 ms. Each line: at least 19 of 20.
TEST(ConnectionPlaces, AFarMemberIsServedWhileIdleConnectionsTurnOver) {
  struct Flood {
    const char* name;
    ConnectionPlaces::Rules rules;
    int deadlineMs, needMs, count;
    std::function<QHostAddress(int)> from;
    QHostAddress member;
  };
  const ConnectionPlaces::Rules directory{};
  const ConnectionPlaces::Rules page{16, {4, 0, 0}, 1500};
  const auto sixteen = [](int i) { return spread(i); };
  const auto wifi = [](int i) { return ip(QStringLiteral("192.168.1.%1").arg(i % 250 + 2)); };
  const auto slash64 = [](int i) { return ip(QStringLiteral("2001:db8:1:2:%1::7").arg(i + 1, 0, 16)); };
  const QHostAddress far(QStringLiteral("10.77.0.2")), phone(QStringLiteral("192.168.1.1"));
  const QHostAddress office(QStringLiteral("10.88.0.1"));
  const Flood floods[] = {
      {"66 addresses of a /16", directory, 3000, 400, 66, sixteen, far},
      {"200 addresses of a /16", directory, 3000, 400, 200, sixteen, far},
      {"1000 addresses of a /16", directory, 3000, 400, 1000, sixteen, far},
      {"1000 addresses of a /64", directory, 3000, 400, 1000, slash64, far},
      {"8 behind the member's own address", directory, 3000, 400, 8, [office](int) { return office; }, office},
      {"8 behind the member's own address, 40 from elsewhere, 50 ms away", directory, 3000, 150, 48,
       [office](int i) { return i < 8 ? office : spread(0, 100 + i); }, office},
      {"18 on the Wi-Fi", page, 5000, 150, 18, wifi, phone},
      {"200 on the Wi-Fi", page, 5000, 150, 200, wifi, phone},
  };
  for (const Flood& f : floods) {
    ConnectionPlaces places(f.rules);
    struct Held {
      bool in = false;
      qint64 since = 0;
    };
    std::vector<Held> held(size_t(f.count));
    std::unordered_set<Id> evicted;
    const auto handle = [&](const ConnectionPlaces::Entry& e) {
      if (e.evicted) evicted.insert(*e.evicted);
    };
    int asked = 0, served = 0;
    std::vector<std::pair<Id, qint64>> members;  // asking, since
    Id next = 0;
    std::vector<Id> ids(size_t(f.count));
    for (qint64 now = 0; now < 8000; ++now) {
      for (int i = 0; i < f.count; ++i) {
        Held& h = held[size_t(i)];
        if (h.in && (evicted.count(ids[size_t(i)]) || now - h.since >= f.deadlineMs)) {
          if (!evicted.count(ids[size_t(i)])) places.leave(ids[size_t(i)], now);
          h.in = false;
        }
        // Dropped or refused, they try again within 20 ms.
        if (!h.in && (now + i) % 20 == 0) {
          ids[size_t(i)] = ++next;
          const auto e = places.enter(ids[size_t(i)], f.from(i), now);
          handle(e);
          h = {e.admitted, now};
        }
      }
      for (auto it = members.begin(); it != members.end();) {
        if (evicted.count(it->first)) {
          it = members.erase(it);
        } else if (now - it->second >= f.needMs) {
          ++served;
          places.started(it->first, now);
          places.leave(it->first, now);
          it = members.erase(it);
        } else {
          ++it;
        }
      }
      if (now >= 3000 && (now - 3000) % 250 == 0 && asked < 20) {
        ++asked;
        const Id id = ++next;
        const auto e = places.enter(id, f.member, now);
        handle(e);
        if (e.admitted) members.emplace_back(id, now);
      }
    }
    EXPECT_EQ(asked, 20) << f.name;
    EXPECT_GE(served, 19) << f.name;
  }
}
