/*
 * Checks how the settings record is loaded, repaired, migrated and saved, against a real QSettings
 * store. A loading test stores a JSON blob under AppSettings::key, calls load(), then looks at the
 * returned record, the error log, the stored blob and the copies set aside under "settings-avant-"
 * keys. These places are shared by all cases of a table, so the loops call SetUp() again before
 * each case. Other tests make the disk refuse a write and check that the former settings survive.
 */
#include "app/state/app_settings.h"
#include "app/state/error_log.h"

#include "platform/app_paths.h"
#include "tests/support/disk_room.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QSettings>

#include <sys/stat.h>

namespace {

class AppSettingsTest : public ::testing::Test {
 protected:
  // Runs before each test and again inside the table loops; without the second use, log lines and
  // copies from one case would be counted in the next.
  void SetUp() override {
    QSettings().clear();
    QDir().mkpath(AppPaths::appSupport());
    QFile::remove(ErrorLog::path());
    // The mere presence of this file changes the result of the team share migration, so one left
    // behind would alter later tests.
    QFile::remove(AppPaths::appSupport() + QStringLiteral("/equipe-a-distance.json"));
  }
  // Bypasses AppSettings, so a test can store bytes that save() would not produce. Stores on the
  // same file share their content within a process, which is why the short-lived QSettings objects
  // here see each other's writes at once.
  static void store(const QByteArray& bytes) { QSettings().setValue(AppSettings::key, bytes); }
  // Gives an empty object when nothing is stored or the bytes do not parse as an object.
  static QJsonObject storedObject() {
    return QJsonDocument::fromJson(QSettings().value(AppSettings::key).toByteArray()).object();
  }
  static QStringList backupKeys() {
    QStringList keys;
    for (const QString& k : QSettings().allKeys())
      if (k.startsWith(QStringLiteral("settings-avant-"))) keys << k;
    return keys;
  }
  static QStringList logTexts() {
    QStringList texts;
    // Cuts the 21 bytes that stand before the message on a log line, so tests compare the message
    // alone. The cut is made in bytes, before the UTF-8 is decoded.
    for (const QByteArray& line : vantel::test::readFile(ErrorLog::path()).split('\n'))
      if (!line.isEmpty()) texts << QString::fromUtf8(line.mid(21));
    return texts;
  }
  // A stored object: the defaults with these members put over them.
  static QByteArray blob(const QJsonObject& over, const QStringList& remove = {}) {
    // The order matters. Both migration flags are set to true first, so that load() has no
    // one-time migration to run and save; `over` comes next and may set them back to false;
    // `remove` comes last and wins over both.
    QJsonObject o = AppSettings{}.toJson();
    o[QStringLiteral("teamShareMigrated")] = true;
    o[QStringLiteral("roleSoloMigrated")] = true;
    for (auto it = over.begin(); it != over.end(); ++it) o[it.key()] = it.value();
    for (const QString& k : remove) o.remove(k);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  }
};

// A blob whose member `name` holds these bytes as they are, the other members the defaults'.
QByteArray withRawValue(const QByteArray& base, const char* name, const QByteArray& raw) {
  QJsonObject o = QJsonDocument::fromJson(base).object();
  // QJsonObject cannot carry arbitrary bytes, so a marker string holds the place until the text is
  // written. The marker is replaced along with its quotes: a raw string must bring its own, while
  // raw brackets stand as they are.
  o[QLatin1String(name)] = QStringLiteral("@@raw@@");
  QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
  return text.replace("\"@@raw@@\"", raw);
}

// Returns the nine permission bits, or -1 when the path cannot be examined, a value that equals no
// expected mode.
int modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Qt's JSON documents hold an array or an object at the top, so a bare value such as 200 is
// wrapped in an array and taken out again.
QJsonValue parse(const char* json) { return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0); }

}  // namespace

