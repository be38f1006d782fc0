// The header of "Mes disques" counts what the disk list below it shows: read, being read, left to plug in.
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/theme.h"

#include <QLabel>

using namespace vantel::diskmap;

using DiskMapHeader = DiskScreensTest;

TEST_F(DiskMapHeader, CountsAgreeWithTheStatusWordsOfTheDiskList) {
  mounted(QStringLiteral("u-a"), QStringLiteral("Alpha"));
  sql(
      QStringLiteral("INSERT INTO volume (uuid, name, lastScan) VALUES ('u-a', 'Alpha', '2026-11-03 10:00:00.000'), "
                     "('u-b', 'Beta', '2026-11-04 10:00:00.000'), ('u-c', 'Gamma', NULL)"));
  DiskMapView view(parts(), services());
  view.resize(1100, 1500);
  view.show();
  settle();
  auto* count = view.findChild<QLabel*>(QStringLiteral("diskCount"));
  auto* line = view.findChild<QLabel*>(QStringLiteral("diskCountLine"));
  const auto statusWords = [&] {
    QStringList words;
    for (const char* uuid : {"u-a", "u-b", "u-c"}) {
      auto* row = view.findChild<QWidget*>(QStringLiteral("diskRow-") + QLatin1String(uuid));
      if (!row) return QStringList{};
      for (QLabel* l : row->findChildren<QLabel*>())
        for (const char* w : {"Lu", "En cours", "À faire"})
          if (l->text() == QString::fromUtf8(w)) words << l->text();
    }
    return words;
  };
  const struct {
    QStringList scanning;
    const char* count;
    const char* line;
    QStringList words;
  } cases[] = {
      {{}, "2 / 3 disques", "lus · 1 à brancher", {"Lu", "Lu", "À faire"}},
      // Alpha read again: the list says "En cours" for it, and Gamma still waits.
      {{"u-a"}, "1 / 3 disques", "lus · 1 en cours, 1 à brancher", {"En cours", "Lu", "À faire"}},
      {{"u-a", "u-c"}, "1 / 3 disques", "lus · 2 en cours, 0 à brancher", {"En cours", "Lu", "En cours"}},
  };
  for (const auto& c : cases) {
    stand_.scans.clear();
    for (const QString& uuid : c.scanning) {
      DiskMap::Scan scan;
      scan.uuid = uuid;
      stand_.scans.insert(uuid, scan);
    }
    stand_.change();
    settle();
    EXPECT_EQ(count->text(), QString::fromUtf8(c.count)) << c.line;
    EXPECT_EQ(line->text(), QString::fromUtf8(c.line));
    EXPECT_EQ(statusWords(), c.words) << c.line;
  }

  // Gamma plugged in, not read yet: its panel offers to read it, the header no longer asks to plug it in.
  stand_.scans.clear();
  mounted(QStringLiteral("u-c"), QStringLiteral("Gamma"));
  stand_.change();
  settle();
  ASSERT_TRUE(view.diskPanel(QStringLiteral("u-c")));
  EXPECT_EQ(count->text(), QStringLiteral("2 / 3 disques"));
  EXPECT_EQ(line->text(), QStringLiteral("lus · 0 à brancher"));
  EXPECT_EQ(statusWords(), (QStringList{"Lu", "Lu", "À faire"}));
}

// A disk filled by imports and never read through lists its files: the header and its row count it as read.
TEST_F(DiskMapHeader, ADiskWhoseFilesTheLibraryListsIsRead) {
  mounted(QStringLiteral("u-a"), QStringLiteral("Alpha"));
  sql(
      QStringLiteral("INSERT INTO volume (uuid, name, lastScan) VALUES ('u-a', 'Alpha', NULL), "
                     "('u-b', 'Beta', '2026-11-04 10:00:00.000'), ('u-c', 'Gamma', NULL)"));
  sql(
      QStringLiteral("INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES "
                     "('u-a', 'P-Noces/2-RUSHS/A001.MOV', 'video', 10, '2026-11-03 10:00:00.000'), "
                     "('u-a', 'P-Noces/2-RUSHS/A002.MOV', 'video', 10, '2026-11-03 10:00:00.000'), "
                     "('u-c', 'P-Noces/2-RUSHS/A001.MOV', 'video', 10, '2026-11-03 10:00:00.000')"));
  // Gamma's only file went missing: nothing of it is listed.
  sql(QStringLiteral("UPDATE file SET missing = 1 WHERE volumeUUID = 'u-c'"));
  DiskMapView view(parts(), services());
  view.resize(1100, 1500);
  view.show();
  settle();
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("diskCount"))->text(), QStringLiteral("2 / 3 disques"));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("diskCountLine"))->text(), QStringLiteral("lus · 1 à brancher"));
  const auto status = [&](const char* uuid) {
    auto* row = view.findChild<QWidget*>(QStringLiteral("diskRow-") + QLatin1String(uuid));
    if (!row) return QString();
    for (QLabel* l : row->findChildren<QLabel*>())
      for (const char* w : {"Lu", "En cours", "À faire"})
        if (l->text() == QString::fromUtf8(w)) return l->text();
    return QString();
  };
  EXPECT_EQ(status("u-a"), QStringLiteral("Lu"));
  EXPECT_EQ(status("u-b"), QStringLiteral("Lu"));
  EXPECT_EQ(status("u-c"), QStringLiteral("À faire"));
}
