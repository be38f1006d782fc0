/*
 * Runs project creation against real temporary directories and compares the whole resulting tree,
 * so a folder too many fails a test just as a missing one does. Each test makes a disk directory,
 * calls ProjectCreator::create with the shared name, then lists what is there through tree().
 * Calls are often repeated on the same disk, because creating a project again must fill gaps and
 * leave the user's files alone. The error tests compare the full French message, so a change of
 * wording there has to be made here too. The last test leaves the disk out and checks how the
 * template text and JSON are read.
 */
#include "core/ingest/project_creator.h"
#include "core/ingest/project_template.h"
#include "tests/support/test_support.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using vantel::test::makeTempDir;
using vantel::test::readFile;
using vantel::test::writeFile;

namespace {

// Every item below root, folders marked with a trailing "/", sorted.
QStringList tree(const QString& root) {
  // Hidden and System are both needed: without them a copied .DS_Store, pipe or socket would not
  // be listed, and the tests that expect its absence would pass for the wrong reason.
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // The extra 1 drops the slash after root, so root must come without a trailing one:
    // "/tmp/d/A/B" below "/tmp/d" gives "A/B".
    out.append(path.mid(root.size() + 1) + (QFileInfo(path).isDir() ? QStringLiteral("/") : QString()));
  }
  // QDirIterator promises no order, and the tests compare whole lists. Expected lists must
  // therefore be written in sorted order, the "/" of folders included.
  out.sort();
  return out;
}

// The folder name made from this is P-MariagePlage, which the tests spell out in their paths. The
// optional is dereferenced unchecked during static initialisation, so a text that userInput
// refuses must not be put here.
const ProjectName name = *ProjectName::userInput(QStringLiteral("Mariage plage"));

}  // namespace

TEST(ProjectCreator, StandardTreeOnceAndExistingFilesUntouched) {
  // An empty folder list given to of() means the standard template. It differs from a
  // default-constructed ProjectTemplate, which other tests pass to get no folders of its own.
  ASSERT_EQ(ProjectTemplate::of({}), ProjectTemplate::standard());
  ASSERT_EQ(ProjectCreator::standardFolders().size(), 17);
  const QString disk = makeTempDir(QStringLiteral("disk"));
  const QString project = ProjectCreator::create(name, disk, std::nullopt, false, QString());
  EXPECT_EQ(project, disk + QStringLiteral("/P-MariagePlage"));
  const QStringList first = tree(project);
  // 17 standard folders plus the 5 parents checked below, which exist just because something lies
  // inside them. The total also proves that no file was written.
  EXPECT_EQ(first.size(), 22);
  for (const QString& folder : ProjectCreator::standardFolders())
    EXPECT_TRUE(first.contains(folder + QLatin1Char('/'))) << folder.toStdString();
  for (const char* parent : {"3-SONS/", "4-GRAPHISMES/", "5-EXPORTS/", "6-DOCUMENTS/", "7-PHOTOS/"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(parent))) << parent;
  // Listing the disk rather than the project shows that nothing was made beside the project
  // folder.
  EXPECT_EQ(
      tree(disk), QStringList{QStringLiteral("P-MariagePlage/")} + [&] {
        QStringList prefixed;
        for (const QString& p : first) prefixed.append(QStringLiteral("P-MariagePlage/") + p);
        return prefixed;
      }());

  // Again, after the user removed a folder and put a file in another.
  ASSERT_TRUE(QDir(project + QStringLiteral("/4-GRAPHISMES/FX")).removeRecursively());
  ASSERT_TRUE(writeFile(project + QStringLiteral("/2-RUSHS/C0001.MP4"), "footage"));
  // The second call returns the same path instead of failing or choosing a numbered name.
  EXPECT_EQ(ProjectCreator::create(name, disk, std::nullopt, false, QString()), project);
  // The expected tree is the first one plus the footage, so the removed FX folder has to be back.
  QStringList again = first + QStringList{QStringLiteral("2-RUSHS/C0001.MP4")};
  again.sort();
  EXPECT_EQ(tree(project), again);
  EXPECT_EQ(readFile(project + QStringLiteral("/2-RUSHS/C0001.MP4")), "footage");

  // A template folder the settings still name but that is gone: the same tree, no error.
  const QString other = makeTempDir(QStringLiteral("disk"));
  // Uses a second, empty disk, so that folders left by the earlier calls cannot hide one that was
  // not made. Copying files is asked for too, and the absent template still raises nothing.
  const QString fresh =
      ProjectCreator::create(name, other, disk + QStringLiteral("/no-such-template"), true, QString());
  EXPECT_EQ(tree(fresh), first);
}

