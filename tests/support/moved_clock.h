#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace vantel::test {

// A test whose wall clock must jump runs again in a child of this program, whose wall clock libfaketime moves by the
// offset a file holds ("+0", "-86400"); the steady clock is left alone. In that child, the file; else empty.
inline QString movedClockFile() { return qEnvironmentVariable("VANTEL_TEST_CLOCK_FILE"); }

// Sets the child's wall clock `seconds` from the true time.
inline bool moveClock(qint64 seconds) {
  return writeFile(movedClockFile(), (seconds < 0 ? QByteArray() : QByteArray("+")) + QByteArray::number(seconds));
}

// Runs the current test in such a child and fails when the child does.
inline void runWithMovedClock() {
  const QString fakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
  ASSERT_TRUE(QFileInfo::exists(fakeTime)) << "libfaketime is missing (faketime)";
  const QString file = makeTempDir() + QStringLiteral("/horloge");
  ASSERT_TRUE(writeFile(file, "+0"));
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LD_PRELOAD"), fakeTime);
  env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), file);
  env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
  env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
  env.insert(QStringLiteral("VANTEL_TEST_CLOCK_FILE"), file);
  // Under AddressSanitizer the preloaded clock comes before its runtime, which it refuses unless told.
  const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
  const bool ended = child.waitForFinished(300'000);
  if (!ended) child.kill(), child.waitForFinished();
  const std::string out = child.readAll().toStdString();
  ASSERT_TRUE(ended) << out;
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
  EXPECT_EQ(child.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace vantel::test
