#include "core/ingest/exiftool_session.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_error.h"
#include "core/ingest/tool_paths.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/fs_name.h"
#include "platform/tool_launch_error.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <thread>

using namespace vantel::test;

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// An executable shell script named `name` in `dir`.
QString script(const QString& dir, const QString& name, const QByteArray& body) {
  QString path = dir + QLatin1Char('/') + name;
  EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body + "\n"));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// True while the process exists and is not a zombie; a process that is still finishing its exit is given a second.
bool running(qint64 pid) {
  for (int i = 0; i < 100; ++i) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty()) return false;
    const qsizetype close = stat.lastIndexOf(')');
    if (close > 0 && stat.size() > close + 2 && (stat[close + 2] == 'Z' || stat[close + 2] == 'X')) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool exists(qint64 pid) { return QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

qint64 pidIn(const QString& file) { return readFile(file).trimmed().toLongLong(); }

ToolError toolErrorOf(const QString& program, const QStringList& args, double timeout) {
  try {
    runTool(program, args, timeout);
  } catch (const ToolError& e) {
    return e;
  }
  ADD_FAILURE() << "no ToolError from " << program.toStdString();
  return ToolError::exited(program, -1);
}

}  // namespace

TEST(RunTool, ReturnsTheWholeStandardOutputAndNothingOfStandardError) {
  const QString dir = makeTempDir();
  const QByteArray big = runTool(script(dir, "big", "head -c 10000000 /dev/zero"), {}, 30);
  EXPECT_EQ(big.size(), 10'000'000);
  EXPECT_EQ(runTool(script(dir, "noisy", "echo oops >&2; echo oops >&2"), {}, 10), QByteArray());
  // Arguments reach the program as they are: no shell in between.
  EXPECT_EQ(runTool(QStringLiteral("/bin/echo"), {"a b", "$HOME", "*", "'q'"}, 10), QByteArray("a b $HOME * 'q'\n"));
}

TEST(RunTool, FileNamesThatAreNotUtf8ReachTheProgramWithTheirOwnBytes) {
  const QString name = FsName::decode(QByteArray("caf\xe9/bad\xff.MP4"));
  EXPECT_EQ(runTool(QStringLiteral("/usr/bin/printf"), {QStringLiteral("%s"), name}, 10),
            QByteArray("caf\xe9/bad\xff.MP4"));
}

TEST(RunTool, ExitStatusAndSignalAreToldApart) {
  const QString dir = makeTempDir();
  const ToolError status = toolErrorOf(script(dir, "ffprobe", "echo some output; exit 2"), {}, 10);
  EXPECT_EQ(status.description(), QStringLiteral("ffprobe a échoué (2)"));
  EXPECT_EQ(status.reason(), ToolError::Reason::exitStatus);
  EXPECT_EQ(status.number(), 2);

  const ToolError signal = toolErrorOf(script(dir, "exiftool", "echo partial; kill -9 $$"), {}, 10);
  EXPECT_EQ(signal.description(), QStringLiteral("exiftool a échoué (9)"));
  EXPECT_EQ(signal.reason(), ToolError::Reason::signal);
  EXPECT_EQ(signal.number(), 9);
}

TEST(RunTool, AProgramThatCannotStartIsALaunchErrorNotAToolError) {
  const QString dir = makeTempDir();
  writeFile(dir + "/plain", "#!/bin/sh\necho hi\n");  // not executable
  const struct {
    QString path;
    int code;
  } cases[] = {{dir + "/absent", ENOENT}, {dir + "/plain", EACCES}, {dir, EACCES}};
  for (const auto& c : cases) {
    try {
      runTool(c.path, {}, 5);
      ADD_FAILURE() << "started " << c.path.toStdString();
    } catch (const ToolLaunchError& e) {
      EXPECT_EQ(e.code(), c.code) << c.path.toStdString();
      EXPECT_TRUE(e.description().startsWith(QStringLiteral("Impossible de lancer "))) << e.what();
    }
  }
}