TEST(ProjectCreator, SubProjectBaseStaysInsideTheProject) {
  // One entry is plain and three are awkward: the one that climbs out is dropped without an error,
  // "a/./b" becomes a/b, and the leading slash of the last is ignored, so it lands below the base
  // and not at the root of the file system.
  const ProjectTemplate small{{QStringLiteral("2-RUSHS"), QStringLiteral("../../evade"), QStringLiteral("a/./b"),
                               QStringLiteral("/7-PHOTOS/BRUTES")}};
  const QString disk = makeTempDir(QStringLiteral("disk"));
  // Outer and doubled slashes in the base vanish, which leaves the two levels Jour 1 and
  // Aftermovie. The value returned is still the project folder, not the sub-folder that received
  // the tree.
  const QString project =
      ProjectCreator::create(name, disk, std::nullopt, false, QStringLiteral("/Jour 1//Aftermovie/"), small);
  EXPECT_EQ(project, disk + QStringLiteral("/P-MariagePlage"));
  EXPECT_EQ(tree(disk), (QStringList{
                            QStringLiteral("P-MariagePlage/"),
                            QStringLiteral("P-MariagePlage/Jour 1/"),
                            QStringLiteral("P-MariagePlage/Jour 1/Aftermovie/"),
                            QStringLiteral("P-MariagePlage/Jour 1/Aftermovie/2-RUSHS/"),
                            QStringLiteral("P-MariagePlage/Jour 1/Aftermovie/7-PHOTOS/"),
                            QStringLiteral("P-MariagePlage/Jour 1/Aftermovie/7-PHOTOS/BRUTES/"),
                            QStringLiteral("P-MariagePlage/Jour 1/Aftermovie/a/"),
                            QStringLiteral("P-MariagePlage/Jour 1/Aftermovie/a/b/"),
                        }));

  // A base is judged more strictly than a template folder: "a/./b" would stay inside the project
  // and is accepted as a template entry, yet as a base it is refused. "Jour 1/../.." shows that
  // dots are caught beyond the first level.
  for (const char* base : {"..", "Jour 1/../..", ".", "a/./b"}) {
    try {
      ProjectCreator::create(name, disk, std::nullopt, false, QString::fromUtf8(base));
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining bases are still tried.
      ADD_FAILURE() << "accepted " << base;
    } catch (const ProjectCreator::Error& e) {
      EXPECT_EQ(e.description(), QStringLiteral("Le sous-dossier ") + QString::fromUtf8(base) +
                                     QStringLiteral(" ne peut pas sortir du projet."));
    }
  }
  // The refused calls used the standard template, which holds 2-RUSHS. A base that climbed one
  // level would have put it on the disk itself, and one that climbed two, beside the disk.
  EXPECT_FALSE(QFileInfo::exists(disk + QStringLiteral("/2-RUSHS")));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(disk).path() + QStringLiteral("/2-RUSHS")));
}

