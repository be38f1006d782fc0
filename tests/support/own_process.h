#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

// For a case that needs what a process fixes at its first use (a record read once a run, the bus connections Qt
// makes once): it runs alone in a new run of this test program, as at a start of the application, so that no earlier
// case has fixed it already. The new run inherits this one's environment. True in the parent, which has checked the
// child's result and has nothing more to do; false in the child, which goes on with the case.
inline bool ranInItsOwnProcess(int timeoutMs = 60000) {
  const char* const inside = "VANTEL_CASE_OF_ITS_OWN";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QByteArray name = QByteArray(info->test_suite_name()) + '.' + info->name();
  if (qgetenv(inside) == name) return false;
  qputenv(inside, name);
  QByteArray out;
  const int code =
      vantel::test::runProgram(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--gtest_filter=") + QString::fromUtf8(name)}, &out, timeoutMs);
  qunsetenv(inside);
  if (code == 0 && out.contains("[  SKIPPED ] 1 test")) {
    [&out] { GTEST_SKIP() << out.toStdString(); }();
    return true;
  }
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();  // it did run there
  return true;
}
