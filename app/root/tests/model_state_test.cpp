/*
 * Checks how the model's parts keep and announce their state: setters, saved settings, reported
 * errors, pending preparations and the paths of library files. The tests start a model through the
 * fixture, change a part through its setters, then compare signal counts, stored values or log
 * lines. The fixture clears the stored settings before each test, so a test begins from the
 * defaults unless it saves something before start().
 */
#include "app/root/tests/model_fixture.h"
#include "app/state/settings_writer.h"

#include "core/ingest/project_template.h"

#include <QSignalSpy>

TEST_F(ModelTest, SettersTellOnlyRealChanges) {
  AppModel& m = start();
  // setSame must give the value a newly started model already holds, such as an empty camera name
  // or two disks turned on. A changed default therefore makes the first count fail, and the row
  // has to follow it.
  const struct {
    const char* name;
    std::function<void()> setSame;
    std::function<void()> setOther;
    QObject* part;
    QMetaMethod signal;
  } cases[] = {
      {"cameraName", [&] { m.cardsModel().setCameraName(QString()); }, [&] { m.cardsModel().setCameraName("A7V"); },
       &m.cardsModel(), QMetaMethod::fromSignal(&CardsModel::cameraNameChanged)},
      {"twoDisks", [&] { m.cardsModel().setTwoDisks(true); }, [&] { m.cardsModel().setTwoDisks(false); },
       &m.cardsModel(), QMetaMethod::fromSignal(&CardsModel::twoDisksChanged)},
      {"chosenWorkUUID", [&] { m.cardsModel().setChosenWorkUUID(std::nullopt); },
       [&] { m.cardsModel().setChosenWorkUUID("W"); }, &m.cardsModel(),
       QMetaMethod::fromSignal(&CardsModel::chosenWorkUUIDChanged)},
      {"screen", [&] { m.windowModel().setScreen(Screen::importer); },
       [&] { m.windowModel().setScreen(Screen::library); }, &m.windowModel(),
       QMetaMethod::fromSignal(&WindowModel::screenChanged)},
      {"settings", [&] { m.settingsModel().setSettings(AppSettings(m.settings())); },
       [&] {
         AppSettings s = m.settings();
         s.notifyDone = false;
         m.settingsModel().setSettings(s);
       },
       &m.settingsModel(), QMetaMethod::fromSignal(&SettingsModel::settingsChanged)},
      {"volumes", [&] { m.disksModel().setVolumes({}); },
       [&] {
         m.disksModel().setVolumes({{"U", "U", true, "/x"}});
       },
       &m.disksModel(), QMetaMethod::fromSignal(&DisksModel::volumesChanged)},
      {"copyWork", [&] { m.importsModel().setCopyWork({}); },
       [&] { m.importsModel().setCopyWork({CopyCoordinator::Work{}}); }, &m.importsModel(),
       QMetaMethod::fromSignal(&ImportsModel::copyWorkChanged)},
  };
  for (const auto& c : cases) {
    // A new spy for each row, because several rows change the same part and their signals must not
    // add up.
    QSignalSpy spy(c.part, c.signal);
    c.setSame();
    EXPECT_EQ(spy.size(), 0) << c.name;
    c.setOther();
    c.setOther();  // the same new value twice: told once
    EXPECT_EQ(spy.size(), 1) << c.name;
  }

  // In-place changes are always told.
  QSignalSpy settings(&m.settingsModel(), &SettingsModel::settingsChanged);
  // Unlike setSettings(), which compares records, changeSettings() signals even when the function
  // changes nothing.
  m.changeSettings([](AppSettings&) {});
  EXPECT_EQ(settings.size(), 1);
}

