/*
 * Exercises reading, searching, naming and rewriting Resolve's text list of disk libraries, on
 * files in temporary folders. One line describes one library, and a second file, whose path is
 * derived from the list's, records the active one as `disk*:` plus its name. The `ensure` tests
 * cover the whole path: look the project up, pick a free name, create `1-PROJET`, append the line,
 * switch the active file and back up earlier text. Within a test, later assertions rely on files
 * left by earlier calls, so the calls must keep their order.
 */
#include "core/integrations/resolve_library.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantel::test;
using ResolveLibrary::Entry;

TEST(ResolveLibrary, ReadsOnlyDiskLibrariesWithColonsInPaths) {
  // The first field is the name, the last four are fixed and end in the type, and all that lies
  // between is the path. `A:/x:y::::DISK` therefore reads as the path `/x:y`, and `Dernier` is
  // accepted although x, y and z fill the middle fields.
  const QString text = QStringLiteral(
      "Mariage:/Volumes/Travail/P-Mariage/1-PROJET::::DISK\n"
      "\n"
      "A:/x:y::::DISK\n"
      "Court:/a::DISK\n"            // five fields
      "Serveur:/b::::PostgreSQL\n"  // not a disk library
      "Disque:/c::::disk\n"         // not exactly "DISK"
      "Retour:/d::::DISK\r\n"       // the carriage return stays in the last field
      "Dernier:/e/1-PROJET:x:y:z:DISK");
  EXPECT_EQ(ResolveLibrary::parse(text), (QList<Entry>{{"Mariage", "/Volumes/Travail/P-Mariage/1-PROJET"},
                                                       {"A", "/x:y"},
                                                       {"Dernier", "/e/1-PROJET"}}));

  // P-AB comes before P-A on purpose: a plain text prefix match on `/Volumes/T/P-A` would stop at
  // the wrong entry.
  const QList<Entry> entries{{"AB", "/Volumes/T/P-AB/1-PROJET"},
                             {"A", "/Volumes/T/P-A/1-PROJET"},
                             {"R", "/Volumes/T/P-R"}};
  EXPECT_EQ(ResolveLibrary::find("/Volumes/T/P-A", entries), (Entry{"A", "/Volumes/T/P-A/1-PROJET"}));
  // A trailing slash on the folder makes no difference, and a library located at the project
  // folder itself matches as well as one in its `1-PROJET`.
  EXPECT_EQ(ResolveLibrary::find("/Volumes/T/P-R/", entries), (Entry{"R", "/Volumes/T/P-R"}));
  EXPECT_FALSE(ResolveLibrary::find("/Volumes/T/P", entries));

  // Numbering starts at 2 and goes up until a name is unused: with "Mariage" and "Mariage 2"
  // taken, the result is "Mariage 3".
  const QList<Entry> taken{{"Mariage", "/a"}, {"Mariage 2", "/b"}};
  EXPECT_EQ(ResolveLibrary::freeName("Mariage", taken), "Mariage 3");
  // A colon separates fields in the list, so it becomes a space; with the space already there, two
  // remain.
  EXPECT_EQ(ResolveLibrary::freeName("Tournage: jour 1", taken), "Tournage  jour 1");
}

namespace {

// Members are initialised in declaration order: `list` needs `folder`, and `active` needs `list`,
// so they must not be reordered.
struct Config {
  QString folder = makeTempDir(QStringLiteral("resolve-config"));
  QString list = ResolveLibrary::listPath(folder);
  QString active = ResolveLibrary::activePath(list);
};

}  // namespace

TEST(ResolveLibrary, AddsTheProjectLibraryMakesItActiveAndLeavesAListedOneAlone) {
  Config c;
  const QString work = makeTempDir(QStringLiteral("work"));
  const QString project = work + QStringLiteral("/P-Mariage");
  EXPECT_EQ(ResolveLibrary::ensure(project, "P-Mariage", c.list, false),
            ResolveLibrary::Outcome(ResolveLibrary::Added{"P-Mariage"}));
  EXPECT_EQ(readFile(c.list), ("P-Mariage:" + project + "/1-PROJET::::DISK\n").toUtf8());
  EXPECT_TRUE(QFileInfo(project + "/1-PROJET").isDir());
  EXPECT_EQ(readFile(c.active), "disk*:P-Mariage\n");
  EXPECT_FALSE(QFile::exists(ResolveLibrary::backupPath(c.list)));  // there was nothing before

  // Listed and active: nothing is written, nothing backed up.
  EXPECT_EQ(ResolveLibrary::ensure(project, "Autre nom", c.list, false),
            ResolveLibrary::Outcome(ResolveLibrary::Existing{"P-Mariage"}));
  EXPECT_FALSE(QFile::exists(ResolveLibrary::backupPath(c.list)));
  EXPECT_FALSE(QFile::exists(ResolveLibrary::backupPath(c.active)));

  // A second project with the same name gets a free one; the older lines stay as they were.
  ASSERT_TRUE(writeFile(c.list, readFile(c.list) + "Serveur:/srv::::PostgreSQL"));
  const QString other = makeTempDir(QStringLiteral("other")) + QStringLiteral("/P-Mariage");
  EXPECT_EQ(ResolveLibrary::ensure(other, "P-Mariage", c.list, false),
            ResolveLibrary::Outcome(ResolveLibrary::Added{"P-Mariage 2"}));
  EXPECT_TRUE(readFile(c.list).startsWith("P-Mariage:" + project.toUtf8() +
                                          "/1-PROJET::::DISK\nServeur:/srv::::PostgreSQL\nP-Mariage 2:"));
  EXPECT_EQ(readFile(c.active), "disk*:P-Mariage 2\n");
  // The active file existed before this second addition, so this time its old text is backed up.
  EXPECT_EQ(readFile(ResolveLibrary::backupPath(c.active)), "disk*:P-Mariage\n");
}

