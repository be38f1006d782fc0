/*
 * Runs the notifier against a fake desktop notification service on a D-Bus daemon started for the
 * test, so both ends of the exchange are in the test's hands. Notify calls travel from the
 * notifier to the fake, which records them; clicks travel back as ActionInvoked signals, and the
 * notifier turns them into calls on the model. The fake's ids are positions in its list of
 * received calls, which is how a test knows which id to click. The other tests take the service or
 * the bus away and expect the fallback, post from a worker thread, or check that names with markup
 * or odd characters reach the screen intact. Without dbus-daemon, the tests that need a bus are
 * skipped.
 */
#include "app/import/tests/intake_fixture.h"
#include "platform/notifier.h"
#include "tests/support/test_support.h"
#include "tests/support/tricky_names.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Serves both as the bus name the fake owns and as the interface name of the signals it sends.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

using intake_test::waitFor;

// A session bus of the test's own, so nothing reaches the desktop of whoever runs the tests.
class PrivateBus {
 public:
  // Leaves the address empty when the daemon does not start or prints nothing in time; the tests
  // read an empty address as "no daemon" and skip.
  PrivateBus() {
    // With --nofork the daemon stays the direct child of this process, so the destructor can end
    // it; --print-address=1 writes the address to standard output, where it is read below.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  vantel::test::sessionBusArgs() << QStringLiteral("--nofork") << QStringLiteral("--print-address=1"));
    if (!daemon_.waitForStarted(60000)) return;
    // The address comes some time after the process has started, so the loop waits for a whole
    // line in steps of 100 ms, 60 s at most.
    QDeadlineTimer deadline(60000);
    while (!daemon_.canReadLine() && !deadline.hasExpired()) daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    // Asks the daemon to end and kills it only if it is still there after 3 s, so no daemon
    // outlives its test.
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) daemon_.kill();
  }
  const QString& address() const { return address_; }
  // Qt keeps connections by name for the whole process: a name already open gives back that
  // connection, whatever the address. Two parties on the bus therefore need two names, and a name
  // must be closed before it can serve another bus.
  QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

 private:
  QProcess daemon_;
  QString address_;
};

// The notices go to `notifier` until the test ends, however it ends: an assertion that returns early must not leave
// the process delivering to a notifier gone with its test.
class Delivery {
 public:
  explicit Delivery(Notifier& notifier) : notifier_(notifier) { UserNotices::deliverTo(notifier); }
  ~Delivery() { UserNotices::stopDeliveringTo(notifier_); }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

 private:
  // Held by reference, so the notifier must outlive this object: declare the notifier first.
  Notifier& notifier_;
};

// The arguments of one Notify call that the tests look at; the replaced id, the icon and the
// timeout are left out.
struct Received {
  QString app, title, body;
  QStringList actions;
  QVariantMap hints;
};

// The notification service of a desktop, as far as these tests need it: Notify answers an id and remembers the
// call; the test then sends the signals a user's click would make.
class FakeNotificationService : public QDBusVirtualObject {
 public:
  explicit FakeNotificationService(QDBusConnection bus) : bus_(std::move(bus)) {
    // The object is registered before the name is taken, so a call sent as soon as the name has an
    // owner finds something to answer it.
    bus_.registerVirtualObject(kPath, this);
    bus_.registerService(kService);
  }
  ~FakeNotificationService() override {
    // Once the name is given up the bus has no notification service, which is the state the
    // fallback tests create by resetting the fake.
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
  }

  QString introspect(const QString&) const override { return {}; }
  // Returning false makes Qt answer the caller with a D-Bus error. That is what GetCapabilities
  // gets while no capabilities are set, and what a method other than these two gets.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == QLatin1String("GetCapabilities") && capabilities) {
      connection.send(message.createReply(QVariant::fromValue(*capabilities)));
      return true;
    }
    if (message.member() != QLatin1String("Notify")) return false;
    // Notify's arguments go by position: 0 application, 3 title, 4 body, 5 actions, 6 hints. A
    // missing one reads as empty instead of failing.
    const QVariantList a = message.arguments();
    Received r;
    r.app = a.value(0).toString();
    r.title = a.value(3).toString();
    r.body = a.value(4).toString();
    r.actions = a.value(5).toStringList();
    // A map inside a message arrives still packed as a QDBusArgument, so it needs qdbus_cast where
    // the plain types convert directly.
    r.hints = qdbus_cast<QVariantMap>(a.value(6));
    received.append(r);
    // The id is the list's size after the append: the first call gets 1, the third gets 3. Nothing
    // may be removed from the list, or ids would repeat.
    connection.send(message.createReply(QVariant::fromValue(uint(received.size()))));
    return true;
  }

  // Sends the signal whether or not the id was ever given out, so a test can also play another
  // application's notification.
  void click(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << action;
    bus_.send(signal);
  }

  QList<Received> received;
  std::optional<QStringList> capabilities;  // none: GetCapabilities is not answered

 private:
  QDBusConnection bus_;
};

