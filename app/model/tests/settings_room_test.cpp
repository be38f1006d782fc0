// The Resolve hand-offs waiting for their disk, kept in the settings file beside every other setting.
#include "app/model/settings_model.h"

#include "tests/support/disk_room.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QSettings>

// A hand-off recorded while the computer's disk is full leaves the settings file as it was: Qt's writer put a cut one
// in place, and the disks' roles and every other setting were gone at the next start.
TEST(SettingsModelRoom, AHandOffRecordedOnAFullDiskLeavesTheSettingsFileWhole) {
  QSettings().clear();
  SettingsModel model;
  model.changeSettings([](AppSettings& s) { s.renamePattern = QString(4000, QLatin1Char('n')); });
  AppSettings::waitForSaves();
  const QString file = QSettings().fileName();
  const QByteArray whole = vantel::test::readFile(file);
  ASSERT_GT(whole.size(), 4000);
  ResolvePrepRequest request;
  request.projectName = QStringLiteral("Mariage Léa");
  request.bins[QStringLiteral("2-RUSHS")] = QStringList{QStringLiteral("/media/TRAVAIL/Mariage/A001.MOV")};
  {
    DiskRoom room(1024);
    ASSERT_TRUE(room.ok());
    model.setResolvePending({{QStringLiteral("/media/TRAVAIL/Mariage"), request}});
  }
  EXPECT_EQ(vantel::test::readFile(file), whole);
  EXPECT_EQ(AppSettings::load().renamePattern, QString(4000, QLatin1Char('n')));
}
