#include "platform/folder_watcher.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the event loop for ms milliseconds.
void spin(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// Turns the event loop until the count passes `than` or the time is up.
bool spinPast(const int& count, int than, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (count <= than && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return count > than;
}

void write(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

class FolderWatcherTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  int calls = 0;
  std::unique_ptr<FolderWatcher> watch(double latency) {
    return FolderWatcher::create(dir.path(), latency, [this] { ++calls; });
  }
};

TEST_F(FolderWatcherTest, ChangesBeforeItStartedAreNotToldThoseAfterAreOnceAWindow) {
  write(dir.filePath("before.mov"));
  auto w = watch(0.2);
  ASSERT_TRUE(w);
  spin(500);
  EXPECT_EQ(calls, 0);
  write(dir.filePath("after.mov"));
  write(dir.filePath("after2.mov"));
  ASSERT_TRUE(spinPast(calls, 0, 3000));
  spin(500);
  EXPECT_EQ(calls, 1);
}

// A card's files written under the tree, with the event's three-second window: one call a window the writing
// lasted, and one more for the changes read after the last window closed. Written within two seconds: at most two.
TEST_F(FolderWatcherTest, ABurstOfFilesGivesAtMostTwoCalls) {
  QDir(dir.path()).mkpath("JOUR/A001");
  auto w = watch(3.0);
  ASSERT_TRUE(w);
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 2000; ++i) {
    write(dir.filePath(QStringLiteral("JOUR/A001/C%1.MOV").arg(i, 4, 10, QLatin1Char('0'))));
    if (i % 100 == 0) QCoreApplication::processEvents();
  }
  // A busy machine may write slower than a card comes in: the windows it took are allowed for.
  const qint64 wrote = clock.elapsed();
  const int most = 2 + int(wrote / 3000);
  ASSERT_TRUE(spinPast(calls, 0, 8000));
  spin(3500);
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, most) << "written in " << wrote << " ms";
}

// Folders made while it runs are watched too, however deep, and so are folders moved in.
TEST_F(FolderWatcherTest, NewSubFoldersAreWatched) {
  QTemporaryDir outside;
  auto w = watch(0.1);
  ASSERT_TRUE(w);
  ASSERT_TRUE(QDir(dir.path()).mkpath("CARTE/B/C"));
  ASSERT_TRUE(spinPast(calls, 0, 3000));
  spin(300);
  const int afterFolders = calls;
  write(dir.filePath("CARTE/B/C/deep.mov"));
  ASSERT_TRUE(spinPast(calls, afterFolders, 3000)) << "a file in a new sub-folder went unseen";

  ASSERT_TRUE(QDir(outside.path()).mkpath("MOVED/INNER"));
  ASSERT_TRUE(QDir().rename(outside.filePath("MOVED"), dir.filePath("MOVED")));
  ASSERT_TRUE(spinPast(calls, afterFolders + 1, 3000));
  spin(300);
  const int afterMove = calls;
  write(dir.filePath("MOVED/INNER/clip.mov"));
  EXPECT_TRUE(spinPast(calls, afterMove, 3000)) << "a file in a folder moved in went unseen";
}

// A folder renamed inside the tree, or moved from one branch to another, is followed under its new name: a folder
// made in it later, and a file in that one, are seen at once. Then renamed again, and with its own sub-folder.
TEST_F(FolderWatcherTest, RenamedFoldersAreFollowedUnderTheirNewNames) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("JOUR1/A001/CLIP"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("AUTRE"));
  auto w = watch(0.1);
  ASSERT_TRUE(w);
  spin(300);  // the reader has added the folders below
  const auto seen = [&](const QString& folder, const char* what) {
    spin(300);
    const int before = calls;
    ASSERT_TRUE(QDir(dir.path()).mkpath(folder + QStringLiteral("/NEW")));
    ASSERT_TRUE(spinPast(calls, before, 3000)) << what << ": the new folder went unseen";
    spin(300);
    const int afterFolder = calls;
    write(dir.filePath(folder + QStringLiteral("/NEW/clip.mov")));
    ASSERT_TRUE(spinPast(calls, afterFolder, 3000)) << what << ": a file in the new folder went unseen";
    ASSERT_TRUE(QDir(dir.filePath(folder + QStringLiteral("/NEW"))).removeRecursively());
  };
  const struct {
    const char* what;
    const char* from;
    const char* to;
    const char* lookIn;
  } moves[] = {
      {"renamed at the top", "JOUR1", "JOUR-1", "JOUR-1"},
      {"its sub-folder after it", "JOUR-1/A001", "JOUR-1/A002", "JOUR-1/A002/CLIP"},
      {"moved to another branch", "JOUR-1/A002", "AUTRE/A002", "AUTRE/A002/CLIP"},
      {"renamed again", "AUTRE", "AUTRES", "AUTRES/A002"},
  };
  for (const auto& m : moves) {
    spin(300);
    const int before = calls;
    ASSERT_TRUE(QDir(dir.path()).rename(QString::fromUtf8(m.from), QString::fromUtf8(m.to))) << m.what;
    ASSERT_TRUE(spinPast(calls, before, 3000)) << m.what << ": the rename went unseen";
    seen(QString::fromUtf8(m.lookIn), m.what);
  }
}

