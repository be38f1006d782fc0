// The project folder on the work disk as the import screens see it: its index, the files of a card it already
// holds, the folders it offers, the import base, and the keywords of a card.
#include "app/import/tests/intake_fixture.h"
#include "core/ingest/auto_keywords.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace intake_test;
using namespace vantel::test;

namespace {

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir(QStringLiteral("travail"));
    project = root + QStringLiteral("/FORE");
    QDir().mkpath(project);
    in.model.setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), root));
    in.model.cards.setSelectedProject(QStringLiteral("FORE"));
    in.c().setClock([this] { return clock; });
  }
  CardIntakeController& c() { return in.c(); }
  QHash<QString, QString> found(const DetectedCard& card) {
    return CardIntakeController::foundFrom(c().foundInputs(card));
  }

  Intake in;
  QString root, project;
  QDateTime clock = QDateTime(QDate(2025, 3, 1), QTime(12, 0), QTimeZone::utc());
};

TEST_F(ProjectTest, IndexIsBuiltInTheBackgroundOnceAndThenReused) {
  writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/C0001.MP4"), "12345");
  EXPECT_FALSE(c().projectIndex(QStringLiteral("FORE"), false));  // first look: nothing yet
  for (int i = 0; i < 20; ++i) c().projectIndex(QStringLiteral("FORE"), false);
  EXPECT_EQ(c().indexing(), QSet<QString>{project});
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 1; }));
  settle();
  EXPECT_EQ(c().indexTick(), 1);  // one build for all those calls
  EXPECT_TRUE(c().indexing().isEmpty());
  auto index = c().projectIndex(QStringLiteral("FORE"), false);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->value({QStringLiteral("C0001.MP4"), 5}), QStringLiteral("2-RUSHS/JOUR1/C0001.MP4"));

  // Fresh for 60 seconds: a new file is not seen yet.
  writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/C0002.MP4"), "123");
  clock = clock.addSecs(59);
  EXPECT_EQ(c().projectIndex(QStringLiteral("FORE"), false)->size(), 1);
  EXPECT_TRUE(c().indexing().isEmpty());
  // Older: the old index is answered while one rebuild runs.
  clock = clock.addSecs(2);
  EXPECT_EQ(c().projectIndex(QStringLiteral("FORE"), false)->size(), 1);
  EXPECT_EQ(c().indexing(), QSet<QString>{project});
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 2; }));
  EXPECT_EQ(c().projectIndex(QStringLiteral("FORE"), false)->size(), 2);
}

// Read again when old, an index or a photo folders' answer that finds the same is no news: the screens that follow
// the tick would make again all they drew from it.
TEST_F(ProjectTest, AnAnswerReadAgainThatFindsTheSameKeepsTheTick) {
  writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/C0001.MP4"), "12345");
  c().projectIndex(QStringLiteral("FORE"), false);
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 1; }));
  c().projectHasPhotoFolders(QStringLiteral("FORE"));
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 2; }));
  settle();
  const auto readAgain = [&] {
    clock = clock.addSecs(CardIntakeController::indexFresh.count() + 1);
    c().projectIndex(QStringLiteral("FORE"), false);
    c().projectHasPhotoFolders(QStringLiteral("FORE"));
    EXPECT_FALSE(c().indexing().isEmpty());
    EXPECT_TRUE(waitFor([&] { return c().indexing().isEmpty(); }));
    settle();
  };
  readAgain();
  EXPECT_EQ(c().indexTick(), 2);
  // Fresh again: not read at the next look.
  c().projectIndex(QStringLiteral("FORE"), false);
  EXPECT_TRUE(c().indexing().isEmpty());

  writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/C0002.MP4"), "123");
  readAgain();
  EXPECT_EQ(c().indexTick(), 3);
  EXPECT_EQ(c().projectIndex(QStringLiteral("FORE"), false)->size(), 2);
  QDir().mkpath(project + QStringLiteral("/7-PHOTOS/BRUTES/2025-03-01_R5"));
  readAgain();
  EXPECT_EQ(c().indexTick(), 4);
  EXPECT_TRUE(c().projectHasPhotoFolders(QStringLiteral("FORE")));
}

