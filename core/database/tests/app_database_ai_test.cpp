#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/library/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class AIStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Library::inMemory();
    sql("INSERT INTO volume(uuid, name) VALUES ('D1', 'T7'), ('D2', 'T9')");
  }
  void sql(const char* text) {
    db_->queue().write([&](DatabaseConnection& c) { c.execute(text); });
  }
  qint64 file(const char* volume, const char* path, const char* kind, bool missing = false) {
    return db_->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified, missing) VALUES (?, ?, ?, 1,"
           " '2026-05-01 09:00:00.000', ?)")
          .bind(QString::fromUtf8(volume), QString::fromUtf8(path), QString::fromUtf8(kind), missing)
          .run();
      return c.lastInsertRowid();
    });
  }
  QList<qint64> found(const char* words) {
    return db_->queue().read([&](DatabaseConnection& c) {
      QList<qint64> ids;
      Query q = c.prepare("SELECT rowid FROM fileFTS WHERE fileFTS MATCH ? ORDER BY rowid");
      q.bind(QString::fromUtf8(words));
      while (q.step()) ids << q.int64(0);
      return ids;
    });
  }
  std::shared_ptr<AppDatabase> db_;
};

TEST_F(AIStorageTest, ADescriptionIsReplacedWholeItsKeywordsAddedAndBothFound) {
  const qint64 clip = file("D1", "P-X/A001.MOV", "video");
  db_->saveAIDescription(clip, QStringLiteral("Un bouquet de fleurs."), {QStringLiteral("fleurs")}, "Vision");
  db_->saveAIDescription(clip, QStringLiteral("Une mariée sous la pluie."), {QStringLiteral("pluie")},
                         "llava (autre Mac)");
  EXPECT_EQ(db_->aiDescription(clip), QStringLiteral("Une mariée sous la pluie."));
  EXPECT_EQ(db_->keywords(clip).size(), 2) << "the keywords already filed stay";
  EXPECT_EQ(found("pluie"), QList<qint64>{clip});
  EXPECT_EQ(found("fleurs"), QList<qint64>{clip});
  EXPECT_TRUE(found("bouquet").isEmpty()) << "the old sentence is gone";
  // No keyword: the new sentence is still found.
  db_->saveAIDescription(clip, QStringLiteral("Un cortège."), {}, "Vision");
  EXPECT_EQ(found("cortège"), QList<qint64>{clip});
  EXPECT_FALSE(db_->aiDescription(clip + 100));
}

TEST_F(AIStorageTest, WaitingClipsAreCountedPerDiskVideosAndPhotosPresentOnly) {
  EXPECT_EQ(db_->aiProgress(), (std::pair<int, int>(0, 0)));
  const qint64 done = file("D1", "a.mov", "video");
  file("D1", "b.jpg", "photo");
  file("D1", "c.wav", "audio");
  file("D1", "d.mov", "video", true);
  const qint64 other = file("D2", "e.mov", "video");
  db_->saveAIDescription(done, QStringLiteral("x"), {}, "Vision");
  db_->saveAIDescription(other, QStringLiteral("y"), {}, "Vision");
  EXPECT_EQ(db_->aiPendingByVolume(), (QHash<QString, int>{{QStringLiteral("D1"), 1}}));
  EXPECT_EQ(db_->aiProgress(), (std::pair<int, int>(2, 3)));
}

TEST_F(AIStorageTest, EnglishKeywordsAndKeywordLinesOfDescribedClipsTurnFrench) {
  const qint64 described = file("D1", "a.mov", "video");
  const qint64 plain = file("D1", "b.mov", "video");
  db_->saveAIDescription(described, QStringLiteral("Un cheval. Mots-clés : horse, grass, horse. Texte : PARC"),
                         {QStringLiteral("horse"), QStringLiteral("dog")}, "Vision");
  db_->addKeywords({QStringLiteral("horse"), QStringLiteral("Chien")}, {plain});
  const qint64 onlyDescribed = file("D1", "c.mov", "video");
  db_->saveAIDescription(onlyDescribed, QStringLiteral("Rien."), {QStringLiteral("grass")}, "Vision");

  EXPECT_EQ(db_->frenchifyAIKeywords(), 2);
  QStringList described1 = db_->keywords(described);
  described1.sort();
  EXPECT_EQ(described1, (QStringList{QStringLiteral("Chien"), QStringLiteral("cheval")}))
      << "dog joins the existing Chien, whatever its letter case";
  EXPECT_TRUE(db_->keywords(plain).contains(QStringLiteral("horse"))) << "a clip without a description keeps it";
  EXPECT_TRUE(db_->allKeywords().contains(QStringLiteral("horse")));
  EXPECT_FALSE(db_->allKeywords().contains(QStringLiteral("grass"))) << "only described clips carried it";
  EXPECT_EQ(db_->aiDescription(described), QStringLiteral("Un cheval. Mots-clés : cheval, herbe. Texte : PARC"));
  EXPECT_EQ(found("cheval"), (QList<qint64>{described}));
  EXPECT_EQ(db_->frenchifyAIKeywords(), 0) << "nothing left to change";
}