// Pins the stored form of a fresh record in both directions: each row is checked against toJson(),
// and the final count catches a key that has no row. A new setting therefore needs a row here, and
// a changed default a changed row.
TEST_F(AppSettingsTest, EveryKeyHasItsDefault) {
  const char* standardFolders =
      R"(["1-PROJET","1-PROJET/TIMELINES","2-RUSHS","3-SONS/MUSIQUE","3-SONS/SOUND DESIGN","3-SONS/VOIX OFF",)"
      R"("4-GRAPHISMES/ANIMATIONS","4-GRAPHISMES/FX","4-GRAPHISMES/IMAGES","4-GRAPHISMES/STILLS",)"
      R"("4-GRAPHISMES/KIT GRAPHIQUE","4-GRAPHISMES/TYPOGRAPHIES","5-EXPORTS/FINAL","5-EXPORTS/INTERMEDIAIRES",)"
      R"("6-DOCUMENTS/LOGS INGEST","7-PHOTOS/BRUTES","7-PHOTOS/RENDUES"])";
  const struct {
    const char* key;
    const char* json;  // nullptr: left out (no value)
  } table[] = {
      {"workDisks", "[]"},
      {"backupDisks", "[]"},
      {"archiveDisks", "[]"},
      {"workUUID", nullptr},
      {"workFolder", R"("")"},
      {"backupUUID", nullptr},
      {"backupFolder", R"("")"},
      {"volumeKinds", "{}"},
      {"diskChecked", "{}"},
      {"diskLastFree", "{}"},
      {"diskHealthOn", "false"},
      {"spaceAlertGB", "200"},
      {"nightPolicy", R"({"enabled":false,"startMinute":1320,"endMinute":420,"idleMinutes":30,"neverSleep":[]})"},
      {"sleepingDisks", "[]"},
      {"projectBackupDisk", nullptr},
      {"backupProjects", "[]"},
      {"proxyDiskUUID", nullptr},
      {"archivedProjects", "{}"},
      {"continuousArchive", "{}"},
      {"parallelImports", "2"},
      {"ejectWhenDone", "true"},
      {"rereadCard", "false"},
      {"useCopyDate", "false"},
      {"writeReport", "true"},
      {"officialReport", "false"},
      {"renameCopies", "false"},
      {"renamePattern", R"("{date}_{camera}_{num}")"},
      {"renamePatternByCamera", "{}"},
      {"renameDigits", "4"},
      {"renameStart", "1"},
      {"rushFolder", R"("2-RUSHS/{date}_{camera}")"},
      {"photoFolder", R"("7-PHOTOS/BRUTES/{date}_{camera}")"},
      {"folderMemory", R"({"byProject":{}})"},
      {"rootInstead", "[]"},
      {"rawOnlyCameras", "{}"},
      {"cameraNames", R"("r5c = R5C\neosr7 = R7\nilce7m5 = A7V\na7v = A7V\nx100vi = X100VI\ndji = DRONE")"},
      {"cameraOperators", "{}"},
      {"openPanelOnCard", "true"},
      {"lastProject", nullptr},
      {"lastSpeed", nullptr},
      {"projectFolders", standardFolders},
      {"templatePath", R"("")"},
      {"copyTemplateFiles", "false"},
      {"subProjectsChecked", "{}"},
      {"prepareResolve", "true"},
      {"resolveFolders", R"(["2-RUSHS","3-SONS","4-GRAPHISMES","TIMELINES"])"},
      {"timelineWidth", "3840"},
      {"timelineHeight", "2160"},
      {"timelineFPS", "25"},
      {"resolveLayout", R"("shared")"},
      {"resolveAutoAdd", "true"},
      {"resolveServerRole", "0"},
      {"resolveServerAddress", R"("")"},
      {"resolveServerLibrary", R"("Vantel")"},
      {"resolveBackup", "true"},
      {"lastResolveBackup", nullptr},
      {"openCaptureOne", "false"},
      {"captureOneStyle", R"("")"},
      {"openLightroom", "false"},
      {"neverAutoOpen", "false"},
      {"premiereXML", "false"},
      {"launchProxyGenerator", "false"},
      {"proxyEngine", R"("ffmpeg")"},
      {"proxyWatchFolder", R"("")"},
      {"previewLUTPath", R"("")"},
      {"aiDescribe", "true"},
      {"aiOllama", "true"},
      {"aiOllamaModel", R"("")"},
      {"aiShareOwn", "true"},
      {"aiHelpOthers", "true"},
      {"keywordRules", R"({"minConfidence":0.6,"maxWords":5,"blocked":["structure","portail","matériel optique",)"
                       R"("moyen de transport","machine","vêtements","matériel","équipement"]})"},
      {"eventRole", "3"},
      {"roleSoloMigrated", "false"},
      {"studioMode", "false"},
      {"studioModeByEvent", "false"},
      {"studioDisks", "[]"},
      {"studioBackup", nullptr},
      {"studioProjects", "[]"},
      {"oneDiskFirst", "false"},
      {"editorName", R"("")"},
      {"eventCameras", R"("")"},
      {"eventOperators", R"("")"},
      {"sharedIndexFolder", R"("")"},
      {"lastSharedIndex", nullptr},
      {"manualHosts", "[]"},
      {"pairingCode", R"("")"},
      {"peerCodes", "{}"},
      {"archiveStation", "false"},
      {"stationDisk", R"("")"},
      {"stationFolder", R"("")"},
      {"stationProject", R"("")"},
      {"teamSharedDisks", "{}"},
      {"teamShareByDefault", "false"},
      {"teamShareMigrated", "false"},
      {"teamLabel", R"("")"},
      {"teamPaused", "false"},
      {"showTeamDisks", "true"},
      {"statusPagePort", "8766"},
      {"statusPagePublic", "false"},
      {"statusPageKeyVersion", "0"},
      {"usageProfile", R"("unset")"},
      {"notifyProgress", "true"},
      {"notifyTeam", "true"},
      {"notifyDone", "true"},
      {"loginItemDefaultApplied", "false"},
      {"updateCheckAtLaunch", "true"},
      {"lastUpdateCheck", nullptr},
      {"lastNotesBuild", "0"},
      {"testerJournal", "false"},
      {"testerConsentDate", nullptr},
      {"indexBackupFolders", "[]"},
      {"lastIndexBackup", nullptr},
  };
  // Fixes the number of rows too, so a key dropped from both the record and the table is still
  // noticed.
  ASSERT_EQ(std::size(table), 112u);
  const QJsonObject defaults = AppSettings{}.toJson();
  int present = 0;
  for (const auto& row : table) {
    const QString key = QString::fromUtf8(row.key);
    if (!row.json) {
      // An optional member without a value must be absent, not null.
      EXPECT_FALSE(defaults.contains(key)) << row.key;
      continue;
    }
    ++present;
    // Values are compared parsed, so spacing and key order do not count, but array order does. The
    // keywordRules row also pins how a float is written: 0.6f simply widened to a double is about
    // 0.60000002 and would differ from the 0.6 parsed here.
    EXPECT_EQ(defaults.value(key), parse(row.json)) << row.key;
  }
  EXPECT_EQ(defaults.size(), present);  // no key of our own beyond the table
  EXPECT_EQ(AppSettings::fromJson(defaults), AppSettings{});
  // The six lines hold 9, 10, 13, 9, 15 and 11 characters, 67 in all, and the five line breaks
  // between them make 72; there is none at the end.
  EXPECT_EQ(AppSettings{}.cameraNames.size(), 72);
}

