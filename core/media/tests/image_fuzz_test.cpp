#include "core/media/tests/image_fuzz.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Damaged pictures from a card or a disk from elsewhere: each read gives a picture within the size asked, or none.
TEST(ImageFuzz, DamagedPicturesGiveNoneOrOneWithinTheSizeAsked) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QList<image_fuzz::Seed> all = image_fuzz::seeds(dir.path());
  ASSERT_GE(all.size(), 4);  // each seed reads, or the damage tests nothing
  for (const image_fuzz::Seed& seed : all) {
    const QString path = dir.filePath(QStringLiteral("seed.") + seed.extension);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(seed.bytes);
    f.close();
    EXPECT_FALSE(ImageFiles::read(path, 256).isNull()) << seed.extension.toStdString();
  }
  std::mt19937_64 rng(20270101);
  image_fuzz::Tally tally;
  while (tally.tried < 400) ASSERT_TRUE(image_fuzz::one(rng, all, dir.path(), tally));
  EXPECT_GT(tally.pictures, 0);
  EXPECT_EQ(tally.oversized, 0);
}

}  // namespace