// What the notifier asked of the model: jobs to resume, disks to verify, and how often the window
// was to come to the front.
struct Calls {
  QList<QUuid> resumed;
  QStringList verified;
  int fronts = 0;
};

// Each test gets its own daemon, fake service and notifier. The notifier is not started here, so a
// test chooses when, or whether, it gets a model.
class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    service = std::make_unique<FakeNotificationService>(bus.connect(QStringLiteral("fake")));
    notifier = std::make_unique<Notifier>(bus.connect(QStringLiteral("app")));
  }
  void TearDown() override {
    notifier.reset();
    service.reset();
    // Both names must be free again: the next test starts another daemon, and an open name would
    // hand it the connection to this one.
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
  }

  // The callbacks write to the fixture, not to the model, so they can be checked even after the
  // model has been destroyed.
  void start(QObject* model) {
    notifier->start(model, {[this](const QUuid& id) { calls.resumed.append(id); },
                            [this](const QString& disk) { calls.verified.append(disk); }, [this] { ++calls.fronts; }});
  }
  // Posts and waits until the service has it; answers the service's id.
  uint show(const Notifier::Notification& n) {
    // Waiting for the list to grow, and not for a fixed size, lets a test call this repeatedly;
    // the new size is then the new notification's id.
    const auto before = service->received.size();
    notifier->post(n);
    EXPECT_TRUE(waitFor([&] { return service->received.size() > before; }));
    return uint(service->received.size());
  }
  // Lets the reply reach the notifier before a click, then clicks and lets the signal come through.
  void click(uint id, const QString& action) {
    // The condition never holds, so the full delay is spent. The click must not overtake the
    // reply, since the notifier knows its notification only by the id in that reply.
    waitFor([] { return false; }, 100);
    service->click(id, action);
    waitFor([] { return false; }, 200);
  }

  PrivateBus bus;
  std::unique_ptr<FakeNotificationService> service;
  std::unique_ptr<Notifier> notifier;
  Calls calls;
};

// A notice whose button resumes an import: the category selects the button, and "job" names the
// import. Tests pass a bad job, or change the category, to break one of the two.
Notifier::Notification resumeNotice(const QString& job) {
  Notifier::Notification n;
  n.title = QStringLiteral("Import arrêté");
  n.body = QStringLiteral("La copie de A001 s'est arrêtée.");
  n.category = QStringLiteral("REPRENDRE");
  n.userInfo.insert(QStringLiteral("job"), job);
  return n;
}

TEST_F(NotifierTest, ResumeActionCallsTheModelOnceWithTheJob) {
  QObject model;
  start(&model);
  const QUuid job = QUuid::createUuid();
  const uint id = show(resumeNotice(job.toString(QUuid::WithoutBraces)));

  const Received& r = service->received.last();
  EXPECT_EQ(r.title, QStringLiteral("Import arrêté"));
  EXPECT_EQ(r.body, QStringLiteral("La copie de A001 s'est arrêtée."));
  // Actions come in pairs, key then label: the key is what a click sends back, the label is what
  // the button shows.
  EXPECT_EQ(r.actions, (QStringList{QStringLiteral("REPRENDRE"), QStringLiteral("Reprendre l'import")}));
  EXPECT_FALSE(r.hints.contains(QStringLiteral("sound-name")));

  // "default" is the key a desktop sends for a click on the notification itself; it must not
  // resume anything.
  click(id, QStringLiteral("default"));  // a click on the body
  EXPECT_TRUE(calls.resumed.isEmpty());

  click(id, QStringLiteral("REPRENDRE"));
  ASSERT_TRUE(waitFor([&] { return !calls.resumed.isEmpty(); }));
  ASSERT_EQ(calls.resumed.size(), 1);
  EXPECT_EQ(calls.resumed.first(), job);
  EXPECT_EQ(calls.fronts, 1);
  EXPECT_TRUE(calls.verified.isEmpty());
}

