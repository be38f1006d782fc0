#include "app/editing/resolve_runner.h"

#include "app/editing/tests/resolve_stand_in.h"
#include "core/integrations/resolve_library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <sys/stat.h>

using namespace vantel::test;

namespace {

// A stand-in Resolve under a temporary root, its configuration folder, and the runner pointed at them.
struct Fixture : ResolveStandIn {
  QString requests = makeTempDir(QStringLiteral("requests"));
  ResolveRunner::Options options;

  // An exit status left in the environment by an earlier case would otherwise leak into this one.
  Fixture() : ResolveStandIn("ok") {
    qunsetenv("VANTEL_STUB_EXIT");
    options.requestFolder = requests;
    options.timeout = 60;
    options.killAfter = 1;
  }
  ResolvePlaces places() const {
    ResolvePlaces p;
    p.root = root;
    p.configFolder = config;
    return p;
  }
  // Builds a new runner on each call from the current option values, so a test changes options
  // first and calls this afterwards.
  ResolveRunner runner() { return ResolveRunner(places(), system(), options); }
};

// Derives the names from the last path component: ".../work/P-A" gives project and library "P-A".
// The folder itself is not created here. Bins, keywords, proxies, folders and userAsked stay at
// their defaults for the test to fill in.
ResolvePrepRequest importRequest(const QString& project) {
  ResolvePrepRequest r;
  r.projectName = QFileInfo(project).fileName();
  r.timelineWidth = 3840;
  r.timelineHeight = 2160;
  r.fps = 25;
  r.projectDir = project;
  r.libraryDir = project;
  r.libraryName = r.projectName;
  return r;
}

// Puts kind and message into one string, so a single comparison covers both and a mismatch prints
// readably.
QString describe(const ResolveRunner::Result& result) {
  if (const auto* text = std::get_if<QString>(&result)) return QStringLiteral("ok: ") + *text;
  const auto& e = std::get<ResolvePrepError>(result);
  // Indexed by the integer value of the error kind, so entries must follow the enum's order and a
  // new kind needs its own entry here.
  static const char* kinds[] = {"failed", "needsLibrary", "timedOut", "otherProjectOpen"};
  return QString::fromLatin1(kinds[int(e.kind())]) + QStringLiteral(": ") + e.description();
}

}  // namespace

TEST(ResolveRunner, EveryReplyOfTheScriptBecomesOneOutcomeAndTheRequestFileGoes) {
  struct Case {
    const char* mode;
    const char* exit;
    QString expected;  // describe()'s text; a prefix for the successes of a real run
  };
  // The leading spaces and the accented letter must survive unchanged, which shows that a line
  // that is not JSON is passed on as it came.
  const QString garbage = QStringLiteral("  <stub> ça casse");
  // For output without a JSON reply the exit status decides: the same garbage is a success with 0
  // and a failure with 2. Silence gives an empty success with 0, but a fixed sentence with 1, so
  // that a failure is never blank.
  const QList<Case> cases{
      {"ok", "0", QStringLiteral("ok: projet « P-Mariage » prêt (1 clip ajouté).")},
      {"autre_projet", "0",
       QStringLiteral("otherProjectOpen: Le projet « P-Mariage » n'est pas ouvert dans Resolve : la préparation attend "
                      "son ouverture.")},
      {"garbage", "0", QStringLiteral("ok: ") + garbage},
      {"garbage", "2", QStringLiteral("failed: ") + garbage},
      {"silent", "0", QStringLiteral("ok: ")},
      {"silent", "1", QStringLiteral("failed: Resolve ne répond pas.")},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.running = true;  // the open project only: no library step
    // Must come after the Fixture, whose constructor clears VANTEL_STUB_EXIT.
    qputenv("VANTEL_STUB_RESOLVE", c.mode);
    qputenv("VANTEL_STUB_EXIT", c.exit);
    const QString project = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-Mariage");
    ASSERT_TRUE(writeFile(project + "/2-RUSHS/A001.MOV", "clip"));
    ResolvePrepRequest r = importRequest(project);
    r.bins = {{"2-RUSHS", {project + "/2-RUSHS/A001.MOV"}}};
    if (QByteArray(c.mode) == "ok") {
      // The project is the open one: the stub has it current.
      ASSERT_TRUE(writeFile(f.log + "/state.json",
                            R"({"current": "P-Mariage", "database": null, "projects": {"P-Mariage": {"settings": {},
                               "bins": {}, "keywords": {}, "proxies": {}, "colours": {}}}})"));
    }
    EXPECT_EQ(describe(f.runner().run(r)), c.expected) << c.mode << " " << c.exit;
    EXPECT_EQ(ResolveStub::requests(f.log).size(), 1) << c.mode;
    // The request file has to be gone after failures as well as successes.
    EXPECT_TRUE(QDir(f.requests).isEmpty()) << c.mode;
  }

  // The timeout drops from the fixture's 60 to 2 so that the slow mode runs into it. Being stopped
  // this way must still remove the request file.
  Fixture slow;
  qputenv("VANTEL_STUB_RESOLVE", "slow");
  slow.options.timeout = 2;
  const auto timedOut = slow.runner().run(importRequest(makeTempDir(QStringLiteral("work")) + "/P-Lent"));
  ASSERT_TRUE(std::holds_alternative<ResolvePrepError>(timedOut));
  EXPECT_EQ(std::get<ResolvePrepError>(timedOut).kind(), ResolvePrepError::Kind::timedOut);
  EXPECT_TRUE(QDir(slow.requests).isEmpty());
}

