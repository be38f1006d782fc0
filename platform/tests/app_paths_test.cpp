#include "platform/app_paths.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

TEST(AppPaths, FoldersLiveUnderTheTestHomeAndAreNamedAfterTheProduct) {
  const QString home = vantel::test::tempHome();
  EXPECT_EQ(AppPaths::appSupport(), home + QStringLiteral("/.local/share/Vantel Studio"));
  EXPECT_EQ(AppPaths::caches(), home + QStringLiteral("/.cache/Vantel Studio"));
  EXPECT_EQ(AppPaths::config(), home + QStringLiteral("/.config/Vantel Studio"));
}

TEST(AppPaths, MountRootsAndSharedFolderCanBeReplacedForTests) {
  qputenv("VANTEL_MOUNT_ROOTS", "/a:/b");
  qputenv("VANTEL_SHARED_FOLDER", "/x/Partage");
  EXPECT_EQ(AppPaths::mountRoots(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
  EXPECT_EQ(AppPaths::sharedFolder(), QStringLiteral("/x/Partage"));
  qunsetenv("VANTEL_MOUNT_ROOTS");
  qunsetenv("VANTEL_SHARED_FOLDER");
  EXPECT_TRUE(AppPaths::mountRoots().contains(QStringLiteral("/media")));
}

// Every screen asks this of a disk's root: the same path must get the same answer however it or the root is spelt.
TEST(AppPaths, APathIsUnderAMountRootAloneInsideItHoweverBothAreSpelt) {
  const QStringList roots{QStringLiteral("/media/u/"), QStringLiteral("/mnt")};
  const std::pair<const char*, bool> cases[] = {
      {"/media/u/CARTE", true},          // root given with a final "/"
      {"/media/u/CARTE/", true},         // path with one
      {"/media/u/CARTE/DCIM/..", true},  // ".." that stays inside
      {"/media/u/../u/CARTE", true},     // ".." that comes back in
      {"/media/u/CARTE/../..", false},   // ".." that climbs out to the root's parent
      {"/media/u/../../etc", false},     // ".." that climbs out of it
      {"/media/u", false},               // the root itself is no disk
      {"/media/u/", false},              // nor with a final "/"
      {"/media/u/CARTE/..", false},      // nor reached through ".."
      {"/media/u2/CARTE", false},        // a sibling sharing the root's prefix
      {"/media/u2", false},              //
      {"/mnt/SAUVEGARDE", true},         // the second root
      {"media/u/CARTE", false},          // a relative path
      {"./media/u/CARTE", false},        //
      {"", false},                       //
      {"/home/u/Vidéos", false},         // elsewhere
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(AppPaths::isUnderRoots(QString::fromUtf8(path), roots), expected) << path;
  // An empty, "/" or relative root holds nothing rather than everything.
  for (const char* root : {"", "/", "//", "media"}) {
    EXPECT_FALSE(AppPaths::isUnderRoots(QStringLiteral("/media/u/CARTE"), {QString::fromUtf8(root)})) << root;
    EXPECT_FALSE(AppPaths::isUnderRoots(QStringLiteral("media/CARTE"), {QString::fromUtf8(root)})) << root;
  }
  qputenv("VANTEL_MOUNT_ROOTS", "/v1/:/v2");
  EXPECT_TRUE(AppPaths::underMountRoots(QStringLiteral("/v1/X")));
  EXPECT_TRUE(AppPaths::underMountRoots(QStringLiteral("/v2/Y/../X")));
  EXPECT_FALSE(AppPaths::underMountRoots(QStringLiteral("/v1")));
  EXPECT_FALSE(AppPaths::underMountRoots(QStringLiteral("/v10/X")));
  qunsetenv("VANTEL_MOUNT_ROOTS");
}

// Another user's folder in a place every user writes would lock this one out: the links go to the user's own.
TEST(AppPaths, TheSharedLinksGoToAFolderOfTheUsersOwn) {
  const QString home = vantel::test::tempHome();
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const QString session = home + QStringLiteral("/run-user");
  ASSERT_TRUE(QDir().mkpath(session));
  const std::pair<QByteArray, QString> cases[] = {
      {session.toUtf8(), session},
      {session.toUtf8() + "/", session},
      {QByteArray(), AppPaths::appSupport()},
      {"relative/run", AppPaths::appSupport()},
      {(home + QStringLiteral("/absent")).toUtf8(), AppPaths::appSupport()},
  };
  for (const auto& [value, expected] : cases) {
    qputenv("XDG_RUNTIME_DIR", value);
    EXPECT_EQ(AppPaths::sharedFolder(), expected) << value.constData();
    EXPECT_FALSE(AppPaths::sharedFolder().startsWith(QStringLiteral("/var/tmp")));
  }
  if (runtime.isNull())
    qunsetenv("XDG_RUNTIME_DIR");
  else
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// The application folder put on an external disk by a link or by the data folder's variable: a disk not plugged in is
// named, so that nothing is made in its place; a disk that is there, or a home kept under a mount root, is not.
TEST(AppPaths, TheExternalDiskAFolderIsOnIsNamedWhenItIsNotPluggedIn) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("disques"));
  const QString media = base + QStringLiteral("/media");
  ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("/LIB")));  // the disk's folder, left with nothing mounted on it
  ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/home/.local/share/Vantel Studio")));
  ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/liens/a")));
  ASSERT_TRUE(QFile::link(media + QStringLiteral("/LIB/Vantel Studio"), base + QStringLiteral("/liens/lib")));
  ASSERT_TRUE(QFile::link(media + QStringLiteral("/PARTI/Vantel"), base + QStringLiteral("/liens/parti")));
  ASSERT_TRUE(QFile::link(media + QStringLiteral("/LIB"), base + QStringLiteral("/liens/a/share")));
  const QByteArray home = qgetenv("HOME");
  qputenv("VANTEL_MOUNT_ROOTS", media.toUtf8());
  const struct {
    const char* name;
    QString folder;
    QString home;
    std::optional<QString> absent;
  } cases[] = {
      {"in the home", base + QStringLiteral("/home/.local/share/Vantel Studio"), {}, std::nullopt},
      {"linked to a disk's empty folder", base + QStringLiteral("/liens/lib"), {}, QStringLiteral("LIB")},
      {"linked to a disk whose folder is gone", base + QStringLiteral("/liens/parti"), {}, QStringLiteral("PARTI")},
      {"below a linked folder", base + QStringLiteral("/liens/a/share/Vantel Studio"), {}, QStringLiteral("LIB")},
      {"named there by the data folder's variable",
       media + QStringLiteral("/AUTRE/share/Vantel Studio"),
       {},
       QStringLiteral("AUTRE")},
      {"in a home kept on that disk's folder", media + QStringLiteral("/LIB/u/.local/share/Vantel Studio"),
       media + QStringLiteral("/LIB/u"), std::nullopt},
      {"in a hidden folder there, which is no disk",
       media + QStringLiteral("/.local/share/Vantel Studio"),
       {},
       std::nullopt},
  };
  for (const auto& c : cases) {
    if (!c.home.isEmpty()) qputenv("HOME", c.home.toUtf8());
    EXPECT_EQ(AppPaths::absentDisk(c.folder), c.absent) << c.name;
    qputenv("HOME", home);
  }
  // A disk that is there: a file system of its own on the disk's folder.
  struct stat dev {
  }, shm{};
  if (::stat("/dev", &dev) == 0 && ::stat("/dev/shm", &shm) == 0 && dev.st_dev != shm.st_dev) {
    qputenv("VANTEL_MOUNT_ROOTS", "/dev");
    EXPECT_EQ(AppPaths::absentDisk(QStringLiteral("/dev/shm/Vantel Studio")), std::nullopt);
  }
  qunsetenv("VANTEL_MOUNT_ROOTS");
  // No external disk at all.
  EXPECT_EQ(AppPaths::absentDisk(base + QStringLiteral("/home/.local/share/Vantel Studio")), std::nullopt);
}
