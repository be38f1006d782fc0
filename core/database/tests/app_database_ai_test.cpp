/*
 * Checks what the library stores about described clips: the sentence and its keywords, their
 * search index, their translation into French, the tasks handed to helpers, and the counts of
 * described and waiting clips. Most tests insert file rows directly with SQL, act through
 * AppDatabase, then read back through AppDatabase or the index. The counts are kept beside the
 * rows and updated by triggers, so several tests change the rows behind AppDatabase's back and
 * compare the kept counts with expected ones. The last test needs a library on disk, because it
 * depends on closing and reopening it.
 */
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// Each test gets its own library in memory with two disks, D1 and D2. File rows name their disk by
// uuid, so a test that needs D3 inserts that disk first.
class AIStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Library::inMemory();
    sql("INSERT INTO volume(uuid, name) VALUES ('D1', 'T7'), ('D2', 'T9')");
  }
  void sql(const char* text) {
    db_->queue().write([&](DatabaseConnection& c) { c.execute(text); });
  }
  // Inserts a file row without any file on disk and returns its id. The id is read inside the same
  // write, so no other insert can come between. Size and modification date are the same for every
  // row; a test that depends on dates sets them itself.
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
  // Searches the full-text index directly. Its rowid is the file's id, so the result compares with
  // what file() returned, in ascending order of id.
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
  // The second save treats its two parts differently: the sentence takes the place of the old one,
  // the keyword joins those already there. "fleurs" is therefore still found, through the keyword,
  // while "bouquet" stood only in the first sentence and must leave the index.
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
  // An id that no file has gives no description rather than an empty one.
  EXPECT_FALSE(db_->aiDescription(clip + 100));
}

