#include "app/screens/shell/single_instance.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace {

QString uniqueName() { return QStringLiteral("vantel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Writes raw bytes to the instance, as a program other than ours might.
void sendRaw(const QString& name, const QByteArray& bytes) {
  QLocalSocket socket;
  socket.connectToServer(name);
  ASSERT_TRUE(socket.waitForConnected(1000));
  socket.write(bytes);
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
  }
  socket.disconnectFromServer();
}

bool listening(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  const bool up = socket.waitForConnected(200);
  socket.abort();
  return up;
}

}  // namespace

TEST(SingleInstance, ArgumentsReachTheRunningInstanceAsTheyWere) {
  const QString name = uniqueName();
  EXPECT_FALSE(SingleInstance(name).handOver({QStringLiteral("x")}));  // nobody runs yet

  SingleInstance running(name);
  ASSERT_TRUE(running.listen());
  QSignalSpy received(&running, &SingleInstance::argumentsReceived);
  const QStringList arguments{QStringLiteral("vantel://equipe?serveur=a.b&code=É 12"), QString(),
                              QStringLiteral("--deux mots")};
  EXPECT_TRUE(SingleInstance(name).handOver(arguments));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received.at(0).at(0).toStringList(), arguments);
  EXPECT_TRUE(SingleInstance(name).handOver({}));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return received.size() == 2; }));
  EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());

  // What is not a list of arguments is dropped, and the instance keeps listening.
  sendRaw(name, "pas du JSON");
  sendRaw(name, "{\"a\":1}");
  sendRaw(name, "[\"" + QByteArray(SingleInstance::maxMessage + 10, 'a') + "\"]");
  QTest::qWait(300);
  EXPECT_EQ(received.size(), 2);
  EXPECT_TRUE(SingleInstance(name).handOver({QStringLiteral("encore")}));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return received.size() == 3; }));
}

TEST(SingleInstance, TwoStartsAtTheSameMomentMakeOneInstance) {
  // Both asked before either listens, as two starts a double click makes: nobody answers either.
  const QString name = uniqueName();
  SingleInstance first(name);
  SingleInstance second(name);
  EXPECT_FALSE(first.handOver({}));
  EXPECT_FALSE(second.handOver({}));
  ASSERT_TRUE(first.listen());
  QSignalSpy received(&first, &SingleInstance::argumentsReceived);

  // The later one does not take the socket from under the first: it would open the same library beside it.
  EXPECT_FALSE(second.listen());
  EXPECT_TRUE(second.heldElsewhere());
  EXPECT_TRUE(SingleInstance(name).handOver({QStringLiteral("plus tard")}));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return received.size() == 1; }));

  // Its way in gives its arguments to the first and leaves.
  EXPECT_EQ(second.start({QStringLiteral("deuxième")}, 5000), SingleInstance::Start::handedOver);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received.at(1).at(0).toStringList(), QStringList{QStringLiteral("deuxième")});
}

TEST(SingleInstance, ASecondStartHandsOverAndLeavesAndACrashedOneDoesNotBlockTheNext) {
  // The application runs over this test's own data folder, so its instance name is the one computed here.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  const QString name = SingleInstance::serverName();
  // What a killed start leaves behind is inside its own home, never in the shared temporary folder.
  EXPECT_TRUE(name.startsWith(QDir::homePath() + QLatin1Char('/'))) << name.toStdString();
  const QString program = vantel::test::binDir() + QStringLiteral("/vantel-studio");
  auto start = [&](const QStringList& arguments) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(program, arguments);
    EXPECT_TRUE(p->waitForStarted(60000));
    return p;
  };

  auto first = start({});
  ASSERT_TRUE(vantel::test::waitUntil([&] { return listening(name); }, 120000));
  auto second = start({QStringLiteral("vantel://equipe?code=1")});
  ASSERT_TRUE(second->waitForFinished(60000)) << "the second start did not leave";
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  // Killed without a chance to close its socket: the next start takes its place.
  ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
  ASSERT_TRUE(first->waitForFinished(60000));
  auto third = start({});
  // Listening means it has got past handing over: a start that took the dead socket for a live one leaves instead.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return third->state() != QProcess::Running || listening(name); }, 120000));
  ASSERT_EQ(third->state(), QProcess::Running) << "the start after a crash left at once";
  auto fourth = start({});
  ASSERT_TRUE(fourth->waitForFinished(60000));
  EXPECT_EQ(fourth->exitCode(), 0);
  EXPECT_EQ(third->state(), QProcess::Running);

  // Terminated once it handles the signal; before that it would only show how fast it starts.
  const qint64 pid = third->processId();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return vantel::test::catchesSignal(pid, SIGTERM); }, 120000));
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ASSERT_TRUE(third->waitForFinished(60000));
  EXPECT_EQ(third->exitCode(), 0);
}