// SetUp() has emptied the store, so load() starts from defaults. With no team file present, the
// migrations only raise their two flags, and teamShareByDefault stays false.
TEST_F(AppSettingsTest, FirstLaunchRunsTheOneTimeMigrationsAndSaves) {
  const AppSettings s = AppSettings::load();
  AppSettings expected;
  expected.teamShareMigrated = true;
  expected.roleSoloMigrated = true;
  EXPECT_EQ(s, expected);
  EXPECT_TRUE(logTexts().isEmpty());
  EXPECT_TRUE(backupKeys().isEmpty());
  // The test never calls save(), so a record found in the store can only have been written by
  // load().
  EXPECT_EQ(AppSettings::fromJson(storedObject()), expected);
}

// Each case must leave exactly one log line and one copy set aside, whatever the number of bad
// members. Members that can be read keep their stored values; a text that is not a complete object
// falls back as a whole.
TEST_F(AppSettingsTest, UnreadableMembersFallBackOneByOneAndTheOldBlobIsKeptWithoutItsCodes) {
  const struct {
    const char* name;
    QByteArray stored;
    QStringList dropped;  // named in the log, in this order
  } cases[] = {
      {"not JSON", R"({"parallelImports": 3, "pairingCode": "4821", "peerCodes": {"mac": "77")", {"(tout le paquet)"}},
      {"a JSON array", "[1,2]", {"(tout le paquet)"}},
      {"a number as text",
       blob({{"parallelImports", "3"},
             {"spaceAlertGB", 150},
             {"pairingCode", "4821"},
             {"peerCodes", QJsonObject{{"mac", "77"}}}}),
       {"parallelImports"}},
      {"two bad members",
       blob({{"timelineFPS", "vite"}, {"parallelImports", true}, {"spaceAlertGB", 150}}),
       {"parallelImports", "timelineFPS"}},
      {"a bad nested member",
       blob({{"nightPolicy", QJsonObject{{"enabled", "oui"}}}, {"spaceAlertGB", 150}}),
       {"nightPolicy"}},
      {"an unknown enumeration word", blob({{"usageProfile", "Solo"}, {"spaceAlertGB", 150}}), {"usageProfile"}},
      {"a whole number expected", blob({{"renameDigits", 4.5}, {"spaceAlertGB", 150}}), {"renameDigits"}},
  };
  for (const auto& c : cases) {
    // Clears the previous case's copy and log line, which would break the two counts of 1 below.
    SetUp();
    store(c.stored);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const AppSettings s = AppSettings::load();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const QStringList log = logTexts();
    ASSERT_EQ(log.size(), 1) << c.name;
    // One line names all the dropped members, separated by commas, or the whole packet when it
    // could not be split into members.
    EXPECT_EQ(log[0], QStringLiteral("Réglages : valeur(s) illisible(s) remise(s) par défaut : ") +
                          c.dropped.join(QStringLiteral(", ")) + QStringLiteral(" (ancien paquet gardé)"))
        << c.name;
    const QStringList keys = backupKeys();
    ASSERT_EQ(keys.size(), 1) << c.name;
    // "settings-avant-" is 15 characters long; what follows is the time of the copy in seconds
    // since 1970.
    const qint64 seconds = keys[0].mid(15).toLongLong();
    // Stamped during the load, on the clock read on either side of it.
    EXPECT_GE(seconds, before) << c.name;
    EXPECT_LE(seconds, after) << c.name;
    const QByteArray kept = QSettings().value(keys[0]).toByteArray();
    // Searched in the raw bytes, so the check also holds for the blob that is cut short and cannot
    // be parsed.
    EXPECT_FALSE(kept.contains("4821")) << c.name;  // the pairing codes never lie in the clear
    EXPECT_FALSE(kept.contains("77")) << c.name;
    // 2 is the default. The cut blob does contain a readable 3, but it is lost with the rest
    // because the object is incomplete.
    EXPECT_EQ(s.parallelImports, 2) << c.name;
    // The two blobs refused whole hold no spaceAlertGB, so the default 200 is expected from them.
    // The other cases store 150, which must survive both in the record and in the copy.
    if (c.dropped[0] != QLatin1String("(tout le paquet)")) {
      EXPECT_EQ(s.spaceAlertGB, 150) << c.name;  // the readable members are kept
      EXPECT_EQ(QJsonDocument::fromJson(kept).object().value("spaceAlertGB"), 150) << c.name;
    } else {
      EXPECT_EQ(s.spaceAlertGB, 200) << c.name;
    }
  }
  // The broken blob is kept as it was, only its codes blanked.
  SetUp();
  // This text stops inside a string, so the codes have to be blanked without a successful parse of
  // the document. The spaces and the dangling "x must come through unchanged, and all entries of
  // peerCodes must go.
  store(R"({"a": 1, "pairingCode": "4821", "peerCodes": {"mac": "77", "b": "8"}, "x)");
  AppSettings::load();
  EXPECT_EQ(QSettings().value(backupKeys().value(0)).toByteArray(),
            "{\"a\": 1, \"pairingCode\": \"\", \"peerCodes\": {}, \"x");
}