TEST_F(AIStorageTest, ControlCharactersInADescriptionNeitherCutItNorReachTheLibrary) {
  struct Case {
    const char* name;
    QString sent;
    QString kept;
  };
  // Characters are dropped one by one, not as whole terminal sequences: from "\x1b[31m" only the
  // escape goes and the printable "[31m" stays. The NUL matters most, since C strings and several
  // SQLite text functions stop at it, and the words behind it would be lost to the search.
  const Case cases[] = {
      {"a NUL in the middle", QStringLiteral("Une mariée") + QChar(0) + QStringLiteral(" sous la pluie."),
       QStringLiteral("Une mariée sous la pluie.")},
      {"escape and bell", QStringLiteral("Un \x1b[31mcortège\a sous la pluie."),
       QStringLiteral("Un [31mcortège sous la pluie.")},
      {"tabs and line feeds stay, a carriage return goes", QStringLiteral("Un cortège\tlong\nsous la pluie.\r\n"),
       QStringLiteral("Un cortège\tlong\nsous la pluie.\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 clip = file("D1", c.name, "video");
    db_->saveAIDescription(clip, c.sent, {}, "llava");
    EXPECT_EQ(db_->aiDescription(clip), c.kept);
    // Tested with contains() because the clips of the earlier cases stay in the library and carry
    // the same word: by the third case the search returns three ids.
    EXPECT_TRUE(found("pluie").contains(clip)) << "the words after the control character are found";
  }
}

// The keywords come with the sentence, from a model server or a teammate; each shows as one chip of the clip.
TEST_F(AIStorageTest, KeywordsOfADescriptionKeepOneLineAndNoControlCharacter) {
  // Line breaks and tabs count as spaces, and a run of them becomes a single space:
  // "mariée\t\r\nsous" gives "mariée sous". Other control characters vanish without leaving a
  // space, so "cor", NUL, "tège" closes up to "cortège". Spaces at either end are cut.
  const struct {
    const char* name;
    QString sent;
    QString kept;
  } cases[] = {
      {"a line feed", QStringLiteral("ciel\nbleu"), QStringLiteral("ciel bleu")},
      {"a tab and a carriage return", QStringLiteral("mariée\t\r\nsous la pluie"),
       QStringLiteral("mariée sous la pluie")},
      {"a NUL and an escape", QStringLiteral("cor") + QChar(0) + QStringLiteral("tège\x1b[31m"),
       QStringLiteral("cortège[31m")},
      {"a line feed at the end", QStringLiteral("église\n"), QStringLiteral("église")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 clip = file("D1", c.name, "video");
    // The second keyword is only a line feed. Nothing is left of it once cleaned, and it must not
    // be filed as an empty keyword: the list below holds a single entry.
    db_->saveAIDescription(clip, QStringLiteral("Un plan."), {c.sent, QStringLiteral("\n")}, "llava");
    EXPECT_EQ(db_->keywords(clip), QStringList{c.kept});
  }
  // The one keyword "ciel bleu" is indexed as two words, and either of them leads to the same
  // clip.
  EXPECT_EQ(found("bleu"), found("ciel"));
  EXPECT_EQ(found("bleu").size(), 1);
}

TEST_F(AIStorageTest, WaitingClipsAreCountedPerDiskVideosAndPhotosPresentOnly) {
  // The pair is the number described, then the total. An empty library gives zeros, not an error.
  EXPECT_EQ(db_->aiProgress(), (std::pair<int, int>(0, 0)));
  const qint64 done = file("D1", "a.mov", "video");
  file("D1", "b.jpg", "photo");
  file("D1", "c.wav", "audio");
  file("D1", "d.mov", "video", true);
  const qint64 other = file("D2", "e.mov", "video");
  db_->saveAIDescription(done, QStringLiteral("x"), {}, "Vision");
  db_->saveAIDescription(other, QStringLiteral("y"), {}, "Vision");
  // On D1 only b.jpg waits: a.mov is described, c.wav is a sound and d.mov is missing. D2 has
  // nothing waiting and is absent from the result instead of standing there with 0.
  EXPECT_EQ(db_->aiPendingByVolume(), (QHash<QString, int>{{QStringLiteral("D1"), 1}}));
  // The total of 3 is a.mov, b.jpg and e.mov; the sound and the missing video count on neither
  // side.
  EXPECT_EQ(db_->aiProgress(), (std::pair<int, int>(2, 3)));
}

TEST_F(AIStorageTest, EnglishKeywordsAndKeywordLinesOfDescribedClipsTurnFrench) {
  const qint64 described = file("D1", "a.mov", "video");
  const qint64 plain = file("D1", "b.mov", "video");
  // The English words stand in two places, the keywords and the "Mots-clés" part of the sentence,
  // and both have to change together. In the sentence "horse" comes twice and must come out once.
  db_->saveAIDescription(described, QStringLiteral("Un cheval. Mots-clés : horse, grass, horse. Texte : PARC"),
                         {QStringLiteral("horse"), QStringLiteral("dog")}, "Vision");
  // This clip has no description, so its "horse" may have been typed by the user and must stay. It
  // also brings the existing "Chien" that the translated "dog" has to join.
  db_->addKeywords({QStringLiteral("horse"), QStringLiteral("Chien")}, {plain});
  const qint64 onlyDescribed = file("D1", "c.mov", "video");
  db_->saveAIDescription(onlyDescribed, QStringLiteral("Rien."), {QStringLiteral("grass")}, "Vision");

  // Two clips change, the one with the cheval sentence and the one that only carries "grass". The
  // number does not follow the English keywords, of which there are three.
  EXPECT_EQ(db_->frenchifyAIKeywords(), 2);
  QStringList described1 = db_->keywords(described);
  described1.sort();
  EXPECT_EQ(described1, (QStringList{QStringLiteral("Chien"), QStringLiteral("cheval")}))
      << "dog joins the existing Chien, whatever its letter case";
  EXPECT_TRUE(db_->keywords(plain).contains(QStringLiteral("horse"))) << "a clip without a description keeps it";
  // "horse" stays in the list because the clip without a description still carries it. "grass" has
  // no carrier left once translated, so it leaves the list.
  EXPECT_TRUE(db_->allKeywords().contains(QStringLiteral("horse")));
  EXPECT_FALSE(db_->allKeywords().contains(QStringLiteral("grass"))) << "only described clips carried it";
  EXPECT_EQ(db_->aiDescription(described), QStringLiteral("Un cheval. Mots-clés : cheval, herbe. Texte : PARC"));
  EXPECT_EQ(found("cheval"), (QList<qint64>{described}));
  // A second run finds only French words and changes nothing, so the translation can be repeated
  // without harm to the keywords.
  EXPECT_EQ(db_->frenchifyAIKeywords(), 0) << "nothing left to change";
}

TEST(AIStorage, KeywordLinesAreTranslatedToTheirFullStopOrTheEnd) {
  struct Case {
    const char* description;
    const char* french;
  };
  // The list runs from "Mots-clés :" to the next full stop, or to the end if there is none; the
  // text around it is untouched. Empty items are dropped, spaces are trimmed and repeated words
  // appear once, so "horse,, horse , grass" becomes "cheval, herbe". Words already in French pass
  // unchanged.
  for (const Case& c :
       {Case{"Pas de liste.", "Pas de liste."}, Case{"Vu. Mots-clés : horse, grass", "Vu. Mots-clés : cheval, herbe"},
        Case{"Mots-clés : cheval, herbe.", "Mots-clés : cheval, herbe."},
        Case{"Mots-clés : horse,, horse , grass. Fin", "Mots-clés : cheval, herbe. Fin"}})
    EXPECT_EQ(AppDatabase::frenchKeywordLine(QString::fromUtf8(c.description)), QString::fromUtf8(c.french))
        << c.description;
}

// Each clip stands for one reason to be offered or held back. Held back are the one described
// through Ollama, the sound, the missing video and the one whose task is recent. Offered are the
// other four, including the one whose task has grown old.
TEST_F(AIStorageTest, ClipsForHelpersAreDescribedOnesWithoutALocalServerAndNotHandedOutYet) {
  const qint64 older = file("D1", "a.mov", "video");
  const qint64 newer = file("D1", "b.jpg", "photo");
  const qint64 ollama = file("D1", "c.mov", "video");
  const qint64 audio = file("D1", "d.wav", "audio");
  const qint64 missing = file("D1", "e.mov", "video", true);
  const qint64 noModel = file("D2", "f.mov", "video");
  const qint64 stale = file("D2", "g.mov", "video");
  const qint64 fresh = file("D2", "h.mov", "video");
  // The model's name is written "OLLAMA" in capitals, so the local server must be recognised
  // whatever the letter case.
  for (qint64 id : {older, newer, ollama, audio, missing, stale, fresh})
    db_->saveAIDescription(id, QStringLiteral("x"), {}, id == ollama ? "llava via OLLAMA" : "Vision");
  db_->queue().write([&](DatabaseConnection& c) {
    // A description without a model has to be offered too. In SQL a comparison with NULL is
    // neither true nor false, so a plain NOT LIKE on the model would silently drop this row.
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
    // Fourteen days are 1,209,600 seconds. The first task is one second past that and counts as
    // stale; the second is 100 seconds short of it, which leaves the test time to run before that
    // task ages out as well.
    c.prepare("UPDATE aiTask SET sent = ? WHERE id = 'T-STALE'").bind(now.addSecs(-1209601)).run();
    c.prepare("UPDATE aiTask SET sent = ? WHERE id = 'T-FRESH'").bind(now.addSecs(-1209500)).run();
  });
  // A limit of 0 offers nothing but still clears the stale tasks, which is why one task is left of
  // the two.
  EXPECT_TRUE(db_->filesForHelpers(0).isEmpty());
  EXPECT_EQ(db_->pendingAITasks(), 1) << "even with no room, the stale task went";
  QList<qint64> offered;
  for (const FileRow& r : db_->filesForHelpers(10)) offered << r.identity();
  EXPECT_EQ(offered.size(), 4);
  // Compared as a set, because the newer and the stale clip have the same description date and
  // their order is not fixed here. Only the last place is certain: the description dated 2020.
  EXPECT_EQ(QSet<qint64>(offered.begin(), offered.end()), (QSet<qint64>{older, newer, noModel, stale}));
  EXPECT_EQ(offered.last(), noModel) << "newest description first";
  EXPECT_EQ(db_->aiTaskFile("T-FRESH"), fresh);
  db_->recordAITasks({{"T-FRESH", older}});
  EXPECT_EQ(db_->aiTaskFile("T-FRESH"), older) << "the same id replaces its file";
  // An id that was not recorded is passed over, and the known one beside it is still removed.
  db_->removeAITasks({"T-FRESH", "T-NONE"});
  EXPECT_FALSE(db_->aiTaskFile("T-FRESH"));
  EXPECT_EQ(db_->pendingAITasks(), 0);
}

TEST_F(AIStorageTest, KeywordsAreRemovedEverywhereAfterADatedCopy) {
  const qint64 a = file("D1", "a.mov", "video");
  const qint64 b = file("D1", "b.mov", "video");
  db_->addKeywords({QStringLiteral("pluie"), QStringLiteral("nuit")}, {a});
  db_->addKeywords({QStringLiteral("nuit")}, {b});
  // No keyword asked for means no file, not every file.
  EXPECT_TRUE(db_->filesWithKeywords({}).isEmpty());
  EXPECT_TRUE(db_->filesWithKeywords({QStringLiteral("soleil")}).isEmpty());
  // The result is keyed by file and holds only those of the asked keywords that the file carries,
  // so b has "nuit" alone.
  const auto carried = db_->filesWithKeywords({QStringLiteral("nuit"), QStringLiteral("pluie")});
  EXPECT_EQ(carried.value(a), (QStringList{QStringLiteral("nuit"), QStringLiteral("pluie")}));
  EXPECT_EQ(carried.value(b), QStringList{QStringLiteral("nuit")});
  // The process id keeps two runs at the same time apart. The last levels of the folder do not
  // exist yet: backupCopy() has to create them.
  const QString folder = QDir::tempPath() + QStringLiteral("/vantel-copie-") +
                         QString::number(QCoreApplication::applicationPid()) + QStringLiteral("/a/b");
  const QString copy = db_->backupCopy(QStringLiteral("nettoyage"), folder);
  EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("vantel-avant-nettoyage-")));
  EXPECT_TRUE(QFileInfo::exists(copy));
  QDir(folder).removeRecursively();
  // An empty list removes nothing and must not be read as "all keywords".
  EXPECT_EQ(db_->removeKeywordsEverywhere({}), 0);
  // One word, but carried by two clips: the result is 2. "pluie" on the first clip is untouched.
  EXPECT_EQ(db_->removeKeywordsEverywhere({QStringLiteral("nuit")}), 2);
  EXPECT_EQ(db_->keywords(a), QStringList{QStringLiteral("pluie")});
  EXPECT_TRUE(db_->keywords(b).isEmpty());
}

// The counts as the whole library gives them: what the kept counts must always equal.
std::pair<std::pair<int, int>, QHash<QString, int>> countedFromRows(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    // SUM over no rows gives NULL, hence the COALESCE to 0 for a library without videos or photos.
    // EXISTS gives 1 or 0 per file, so the sum is the number of described ones.
    Query all = c.prepare(
        "SELECT COALESCE(SUM(EXISTS (SELECT 1 FROM aiInfo a WHERE a.fileID = file.id)), 0), COUNT(*) FROM file"
        " WHERE kind IN ('video', 'photo') AND missing = 0");
    all.step();
    QHash<QString, int> pending;
    // GROUP BY gives no row for a disk with nothing waiting, so such a disk is absent here, just
    // as it must be from aiPendingByVolume().
    Query q = c.prepare(
        "SELECT volumeUUID, COUNT(*) FROM file WHERE kind IN ('video', 'photo') AND missing = 0"
        " AND NOT EXISTS (SELECT 1 FROM aiInfo a WHERE a.fileID = file.id) GROUP BY volumeUUID");
    while (q.step()) pending.insert(q.text(0), int(q.int64(1)));
    return std::pair(std::pair<int, int>(int(all.int64(0)), int(all.int64(1))), pending);
  });
}