TEST(RunTool, TimeOutStopsTheProgramWithEverythingItStartedAndLeavesNoZombie) {
  const QString dir = makeTempDir();
  const QString tool = script(dir, "exiftool",
                              "echo $$ > " + dir.toUtf8() + "/main.pid\n" + "sleep 60 &\necho $! > " + dir.toUtf8() +
                                  "/child.pid\nsleep 60");
  QElapsedTimer timer;
  timer.start();
  const ToolError e = toolErrorOf(tool, {}, 2);
  const qint64 ms = timer.elapsed();
  EXPECT_EQ(e.description(), QStringLiteral("exiftool : délai dépassé (2 s)"));
  EXPECT_EQ(e.reason(), ToolError::Reason::timedOut);
  // The limit is measured on the same monotonic clock from after this timer started: never shorter.
  EXPECT_GE(ms, 2000);
  // Stopped at the limit rather than at the end of its 60 s sleep. Whether SIGTERM ended it or the SIGKILL 3 s later
  // is the machine's business: a starved one has taken more than 3 s to end a process on SIGTERM.
  EXPECT_LT(ms, 30000);
  EXPECT_FALSE(exists(pidIn(dir + "/main.pid"))) << "the program was not reaped";
  EXPECT_FALSE(running(pidIn(dir + "/child.pid"))) << "what it started still runs";
}

TEST(RunTool, AProgramIgnoringTerminateIsKilledAfterThreeSeconds) {
  const QString dir = makeTempDir();
  // The ignored SIGTERM is inherited by sleep as well, so only SIGKILL ends them.
  const QString tool = script(dir, "obstinate", "trap '' TERM\necho $$ > " + dir.toUtf8() + "/main.pid\nsleep 60");
  QElapsedTimer timer;
  timer.start();
  const ToolError e = toolErrorOf(tool, {}, 2.9);
  const qint64 ms = timer.elapsed();
  EXPECT_EQ(e.description(), QStringLiteral("obstinate : délai dépassé (2 s)"));
  // The limit, then the full 3 s given to SIGTERM, on the same monotonic clock: never shorter.
  EXPECT_GE(ms, 2900 + 3000);
  // Killed, not waited out: its sleep would last 60 s.
  EXPECT_LT(ms, 30000);
  EXPECT_FALSE(exists(pidIn(dir + "/main.pid")));
}

TEST(RunTool, AProgramThatClosesItsOutputButLingersIsStoppedAtTheLimit) {
  const QString dir = makeTempDir();
  QElapsedTimer timer;
  timer.start();
  const ToolError e = toolErrorOf(script(dir, "lingering", "echo done\nexec >&-\nsleep 60"), {}, 1);
  EXPECT_EQ(e.reason(), ToolError::Reason::timedOut);
  // Stopped at the limit, not at the end of its 60 s sleep.
  EXPECT_LT(timer.elapsed(), 30000);
}

