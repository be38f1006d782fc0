#include "platform/app_paths.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(AppPaths::sharedFolder(), QStringLiteral("/var/tmp"));
}
