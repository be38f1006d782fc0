/*
 * Runs the staged install against throwaway trees on disk, with packages built by python and small
 * shell scripts in place of the real program. Installed lays out build 40 and cleans up its
 * processes, failureOf turns an exception into its sentence, and Swap plays the application that
 * quits while the real swap script waits for it. The tests go from unpacking, through prepare and
 * its refusals, to the script's swap, rollback and interruption, then to the clean-up at the next
 * start. Trees are compared by their files' bytes before and after each step.
 */
#include "core/updates/staged_install.h"
#include "core/updates/tests/package_maker.h"
#include "core/updates/update_announcement.h"
#include "core/updates/update_fail.h"

#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vantel::test::readFile;
using vantel::test::waitUntil;
using vantel::test::writeFile;

// The sentence unpack gives when it refuses the archive itself. A failed write has another one, so
// comparing the text also tells why the unpacking stopped.
const QString unreadable = QStringLiteral("Le fichier téléchargé n'a pas pu être ouvert.");

// Every file of a tree with its bytes, to show a tree was not touched.
QMap<QString, QByteArray> contentsOf(const QString& root) {
  QMap<QString, QByteArray> found;
  // Subfolders are walked but linked folders are not followed. Empty folders and permissions leave
  // no trace in the map, so equal maps speak of files and bytes only.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Keys are relative to the root, so the same tree compares equal after it was moved, for
    // instance from the staged place to the installed one.
    found.insert(QDir(root).relativeFilePath(path), readFile(path));
  }
  return found;
}

// An installed build 40 in its own temporary prefix. The tree sits in "opt", so the staged, aside
// and refused trees land there as its neighbours, while the support folder and the script's folder
// stay apart.
struct Installed {
  QString base = vantel::test::makeTempDir(QStringLiteral("prefix"));
  StagedInstall::Layout layout;
  QString marks;  // what the stand-in programs write when they start
  Installed() {
    layout.tree = base + QStringLiteral("/opt/vantel");
    layout.appSupport = base + QStringLiteral("/support");
    layout.tempDir = base + QStringLiteral("/tmp");
    // The script counts half seconds: 2 seconds give 4 ticks of watching before a new build counts
    // as started.
    layout.watchSeconds = 2;
    marks = base + QStringLiteral("/started");
    // `exec` keeps the shell's process id, so the number written after "old" is that of the
    // sleeping process, which the destructor can end.
    writeFile(layout.tree + QStringLiteral("/bin/vantel-studio"),
              "#!/bin/sh\necho old $$ >> '" + marks.toUtf8() + "'\nexec sleep 60\n");
    QFile::setPermissions(layout.tree + QStringLiteral("/bin/vantel-studio"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Without this file prepare refuses the tree as not installed. Its build number is also what
    // cleanLeftovers compares a staged tree with.
    writeFile(layout.tree + QStringLiteral("/share/vantel-studio/version.json"),
              R"({"id": "studio.vantel.VantelStudio", "build": 40})");
  }
  // The second word of each line is the process id. A line without one, such as "broken", reads as
  // 0 and is skipped; the test for a positive number matters because kill gives 0 and negative
  // numbers a meaning for whole groups of processes.
  ~Installed() {
    // The stand-in programs that started sleep: they end with the test.
    for (const QByteArray& line : readFile(marks).split('\n'))
      if (const qint64 pid = line.split(' ').value(1).toLongLong(); pid > 0) ::kill(pid_t(pid), SIGKILL);
  }
  // The default name is the same for each call, so a later package replaces the earlier one in the
  // same test. A name ending in ".gz" gives a compressed archive.
  QString package(const QJsonArray& entries, const QString& name = QStringLiteral("p.tar")) const {
    QString path = base + u'/' + name;
    EXPECT_TRUE(package::make(path, entries));
    return path;
  }
  QString newBuild(qint64 build, const QString& body) const { return package(package::tree(build, body)); }
  QString startedNew() const {
    return QStringLiteral("echo new $$ >> '") + marks + QStringLiteral("'\nexec sleep 60\n");
  }
};

// Returns the sentence of the failure, or an empty string when the step went through. A
// VantelError gets a prefix, so it cannot pass for an UpdateFail with the same text. Other
// exceptions go on to the test framework.
QString failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const UpdateFail& f) {
    return f.description();
  } catch (const VantelError& e) {
    return QStringLiteral("autre : ") + e.description();
  }
  return {};
}

