/*
 * Runs the describer from start to finish on one real image: a JPEG with drawn words is put on a
 * disk, the disk is mounted, and the pass must store a description that search can find. The model
 * reports progress asynchronously, so the test polls the database, then the signal flag, then the
 * describer's status.
 */
#include "app/ai/ai_describer.h"
#include "app/ai/tests/lettered_image.h"
#include "app/root/tests/model_fixture.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// Gives back the result of save(), so the ASSERT_TRUE around it stops the test if no image was
// written.
bool lettered(const QString& path, const QString& words) { return letteredImage(words).save(path, "JPEG", 95); }

TEST_F(ModelTest, TheClipsOfADiskReadThroughAreDescribedAndTheLibraryIsToldAsTheyLand) {
  AppModel& m = startWith([](AppSettings& s) {
    s.aiDescribe = true;
    s.aiOllama = false;
  });
  const QString root = volumeFolder(QStringLiteral("Rushs"), false);
  // The folder and its image must exist before mount(), whose reading of the disk has to find
  // them.
  QDir().mkpath(root + QStringLiteral("/P-Noces/7-PHOTOS"));
  ASSERT_TRUE(lettered(root + QStringLiteral("/P-Noces/7-PHOTOS/IMG_0001.jpg"), QStringLiteral("Château de Vaux")));
  markScanned(QStringLiteral("R1"), root);
  // Whether the screens were told with the description already in the library.
  bool told = false;
  QObject::connect(&m.libraryModel(), &LibraryModel::indexVersionChanged, [&] {
    for (const FileRow& r : m.db()->files(QStringLiteral("R1")))
      if (m.db()->aiDescription(r.identity())) told = true;
  });
  mount(root, QStringLiteral("R1"), 4'000'000'000'000);

  // No heartbeat is waited for: the end of the disk's reading starts the pass.
  std::optional<qint64> photo;
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    const QList<FileRow> files = m.db()->files(QStringLiteral("R1"));
    if (files.isEmpty()) return false;
    // Only one image was written, so the first row is the one to follow.
    photo = files[0].identity();
    return m.db()->aiDescription(*photo).has_value();
  }));
  EXPECT_EQ(m.db()->aiDescription(*photo), QStringLiteral("Texte : Château de Vaux"));
  // The description and the signal are waited for separately, since the stored text alone does not
  // prove that the signal came after it.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return told; }));
  QList<qint64> found;
  for (const FileRow& r : m.db()->search(QStringLiteral("Vaux"))) found << r.identity();
  EXPECT_EQ(found, QList<qint64>{*photo});
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.describer().status() == std::make_pair(1, 1); }));
}

}  // namespace
