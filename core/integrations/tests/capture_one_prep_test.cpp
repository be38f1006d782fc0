#include "core/integrations/capture_one_prep.h"
#include "core/integrations/linked_app.h"

#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace vantel::test;

namespace {

// A runner that records its one call and answers as told.
struct StubRunner {
  bool installed = true;
  // Left untouched, it stands for a run that ended well: RequestAndOutcomes gets its success
  // sentence from it.
  CaptureOnePrep::ScriptRun answer;
  int calls = 0;
  QString program;
  QStringList arguments;
  double timeout = 0, killAfter = 0;

  // Both functions hold a pointer to this stub, so it has to outlive the runner and must not be
  // moved meanwhile.
  CaptureOnePrep::Runner runner() {
    return {[this] { return installed; },
            [this](const QString& p, const QStringList& a, double t, double k) {
              ++calls;
              program = p;
              arguments = a;
              timeout = t;
              killAfter = k;
              return answer;
            }};
  }
};

}  // namespace

// No runner is passed here, so the real lookup decides.
TEST(CaptureOnePrep, NotOnThisSystem) {
  EXPECT_FALSE(CaptureOnePrep::isInstalled());
  const QString dir = makeTempDir();
  // Without Capture One the answer is its absence, even for an empty list, and nothing is made.
  for (const QStringList& folders : {QStringList(), QStringList{dir}}) {
    const auto result = CaptureOnePrep::run(dir, "Film", folders, "");
    // Stops the test when the run succeeded, since std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<CaptureOnePrep::CaptureOneError>(result));
    EXPECT_EQ(std::get<CaptureOnePrep::CaptureOneError>(result).description, "Capture One n'est pas installé");
  }
  EXPECT_FALSE(QFileInfo::exists(dir + "/1-PROJET"));
}

TEST(CaptureOnePrep, CommonFolder) {
  // Folders that meet only at "/" have no common folder, just like an empty list; a single folder
  // is its own, and a trailing slash does not count as a component.
  const struct {
    QStringList folders;
    std::optional<QString> common;
  } cases[] = {
      {{}, std::nullopt},
      {{"/media/A/x", "/media/B/y"}, "/media"},
      {{"/A", "/B"}, std::nullopt},
      {{"/media/T/P/7-PHOTOS/BRUTES/J1"}, "/media/T/P/7-PHOTOS/BRUTES/J1"},
      {{"/m/P/J1/", "/m/P/J1/sub", "/m/P/J2"}, "/m/P"},
      {{"/m/P1/J", "/m/P10/J"}, "/m"},  // component by component, not by letters
  };
  for (const auto& c : cases)
    EXPECT_EQ(CaptureOnePrep::commonFolder(c.folders), c.common) << c.folders.join(",").toStdString();
}

TEST(CaptureOnePrep, ExistingPhotoFolders) {
  const QString project = makeTempDir();
  // A project without a photo folder gives an empty list, not a failure.
  EXPECT_TRUE(CaptureOnePrep::existingPhotoFolders(project).isEmpty());
  const QString brutes = project + "/7-PHOTOS/BRUTES";
  // Three folders should remain. J2/B holds two photos but is listed once, and J3 counts for
  // IMG_5.HIF, not for its hidden subfolder. Text and video files do not make a photo folder, and
  // the photos under CaptureOne, _CARTE and names starting with a dot are passed over.
  for (const char* file : {"J2/B/IMG_1.CR3", "J2/B/IMG_2.JPG", "J1/A/DSC_1.NEF", "J1/A/notes.txt",
                           "J1/only-folders/sub/x.txt", "J1/video/C0001.MP4", "CaptureOne/Cache/t.jpg",
                           "J1/_CARTE/DCIM/IMG_9.JPG", ".cache/IMG_3.JPG", "J3/.hidden/IMG_4.JPG", "J3/IMG_5.HIF"})
    ASSERT_TRUE(writeFile(brutes + "/" + file, "x"));
  EXPECT_EQ(CaptureOnePrep::existingPhotoFolders(project),
            (QStringList{brutes + "/J1/A", brutes + "/J2/B", brutes + "/J3"}));
}

// Photos in a folder named in Latin-1, or named so themselves, put their folder in the session as any other.
TEST(CaptureOnePrep, PhotoFoldersWhoseNamesAreNotUtf8AreFound) {
  const QString project = makeTempDir() + "/P", brutes = project + "/7-PHOTOS/BRUTES";
  // The bytes spell "été" in Latin-1, where \xe9 is one letter; alone they are not valid UTF-8.
  const QString summer = brutes + u'/' + FsName::decode("\xe9t\xe9"), day = brutes + "/J1";
  FileIO::makeFolders(summer);
  FileIO::makeFolders(day);
  FileHandle::create(summer + "/IMG_1.CR3").close();
  FileHandle::create(day + u'/' + FsName::decode("F\xeate.JPG")).close();
  EXPECT_EQ(CaptureOnePrep::existingPhotoFolders(project), (QStringList{day, summer}));
}