TEST(ProjectCreator, TemplateFolderIsMirroredWithoutDsStoreAndWithoutReplacingFiles) {
  // Passing a template without folders keeps the standard ones out, so what appears in the project
  // comes from the model alone.
  const ProjectTemplate none;
  const QString model = makeTempDir(QStringLiteral("modele"));
  ASSERT_TRUE(writeFile(model + QStringLiteral("/.DS_Store"), "x"));
  ASSERT_TRUE(writeFile(model + QStringLiteral("/1-PROJET/.DS_Store"), "x"));
  ASSERT_TRUE(writeFile(model + QStringLiteral("/1-PROJET/modele.drp"), "resolve"));
  ASSERT_TRUE(writeFile(model + QStringLiteral("/1-PROJET/.reglages"), "hidden"));
  ASSERT_TRUE(writeFile(model + QStringLiteral("/4-GRAPHISMES/LOGO/logo.png"), "png"));
  // An empty folder has to be mirrored as well, so folders cannot be derived from the paths of the
  // files.
  ASSERT_TRUE(QDir().mkpath(model + QStringLiteral("/5-EXPORTS/VIDE")));

  const QString disk = makeTempDir(QStringLiteral("disk"));
  // With the flag false, the model gives its folders and none of its files: 1-PROJET is made
  // although it holds nothing but files.
  const QString project = ProjectCreator::create(name, disk, model, false, QString(), none);
  EXPECT_EQ(tree(project), (QStringList{QStringLiteral("1-PROJET/"), QStringLiteral("4-GRAPHISMES/"),
                                        QStringLiteral("4-GRAPHISMES/LOGO/"), QStringLiteral("5-EXPORTS/"),
                                        QStringLiteral("5-EXPORTS/VIDE/")}));

  // Put in place before the copying call under the name of a model file, so the two compete for
  // one path.
  ASSERT_TRUE(writeFile(project + QStringLiteral("/1-PROJET/modele.drp"), "the user's own"));
  ProjectCreator::create(name, disk, model, true, QString(), none);
  // The hidden .reglages is copied while both .DS_Store files are left out: it is the system's
  // clutter that is skipped, not hidden names in general.
  EXPECT_EQ(tree(project),
            (QStringList{QStringLiteral("1-PROJET/"), QStringLiteral("1-PROJET/.reglages"),
                         QStringLiteral("1-PROJET/modele.drp"), QStringLiteral("4-GRAPHISMES/"),
                         QStringLiteral("4-GRAPHISMES/LOGO/"), QStringLiteral("4-GRAPHISMES/LOGO/logo.png"),
                         QStringLiteral("5-EXPORTS/"), QStringLiteral("5-EXPORTS/VIDE/")}));
  EXPECT_EQ(readFile(project + QStringLiteral("/1-PROJET/modele.drp")), "the user's own");
  EXPECT_EQ(readFile(project + QStringLiteral("/4-GRAPHISMES/LOGO/logo.png")), "png");
  // A copied file keeps the modification time of the model's file, not the time of the copy.
  EXPECT_EQ(QFileInfo(project + QStringLiteral("/4-GRAPHISMES/LOGO/logo.png")).lastModified(),
            QFileInfo(model + QStringLiteral("/4-GRAPHISMES/LOGO/logo.png")).lastModified());
}