TEST_F(NotifierTest, VerifyActionPassesTheDiskExactly) {
  QObject model;
  start(&model);
  Notifier::Notification n;
  n.title = QStringLiteral("Contrôle d'archive · ARCHIVE 1");
  n.body = QStringLiteral("Pas relu jamais.");
  n.category = QStringLiteral("VERIFIER");
  n.userInfo.insert(QStringLiteral("disk"), QStringLiteral("1234-ABCD"));
  const uint id = show(n);
  EXPECT_EQ(service->received.last().actions,
            (QStringList{QStringLiteral("VERIFIER"), QStringLiteral("Vérifier maintenant")}));

  click(id, QStringLiteral("VERIFIER"));
  ASSERT_TRUE(waitFor([&] { return !calls.verified.isEmpty(); }));
  EXPECT_EQ(calls.verified, QStringList{QStringLiteral("1234-ABCD")});
  EXPECT_TRUE(calls.resumed.isEmpty());
}

// Responses that must never reach the model.
TEST_F(NotifierTest, ResponsesThatCallNothing) {
  QObject model;
  start(&model);
  const QString job = QUuid::createUuid().toString(QUuid::WithoutBraces);

  Notifier::Notification plain;
  plain.title = QStringLiteral("Import terminé");
  plain.body = QStringLiteral("A001 → FORE");
  plain.userInfo.insert(QStringLiteral("job"), job);  // other notifications' user information is never read
  const uint plainId = show(plain);
  EXPECT_TRUE(service->received.last().actions.isEmpty());

  Notifier::Notification noJob = resumeNotice(job);
  noJob.userInfo.clear();
  Notifier::Notification badJob = resumeNotice(QStringLiteral("pas-un-uuid"));
  Notifier::Notification unknownKind = resumeNotice(job);
  unknownKind.category = QStringLiteral("AUTRE");

  // The initialisers run in order, so the notices are posted one after the other and get ids 1 to
  // 5 with the plain one; 999 belongs to none of them. The recorded calls are not cleared between
  // cases, so after a failure the first reason printed is the one to look at.
  const struct {
    uint id;
    QString action;
    const char* why;
  } cases[] = {
      {plainId, QStringLiteral("REPRENDRE"), "a notification without category"},
      {show(noJob), QStringLiteral("REPRENDRE"), "no job in the user information"},
      {show(badJob), QStringLiteral("REPRENDRE"), "a job that is not a UUID"},
      {show(unknownKind), QStringLiteral("REPRENDRE"), "a category of no action"},
      {show(resumeNotice(job)), QStringLiteral("autre"), "an action of neither kind"},
      {999, QStringLiteral("REPRENDRE"), "a notification of another application"},
  };
  for (const auto& c : cases) {
    click(c.id, c.action);
    EXPECT_TRUE(calls.resumed.isEmpty()) << c.why;
    EXPECT_TRUE(calls.verified.isEmpty()) << c.why;
  }
  EXPECT_EQ(calls.fronts, 0);
}

