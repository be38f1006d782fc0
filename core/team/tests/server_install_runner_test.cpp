/*
 * Runs ServerInstallRunner against shell scripts that take the place of ssh, scp and ssh-keyscan,
 * then reads the files those scripts leave in a temporary directory. The fixture writes the ssh
 * and scp scripts before each test, and the test hands their directory to the runner. Ending of
 * processes is checked through a long sleep that a script starts and whose number it writes to
 * `child`. The tests need a POSIX shell and signals, and the fingerprint test needs a real
 * /usr/bin/ssh-keygen.
 */
#include "core/team/server_install_runner.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <thread>

namespace {

// Stand-ins for ssh and scp that write down what they were given: their arguments, what the askpass program
// answered, their input, and whether the password is in their environment. "dormir" makes them wait with a child.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_ = dir_.filePath(QStringLiteral("outils"));
    QDir().mkpath(tools_);
    // One text serves both tools, because `basename "$0"` gives each its own files, such as
    // args-ssh and args-scp. Each `>` overwrites, so after several steps the ssh files describe
    // the last ssh step. `cat` reads to the end of the input, so the script goes on only once its
    // input is closed.
    const QByteArray script =
        "#!/bin/sh\n"
        "out='" +
        QFile::encodeName(dir_.path()) +
        "'\n"
        "printf '%s\\n' \"$@\" > \"$out/args-$(basename \"$0\")\"\n"
        "\"$SSH_ASKPASS\" > \"$out/askpass-$(basename \"$0\")\"\n"
        "cat > \"$out/input-$(basename \"$0\")\"\n"
        "env | grep -c 'secret-du-serveur' > \"$out/env-$(basename \"$0\")\"\n"
        "case \"$*\" in *dormir*) sleep 300 & echo $! > \"$out/child\"; wait ;; esac\n"
        "echo \"fin de $(basename \"$0\")\"\n";
    for (const char* tool : {"ssh", "scp"}) {
      QFile f(tools_ + u'/' + QLatin1String(tool));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(script);
      f.close();
      // Without the execute bit the runner could not start the script as a program.
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }
  QString read(const char* name) { return QString::fromUtf8(vantel::test::readFile(dir_.filePath(name))); }

  QTemporaryDir dir_;
  QString tools_;
};

TEST_F(RunnerTest, OnlyTheConfirmedKeyIsAcceptedAndThePasswordNeverGoesThroughTheEnvironment) {
  const ServerInstall::Target target("srv.example", "admin", "");
  ServerInstallRunner::HostKeys keys{QStringLiteral("srv.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI\n"), {}};
  QStringList seen;
  const ServerInstallRunner::Outcome o =
      ServerInstallRunner(tools_).run(ServerInstall::steps(target, {QStringLiteral("/a/installer.sh")}), keys,
                                      QStringLiteral("secret-du-serveur"), [&](const QString& t) { seen << t; }, {});
  ASSERT_TRUE(o.ok) << o.output.toStdString();
  // The script printed one argument per line, so the split gives the list back: "-o", the known
  // hosts file, "-o", then the strict checking option. Their place matters because ssh keeps the
  // first value it meets for an option.
  const QStringList args = read("args-ssh").split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(args.size(), 4);
  EXPECT_EQ(args[0], QStringLiteral("-o"));
  EXPECT_TRUE(args[1].startsWith(QStringLiteral("UserKnownHostsFile="))) << args[1].toStdString();
  EXPECT_EQ(args[3], QStringLiteral("StrictHostKeyChecking=yes")) << "before the step's accept-new, so it wins";
  EXPECT_EQ(read("askpass-ssh"), QStringLiteral("secret-du-serveur\n"));
  EXPECT_EQ(read("askpass-scp"), QStringLiteral("secret-du-serveur\n"));
  EXPECT_EQ(read("input-ssh"), QStringLiteral("secret-du-serveur\n")) << "sudo's password on the last step's input";
  EXPECT_EQ(read("input-scp"), QString()) << "the copy gets nothing on its input";
  // `grep -c` prints the number of matching lines, so 0 means that no variable held the password
  // while ssh ran.
  EXPECT_EQ(read("env-ssh").trimmed(), QStringLiteral("0"));
  EXPECT_TRUE(o.output.contains(QStringLiteral("fin de ssh")));
  EXPECT_FALSE(seen.isEmpty());
}

