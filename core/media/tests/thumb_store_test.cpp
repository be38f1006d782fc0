/*
 * Runs the thumbnail store against real files and checks where each picture comes from: the file,
 * memory, the store's own disk files or the desktop's cache. Requests go through ask() and wait(),
 * which turn the store's callback into a value a test can inspect. Counting makers show whether a
 * picture was made again, while Gate holds makers so that the limit on simultaneous work can be
 * observed. Tests that use Gate declare it before the store and OpenAtEnd after it, because
 * destruction runs in reverse order.
 */
#include "core/media/thumb_store.h"

#include "core/media/tests/media_fixtures.h"
#include "platform/async.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <utime.h>

using namespace vantel::test;
using namespace media_test;

namespace {

// `came` tells a request still unanswered from one answered with no picture; `image` is empty in
// both.
struct Answer {
  bool came = false;
  std::optional<QImage> image;
};

// The callback shares ownership of the answer, so a reply that comes after the caller has let go
// still writes to live memory.
std::shared_ptr<Answer> ask(ThumbStore& store, const QString& path) {
  auto a = std::make_shared<Answer>();
  store.image(nullptr, path, [a](std::optional<QImage> image) {
    a->came = true;
    a->image = std::move(image);
  });
  return a;
}

// A timeout records a test failure and returns an empty optional, the same value as for a file
// that cannot be pictured.
std::optional<QImage> wait(ThumbStore& store, const QString& path) {
  auto a = ask(store, path);
  EXPECT_TRUE(waitUntil([&] { return a->came; }));
  return a->image;
}

// Sets both access and modification time to a whole second, which makes the time part of the key
// predictable.
void setTime(const QString& path, time_t seconds) {
  utimbuf t{seconds, seconds};
  utime(QFile::encodeName(path).constData(), &t);
}

// Holds the makers until let go, and notes the order in which they began.
struct Gate {
  std::mutex lock;
  std::condition_variable cv;
  // Passes not yet used. Each maker consumes one, so release(1) lets exactly one go, and a pass
  // given before a maker arrives is kept for it.
  int open = 0;
  QStringList started;
  // The returned maker holds a pointer to this gate, so the gate must outlive the store that uses
  // it.
  ThumbStore::Maker maker() {
    return [this](const QString& path) {
      std::unique_lock g(lock);
      started.append(QFileInfo(path).fileName());
      // Waiting gives up the lock, so other makers can still enter and be noted while this one is
      // held.
      cv.wait(g, [this] { return open > 0; });
      --open;
      QImage image(4, 4, QImage::Format_RGB32);
      image.fill(Qt::green);
      return image;
    };
  }
  void release(int n) {
    std::lock_guard g(lock);
    open += n;
    // Wakes all waiters since n may exceed one; those that find no pass left go back to sleep.
    cv.notify_all();
  }
  int startedCount() {
    std::lock_guard g(lock);
    return int(started.size());
  }
};

// Lets every maker go when the test ends, failed or not, before the store joins its makers.
struct OpenAtEnd {
  Gate& gate;
  // Needs to be declared after the store so that it is destroyed first. 1000 is far more passes
  // than any test here has makers.
  ~OpenAtEnd() { gate.release(1000); }
};

}  // namespace

TEST(ThumbStore, KeyTextAndDiskName) {
  EXPECT_EQ(ThumbStore::keyText("/media/C/A.MOV", 1234, 1700000000.0), "/media/C/A.MOV|1234|1700000000.0");
  EXPECT_EQ(ThumbStore::keyText("/a", 1, 1700000000.25), "/a|1|1700000000.25");
  // Doubles near 1.7e9 lie about 2.4e-7 apart, so decimals past the seventh carry nothing. Whole
  // seconds still keep their ".0".
  EXPECT_EQ(ThumbStore::keyText("/a", 1, 1700000000.123456789), "/a|1|1700000000.1234567");
  // A file that does not exist gets size 0 and time 0.0 rather than an error.
  EXPECT_EQ(ThumbStore::keyText("/nowhere/file"), "/nowhere/file|0|0.0");
  // The accented letter pins the hash to the UTF-8 bytes of the key; another encoding would give
  // another file name.
  const QString key = QStringLiteral("/é|1|2.0");
  EXPECT_EQ(ThumbStore::diskName(key),
            QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex()) + ".jpg");
  const QString file = makeTempDir() + QStringLiteral("/x.jpg");
  writeFile(file, "12345");
  setTime(file, 1600000000);
  EXPECT_EQ(ThumbStore::keyText(file), file + "|5|1600000000.0");
}

