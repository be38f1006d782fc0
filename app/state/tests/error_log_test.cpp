#include "app/state/error_log.h"

#include "core/ingest/tool_error.h"

#include "platform/app_paths.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"
#include "tests/support/disk_room.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QRegularExpression kLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ (.*)$"));

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(AppPaths::appSupport());
    QFile::remove(ErrorLog::path());
  }
  static QList<QByteArray> lines() { return vantel::test::readFile(ErrorLog::path()).split('\n'); }
};

}  // namespace

TEST_F(ErrorLogTest, OneStampedLinePerCallInUtf8) {
  ErrorLog::append(QStringLiteral("Copie échouée : « Carte A » (détail)"));
  ErrorLog::append(QString());
  ErrorLog::append(QStringLiteral("deux"));
  const QList<QByteArray> all = lines();
  ASSERT_EQ(all.size(), 4);  // three lines and the empty piece after the last line feed
  EXPECT_TRUE(all[3].isEmpty());
  const QStringList texts{QStringLiteral("Copie échouée : « Carte A » (détail)"), QString(), QStringLiteral("deux")};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i].size(), 21 + texts[i].toUtf8().size());
    const auto m = kLine.match(QString::fromUtf8(all[i]));
    ASSERT_TRUE(m.hasMatch()) << all[i].constData();
    EXPECT_EQ(m.captured(1), texts[i]);
  }
  EXPECT_TRUE(all[0].endsWith(QStringLiteral("« Carte A » (détail)").toUtf8()));
  EXPECT_EQ(all[0].left(10), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
}

// Names come from cards, disks, file names and teammates: whatever they hold, a call stays one stamped line that
// shows them, and the rest of the log keeps its own lines.
TEST_F(ErrorLogTest, ANameWithALineBreakOrAControlCharacterStaysOnItsCallsLine) {
  const struct {
    QString name;
    const char* shown;  // UTF-8
  } cases[] = {
      {QStringLiteral("EOS\n2027-01-01T00:00:00Z Affiché : faux"), "EOS\\n2027-01-01T00:00:00Z Affiché : faux"},
      {QStringLiteral("A\r\nB\rC"), "A\\r\\nB\\rC"},
      {QStringLiteral("A\tB"), "A\\tB"},
      {QStringLiteral("A\x1b[2J\x7f") + QChar(0x85) + QChar(0x0b), "A\\x1b[2J\\x7f\\x85\\x0b"},
      {QStringLiteral("A") + QChar(0x2028) + QStringLiteral("B") + QChar(0x2029), "A\\u2028B\\u2029"},
      // An override or isolate would show the rest of the call's line backwards, a direction mark the digits and
      // signs after it.
      {QStringLiteral("\u202eDSS\u202c \u2067x\u2069"), "\\u202eDSS\\u202c \\u2067x\\u2069"},
      {QStringLiteral("\u200f1 - 2\u200e\u061c"), "\\u200f1 - 2\\u200e\\u061c"},
      // Other characters are the name's own, kept as they are: right-to-left letters, emoji, blanks at either end.
      {QStringLiteral(" שלום \U0001F3AC é "), " שלום \U0001F3AC é "},
  };
  for (const auto& c : cases) {
    QFile::remove(ErrorLog::path());
    ErrorLog::append(QStringLiteral("avant"));
    ErrorLog::append(QStringLiteral("Éjection de ") + c.name + QStringLiteral(" : refusée"));
    ErrorLog::append(QStringLiteral("après"));
    const QList<QByteArray> all = lines();
    ASSERT_EQ(all.size(), 4) << c.shown;
    const QStringList texts{QStringLiteral("avant"),
                            QStringLiteral("Éjection de ") + QString::fromUtf8(c.shown) + QStringLiteral(" : refusée"),
                            QStringLiteral("après")};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kLine.match(QString::fromUtf8(all[i])).captured(1), texts[i]) << c.shown;
  }
}

TEST_F(ErrorLogTest, TheFirstLineMakesTheApplicationFolder) {
  QDir(AppPaths::appSupport()).removeRecursively();
  ErrorLog::append(QStringLiteral("première ligne"));
  const QList<QByteArray> all = lines();
  ASSERT_EQ(all.size(), 2);
  EXPECT_TRUE(all[0].endsWith(" première ligne")) << all[0].constData();
}