// Every way a row can change what is counted: inserting, describing, editing and deleting, on
// files, descriptions and disks. The cases form a chain, each starting from the rows the one
// before it left, so they cannot be reordered or removed without working out the later numbers
// again.
TEST_F(AIStorageTest, DescriptionCountsFollowEveryChangeOfTheRows) {
  const qint64 a = file("D1", "a.mov", "video");
  const qint64 b = file("D1", "b.jpg", "photo");
  const qint64 sound = file("D1", "c.wav", "audio");
  const qint64 gone = file("D1", "d.mov", "video", true);
  const qint64 far = file("D2", "e.mov", "video");
  const auto describe = [&](qint64 id) { db_->saveAIDescription(id, QStringLiteral("x"), {}, "Vision"); };
  // Writes straight to the tables, past the methods of AppDatabase: the counts have to follow the
  // rows themselves, whoever changes them.
  const auto run = [&](const QString& text) {
    db_->queue().write([&](DatabaseConnection& c) { c.prepareOnce(text).run(); });
  };
  struct Case {
    const char* change;
    std::function<void()> apply;
    std::pair<int, int> progress;
    QHash<QString, int> pending;
  };
  const QString id = QStringLiteral(" WHERE id = %1");
  const Case cases[] = {
      {"nothing described", [] {}, {0, 3}, {{"D1", 2}, {"D2", 1}}},
      {"a video described", [&] { describe(a); }, {1, 3}, {{"D1", 1}, {"D2", 1}}},
      {"the same video described again", [&] { describe(a); }, {1, 3}, {{"D1", 1}, {"D2", 1}}},
      {"a sound described", [&] { describe(sound); }, {1, 3}, {{"D1", 1}, {"D2", 1}}},
      {"a missing video described", [&] { describe(gone); }, {1, 3}, {{"D1", 1}, {"D2", 1}}},
      {"the missing video found again",
       [&] { run("UPDATE file SET missing = 0" + id.arg(gone)); },
       {2, 4},
       {{"D1", 1}, {"D2", 1}}},
      {"the described video missing",
       [&] { run("UPDATE file SET missing = 1" + id.arg(a)); },
       {1, 3},
       {{"D1", 1}, {"D2", 1}}},
      {"the same rewritten, nothing moving",
       [&] { run("UPDATE file SET missing = 1, kind = 'video'" + id.arg(a)); },
       {1, 3},
       {{"D1", 1}, {"D2", 1}}},
      {"present again", [&] { run("UPDATE file SET missing = 0" + id.arg(a)); }, {2, 4}, {{"D1", 1}, {"D2", 1}}},
      {"a sound that turns video",
       [&] { run("UPDATE file SET kind = 'video'" + id.arg(sound)); },
       {3, 5},
       {{"D1", 1}, {"D2", 1}}},
      {"and back", [&] { run("UPDATE file SET kind = 'audio'" + id.arg(sound)); }, {2, 4}, {{"D1", 1}, {"D2", 1}}},
      {"a described video moved to the other disk",
       [&] { run("UPDATE file SET volumeUUID = 'D2'" + id.arg(a)); },
       {2, 4},
       {{"D1", 1}, {"D2", 1}}},
      {"a description moved to another clip",
       [&] { run(QStringLiteral("UPDATE OR IGNORE aiInfo SET fileID = %1 WHERE fileID = %2").arg(b).arg(gone)); },
       {2, 4},
       {{"D2", 1}, {"D1", 1}}},
      {"a description merged from another library",
       [&] {
         // The form a merge uses: insert, or update if the clip already has a description. This
         // clip has none, so the described number rises from 2 to 3 and D2 leaves the waiting
         // list.
         run(QStringLiteral("INSERT INTO aiInfo(fileID, description, model, date) VALUES (%1, 'y', 'Vision',"
                            " '2026-05-01') ON CONFLICT (fileID) DO UPDATE SET description = excluded.description")
                 .arg(far));
       },
       {3, 4},
       {{"D1", 1}}},
      {"a description deleted",
       [&] { run(QStringLiteral("DELETE FROM aiInfo WHERE fileID = %1").arg(b)); },
       {2, 4},
       {{"D1", 2}}},
      {"a described file deleted", [&] { run("DELETE FROM file" + id.arg(a)); }, {1, 3}, {{"D1", 2}}},
      {"a disk forgotten with its files",
       [&] { run(QStringLiteral("DELETE FROM volume WHERE uuid = 'D2'")); },
       {0, 2},
       {{"D1", 2}}},
      {"new clips",
       [&] { file("D1", "f.mov", "video"), file("D3", "g.jpg", "photo"); },
       {0, 4},
       {{"D1", 3}, {"D3", 1}}},
      {"a clip come and gone between two counts",
       [&] { run("DELETE FROM file" + id.arg(file("D1", "h.mov", "video"))); },
       {0, 4},
       {{"D1", 3}, {"D3", 1}}},
      {"a clip come, described and moved between two counts",
       [&] {
         // Three changes to one clip with no count read in between. The clip must end up as
         // described on D3: the total goes from 4 to 5, the described from 0 to 1, and the waiting
         // numbers of D1 and D3 stay at 3 and 1.
         const qint64 clip = file("D1", "i.mov", "video");
         describe(clip);
         run("UPDATE file SET volumeUUID = 'D3'" + id.arg(clip));
       },
       {1, 5},
       {{"D1", 3}, {"D3", 1}}},
  };
  // Before the loop, because the later cases put files on D3.
  sql("INSERT INTO volume(uuid, name) VALUES ('D3', 'SSD')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.apply();
    EXPECT_EQ(db_->aiProgress(), c.progress);
    EXPECT_EQ(db_->aiPendingByVolume(), c.pending);
    // Compared with the written numbers first, then with a fresh count over the rows. The second
    // check would also show a mistake in the written numbers, and the trace names the change after
    // which the counts went wrong.
    const auto [progress, pending] = countedFromRows(*db_);
    EXPECT_EQ(db_->aiProgress(), progress);
    EXPECT_EQ(db_->aiPendingByVolume(), pending);
  }
}

