#include "core/diagnostics/crash_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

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

// Only the application's own report files take one of the five places: a folder, a link or a pipe named like a
// report, newer than every report, neither hides a report from the user nor has one deleted in its stead.
TEST(CrashReportPrune, EntriesThatAreNotFilesTakeNoPlace) {
  const QDateTime now = QDateTime::currentDateTime();
  struct Intruder {
    const char* what;
    std::function<bool(const QString& path, const QString& dir)> make;
  };
  const QList<Intruder> table = {
      {"folder", [](const QString& path, const QString&) { return QDir().mkpath(path); }},
      {"link to a report",
       [](const QString& path, const QString& dir) {
         return vantel::test::writeFile(dir + QStringLiteral("/ailleurs.txt"), "x") &&
                QFile::link(dir + QStringLiteral("/ailleurs.txt"), path);
       }},
      {"dangling link",
       [](const QString& path, const QString& dir) { return QFile::link(dir + QStringLiteral("/absent"), path); }},
      {"pipe", [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
  };
  for (const Intruder& intruder : table) {
    SCOPED_TRACE(intruder.what);
    const QString dir = vantel::test::makeTempDir();
    QStringList reports;
    for (int i = 1; i <= 5; ++i) {
      const QString name = QStringLiteral("Vantel Studio-%1.ips").arg(i);
      touch(dir + u'/' + name, now.addSecs(-3600 * i));
      reports << dir + u'/' + name;
    }
    // Made last: the newest entry of the folder.
    for (int i = 1; i <= 6; ++i)
      ASSERT_TRUE(intruder.make(dir + QStringLiteral("/Vantel Studio-x%1.crash").arg(i), dir));

    QStringList listed;
    for (const CrashReport::Found& f : CrashReport::recent(dir, QStringLiteral("Vantel Studio"), now)) listed << f.path;
    EXPECT_EQ(listed.join(u'|').toStdString(), reports.join(u'|').toStdString());

    CrashReport::prune(dir, QStringLiteral("Vantel Studio"), now);
    for (const QString& report : reports) EXPECT_TRUE(QFileInfo::exists(report)) << report.toStdString();
  }
}