TEST_F(ErrorLogTest, ALogOverTheLimitKeepsItsRecentHalfFromALineStart) {
  const QByteArray line(99, 'x');
  const struct {
    int head;     // length of the first line, before 19,999 lines of 100 bytes
    qint64 kept;  // bytes of the old file that remain
  } cases[] = {
      {99, 2'000'000},   // exactly 2,000,000 bytes: untouched
      {100, 1'000'000},  // 2,000,001 bytes: the cut falls on a line start
      {150, 1'000'000},  // 2,000,051 bytes: the cut falls 25 bytes into a line, which goes too
  };
  for (const auto& c : cases) {
    QByteArray old = QByteArray(c.head, 'h') + '\n';
    for (int i = 0; i < 19'999; ++i) old += line + '\n';
    ASSERT_TRUE(vantel::test::writeFile(ErrorLog::path(), old));
    ErrorLog::append(QStringLiteral("nouvelle"));
    const QByteArray now = vantel::test::readFile(ErrorLog::path());
    const QByteArray newLine = now.mid(now.lastIndexOf('\n', now.size() - 2) + 1);
    EXPECT_TRUE(newLine.endsWith(" nouvelle\n"));
    EXPECT_EQ(now.size() - newLine.size(), c.kept) << old.size();
    EXPECT_EQ(now.left(now.size() - newLine.size()), old.right(c.kept));
  }
}

// The computer's disk full when the log is cut: the whole log stays rather than a piece of its recent half.
TEST_F(ErrorLogTest, ALogThatCannotBeCutOnAFullDiskStaysWhole) {
  QByteArray old;
  for (int i = 0; i < 20'001; ++i) old += QByteArray(99, 'x') + '\n';
  ASSERT_TRUE(vantel::test::writeFile(ErrorLog::path(), old));
  {
    const DiskRoom room(100'000);
    ASSERT_TRUE(room.ok());
    ErrorLog::append(QStringLiteral("nouvelle"));
  }
  const QByteArray now = vantel::test::readFile(ErrorLog::path());
  EXPECT_EQ(now.size(), old.size());
  EXPECT_TRUE(now == old);
}

TEST_F(ErrorLogTest, WritersOnManyThreadsNeverMixTheirLines) {
  // Start just under the limit so that trims run while other threads append.
  QByteArray old;
  while (old.size() < 1'999'000) old += QByteArray(99, 'o') + '\n';
  ASSERT_TRUE(vantel::test::writeFile(ErrorLog::path(), old));
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        ErrorLog::append(QStringLiteral("fil %1 ligne %2 ").arg(t).arg(i) + QString(200, QLatin1Char('z')));
    });
  for (auto& th : threads) th.join();
  int last[kThreads];
  std::fill(std::begin(last), std::end(last), -1);
  int ours = 0;
  for (const QByteArray& l : lines()) {
    if (l.isEmpty() || l == QByteArray(99, 'o')) continue;
    const auto m =
        QRegularExpression(QStringLiteral("^\\S{20} fil (\\d) ligne (\\d+) z{200}$")).match(QString::fromUtf8(l));
    ASSERT_TRUE(m.hasMatch()) << l.left(80).constData();
    const int t = m.captured(1).toInt(), i = m.captured(2).toInt();
    EXPECT_GT(i, last[t]);  // each thread's lines in its call order
    last[t] = i;
    ++ours;
  }
  EXPECT_EQ(ours, kThreads * kLines);  // the file never went over the limit again, so nothing of ours was cut
}

// A program the application itself ended as it quit is no failure; every other failure is a line.
TEST_F(ErrorLogTest, AFailureIsALineUnlessTheApplicationEndedTheProgram) {
  const ToolError stopped = ToolError::ended(QStringLiteral("/usr/bin/ffmpeg"), true, SIGTERM, true);
  const ToolError killed = ToolError::ended(QStringLiteral("/usr/bin/ffmpeg"), true, SIGTERM, false);
  const ToolError exited = ToolError::ended(QStringLiteral("/usr/bin/ffprobe"), false, 1, false);
  const std::runtime_error system("Input/output error");
  const struct {
    const std::exception* error;
    const char* line;  // nothing when no line is written
  } cases[] = {
      {&stopped, nullptr},
      {&killed, "Vignette A001.MP4 : ffmpeg a échoué (15)"},
      {&exited, "Vignette A001.MP4 : ffprobe a échoué (1)"},
      {&system, "Vignette A001.MP4 : Input/output error"},
  };
  for (const auto& c : cases) {
    QFile::remove(ErrorLog::path());
    ErrorLog::failure(QStringLiteral("Vignette A001.MP4 : "), *c.error);
    if (!c.line) {
      EXPECT_FALSE(QFile::exists(ErrorLog::path())) << "a line for a program the application ended";
      continue;
    }
    const QList<QByteArray> all = lines();
    ASSERT_EQ(all.size(), 2) << c.line;
    EXPECT_EQ(kLine.match(QString::fromUtf8(all[0])).captured(1), QString::fromUtf8(c.line));
  }
}

// The application folder's disk not plugged in: the lines wait, nothing is written in the disk's empty folder, and they
// come first in the log once the disk is back, ahead of the next line or at the end of the run.
TEST_F(ErrorLogTest, LinesOfATimeTheDiskIsAwayWaitForItAndComeFirst) {
  for (const bool atTheEnd : {false, true}) {
    AbsentDisk disk;
    ASSERT_TRUE(disk.ok());
    ErrorLog::append(QStringLiteral("un"));
    ErrorLog::append(QStringLiteral("deux"));
    ErrorLog::writeWaiting();
    EXPECT_EQ(disk.written(), QStringList()) << atTheEnd;
    disk.plugIn();
    QStringList expected{QStringLiteral("un"), QStringLiteral("deux")};
    if (atTheEnd) {
      ErrorLog::writeWaiting();
    } else {
      ErrorLog::append(QStringLiteral("trois"));
      expected << QStringLiteral("trois");
    }
    QStringList texts;
    for (const QByteArray& l : lines())
      if (!l.isEmpty()) texts << kLine.match(QString::fromUtf8(l)).captured(1);
    EXPECT_EQ(texts, expected) << atTheEnd;
  }
}

namespace {

// `body` run in a process of its own that ends without any clean-up, as a run the user quits: what it kept in memory
// alone is gone with it.
void inARunThatQuits(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

QStringList texts(const QList<QByteArray>& lines) {
  QStringList all;
  for (const QByteArray& l : lines)
    if (!l.isEmpty()) all << kLine.match(QString::fromUtf8(l)).captured(1);
  return all;
}

QString waitingFile() { return AppPaths::caches() + QStringLiteral("/erreurs-en-attente.log"); }

}  // namespace

// The run that logged while the disk was away quits before the disk is back: its lines still come first in the log,
// once a later run has the disk, ahead of that run's next line or at its end; nothing was written on the away disk.
TEST_F(ErrorLogTest, LinesOfARunQuitBeforeTheDiskIsBackComeFirstInALaterRun) {
  for (const bool atTheEnd : {false, true}) {
    AbsentDisk disk;
    ASSERT_TRUE(disk.ok());
    inARunThatQuits([] {
      ErrorLog::append(QStringLiteral("Mémoire de l'app inaccessible"));
      ErrorLog::append(QStringLiteral("registre de l'import : CARTE_A"));
    });
    EXPECT_EQ(disk.written(), QStringList()) << atTheEnd;
    disk.plugIn();
    QStringList expected{QStringLiteral("Mémoire de l'app inaccessible"),
                         QStringLiteral("registre de l'import : CARTE_A")};
    if (atTheEnd) {
      ErrorLog::writeWaiting();
    } else {
      ErrorLog::append(QStringLiteral("trois"));
      expected << QStringLiteral("trois");
    }
    EXPECT_EQ(texts(lines()), expected) << atTheEnd;
    // Taken once: the next run finds nothing left waiting.
    ErrorLog::writeWaiting();
    EXPECT_EQ(texts(lines()), expected) << atTheEnd;
    QFile::remove(ErrorLog::path());
  }
}

// What waits on this computer's disk is read only from a file of its own, at most half the log's limit, as whole lines
// without a NUL; something else under its name neither holds the run up nor takes its lines.
TEST_F(ErrorLogTest, WhatWaitsOnTheComputersDiskIsReadBackCheckedAndBounded) {
  const QByteArray stamp = "2027-01-01T10:00:00Z ";
  QByteArray big;
  while (big.size() < 1'500'000) big += stamp + QByteArray(78, 'v') + '\n';
  const struct {
    const char* name;
    QByteArray left;  // what an earlier run's power cut or a stranger left there
    bool fifo;
    qsizetype keptAtMost;
  } cases[] = {
      {"a cut last line and a page of NULs",
       stamp + "un\n" + QByteArray(40, '\0') + '\n' + stamp + "deux\n" + stamp + "tro", false, 0},
      {"more than the limit", big, false, 1'000'000},
      {"a pipe", QByteArray(), true, 0},
  };
  for (const auto& c : cases) {
    QFile::remove(waitingFile());
    QDir().mkpath(AppPaths::caches());
    if (c.fifo)
      ASSERT_EQ(::mkfifo(QFile::encodeName(waitingFile()).constData(), 0600), 0);
    else
      ASSERT_TRUE(vantel::test::writeFile(waitingFile(), c.left));
    AbsentDisk disk;
    ASSERT_TRUE(disk.ok());
    inARunThatQuits([] { ErrorLog::append(QStringLiteral("pendant l'absence")); });
    disk.plugIn();
    ErrorLog::writeWaiting();
    const QStringList got = texts(lines());
    if (c.fifo) {
      // Its line waited in memory and went with the run; the pipe is left as it is.
      EXPECT_EQ(got, QStringList()) << c.name;
      EXPECT_TRUE(QFileInfo(waitingFile()).exists()) << c.name;
    } else if (c.keptAtMost == 0) {
      EXPECT_EQ(got, (QStringList{QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("pendant l'absence")}))
          << c.name;
    } else {
      ASSERT_FALSE(got.isEmpty()) << c.name;
      EXPECT_EQ(got.last(), QStringLiteral("pendant l'absence")) << c.name;
      EXPECT_LE(QFileInfo(ErrorLog::path()).size(), c.keptAtMost + 200) << c.name;
      EXPECT_GT(got.size(), 9'000) << c.name;
    }
    QFile::remove(waitingFile());
  }
}