// None of the three is an error: a missing member takes its default, an unknown one is ignored,
// and a null optional has no value. Reporting them would log a line each time the set of members
// changes between versions.
TEST_F(AppSettingsTest, MissingUnknownAndNullMembersAreNotReported) {
  store(blob({{"lastProject", QJsonValue::Null}, {"membreInconnu", 12}, {"renamePattern", "{n}"}}, {"spaceAlertGB"}));
  const AppSettings s = AppSettings::load();
  EXPECT_EQ(s.spaceAlertGB, 200);
  EXPECT_FALSE(s.lastProject.has_value());
  EXPECT_EQ(s.renamePattern, QStringLiteral("{n}"));
  EXPECT_TRUE(logTexts().isEmpty());
  EXPECT_TRUE(backupKeys().isEmpty());
  // Saving writes only what the record holds, so the unknown member disappears and the empty
  // optional is left out instead of staying null.
  s.save();
  EXPECT_FALSE(storedObject().contains(QStringLiteral("membreInconnu")));
  EXPECT_FALSE(storedObject().contains(QStringLiteral("lastProject")));
}

// Each case stores values in an older shape and checks the record that load() makes of them. The
// two flags of a case also decide whether the result is written back, which is checked after its
// own expectations.
TEST_F(AppSettingsTest, OlderValuesAreMigratedOnLoading) {
  const QJsonArray roleU = QJsonArray{QJsonObject{{"uuid", "U"}, {"folder", "Projets"}}};
  // The old template path is cleared only below the current home; the same folder under
  // /home/autre is left as the user's choice.
  const QString home = QDir::homePath();
  const struct {
    const char* name;
    QJsonObject stored;
    // Given per case because blob() sets the flag to true. With false, role 0 (central) becomes
    // seul unless a network studio disk such as "net:nas/x" is listed; with true, it stays
    // central.
    bool roleSoloMigrated;
    bool teamFile;
    std::function<void(const AppSettings&)> check;
  } cases[] = {
      {"single work disk folded",
       {{"workUUID", "U"}, {"workFolder", "F"}, {"workDisks", QJsonArray{QJsonObject{{"uuid", "A"}, {"folder", ""}}}}},
       true,
       false,
       [](const AppSettings& s) {
         // The single disk is added after those already listed. Its UUID is then cleared, so the
         // same record is not folded twice, while workFolder keeps its text.
         EXPECT_EQ(s.workDisks, (QList<DiskRole>{{"A", ""}, {"U", "F"}}));
         EXPECT_FALSE(s.workUUID.has_value());
         EXPECT_EQ(s.workFolder, QStringLiteral("F"));
       }},
      {"single work disk already listed",
       {{"workUUID", "U"}, {"workFolder", "F"}, {"workDisks", roleU}},
       true,
       false,
       [](const AppSettings& s) {
         // The listed folder "Projets" wins over the old workFolder "F": a UUID already in the
         // list is neither added again nor changed.
         EXPECT_EQ(s.workDisks, (QList<DiskRole>{{"U", "Projets"}}));
         EXPECT_FALSE(s.workUUID.has_value());
       }},
      {"single backup disk folded",
       {{"backupUUID", "B"}, {"backupFolder", "G"}},
       true,
       false,
       [](const AppSettings& s) {
         EXPECT_EQ(s.backupDisks, (QList<DiskRole>{{"B", "G"}}));
         EXPECT_FALSE(s.backupUUID.has_value());
       }},
      {"central without network studio disk",
       {{"eventRole", 0}, {"studioDisks", QJsonArray{"D1"}}},
       false,
       false,
       [](const AppSettings& s) { EXPECT_EQ(s.eventRole, StationRole::seul); }},
      {"central with a network studio disk",
       {{"eventRole", 0}, {"studioDisks", QJsonArray{"D1", "net:nas/x"}}},
       false,
       false,
       [](const AppSettings& s) { EXPECT_EQ(s.eventRole, StationRole::central); }},
      {"central already migrated",
       {{"eventRole", 0}},
       true,
       false,
       [](const AppSettings& s) { EXPECT_EQ(s.eventRole, StationRole::central); }},
      {"empty template of old versions",
       {{"templatePath", home + "/Desktop/P-vide"}},
       true,
       false,
       [](const AppSettings& s) { EXPECT_EQ(s.templatePath, QString()); }},
      {"same folder in another home",
       {{"templatePath", "/home/autre/Desktop/P-vide"}},
       true,
       false,
       [](const AppSettings& s) { EXPECT_EQ(s.templatePath, QStringLiteral("/home/autre/Desktop/P-vide")); }},
      {"team share follows the team file",
       {{"teamShareMigrated", false}},
       true,
       true,
       [](const AppSettings& s) {
         // The flag records that the migration ran; the sharing default is its result, true here
         // because the team file exists.
         EXPECT_TRUE(s.teamShareMigrated);
         EXPECT_TRUE(s.teamShareByDefault);
       }},
  };
  for (const auto& c : cases) {
    SetUp();
    QJsonObject over = c.stored;
    over[QStringLiteral("roleSoloMigrated")] = c.roleSoloMigrated;
    // The file holds an empty object: its presence alone is enough to turn sharing on.
    if (c.teamFile) vantel::test::writeFile(AppPaths::appSupport() + QStringLiteral("/equipe-a-distance.json"), "{}");
    const QByteArray before = blob(over);
    store(before);
    SCOPED_TRACE(c.name);
    const AppSettings s = AppSettings::load();
    c.check(s);
    EXPECT_TRUE(logTexts().isEmpty());
    // A migration flag that was still false saved the record; otherwise nothing was written.
    const bool saved = !c.roleSoloMigrated || c.teamFile;
    // Compares bytes, so any rewrite shows. Folding a disk or clearing a template does not save by
    // itself: in those cases the record in memory changes while the stored blob stays as it was,
    // and the next load does the work again.
    EXPECT_EQ(QSettings().value(AppSettings::key).toByteArray() != before, saved);
    if (saved) {
      EXPECT_EQ(AppSettings::fromJson(storedObject()), s);
    }
  }
}

