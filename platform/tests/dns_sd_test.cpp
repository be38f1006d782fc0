#include "platform/dns_sd_fake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

// The fake stands in for the network in the linking tests, so it must behave as the daemon does where they rely
// on it: a browser sees only its type, an update replaces the record, a gone endpoint drops out.
TEST(FakeDnsSd, EndpointsSeeEachOthersAnnouncementsAsADaemonWouldTellThem) {
  FakeDnsSdNetwork network;
  FakeDnsSd a(network);
  auto b = std::make_unique<FakeDnsSd>(network);
  a.browse("_x._tcp");
  QSignalSpy changed(&a, &DnsSd::servicesChanged);
  ASSERT_TRUE(b->announce(QStringLiteral("Poste B"), "_x._tcp", "\x03k=1"));
  network.put(QStringLiteral("Autre type"), "_y._tcp", "\x03k=2");
  EXPECT_TRUE(changed.isEmpty()) << "answers come through the event loop";
  settle();
  EXPECT_GE(changed.size(), 1);
  EXPECT_EQ(a.services(), (QList<DnsSd::Service>{{QStringLiteral("Poste B"), "\x03k=1"}}));

  ASSERT_TRUE(b->announce(QStringLiteral("Poste B"), "_x._tcp", "\x03k=3"));
  settle();
  EXPECT_EQ(a.services(), (QList<DnsSd::Service>{{QStringLiteral("Poste B"), "\x03k=3"}}));
  EXPECT_EQ(b->announcedName(), QStringLiteral("Poste B"));

  b->setDown(true);
  EXPECT_FALSE(b->announce(QStringLiteral("Poste C"), "_x._tcp", "\x03k=4"));
  b.reset();
  settle();
  EXPECT_TRUE(a.services().isEmpty());
}