// The clock set back (an hour, a day) does not keep the project's index and photo folders answered from memory until
// the clock comes back to their reading: they are read again as when old.
TEST_F(ProjectTest, AClockSetBackReadsTheProjectAgain) {
  // The rule an import's start takes its index by, too.
  const struct {
    qint64 readAgo;
    bool fresh;
  } cases[] = {{0, true}, {59, true}, {60, false}, {-1, false}, {-3600, false}, {-86400, false}};
  for (const auto& k : cases)
    EXPECT_EQ(CardIntakeController::indexStillFresh(clock.addSecs(-k.readAgo), clock), k.fresh) << k.readAgo;

  writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/C0001.MP4"), "12345");
  ASSERT_EQ(c().projectIndex(QStringLiteral("FORE"), true)->size(), 1);
  EXPECT_FALSE(c().projectHasPhotoFolders(QStringLiteral("FORE")));
  ASSERT_TRUE(waitFor([&] { return c().indexing().isEmpty(); }));
  settle();
  int clip = 1;
  for (const int back : {3600, 86400}) {
    SCOPED_TRACE(back);
    writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/C000%1.MP4").arg(++clip), "123");
    QDir().mkpath(project + QStringLiteral("/7-PHOTOS/BRUTES/%1_R5").arg(back));
    clock = clock.addSecs(-back);
    EXPECT_EQ(c().projectIndex(QStringLiteral("FORE"), true)->size(), clip) << "the index at an import's start";
    c().projectHasPhotoFolders(QStringLiteral("FORE"));
    EXPECT_TRUE(waitFor([&] { return c().indexing().isEmpty(); }));
    settle();
    EXPECT_TRUE(c().projectHasPhotoFolders(QStringLiteral("FORE")));
    QDir(project + QStringLiteral("/7-PHOTOS")).removeRecursively();
    clock = clock.addSecs(CardIntakeController::indexFresh.count() + 1);
    c().projectHasPhotoFolders(QStringLiteral("FORE"));
    EXPECT_TRUE(waitFor([&] { return c().indexing().isEmpty(); }));
    settle();
  }
}

TEST_F(ProjectTest, WaitingBuildsAtOnceEvenWhileABuildRuns) {
  writeFile(project + QStringLiteral("/A.MP4"), "1");
  EXPECT_FALSE(c().projectIndex(QStringLiteral("FORE"), false));
  const auto index = c().projectIndex(QStringLiteral("FORE"), true);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->size(), 1);
  EXPECT_TRUE(c().projectIndex(QStringLiteral("FORE"), false));  // stored
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 1; }));
}

TEST_F(ProjectTest, NoProjectFolderNoAnswers) {
  in.model.cards.setSelectedProject(QStringLiteral("AUTRE"));
  const DetectedCard card = plainCard(makeTempDir(), {QStringLiteral("DCIM/C0001.MP4")});
  EXPECT_FALSE(c().projectIndex(QStringLiteral("AUTRE"), true));
  EXPECT_TRUE(found(card).isEmpty());
  EXPECT_TRUE(c().projectFolders(card).isEmpty());
  EXPECT_FALSE(c().projectHasPhotoFolders(QStringLiteral("AUTRE")));
  in.model.setWork(std::nullopt);
  EXPECT_FALSE(c().projectIndex(QStringLiteral("FORE"), true));
  settle();
  EXPECT_EQ(c().indexTick(), 0);
}

