#include "platform/child_process.h"

#include "platform/fs_name.h"
#include "platform/tool_launch_error.h"
#include "tests/support/own_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <thread>

namespace {
const ChildProcess::Options merged{ChildProcess::ErrorOutput::merged, false, std::nullopt};

ChildProcess::Result sh(const char* script, double timeout = 10, double killAfter = 5) {
  return ChildProcess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)}, merged,
                           timeout, killAfter);
}

ChildProcess::Options withEnvironment(QMap<QString, QString> environment) {
  return {ChildProcess::ErrorOutput::merged, false, std::move(environment)};
}

// Gone, or a zombie waiting for its new parent.
bool processGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}
}  // namespace

TEST(ChildProcessRun, OutputAndHowTheProgramEnded) {
  const struct {
    const char* script;
    QByteArray data;
    ChildProcess::Exit exit;
  } cases[] = {
      {"true", "", {false, 0}},
      {"echo erreur >&2", "erreur\n", {false, 0}},
      {"echo a; echo b >&2; echo c", "a\nb\nc\n", {false, 0}},
      {"echo fin; exit 9", "fin\n", {false, 9}},
      {"kill -9 $$", "", {true, 9}},  // killed by signal 9, not "exited with code 9"
      {"kill -TERM $$", "", {true, 15}},
  };
  for (const auto& c : cases) {
    const auto out = sh(c.script);
    EXPECT_EQ(out, (ChildProcess::Result{c.data, c.exit, false})) << c.script;
  }
  // Standard error discarded instead, and the input is never the application's own.
  const auto discarded =
      ChildProcess::run(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("echo a; echo b >&2; cat; echo c")}, {}, 10, 5);
  EXPECT_EQ(discarded, (ChildProcess::Result{"a\nc\n", {false, 0}, false}));
}

