#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace fixture;

namespace {

const char* const projects[] = {"P-Mariage-Dupont", "P-Gala-Martin", "P-Clip-Roux", "P-Concert-Blanc"};
const char* const names[] = {"DJI_%1.MP4", "IMG_%1.CR3", "A001C%1_R5C.MOV", "clap%1.wav"};

// Each file written on its own, as cards come one after another: each write leaves a segment of its own, which
// the index merges now and then on its own.
void addFiles(AppDatabase& db, int count, int from = 0) {
  for (int i = from; i < from + count; ++i)
    addFile(db, QStringLiteral("D1"),
            QStringLiteral("Projets/%1/2-RUSHS/%2")
                .arg(QLatin1String(projects[i % 4]),
                     QString::fromLatin1(names[i / 4 % 4]).arg(i, 4, 10, QLatin1Char(u'0'))),
            1000 + i);
}

// Files written until more segments than are left as they are have piled up; how many were written.
int pileUp(AppDatabase& db) {
  int written = 0;
  while (db.fullTextSegments() <= AppDatabase::mostFullTextSegments && written < 400) addFiles(db, 1, written++);
  return written;
}

QList<qint64> idsOf(const AppDatabase& db, const QString& text) {
  QList<qint64> ids;
  for (const FileRow& row : db.search(text)) ids << *row.file.id;
  return ids;
}

// Words, prefixes spelled out or not, phrases, several words and none found.
const char* const searches[] = {"mariage", "dupont", "dji",         "DJI_0042",    "img_00", "a001c",
                                "clap",    "c00",    "gala martin", "r5c 2-rushs", "zzzz",   "concert zzzz"};

class FullTextMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  }
  QTemporaryDir folder;
  std::shared_ptr<AppDatabase> db;
};

}  // namespace

TEST_F(FullTextMerge, PiledUpSegmentsBecomeOneAndEverySearchFindsTheSameFiles) {
  const int written = pileUp(*db);
  ASSERT_GT(db->fullTextSegments(), AppDatabase::mostFullTextSegments);
  std::vector<QList<qint64>> before;
  for (const char* text : searches) before.push_back(idsOf(*db, QString::fromUtf8(text)));

  EXPECT_TRUE(db->mergeFullText());
  EXPECT_EQ(db->fullTextSegments(), 1);
  for (size_t i = 0; i < std::size(searches); ++i)
    EXPECT_EQ(idsOf(*db, QString::fromUtf8(searches[i])), before[i]) << searches[i];
  EXPECT_FALSE(before[0].isEmpty());

  // Files written after the merge are found beside the merged ones.
  addFiles(*db, 4, written);
  EXPECT_EQ(idsOf(*db, QStringLiteral("mariage")).size(), before[0].size() + 1);
}

TEST_F(FullTextMerge, AFewSegmentsAreLeftAsTheyAre) {
  addFiles(*db, 5);
  const int segments = db->fullTextSegments();
  ASSERT_GT(segments, 1);
  ASSERT_LE(segments, AppDatabase::mostFullTextSegments);
  EXPECT_TRUE(db->mergeFullText());
  EXPECT_EQ(db->fullTextSegments(), segments);
}

TEST_F(FullTextMerge, GivesWayWhenAskedAndEndsTheNextTime) {
  pileUp(*db);
  const int segments = db->fullTextSegments();
  ASSERT_GT(segments, AppDatabase::mostFullTextSegments);
  ReadInterrupt giveWay;
  giveWay.ask();
  EXPECT_FALSE(db->mergeFullText(&giveWay));
  EXPECT_EQ(db->fullTextSegments(), segments);
  ReadInterrupt free;
  EXPECT_TRUE(db->mergeFullText(&free));
  EXPECT_EQ(db->fullTextSegments(), 1);
}