TEST(ResolveRunner, AClosedResolveGetsTheLibraryIsStartedAndTheScriptFillsTheProject) {
  Fixture f;
  ResolveRunner runner = f.runner();
  // No clip below goes into "3-SONS", yet its bin is expected at the end: enabled folders are
  // created even when empty.
  runner.setEnabledFolders({QStringLiteral("2-RUSHS"), QStringLiteral("3-SONS")});
  const QString project = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-Mariage");
  const QString clip = project + "/2-RUSHS/2026-12-27/A001/A001.MP4";
  // Same base name as the first clip, different extension. Both must be added, and the proxy must
  // attach only to the clip it is mapped to.
  const QString other = project + "/2-RUSHS/2026-12-27/A001/A001.MXF";
  const QString proxy = project + "/8-PROXY/2026-12-27/A001/A001.mov";
  for (const QString& file : {clip, other, proxy}) ASSERT_TRUE(writeFile(file, "x"));
  ResolvePrepRequest r = importRequest(project);
  r.bins = {{"2-RUSHS/2026-12-27/A001", {clip, other}}};
  r.keywords = {{clip, {"mer", "plage"}}};
  r.proxies = QMap<QString, QString>{{clip, proxy}};

  const auto outcome = runner.run(r);
  EXPECT_EQ(describe(outcome), QStringLiteral("ok: projet « P-Mariage » prêt (2 clips ajoutés, 1 proxy lié)."));
  EXPECT_EQ(f.launched, QStringList{f.root + "/bin/resolve"});
  // One line per library: the name, a colon, the 1-PROJET folder inside the project, then the
  // fixed tail.
  EXPECT_EQ(readFile(ResolveLibrary::listPath(f.config)), ("P-Mariage:" + project + "/1-PROJET::::DISK\n").toUtf8());

  const QList<QJsonObject> sent = ResolveStub::requests(f.log);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value("library").toString(), "P-Mariage");
  // With Resolve closed at the start there is no open project to protect, so the script may open
  // the one it needs.
  EXPECT_FALSE(sent[0].contains("onlyIfOpen"));
  EXPECT_EQ(sent[0].value("folders").toArray(), QJsonArray({"2-RUSHS", "3-SONS"}));

  const QJsonObject state = ResolveStub::state(f.log);
  const QJsonObject p = state.value("projects").toObject().value("P-Mariage").toObject();
  EXPECT_EQ(state.value("database").toObject().value("DbName").toString(), "P-Mariage");
  // Numbers in the request end up as strings in the project settings, and a rate of 25 becomes
  // "25" without decimals.
  EXPECT_EQ(p.value("settings").toObject(), QJsonObject({{"timelineResolutionWidth", "3840"},
                                                         {"timelineResolutionHeight", "2160"},
                                                         {"timelineFrameRate", "25"}}));
  EXPECT_EQ(p.value("bins").toObject().value("2-RUSHS/2026-12-27/A001").toArray(), QJsonArray({clip, other}));
  EXPECT_TRUE(p.value("bins").toObject().contains("3-SONS"));
  // The keyword list is joined into one string with a comma and a space.
  EXPECT_EQ(p.value("keywords").toObject(), QJsonObject({{clip, "mer, plage"}}));
  EXPECT_EQ(p.value("proxies").toObject(), QJsonObject({{clip, proxy}}));

  // Again: the clips are there already, nothing is added twice, and the listed library is not added again.
  EXPECT_EQ(describe(f.runner().run(r)), QStringLiteral("ok: projet « P-Mariage » prêt (0 clip ajouté, 1 proxy lié)."));
  EXPECT_EQ(ResolveStub::state(f.log)
                .value("projects")
                .toObject()
                .value("P-Mariage")
                .toObject()
                .value("bins")
                .toObject()
                .value("2-RUSHS/2026-12-27/A001")
                .toArray()
                .size(),
            2);
  EXPECT_EQ(ResolveLibrary::parse(QString::fromUtf8(readFile(ResolveLibrary::listPath(f.config)))).size(), 1);
}

