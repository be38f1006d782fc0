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

// The last change still refused when the application ends is lost from the file: the next start says so on screen,
// once. One written by the end, or by a later change, leaves nothing to tell.
TEST(SettingsModelSave, AChangeStillRefusedAtTheEndIsToldAtTheNextStart) {
  const struct {
    const char* name;
    bool roomAtTheEnd;
    bool laterChange;
    bool told;
  } cases[] = {
      {"refused to the end", false, false, true},
      {"room again before the end", true, false, false},
      {"a later change written", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::optional<DiskRoom> room;  // goes after the model: its end is made on the disk the row leaves
      SettingsModel model;
      QSignalSpy failed(&model, &SettingsModel::saveFailed);
      room.emplace(1024);
      ASSERT_TRUE(room->ok());
      model.changeSettings([](AppSettings& s) { s.spaceAlertGB += 1; });
      ASSERT_TRUE(failed.wait(60000));
      if (c.laterChange) {
        room.reset();
        model.changeSettings([](AppSettings& s) { s.spaceAlertGB += 1; });
        AppSettings::waitForSaves();
        room.emplace(1024);
      }
      if (c.roomAtTheEnd) room.reset();
    }
    SettingsModel next;
    EXPECT_EQ(next.notSavedLastRun(), c.told ? std::optional(SettingsModel::notSavedLastRunText) : std::nullopt);
    SettingsModel after;
    EXPECT_EQ(after.notSavedLastRun(), std::nullopt) << "told twice";
  }
}
