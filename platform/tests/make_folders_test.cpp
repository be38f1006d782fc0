#include "platform/file_io.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>

// Folders made for a copy stay below the disk's root: a disk pulled out leaves its mount point, which must not come
// back as a folder of the computer's own disk with the copy in it.
TEST(MakeFoldersBelow, MakesWhatIsMissingBelowTheRootAndNeverTheRoot) {
  struct Case {
    const char* name;
    bool rootThere;
    QString root;    // relative to the temporary folder, as the caller gives it
    QString folder;  // relative to the temporary folder
    int error;       // 0: made
  } cases[] = {
      {"below a root that is there", true, "DISK", "DISK/P/2-RUSHS/J1", 0},
      {"the root given with a final slash", true, "DISK/", "DISK/P/J1", 0},
      {"a folder already there", true, "DISK", "DISK", 0},
      {"below a root that is gone", false, "DISK", "DISK/P/2-RUSHS/J1", ENOENT},
      {"just below a root that is gone", false, "DISK", "DISK/P", ENOENT},
      {"a path beside the root is made as before", false, "DISK", "OTHER/P", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString base = vantel::test::makeTempDir(QStringLiteral("folders"));
    if (c.rootThere) {
      ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/DISK")));
    }
    const QString folder = base + u'/' + c.folder;
    int error = 0;
    try {
      FileIO::makeFoldersBelow(base + u'/' + c.root, folder);
    } catch (const FileError& e) {
      error = e.code();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(QFileInfo(folder).isDir(), c.error == 0);
    if (!c.rootThere && c.error != 0) {
      EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/DISK"))) << "the root was made again";
    }
  }
}