TEST_F(AppSettingsTest, CameraTableRoleUuidsAndNameLists) {
  AppSettings s;
  EXPECT_EQ(s.cameraTable(), (CardInspector::CameraTable{{"r5c", "R5C"},
                                                         {"eosr7", "R7"},
                                                         {"ilce7m5", "A7V"},
                                                         {"a7v", "A7V"},
                                                         {"x100vi", "X100VI"},
                                                         {"dji", "DRONE"}}));
  // Keys are lowered and keep only letters and digits, accents included: "Écran-Pro 2" becomes
  // "écranpro2". A line is cut at its first "=", so "a = b = c" gives "b = c". Lines without "=",
  // without a key or without a value are ignored, and "a =" does not erase the earlier entry for
  // "a".
  s.cameraNames =
      QStringLiteral("Sony FX6 = FX6\na = b = c\nabc\n=X\na =\na = \t\n\n\tÉcran-Pro 2\t=\tEP2 \nr5c = R5C");
  EXPECT_EQ(s.cameraTable(),
            (CardInspector::CameraTable{{"sonyfx6", "FX6"}, {"a", "b = c"}, {"écranpro2", "EP2"}, {"r5c", "R5C"}}));

  s.workDisks = {{"A", ""}, {"B", "x"}};
  s.archiveDisks = {{"A", "Archives"}};
  s.backupDisks = {{"C", ""}};
  // Gathers the UUIDs of the work, archive and backup lists; "A" has two roles but appears once.
  EXPECT_EQ(s.roleUUIDs(), (QSet<QString>{"A", "B", "C"}));

  // Commas and line breaks separate names, blanks around them are trimmed and empty pieces
  // dropped. Repeats are found whatever their case and the first spelling is kept, so "cam a" and
  // "CAM A" vanish behind "Cam A"; the space inside a name stays.
  EXPECT_EQ(AppSettings::list(QStringLiteral(" Cam A,cam a\n\tB ,, \nCAM A,C\t")), (QStringList{"Cam A", "B", "C"}));
  EXPECT_TRUE(AppSettings::list(QStringLiteral(" , \n")).isEmpty());
}

// These records are read all or nothing: a member that is required but missing, or has the wrong
// type, refuses the whole record. The night policy is the lenient one, where missing members take
// defaults.
TEST_F(AppSettingsTest, NestedRecordsReadStrictly) {
  const struct {
    const char* name;
    // Tells whether the record reads as the case describes, which for some rows means comparing
    // its content, not just getting a value.
    std::function<bool(const QJsonObject&)> readable;
    const char* json;
    bool ok;
  } cases[] = {
      {"role without folder", [](auto& o) { return DiskRole::fromJson(o).has_value(); }, R"({"uuid":"U"})", false},
      {"role at the root",
       [](auto& o) {
         // An optional compared with a plain value is unequal when empty, so this checks both that
         // the record reads and what it holds. An empty folder is a valid value; only a missing
         // one is refused.
         return DiskRole::fromJson(o) == DiskRole{"U", ""};
       },
       R"({"uuid":"U","folder":""})", true},
      {"mark without disk UUID",
       [](auto& o) { return ArchiveMark::fromJson(o) && !ArchiveMark::fromJson(o)->diskUUID; },
       R"({"date":1.5,"disk":"Archive","year":2024,"files":3,"changedSince":false})", true},
      {"mark with null disk UUID",
       [](auto& o) { return ArchiveMark::fromJson(o) && !ArchiveMark::fromJson(o)->diskUUID; },
       R"({"date":1.5,"disk":"Archive","year":2024,"files":3,"changedSince":false,"diskUUID":null})", true},
      {"mark without changedSince", [](auto& o) { return ArchiveMark::fromJson(o).has_value(); },
       R"({"date":1.5,"disk":"Archive","year":2024,"files":3})", false},
      {"mark dated by a text", [](auto& o) { return ArchiveMark::fromJson(o).has_value(); },
       R"({"date":"2024-01-01","disk":"Archive","year":2024,"files":3,"changedSince":false})", false},
      {"continuous archive",
       [](auto& o) {
         return ContinuousArchive::fromJson(o) == ContinuousArchive{"D", 2025};
       },
       R"({"diskUUID":"D","year":2025})", true},
      {"night policy with nulls",
       [](auto& o) {
         const auto p = NightPolicy::fromJson(o);
         // Null and missing differ: the null start and idle times have no value, while endMinute
         // and enabled, absent from the JSON, take 420 and false.
         return p && !p->startMinute && !p->idleMinutes && p->endMinute == 420 && !p->enabled &&
                p->neverSleep.isEmpty();
       },
       R"({"startMinute":null,"idleMinutes":null})", true},
      {"night policy with missing times", [](auto& o) { return NightPolicy::fromJson(o) == NightPolicy{}; }, R"({})",
       true},
      {"night policy start as text", [](auto& o) { return NightPolicy::fromJson(o).has_value(); },
       R"({"startMinute":"22"})", false},
      {"keyword rules without blocked", [](auto& o) { return KeywordRules::fromJson(o).has_value(); },
       R"({"minConfidence":0.5,"maxWords":3})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.readable(QJsonDocument::fromJson(c.json).object()), c.ok) << c.name;

  EXPECT_EQ(usageProfileFromString(QStringLiteral("solo")), UsageProfile::solo);
  // Words are matched with their case, so "Solo" is unknown; the same word serves as an unreadable
  // member in the test of fallbacks.
  EXPECT_FALSE(usageProfileFromString(QStringLiteral("Solo")).has_value());
  EXPECT_NE((DiskRole{"U", "a"}), (DiskRole{"U", "b"}));
  // A dated mark survives its JSON form to the millisecond.
  const ArchiveMark mark{QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC), "A", 2023, 10, true, "D"};
  // The time ends in 123 ms, so a form rounded to whole seconds would not compare equal.
  EXPECT_EQ(ArchiveMark::fromJson(mark.toJson()), mark);
}

// The first save puts 150 in the store, the second tries 300 while the file is locked. The refusal
// must show as one log line, with the old record still on disk and still given to readers.
TEST_F(AppSettingsTest, AFailedSaveIsLoggedAndKeepsTheStoredRecord) {
  AppSettings first;
  first.spaceAlertGB = 150;
  first.save();
  // The settings file and its folder cannot be written any more (root ignores permissions: immutable then).
  const QString file = QSettings().fileName();
  const QString folder = QFileInfo(file).absolutePath();
  // Locks the file and its folder, or unlocks them. Permissions do not stop root, so chattr's
  // immutable flag is used there, which not every file system offers; a false result lets the test
  // skip itself.
  auto lock = [&](bool on) {
    if (vantel::test::isRoot())
      return vantel::test::runProgram(QStringLiteral("chattr"), {on ? "+i" : "-i", file, folder}) == 0;
    // The folder keeps its execute bit while locked, since without it the file inside could not be
    // reached, neither to read it nor to unlock it.
    const auto ro = QFile::ReadOwner | QFile::ExeOwner;
    return QFile::setPermissions(file, on ? QFile::ReadOwner : QFile::ReadOwner | QFile::WriteOwner) &&
           QFile::setPermissions(folder, on ? ro : ro | QFile::WriteOwner);
  };
  if (!lock(true)) GTEST_SKIP() << "cannot make the settings file read-only here";
  AppSettings second = first;
  second.spaceAlertGB = 300;
  second.save();
  // Read while the lock still holds, so these are the bytes the refused save left behind.
  const QByteArray onDisk = vantel::test::readFile(file);
  // Unlocked before the next ASSERT, which returns from the test on failure and would leave the
  // folder locked for the tests that follow.
  lock(false);
  const QStringList log = logTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("Réglages non enregistrés : "))) << log[0].toStdString();
  EXPECT_TRUE(onDisk.contains("150"));
  // An unreadable record would fall back to the default 200 here, so it fails the check just as a
  // stored 300 would.
  EXPECT_EQ(AppSettings::fromJson(storedObject()).value_or(AppSettings{}).spaceAlertGB, 150);
}

