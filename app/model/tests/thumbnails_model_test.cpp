/*
 * Checks that the thumbnails model puts its cache under the application folder, and that a scan
 * sees a photo as lacking an image until it has made one from a real JPEG on disk.
 */
#include "app/model/thumbnails_model.h"

#include "core/database/app_database.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QImageWriter>

using namespace vantel::test;

TEST(ThumbnailsModel, TheScanMakesThumbnailsInTheApplicationFolder) {
  ThumbnailsModel model;
  EXPECT_EQ(model.generator()->cacheDir(), AppDatabase::appSupport() + QStringLiteral("/Thumbnails"));
  const auto scan = model.scanThumbnails();
  const QString disk = makeTempDir();
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(QImageWriter(disk + QStringLiteral("/IMG_1.JPG"), "jpeg").write(image));

  FileRecord photo;
  photo.id = 12;
  photo.volumeUUID = QStringLiteral("net:nas/Share");
  photo.relativePath = QStringLiteral("IMG_1.JPG");
  photo.kind = MediaKind::photo;
  EXPECT_FALSE(scan->hasImage(photo));
  scan->make(photo, disk + QStringLiteral("/IMG_1.JPG"));
  EXPECT_TRUE(scan->hasImage(photo));
  // The slash in the volume id is written %2F, so the name adds no folder level; 12 is the
  // record's id.
  EXPECT_TRUE(QFileInfo::exists(model.generator()->cacheDir() + QStringLiteral("/net:nas%2FShare_12_0.heic")));

  // Sound and sidecar files never need a picture: the scan does not ask for one.
  FileRecord sidecar = photo;
  // Nothing was made for id 13, so the true below comes from the kind alone.
  sidecar.id = 13;
  sidecar.kind = MediaKind::sidecar;
  EXPECT_TRUE(scan->hasImage(sidecar));
}