// The request as the runner receives it: the fixed command line, the folder list without repeats in path order,
// the style trimmed, the session in 1-PROJET; then each way a run can end, by the first row that applies.
TEST(CaptureOnePrep, RequestAndOutcomes) {
  const QString project = makeTempDir() + "/P-Film";
  const QString j2 = project + "/7-PHOTOS/BRUTES/J2";
  const QString j1 = project + "/7-PHOTOS/BRUTES/J1";
  StubRunner stub;
  // J2 is given twice and J1 with a trailing slash; the last argument expected below is J1, a line
  // break, then J2.
  auto ok = CaptureOnePrep::run(project, "Film", {j2, j1 + "/", j2}, "  Chaud  ", stub.runner());
  ASSERT_EQ(stub.calls, 1);
  EXPECT_EQ(stub.program, "/usr/bin/osascript");
  EXPECT_EQ(stub.arguments,
            (QStringList{"-e", CaptureOnePrep::script(), project + "/1-PROJET/Film/Film.cosessiondb",
                         project + "/1-PROJET", "Film", project + "/7-PHOTOS/BRUTES", "Chaud", j1 + "\n" + j2}));
  // 360 seconds are the 6 minutes that the time-out sentence further down tells the user; the two
  // have to change together.
  EXPECT_EQ(stub.timeout, 360);
  EXPECT_EQ(stub.killAfter, 5);
  // The stub makes no folder, so this one comes from run itself.
  EXPECT_TRUE(QFileInfo(project + "/1-PROJET").isDir());
  EXPECT_EQ(std::get<QString>(ok), "session « Film » prête, photos affichées depuis « BRUTES » (sans copie)");
  EXPECT_EQ(CaptureOnePrep::script().count("com.captureone.captureone16"), 2);
  EXPECT_TRUE(CaptureOnePrep::script().startsWith("on run argv"));

  // A new stub for every case keeps the calls apart. std::get throws if the run is reported as a
  // success, which fails the test.
  const auto failure = [&](CaptureOnePrep::ScriptRun answer) {
    StubRunner s;
    s.answer = std::move(answer);
    const auto r = CaptureOnePrep::run(project, "Film", {j1}, "", s.runner());
    return std::get<CaptureOnePrep::CaptureOneError>(r).description;
  };
  // The exit status is set as well, to show that the launch error is what gets reported.
  CaptureOnePrep::ScriptRun missing;
  missing.launchError = "Aucun fichier ou dossier de ce type";
  missing.exitStatus = 1;
  EXPECT_EQ(failure(missing), "osascript : Aucun fichier ou dossier de ce type");
  // Three signs at once: the time-out has to win over the status 143 and over the -1712 in the
  // output, which by itself leads to the next sentence.
  CaptureOnePrep::ScriptRun slow;
  slow.timedOut = true;
  slow.exitStatus = 143;
  slow.output = "execution error: -1712";
  EXPECT_EQ(failure(slow),
            "Capture One ne répond pas (plus de 6 min), la préparation est arrêtée. Tes copies ne sont pas touchées : "
            "regarde si une fenêtre attend une réponse dans Capture One, puis ouvre la session dans 1-PROJET.");
  // The same -1712, but from a script that ended on its own: the user reads the shorter sentence.
  CaptureOnePrep::ScriptRun busy;
  busy.exitStatus = 1;
  busy.output = "execution error: Capture One got an error: AppleEvent timed out. (-1712)\n";
  EXPECT_EQ(failure(busy), "Capture One ne répond pas (une fenêtre attend peut-être une réponse)");
  // An error without a sentence of its own is shown as the script wrote it, less the blanks and
  // line ends around it.
  CaptureOnePrep::ScriptRun other;
  other.exitStatus = 1;
  other.output = "\n  execution error: Can't get document. (-1728)\r\n";
  EXPECT_EQ(failure(other), "execution error: Can't get document. (-1728)");
}