TEST(ThumbStore, PicturesFromTheFileThenMemoryThenDisk) {
  const QString card = makeTempDir();
  const QString photo = card + QStringLiteral("/IMG_1.JPG");
  ASSERT_TRUE(makeTurnedJpeg(photo, 800, 400));
  const QString dir = makeTempDir() + QStringLiteral("/Vignettes-cartes");
  ThumbStore store(dir);
  const auto image = wait(store, photo);
  ASSERT_TRUE(image);
  // The 800 × 400 file is seen as 400 × 800; the height sets the scale at 140 / 800, which makes
  // the width 70.
  EXPECT_EQ(image->size(), QSize(70, 140));  // turned upright, fitting 240 × 140
  const QString diskFile = dir + QLatin1Char('/') + ThumbStore::diskName(ThumbStore::keyText(photo));
  EXPECT_TRUE(QFileInfo::exists(diskFile));
  EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*tmp*")}, QDir::Files).isEmpty());

  // Asked again in this run, unchanged: from memory, its disk file not even read.
  std::atomic<int> made = 0;
  // Installed only after the first request, so `made` counts from here. It is atomic because
  // makers run on other threads.
  store.setMaker([&](const QString& p) {
    ++made;
    return ThumbStore::makeThumbnail(p);
  });
  // With the disk file out of the way, a store that had forgotten the picture would have to call
  // the maker, and `made` would not stay 0.
  ASSERT_TRUE(QFile::rename(diskFile, diskFile + QStringLiteral(".away")));
  EXPECT_EQ(wait(store, photo)->size(), QSize(70, 140));
  EXPECT_EQ(made, 0);
  ASSERT_TRUE(QFile::rename(diskFile + QStringLiteral(".away"), diskFile));

  // Changed in this run: pictured again, in a new disk file; the old one stays.
  ASSERT_TRUE(writeJpeg(halves(100, 100), photo));
  // The new content changes the key, and with it the disk name, which is why two files are
  // expected below.
  EXPECT_EQ(wait(store, photo)->size(), QSize(100, 100));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);

  // A new run: the changed file comes from its disk file.
  ThumbStore next(dir);
  // This maker yields a null image, so a wrong call would show both in the count and in the
  // missing picture.
  next.setMaker([&](const QString&) {
    ++made;
    return QImage();
  });
  EXPECT_EQ(wait(next, photo)->size(), QSize(100, 100));
  EXPECT_EQ(made, 1);
  // Repeating the new run checks that reading a disk file leaves it usable for the run after.
  ThumbStore third(dir);
  third.setMaker([&](const QString&) {
    ++made;
    return QImage();
  });
  EXPECT_EQ(wait(third, photo)->size(), QSize(100, 100));
  EXPECT_EQ(made, 1);

  // A disk file that is no image is made again.
  writeFile(dir + QLatin1Char('/') + ThumbStore::diskName(ThumbStore::keyText(photo)), "broken");
  // No maker is set here, so the store's default one has to replace the broken file.
  ThumbStore fourth(dir);
  EXPECT_EQ(wait(fourth, photo)->size(), QSize(100, 100));
  EXPECT_FALSE(QImage(dir + QLatin1Char('/') + ThumbStore::diskName(ThumbStore::keyText(photo))).isNull());
}

