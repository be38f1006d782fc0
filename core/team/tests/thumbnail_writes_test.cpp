#include "core/team/thumbnail_writes.h"

#include "platform/file_io.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

using TeamLibrary::ThumbnailWrites;

// Every entry of the folder, hidden ones too, as "name=bytes" or "name/" for a folder, in name order.
std::string listing(const QString& folder) {
  QStringList out;
  const QDir dir(folder);
  for (const QFileInfo& f :
       dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    if (f.isDir()) {
      out << f.fileName() + u'/';
      continue;
    }
    QFile file(f.filePath());
    out << f.fileName() + u'=' + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("?"));
  }
  return out.join(u' ').toStdString();
}

void put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Until the commit the folder holds only what was there and nameless temporaries; the commit puts the last picture
// written of each name in place, replacing an older one; what an undo or an end without commit forgets leaves nothing.
TEST(ThumbnailWrites, OnlyACommitPutsPicturesInPlaceTheLastOfEachName) {
  struct Case {
    const char* name;
    // After writing "a", "b" and "a" again: an undo to that mark, if any, then a commit or not.
    std::optional<int> undoTo;
    bool commit;
    std::string after;
  };
  const Case cases[] = {
      {"commit", std::nullopt, true, "a=a2 b=b1 old=old"},
      {"undo the last write", 2, true, "a=a1 b=b1 old=old"},
      {"undo all", 0, true, "old=old"},
      {"gone without commit", std::nullopt, false, "old=old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/vignettes");  // made by the first write
    {
      ThumbnailWrites writes(folder);
      EXPECT_FALSE(writes.exists(QStringLiteral("a")));
      writes.write(QStringLiteral("a"), "a1");
      put(folder + QStringLiteral("/old"), "old");
      writes.write(QStringLiteral("b"), "b1");
      writes.write(QStringLiteral("a"), "a2");
      EXPECT_TRUE(writes.exists(QStringLiteral("a")));
      EXPECT_TRUE(writes.exists(QStringLiteral("old")));
      EXPECT_EQ(QDir(folder).entryList(QDir::Files).join(u' ').toStdString(), "old");  // the hidden temporaries
      if (c.undoTo) {
        writes.undoTo(*c.undoTo);
        EXPECT_EQ(writes.exists(QStringLiteral("b")), *c.undoTo >= 2);
      }
      if (c.commit) {
        EXPECT_TRUE(writes.commit().isEmpty());
      }
    }
    EXPECT_EQ(listing(folder), c.after);
  }
}

// A name taken by a folder is refused with the write, not after the commit, and leaves no temporary behind.
TEST(ThumbnailWrites, ANameTakenByAFolderIsRefusedAtTheWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a")));
  ThumbnailWrites writes(dir.path());
  EXPECT_THROW(writes.write(QStringLiteral("a"), "a1"), FileError);
  writes.write(QStringLiteral("b"), "b1");
  EXPECT_TRUE(writes.commit().isEmpty());
  EXPECT_EQ(listing(dir.path()), "a/ b=b1");
}

// A picture is in place only once the disk holds its bytes and its name: one whose bytes the disk does not flush is
// never renamed in, where a power cut would leave it cut for good, and one whose folder the disk does not flush is
// not said to be in place.
TEST(ThumbnailWrites, APictureTheDiskDoesNotFlushIsNotSaidInPlace) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  struct Case {
    const char* name;
    bool refuseFile;  // else the folder
    std::string failed;
    std::string after;
  };
  const Case cases[] = {
      {"the picture's bytes", true, "a", "b=b1"},
      {"the folder after the renames", false, "a b", "a=a1 b=b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
    vantel::test::FaultyDisk disk(root);
    ASSERT_TRUE(disk.mount());
    const QString folder = root + QStringLiteral("/vignettes");
    ThumbnailWrites writes(folder);
    writes.write(QStringLiteral("a"), "a1");
    if (c.refuseFile) {
      const QStringList temporaries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
      ASSERT_EQ(temporaries.size(), 1);
      disk.failFlush(temporaries.first().toUtf8(), EIO);
    } else {
      disk.failFlush("vignettes", EIO);
    }
    writes.write(QStringLiteral("b"), "b1");
    EXPECT_EQ(writes.commit().join(u' ').toStdString(), c.failed);
    EXPECT_EQ(listing(folder), c.after);
  }
}

}  // namespace