TEST_F(ProjectTest, FilesOfTheCardAlreadyInTheProject) {
  const DetectedCard card =
      plainCard(makeTempDir(QStringLiteral("carte")),
                {QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4"), QStringLiteral("PRIVATE/M4ROOT/CLIP/C0002.MP4"),
                 QStringLiteral("PRIVATE/M4ROOT/CLIP/C0003.MP4"), QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001M01.XML")},
                100);
  // Two clips in one day folder, one in another, a same-named clip of another size, and other folders.
  writeFile(project + QStringLiteral("/2-RUSHS/2024-05-01_A7V/c0001.mp4"), QByteArray(100, 'x'));
  writeFile(project + QStringLiteral("/2-RUSHS/2024-05-01_A7V/C0002.MP4"), QByteArray(100, 'x'));
  writeFile(project + QStringLiteral("/2-RUSHS/2024-05-02_A7V/C0003.MP4"), QByteArray(100, 'x'));
  writeFile(project + QStringLiteral("/2-RUSHS/AUTRE/C0003.MP4"), QByteArray(99, 'x'));
  writeFile(project + QStringLiteral("/5-EXPORTS/film.mov"), "x");
  writeFile(project + QStringLiteral("/Jour 10/a.wav"), "x");
  writeFile(project + QStringLiteral("/jour 2/b.wav"), "x");
  writeFile(project + QStringLiteral("/2-RUSHS/2024-05-01_A7V/C0001M01.XML"), QByteArray(100, 'x'));
  c().projectIndex(QStringLiteral("FORE"), true);

  EXPECT_EQ(found(card),
            (QHash<QString, QString>{
                {QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4"), QStringLiteral("2-RUSHS/2024-05-01_A7V")},
                {QStringLiteral("PRIVATE/M4ROOT/CLIP/C0002.MP4"), QStringLiteral("2-RUSHS/2024-05-01_A7V")},
                {QStringLiteral("PRIVATE/M4ROOT/CLIP/C0003.MP4"), QStringLiteral("2-RUSHS/2024-05-02_A7V")}}));
  // The folders that hold files of this card first, most first; then the others in a file browser's order.
  EXPECT_EQ(c().projectFolders(card),
            (QStringList{QStringLiteral("2-RUSHS/2024-05-01_A7V"), QStringLiteral("2-RUSHS/2024-05-02_A7V"),
                         QStringLiteral("2-RUSHS/AUTRE"), QStringLiteral("5-EXPORTS"), QStringLiteral("jour 2"),
                         QStringLiteral("Jour 10")}));
  // Without a card, the folders alone, in a file browser's order.
  EXPECT_EQ(c().projectFolders(std::nullopt),
            (QStringList{QStringLiteral("2-RUSHS/2024-05-01_A7V"), QStringLiteral("2-RUSHS/2024-05-02_A7V"),
                         QStringLiteral("2-RUSHS/AUTRE"), QStringLiteral("5-EXPORTS"), QStringLiteral("jour 2"),
                         QStringLiteral("Jour 10")}));

  // In event mode the card's files are never looked up.
  in.model.library.setEvent(EventRecord{1, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
  EXPECT_TRUE(found(card).isEmpty());
}

TEST_F(ProjectTest, PhotoFoldersAreCheckedInTheBackgroundThenAgainWhenOld) {
  QDir().mkpath(project + QStringLiteral("/7-PHOTOS/BRUTES/CaptureOne"));
  EXPECT_FALSE(c().projectHasPhotoFolders(QStringLiteral("FORE")));  // not known yet: the disk is read elsewhere
  EXPECT_TRUE(c().indexing().contains(QStringLiteral("p") + project));
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 1; }));
  QDir().mkpath(project + QStringLiteral("/7-PHOTOS/BRUTES/2025-03-01_R5"));
  EXPECT_FALSE(c().projectHasPhotoFolders(QStringLiteral("FORE")));  // Capture One's folder alone: the stored answer
  EXPECT_TRUE(c().indexing().isEmpty());
  clock = clock.addSecs(31);
  EXPECT_FALSE(c().projectHasPhotoFolders(QStringLiteral("FORE")));  // still the stored one, while checking again
  EXPECT_TRUE(c().indexing().contains(QStringLiteral("p") + project));
  ASSERT_TRUE(waitFor([&] { return c().indexTick() == 2; }));
  EXPECT_TRUE(c().projectHasPhotoFolders(QStringLiteral("FORE")));
  EXPECT_TRUE(c().indexing().isEmpty());
}

// --- The main thread's part in a large project's index

// The CPU time this thread has spent, in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class LargeProjectTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    for (int d = 0; d < 100; ++d)
      for (int f = 0; f < files / 100; ++f) {
        const QString folder = project + QStringLiteral("/2-RUSHS/JOUR%1").arg(d);
        if (f == 0) QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/C%1.MP4").arg(d * 1000 + f, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      }
    c().projectIndex(QStringLiteral("FORE"), false);
    ASSERT_TRUE(waitFor([&] { return c().indexTick() == 1; }));
    // What one walk of the whole index costs this thread: a comparison of two indexes of the folder.
    const ProjectMatch::Index a = ProjectMatch::index(project), b = ProjectMatch::index(project);
    ASSERT_EQ(a.size(), files);
    const double start = threadCpuMs();
    EXPECT_TRUE(a == b);
    compareMs = threadCpuMs() - start;
  }
  static constexpr int files = 20'000;
  double compareMs = 0;
};

