#include "core/media/image_files.h"

#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>

// An image counts as written only once the disk holds its bytes: one the disk does not flush is not written, so it
// is never renamed into place as a thumbnail that a power cut could leave cut part-way.
TEST(ImageFiles, AnImageTheDiskDoesNotFlushIsNotWritten) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  struct Case {
    const char* format;
    bool (*write)(const QImage&, const QString&, int);
  };
  for (const Case& c : {Case{"heic", ImageFiles::writeHeic}, Case{"jpg", ImageFiles::writeJpeg}}) {
    SCOPED_TRACE(c.format);
    const QString kept = root + QStringLiteral("/kept.") + QLatin1String(c.format);
    ASSERT_TRUE(c.write(image, kept, 50));
    EXPECT_EQ(ImageFiles::read(kept, 100).size(), QSize(64, 48));
    const QByteArray refused = QByteArrayLiteral("refused.") + c.format;
    disk.failFlush(refused, EIO);
    EXPECT_FALSE(c.write(image, root + u'/' + QString::fromLatin1(refused), 50));
  }
}