TEST_F(AIStorageTest, TheClipsToDescribeArePresentUndescribedUnskippedOnMountedDisksNewestFirst) {
  sql("INSERT INTO volume(uuid, name) VALUES ('D3', 'SSD')");
  // The test decides which disks are mounted, so the result does not depend on the computer it
  // runs on. D3 is left out on purpose.
  db_->setMountedVolumesSource([] { return QSet<QString>{QStringLiteral("D1"), QStringLiteral("D2")}; });
  // Like file(), with a capture date of its own, since the order under test is the order of these
  // dates.
  const auto at = [&](const char* volume, const char* path, const char* kind, const char* date, bool missing = false) {
    const qint64 id = file(volume, path, kind, missing);
    db_->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE file SET captureDate = ? WHERE id = ?").bind(QString::fromUtf8(date), id).run();
    });
    return id;
  };
  const qint64 older = at("D1", "a.mov", "video", "2026-05-01 08:00:00.000");
  const qint64 newer = at("D1", "b.jpg", "photo", "2026-05-02 08:00:00.000");
  const qint64 sameDate = at("D2", "c.mov", "video", "2026-05-02 08:00:00.000");
  const qint64 skipped = at("D1", "d.mov", "video", "2026-05-03 08:00:00.000");
  const qint64 described = at("D1", "e.mov", "video", "2026-05-04 08:00:00.000");
  at("D1", "f.wav", "audio", "2026-05-05 08:00:00.000");
  at("D1", "g.mov", "video", "2026-05-06 08:00:00.000", true);
  at("D3", "h.mov", "video", "2026-05-07 08:00:00.000");  // known, not mounted
  db_->saveAIDescription(described, QStringLiteral("x"), {}, "Vision");
  const QSet<QString> all{QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3")};
  struct Case {
    QSet<QString> disks;
    QSet<qint64> skipped;
    int limit;
    QList<qint64> expected;
  };
  // The limit applies after the skipped clips are taken out: with 2 asked and the newest one
  // skipped, two clips still come back. For equal dates the clip filed first comes first. Asking
  // for D3 gives nothing, as it is not mounted.
  const QList<Case> cases{
      {all, {skipped}, 10, {newer, sameDate, older}},
      {all, {}, 10, {skipped, newer, sameDate, older}},
      {all, {skipped}, 2, {newer, sameDate}},
      {{QStringLiteral("D2"), QStringLiteral("D3")}, {}, 10, {sameDate}},
      {{QStringLiteral("D3")}, {}, 10, {}},
      {all, {}, 0, {}},
  };
  for (const Case& c : cases) {
    QList<qint64> ids;
    for (const FileRow& row : db_->toDescribe(c.disks, c.skipped, c.limit)) {
      ids << row.identity();
      EXPECT_TRUE(row.isMounted);
    }
    EXPECT_EQ(ids, c.expected) << c.limit << " asked, " << c.skipped.size() << " skipped";
  }
}