TEST(ThumbStore, AnotherCardWithTheSamePathsShowsItsOwnPictures) {
  // Two cards of one camera, in the same reader one after the other: the same paths, other files.
  const QString mount = makeTempDir() + QStringLiteral("/EOS_DIGITAL");
  const QString photo = mount + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG");
  const auto insert = [&](const QImage& picture, time_t when) {
    QDir(mount).removeRecursively();
    QDir().mkpath(QFileInfo(photo).path());
    EXPECT_TRUE(writeJpeg(picture, photo));
    // Comes after the write, which would otherwise stamp the file with the current time.
    setTime(photo, when);
  };
  ThumbStore store(makeTempDir() + QStringLiteral("/Vignettes-cartes"));
  std::atomic<int> made = 0;
  store.setMaker([&](const QString& p) {
    ++made;
    return ThumbStore::makeThumbnail(p);
  });
  struct Card {
    QImage picture;
    time_t when;
    QSize shown;
  };
  // The path is shared, but size and time differ, so each card has its own key. Both pictures fit
  // in 240 × 140 and keep their size.
  const QList<Card> cards{{halves(200, 100), 1700000000, QSize(200, 100)},
                          {halves(100, 100), 1700003600, QSize(100, 100)}};
  for (const Card& card : cards) {
    insert(card.picture, card.when);
    EXPECT_EQ(wait(store, photo)->size(), card.shown);
  }
  EXPECT_EQ(made, 2);
  // The first card again: its own picture, from this run's disk file.
  insert(cards[0].picture, cards[0].when);
  EXPECT_EQ(wait(store, photo)->size(), cards[0].shown);
  EXPECT_EQ(made, 2);
}

TEST(ThumbStore, ClipsRawPhotosAndFilesThatCannotBePictured) {
  const QString card = makeTempDir();
  const QString clip = card + QStringLiteral("/C0001.MP4");
  ASSERT_TRUE(makeClip(clip, 1, QStringLiteral("testsrc"), QStringLiteral("640x360")));
  const QString preview = card + QStringLiteral("/p.jpg");
  ASSERT_TRUE(writeJpeg(halves(600, 400), preview, 95));
  const QString raw = card + QStringLiteral("/DSC_1.NEF");
  ASSERT_TRUE(makeRawWithPreview(raw, preview));
  const QString broken = card + QStringLiteral("/C0002.MP4");
  writeFile(broken, QByteArray(4000, 'q'));
  const QString dir = makeTempDir();
  ThumbStore store(dir);
  // 640 × 360 is limited by its width: 240 / 640 = 0.375, and 360 × 0.375 = 135. The raw file's
  // 600 × 400 preview is limited by its height: 140 / 400 = 0.35 gives 210 × 140.
  EXPECT_EQ(wait(store, clip)->size(), QSize(240, 135));
  EXPECT_EQ(wait(store, raw)->size(), QSize(210, 140));
  EXPECT_FALSE(wait(store, broken));
  EXPECT_FALSE(wait(store, card + QStringLiteral("/missing.JPG")));
  // One file each for the clip and the raw photo: failures leave nothing on disk. They must also
  // give back their place, hence no maker running below.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
  EXPECT_EQ(store.running(), 0);
}

TEST(ThumbStore, SixAtOnceAndTheRestInTurn) {
  const QString card = makeTempDir();
  QStringList files;
  for (int i = 1; i <= 8; ++i) {
    files.append(card + QStringLiteral("/F%1.JPG").arg(i));
    writeFile(files.last(), "not yet an image");
  }
  Gate gate;
  ThumbStore store(makeTempDir());
  store.setMaker(gate.maker());
  OpenAtEnd open{gate};
  QList<std::shared_ptr<Answer>> answers;
  for (const QString& f : files) {
    answers.append(ask(store, f));
    // Its disk lookup ends before the next one is asked, so that the queue's order is the asking order.
    const int asked = int(answers.size());
    ASSERT_TRUE(waitUntil([&] { return store.running() + store.waiting() == asked; }));
  }
  ASSERT_TRUE(waitUntil([&] { return store.running() == 6 && store.waiting() == 2; }));
  // Leaves time for a seventh maker to start wrongly before the count is checked.
  QTest::qWait(100);
  EXPECT_EQ(gate.startedCount(), 6);
  // One pass ends one maker and F7 takes its place, so six still run and only F8 waits.
  gate.release(1);
  ASSERT_TRUE(waitUntil([&] { return gate.startedCount() == 7; }));
  EXPECT_EQ(store.running(), 6);
  EXPECT_EQ(store.waiting(), 1);
  // Seven passes cover the six makers now held and F8, which starts once a place is free.
  gate.release(7);
  ASSERT_TRUE(
      waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a->came; }); }));
  // The first six start side by side and may be noted in any order, so only the two queued ones
  // are compared.
  EXPECT_EQ(gate.started.mid(6), (QStringList{"F7.JPG", "F8.JPG"}));
  EXPECT_EQ(store.running(), 0);
}