// Cases that end before Capture One is addressed.
TEST(CaptureOnePrep, NothingToAddOrNoCommonFolder) {
  const QString project = makeTempDir();
  StubRunner stub;
  // With the application present, an empty list is a plain answer and not an error; in
  // NotOnThisSystem the same list yields the absence, so that check comes first.
  EXPECT_EQ(std::get<QString>(CaptureOnePrep::run(project, "Film", {}, "", stub.runner())), "aucune photo à ajouter");
  EXPECT_EQ(std::get<CaptureOnePrep::CaptureOneError>(
                CaptureOnePrep::run(project, "Film", {"/A", "/B"}, "", stub.runner()))
                .description,
            "dossier des photos introuvable");
  // Neither ending reached the runner, and the folder of the session was not made on the way.
  EXPECT_EQ(stub.calls, 0);
  EXPECT_FALSE(QFileInfo::exists(project + "/1-PROJET"));
}

TEST(LinkedApps, CasesAndLookup) {
  EXPECT_EQ(LinkedApps::allCases(),
            (QList<LinkedApp>{LinkedApp::resolve, LinkedApp::captureOne, LinkedApp::lightroom}));
  // Every case has to survive the way to its raw value and back.
  for (LinkedApp app : LinkedApps::allCases()) EXPECT_EQ(LinkedApps::fromRawValue(LinkedApps::rawValue(app)), app);
  // The match is exact: another case, a trailing blank or an empty text gives no application.
  for (const char* raw : {"Resolve", "captureone", "lightroom ", ""})
    EXPECT_EQ(LinkedApps::fromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;

  // The first identifier found wins: the Studio edition alone is found, the free one before it when both are.
  const auto finder = [](const QStringList& known) {
    // Captured by value, because the list passed in is a temporary that is gone when the finder
    // gets called.
    return [known](const QString& id) -> std::optional<QString> {
      if (known.contains(id)) return "/apps/" + id;
      return std::nullopt;
    };
  };
  EXPECT_EQ(LinkedApps::url(LinkedApp::resolve, finder({"com.blackmagic-design.DaVinciResolveStudio"})),
            "/apps/com.blackmagic-design.DaVinciResolveStudio");
  // Studio stands first in this list, yet the free edition is found: the order of the identifiers
  // inside LinkedApps decides, not the finder's.
  EXPECT_EQ(LinkedApps::url(LinkedApp::resolve, finder({"com.blackmagic-design.DaVinciResolveStudio",
                                                        "com.blackmagic-design.DaVinciResolve"})),
            "/apps/com.blackmagic-design.DaVinciResolve");

  // On this system: Resolve at its vendor's place, the photo applications never.
  const QString root = makeTempDir();
  EXPECT_FALSE(LinkedApps::isInstalled(LinkedApp::resolve, LinkedApps::systemFinder(root)));
  ASSERT_TRUE(writeFile(root + "/bin/resolve", "#!/bin/sh\n"));
  EXPECT_FALSE(LinkedApps::isInstalled(LinkedApp::resolve, LinkedApps::systemFinder(root)));  // not executable
  // The same file is found once its owner may execute it, so the permission alone made the
  // difference.
  QFile(root + "/bin/resolve").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_EQ(LinkedApps::url(LinkedApp::resolve, LinkedApps::systemFinder(root)), root + "/bin/resolve");
  EXPECT_FALSE(LinkedApps::isInstalled(LinkedApp::captureOne));
  EXPECT_FALSE(LinkedApps::isInstalled(LinkedApp::lightroom));
}

TEST(LightroomPrep, OneOpenRequestOrNothing) {
  QList<std::pair<QString, QStringList>> opened;
  const LightroomPrep::Opener opener = [&](const QString& app, const QStringList& files) {
    opened.append({app, files});
  };
  // Knows a single identifier; a lookup under another one would find nothing and leave the request
  // unsent.
  const LinkedApps::Finder installed = [](const QString& id) -> std::optional<QString> {
    if (id == "com.adobe.LightroomClassicCC7") return "/apps/lightroom";
    return std::nullopt;
  };
  // Two reasons to open nothing, one at a time: first no files with the application present, then
  // a file without the application.
  LightroomPrep::open({}, installed, opener);
  LightroomPrep::open({"/p/a.CR3"}, LinkedApps::systemFinder(), opener);
  EXPECT_TRUE(opened.isEmpty());
  LightroomPrep::open({"/p/a.CR3", "/p/b.CR3"}, installed, opener);
  // Has to stop the test on failure, as reading opened[0] from an empty list is not allowed.
  ASSERT_EQ(opened.size(), 1);
  // Both files travel in one request, in the order given, along with the path the finder returned.
  EXPECT_EQ(opened[0], (std::pair<QString, QStringList>{"/apps/lightroom", {"/p/a.CR3", "/p/b.CR3"}}));
}
