#include "app/state/settings_writer.h"

#include "app/state/error_log.h"
#include "platform/app_paths.h"
#include "tests/support/disk_room.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>

namespace {

class SettingsWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    QDir().mkpath(AppPaths::appSupport());
    QFile::remove(ErrorLog::path());
    // A file larger than the room left, as the disks' roles and the event tables make it.
    QSettings().setValue(QStringLiteral("settings"), QByteArray(4000, 'r'));
    QSettings().setValue(QStringLiteral("tourSeen"), false);
    QSettings().sync();
  }
  static QByteArray file() { return vantel::test::readFile(QSettings().fileName()); }
  static qsizetype logLines() { return vantel::test::readFile(ErrorLog::path()).count('\n'); }
};

// Each kind of value the screens and models store, and a removal: on a disk without room the settings file stays
// as it was, byte for byte, where Qt's writer put a cut one in place. Once there is room, the same write goes through
// under the same key and type.
TEST_F(SettingsWriterTest, AWriteTheDiskCannotTakeLeavesTheFileWholeAndGoesThroughOnceThereIsRoom) {
  const struct {
    const char* key;
    QVariant value;  // invalid: the key is removed
  } cases[] = {
      {"tourSeen", true},
      {"tournageAssistantEtape", 3},
      {"settingsTab", QStringLiteral("équipe")},
      {"resolvePending", QByteArray(R"({"/Vol/P":{"projectName":"P"}})")},
      {"tourSeen", QVariant()},
  };
  for (const auto& c : cases) {
    const QString key = QString::fromUtf8(c.key);
    const QByteArray whole = file();
    ASSERT_GT(whole.size(), 4000);
    {
      DiskRoom room(1024);
      ASSERT_TRUE(room.ok());
      EXPECT_FALSE(c.value.isValid() ? SettingsWriter::set(key, c.value) : SettingsWriter::remove(key)) << c.key;
    }
    EXPECT_EQ(file(), whole) << c.key;
    EXPECT_TRUE(c.value.isValid() ? SettingsWriter::set(key, c.value) : SettingsWriter::remove(key)) << c.key;
    EXPECT_EQ(QSettings().value(key), c.value) << c.key;
    EXPECT_EQ(QSettings().value(QStringLiteral("settings")).toByteArray(), QByteArray(4000, 'r')) << c.key;
  }
}

// A toggle clicked again and again while the disk is full says so once in the error log, not once per click.
TEST_F(SettingsWriterTest, RepeatedRefusalsOfOneKeyAreLoggedOnce) {
  {
    DiskRoom room(1024);
    ASSERT_TRUE(room.ok());
    for (int i = 0; i < 3; ++i) SettingsWriter::set(QStringLiteral("showFolders"), i % 2 == 0);
  }
  ASSERT_EQ(logLines(), 1);
  EXPECT_TRUE(vantel::test::readFile(ErrorLog::path()).contains("showFolders"));
  // Written again, then refused again: told again.
  ASSERT_TRUE(SettingsWriter::set(QStringLiteral("showFolders"), true));
  {
    DiskRoom room(1024);
    ASSERT_TRUE(room.ok());
    SettingsWriter::set(QStringLiteral("showFolders"), false);
  }
  EXPECT_EQ(logLines(), 2);
}

// The first write of a new account, before the settings folder exists, goes through: the room check is made beside
// a file that is not there yet.
TEST_F(SettingsWriterTest, TheFirstWriteMakesTheSettingsFolder) {
  const QString file = QSettings().fileName();
  ASSERT_TRUE(QDir(QFileInfo(file).absolutePath()).removeRecursively());
  EXPECT_TRUE(SettingsWriter::set(QStringLiteral("tourSeen"), true));
  EXPECT_TRUE(QSettings().value(QStringLiteral("tourSeen")).toBool());
  EXPECT_TRUE(QFile::exists(file));
}

// The window's writes, made off its thread: in the order asked, the record's saves among them, each key left with
// the last value asked, which reads give back at once, before the file has it.
TEST_F(SettingsWriterTest, WritesInTheBackgroundKeepTheirOrderAndTheLastValueWins) {
  const struct {
    const char* key;
    QVariant value;  // invalid: the key is removed
  } steps[] = {
      {"settingsTab", QStringLiteral("import")},
      {"tourSeen", true},
      {"settingsTab", QStringLiteral("équipe")},
      {"tourSeen", QVariant()},
      {"showFolders", false},
      {"settingsTab", QStringLiteral("disques")},
  };
  QMap<QString, QVariant> expected{{QStringLiteral("tourSeen"), false}};
  for (const auto& step : steps) {
    const QString key = QString::fromUtf8(step.key);
    if (step.value.isValid())
      SettingsWriter::setInBackground(key, step.value);
    else
      SettingsWriter::removeInBackground(key);
    expected[key] = step.value;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
      EXPECT_EQ(SettingsWriter::value(it.key(), QStringLiteral("aucune")),
                it->isValid() ? *it : QVariant(QStringLiteral("aucune")))
          << step.key << " then " << it.key().toStdString();
  }
  SettingsWriter::waitForWrites();
  QSettings store;
  for (auto it = expected.cbegin(); it != expected.cend(); ++it)
    EXPECT_EQ(store.value(it.key()), *it) << it.key().toStdString();
  EXPECT_EQ(store.value(QStringLiteral("settings")).toByteArray(), QByteArray(4000, 'r'));
}

}  // namespace