TEST(ChildProcessRun, TimeOutStopsThenKillsTheWholeGroup) {
  using namespace std::chrono;
  // The deadlines are kept on the steady clock and waited for in whole milliseconds, so allow 1 ms before each
  // deadline a case passes: the killed case passes two. The upper bounds only show that it did not wait for the
  // 30 s the scripts would run; a loaded machine may take seconds to start a shell and deliver the signals.
  constexpr milliseconds pollGranularity{1};
  const struct {
    const char* script;
    ChildProcess::Exit exit;
    milliseconds least, most;
  } cases[] = {
      // Stops on the request: the status of that exit, after the time-out.
      {"trap 'echo arrêt; exit 5' TERM; sleep 30 & wait", {false, 5}, milliseconds(300), seconds(15)},
      // Ignores it: killed killAfter later.
      {"trap '' TERM; echo sourd; sleep 30", {true, SIGKILL}, milliseconds(600), seconds(15)},
  };
  for (const auto& c : cases) {
    const auto start = steady_clock::now();
    const auto out = sh(c.script, 0.3, 0.3);
    const auto took = steady_clock::now() - start;
    EXPECT_TRUE(out.timedOut) << c.script;
    EXPECT_EQ(out.exit, c.exit) << c.script;
    const int deadlines = c.exit.signalled ? 2 : 1;
    EXPECT_GE(took, c.least - deadlines * pollGranularity)
        << c.script << ": " << duration<double, std::milli>(took).count();
    EXPECT_LE(took, c.most) << c.script << ": " << duration<double, std::milli>(took).count();
  }
  // What the program started in the background is stopped with it.
  const auto out = sh("sleep 30 & echo $!; exec sleep 30", 0.2, 0.2);
  EXPECT_TRUE(out.timedOut);
  const qint64 background = out.output.trimmed().toLongLong();
  ASSERT_GT(background, 0);
  QElapsedTimer clock;
  clock.start();
  while (!processGone(background) && clock.elapsed() < 60000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(processGone(background));
}

TEST(ChildProcessRun, LargeOutputAndAPipeKeptOpenByAChild) {
  const auto big = sh("head -c 20000000 /dev/zero; echo fin >&2");
  EXPECT_EQ(big.output.size(), 20'000'004);
  EXPECT_TRUE(big.output.endsWith("fin\n"));
  // A child that keeps the pipe open after the program has ended: its later output is not waited for. The child
  // waits for a file that only appears once the run has returned, so a run that waited for the pipe to close
  // would never return.
  const QString release = vantel::test::makeTempDir() + QStringLiteral("/release");
  struct Release {
    QString file;
    ~Release() { vantel::test::writeFile(file, ""); }  // whatever the checks say, the child ends
  } releaseAtEnd{release};
  const QByteArray script =
      "(while [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.05; done; echo tard) & echo $!; echo tôt";
  QElapsedTimer clock;
  clock.start();
  const auto out = sh(script.constData(), 60);
  // What is left in the pipe is collected for a second after the end; a busy machine adds seconds, not half a minute.
  EXPECT_LT(clock.elapsed(), 30000);
  const QList<QByteArray> lines = out.output.split('\n');
  ASSERT_EQ(lines.size(), 3) << out.output.toStdString();
  EXPECT_EQ(lines[1] + '\n' + lines[2], QByteArray("tôt\n"));
  EXPECT_FALSE(out.timedOut);
  const qint64 child = lines[0].toLongLong();
  ASSERT_GT(child, 0);
  EXPECT_FALSE(processGone(child)) << "the run waited for the child that held the pipe";
  vantel::test::writeFile(release, "");
  clock.restart();
  while (!processGone(child) && clock.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A helper that pours out output is stopped at the limit and counts as failed, whether it goes on, ends by itself
// or leaves a child pouring after it; honest output up to the limit is taken whole.
TEST(ChildProcessRun, OutputPastTheLimitStopsTheProgramAndCountsAsFailed) {
  const qsizetype mebibyte = 1 << 20;
  const qsizetype byDefault = ChildProcess::Options().outputLimit;
  const struct {
    const char* what;
    const char* script;
    qsizetype limit;  // 0: the default
    bool cut;
  } cases[] = {
      {"without end", "cat /dev/zero", 0, true},
      {"more than the limit, then a clean exit", "head -c 3000000 /dev/zero", mebibyte, true},
      {"a child pouring after the program ended", "cat /dev/zero & exit 0", mebibyte, true},
      {"exactly the limit", "head -c 1048576 /dev/zero", mebibyte, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChildProcess::Options options = merged;
    if (c.limit) options.outputLimit = c.limit;
    const qsizetype limit = c.limit ? c.limit : byDefault;
    QElapsedTimer clock;
    clock.start();
    const auto out = ChildProcess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(c.script)},
                                       options, 120, 5);
    EXPECT_LT(clock.elapsed(), 60000);  // stopped at the limit, not at the time-out
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.outputCut, c.cut);
    EXPECT_EQ(out.output.size(), limit);
    if (c.cut)
      EXPECT_NE(out.exit, (ChildProcess::Exit{false, 0}));
    else
      EXPECT_EQ(out.exit, (ChildProcess::Exit{false, 0}));
  }
  EXPECT_GE(byDefault, 20'000'004);  // the large honest output above is taken whole
  EXPECT_LE(byDefault, 256 * mebibyte);
}

TEST(ChildProcessRun, EnvironmentIsWholeOrInherited) {
  const auto given = ChildProcess::run(QStringLiteral("/usr/bin/env"), {},
                                       withEnvironment({{QStringLiteral("VANTEL_A"), QStringLiteral("1 2")}}), 10, 5);
  EXPECT_EQ(given.output, QByteArray("VANTEL_A=1 2\n"));
  qputenv("VANTEL_INHERITED", "oui");
  const auto inherited = ChildProcess::run(QStringLiteral("/usr/bin/env"), {}, merged, 10, 5);
  EXPECT_TRUE(inherited.output.contains("VANTEL_INHERITED=oui\n"));
  EXPECT_TRUE(inherited.output.contains("HOME="));
}

TEST(ChildProcessRun, ProgramThatCannotStartThrows) {
  const QString notExecutable = vantel::test::makeTempDir() + QStringLiteral("/script");
  vantel::test::writeFile(notExecutable, "#!/bin/sh\necho non\n");
  for (const QString& program : {QStringLiteral("/nonexistent/tool"), notExecutable}) {
    EXPECT_THROW(ChildProcess::run(program, {}, merged, 5, 1), ToolLaunchError) << program.toStdString();
  }
}

TEST(ChildProcessRun, FileNamesThatAreNotUtf8ReachTheProgramWithTheirOwnBytes) {
  const QString name = FsName::decode(QByteArray("bad\xff\xfe.MP4"));
  const auto printed =
      ChildProcess::run(QStringLiteral("/usr/bin/printf"), {QStringLiteral("%s"), name}, merged, 10, 5);
  EXPECT_EQ(printed.output, QByteArray("bad\xff\xfe.MP4"));
  const auto env = ChildProcess::run(QStringLiteral("/usr/bin/env"), {},
                                     withEnvironment({{QStringLiteral("VANTEL_NAME"), name}}), 10, 5);
  EXPECT_EQ(env.output, QByteArray("VANTEL_NAME=bad\xff\xfe.MP4\n"));
}

TEST(ChildProcessLaunch, ALaunchedProgramRunsOnWritingNowhereAndIsReaped) {
  const QTemporaryDir dir;
  const QString done = dir.filePath(QStringLiteral("fini"));
  // It writes to its output and error output, which nobody reads, then leaves a mark: it was not stopped for it.
  const QString script =
      QStringLiteral("for i in $(seq 1 2000); do echo ligne; echo erreur >&2; done; touch '%1'").arg(done);
  ChildProcess::launch(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  EXPECT_TRUE(vantel::test::waitUntil([&] { return QFile::exists(done); }));
  EXPECT_THROW(ChildProcess::launch(QStringLiteral("/nonexistent/lecteur"), {}), ToolLaunchError);
}

// A helper is tied to the application, not to the thread that started it: pool threads come and go while the
// helpers they started (exiftool kept running) serve others. Quitting asks every helper's whole group to end. The
// process quits once, and starts no helper after: the case runs in a process of its own.
TEST(ChildProcessLife, AHelperOutlivesTheThreadThatStartedItAndEndsWithTheApplication) {
  if (ranInItsOwnProcess()) return;
  std::unique_ptr<ChildProcess> helper;
  std::thread([&] {
    helper = std::make_unique<ChildProcess>(QStringLiteral("/bin/sh"),
                                            QStringList{QStringLiteral("-c"), QStringLiteral("sleep 30 & wait")});
  }).join();
  const qint64 pid = helper->pid();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(processGone(pid)) << "the helper ended with the thread that started it";
  // Its own child, in its group.
  qint64 grandchild = 0;
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        const QByteArray children = vantel::test::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        grandchild = children.trimmed().split(' ').first().toLongLong();
        return grandchild > 0;
      },
      10000));

  ChildProcess::endAll();
  const auto exit = helper->waitForExit(ChildProcess::deadlineAfter(10));
  ASSERT_TRUE(exit);
  // Ended by the application, not by its own failing.
  EXPECT_EQ(*exit, (ChildProcess::Exit{true, SIGTERM, true}));
  EXPECT_TRUE(vantel::test::waitUntil([&] { return processGone(grandchild); }, 10000));

  // Work still running while the application quits starts no new helper to wait on; a program the user launched
  // is not the application's to refuse.
  try {
    ChildProcess late(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ADD_FAILURE() << "a helper started after the application began to quit";
  } catch (const ToolLaunchError& e) {
    EXPECT_EQ(e.code(), ECANCELED);
  }
  EXPECT_NO_THROW(ChildProcess::launch(QStringLiteral("/bin/true"), {}));
}