TEST_F(NotifierTest, NothingRunsOnceTheModelIsGone) {
  auto model = std::make_unique<QObject>();
  start(model.get());
  const uint id = show(resumeNotice(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  // The notification is still on the desktop when its model goes. The callbacks would still work,
  // so an empty list shows that the notifier itself dropped the click.
  model.reset();
  click(id, QStringLiteral("REPRENDRE"));
  EXPECT_TRUE(calls.resumed.isEmpty());
}

TEST_F(NotifierTest, BeforeStartNotificationsCarryNoButton) {
  // The same notice gets a button in the tests that call start() first; here there is no model to
  // act on a click.
  show(resumeNotice(QUuid::createUuid().toString(QUuid::WithoutBraces)));
  EXPECT_TRUE(service->received.last().actions.isEmpty());
}

// A sound belongs to one notification: a later notification, posted at once or long after, is silent.
TEST_F(NotifierTest, EachSoundGoesWithItsOwnNotificationOnly) {
  QObject model;
  start(&model);
  Notifier::Notification done;
  done.title = QStringLiteral("Archivée ✓");
  done.sound = QStringLiteral("Glass");
  Notifier::Notification half;
  half.title = QStringLiteral("À mi-chemin · A001");
  show(done);
  // The notice's sound name is translated on the way: "Glass" reaches the desktop as "complete".
  EXPECT_EQ(service->received.last().hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("complete"));
  show(half);
  EXPECT_FALSE(service->received.last().hints.contains(QStringLiteral("sound-name")));

  // The sound of a notification that only the fallback could show does not wait for the next one either.
  service.reset();
  QStringList shown;
  notifier->setFallback([&](const QString& title, const QString&) { shown << title; });
  notifier->post(done);
  ASSERT_TRUE(waitFor([&] { return shown.size() == 1; }));
  // The new fake takes the same service name over another connection, and its ids start again at
  // 1.
  service = std::make_unique<FakeNotificationService>(bus.connect(QStringLiteral("fake again")));
  show(half);
  EXPECT_EQ(service->received.last().title, half.title);
  EXPECT_FALSE(service->received.last().hints.contains(QStringLiteral("sound-name")));
  // TearDown closes only the two names opened in SetUp, so this third one is closed here.
  QDBusConnection::disconnectFromBus(QStringLiteral("fake again"));
}

TEST_F(NotifierTest, PostFromAWorkerThreadArrives) {
  Notifier::Notification n;
  n.title = QStringLiteral("Copie à moitié");
  std::unique_ptr<QThread> worker(QThread::create([&] { notifier->post(n); }));
  worker->start();
  // This blocks the main thread without running its event loop, so post() must return without
  // needing that thread. It also keeps the notice and the notifier alive while the worker uses
  // them.
  worker->wait();
  ASSERT_TRUE(waitFor([&] { return !service->received.isEmpty(); }));
  EXPECT_EQ(service->received.last().title, QStringLiteral("Copie à moitié"));
}

TEST_F(NotifierTest, WithoutServiceTheFallbackShowsIt) {
  service.reset();  // nobody answers on the bus now
  QStringList shown;
  notifier->setFallback(
      [&](const QString& title, const QString& body) { shown << title + QStringLiteral(" | ") + body; });
  Notifier::Notification n;
  n.title = QStringLiteral("Import en attente");
  n.body = QStringLiteral("Rebranche la carte « A001 » : l'import reprendra tout seul.");
  // Posted twice because the fallback must serve each notice, not only the first one that finds no
  // service.
  notifier->post(n);
  notifier->post(n);
  ASSERT_TRUE(waitFor([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown.first(),
            QStringLiteral("Import en attente | Rebranche la carte « A001 » : l'import reprendra tout seul."));
}

TEST(NotifierNoBus, ADisconnectedBusUsesTheFallback) {
  Notifier notifier(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
  QStringList shown;
  notifier.setFallback([&](const QString& title, const QString&) { shown << title; });
  Notifier::Notification n;
  n.title = QStringLiteral("Pas archivée");
  notifier.post(n);
  // Checked without waiting: on a connection that never opened there is no reply to await, so the
  // fallback has run by the time post() returns.
  EXPECT_EQ(shown, QStringList{QStringLiteral("Pas archivée")});
}

// The whole road: the import pipeline posts, the desktop shows the button, the user clicks, the model acts.
TEST(NotificationRouting, ActionsReachTheModel) {
  PrivateBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
  FakeNotificationService service(bus.connect(QStringLiteral("desktop")));
  // A connection of its own: the process's session bus may have been opened already by an earlier test, elsewhere.
  Notifier notifier(bus.connect(QStringLiteral("application")));
  // Declared after the notifier and so destroyed before it: delivery stops while the notifier
  // still exists.
  const Delivery delivery(notifier);
  intake_test::Intake in;
  in.c().startNotifier(notifier);

  // A stopped import's notification, as the pipeline posts it.
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = vantel::test::makeTempDir() + QStringLiteral("/A001");  // not plugged in
  // Failed imports are kept by entry id, the same id the notice carries as its job; that is how
  // the click finds its import.
  in.model.imports.failedEntries().insert(entry.id, entry);
  UserNotice stopped;
  stopped.title = QStringLiteral("Import arrêté");
  stopped.body = QStringLiteral("A001 → FORE");
  stopped.category = QStringLiteral("REPRENDRE");
  stopped.userInfo.insert(QStringLiteral("job"), entry.id.toString(QUuid::WithoutBraces));
  UserNotices::post(stopped);
  ASSERT_TRUE(waitFor([&] { return service.received.size() == 1; }));
  EXPECT_EQ(service.received.first().actions,
            (QStringList{QStringLiteral("REPRENDRE"), QStringLiteral("Reprendre l'import")}));

  waitFor([] { return false; }, 100);
  service.click(1, QStringLiteral("REPRENDRE"));
  // Resuming moves the entry from the failed ones, kept by id, to those awaiting their card, kept
  // by card path.
  ASSERT_TRUE(waitFor([&] { return in.model.imports.failedEntries().isEmpty(); }));
  EXPECT_TRUE(in.model.imports.resumeEntries().contains(entry.cardPath));
  // The card is not there: the model says so through the same service.
  ASSERT_TRUE(waitFor([&] { return service.received.size() == 2; }));
  EXPECT_EQ(service.received.last().title, QStringLiteral("Import en attente"));
  EXPECT_TRUE(service.received.last().actions.isEmpty());

  // An archive disk's reminder, and its button.
  in.model.change([&](AppSettings& a) { a.archiveDisks = {DiskRole{QStringLiteral("ARCH-1"), {}}}; });
  // The mounted disk has the id given the archive role just above, so the reminder is about a disk
  // that is present and can be verified.
  in.model.setMounted({intake_test::disk(QStringLiteral("ARCH-1"), QStringLiteral("ARCHIVE 1"), QStringLiteral("/a"))});
  in.c().checkArchiveReminders();
  ASSERT_TRUE(waitFor([&] { return service.received.size() == 3; }));
  EXPECT_EQ(service.received.last().actions,
            (QStringList{QStringLiteral("VERIFIER"), QStringLiteral("Vérifier maintenant")}));
  waitFor([] { return false; }, 100);
  service.click(3, QStringLiteral("VERIFIER"));
  ASSERT_TRUE(waitFor([&] { return !in.model.verified.isEmpty(); }));
  // The button leads to the mounted disk itself, found again with its name.
  EXPECT_EQ(in.model.verified.first().name, QStringLiteral("ARCHIVE 1"));
}

}  // namespace

// What a service shows of a body: with markup read, the text the markup gives; otherwise the body itself.
QString shownBody(const QString& body, bool markup) {
  if (!markup) return body;
  // The parser needs a single root element, so the body is wrapped in one. Escaped text comes back
  // as typed, "&amp;" as "&", while a real tag such as <b> disappears and only its content stays.
  QXmlStreamReader reader(QStringLiteral("<m>") + body + QStringLiteral("</m>"));
  reader.readNextStartElement();
  const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
  // A body that is not well formed gives a text no test expects, with the parser's reason in it,
  // so the failed comparison explains itself.
  return reader.hasError() ? QStringLiteral("(markup refused: ") + reader.errorString() + u')' : text;
}

TEST_F(NotifierTest, ABodyNamingACardOrADiskIsShownAsWritten) {
  // Each piece betrays a body sent unescaped to a service that reads markup: the <b> tags would
  // vanish, and the bare "&", the unclosed comment and the unclosed <img> would be refused. To a
  // service without markup, an escaped body would show "&lt;" on screen.
  const QString written =
      QStringLiteral("Carte <b>A001</b> & « SSD<!-- » copiée sur <img src=\"/tmp/x.png\"> ; rien n'est perdu");
  const struct {
    const char* name;
    std::optional<QStringList> capabilities;
  } cases[] = {
      {"a service that reads markup",
       QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}},
      {"a service without markup", QStringList{QStringLiteral("actions"), QStringLiteral("body")}},
      {"a service that does not tell", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service->capabilities = c.capabilities;
    // A fresh notifier for each case, so what the previous one learned of the service's
    // capabilities does not carry over.
    notifier = std::make_unique<Notifier>(bus.connect(QStringLiteral("app")));
    // A service that does not tell counts as one without markup: the body is expected exactly as
    // written, with nothing escaped.
    const bool markup = c.capabilities && c.capabilities->contains(QStringLiteral("body-markup"));
    for (int i = 0; i < 2; ++i) {  // the first waits for the service's answer, the next uses it
      Notifier::Notification n;
      n.title = QStringLiteral("Import terminé");
      n.body = written;
      show(n);
      EXPECT_EQ(shownBody(service->received.last().body, markup).toStdString(), written.toStdString());
      EXPECT_EQ(service->received.last().title, QStringLiteral("Import terminé"));
    }
  }
}

// A notice naming a card typed with a direction override, an isolate, a line break, a tab or markup: the desktop is
// given the name written out, so « DSS » does not read « SSD » there nor the rest of the sentence backwards.
TEST_F(NotifierTest, ANoticeNamingACardShowsTheNameAsWritten) {
  service->capabilities = QStringList{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
  // Goes at the end of the test body, before TearDown destroys the notifier.
  const Delivery delivery(*notifier);
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    SCOPED_TRACE(n.why);
    UserNotice notice;
    notice.title = QStringLiteral("À mi-chemin · ") + n.raw;
    notice.body = QStringLiteral("La copie de ") + n.raw + QStringLiteral(" vers P est vérifiée.");
    const auto before = service->received.size();
    UserNotices::post(notice);
    ASSERT_TRUE(waitFor([&] { return service->received.size() > before; }));
    // The title is compared directly and the body through the markup reader: only the body is read
    // as markup, so only there is escaping expected.
    EXPECT_EQ(service->received.last().title.toStdString(), (QStringLiteral("À mi-chemin · ") + n.shown).toStdString());
    EXPECT_EQ(shownBody(service->received.last().body, true).toStdString(),
              (QStringLiteral("La copie de ") + n.shown + QStringLiteral(" vers P est vérifiée.")).toStdString());
  }
}