TEST_F(AppSettingsTest, ASaveOnAHomeWithoutRoomLeavesTheSettingsFileWhole) {
  // The disk takes the small lock file beside the settings, not the settings themselves: the settings file written
  // then was put in place cut, every setting (the disks' roles among them) lost at the next start.
  AppSettings first;
  first.spaceAlertGB = 150;
  // The long pattern pushes the settings file past 4000 bytes, well beyond the small lock file
  // that still fits on the full disk.
  first.renamePattern = QString(4000, QLatin1Char('n'));
  first.save();
  const QString file = QSettings().fileName();
  const QByteArray whole = vantel::test::readFile(file);
  ASSERT_GT(whole.size(), 4000);
  AppSettings second = first;
  second.spaceAlertGB = 300;
  {
    // The shortage lasts as long as this object, so the inner block must end before the save that
    // is expected to succeed.
    DiskRoom room(1024);
    ASSERT_TRUE(room.ok());
    second.save();
  }
  // Compared byte for byte, since a cut file could still contain the old 150.
  EXPECT_EQ(vantel::test::readFile(file), whole);
  // Once there is room again, the same save goes through.
  second.save();
  EXPECT_EQ(AppSettings::fromJson(storedObject()).value_or(AppSettings{}).spaceAlertGB, 300);
}

TEST_F(AppSettingsTest, AnUnreadableValueIsSetAsideOnceNotAtEveryLaunch) {
  // A large value of the wrong type: each launch used to keep another copy of the whole blob.
  const QString big(1'000'000, QLatin1Char('x'));
  // An array where a text is expected makes the member unreadable, and its million characters make
  // an extra copy easy to see in the file's size.
  store(blob({{"renamePattern", QJsonArray{big}}, {"spaceAlertGB", 150}}));
  const QString file = QSettings().fileName();
  QList<qint64> sizes;
  // SetUp() is not called between these loads, so each finds what the previous one stored, as
  // successive starts of the program do.
  for (int launch = 0; launch < 3; ++launch) {
    const AppSettings s = AppSettings::load();
    EXPECT_EQ(s.renamePattern, AppSettings{}.renamePattern);
    EXPECT_EQ(s.spaceAlertGB, 150);
    // Pushes pending changes to the file first; otherwise the size read next could be that of an
    // earlier state.
    QSettings().sync();
    sizes << QFileInfo(file).size();
  }
  // One line for three loads: the first one repaired the stored record, so the later ones found
  // nothing to report.
  EXPECT_EQ(logTexts(), (QStringList{QStringLiteral("Réglages : valeur(s) illisible(s) remise(s) par défaut : "
                                                    "renamePattern (ancien paquet gardé)")}));
  EXPECT_EQ(backupKeys().size(), 1);
  // The repaired record was saved: the bad value lies only in the one copy set aside.
  EXPECT_EQ(storedObject().value("renamePattern"), AppSettings{}.renamePattern);
  // Another copy set aside would add about a million bytes at each load.
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[2], sizes[0]);
}