TEST(StagedInstall, UnsafeEntriesRefuseTheWholeArchive) {
  Installed installed;
  const QString dest = installed.base + QStringLiteral("/opt/stage");
  const auto withBad = [](const QJsonObject& bad) {
    QJsonArray entries = package::tree(41, QStringLiteral("exit 0\n"), 10);
    // Index 2 lies between the program and the version file: sound entries have already been
    // written when the bad one is met, so a missing `dest` shows that they were removed again.
    entries.insert(2, bad);
    return entries;
  };
  // The last link is read from its own folder: "bin" is entered, the first ".." returns to the
  // root, and the second finds nothing left to remove, so resolve gives none. The hard link is
  // refused although its target is inside the tree.
  const struct {
    const char* name;
    QJsonObject entry;
  } cases[] = {
      {"parent path", package::file(QStringLiteral("../evil"), QStringLiteral("x"))},
      {"parent inside a path", package::file(QStringLiteral("bin/../../evil"), QStringLiteral("x"))},
      {"absolute path", package::file(installed.base + QStringLiteral("/evil"), QStringLiteral("x"))},
      {"hard link", QJsonObject{{"name", "bin/hard"}, {"type", "hardlink"}, {"target", "bin/vantel-studio"}}},
      {"fifo", QJsonObject{{"name", "bin/fifo"}, {"type", "fifo"}}},
      {"device", QJsonObject{{"name", "bin/dev"}, {"type", "chardev"}}},
      {"absolute link", QJsonObject{{"name", "bin/l"}, {"type", "symlink"}, {"target", "/etc/passwd"}}},
      {"link leaving the tree", QJsonObject{{"name", "bin/l"}, {"type", "symlink"}, {"target", "../../evil"}}},
  };
  for (const auto& c : cases) {
    const QString tar = installed.package(withBad(c.entry));
    EXPECT_EQ(failureOf([&] { StagedInstall::unpack(tar, dest); }), unreadable) << c.name;
    EXPECT_FALSE(QFileInfo::exists(dest)) << c.name;
    // These are the places an escape would reach: the absolute entry names "evil" in the prefix,
    // and "../evil" counted from "opt/stage" is "opt/evil".
    EXPECT_FALSE(QFileInfo::exists(installed.base + QStringLiteral("/evil"))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(installed.base + QStringLiteral("/opt/evil"))) << c.name;
  }
  // A file written through a link the archive made just before.
  QJsonArray through = package::tree(41, QStringLiteral("exit 0\n"), 10);
  // This link stays inside the tree and is accepted by itself. The refusal comes from the next
  // entry, whose parent "up" is found among the links already recorded.
  through.append(QJsonObject{{"name", "up"}, {"type", "symlink"}, {"target", "bin"}});
  through.append(package::file(QStringLiteral("up/evil"), QStringLiteral("x")));
  EXPECT_EQ(failureOf([&] { StagedInstall::unpack(installed.package(through), dest); }), unreadable);
  EXPECT_FALSE(QFileInfo::exists(dest));
  // Not an archive at all.
  writeFile(installed.base + QStringLiteral("/junk.tar"), QByteArray(4096, 'j'));
  // Whether opening the file or reading its first header fails, unpack reports the same sentence.
  EXPECT_EQ(failureOf([&] { StagedInstall::unpack(installed.base + QStringLiteral("/junk.tar"), dest); }), unreadable);
}

