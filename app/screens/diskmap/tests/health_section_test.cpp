// The health section as the general settings page shows it, with today's errors read from the log.
#include "app/screens/diskmap/health_section.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/state/error_log.h"
#include "platform/app_paths.h"
#include "app/screens/shell/theme.h"

#include <QDir>
#include <QFile>

using namespace vantel::diskmap;

TEST(HealthSection, LinesOfTheCopiesTheArchivesAndTheErrors) {
  Theme::applyToApplication();
  QFile::remove(ErrorLog::path());
  ErrorLog::append(QStringLiteral("Vignette a.mov : illisible"));
  AppSettings s;
  s.indexBackupFolders = {QStringLiteral("/media/copies")};
  s.lastIndexBackup = QDateTime::currentDateTime().addDays(-1);
  s.archiveDisks = {{QStringLiteral("A"), QString()}};
  HealthSection section([&]() -> const AppSettings& { return s; });
  section.resize(520, 320);
  section.show();
  settle();
  const QList<HealthLine>& lines = section.lines();
  ASSERT_EQ(lines.size(), 3);  // no team, no directory hosted here
  // One note in the log today, and nothing for the user to act on: green, the note said for what it is.
  EXPECT_EQ(lines.last().level, HealthLine::Level::ok);
  EXPECT_TRUE(lines.last().detail.contains(QStringLiteral("1 note technique"))) << lines.last().detail.toStdString();
  EXPECT_EQ(section.findChildren<QWidget*>(QStringLiteral("healthLine")).size(), 3);
  QImage image(section.size(), QImage::Format_ARGB32);
  image.fill(Theme::panel());
  section.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(image.save(shotsDir() + QStringLiteral("/diskmap-health.png")));

  // Shown again, it reads again: the log emptied, nothing is left to say.
  QFile::remove(ErrorLog::path());
  section.hide();
  section.show();
  settle();
  EXPECT_EQ(section.lines().last().detail, QStringLiteral("Aucune."));
}

// Without archive disks nothing is said about them; today's crash reports are what the line asks the user to look at.
TEST(HealthSection, NoArchiveLineWithoutArchiveDisksAndTodaysCrashesCountAsErrors) {
  Theme::applyToApplication();
  QFile::remove(ErrorLog::path());
  ErrorLog::append(QStringLiteral("Vignette a.mov : illisible"));
  const QString crashes = AppPaths::crashReports();
  QDir(crashes).removeRecursively();
  QDir().mkpath(crashes);
  const auto report = [&](const QString& name, const QDateTime& at) {
    QFile f(crashes + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("signal 11\n");
    f.flush();  // a later flush would date the file again
    f.setFileTime(at, QFileDevice::FileModificationTime);
  };
  const QDateTime now = QDateTime::currentDateTime();
  report(QStringLiteral("Vantel Studio-2026-12-27-1.crash"), now);
  report(QStringLiteral("Vantel Studio-2026-12-27-2.ips"), now);
  report(QStringLiteral("Vantel Studio-old.crash"), now.addDays(-3));  // not today
  report(QStringLiteral("Autre-2026-12-27.crash"), now);               // another program's
  AppSettings s;
  s.indexBackupFolders = {QStringLiteral("/media/copies")};
  s.lastIndexBackup = now;
  HealthSection section([&]() -> const AppSettings& { return s; });
  section.show();
  settle();
  QStringList titles;
  for (const HealthLine& line : section.lines()) titles << line.title;
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Copie de la mémoire de l'app"),
                                 QStringLiteral("Erreurs notées aujourd'hui")}));
  EXPECT_EQ(section.findChildren<QWidget*>(QStringLiteral("healthLine")).size(), 2);
  ASSERT_FALSE(section.lines().isEmpty());
  EXPECT_EQ(section.lines().last().level, HealthLine::Level::watch);
  EXPECT_TRUE(section.lines().last().detail.startsWith(QStringLiteral("2 arrêts imprévus de l'app")))
      << section.lines().last().detail.toStdString();

  // An archive disk of this computer brings its line back.
  s.archiveDisks = {{QStringLiteral("A"), QString()}};
  section.hide();
  section.show();
  settle();
  ASSERT_EQ(section.lines().size(), 3);
  EXPECT_EQ(section.lines().at(1).title, QStringLiteral("Disques d'archive"));
  QDir(crashes).removeRecursively();
  QFile::remove(ErrorLog::path());
}