// A program that prints more than the caller takes is stopped there, with what it started, and fails: one that
// would go on printing (a reader looping on a broken file) as well as one that would end.
TEST(RunTool, AProgramPrintingMoreThanItTakesIsStoppedAndFails) {
  struct Case {
    const char* name;
    QByteArray body;
    std::optional<qsizetype> limit;  // none: the default one
    QString error;
  };
  const QList<Case> cases{
      {"ends", "head -c 80000000 /dev/zero", std::nullopt,
       QStringLiteral("tool : réponse trop longue (plus de 64 Mo)")},
      {"never ends", "yes", 2 * 1024 * 1024, QStringLiteral("tool : réponse trop longue (plus de 2 Mo)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = makeTempDir();
    const QString tool = script(dir, "tool", "echo $$ > " + dir.toUtf8() + "/pid\n" + c.body);
    QElapsedTimer timer;
    timer.start();
    QString error;
    try {
      if (c.limit)
        runTool(tool, {}, 60, *c.limit);
      else
        runTool(tool, {}, 60);
      ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
      error = e.description();
      EXPECT_EQ(e.reason(), ToolError::Reason::tooLong);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_LT(timer.elapsed(), 30000);
    EXPECT_FALSE(running(pidIn(dir + "/pid")));
  }
}

TEST(RunTool, ConcurrentRunsDoNotHoldEachOthersOutputOpen) {
  const QString dir = makeTempDir();
  // Runs until the quick runs are over: a quick run that got the slow one's pipe, or gave it its own, could only
  // end on its time-out.
  const QString slow = script(dir, "slow",
                              "touch '" + dir.toUtf8() + "/started'\nwhile [ ! -e '" + dir.toUtf8() +
                                  "/release' ]; do sleep 0.05; done");
  const QString quick = script(dir, "quick", "echo \"$1\"");
  std::atomic<bool> slowEnded{false};
  std::jthread slowRun([&] {
    runTool(slow, {}, 60);
    slowEnded = true;
  });
  for (int i = 0; i < 6000 && !QFile::exists(dir + "/started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(QFile::exists(dir + "/started"));
  std::vector<std::jthread> runs;
  runs.reserve(8);
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i)
    runs.emplace_back([&, i] {
      try {
        if (runTool(quick, {QString::number(i)}, 20) == QByteArray::number(i) + '\n') ++right;
      } catch (const ToolError&) {
      }
    });
  runs.clear();
  EXPECT_FALSE(slowEnded.load());
  writeFile(dir + "/release", "");
  slowRun.join();
  EXPECT_EQ(right.load(), 8) << "a pipe leaked into another child";
}

TEST(ToolPaths, TheApplicationsToolsComeFirstAndOnlyExecutableFilesCount) {
  const QString base = makeTempDir();
  const QString tools = base + "/tools", a = base + "/a", b = base + "/b";
  for (const QString& d : {tools + "/exiftool", a, b}) QDir().mkpath(d);
  script(tools + "/exiftool", "exiftool", "");
  script(a, "exiftool", "");
  script(a, "ffmpeg", "");
  script(b, "ffmpeg", "");
  writeFile(a + "/ffprobe", "not executable");
  script(b, "ffprobe", "");
  QDir().mkpath(a + "/vantel-braw");  // a folder is not a program
  script(b, "vantel-braw", "");
  EXPECT_EQ(ToolPaths::findIn("exiftool", tools, {a, b}), tools + "/exiftool/exiftool");
  EXPECT_EQ(ToolPaths::findIn("ffmpeg", tools, {a, b}), a + "/ffmpeg");
  EXPECT_EQ(ToolPaths::findIn("ffprobe", tools, {a, b}), b + "/ffprobe");
  EXPECT_EQ(ToolPaths::findIn("vantel-braw", tools, {a, b}), b + "/vantel-braw");
  EXPECT_EQ(ToolPaths::findIn("smartctl", tools, {a, b}), std::nullopt);
  // tools/exiftool itself (a folder here) is not where the application's exiftool lives.
  EXPECT_EQ(ToolPaths::findIn("exiftool", tools, {}), tools + "/exiftool/exiftool");
}

TEST(ToolPaths, ThisMachineHasTheMediaTools) {
  EXPECT_TRUE(ToolPaths::exiftool().has_value());
  EXPECT_TRUE(ToolPaths::ffprobe().has_value());
  EXPECT_TRUE(ToolPaths::ffmpeg().has_value());
  EXPECT_TRUE(ToolPaths::missing().isEmpty());
}

TEST(ExifToolSession, AnswersLikeALoneExifToolFileAfterFile) {
  const QString dir = makeTempDir();
  makePhotos({{dir + "/IMG_0001.JPG", QDateTime(QDate(2024, 5, 1), QTime(10, 0)), "Canon", "Canon EOS R5 C"},
              {dir + "/odd\nname.JPG", QDateTime(QDate(2024, 5, 2), QTime(11, 0)), "SONY", "ILCE-7M5"}});
  writeFile(dir + "/broken.JPG", noiseBytes());
  const QString exiftool = *ToolPaths::exiftool();
  ExifToolSession session(exiftool);
  const QStringList files{dir + "/IMG_0001.JPG", dir + "/broken.JPG", dir + "/odd\nname.JPG", dir + "/IMG_0001.JPG"};
  for (const QString& file : files) {
    const QStringList args{"-json", "-Make", "-Model", "-DateTimeOriginal", file};
    QString lone, batched;
    QByteArray loneOut, batchedOut;
    try {
      loneOut = runTool(exiftool, args, 30);
    } catch (const ToolError& e) {
      lone = e.description();
    }
    try {
      batchedOut = session.run(args, 30);
    } catch (const ToolError& e) {
      batched = e.description();
    }
    EXPECT_EQ(batched, lone) << file.toStdString();
    EXPECT_EQ(batchedOut, loneOut) << file.toStdString();
  }
  EXPECT_THROW(session.run({"-json", dir + "/broken.JPG"}, 30), ToolError);
  EXPECT_NO_THROW(session.run({"-json", dir + "/IMG_0001.JPG"}, 30));
}

// A file's own bytes pass through as they are (a preview with -b): bytes that mimic the end of an answer neither cut
// that answer short nor leak into the next file's.
TEST(ExifToolSession, BytesOfAFileThatMimicTheEndOfAnAnswerStayInItsOwnAnswer) {
  const QString dir = makeTempDir();
  const QString exiftool = *ToolPaths::exiftool();
  makePhotos({{dir + "/plain.JPG", QDateTime(QDate(2024, 5, 1), QTime(10, 0)), "Canon", "Canon EOS R5"}});
  // exiftool writes a JPEG preview into a TIFF-based raw: a photo, and photos followed by what the answers of the
  // first commands of a session end with.
  const QByteArray tiff = runTool(QStringLiteral("/usr/bin/ffmpeg"),
                                  {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", "-f",
                                   "image2pipe", "-c:v", "tiff", "-"},
                                  60);
  QByteArray mimic;
  for (int n = 1; n <= 4; ++n) mimic += "{status 0}\n{ready" + QByteArray::number(n) + "}\n";
  const QByteArray jpeg = readFile(dir + "/plain.JPG");
  const QList<QPair<QString, QByteArray>> previews{{"mimic.CR2", jpeg + mimic + "tail"},
                                                   {"photo.CR2", jpeg},
                                                   {"mimic2.CR2", jpeg + "x" + mimic}};
  QStringList files;
  for (const auto& [name, preview] : previews) {
    writeFile(dir + "/" + name, tiff);
    writeFile(dir + "/preview", preview);
    runTool(exiftool, {"-q", "-overwrite_original", "-PreviewImage<=" + dir + "/preview", dir + "/" + name}, 60);
    ASSERT_EQ(runTool(exiftool, {"-b", "-PreviewImage", dir + "/" + name}, 60), preview) << name.toStdString();
    files << dir + "/" + name;
  }
  files << files;
  ExifToolSession session(exiftool);
  for (const QString& file : files) {
    const QStringList args{"-b", "-PreviewImage", file};
    EXPECT_EQ(session.run(args, 30), runTool(exiftool, args, 30)) << file.toStdString();
  }
}

TEST(ExifToolSession, ACommandOverItsLimitStopsExifToolAndTheNextStartsAFreshOne) {
  const QString dir = makeTempDir();
  // Reads its commands and never answers.
  const QString fake = script(dir, "exiftool", "echo start >> " + dir.toUtf8() + "/starts\ncat > /dev/null");
  ExifToolSession session(fake);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < 2; ++i) {
    try {
      session.run({"-json", dir + "/a.JPG"}, 1);
      ADD_FAILURE() << "no time-out";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.description(), QStringLiteral("exiftool : délai dépassé (1 s)"));
    }
  }
  // Each stopped at its 1 s limit: this exiftool never answers.
  EXPECT_LT(timer.elapsed(), 30000);
  EXPECT_EQ(readFile(dir + "/starts"), QByteArray("start\nstart\n"));
}

// An exiftool that goes away in the middle of a command: one that exits gives the command a lone run, which answers
// or fails as a lone exiftool would; one ended by a signal fails with it and is not started again.
TEST(ExifToolSession, AnExifToolGoneInTheMiddleOfACommand) {
  struct Case {
    const char* name;
    QByteArray gone;  // what the kept exiftool does once it read a line of the command
    QByteArray answer;
    QString error;
    QByteArray starts;
  };
  const QList<Case> cases{
      {"exits", "exit 3", "lone\n", {}, "kept\nlone\n"},
      {"crashes", "kill -SEGV $$", {}, QStringLiteral("exiftool a échoué (11)"), "kept\n"},
      {"ended by a signal", "kill -TERM $$", {}, QStringLiteral("exiftool a échoué (15)"), "kept\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = makeTempDir();
    const QByteArray starts = dir.toUtf8() + "/starts";
    // A lone run prints "lone"; a kept one reads a line of its command and goes.
    const QString fake = script(dir, "exiftool",
                                "if [ \"$1\" = -stay_open ]; then echo kept >> " + starts + "; read line; " + c.gone +
                                    "; fi\necho lone >> " + starts + "\necho lone");
    ExifToolSession session(fake);
    QByteArray answer;
    QString error;
    try {
      answer = session.run({"-json", dir + "/a.JPG"}, 10);
    } catch (const ToolError& e) {
      error = e.description();
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(readFile(dir + "/starts"), c.starts);
  }
}

// An answer over the caller's size stops the kept exiftool, and the next command starts a fresh one.
TEST(ExifToolSession, AnAnswerLongerThanTheCallerTakesStopsExifToolAndTheNextStartsAFreshOne) {
  const QString dir = makeTempDir();
  const QByteArray starts = dir.toUtf8() + "/starts";
  // Kept: reads a command, then never stops printing.
  const QString fake =
      script(dir, "exiftool",
             "echo start >> " + starts + "\nread line\nwhile :; do echo '{\"Make\": \"MMMMMMMM\"}'; done");
  ExifToolSession session(fake);
  for (int i = 0; i < 2; ++i) {
    try {
      session.run({"-json", dir + "/a.JPG"}, 60, 1024 * 1024);
      ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.description(), QStringLiteral("exiftool : réponse trop longue (plus de 1 Mo)"));
    }
  }
  EXPECT_EQ(readFile(dir + "/starts"), QByteArray("start\nstart\n"));
}