// Qt's parser refuses a whole document for one bad byte or too deep a nesting. The loader must
// still recover the other members, here 150 and 7, both different from their defaults 200 and 1.
TEST_F(AppSettingsTest, OneValueTheParserRefusesCostsOnlyItsOwnMember) {
  const QByteArray base = blob({{"spaceAlertGB", 150}, {"renameStart", 7}});
  // Nested deeper than Qt's parser accepts, but with all brackets balanced, so the object around
  // it remains complete.
  const QByteArray deep = QByteArray(5000, '[') + QByteArray(5000, ']');
  const struct {
    const char* name;
    QByteArray stored;
    // Empty when the refused value belongs to a member the record does not know: nothing of the
    // record is lost, so nothing is logged or set aside.
    QStringList dropped;
  } cases[] = {
      {"a byte that is not UTF-8", withRawValue(base, "renamePattern", "\"{date}\xff_{num}\""), {"renamePattern"}},
      {"deep nesting in an unknown member", withRawValue(base, "membreInconnu", deep), {}},
      {"deep nesting in a member of the record", withRawValue(base, "folderMemory", deep), {"folderMemory"}},
      {"an unknown member whose key is not UTF-8", QByteArray(base).insert(1, "\"cl\xe9\":\"\xff\","), {}},
  };
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(c.name);
    store(c.stored);
    const AppSettings s = AppSettings::load();
    EXPECT_EQ(s.spaceAlertGB, 150);
    EXPECT_EQ(s.renameStart, 7);
    // The default is expected in each case: the pattern was either dropped as unreadable or never
    // changed.
    EXPECT_EQ(s.renamePattern, AppSettings{}.renamePattern);
    if (c.dropped.isEmpty()) {
      EXPECT_TRUE(logTexts().isEmpty());
      EXPECT_TRUE(backupKeys().isEmpty());
    } else {
      EXPECT_EQ(logTexts(),
                QStringList{QStringLiteral("Réglages : valeur(s) illisible(s) remise(s) par défaut : ") +
                            c.dropped.join(QStringLiteral(", ")) + QStringLiteral(" (ancien paquet gardé)")});
      ASSERT_EQ(backupKeys().size(), 1);
      // The codes are empty in these blobs, so blanking them changes nothing and even the invalid
      // byte must be kept.
      EXPECT_EQ(QSettings().value(backupKeys()[0]).toByteArray(), c.stored);  // kept byte for byte
    }
  }
  // Set aside with its codes blanked and every other byte as it was.
  SetUp();
  // Both codes and an invalid byte in one blob: the codes must be found although Qt cannot parse
  // the document.
  const QByteArray withCodes = withRawValue(blob({{"pairingCode", "4821"}, {"peerCodes", QJsonObject{{"mac", "77"}}}}),
                                            "renamePattern", "\"\xff\"");
  store(withCodes);
  AppSettings::load();
  ASSERT_EQ(backupKeys().size(), 1);
  // The blob is written compactly, without blanks, so these exact pieces occur in it and the
  // expected copy can be made by plain replacement.
  EXPECT_EQ(QSettings().value(backupKeys()[0]).toByteArray(),
            QByteArray(withCodes).replace("\"4821\"", "\"\"").replace("{\"mac\":\"77\"}", "{}"));
}