// On a computer with few processors the shared pool has as few threads: six pictures of a card that stops
// answering must neither wait for one another there nor hold up the rest of the application's work.
TEST(ThumbStore, SixHeldMakersLeaveTheSharedThreadsToTheRestOnAFourProcessorComputer) {
  QThreadPool& shared = *QThreadPool::globalInstance();
  // The shared pool belongs to the whole process. The destructor puts its limit back even when an
  // ASSERT leaves the test early, so later tests are not held to four threads.
  struct Restore {
    QThreadPool& pool;
    int was;
    ~Restore() { pool.setMaxThreadCount(was); }
  } restore{shared, shared.maxThreadCount()};
  shared.setMaxThreadCount(4);

  const QString card = makeTempDir();
  Gate gate;
  ThumbStore store(makeTempDir());
  store.setMaker(gate.maker());
  OpenAtEnd open{gate};
  QList<std::shared_ptr<Answer>> answers;
  for (int i = 1; i <= ThumbStore::atOnce; ++i) {
    const QString file = card + QStringLiteral("/C%1.MOV").arg(i);
    writeFile(file, "held");
    answers.append(ask(store, file));
  }
  // Six makers must all have begun although the shared pool allows four threads, so they cannot
  // depend on it.
  EXPECT_TRUE(waitUntil([&] { return gate.startedCount() == ThumbStore::atOnce; })) << gate.startedCount();
  bool otherWorkDone = false;
  QObject context;
  Async::run(
      &context, [] {}, [&] { otherWorkDone = true; });
  // No pass has been released yet: this small job has to finish while all six makers are still
  // held.
  EXPECT_TRUE(waitUntil([&] { return otherWorkDone; }));

  gate.release(ThumbStore::atOnce);
  ASSERT_TRUE(
      waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a->came; }); }));
  EXPECT_EQ(store.running(), 0);
}

TEST(ThumbStore, TheDesktopThumbnailIsUsedWhileItIsFresh) {
  const QString card = makeTempDir();
  const QString photo = card + QStringLiteral("/IMG_9.JPG");
  ASSERT_TRUE(writeJpeg(halves(400, 300), photo));
  setTime(photo, 1650000000);
  // The encoded URI serves twice: its MD5 names the desktop's PNG, and its text must stand inside
  // it as Thumb::URI.
  const QByteArray uri = QUrl::fromLocalFile(photo).toEncoded();
  const QString cache =
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails/normal/");
  QDir().mkpath(cache);
  QImage desktop(128, 96, QImage::Format_RGB32);
  desktop.fill(Qt::green);
  desktop.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
  // The same second as the photo's modification time, which is what makes this thumbnail fresh.
  desktop.setText(QStringLiteral("Thumb::MTime"), QStringLiteral("1650000000"));
  const QString png = cache + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                      QStringLiteral(".png");
  ASSERT_TRUE(desktop.save(png));
  ThumbStore store(makeTempDir());
  auto image = wait(store, photo);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(128, 96));
  // Size and colour both identify the source: the photo is red at this corner, and its own
  // thumbnail would be 186 × 140.
  EXPECT_GT(image->pixelColor(5, 5).green(), 200);
  // Made before the file last changed: not used.
  setTime(photo, 1650000100);
  // A new store with an empty directory, so no earlier picture of its own can answer. The photo is
  // then scaled itself: 400 × 140 / 300 is 186.67, cut to 186.
  ThumbStore later(makeTempDir());
  image = wait(later, photo);
  EXPECT_EQ(image->size(), QSize(186, 140));
}
