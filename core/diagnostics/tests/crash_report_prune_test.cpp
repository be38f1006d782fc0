#include "core/diagnostics/crash_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void touch(const QString& path, const QDateTime& when) {
  ASSERT_TRUE(vantel::test::writeFile(path, "x"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QStringList left(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

}  // namespace

// Over a season the folder keeps what the settings list and the start can tell of, and no more; other files stay.
TEST(CrashReportPrune, KeepsTheListedReportsAndTheNewestOnly) {
  const QDateTime now = QDateTime::currentDateTime();
  struct Report {
    const char* name;
    qint64 ageSeconds;
    bool kept;
  };
  const QList<Report> table = {
      {"Vantel Studio-1.ips", 60, true},
      {"Vantel Studio-2.crash", 3600, true},
      {"Vantel Studio-3.ips", 86'400, true},
      {"Vantel Studio-4.ips", 2 * 86'400, true},
      {"Vantel Studio-5.ips", 29 * 86'400, true},
      {"Vantel Studio-6.ips", 29 * 86'400 + 60, false},  // the sixth: not listed
      {"Vantel Studio-old.crash", 2'592'000, false},
      {"Vantel Studio-older.ips", 400 * 86'400, false},
      {"Vantel Studio-notes.txt", 400 * 86'400, true},
      {"Autre-x.crash", 400 * 86'400, true},
      {"vantel studio-y.crash", 400 * 86'400, true},
  };
  const QString dir = vantel::test::makeTempDir();
  QStringList expected;
  for (const Report& r : table) {
    touch(dir + u'/' + QString::fromUtf8(r.name), now.addSecs(-r.ageSeconds));
    if (r.kept) expected.append(QString::fromUtf8(r.name));
  }
  expected.sort();

  CrashReport::prune(dir, QStringLiteral("Vantel Studio"), now);
  EXPECT_EQ(left(dir).join(u'|').toStdString(), expected.join(u'|').toStdString());
  EXPECT_EQ(CrashReport::recent(dir, QStringLiteral("Vantel Studio"), now).size(), 5);

  // Only old reports: the newest stays, for the user to send still.
  const QString old = vantel::test::makeTempDir();
  touch(old + QStringLiteral("/Vantel Studio-a.ips"), now.addDays(-90));
  touch(old + QStringLiteral("/Vantel Studio-b.ips"), now.addDays(-60));
  CrashReport::prune(old, QStringLiteral("Vantel Studio"), now);
  EXPECT_EQ(left(old).join(u'|').toStdString(), "Vantel Studio-b.ips");

  CrashReport::prune(dir + QStringLiteral("/absent"), QStringLiteral("Vantel Studio"), now);
}
