// Imports leave the library's full-text index in many segments, which every worded search seeks one by one; once
// the disk is free, the application merges them.
#include "app/root/tests/model_fixture.h"

#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"

namespace {

int segments(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT count(DISTINCT segid) FROM fileFTS_idx");
    return q.step() ? int(q.int64(0)) : -1;
  });
}

// One card after another, each written on its own, until a dozen segments or more have piled up.
void importCards() {
  auto db = Library::open(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));
  for (int card = 0; card < 400 && segments(*db) < 12; ++card)
    db->queue().write([card](DatabaseConnection& c) {
      c.execute("INSERT OR IGNORE INTO volume (uuid, name) VALUES ('W', 'TRAVAIL')");
      const QString path = QStringLiteral("P-Noces/2-RUSHS/A%1C001.MP4").arg(card, 3, 10, QLatin1Char(u'0'));
      c.prepare(
           "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) "
           "VALUES ('W', ?, 'video', 1, '2026-05-01 10:00:00.000')")
          .bind(path)
          .run();
      AppDatabase::insertFullText(c, c.lastInsertRowid(), path, QString(), QStringLiteral("P-Noces"), QString(), {});
    });
  ASSERT_GE(segments(*db), 12);
}

}  // namespace

TEST_F(ModelTest, TheSearchIndexImportsPiledUpIsMergedOnceTheDiskIsFree) {
  ASSERT_TRUE(QDir().mkpath(AppPaths::appSupport()));
  importCards();
  AppModel& m = startWith([](AppSettings& s) { s.lastIndexBackup = QDateTime::currentDateTime(); });
  const int found = int(m.db()->search(QStringLiteral("a001c")).size());
  // The last import's job ends: nothing has the disk any more.
  emit m.importsModel().jobsChanged();
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return segments(*m.db()) == 1;
  }));
  EXPECT_EQ(m.db()->search(QStringLiteral("a001c")).size(), found);
  EXPECT_GT(found, 0);
}