// The disk that holds the projects chosen as the template folder: the other projects are mirrored as asked, but the
// project being made is not copied into itself.
TEST(ProjectCreator, ATemplateFolderHoldingTheProjectDoesNotCopyItIntoItself) {
  const ProjectTemplate small{{QStringLiteral("2-RUSHS")}};
  const QString disk = makeTempDir(QStringLiteral("disk"));
  ASSERT_TRUE(writeFile(disk + QStringLiteral("/P-Ancien/1-PROJET/modele.drp"), "resolve"));
  // The second round runs on a disk that already holds the project of the first, so the project
  // must be skipped while it exists, and also when the tree goes into a sub-folder of it.
  for (const QString& base : {QString(), QStringLiteral("Jour 1")}) {
    const QString project = ProjectCreator::create(name, disk, disk, true, base, small);
    const QString root = base.isEmpty() ? project : project + QLatin1Char('/') + base;
    EXPECT_EQ(tree(root),
              (QStringList{QStringLiteral("2-RUSHS/"), QStringLiteral("P-Ancien/"),
                           QStringLiteral("P-Ancien/1-PROJET/"), QStringLiteral("P-Ancien/1-PROJET/modele.drp")}))
        << base.toStdString();
  }
  // The backup disk's copy made with the work disk as the template: the work disk's twin is not copied into it.
  const QString other = makeTempDir(QStringLiteral("disk"));
  // Here the skipped folder is on the other disk, so comparing it with the path of the project
  // being made would not be enough. P-Ancien must still be mirrored.
  const QString twin = ProjectCreator::create(name, other, disk, false, QString(), small);
  EXPECT_FALSE(QFileInfo::exists(twin + QStringLiteral("/P-MariagePlage")));
  EXPECT_TRUE(QFileInfo(twin + QStringLiteral("/P-Ancien/1-PROJET")).isDir());
  // A template kept inside the project itself is still laid out in it.
  ASSERT_TRUE(writeFile(disk + QStringLiteral("/P-MariagePlage/modele/3-SONS/jingle.wav"), "wav"));
  // The exclusion must not grow to cover a template that lies below the project: its 3-SONS is
  // laid out at the project's root, file included.
  const QString project =
      ProjectCreator::create(name, disk, disk + QStringLiteral("/P-MariagePlage/modele"), true, QString(), small);
  EXPECT_EQ(readFile(project + QStringLiteral("/3-SONS/jingle.wav")), "wav");
}

TEST(ProjectCreator, AFileWhereAFolderShouldBeStopsWithTheReason) {
  const QString disk = makeTempDir(QStringLiteral("disk"));
  ASSERT_TRUE(writeFile(disk + QStringLiteral("/P-MariagePlage/3-SONS"), "a file"));
  try {
    // Creation stops at the first folder it cannot make and does not undo the earlier ones;
    // 2-RUSHS is made before 3-SONS is reached.
    ProjectCreator::create(name, disk, std::nullopt, false, QString());
    FAIL() << "no error";
  } catch (const ProjectCreator::Error& e) {
    EXPECT_EQ(e.description(), QStringLiteral("Impossible de créer le dossier ") + disk +
                                   QStringLiteral("/P-MariagePlage/3-SONS : un fichier occupe déjà cette place."));
  }
  // The folders made before it stay.
  EXPECT_TRUE(QFileInfo(disk + QStringLiteral("/P-MariagePlage/2-RUSHS")).isDir());
  EXPECT_EQ(readFile(disk + QStringLiteral("/P-MariagePlage/3-SONS")), "a file");
}