TEST_F(ModelTest, ASettingsChangeIsSavedAndAppliedOnce) {
  AppModel& m = start();
  // Saves are finished in the background: without this wait, one left from the start could land
  // after the baseline is read and look like a save made by the test.
  AppSettings::waitForSaves();
  const QByteArray stored = QSettings().value(AppSettings::key).toByteArray();

  // An equal record: nothing saved, nothing applied.
  int applied = 0;
  // Connected after the start, so whatever the start applies is not counted.
  QObject::connect(&m.settingsModel(), &SettingsModel::applying, [&applied] { ++applied; });
  m.settingsModel().setSettings(AppSettings(m.settings()));
  // Gives a save that should not have been queued the time to reach the store; otherwise the
  // comparison could pass too early.
  AppSettings::waitForSaves();
  EXPECT_EQ(QSettings().value(AppSettings::key).toByteArray(), stored);
  EXPECT_EQ(applied, 0);

  // Any other change saves the record and is applied once.
  m.changeSettings([](AppSettings& s) { s.notifyDone = false; });
  EXPECT_EQ(applied, 1);
  EXPECT_FALSE(AppSettings::load().notifyDone);
}

TEST_F(ModelTest, AReportIsShownOnceAndLoggedEveryTime) {
  AppModel& m = start();
  // The second report sets the same text again, which signals nothing, while the log gains a line
  // for each.
  QSignalSpy shown(&m.windowModel(), &WindowModel::lastErrorChanged);
  m.report(QStringLiteral("Éjection impossible : occupé."));
  m.report(QStringLiteral("Éjection impossible : occupé."));
  EXPECT_EQ(m.windowModel().lastError(), QStringLiteral("Éjection impossible : occupé."));
  EXPECT_EQ(shown.size(), 1);
  EXPECT_EQ(logTexts(),
            (QStringList{"Affiché : Éjection impossible : occupé.", "Affiché : Éjection impossible : occupé."}));
}

TEST_F(ModelTest, PendingResolvePreparationsAreKeptAcrossRuns) {
  // Stored before the start, so the model reads an unreadable value and must come up with an empty
  // map.
  SettingsWriter::set(QStringLiteral("resolvePending"), QByteArray("not json"));
  AppModel& first = start();
  EXPECT_TRUE(first.settingsModel().resolvePending().isEmpty());
  ResolvePrepRequest request;
  request.projectName = QStringLiteral("P-Mariage");
  request.timelineWidth = 3840;
  request.timelineHeight = 2160;
  request.fps = 25;
  request.bins = {{"2-RUSHS", {"/d/P-Mariage/2-RUSHS/A001.MOV"}}};
  QSignalSpy changed(&first.settingsModel(), &SettingsModel::resolvePendingChanged);
  first.settingsModel().setResolvePending({{"P-Mariage", request}});
  first.settingsModel().setResolvePending({{"P-Mariage", request}});
  EXPECT_EQ(changed.size(), 1);
  // start() builds the new model before it lets go of the old one, so without this reset two would
  // exist for a moment. From here on, `first` refers to a destroyed model.
  model_.reset();
  AppModel& second = start();
  // Compares the whole request, so a field lost in storing it fails here too.
  EXPECT_EQ(second.settingsModel().resolvePending(), (QMap<QString, ResolvePrepRequest>{{"P-Mariage", request}}));
}

TEST_F(ModelTest, ALibraryFileIsFoundOnlyOnAMountedDisk) {
  AppModel& m = start();
  FileRow row;
  row.volume.uuid = QStringLiteral("U");
  row.file.relativePath = QStringLiteral("P-Mariage/2-RUSHS/A001.MOV");
  EXPECT_FALSE(m.disksModel().sourcePath(row).has_value());
  // The disk is known but has no mount path, which must give no path just as an unknown disk does.
  m.disksModel().setVolumes({{"U", "T7", true, std::nullopt}});
  EXPECT_FALSE(m.disksModel().sourcePath(row).has_value());
  m.disksModel().setVolumes({{"U", "T7", true, QStringLiteral("/media/u/T7")}});
  // The mount path and the relative path are joined by a slash. The test creates no such file: the
  // path is given without one being there.
  EXPECT_EQ(m.disksModel().sourcePath(row), QStringLiteral("/media/u/T7/P-Mariage/2-RUSHS/A001.MOV"));
}