TEST(ResolveRunner, ARunningResolveKeepsItsProjectUnlessTheUserAsked) {
  Fixture f;
  f.running = true;
  qputenv("VANTEL_STUB_RESOLVE", "autre_projet");
  const QString project = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-A");
  ResolvePrepRequest r = importRequest(project);
  // An empty list differs from an unset one: it is sent as an empty array, checked below.
  r.folders = QStringList{};

  const auto waiting = f.runner().run(r);
  ASSERT_TRUE(std::holds_alternative<ResolvePrepError>(waiting));
  EXPECT_EQ(std::get<ResolvePrepError>(waiting).kind(), ResolvePrepError::Kind::otherProjectOpen);
  // Without a user's request, a run on an already running Resolve is limited to the open project.
  // That is also why no library is listed and nothing is launched.
  EXPECT_EQ(ResolveStub::requests(f.log).at(0).value("onlyIfOpen"), QJsonValue(true));
  EXPECT_EQ(ResolveStub::requests(f.log).at(0).value("folders"), QJsonValue(QJsonArray()));
  EXPECT_FALSE(QFile::exists(ResolveLibrary::listPath(f.config)));
  EXPECT_TRUE(f.launched.isEmpty());

  // Asked by the user: the library must be added by hand while Resolve runs; the script does not run.
  r.userAsked = true;
  const auto asked = f.runner().run(r);
  EXPECT_EQ(asked, ResolveRunner::Result(ResolvePrepError::needsLibrary(project + "/1-PROJET", "P-A")));
  // Still the one request of the first run, so the refusal came before the script was started.
  EXPECT_EQ(ResolveStub::requests(f.log).size(), 1);
  EXPECT_FALSE(QFileInfo::exists(project));

  // Listed by the user: the script opens the project.
  ASSERT_TRUE(writeFile(ResolveLibrary::listPath(f.config), ("P-A:" + project + "/1-PROJET::::DISK\n").toUtf8()));
  // The stub is still in its "autre_projet" mode. The run succeeds now because the request no
  // longer carries onlyIfOpen.
  EXPECT_EQ(describe(f.runner().run(r)), QStringLiteral("ok: projet « P-A » prêt (0 clip ajouté)."));
  EXPECT_EQ(ResolveStub::requests(f.log).at(1).value("library").toString(), "P-A");
  EXPECT_FALSE(ResolveStub::requests(f.log).at(1).contains("onlyIfOpen"));
}

TEST(ResolveRunner, WhatStopsARunBeforeTheScriptIsSaidInFrench) {
  struct Case {
    const char* what;
    // Breaks one precondition of an otherwise working fixture; it runs before runner() so that
    // changed options take effect.
    std::function<void(Fixture&)> spoil;
    QString expected;
  };
  const QList<Case> cases{
      {"no scripting library", [](Fixture& f) { QFile::remove(f.root + "/libs/Fusion/fusionscript.so"); },
       QStringLiteral("failed: DaVinci Resolve n'est pas installé.")},
      {"no script", [](Fixture& f) { f.options.scriptsFolder = makeTempDir(QStringLiteral("empty")); },
       QStringLiteral("failed: Script resolve_prep.py introuvable dans l'app.")},
      {"no python", [](Fixture& f) { f.options.python = f.root + "/nowhere/python3"; },
       QStringLiteral("failed: Python introuvable : ")},
      {"a list that cannot be written",
       [](Fixture& f) {
         // rmdir removes only an empty folder. A plain file then takes its place, so no list can
         // be created beneath that path.
         QDir().rmdir(f.config);
         writeFile(f.config, "un fichier à la place du dossier");
       },
       QStringLiteral("failed: Bibliothèque Resolve impossible à préparer : ")},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.spoil(f);
    const QString text = describe(f.runner().run(importRequest(makeTempDir(QStringLiteral("work")) + "/P-X")));
    // Compared as a prefix because some messages end with a path or a system reason that varies.
    EXPECT_TRUE(text.startsWith(c.expected)) << c.what << ": " << text.toStdString();
    EXPECT_TRUE(ResolveStub::requests(f.log).isEmpty()) << c.what;
    EXPECT_TRUE(QDir(f.requests).isEmpty()) << c.what;
  }
}

