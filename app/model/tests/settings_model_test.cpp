// The editor's name as the settings model gives it to the imports: the same name the shoot's set-up promises.
#include "app/model/settings_model.h"
#include "app/state/settings_writer.h"
#include "platform/app_paths.h"
#include "platform/end_deadline.h"
#include "tests/support/disk_room.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>

#include <iostream>
#include <optional>
#include <string>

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

// A home that stops answering holds the record's save past the quit's limit: the program still goes at the limit,
// and the change it could not write is told at the next start, as one the disk refused. The same when the save waits
// behind another setting's write that the home holds.
TEST(SettingsModelSave, AChangeAHeldHomeCutsShortAtTheQuitsLimitIsToldAtTheNextStart) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const char* const caseKey = "VANTEL_SETTINGS_HELD_CASE";
  const char* const homeKey = "VANTEL_SETTINGS_HELD_CONFIG";
  const char* const cutShort = "coupé à la limite";
  if (qEnvironmentVariableIsSet(caseKey)) {
    // The run that ends: its settings live on the parent's disk.
    qputenv("XDG_CONFIG_HOME", qgetenv(homeKey));
    EndDeadline end([cutShort] {
      std::cout << cutShort << std::endl;
      EndDeadline::leaveNow();
    });
    {
      SettingsModel model;
      if (qEnvironmentVariableIntValue(caseKey) == 1) SettingsWriter::setInBackground(QStringLiteral("tourSeen"), true);
      model.changeSettings([](AppSettings& s) { s.spaceAlertGB = 777; });
      std::string go;
      std::getline(std::cin, go);                                     // the parent saw the home hold a write
      end.arm(EndDeadline::Clock::now() + std::chrono::seconds(10));  // the quit's limit
    }
    ADD_FAILURE() << "the end waited for nothing";
    return;
  }

  const QString config = QFileInfo(AppPaths::config()).absolutePath();
  const struct {
    const char* name;
    int child;
  } cases[] = {{"the save itself held", 0}, {"the save behind another setting's held write", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir().mkpath(AppPaths::config()));
    vantel::test::FaultyDisk home(AppPaths::config());
    ASSERT_TRUE(home.mount());
    { SettingsModel seeded; }  // the record as a start leaves it, so that the next one writes nothing of its own
    home.holdFlushes();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(caseKey), QString::number(c.child));
    env.insert(QString::fromLatin1(homeKey), config);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    ASSERT_TRUE(run.waitForStarted(60000));
    const bool held = home.flushHeld(std::chrono::seconds(60));
    run.write("\n");
    run.closeWriteChannel();
    // The leave runs at the limit; the process itself is gone once the home lets its held call go.
    QByteArray said;
    for (int waited = 0; waited < 600 && !said.contains(cutShort) && run.state() != QProcess::NotRunning; ++waited) {
      run.waitForReadyRead(100);
      said += run.readAll();
    }
    home.release();
    if (!run.waitForFinished(60000)) run.kill(), run.waitForFinished(60000);
    said += run.readAll();
    ASSERT_TRUE(held) << "the home held no write";
    EXPECT_TRUE(said.contains(cutShort)) << "the end was not cut short at the limit: " << said.toStdString();

    SettingsModel next;
    EXPECT_EQ(next.notSavedLastRun(), SettingsModel::notSavedLastRunText);
    SettingsModel after;
    EXPECT_EQ(after.notSavedLastRun(), std::nullopt) << "told twice";
  }
}