// A template folder copied from elsewhere may hold what is no file: a named pipe, a socket left by a program.
TEST(ProjectCreator, OnlyTheTemplatesFilesAreCopiedNeverItsPipesOrSockets) {
  struct Case {
    // Named in the failure messages, since both cases run through the same assertions.
    const char* what;
    std::function<bool(const QByteArray&)> make;
  };
  const QList<Case> cases = {
      {"pipe", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0644) == 0; }},
      {"socket",
       [](const QByteArray& path) {
         // Zeroed first, so the path copied below without its terminator still ends in a null
         // byte.
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The comparison is >= to keep one byte for that terminator. A temporary path that is too
         // long makes the case fail at its ASSERT_TRUE instead of binding to a cut name.
         if (size_t(path.size()) >= sizeof address.sun_path) return false;
         std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         // Closing the descriptor does not remove the socket's entry from the folder; that entry
         // is what the creation then meets.
         if (s >= 0) ::close(s);
         return bound;
       }},
  };
  for (const Case& c : cases) {
    const QString model = makeTempDir(QStringLiteral("modele"));
    ASSERT_TRUE(writeFile(model + QStringLiteral("/DOCS/notes.txt"), "notes"));
    const QByteArray odd = QFile::encodeName(model + QStringLiteral("/DOCS/x"));
    ASSERT_TRUE(c.make(odd)) << c.what;
    const QString disk = makeTempDir(QStringLiteral("disk"));
    // Opening a pipe for reading blocks until a writer comes, so the creation runs in its own
    // thread, where a wait can be timed out instead of hanging the whole test run.
    auto made = std::async(std::launch::async, [&] {
      try {
        ProjectCreator::create(name, disk, model, true, QString(), ProjectTemplate{});
        // An empty string means that creation succeeded; an error comes back as its description,
        // to be shown by the comparison after the wait.
        return QString();
      } catch (const ProjectCreator::Error& e) {
        return e.description();
      }
    });
    if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the creation go, to end the test.
      ::close(::open(odd.constData(), O_WRONLY | O_NONBLOCK));
      // The thread has to end before model, disk and the future go out of scope, as the lambda
      // holds references to them.
      made.wait();
      ADD_FAILURE() << c.what << ": the creation waited on it";
      continue;
    }
    EXPECT_EQ(made.get(), QString()) << c.what;
    // tree() lists pipes and sockets too, so a recreated x would appear here beside notes.txt.
    EXPECT_EQ(tree(disk + QStringLiteral("/P-MariagePlage")),
              (QStringList{QStringLiteral("DOCS/"), QStringLiteral("DOCS/notes.txt")}))
        << c.what;
  }
}

TEST(ProjectTemplate, ParseKeepsOnlyFoldersInsideTheProject) {
  const ProjectTemplate parsed = ProjectTemplate::parse(QStringLiteral(
      "  / 3-SONS/MUSIQUE /  \n\n\t/ 3-SONS/MUSIQUE/\t\nA/../B\n../x\n.cache\nA/.hidden\n# notes\nA//B\nA\nA\n   \n/"));
  // Each line is trimmed first, then loses its outer slashes, and is not trimmed again: "  /
  // 3-SONS/MUSIQUE /  " keeps the spaces that stood inside the slashes. Lines with "..", a hidden
  // first folder or nothing left are dropped. "A/.hidden", the doubled slash, "# notes" and the
  // repeated A all stay as written.
  EXPECT_EQ(parsed.folders, (QStringList{QStringLiteral(" 3-SONS/MUSIQUE "), QStringLiteral(" 3-SONS/MUSIQUE"),
                                         QStringLiteral("A/.hidden"), QStringLiteral("# notes"), QStringLiteral("A//B"),
                                         QStringLiteral("A"), QStringLiteral("A")}));
  EXPECT_EQ(ProjectTemplate::parse(QStringLiteral("3-SONS/MUSIQUE")).folders,
            QStringList{QStringLiteral("3-SONS/MUSIQUE")});
  EXPECT_EQ(ProjectTemplate::parse(QStringLiteral("  \n..\n")).folders, QStringList());
  // A folder name no disk holds (over 255 bytes) is left out, wherever it stands.
  const QString widest(85, QChar(u'\u6587')), tooWide = widest + QChar(u'\u6587');
  // The character takes 3 bytes in UTF-8, so 85 of them make exactly 255 and pass, while 86 make
  // 258. The limit is counted in bytes for each folder name, not for the path: "A/" plus the
  // widest name is 257 bytes and is kept.
  EXPECT_EQ(
      ProjectTemplate::parse(tooWide + QStringLiteral("\nA/") + tooWide + QStringLiteral("/B\nA/") + widest).folders,
      QStringList{QStringLiteral("A/") + widest});
  EXPECT_EQ(ProjectTemplate::fromJson(ProjectTemplate::standard().toJson()), ProjectTemplate::standard());
  // An object without the expected content gives no template, rather than one with no folders.
  EXPECT_EQ(ProjectTemplate::fromJson(QJsonObject{}), std::nullopt);
}