// A value of the right type but out of range is not unreadable: it moves to the nearest bound,
// without a log line or a copy set aside, and the corrected record is saved.
TEST_F(AppSettingsTest, ValuesOutOfTheirRangeAreBroughtBackIntoIt) {
  const struct {
    const char* name;
    QJsonObject stored;
    std::function<void(const AppSettings&)> check;
  } cases[] = {
      {"space alert below", {{"spaceAlertGB", 5}}, [](const AppSettings& s) { EXPECT_EQ(s.spaceAlertGB, 10); }},
      {"space alert above",
       {{"spaceAlertGB", qint64(5'000'000'000)}},
       [](const AppSettings& s) { EXPECT_EQ(s.spaceAlertGB, 4000); }},
      {"parallel imports", {{"parallelImports", 0}}, [](const AppSettings& s) { EXPECT_EQ(s.parallelImports, 1); }},
      {"parallel imports above",
       {{"parallelImports", 9}},
       [](const AppSettings& s) { EXPECT_EQ(s.parallelImports, 4); }},
      {"rename digits", {{"renameDigits", 9}}, [](const AppSettings& s) { EXPECT_EQ(s.renameDigits, 6); }},
      {"rename digits below", {{"renameDigits", -2}}, [](const AppSettings& s) { EXPECT_EQ(s.renameDigits, 1); }},
      {"status page port",
       {{"statusPagePort", 70000}},
       [](const AppSettings& s) { EXPECT_EQ(s.statusPagePort, 65535); }},
      {"timeline of no width",
       {{"timelineWidth", 0}, {"timelineHeight", -1080}},
       [](const AppSettings& s) {
         // Zero and negative sizes both rise to the lower bound of 16.
         EXPECT_EQ(s.timelineWidth, 16);
         EXPECT_EQ(s.timelineHeight, 16);
       }},
      {"timeline wider than Resolve takes",
       {{"timelineWidth", 1'000'000}},
       [](const AppSettings& s) { EXPECT_EQ(s.timelineWidth, 32768); }},
      {"keyword rules",
       {{"keywordRules", QJsonObject{{"minConfidence", 1.5}, {"maxWords", 40}, {"blocked", QJsonArray{}}}}},
       [](const AppSettings& s) {
         // The clamp reaches inside nested records too: 1.5 comes down to 1 and 40 words to 12.
         EXPECT_EQ(s.keywordRules.minConfidence, 1.0f);
         EXPECT_EQ(s.keywordRules.maxWords, 12);
       }},
      {"night times",
       {{"nightPolicy", QJsonObject{{"startMinute", 5000}, {"endMinute", -3}}}},
       [](const AppSettings& s) {
         // Minutes count from midnight, so 1439 is 23:59, the last minute of the day; 5000 falls
         // to it and -3 rises to 0.
         EXPECT_EQ(s.nightPolicy.startMinute, 1439);
         EXPECT_EQ(s.nightPolicy.endMinute, 0);
       }},
  };
  for (const auto& c : cases) {
    SetUp();
    SCOPED_TRACE(c.name);
    store(blob(c.stored));
    const AppSettings s = AppSettings::load();
    c.check(s);
    EXPECT_TRUE(logTexts().isEmpty());
    EXPECT_EQ(AppSettings::fromJson(storedObject()), s);  // saved as held
  }
  // Values inside their ranges are left alone.
  SetUp();
  // 10, 4 and 1 lie exactly on the bounds shown above, which must count as inside, and port 0 is
  // accepted as it is.
  const QByteArray inRange =
      blob({{"spaceAlertGB", 10}, {"parallelImports", 4}, {"renameDigits", 1}, {"statusPagePort", 0}});
  store(inRange);
  const AppSettings s = AppSettings::load();
  EXPECT_EQ(s.spaceAlertGB, 10);
  EXPECT_EQ(s.parallelImports, 4);
  EXPECT_EQ(s.renameDigits, 1);
  EXPECT_EQ(s.statusPagePort, 0);
  // Identical bytes show that load() wrote nothing: no value was moved and blob() had already
  // marked the migrations as done.
  EXPECT_EQ(QSettings().value(AppSettings::key).toByteArray(), inRange);
}

TEST_F(AppSettingsTest, IntegersAreReadAs64Bits) {
  // Above 4,294,967,296, so a read cut to 32 bits would give 705,032,827 instead.
  const qint64 big = 5'000'000'123;
  store(blob(
      {{"renameStart", big},
       {"lastNotesBuild", big},
       {"statusPageKeyVersion", big},
       {"archivedProjects",
        QJsonObject{
            {"P-A",
             QJsonObject{{"date", 1.0}, {"disk", "Archive"}, {"year", big}, {"files", big}, {"changedSince", false}}}}},
       {"nightPolicy", QJsonObject{{"idleMinutes", big}}}}));
  const AppSettings s = AppSettings::load();
  EXPECT_TRUE(logTexts().isEmpty());
  EXPECT_EQ(s.renameStart, big);
  EXPECT_EQ(s.lastNotesBuild, big);
  EXPECT_EQ(s.statusPageKeyVersion, big);
  EXPECT_EQ(s.archivedProjects.value("P-A").files, big);
  // The idle time is held to no upper bound at this size, unlike the start and end minutes, which
  // are limited to one day.
  EXPECT_EQ(s.nightPolicy.idleMinutes, big);
  // The large values must also survive being written and read again, not only the first read.
  EXPECT_EQ(AppSettings::fromJson(s.toJson()), s);
}

// Runs twice: with no folder at all, then with a folder and file that others can read. Both must
// end with access for the owner alone, after load() as well as after a later save.
TEST_F(AppSettingsTest, TheSettingsFileAndItsFolderAreTheOwnersOnly) {
  const QString file = QSettings().fileName();
  const QString folder = QFileInfo(file).absolutePath();
  for (bool existedOpen : {false, true}) {
    SCOPED_TRACE(existedOpen ? "found open to others" : "first launch");
    QDir(folder).removeRecursively();
    if (existedOpen) {
      QDir().mkpath(folder);
      // The modes are then set explicitly, because those given at creation depend on the process's
      // umask.
      vantel::test::writeFile(file, "");
      ::chmod(QFile::encodeName(folder).constData(), 0755);
      ::chmod(QFile::encodeName(file).constData(), 0644);
    }
    AppSettings::load();
    // The folder needs its execute bit for the owner to enter it, hence 0700 against 0600 for the
    // file.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    AppSettings changed;
    changed.spaceAlertGB = 300;
    changed.save();
    EXPECT_EQ(modeOf(file), 0600);  // a rewrite keeps the mode
    // `changed` was built from defaults, with both migration flags false, so this load also runs
    // the migrations and saves; the 300 has to come through that.
    EXPECT_EQ(AppSettings::load().spaceAlertGB, 300);
  }
}

TEST_F(AppSettingsTest, ManyUnknownMembersDoNotSlowTheReading) {
  // The number stored as text makes the strict reading fail, so the slower member by member
  // reading is the one being timed.
  QJsonObject o = QJsonDocument::fromJson(blob({{"parallelImports", "3"}, {"spaceAlertGB", 150}})).object();
  for (int i = 0; i < 60'000; ++i) o.insert(QStringLiteral("inconnu-%1").arg(i), i);
  store(QJsonDocument(o).toJson(QJsonDocument::Compact));
  // Each trial of the tolerant reading used to copy every unknown member: 21 s here. The bound is many times
  // what the reading takes now on a machine busy with several builds.
  QElapsedTimer clock;
  // Started after the blob is built and stored, so only load() is measured.
  clock.start();
  const AppSettings s = AppSettings::load();
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(s.spaceAlertGB, 150);
  // The one line is for parallelImports; the 60,000 unknown members are not reported.
  EXPECT_EQ(logTexts().size(), 1);
  // Since a member was repaired, load() saved the record, and the unknown members are gone from
  // the stored blob.
  EXPECT_FALSE(storedObject().contains(QStringLiteral("inconnu-1")));
}
