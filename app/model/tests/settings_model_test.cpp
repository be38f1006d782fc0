// The editor's name as the settings model gives it to the imports: the same name the shoot's set-up promises.
#include "app/model/settings_model.h"
#include "tests/support/disk_room.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSysInfo>

#include <optional>

// A computer named by its people ("Montage 1") gives that name to the card folders, not its network host name;
// a typed name wins, made a folder name, and one that cannot name a folder gives way to the computer's.
TEST(SettingsModelEditorName, TheCardFoldersTakeTheNameTheSetUpPromises) {
  const struct {
    const char* typed;
    const char* computer;
    QString expected;
  } cases[] = {
      {"", "Montage 1", QStringLiteral("Montage 1")},   {"  ", "Montage 1", QStringLiteral("Montage 1")},
      {"Léa", "Montage 1", QStringLiteral("Léa")},      {"Jean/Paul:2", "Montage 1", QStringLiteral("Jean-Paul-2")},
      {"..", "Montage 1", QStringLiteral("Montage 1")}, {"", "", QSysInfo::machineHostName()},
  };
  for (const auto& c : cases) {
    SettingsModel model(nullptr, [computer = QString::fromUtf8(c.computer)] { return computer; });
    model.changeSettings([&](AppSettings& s) { s.editorName = QString::fromUtf8(c.typed); });
    EXPECT_EQ(model.editorName(), c.expected) << c.typed << " / " << c.computer;
  }
}

// A change the computer's disk cannot take is said on screen, and written once there is room again, at the latest
// when the application ends.
TEST(SettingsModelSave, AChangeTheDiskRefusesIsToldAndWrittenLater) {
  std::optional<QString> told;
  {
    SettingsModel model;
    QObject::connect(&model, &SettingsModel::saveFailed, [&](const QString& text) { told = text; });
    QSignalSpy failed(&model, &SettingsModel::saveFailed);
    {
      DiskRoom room(1024);
      ASSERT_TRUE(room.ok());
      model.changeSettings([](AppSettings& s) { s.spaceAlertGB = 321; });
      ASSERT_TRUE(failed.wait(60000));
    }
    EXPECT_EQ(told, AppSettings::notSavedText);
    EXPECT_NE(AppSettings::load().spaceAlertGB, 321);
  }
  EXPECT_EQ(AppSettings::load().spaceAlertGB, 321);
}
