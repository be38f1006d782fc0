/*
 * Imports cards with real media on them and checks that the thumbnails are made once the copy is
 * over. The fixture puts its own generator among the controller's services; a test enqueues a
 * card, settles, then looks up each indexed file in that generator's cache. Settling must come
 * first, since the pictures are made on the global thread pool after the import.
 */
#include "app/import/tests/import_fixture.h"

#include "core/media/image_files.h"
#include "core/media/tests/media_fixtures.h"
#include "core/media/thumbnail_generator.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");

// exiftool is left unset here; the photo test brings its own generator.
inline std::shared_ptr<const ThumbnailGenerator> generatorIn(const QString& thumbs) {
  ThumbnailGenerator::Tools tools;
  tools.ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
  tools.ffprobe = QStringLiteral("/usr/bin/ffprobe");
  return std::make_shared<const ThumbnailGenerator>(thumbs, tools);
}

// One work disk, and the library thumbnails' generator in the application's place.
struct ThumbFixture {
  // Members are initialised in this order, and several read earlier ones: folder gives thumbs,
  // thumbs the generator, parts the opened version. The controller stays last because services()
  // reads parts and asked while it is being built, and so it is also destroyed first.
  FreshAppFolder fresh;
  QString folder = makeTempDir(QStringLiteral("import"));
  QString workRoot = folder + QStringLiteral("/TRAVAIL");
  QString thumbs = folder + QStringLiteral("/Thumbnails");
  std::shared_ptr<const ThumbnailGenerator> generator = generatorIn(thumbs);
  ImportParts parts;
  // Read as soon as the library exists, so indexBumps() counts only what happens afterwards.
  int openedVersion = parts.library.indexVersion();
  Asked asked;
  EditingApps noApps;
  Recorder recorder;
  ImportController controller{parts.with(noApps), services()};

  ThumbFixture() {
    mountRootsAt({folder});
    AppSettings s;
    s.workDisks = {{QStringLiteral("UUID-TRAVAIL"), QString()}};
    s.notifyProgress = false;
    parts.settings.setSettings(s);
    parts.disks.setVolumes({disk(QStringLiteral("UUID-TRAVAIL"), QStringLiteral("TRAVAIL"), workRoot)});
  }
  ImportController::Services services() {
    ImportController::Services s = plannerServices(parts, asked);
    s.thumbnails = [this] { return generator; };  // read when the import asks, so a test may swap it
    return s;
  }
  const std::shared_ptr<AppDatabase>& db() const { return parts.library.db(); }
  int indexBumps() const { return parts.library.indexVersion() - openedVersion; }

  // The import's worker and the thumbnails' have returned.
  bool settle() {
    // The order matters: the import starts the thumbnail work, so an idle pool means nothing until
    // the import's worker has returned. Events are then processed to deliver what the workers
    // posted to this thread. The result tells only whether the import ended in time.
    const bool done = waitFor([this] { return controller.workers() == 0; });
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return done;
  }
};

}  // namespace

TEST(ImportThumbnails, AnImportEndsWithItsClipsPictured) {
  ThumbFixture f;
  CardOptions options;
  options.volumeName = QStringLiteral("A7V");
  const FixtureCard card = makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options);
  // Real clips in place of the fixture's bytes; the first one broken, so that its failure is only logged.
  QStringList clips;
  for (const FixtureFile& file : card.files)
    if (file.relativePath.endsWith(QStringLiteral(".MP4"))) clips << card.root + u'/' + file.relativePath;
  ASSERT_EQ(clips.size(), 2);
  // Sorted so that "first" and "second" depend on the names, not on the order in which the card
  // lists its files.
  clips.sort();
  ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                       {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=2", "-pix_fmt",
                        "yuv420p", clips[1]}),
            0);
  // Still copied and indexed like any file, but ffprobe cannot read it.
  writeFile(clips[0], QByteArray(3000, 'x'));
  // Detected only now, after the clips were replaced, so that the card is read with its final
  // contents.
  const DetectedCard detected = detect(card.root);
  const auto entry = entryFor(detected, project, false, QStringLiteral("A001"));
  ASSERT_TRUE(f.controller.enqueue(detected, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());

  const QList<FileRow> rows = f.db()->files(QStringLiteral("UUID-TRAVAIL"));
  ASSERT_EQ(rows.size(), 2);
  int pictured = 0;
  for (const FileRow& row : rows) {
    const auto thumb = f.generator->cached(row, 0);
    // Matched by file name, because the copy's path in the project differs from its path on the
    // card.
    if (row.file.relativePath.endsWith(QFileInfo(clips[1]).fileName())) {
      ASSERT_TRUE(thumb) << row.file.relativePath.toStdString();
      // The cached name joins the disk's UUID, the row's id and the 0 passed to cached().
      EXPECT_EQ(QFileInfo(*thumb).completeBaseName(), QStringLiteral("UUID-TRAVAIL_%1_0").arg(*row.file.id));
      // The 320-pixel clip is reduced to 256 wide.
      EXPECT_EQ(ImageFiles::read(*thumb, 1000).width(), 256);
      ++pictured;
    } else {
      EXPECT_FALSE(thumb);
    }
  }
  EXPECT_EQ(pictured, 1);
  // A broken clip does not stop the second bump, and the pictures share one bump.
  EXPECT_EQ(f.indexBumps(), 2);  // the import's own, then the thumbnails'
  const QString log = QString::fromUtf8(readFile(AppPaths::appSupport() + QStringLiteral("/erreurs.log")));
  EXPECT_TRUE(log.contains(QStringLiteral("Vignette après import ") + project + QStringLiteral("/2-RUSHS/")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QFileInfo(clips[0]).fileName() + QStringLiteral(" : ffprobe a échoué (")))
      << log.toStdString();
}