// Folders named in another charset (Latin-1 « é » from an old archive or a share: bytes that are not UTF-8) are
// watched like the others, found at the start or made while it runs, and so are the folders below them: a sub-project
// of the event so named would otherwise take its new files in unseen.
TEST_F(FolderWatcherTest, FoldersWhoseNamesAreNotUtf8AreWatched) {
  // Taken away by its names' bytes, which QTemporaryDir's own removal cannot reach.
  const std::unique_ptr<QTemporaryDir, vantel::test::RemovedByBytes> tree(new QTemporaryDir);
  ASSERT_TRUE(tree->isValid());
  const QByteArray top = QFile::encodeName(tree->path());
  const auto made = [&](const QByteArray& relative) { return ::mkdir((top + '/' + relative).constData(), 0755) == 0; };
  const auto wrote = [&](const QByteArray& relative) {
    const int fd = ::open((top + '/' + relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "x", 1) == 1;
    return ::close(fd) == 0 && ok;
  };
  ASSERT_TRUE(made("Proj\xe9"));
  ASSERT_TRUE(made("Proj\xe9/Jour 1"));
  auto w = FolderWatcher::create(tree->path(), 0.05, [this] { ++calls; });
  ASSERT_TRUE(w);
  // The reader adds the folders found at the start on its own thread: a file is written until one is told.
  const auto toldOf = [&](const QByteArray& file) {
    QElapsedTimer clock;
    clock.start();
    spin(200);
    const int before = calls;
    while (clock.elapsed() < 20000) {
      if (!wrote(file)) return false;
      if (spinPast(calls, before, 300)) return true;
    }
    return false;
  };
  const struct {
    const char* what;
    QByteArray folder;  // made while it runs; empty: found at the start
    QByteArray file;
  } cases[] = {
      {"found at the start", {}, "Proj\xe9/clip.mov"},
      {"below one found at the start", {}, "Proj\xe9/Jour 1/clip.mov"},
      {"made while it runs", "Caf\xe9", "Caf\xe9/clip.mov"},
      {"made below one so named", "Proj\xe9/Jour\xe9", "Proj\xe9/Jour\xe9/clip.mov"},
  };
  for (const auto& c : cases) {
    if (!c.folder.isEmpty()) {
      spin(200);
      const int before = calls;
      ASSERT_TRUE(made(c.folder)) << c.what;
      ASSERT_TRUE(spinPast(calls, before, 20000)) << c.what << ": the new folder went unseen";
    }
    EXPECT_TRUE(toldOf(c.file)) << c.what << ": a file in it went unseen";
  }
}

// A folder moved out of the tree is no longer part of it: what happens in it afterwards is not told, and a folder
// made in it is not taken for one of the tree.
TEST_F(FolderWatcherTest, AFolderMovedOutOfTheTreeIsLetGo) {
  QTemporaryDir outside;
  ASSERT_TRUE(QDir(dir.path()).mkpath("JOUR1/A001"));
  auto w = watch(0.1);
  ASSERT_TRUE(w);
  spin(300);
  ASSERT_TRUE(QDir().rename(dir.filePath("JOUR1"), outside.filePath("JOUR1")));
  ASSERT_TRUE(spinPast(calls, 0, 3000)) << "the move out went unseen";
  spin(500);
  const int afterMove = calls;
  write(outside.filePath("JOUR1/clip.mov"));
  ASSERT_TRUE(QDir(outside.path()).mkpath("JOUR1/A001/NEW"));
  write(outside.filePath("JOUR1/A001/NEW/clip.mov"));
  spin(800);
  EXPECT_EQ(calls, afterMove) << "changes outside the tree were told";
  // The tree itself is still watched.
  write(dir.filePath("after.mov"));
  EXPECT_TRUE(spinPast(calls, afterMove, 3000));

  // Moved out and a folder of the same name made in its place at once: the new one is the tree's.
  ASSERT_TRUE(QDir(dir.path()).mkpath("JOUR2/A001"));
  spin(300);
  ASSERT_TRUE(QDir().rename(dir.filePath("JOUR2"), outside.filePath("JOUR2")));
  ASSERT_TRUE(QDir(dir.path()).mkpath("JOUR2/B001"));
  spin(500);
  const int afterSwap = calls;
  write(outside.filePath("JOUR2/A001/clip.mov"));
  spin(500);
  EXPECT_EQ(calls, afterSwap) << "the folder moved out is still watched";
  write(dir.filePath("JOUR2/B001/clip.mov"));
  EXPECT_TRUE(spinPast(calls, afterSwap, 3000)) << "the new folder in its place went unseen";
}

TEST_F(FolderWatcherTest, NoWatcherForAFolderThatCannotBeWatchedAndNoCallAfterRelease) {
  EXPECT_FALSE(FolderWatcher::create(dir.filePath("missing"), 0.1, [this] { ++calls; }));
  write(dir.filePath("plain.txt"));
  EXPECT_FALSE(FolderWatcher::create(dir.filePath("plain.txt"), 0.1, [this] { ++calls; })) << "a file is no folder";

  auto w = watch(0.3);
  ASSERT_TRUE(w);
  write(dir.filePath("pending.mov"));  // told in 0.3 s, unless released before
  spin(50);
  w.reset();
  write(dir.filePath("later.mov"));
  spin(800);
  EXPECT_EQ(calls, 0);
}

}  // namespace
