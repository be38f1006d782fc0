#include "app/cards/user_notices.h"

#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// A notifier with no service behind it shows each notice through its fallback, which records the titles.
struct Shown {
  explicit Shown(const QString& name)
      : notifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), name)) {
    notifier.setFallback([this](const QString& title, const QString&) { titles << title; });
  }
  Notifier notifier;
  QStringList titles;
};

UserNotice notice(const QString& title) {
  UserNotice n;
  n.title = title;
  return n;
}

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Notices reach the notifier handed over, from the main thread and from a worker alike; a second model's notifier
// takes over, and the first one going away does not silence it; once it goes too, notices are dropped.
TEST(UserNotices, GoToTheNotifierHandedOverUntilItIsForgotten) {
  Shown first(QStringLiteral("first"));
  Shown second(QStringLiteral("second"));

  UserNotices::post(notice(QStringLiteral("avant")));
  settle();

  UserNotices::deliverTo(first.notifier);
  UserNotices::post(notice(QStringLiteral("ici")));
  std::thread([] { UserNotices::post(notice(QStringLiteral("d'un fil"))); }).join();
  settle();
  EXPECT_EQ(first.titles, (QStringList{QStringLiteral("ici"), QStringLiteral("d'un fil")}));

  UserNotices::deliverTo(second.notifier);
  UserNotices::stopDeliveringTo(first.notifier);
  UserNotices::post(notice(QStringLiteral("ensuite")));
  settle();
  EXPECT_EQ(first.titles.size(), 2);
  EXPECT_EQ(second.titles, QStringList{QStringLiteral("ensuite")});

  // A notice already on its way when the notifier is forgotten is dropped, not shown through a gone object.
  UserNotices::post(notice(QStringLiteral("en route")));
  UserNotices::stopDeliveringTo(second.notifier);
  UserNotices::post(notice(QStringLiteral("après")));
  settle();
  EXPECT_EQ(second.titles, QStringList{QStringLiteral("ensuite")});
}

// A notifier destroyed while still handed over is not reached, not even by way of the next one made where it
// was: the notices after it are dropped until another is handed over.
TEST(UserNotices, ANotifierGoneWithoutBeingForgottenIsNotReached) {
  auto gone = std::make_unique<Shown>(QStringLiteral("gone"));
  UserNotices::deliverTo(gone->notifier);
  gone.reset();
  auto next = std::make_unique<Shown>(QStringLiteral("next"));
  UserNotices::post(notice(QStringLiteral("après")));
  settle();
  EXPECT_TRUE(next->titles.isEmpty());
  UserNotices::deliverTo(next->notifier);
  UserNotices::post(notice(QStringLiteral("au suivant")));
  settle();
  EXPECT_EQ(next->titles, QStringList{QStringLiteral("au suivant")});
  UserNotices::stopDeliveringTo(next->notifier);
}

// A test's sink stands in front of the notifier and gives it back when emptied.
TEST(UserNotices, ASinkTakesThePlaceOfTheNotifier) {
  Shown shown(QStringLiteral("sink"));
  UserNotices::deliverTo(shown.notifier);
  QStringList recorded;
  UserNotices::setSink([&](const UserNotice& n) { recorded << n.title; });
  UserNotices::post(notice(QStringLiteral("au puits")));
  UserNotices::setSink({});
  UserNotices::post(notice(QStringLiteral("au notificateur")));
  settle();
  EXPECT_EQ(recorded, QStringList{QStringLiteral("au puits")});
  EXPECT_EQ(shown.titles, QStringList{QStringLiteral("au notificateur")});
  UserNotices::stopDeliveringTo(shown.notifier);
}

}  // namespace