TEST_F(AIStorageTest, DescriptionCountsAreReadWithoutWalkingTheFiles) {
  db_->queue().write([](DatabaseConnection& c) {
    Query add = c.prepare(
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES (?, ?, 'video', 1,"
        " '2026-05-01 09:00:00.000')");
    for (int i = 0; i < 5000; ++i) {
      add.bind(QStringLiteral("D1"), QStringLiteral("clip%1.mov").arg(i));
      add.run();
      // SQLite refuses new values on a statement that has run and was not reset, so the second
      // round would fail without this.
      add.raw().reset();
    }
    // The ids run from 1 to 5000, and 1666 of them divide by 3. That leaves 3334 waiting.
    c.execute("INSERT INTO aiInfo(fileID, description, date) SELECT id, 'x', '2026-05-01' FROM file WHERE id % 3 = 0");
  });
  // This first read must come before the step counter is made, as it also pays for taking in the
  // 5,000 new rows. The reads after it are the ones measured.
  EXPECT_EQ(db_->aiProgress(), (std::pair<int, int>(1666, 5000)));  // the new files folded into the counts
  const fixture::SqliteSteps steps(*db_);
  EXPECT_EQ(db_->aiProgress(), (std::pair<int, int>(1666, 5000)));
  EXPECT_EQ(db_->aiPendingByVolume(), (QHash<QString, int>{{QStringLiteral("D1"), 3334}}));
  // The limit covers both reads together. It is far below one step per file, so a return to
  // counting the rows would fail here even on a fast computer, which a time limit would not
  // ensure.
  EXPECT_LT(steps.count(), 1000) << "a pass over 5,000 files takes tens of thousands";
}

// The counts are checked when a library is opened, so each part closes the library before the next
// one opens the same file. In between, the rows are changed while triggers are absent, which
// leaves any kept count wrong until it is made again.
TEST(AIStorage, CountsAreMadeFromTheRowsWhenTheLibraryHasNoneOrLostATrigger) {
  const QString folder =
      QDir::tempPath() + QStringLiteral("/vantel-comptes-") + QString::number(QCoreApplication::applicationPid());
  // Clears what an interrupted run with the same process id may have left, as the ids below assume
  // a new library.
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/vantel.sqlite");
  {
    auto db = Library::open(path);
    db->queue().write([](DatabaseConnection& c) {
      c.execute("INSERT INTO volume(uuid, name) VALUES ('D1', 'T7')");
      c.execute(
          "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('D1', 'a.mov', 'video', 1, '2026'),"
          " ('D1', 'b.mov', 'video', 1, '2026'), ('D1', 'c.jpg', 'photo', 1, '2026')");
      // The files just inserted have ids 1, 2 and 3 in the order written, so this describes a.mov.
      c.execute("INSERT INTO aiInfo(fileID, description, date) VALUES (1, 'x', '2026')");
      // As a build without the counts left it: no table, writes unseen.
      QStringList made;
      // The names are read to the end before anything is dropped: SQLite does not drop a table
      // while a SELECT is still running on the connection.
      Query q = c.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'aiCount%'");
      while (q.step()) made << q.text(0);
      EXPECT_EQ(made.size(), 6);
      for (const QString& name : made) c.prepareOnce(QStringLiteral("DROP TRIGGER ") + name).run();
      c.execute("DROP TABLE aiCount");
      c.execute("DROP TABLE aiCountMark");
      // With the triggers gone nothing records this deletion. Two files remain, one of them
      // described, which is what the next opening has to find.
      c.execute("DELETE FROM file WHERE id = 3");
    });
  }
  {
    auto db = Library::open(path);
    EXPECT_EQ(db->aiProgress(), (std::pair<int, int>(1, 2)));
    db->queue().write([](DatabaseConnection& c) {
      // Without this trigger the description of b.mov goes unnoticed and the kept count stays at 1
      // of 2. Reopening must give 2 of 2.
      c.execute("DROP TRIGGER aiCount_describedInsert");
      c.execute("INSERT INTO aiInfo(fileID, description, date) VALUES (2, 'x', '2026')");
      // One the counts no longer have, that would count new files twice.
      c.execute(
          "CREATE TRIGGER aiCount_fileInsert AFTER INSERT ON file BEGIN UPDATE aiCount SET files = files + 1; END");
    });
  }
  auto db = Library::open(path);
  EXPECT_EQ(db->aiProgress(), (std::pair<int, int>(2, 2)));
  EXPECT_TRUE(db->aiPendingByVolume().isEmpty());
  db->queue().write([](DatabaseConnection& c) {
    // One more file after reopening shows that the triggers work again: the total goes up by
    // exactly one, from 2 to 3, so the foreign trigger is gone as well.
    c.execute(
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('D1', 'd.mov', 'video', 1, '2026')");
  });
  EXPECT_EQ(db->aiProgress(), (std::pair<int, int>(2, 3)));
  // Closes the library before its folder is deleted.
  db.reset();
  QDir(folder).removeRecursively();
}

}  // namespace