TEST(ResolveRunner, RequestFilesLiveInAPrivateFolderOfTheSession) {
  const QString folder = ResolveRunner::defaultRequestFolder();
  EXPECT_FALSE(folder.startsWith(QDir::tempPath() + "/vantel")) << folder.toStdString();
  Fixture f;
  // An empty request folder makes the runner fall back to its default one, which is the folder
  // examined here.
  f.options.requestFolder.clear();
  f.running = true;
  QString seen;
  ResolveRunner::System system;
  system.running = [](const ResolvePlaces&) { return true; };
  // The request file exists only during the run, so its path is caught in this callback. The
  // lambda refers to folder and seen, which must outlive the runner's call.
  system.requestWritten = [&](const QByteArray&) {
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) seen = file.filePath();
  };
  ResolveRunner runner(f.places(), system, f.options);
  runner.run(importRequest(makeTempDir(QStringLiteral("work")) + "/P-X"));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_TRUE(QFileInfo(seen).fileName().startsWith("vantel-resolve-"));
  struct stat folderStat {
  }, fileStat{};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderStat), 0);
  // The mask keeps just the permission bits; 0700 leaves access to the owner alone.
  EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
  EXPECT_FALSE(QFile::exists(seen));
  (void)fileStat;
}

// Feeds raw output to fromOutput(), without a process. The last line that is not blank counts, so
// "bruit" is ignored. An explicit "ok" outweighs the exit status: true with status 1 succeeds,
// false with status 0 fails. Without "ok" the status decides, as 3 and 0 show for the same
// message. A reply lacking a message, or an array, is shown as its own text, and each invalid
// UTF-8 byte becomes a replacement character.
TEST(ResolveRunner, TheLastLineDecides) {
  struct Case {
    const char* output;
    int status;
    QString expected;
  };
  for (const Case& c : {
           Case{"bruit\n{\"ok\": true, \"message\": \"fait\"}\n\n", 1, QStringLiteral("ok: fait")},
           Case{"{\"ok\": false}\n", 0, QStringLiteral("failed: {\"ok\": false}")},
           Case{"{\"message\": \"sans ok\"}\n", 3, QStringLiteral("failed: sans ok")},
           Case{"{\"message\": \"sans ok\"}\n", 0, QStringLiteral("ok: sans ok")},
           Case{"{\"ok\": false, \"code\": \"autre_projet\", \"message\": \"ouvert ailleurs\"}\n", 1,
                QStringLiteral("otherProjectOpen: ouvert ailleurs")},
           Case{"[1, 2]\n", 0, QStringLiteral("ok: [1, 2]")},
           Case{"\xff\xfe fin\n", 4, QStringLiteral("failed: \ufffd\ufffd fin")},
       })
    EXPECT_EQ(describe(ResolveRunner::fromOutput(c.output, c.status)), c.expected) << c.output;
}

TEST(ResolveRunner, ABackupSavesTheOpenProjectIntoItsOwnProjectFolder) {
  Fixture f;
  f.running = true;
  ASSERT_TRUE(writeFile(f.log + "/state.json", R"({"current": "P-A", "database": null, "projects": {"P-A":
      {"settings": {}, "bins": {}, "keywords": {}, "proxies": {}, "colours": {}}}})"));
  const QString work = makeTempDir(QStringLiteral("work"));
  // The 59 seconds are there to show that the stamp is cut, not rounded: 21:05:59 becomes "21-05".
  const QDateTime at(QDate(2026, 12, 27), QTime(21, 5, 59));
  const auto outcome = f.runner().backup({{"P-A", work + "/P-A"}, {"P-B", work + "/P-B"}}, at);
  EXPECT_EQ(describe(outcome), QStringLiteral("ok: projet « P-A » sauvegardé (P-A_2026-12-27_21-05.drp)."));
  const QList<QJsonObject> sent = ResolveStub::requests(f.log);
  ASSERT_EQ(sent.size(), 1);
  // Both projects are sent with their own backup folder; the choice of the open one is left to the
  // script.
  EXPECT_EQ(sent[0], QJsonObject({{"stamp", "2026-12-27_21-05"},
                                  {"projects", QJsonObject({{"P-A", work + "/P-A/1-PROJET/BACKUPS RESOLVE"},
                                                            {"P-B", work + "/P-B/1-PROJET/BACKUPS RESOLVE"}})}}));
  EXPECT_EQ(readFile(work + "/P-A/1-PROJET/BACKUPS RESOLVE/P-A_2026-12-27_21-05.drp"), "P-A");
  // A project that is not open gets no backup, and not even its folder may appear.
  EXPECT_FALSE(QFileInfo::exists(work + "/P-B"));
}