TEST(ResolveLibrary, WhileResolveRunsNothingIsCreatedOrWritten) {
  Config c;
  ASSERT_TRUE(writeFile(c.list, "Autre:/ailleurs::::DISK\n"));
  const QString project = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-A");
  // The last argument says Resolve is running: `ensure` then returns the folder and name it would
  // have used instead of acting on them.
  const auto outcome = ResolveLibrary::ensure(project, "P-A", c.list, true);
  EXPECT_EQ(outcome, ResolveLibrary::Outcome(ResolveLibrary::NeedsUser{project + "/1-PROJET", "P-A"}));
  EXPECT_FALSE(QFileInfo::exists(project));
  EXPECT_EQ(readFile(c.list), "Autre:/ailleurs::::DISK\n");
  EXPECT_FALSE(QFile::exists(c.active));
  EXPECT_FALSE(QFile::exists(ResolveLibrary::backupPath(c.list)));
}

TEST(ResolveLibrary, ANameOrPathThatWouldAddLinesIsRefusedAndTheListStaysWhole) {
  const QByteArray before = "Mariage:/m/1-PROJET::::DISK\n";
  struct Case {
    const char* folder;
    const char* name;
  };
  // A line feed in the name, or in the folder that becomes the path, would split one entry into
  // two. The other cases carry a carriage return, a tab and a delete character. The last literal
  // is in two pieces because `\x7f` followed directly by `D` would be read as one longer hex
  // escape.
  for (const Case& c : {Case{"P-A", "P\nEvil:/etc::::DISK"}, Case{"P\nEvil:/etc::::DISK\nX", "P"}, Case{"P-B", "P\rB"},
                        Case{"P-C", "P\tC"},
                        Case{"P-D",
                             "P\x7f"
                             "D"}}) {
    Config config;
    ASSERT_TRUE(writeFile(config.list, before));
    const QString project = makeTempDir(QStringLiteral("work")) + QLatin1Char('/') + QString::fromUtf8(c.folder);
    // The refusal has to come in both states, so the name and path are checked even when nothing
    // would be written.
    for (bool running : {false, true})
      EXPECT_THROW(ResolveLibrary::ensure(project, QString::fromUtf8(c.name), config.list, running),
                   ResolveLibrary::Error)
          << c.name;
    EXPECT_EQ(readFile(config.list), before) << c.name;
    EXPECT_EQ(ResolveLibrary::parse(QString::fromUtf8(readFile(config.list))).size(), 1);
    EXPECT_FALSE(QFile::exists(config.active));
  }
}

TEST(ResolveLibrary, AWriteBacksUpThePreviousTextAndReplacesTheFileWhole) {
  Config c;
  ASSERT_TRUE(writeFile(c.list, "un\n"));
  ResolveLibrary::write("deux\n", c.list);
  ResolveLibrary::write("trois\n", c.list);
  EXPECT_EQ(readFile(c.list), "trois\n");
  // One earlier text is kept: after "un", "deux" and "trois", the backup holds "deux" and "un" is
  // gone.
  EXPECT_EQ(readFile(ResolveLibrary::backupPath(c.list)), "deux\n");

  // The new text goes into a new file moved over the old one: a reader holding the old one sees it whole.
  const QString held = c.folder + QStringLiteral("/held");
  // A hard link is a second name for the same file, so rewriting in place would also change what
  // `held` reads.
  ASSERT_EQ(::link(QFile::encodeName(c.list).constData(), QFile::encodeName(held).constData()), 0);
  ResolveLibrary::write("quatre, plus long que trois\n", c.list);
  EXPECT_EQ(readFile(held), "trois\n");
  EXPECT_EQ(readFile(c.list), "quatre, plus long que trois\n");

  // A backup that cannot be made stops the write: the file is left as it was.
  if (!isRoot()) {
    // Root is not stopped by permission bits, so this part means something only for an ordinary
    // user.
    const QString locked = makeTempDir(QStringLiteral("locked"));
    const QString file = locked + QStringLiteral("/dblist.conf");
    ASSERT_TRUE(writeFile(file, "garde\n"));
    // Mode 0500 lets the folder be read but forbids creating files in it, which makes the backup
    // fail.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
    EXPECT_THROW(ResolveLibrary::write("perdu\n", file), ResolveLibrary::Error);
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_EQ(readFile(file), "garde\n");
  }
}
