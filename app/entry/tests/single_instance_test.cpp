#include "app/screens/shell/single_instance.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Sets an environment variable for one row of a table, and puts back what it was.
class EnvSet {
 public:
  EnvSet(const char* name, const std::optional<QString>& value)
      : name_(name), was_(qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name)) : std::nullopt) {
    put(value);
  }
  ~EnvSet() { put(was_); }

 private:
  void put(const std::optional<QString>& value) {
    if (value)
      qputenv(name_, QFile::encodeName(*value));
    else
      qunsetenv(name_);
  }
  const char* name_;
  std::optional<QString> was_;
};

QString longFolder(const QString& under) {
  QString path = under;
  while (QFile::encodeName(path).size() < 110) path += QStringLiteral("/dossier-au-nom-long");
  return QDir().mkpath(path) ? path : QString();
}

bool makeFolder(const QString& path, mode_t mode) {
  return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

}  // namespace

// Where no short place of the user's own exists, the socket is never put in the shared temporary folder, where
// another user could make its name first and be handed what a later start opens.
TEST(SingleInstance, TheSocketLiesOnlyWhereThisUserAloneReaches) {
  enum class Place { cache, runtime, own, none };
  struct Row {
    const char* what;
    bool longCache;
    // The runtime folder: "" unset, "ok" 0700, "open" 0755, "long" a 0700 one past the socket's limit.
    const char* runtime;
    // The user's folder in the temporary one beforehand: "" absent, "link" a link to a 0700 folder of ours, "open"
    // 0777, "file" a file, "other" another user's (as root only), "long" a temporary folder past the limit.
    const char* own;
    Place expected;
  };
  const QList<Row> table = {
      {"short cache folder", false, "ok", "", Place::cache},
      {"long cache, runtime folder", true, "ok", "", Place::runtime},
      {"long cache, no runtime folder", true, "", "", Place::own},
      {"long cache, runtime folder too long", true, "long", "", Place::own},
      {"long cache, runtime folder open to others", true, "open", "", Place::own},
      {"own folder is a link", true, "", "link", Place::none},
      {"own folder open to others", true, "", "open", Place::none},
      {"own folder is a file", true, "", "file", Place::none},
      {"own folder is another user's", true, "", "other", Place::none},
      {"temporary folder too long", true, "", "long", Place::none},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    if (QByteArray(row.own) == "other" && ::getuid() != 0) continue;  // needs to give a folder away
    const QString root = vantel::test::makeTempDir();
    const QString cache = row.longCache ? longFolder(root + QStringLiteral("/cache")) : root + QStringLiteral("/c");
    ASSERT_FALSE(cache.isEmpty());

    std::optional<QString> runtime;
    const QByteArray runtimeKind(row.runtime);
    if (runtimeKind == "ok" || runtimeKind == "open") {
      runtime = root + QStringLiteral("/run");
      ASSERT_TRUE(makeFolder(*runtime, runtimeKind == "ok" ? 0700 : 0755));
    } else if (runtimeKind == "long") {
      runtime = longFolder(root + QStringLiteral("/run"));
      ASSERT_TRUE(makeFolder(*runtime, 0700));
    }

    const QByteArray ownKind(row.own);
    const QString temp = ownKind == "long" ? longFolder(root + QStringLiteral("/tmp")) : root + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString own = temp + QStringLiteral("/vantel-") + QString::number(::getuid());
    if (ownKind == "link") {
      ASSERT_TRUE(makeFolder(root + QStringLiteral("/ailleurs"), 0700));
      ASSERT_TRUE(QFile::link(root + QStringLiteral("/ailleurs"), own));
    } else if (ownKind == "open") {
      ASSERT_TRUE(makeFolder(own, 0777));
    } else if (ownKind == "file") {
      ASSERT_TRUE(vantel::test::writeFile(own, "x"));
    } else if (ownKind == "other") {
      ASSERT_TRUE(makeFolder(own, 0700));
      ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    }

    const EnvSet cacheHome("XDG_CACHE_HOME", cache);
    const EnvSet runtimeDir("XDG_RUNTIME_DIR", runtime);
    const EnvSet tempDir("TMPDIR", temp);
    const QString name = SingleInstance::serverName();

    QString folder;
    switch (row.expected) {
      case Place::cache: folder = QDir::cleanPath(cache) + QStringLiteral("/Vantel Studio"); break;
      case Place::runtime: folder = *runtime; break;
      case Place::own: folder = own; break;
      case Place::none: break;
    }
    if (folder.isEmpty()) {
      EXPECT_TRUE(name.isEmpty()) << name.toStdString();
      SingleInstance alone(name);
      EXPECT_EQ(alone.start({}, 1000), SingleInstance::Start::alone);
      continue;
    }
    ASSERT_EQ(QFileInfo(name).absolutePath().toStdString(), folder.toStdString());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 022, 0u);
    // And the start listens there.
    SingleInstance instance(name);
    EXPECT_EQ(instance.start({}, 5000), SingleInstance::Start::listening);
    EXPECT_TRUE(listening(name));
  }
}
