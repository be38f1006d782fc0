/*
 * Feeds FirstProgressLog reports at chosen delays after the request time and reads back the lines
 * added to the error log.
 */
#include "app/import/first_progress_log.h"

#include "app/state/error_log.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(FirstProgressLog, OnlyALateFirstReportIsLoggedAndOnlyOnce) {
  QDir().mkpath(AppPaths::appSupport());
  // Only what this test writes: other tests of the program may have written to the log before.
  const qsizetype before = vantel::test::readFile(ErrorLog::path()).size();
  const QDateTime asked = QDateTime::currentDateTimeUtc();
  // Exactly 10,000 ms still counts as on time. Each delay gets a new log, so neither pass can
  // silence the other.
  for (const qint64 ms : {10'000, 3'000}) {
    FirstProgressLog log(QStringLiteral("A001"), asked);
    log.note(asked.addMSecs(ms));
  }
  FirstProgressLog slow(QStringLiteral("A002"), asked);
  slow.note(asked.addMSecs(10'500));
  slow.note(asked.addMSecs(30'000));
  // Lines of both imports would show here, so a single one proves A001 stayed silent and the 30 s
  // report added nothing.
  const QStringList lines =
      QString::fromUtf8(vantel::test::readFile(ErrorLog::path()).mid(before)).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].mid(21), QStringLiteral("Import A002 : première progression après 10 s (préparation lente)"));
}

}  // namespace