// A link is judged where it really lands, through the links the archive made before it, not by its text alone.
TEST(StagedInstall, LinksThroughEarlierLinksMayNotLeaveTheTree) {
  Installed installed;
  const QString dest = installed.base + QStringLiteral("/opt/stage");
  const auto link = [](const char* name, const char* target) {
    return QJsonObject{{"name", name}, {"type", "symlink"}, {"target", target}};
  };
  // Each last link looks harmless as text. In the first case "s/.." seems to be the root, but `s`
  // is followed to the root and the ".." then has no folder to leave. In the last case `a` is
  // accepted while "b" counts as a plain folder; making `b` a link to the root afterwards would
  // move `a` above the tree, so the walked folder "b" refuses it.
  const struct {
    const char* name;
    QJsonArray links;
  } refused[] = {
      {"a link to the tree's root, then its parent", {link("s", "."), link("t", "s/..")}},
      {"the same, deeper in the tree", {link("bin/s", ".."), link("bin/t", "s/..")}},
      {"a chain of three", {link("a", "bin"), link("b", "a/.."), link("c", "b/..")}},
      {"a link made later under a folder an earlier link went through", {link("a", "b/c/../.."), link("b", ".")}},
  };
  for (const auto& c : refused) {
    QJsonArray entries = package::tree(41, QStringLiteral("exit 0\n"), 10);
    for (const QJsonValue& l : c.links) entries.append(l);
    EXPECT_EQ(failureOf([&] { StagedInstall::unpack(installed.package(entries), dest); }), unreadable) << c.name;
    EXPECT_FALSE(QFileInfo::exists(dest)) << c.name;
  }
  // Chains that stay inside are kept as they are.
  QJsonArray entries = package::tree(41, QStringLiteral("exit 0\n"), 10);
  entries.append(link("lib/libvantel.so", "libvantel.so.1"));
  entries.append(link("up", "bin"));
  // From "share", ".." gives the root, "up" leads to "bin", the next ".." returns to the root, and
  // "lib" ends inside the tree. The link's text is kept, and the system must resolve it to the
  // same folder.
  entries.append(link("share/lib", "../up/../lib"));
  // Called without failureOf: a refusal here would be an exception that fails the test.
  StagedInstall::unpack(installed.package(entries), dest);
  EXPECT_EQ(QFileInfo(dest + QStringLiteral("/lib/libvantel.so")).canonicalFilePath(),
            QFileInfo(dest + QStringLiteral("/lib/libvantel-padding.so")).canonicalFilePath());
  EXPECT_EQ(QFileInfo(dest + QStringLiteral("/share/lib")).canonicalFilePath(),
            QFileInfo(dest + QStringLiteral("/lib")).canonicalFilePath());
}

