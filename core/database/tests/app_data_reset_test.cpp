/*
 * Checks how the application folder starts over: a request is a small file left in that folder,
 * and performIfRequested() later moves the contents into a dated folder beside the kept entries
 * and returns its path. The tests pass the time in and then list the folders, so both the name of
 * the dated folder and what lies in it can be compared exactly. The request has to exist before
 * performIfRequested() is called, otherwise nothing moves.
 */
#include "core/database/app_data_reset.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// A fixed time makes the folder name predictable: "Anciennes données 2026-12-26_1405".
const QDateTime kNow(QDate(2026, 12, 26), QTime(14, 5));

// Hidden entries are listed too, otherwise ".cache-cachee" could be left behind unnoticed. The
// sort goes by character code, so the expected lists put the dot first, then capitals, then small
// letters. A folder that does not exist also gives an empty list.
QStringList entries(const QString& dir) {
  QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

}  // namespace

TEST(AppDataReset, RequestMakesTheFolderAndTheFile) {
  const QString folder = vantel::test::makeTempDir() + QStringLiteral("/a/Vantel Studio");
  EXPECT_FALSE(AppDataReset::isRequested(folder));
  AppDataReset::request(folder);
  EXPECT_TRUE(AppDataReset::isRequested(folder));
  EXPECT_EQ(vantel::test::readFile(folder + QStringLiteral("/recommencer-a-zero.json")), QByteArray("{}"));
}

// The application folder on a disk that is not plugged in: the request is refused with the disk's name, and one
// found in the disk's empty folder (left by an older version) starts nothing over there.
TEST(AppDataReset, NothingStartsOverInTheEmptyFolderOfADiskNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  const QString folder = AppPaths::appSupport();
  try {
    AppDataReset::request(folder);
    ADD_FAILURE() << "request made";
  } catch (const VantelError& e) {
    EXPECT_EQ(e.description(),
              QStringLiteral("le disque « LIB » où se trouve la mémoire de l'app n'est pas branché, branche-le."));
  }
  EXPECT_EQ(entries(disk.diskFolder()), QStringList());
  // Written by hand, because request() refuses to make it here.
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/recommencer-a-zero.json"), "{}"));
  EXPECT_FALSE(AppDataReset::performIfRequested(folder, kNow));
  EXPECT_EQ(entries(disk.diskFolder()), QStringList{QStringLiteral("recommencer-a-zero.json")});
}

TEST(AppDataReset, WithoutARequestNothingMoves) {
  const QString folder = vantel::test::makeTempDir();
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/vantel.sqlite"), "x"));
  EXPECT_FALSE(AppDataReset::performIfRequested(folder, kNow));
  EXPECT_EQ(entries(folder), QStringList{QStringLiteral("vantel.sqlite")});
}

TEST(AppDataReset, EverythingButTheKeptEntriesMovesIntoOneDatedFolder) {
  const QString folder = vantel::test::makeTempDir();
  for (const char* f :
       {"vantel.sqlite", ".cache-cachee", "Thumbnails/a.heic", "Sauvegardes de la mémoire/v1.sqlite", "erreurs.log"})
    ASSERT_TRUE(vantel::test::writeFile(folder + u'/' + QString::fromUtf8(f), "x"));
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/recommencer-a-zero.json"), ""));  // content not read
  const std::optional<QString> aside = AppDataReset::performIfRequested(folder, kNow);
  ASSERT_TRUE(aside);
  const QString name = QStringLiteral("Anciennes données ") + kNow.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
  EXPECT_EQ(*aside, folder + u'/' + name);
  // The request file is in neither folder afterwards: it is used up, so the next start does not
  // reset again.
  EXPECT_EQ(entries(folder), (QStringList{name, QStringLiteral("Sauvegardes de la mémoire")}));
  EXPECT_EQ(entries(*aside), (QStringList{QStringLiteral(".cache-cachee"), QStringLiteral("Thumbnails"),
                                          QStringLiteral("erreurs.log"), QStringLiteral("vantel.sqlite")}));
  EXPECT_TRUE(QFile::exists(*aside + QStringLiteral("/Thumbnails/a.heic")));

  // A second reset in the same minute: "_2" beside the first, never inside it.
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/vantel.sqlite"), "y"));
  AppDataReset::request(folder);
  const std::optional<QString> second = AppDataReset::performIfRequested(folder, kNow);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, folder + u'/' + name + QStringLiteral("_2"));
  EXPECT_EQ(entries(*second), QStringList{QStringLiteral("vantel.sqlite")});
  EXPECT_EQ(entries(folder),
            (QStringList{name, name + QStringLiteral("_2"), QStringLiteral("Sauvegardes de la mémoire")}));
  // Still the four entries of the first reset: the second one added nothing to that folder and
  // took nothing out.
  EXPECT_EQ(entries(*aside).size(), 4);
}

// With nothing to move, a reset that was requested still returns a folder, an empty one. A result
// of nullopt is thus kept for the case where no request was found.
TEST(AppDataReset, OnlyTheRequestAndTheCopiesGiveAnEmptyAsideFolder) {
  const QString folder = vantel::test::makeTempDir();
  QDir().mkpath(folder + QStringLiteral("/Sauvegardes de la mémoire"));
  AppDataReset::request(folder);
  const std::optional<QString> aside = AppDataReset::performIfRequested(folder, kNow);
  ASSERT_TRUE(aside);
  EXPECT_TRUE(entries(*aside).isEmpty());
  EXPECT_FALSE(AppDataReset::isRequested(folder));
}