TEST(AIStorage, KeywordLinesAreTranslatedToTheirFullStopOrTheEnd) {
  struct Case {
    const char* description;
    const char* french;
  };
  for (const Case& c :
       {Case{"Pas de liste.", "Pas de liste."}, Case{"Vu. Mots-clés : horse, grass", "Vu. Mots-clés : cheval, herbe"},
        Case{"Mots-clés : cheval, herbe.", "Mots-clés : cheval, herbe."},
        Case{"Mots-clés : horse,, horse , grass. Fin", "Mots-clés : cheval, herbe. Fin"}})
    EXPECT_EQ(AppDatabase::frenchKeywordLine(QString::fromUtf8(c.description)), QString::fromUtf8(c.french))
        << c.description;
}

TEST_F(AIStorageTest, ClipsForHelpersAreDescribedOnesWithoutALocalServerAndNotHandedOutYet) {
  const qint64 older = file("D1", "a.mov", "video");
  const qint64 newer = file("D1", "b.jpg", "photo");
  const qint64 ollama = file("D1", "c.mov", "video");
  const qint64 audio = file("D1", "d.wav", "audio");
  const qint64 missing = file("D1", "e.mov", "video", true);
  const qint64 noModel = file("D2", "f.mov", "video");
  const qint64 stale = file("D2", "g.mov", "video");
  const qint64 fresh = file("D2", "h.mov", "video");
  for (qint64 id : {older, newer, ollama, audio, missing, stale, fresh})
    db_->saveAIDescription(id, QStringLiteral("x"), {}, id == ollama ? "llava via OLLAMA" : "Vision");
  db_->queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO aiInfo(fileID, description, model, date) VALUES (?, 'y', NULL, '2020-01-01 00:00:00.000')")
        .bind(noModel)
        .run();
    c.prepare("UPDATE aiInfo SET date = '2026-01-01 00:00:00.000' WHERE fileID = ?").bind(older).run();
    c.prepare("UPDATE aiInfo SET date = '2026-06-01 00:00:00.000' WHERE fileID IN (?, ?, ?)")
        .bind(newer, stale, fresh)
        .run();
  });
  const QDateTime now = QDateTime::currentDateTimeUtc();
  db_->recordAITasks({{"T-STALE", stale}, {"T-FRESH", fresh}});
  db_->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE aiTask SET sent = ? WHERE id = 'T-STALE'").bind(now.addSecs(-1209601)).run();
    c.prepare("UPDATE aiTask SET sent = ? WHERE id = 'T-FRESH'").bind(now.addSecs(-1209500)).run();
  });
  EXPECT_TRUE(db_->filesForHelpers(0).isEmpty());
  EXPECT_EQ(db_->pendingAITasks(), 1) << "even with no room, the stale task went";
  QList<qint64> offered;
  for (const FileRow& r : db_->filesForHelpers(10)) offered << r.identity();
  EXPECT_EQ(offered.size(), 4);
  EXPECT_EQ(QSet<qint64>(offered.begin(), offered.end()), (QSet<qint64>{older, newer, noModel, stale}));
  EXPECT_EQ(offered.last(), noModel) << "newest description first";
  EXPECT_EQ(db_->aiTaskFile("T-FRESH"), fresh);
  db_->recordAITasks({{"T-FRESH", older}});
  EXPECT_EQ(db_->aiTaskFile("T-FRESH"), older) << "the same id replaces its file";
  db_->removeAITasks({"T-FRESH", "T-NONE"});
  EXPECT_FALSE(db_->aiTaskFile("T-FRESH"));
  EXPECT_EQ(db_->pendingAITasks(), 0);
}

TEST_F(AIStorageTest, KeywordsAreRemovedEverywhereAfterADatedCopy) {
  const qint64 a = file("D1", "a.mov", "video");
  const qint64 b = file("D1", "b.mov", "video");
  db_->addKeywords({QStringLiteral("pluie"), QStringLiteral("nuit")}, {a});
  db_->addKeywords({QStringLiteral("nuit")}, {b});
  EXPECT_TRUE(db_->filesWithKeywords({}).isEmpty());
  EXPECT_TRUE(db_->filesWithKeywords({QStringLiteral("soleil")}).isEmpty());
  const auto carried = db_->filesWithKeywords({QStringLiteral("nuit"), QStringLiteral("pluie")});
  EXPECT_EQ(carried.value(a), (QStringList{QStringLiteral("nuit"), QStringLiteral("pluie")}));
  EXPECT_EQ(carried.value(b), QStringList{QStringLiteral("nuit")});
  const QString folder = QDir::tempPath() + QStringLiteral("/vantel-copie-") +
                         QString::number(QCoreApplication::applicationPid()) + QStringLiteral("/a/b");
  const QString copy = db_->backupCopy(QStringLiteral("nettoyage"), folder);
  EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("vantel-avant-nettoyage-")));
  EXPECT_TRUE(QFileInfo::exists(copy));
  QDir(folder).removeRecursively();
  EXPECT_EQ(db_->removeKeywordsEverywhere({}), 0);
  EXPECT_EQ(db_->removeKeywordsEverywhere({QStringLiteral("nuit")}), 2);
  EXPECT_EQ(db_->keywords(a), QStringList{QStringLiteral("pluie")});
  EXPECT_TRUE(db_->keywords(b).isEmpty());
}

}  // namespace