TEST(StagedInstall, SoundTreeUnpacksWithItsModesAndLinks) {
  Installed installed;
  const QString dest = installed.base + QStringLiteral("/opt/stage");
  QJsonArray entries = package::tree(41, QStringLiteral("exit 0\n"), 10);
  // Mode 4777 masked with 0755 leaves 0755: the set-user bit and the write bits of group and
  // others go.
  entries.append(package::file(QStringLiteral("bin/setuid"), QStringLiteral("x"), "4777"));
  // The ".gz" name also covers the reading of a compressed package.
  StagedInstall::unpack(installed.package(entries, QStringLiteral("p.tar.gz")), dest);
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/bin/vantel-studio")).isExecutable());
  // The link's text is the bare file name; Qt returns it as an absolute path, hence the full path
  // expected here.
  EXPECT_EQ(QFileInfo(dest + QStringLiteral("/lib/libvantel.so.1")).symLinkTarget(),
            dest + QStringLiteral("/lib/libvantel-padding.so"));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(dest + QStringLiteral("/bin/setuid")).constData(), &st), 0);
  // The mask 07777 keeps the set-user, set-group and sticky bits in the comparison, so one left
  // behind would show.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(StagedInstall, PrepareChecksEachStepAndLeavesTheTreeAlone) {
  Installed installed;
  const QMap<QString, QByteArray> before = contentsOf(installed.layout.tree);
  const QString staging = StagedInstall::stagingPath(installed.layout);
  // Without a given hash the package's own is announced, so the attempt passes the first check and
  // reaches the later ones. The running build is always 40.
  const auto attempt = [&](const QString& package, std::optional<QString> sha = std::nullopt) {
    const QString expected = sha ? *sha : UpdateAnnouncement::sha256Hex(package);
    return failureOf([&] { StagedInstall::prepare(package, expected, 40, installed.layout); });
  };
  // A hash that differs: the package is never opened as an archive, not even one that would be refused.
  QJsonArray evil = package::tree(41, QStringLiteral("exit 0\n"), 10);
  evil.append(package::file(QStringLiteral("../evil"), QStringLiteral("x")));
  const QString evilTar = installed.package(evil);
  // The same package fails here on its hash and, two checks further down, on its content once the
  // hash is right. The different sentences show that the hash is compared first.
  EXPECT_EQ(attempt(evilTar, QString(64, u'0')),
            QStringLiteral("L'empreinte du fichier ne correspond pas à l'annonce."));
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_EQ(attempt(evilTar), unreadable);

  QJsonArray noProgram = package::tree(41, QStringLiteral("exit 0\n"), 10);
  // Index 1 is the program; its "bin" folder stays, so the tree is otherwise complete.
  noProgram.removeAt(1);
  QJsonArray otherApp = package::tree(41, QStringLiteral("exit 0\n"), 10);
  // Build 99 is above 40, which leaves the identifier as the only reason to refuse this package.
  otherApp[2] = package::file(QStringLiteral("share/vantel-studio/version.json"),
                              QStringLiteral(R"({"id": "org.autre.App", "build": 99})"));
  const struct {
    const char* name;
    QJsonArray entries;
    QString text;
  } cases[] = {
      {"no program", noProgram, QStringLiteral("Aucune app dans le fichier téléchargé.")},
      {"same build", package::tree(40, QStringLiteral("exit 0\n"), 10),
       QStringLiteral("Ce n'est pas une version plus récente de Vantel Studio.")},
      {"another application", otherApp, QStringLiteral("Ce n'est pas une version plus récente de Vantel Studio.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attempt(installed.package(c.entries)), c.text) << c.name;
    // These packages unpack well and fail on what the staged tree holds, so this checks that
    // prepare removes the tree it had already staged.
    EXPECT_FALSE(QFileInfo::exists(staging)) << c.name;
  }
  // Root may write whatever the permission bits say, so the refusal can only be seen as another
  // user.
  if (!vantel::test::isRoot()) {
    const QString opt = installed.base + QStringLiteral("/opt");
    QFile::setPermissions(opt, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(attempt(installed.newBuild(41, QStringLiteral("exit 0\n"))),
              QStringLiteral("Le dossier de l'app n'est pas modifiable : installe le paquet à la main."));
    // Write access has to come back before the last attempt below, which expects the same sentence
    // for a different reason, the missing version file.
    QFile::setPermissions(opt, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  EXPECT_EQ(contentsOf(installed.layout.tree), before);
  // The script is written after all the checks, so a refused package leaves none behind.
  EXPECT_TRUE(QDir(installed.layout.tempDir).entryList(QDir::Files).isEmpty());
  // A program run from its build folder, not from an installed tree, is never swapped.
  QFile::remove(installed.layout.tree + QStringLiteral("/share/vantel-studio/version.json"));
  EXPECT_EQ(attempt(installed.newBuild(41, QStringLiteral("exit 0\n"))),
            QStringLiteral("Le dossier de l'app n'est pas modifiable : installe le paquet à la main."));
  EXPECT_FALSE(QFileInfo::exists(staging));
}

// The application folder, where the old version is kept, on a disk that is not plugged in: the update is refused
// naming the disk, an old tree left by a swap cut short waits where it is, and nothing lands in the disk's empty
// folder.
TEST(StagedInstall, TheOldVersionIsNeverKeptInTheEmptyFolderOfADiskNotPluggedIn) {
  Installed installed;
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  installed.layout.appSupport = AppPaths::appSupport();
  const QString tar = installed.newBuild(41, QStringLiteral("exit 0\n"));
  EXPECT_EQ(failureOf([&] { StagedInstall::prepare(tar, UpdateAnnouncement::sha256Hex(tar), 40, installed.layout); }),
            QStringLiteral("Le disque « LIB » où se trouve la mémoire de l'app n'est pas branché : branche-le, puis "
                           "réessaie."));
  // The disk is checked before unpacking, so nothing was staged.
  EXPECT_FALSE(QFileInfo::exists(StagedInstall::stagingPath(installed.layout)));
  const QString aside = StagedInstall::asidePath(installed.layout);
  // A tree under the aside name always counts as an old one; its build number would only serve to
  // name its folder among the kept versions.
  ASSERT_TRUE(writeFile(aside + QStringLiteral("/share/vantel-studio/version.json"),
                        R"({"id": "studio.vantel.VantelStudio", "build": 39})"));
  // cleanLeftovers deletes an old tree that it cannot rename into the kept versions. Asking first
  // whether the support folder may be written to is what spares this one.
  StagedInstall::cleanLeftovers(installed.layout);
  EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/share/vantel-studio/version.json")));
  EXPECT_EQ(disk.written(), QStringList());
}

// Unpacking in a child process that the test stops half-way: by a full disk (a file size limit) or by a kill.
TEST(StagedInstall, InterruptedUnpackLeavesTheTreeAndIsCleanedAtNextStart) {
  Installed installed;
  const QMap<QString, QByteArray> before = contentsOf(installed.layout.tree);
  const QString staging = StagedInstall::stagingPath(installed.layout);
  QJsonArray big = package::tree(41, QStringLiteral("exit 0\n"), 10);
  // 400 million zero bytes compress to a small package, yet unpack slowly enough to be stopped
  // half-way and go far beyond the size limit below.
  big.append(QJsonObject{{"name", "lib/big"}, {"zeros", "400000000"}});
  const QString tar = installed.package(big, QStringLiteral("big.tar.gz"));

  // Disk full: the write fails, the staged tree is removed at once.
  const pid_t full = ::fork();
  // The limit of 1 MiB per file holds for this child alone. With SIGXFSZ ignored, a write past it
  // returns an error instead of ending the process, and unpack sees it as a failed copy.
  if (full == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // A failed expectation in the child would not reach the parent's results, so the verdict
    // travels as the exit status, 0 for the expected sentence and a removed staged tree.
    const QString f = failureOf([&] { StagedInstall::unpack(tar, staging); });
    ::_exit(f == QStringLiteral("La copie de la nouvelle version a échoué.") && !QFileInfo::exists(staging) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(full, &status, 0), full);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Killed mid-unpack: what it left is removed by the next start's clean-up.
  const pid_t killed = ::fork();
  if (killed == 0) {
    failureOf([&] { StagedInstall::unpack(tar, staging); });
    ::_exit(0);
  }
  // Waiting for the first bytes of the big file puts the kill in the middle of the unpacking,
  // after the version file was written.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(staging + QStringLiteral("/lib/big")).size() > 0; }, 60000));
  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  // Had the unpacking ended first, the child would have exited normally; being ended by the signal
  // proves that it was cut short.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(QFileInfo::exists(staging));
  // The leftover reads as build 41, not below the installed 40, so it is removed as an unfinished
  // install and not kept as an old version. With no mark from the script there is no sentence to
  // tell.
  EXPECT_EQ(StagedInstall::cleanLeftovers(installed.layout), std::nullopt);
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_EQ(contentsOf(installed.layout.tree), before);
}

// The script as the update center starts it: it waits for the process to end, then swaps.
struct Swap {
  QProcess app;  // stands in for the application that quits
  explicit Swap(const QString& script) {
    app.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    app.waitForStarted();
    // The script gets the process id it has to wait for, and runs detached because it must outlive
    // the application.
    QProcess::startDetached(QStringLiteral("/bin/sh"), {script, QString::number(app.processId())});
  }
  // Waiting for the end also collects the dead process. Until then it would still answer `kill
  // -0`, and the script would go on waiting.
  void quit() {
    app.kill();
    app.waitForFinished();
  }
};

TEST(StagedInstall, SwapWaitsThenStartsTheNewBuildAndKeepsTheOld) {
  Installed installed;
  const QMap<QString, QByteArray> before = contentsOf(installed.layout.tree);
  const QString tar = installed.newBuild(41, installed.startedNew());
  const QString script = StagedInstall::prepare(tar, UpdateAnnouncement::sha256Hex(tar), 40, installed.layout);
  Swap swap(script);
  // Longer than two of the script's half-second polls, so it has had time to look at the running
  // process.
  QTest::qWait(1200);
  EXPECT_EQ(contentsOf(installed.layout.tree), before);  // nothing moves while the application runs
  swap.quit();
  ASSERT_TRUE(waitUntil([&] { return readFile(installed.marks).startsWith("new "); }, 30000));
  // Deleting itself is the script's last step, after the old tree went to the kept versions, so
  // from here on the result is final.
  ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(script); }, 30000));
  EXPECT_TRUE(readFile(installed.layout.tree + QStringLiteral("/share/vantel-studio/version.json")).contains("41"));
  const QStringList kept =
      QDir(StagedInstall::keptFolder(installed.layout)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(kept.size(), 1);
  // The 40 is the running build given to prepare; the time of the swap follows it.
  EXPECT_TRUE(kept[0].startsWith(QStringLiteral("Vantel Studio-40-"))) << kept[0].toStdString();
  EXPECT_EQ(contentsOf(StagedInstall::keptFolder(installed.layout) + u'/' + kept[0]), before);
  EXPECT_FALSE(QFileInfo::exists(StagedInstall::stagingPath(installed.layout)));
  EXPECT_EQ(StagedInstall::cleanLeftovers(installed.layout), std::nullopt);
}

TEST(StagedInstall, NewBuildThatEndsAtOnceIsRolledBack) {
  Installed installed;
  const QMap<QString, QByteArray> before = contentsOf(installed.layout.tree);
  // Exit status 3 within the watched time makes the script put the old tree back.
  const QString tar =
      installed.newBuild(41, QStringLiteral("echo broken >> '") + installed.marks + QStringLiteral("'\nexit 3\n"));
  const QString script = StagedInstall::prepare(tar, UpdateAnnouncement::sha256Hex(tar), 40, installed.layout);
  Swap swap(script);
  swap.quit();
  // The script writes the mark before it starts the old program again, so once "old" appears the
  // mark is there for cleanLeftovers.
  ASSERT_TRUE(waitUntil([&] { return readFile(installed.marks).contains("old "); }, 30000));
  EXPECT_TRUE(readFile(installed.marks).startsWith("broken"));
  EXPECT_EQ(contentsOf(installed.layout.tree), before);
  EXPECT_EQ(StagedInstall::cleanLeftovers(installed.layout),
            QStringLiteral("La nouvelle version n'a pas démarré : l'ancienne a été remise en place."));
  EXPECT_FALSE(QFileInfo::exists(StagedInstall::stagingPath(installed.layout)));
  EXPECT_EQ(StagedInstall::cleanLeftovers(installed.layout), std::nullopt);  // told once
}

TEST(StagedInstall, MissingStagedTreePutsTheOldBack) {
  Installed installed;
  const QMap<QString, QByteArray> before = contentsOf(installed.layout.tree);
  const QString tar = installed.newBuild(41, installed.startedNew());
  const QString script = StagedInstall::prepare(tar, UpdateAnnouncement::sha256Hex(tar), 40, installed.layout);
  // The script finds no staged tree and starts the old program before any rename, so the installed
  // tree stays in place.
  QDir(StagedInstall::stagingPath(installed.layout)).removeRecursively();
  Swap swap(script);
  swap.quit();
  ASSERT_TRUE(waitUntil([&] { return readFile(installed.marks).startsWith("old "); }, 30000));
  EXPECT_EQ(contentsOf(installed.layout.tree), before);
}

// The script killed at any moment of its swap, with the kept versions on another disk than the tree: the installed
// tree is always the whole old one or the whole new one, never a mix nor nothing; the next start leaves no tree
// aside, and every kept version is whole.
TEST(StagedInstall, ASwapCutShortAtAnyPointLeavesWholeTrees) {
  // A rename from the tree's disk to this memory-backed one fails, so the script has to take the
  // other way: copy under a ".part" name, then rename.
  const auto otherDisk = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vantel-XXXXXX"));
  ASSERT_TRUE(otherDisk->isValid());
  // The short delays fall around the exchange and the start of the new build; 3000 ms lies beyond
  // the 2 seconds of watching, where the old tree is being copied or already kept.
  for (const int delayMs : {0, 3, 8, 15, 30, 60, 120, 250, 500, 1000, 3000}) {
    SCOPED_TRACE(delayMs);
    Installed installed;
    // The other disk is shared by all the rounds, so each delay gets its own support folder and
    // finds no versions kept by an earlier round.
    installed.layout.appSupport = otherDisk->path() + QStringLiteral("/support-%1").arg(delayMs);
    // 1500 small files make the copy and the removal last long enough to be caught part-way.
    for (int i = 0; i < 1500; ++i)
      writeFile(installed.layout.tree + QStringLiteral("/lib/part-%1").arg(i), QByteArray(2000, char('a' + i % 26)));
    const QMap<QString, QByteArray> before = contentsOf(installed.layout.tree);
    const QString tar = installed.newBuild(41, installed.startedNew());
    const QString script = StagedInstall::prepare(tar, UpdateAnnouncement::sha256Hex(tar), 40, installed.layout);
    // Read from the staged tree while it is still there; after the swap the same files are
    // expected at the installed place.
    const QMap<QString, QByteArray> after = contentsOf(StagedInstall::stagingPath(installed.layout));

    // The application has already quit: the swap begins at once, and the kill comes after the delay.
    // Everything the script runs goes with it, as at a power cut.
    QProcess swap;
    // The child leads its own process group, so the kill reaches the shell, its helpers and the
    // started program without touching the test.
    swap.setChildProcessModifier([] { ::setpgid(0, 0); });
    // This number is above the highest process id Linux gives out, so the script's wait ends at
    // its first look.
    swap.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("999999999")});
    ASSERT_TRUE(swap.waitForStarted());
    const pid_t group = pid_t(swap.processId());
    // The negated value goes to kill below, where 1 would address every process the user may
    // signal and 0 the test's own group.
    ASSERT_GT(group, 1);
    QTest::qWait(delayMs);
    ::kill(-group, SIGKILL);
    swap.waitForFinished();

    const QMap<QString, QByteArray> now = contentsOf(installed.layout.tree);
    EXPECT_TRUE(now == before || now == after) << now.size() << " files installed";
    StagedInstall::cleanLeftovers(installed.layout);
    EXPECT_TRUE(contentsOf(installed.layout.tree) == now);
    for (const QString& path :
         {StagedInstall::stagingPath(installed.layout), StagedInstall::asidePath(installed.layout),
          StagedInstall::refusedPath(installed.layout)})
      EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    const QDir kept(StagedInstall::keptFolder(installed.layout));
    // The list may be empty: between disks the clean-up cannot rename an old tree and removes it,
    // so only copies finished by the script remain to be compared.
    for (const QString& name : kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      EXPECT_TRUE(contentsOf(kept.filePath(name)) == before) << name.toStdString();
  }
}

TEST(StagedInstall, ScriptTakesPathsLiterally) {
  StagedInstall::Layout layout;
  // The quote and the `$(...)` would end the string or run a command if pasted as they are. In
  // single quotes only the quote needs care: it closes the string, adds an escaped quote and opens
  // it again.
  layout.tree = QStringLiteral("/opt/l'app $(rm -rf x)/vantel");
  layout.appSupport = QStringLiteral("/home/u/.local/share/Vantel Studio");
  const QString text = StagedInstall::swapScript(layout, 40);
  EXPECT_TRUE(text.startsWith(QStringLiteral("#!/bin/sh\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("OLD='/opt/l'\\''app $(rm -rf x)/vantel'\n")));
  QByteArray out;
  // `-n` makes the shell parse the text without running it, which catches a quoting mistake
  // anywhere in the script.
  EXPECT_EQ(vantel::test::runProgram(QStringLiteral("sh"), {QStringLiteral("-n"), QStringLiteral("-c"), text}, &out), 0)
      << out.toStdString();
}

}  // namespace

namespace {

// A damaged archive (bytes changed, cut or repeated) is unpacked inside its folder or refused whole, never more.
TEST(StagedInstall, MutatedArchivesStayInsideTheirFolder) {
  Installed installed;
  QJsonArray entries = package::tree(41, QStringLiteral("exit 0\n"), 3000);
  entries.append(QJsonObject{{"name", "lib/libvantel.so"}, {"type", "symlink"}, {"target", "libvantel.so.1"}});
  // Uncompressed, so the edits below strike tar headers and data directly.
  const QByteArray sound = readFile(installed.package(entries));
  ASSERT_FALSE(sound.isEmpty());
  const QString dest = installed.base + QStringLiteral("/opt/stage");
  const QString tar = installed.base + QStringLiteral("/mutated.tar");
  // Written once before the listing, so that the file belongs to `before` and does not show up as
  // a stray entry.
  writeFile(tar, sound);
  const auto baseList = [&] {
    return QDir(installed.base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };
  const QStringList before = baseList();
  // The fixed seed repeats the same edits on each run, so a round number in a failure is enough to
  // find it again.
  QRandomGenerator random(114);
  for (int round = 0; round < 300; ++round) {
    QByteArray bytes = sound;
    for (int e = 0, edits = 1 + int(random.bounded(12)); e < edits; ++e) {
      // `at` is at most the last index, and the cut keeps `at + 1` bytes, so the array never
      // becomes empty between edits.
      const int at = int(random.bounded(qMax<qsizetype>(1, bytes.size())));
      switch (random.bounded(3)) {
        case 0: bytes[at] = char(random.bounded(256)); break;
        case 1: bytes.truncate(at + 1); break;
        // Repeats up to 512 bytes, the size of one tar block, taken from a random place; less when
        // that place is near the end.
        default: bytes.insert(at, bytes.mid(int(random.bounded(bytes.size())), 512)); break;
      }
    }
    writeFile(tar, bytes);
    // Both outcomes are allowed, since some edits leave a readable archive. An exception of
    // another type would fail the test.
    try {
      StagedInstall::unpack(tar, dest);
    } catch (const UpdateFail&) {
      EXPECT_FALSE(QFileInfo::exists(dest)) << round;
    }
    // unpack refuses a destination that exists, so a tree from a successful round has to go before
    // the next one.
    QDir(dest).removeRecursively();
    const QStringList beside =
        QDir(installed.base + QStringLiteral("/opt")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ASSERT_EQ(beside, QStringList{QStringLiteral("vantel")}) << round;
    ASSERT_EQ(baseList(), before) << round;
  }
}

}  // namespace
