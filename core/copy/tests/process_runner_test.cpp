#include "core/copy/process_runner.h"

#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <csignal>
#include <thread>

using Reason = ProcessRunner::Output::Reason;

namespace {
ProcessRunner::Output sh(const char* script, double timeout = 10, double killAfter = 5) {
  return ProcessRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)}, std::nullopt,
                            timeout, killAfter);
}

// Gone, or a zombie waiting for its new parent.
bool processGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}
}  // namespace

TEST(ProcessRunner, OutputAndHowTheProgramEnded) {
  const struct {
    const char* script;
    QByteArray data;
    int status;
    Reason reason;
  } cases[] = {
      {"true", "", 0, Reason::exit},
      {"echo erreur >&2", "erreur\n", 0, Reason::exit},
      {"echo a; echo b >&2; echo c", "a\nb\nc\n", 0, Reason::exit},
      {"echo fin; exit 9", "fin\n", 9, Reason::exit},
      {"kill -9 $$", "", 9, Reason::uncaughtSignal},  // killed by signal 9, not "exited with code 9"
      {"kill -TERM $$", "", 15, Reason::uncaughtSignal},
  };
  for (const auto& c : cases) {
    const auto out = sh(c.script);
    EXPECT_EQ(out, (ProcessRunner::Output{c.data, c.status, c.reason, false})) << c.script;
  }
}

TEST(ProcessRunner, TimeOutStopsThenKillsTheWholeGroup) {
  using namespace std::chrono;
  // The runner keeps its deadlines on the steady clock and waits for them in whole milliseconds (poll truncates what
  // is left), so it may act up to 1 ms before each deadline: the killed case passes two. The upper bounds only show that it did not wait for the
  // 30 s the scripts would run; a loaded machine may take seconds to start a shell and deliver the signals.
  constexpr milliseconds pollGranularity{1};
  const struct {
    const char* script;
    int status;
    Reason reason;
    milliseconds least, most;
  } cases[] = {
      // Stops on the request: the status of that exit, after the time-out.
      {"trap 'echo arrêt; exit 5' TERM; sleep 30 & wait", 5, Reason::exit, milliseconds(300), seconds(15)},
      // Ignores it: killed killAfter later.
      {"trap '' TERM; echo sourd; sleep 30", SIGKILL, Reason::uncaughtSignal, milliseconds(600), seconds(15)},
  };
  for (const auto& c : cases) {
    const auto start = steady_clock::now();
    const auto out = sh(c.script, 0.3, 0.3);
    const auto took = steady_clock::now() - start;
    EXPECT_TRUE(out.timedOut) << c.script;
    EXPECT_EQ(out.status, c.status) << c.script;
    EXPECT_EQ(out.reason, c.reason) << c.script;
    const int deadlines = c.reason == Reason::uncaughtSignal ? 2 : 1;
    EXPECT_GE(took, c.least - deadlines * pollGranularity) << c.script << ": " << duration<double, std::milli>(took).count();
    EXPECT_LE(took, c.most) << c.script << ": " << duration<double, std::milli>(took).count();
  }
  // What the program started in the background is stopped with it.
  const auto out = sh("sleep 30 & echo $!; exec sleep 30", 0.2, 0.2);
  EXPECT_TRUE(out.timedOut);
  const qint64 background = out.data.trimmed().toLongLong();
  ASSERT_GT(background, 0);
  QElapsedTimer clock;
  clock.start();
  while (!processGone(background) && clock.elapsed() < 60000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(processGone(background));
}

TEST(ProcessRunner, LargeOutputAndAPipeKeptOpenByAChild) {
  const auto big = sh("head -c 20000000 /dev/zero; echo fin >&2");
  EXPECT_EQ(big.data.size(), 20'000'004);
  EXPECT_TRUE(big.data.endsWith("fin\n"));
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
  const QList<QByteArray> lines = out.data.split('\n');
  ASSERT_EQ(lines.size(), 3) << out.data.toStdString();
  EXPECT_EQ(lines[1] + '\n' + lines[2], QByteArray("tôt\n"));
  EXPECT_FALSE(out.timedOut);
  const qint64 child = lines[0].toLongLong();
  ASSERT_GT(child, 0);
  EXPECT_FALSE(processGone(child)) << "the run waited for the child that held the pipe";
  vantel::test::writeFile(release, "");
  clock.restart();
  while (!processGone(child) && clock.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(ProcessRunner, EnvironmentIsWholeOrInherited) {
  const auto given = ProcessRunner::run(QStringLiteral("/usr/bin/env"), {},
                                        QMap<QString, QString>{{QStringLiteral("VANTEL_A"), QStringLiteral("1 2")}}, 10, 5);
  EXPECT_EQ(given.data, QByteArray("VANTEL_A=1 2\n"));
  qputenv("VANTEL_INHERITED", "oui");
  const auto inherited = ProcessRunner::run(QStringLiteral("/usr/bin/env"), {}, std::nullopt, 10, 5);
  EXPECT_TRUE(inherited.data.contains("VANTEL_INHERITED=oui\n"));
  EXPECT_TRUE(inherited.data.contains("HOME="));
}

TEST(ProcessRunner, ProgramThatCannotStartThrows) {
  const QString notExecutable = vantel::test::makeTempDir() + QStringLiteral("/script");
  vantel::test::writeFile(notExecutable, "#!/bin/sh\necho non\n");
  for (const QString& program : {QStringLiteral("/nonexistent/tool"), notExecutable}) {
    EXPECT_THROW(ProcessRunner::run(program, {}, std::nullopt, 5, 1), FileError) << program.toStdString();
  }
}

TEST(ProcessRunner, FileNamesThatAreNotUtf8ReachTheProgramWithTheirOwnBytes) {
  const QString name = FsName::decode(QByteArray("bad\xff\xfe.MP4"));
  const auto printed = ProcessRunner::run(QStringLiteral("/usr/bin/printf"), {QStringLiteral("%s"), name}, std::nullopt,
                                          10, 5);
  EXPECT_EQ(printed.data, QByteArray("bad\xff\xfe.MP4"));
  const auto env = ProcessRunner::run(QStringLiteral("/usr/bin/env"), {},
                                      QMap<QString, QString>{{QStringLiteral("VANTEL_NAME"), name}}, 10, 5);
  EXPECT_EQ(env.data, QByteArray("VANTEL_NAME=bad\xff\xfe.MP4\n"));
}