// The photos an import pictures by their embedded preview share one exiftool, whatever their number.
TEST(ImportThumbnails, ThePhotosOfAnImportArePicturedThroughOneExifTool) {
  ThumbFixture f;
  const QString tools = makeTempDir(QStringLiteral("tools"));
  const QString starts = tools + QStringLiteral("/starts");
  ThumbnailGenerator::Tools t;
  // A wrapper that notes each start, then hands over to the real exiftool; exec keeps the same
  // process, so its pipes still reach the caller.
  t.exiftool = media_test::script(tools, QStringLiteral("exiftool"),
                                  "echo start >> '" + starts.toUtf8() + "'\nexec /usr/bin/exiftool \"$@\"");
  // Swapped before the import asks for it. With only exiftool set, the pictures have to come from
  // the embedded previews.
  f.generator = std::make_shared<const ThumbnailGenerator>(f.thumbs, t);
  CardOptions options;
  options.clips = 0;
  options.photos = 4;
  const FixtureCard card = makeCard(CardFamily::canonDcim, f.folder + QStringLiteral("/cartes"), options);
  // Each single photo turned into a raw no image reader opens, its preview a real JPEG.
  const QString preview = tools + QStringLiteral("/preview.jpg");
  ASSERT_TRUE(media_test::writeJpeg(media_test::halves(1024, 768), preview));
  QStringList raws;
  for (const FixtureFile& file : card.files) {
    const QString path = card.root + u'/' + file.relativePath;
    // Skips a JPEG that has a raw beside it: for "X.JPG", chopping four characters and adding
    // ".CR2" gives the sibling to look for.
    if (!file.relativePath.endsWith(QStringLiteral(".JPG")) || QFileInfo::exists(path.chopped(4) + ".CR2")) continue;
    ASSERT_TRUE(QFile::remove(path));
    // Written at the same path, so the raw keeps its .JPG name and the card's layout does not
    // change.
    ASSERT_TRUE(media_test::makeRawWithPreview(path, preview));
    raws << QFileInfo(path).fileName();
  }
  ASSERT_EQ(raws.size(), 4);
  const DetectedCard detected = detect(card.root);
  ASSERT_TRUE(f.controller.enqueue(detected, entryFor(detected, project, false, QStringLiteral("A001"))))
      << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());

  int pictured = 0;
  for (const FileRow& row : f.db()->files(QStringLiteral("UUID-TRAVAIL")))
    if (raws.contains(QFileInfo(row.file.relativePath).fileName())) {
      const auto thumb = f.generator->cached(row, 0);
      ASSERT_TRUE(thumb) << row.file.relativePath.toStdString();
      // The 1024 x 768 preview reduced to 256 wide: 768 * 256 / 1024 = 192.
      EXPECT_EQ(ImageFiles::read(*thumb, 1000).size(), QSize(256, 192));
      ++pictured;
    }
  // Without this count, a loop that matched no row would pass.
  EXPECT_EQ(pictured, 4);
  // One line in the file for four photos: a process for each photo would have left four.
  EXPECT_EQ(QString::fromUtf8(readFile(starts)).count(QStringLiteral("start")), 1);
}