TEST_F(RunnerTest, ATimeOutOrACancelEndsTheStepAndEveryProcessItStarted) {
  // The word "dormir" among the arguments selects the script's branch that starts a sleep of 300
  // seconds and waits for it.
  const ServerInstall::Step sleepy{QStringLiteral("ssh"),
                                   {QStringLiteral("admin@srv.example"), QStringLiteral("dormir")},
                                   false};
  // Signal 0 delivers nothing and tells whether the process can still be signalled. A killed
  // process may take a moment to disappear, so this looks up to 50 times, 50 ms apart, about 2.5
  // seconds in all.
  auto childGone = [&] {
    const pid_t child = pid_t(read("child").trimmed().toInt());
    // Text without a number becomes 0, and `kill` takes 0 or a negative number for a whole process
    // group, so neither may reach it.
    if (child <= 0) return false;
    for (int i = 0; i < 50; ++i) {
      if (::kill(child, 0) != 0) return true;
      QThread::msleep(50);
    }
    return false;
  };
  const ServerInstallRunner runner(tools_);
  // Long enough for the step to have begun its child on a loaded machine.
  const auto late = runner.run({sleepy}, {}, QStringLiteral("x"), {}, {}, 3000);
  EXPECT_TRUE(late.timedOut);
  EXPECT_EQ(late.failedStep, 0);
  EXPECT_TRUE(childGone()) << "the step's child was left running";

  // The number left by the first run has to go, or the canceller would take it for the new child
  // and cancel before the second run's step had started one.
  QFile::remove(dir_.filePath("child"));
  std::stop_source stop;
  // Cancelled once the step's child runs.
  std::thread canceller([&] {
    // The wait ends after 400 rounds of 50 ms, about 20 seconds, well inside the run's 60 seconds.
    // A child that never appears therefore still leads to a cancel and not to a time-out.
    for (int i = 0; i < 400 && read("child").trimmed().toInt() <= 0; ++i) QThread::msleep(50);
    QThread::msleep(100);
    stop.request_stop();
  });
  const auto cancelled = runner.run({sleepy, sleepy}, {}, QStringLiteral("x"), {}, stop.get_token(), 60000);
  canceller.join();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.failedStep, 0) << "the second step never starts";
  EXPECT_TRUE(childGone());
}

TEST_F(RunnerTest, AServerThatPoursOutTextIsStoppedAtTheLimitAndTheStepFails) {
  // A server's shell that never stops writing: the log would hold gigabytes before the step's time-out.
  QFile flood(tools_ + QStringLiteral("/ssh"));
  // Truncating replaces the fixture's script but keeps the file's permissions, so the new ssh can
  // still be executed.
  ASSERT_TRUE(flood.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // `exec` turns the shell itself into `yes`, so the process the runner started writes without end
  // while the sleep stays behind as a separate child. Both have to be ended.
  flood.write("#!/bin/sh\nsleep 300 & echo $! > '" + QFile::encodeName(dir_.path()) + "/child'\nexec yes journal\n");
  flood.close();
  const ServerInstall::Step step{QStringLiteral("ssh"), {QStringLiteral("admin@srv.example")}, false};
  qsizetype shown = 0;
  QElapsedTimer took;
  took.start();
  const auto o = ServerInstallRunner(tools_).run(
      {step, step}, {}, QStringLiteral("x"), [&](const QString& t) { shown += t.size(); }, {}, 60000);
  EXPECT_LT(took.elapsed(), 30000) << "stopped at the limit, not at the step's time-out";
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.outputCut);
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.failedStep, 0) << "the next step never starts";
  EXPECT_LE(o.output.size(), ServerInstallRunner::outputLimit);
  // The lower bound shows that the cut came near the limit and that the output was not dropped or
  // stopped early.
  EXPECT_GT(o.output.size(), ServerInstallRunner::outputLimit / 2);
  EXPECT_EQ(shown, o.output.size()) << "the sheet's log is what the outcome keeps";
  EXPECT_TRUE(o.output.startsWith(QStringLiteral("journal\n")));
  const pid_t child = pid_t(read("child").trimmed().toInt());
  ASSERT_GT(child, 0);
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = ::kill(child, 0) != 0;
    if (!gone) QThread::msleep(50);
  }
  EXPECT_TRUE(gone) << "the step's child was left running";
}

TEST_F(RunnerTest, TheHostKeyIsShownAsItsFingerprint) {
  QTemporaryDir keys;
  const QString key = keys.filePath(QStringLiteral("cle"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/ssh-keygen"),
                              {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                               QStringLiteral("-N"), QString(), QStringLiteral("-f"), key}),
            0);
  const QByteArray pub = vantel::test::readFile(key + QStringLiteral(".pub"));
  QFile scan(tools_ + QStringLiteral("/ssh-keyscan"));
  ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
  // A public key file holds type, key and comment. The first two go after the script's third
  // argument, which gives a line of the form "host type key".
  scan.write("#!/bin/sh\necho \"$3 " + pub.split(' ').mid(0, 2).join(' ') + "\"\n");
  scan.close();
  scan.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  // The runner is given this one directory for its tools, so the real ssh-keygen is linked into it
  // to work out a true fingerprint.
  ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/ssh-keygen"), tools_ + QStringLiteral("/ssh-keygen")));
  const auto found = ServerInstallRunner(tools_).hostKeys(ServerInstall::Target("srv.example", "admin", ""));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->fingerprints.size(), 1);
  EXPECT_TRUE(found->fingerprints[0].startsWith(QStringLiteral("SHA256:")));
  EXPECT_TRUE(found->fingerprints[0].endsWith(QStringLiteral("(ED25519)")));
  // A host that begins with a dash could be read as an option on a command line, so it gives no
  // keys at all.
  EXPECT_FALSE(ServerInstallRunner(tools_).hostKeys(ServerInstall::Target("-x", "admin", "")));
}

}  // namespace
