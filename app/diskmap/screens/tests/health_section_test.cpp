// The health section as the general settings page shows it, with today's errors read from the log.
#include "app/diskmap/screens/health_section.h"
#include "app/diskmap/screens/tests/disk_map_fixture.h"
#include "app/state/error_log.h"
#include "app/shell/theme.h"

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
  EXPECT_EQ(lines.last().level, HealthLine::Level::watch);  // one error today
  EXPECT_EQ(section.findChildren<QWidget*>(QStringLiteral("healthLine")).size(), 3);
  QImage image(section.size(), QImage::Format_ARGB32);
  image.fill(Theme::panel());
  section.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(image.save(shotsDir() + QStringLiteral("/diskmap-health.png")));

  // Shown again, it reads again: the log emptied, the errors line is green.
  QFile::remove(ErrorLog::path());
  section.hide();
  section.show();
  settle();
  EXPECT_EQ(section.lines().last().level, HealthLine::Level::ok);
}
