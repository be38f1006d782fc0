#include "platform/app_paths.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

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