// Read again once old and found the same, the project's index is compared with the kept one off the main thread:
// all the main thread does is take the answer.
TEST_F(LargeProjectTest, AnIndexReadAgainIsComparedOffTheMainThread) {
  for (int round = 0; round < 3; ++round) {
    clock = clock.addSecs(CardIntakeController::indexFresh.count() + 1);
    const double start = threadCpuMs();
    c().projectIndex(QStringLiteral("FORE"), false);
    ASSERT_FALSE(c().indexing().isEmpty());
    // Woken only by what comes to the main thread, the answer among it.
    QDeadlineTimer deadline(60000);
    while (!c().indexing().isEmpty() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double spent = threadCpuMs() - start;
    ASSERT_TRUE(c().indexing().isEmpty());
    EXPECT_EQ(c().indexTick(), 1);  // the same files: no news
    EXPECT_LT(spent, compareMs / 2) << "one comparison: " << compareMs << " ms";
  }
}

// --- Import base and folders

TEST_F(ProjectTest, BaseChoicesAreTheFoldersAUserAdded) {
  for (const char* f : {"1-PROJET", "2-RUSHS", "3-SONS", "4-GRAPHISMES", "5-EXPORTS", "6-DOCUMENTS", "7-PHOTOS",
                        "8-PROXY", "_SUPPRIMES", ".cache", "CaptureOne", "Aftermovie", "Interviews 10", "interviews 9"})
    QDir().mkpath(project + QLatin1Char('/') + QString::fromUtf8(f));
  writeFile(project + QStringLiteral("/notes.txt"), "x");
  EXPECT_EQ(c().projectBaseChoices(QStringLiteral("FORE")),
            (QStringList{QStringLiteral("Aftermovie"), QStringLiteral("interviews 9"),
                         QStringLiteral("Interviews 10")}));
  EXPECT_TRUE(c().projectSubfolders(QStringLiteral("FORE"), {QStringLiteral("2-RUSHS")}).isEmpty());
  EXPECT_EQ(c().projectSubfolders(QStringLiteral("FORE"), {}).size(),
            10);  // hidden, CaptureOne, 8-PROXY, _SUPPRIMES out
  in.model.setWork(std::nullopt);
  EXPECT_TRUE(c().projectBaseChoices(QStringLiteral("FORE")).isEmpty());
}

TEST_F(ProjectTest, ChoosingABaseMovesBothFolders) {
  const DetectedCard card =
      plainCard(makeTempDir(QStringLiteral("carte")),
                {QStringLiteral("DCIM/100CANON/MVI_0001.MP4"), QStringLiteral("DCIM/100CANON/IMG_0002.JPG")});
  in.model.cards.setCameraName(QStringLiteral("R5C"));
  const QString day = IngestPlanner::dayFormatter().string(card.inspection.files.first().modified);
  const struct {
    QString base, video, photo;  // the folders remembered, then where the card's clip and photo go
    QString clipIn, photoIn;
  } cases[] = {
      {QStringLiteral("Aftermovie"), QStringLiteral("Aftermovie/{date}_{camera}"),
       QStringLiteral("Aftermovie/{date}_{camera}"), QStringLiteral("Aftermovie/2-RUSHS/%1_R5C"),
       QStringLiteral("Aftermovie/7-PHOTOS/BRUTES/%1_R5C")},
      {QString(), QStringLiteral("2-RUSHS/{date}_{camera}"), QStringLiteral("7-PHOTOS/BRUTES/{date}_{camera}"),
       QStringLiteral("2-RUSHS/%1_R5C"), QStringLiteral("7-PHOTOS/BRUTES/%1_R5C")},
      {QStringLiteral("2-RUSHS/JOUR1"), QStringLiteral("2-RUSHS/JOUR1/{date}_{camera}"),
       QStringLiteral("2-RUSHS/JOUR1/{date}_{camera}"), QStringLiteral("2-RUSHS/JOUR1/%1_R5C"),
       QStringLiteral("2-RUSHS/JOUR1/%1_R5C")},
  };
  for (const auto& x : cases) {
    c().setImportBase(x.base);
    EXPECT_EQ(in.model.s().folderMemory.folder(QStringLiteral("FORE"), false, {}), x.video);
    EXPECT_EQ(in.model.s().folderMemory.folder(QStringLiteral("FORE"), true, {}), x.photo);
    const auto t = targets(*c().computePlan(card, false));
    EXPECT_EQ(t.value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")),
              x.clipIn.arg(day) + QStringLiteral("/MVI_0001.MP4"));
    EXPECT_EQ(t.value(QStringLiteral("DCIM/100CANON/IMG_0002.JPG")),
              x.photoIn.arg(day) + QStringLiteral("/IMG_0002.JPG"));
  }
}

TEST_F(ProjectTest, MediaCountAndDayFolders) {
  for (const char* f : {"A.MP4", "b.mov", "c.jpg", "c.xml", "sub/D.MP4"})
    writeFile(project + QStringLiteral("/2-RUSHS/JOUR1/") + QString::fromUtf8(f), "x");
  EXPECT_EQ(c().projectMediaCount(QStringLiteral("FORE"), {QStringLiteral("2-RUSHS"), QStringLiteral("JOUR1")}), 3);
  EXPECT_EQ(c().projectMediaCount(QStringLiteral("FORE"), {QStringLiteral("absent")}), 0);

  QDir().mkpath(root + QStringLiteral("/SHOW/2-RUSHS/2025-03-01_R5C_C1"));
  QDir().mkpath(root + QStringLiteral("/SHOW/2-RUSHS/.cache"));
  EXPECT_EQ(c().existingRushFolders(QStringLiteral("2-RUSHS")), QStringList{QStringLiteral("JOUR1")});
  // In event mode, the event's project.
  in.model.library.setEvent(EventRecord{1, QStringLiteral("SHOW"), QStringLiteral("W-1"), {}, {}, {}, {}});
  EXPECT_EQ(c().existingRushFolders(QStringLiteral("2-RUSHS")), QStringList{QStringLiteral("2025-03-01_R5C_C1")});
  in.model.library.setEvent(std::nullopt);
  in.model.cards.setSelectedProject(std::nullopt);
  EXPECT_TRUE(c().existingRushFolders(QStringLiteral("2-RUSHS")).isEmpty());
}

// Folders and clips named in Latin-1 (written by another system) are offered and counted as any other.
TEST_F(ProjectTest, FoldersAndClipsWhoseNamesAreNotUtf8AreOfferedAndCounted) {
  const QString base = FsName::decode("Entretiens \xe9t\xe9"), day = FsName::decode("JOUR\xff");
  FileIO::makeFolders(project + u'/' + base);
  FileIO::makeFolders(project + QStringLiteral("/2-RUSHS/") + day);
  for (const QByteArray& clip : {QByteArray("caf\xe9.MP4"), QByteArray("C0002.MP4")})
    FileHandle::create(project + QStringLiteral("/2-RUSHS/") + day + u'/' + FsName::decode(clip)).close();
  EXPECT_EQ(c().projectBaseChoices(QStringLiteral("FORE")), QStringList{base});
  EXPECT_EQ(c().projectSubfolders(QStringLiteral("FORE"), {QStringLiteral("2-RUSHS")}), QStringList{day});
  EXPECT_EQ(c().projectMediaCount(QStringLiteral("FORE"), {QStringLiteral("2-RUSHS"), day}), 2);
  EXPECT_EQ(c().existingRushFolders(QStringLiteral("2-RUSHS")), QStringList{day});
}

// A project whose only photo day folder is named in Latin-1 has photo folders.
TEST_F(ProjectTest, APhotoFolderWhoseNameIsNotUtf8CountsAsOne) {
  const QString brutes = project + QStringLiteral("/7-PHOTOS/BRUTES");
  FileIO::makeFolders(brutes + QStringLiteral("/CaptureOne"));
  EXPECT_FALSE(CardIntakeController::hasPhotoFolders(project));
  FileIO::makeFolders(brutes + u'/' + FsName::decode("\xe9t\xe9"));
  EXPECT_TRUE(CardIntakeController::hasPhotoFolders(project));
}

TEST_F(ProjectTest, KeywordsMostCommonFirstAtMostEight) {
  DetectedCard card;
  auto add = [&](int n, int width, double fps, const QString& model) {
    MediaInfo i;
    i.width = width;
    i.height = width * 9 / 16;
    i.fps = fps;
    i.cameraModel = model;
    i.gps = std::make_pair(46.2, 6.1);
    card.infos.insert(QStringLiteral("/c/%1").arg(n), i);
  };
  for (int n = 0; n < 10; ++n) add(n, 3840, 25, QStringLiteral("Modèle %1").arg(n));
  add(10, 1920, 50, QStringLiteral("Modèle 10"));
  const auto ranked = c().autoKeywords(card);
  ASSERT_EQ(ranked.size(), 8);
  const QString uhd = AutoKeywords::keywords(card.infos.value(QStringLiteral("/c/0"))).first();
  EXPECT_EQ(ranked.first(), qMakePair(uhd, 10));
  for (const auto& [keyword, count] : ranked) {
    EXPECT_FALSE(keyword.contains(QLatin1Char(','))) << keyword.toStdString();
    EXPECT_LE(count, ranked.first().second);
  }
}

}  // namespace
