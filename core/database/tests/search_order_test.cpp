// The library search against the plain statement it must agree with: every condition over the whole file table
// and one sort, with equal keys in id order. Whatever way the search reads its rows, the rows and their order must
// be these.
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "core/database/library_date.h"
#include "core/database/record_table.h"
#include "core/database/search_words.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <array>
#include <initializer_list>
#include <variant>
#include <vector>

using namespace fixture;

namespace {

using Argument = std::variant<QString, qint64>;

template <class Set, class ToArgument>
QString inList(const char* column, const Set& set, QList<Argument>& arguments, ToArgument toArgument,
               const char* op = " IN (") {
  QStringList marks;
  for (const auto& element : set) {
    marks << QStringLiteral("?");
    arguments << toArgument(element);
  }
  return QLatin1String(column) + QLatin1String(op) + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString same(const QString& s) { return s; }

QList<qint64> plainSearch(AppDatabase& db, const QString& text, const SearchFilters& f, const QSet<QString>& mounted) {
  QStringList conditions{QStringLiteral("file.missing = 0")};
  QList<Argument> arguments;
  const QString expression = SearchWords::ftsQuery(text);
  if (!expression.isEmpty()) {
    conditions << QStringLiteral("file.id IN (SELECT rowid FROM fileFTS WHERE fileFTS MATCH ?)");
    arguments << expression;
  }
  std::optional<QSet<QString>> disks = f.volumeUUIDs;
  if (f.mountedOnly) disks = disks ? (QSet<QString>(*disks) &= mounted) : mounted;
  if (disks) conditions << inList("file.volumeUUID", *disks, arguments, same);
  if (f.scopeVolumes) conditions << inList("file.volumeUUID", *f.scopeVolumes, arguments, same);
  if (f.excludedVolumes && !f.excludedVolumes->isEmpty())
    conditions << inList("file.volumeUUID", *f.excludedVolumes, arguments, same, " NOT IN (");
  if (f.projectIDs) conditions << inList("file.projectID", *f.projectIDs, arguments, [](qint64 id) { return id; });
  if (f.kinds) conditions << inList("file.kind", *f.kinds, arguments, [](MediaKind k) { return toString(k); });
  if (f.cameras) conditions << inList("file.camera", *f.cameras, arguments, same);
  if (f.folder) {
    if (!f.folder->isEmpty()) {
      conditions << QStringLiteral("substr(file.relativePath, 1, length(?)) = ?");
      arguments << *f.folder << *f.folder;
    }
    if (f.directOnly) {
      conditions << QStringLiteral("instr(substr(file.relativePath, length(?) + 1), '/') = 0");
      arguments << *f.folder;
    }
  }
  if (f.notDescribed) conditions << QStringLiteral("file.id NOT IN (SELECT fileID FROM aiInfo)");
  if (f.provisionalDescription)
    conditions << QStringLiteral("file.id IN (SELECT fileID FROM aiInfo WHERE model LIKE '%provisoire%')");
  if (f.dateRange) {
    conditions << QStringLiteral("COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?");
    arguments << LibraryDate::toText(f.dateRange->first) << LibraryDate::toText(f.dateRange->second);
  }
  // Equal dates come in id order. Equal sizes come in the order the library has always read them in: by disk
  // and path when disks are named (their index), else in id order when words are typed (the matches), else
  // from the largest id (the size index read from its end).
  QString order = QStringLiteral(" ORDER BY COALESCE(file.captureDate, file.modified) DESC, file.id");
  if (f.sortBySize)
    order = disks || f.scopeVolumes ? QStringLiteral(" ORDER BY file.size DESC, file.volumeUUID, file.relativePath")
            : expression.isEmpty()  ? QStringLiteral(" ORDER BY file.size DESC, file.id DESC")
                                    : QStringLiteral(" ORDER BY file.size DESC, file.id");
  QString sql = QStringLiteral(
                    "SELECT file.id FROM file NOT INDEXED\nJOIN volume ON volume.uuid = file.volumeUUID\n"
                    "LEFT JOIN project ON project.id = file.projectID WHERE ") +
                conditions.join(QLatin1String(" AND ")) + order;
  if (f.limit) sql += QStringLiteral(" LIMIT ") + QString::number(*f.limit);
  return db.queue().read([&](DatabaseConnection& c) {
    Query query = c.prepareOnce(sql);
    for (int i = 0; i < arguments.size(); ++i)
      std::visit([&](const auto& value) { query.bindOne(i + 1, value); }, arguments[i]);
    QList<qint64> ids;
    while (query.step()) ids << query.int64(0);
    return ids;
  });
}

QList<qint64> idsOf(const QList<FileRow>& rows) {
  QList<qint64> ids;
  for (const FileRow& r : rows) ids << r.file.id.value_or(-1);
  return ids;
}

// A few thousand files on four disks: dates and sizes drawn from small pools so that many rows share a sort key,
// a third without capture date (their modification date then competes with the others' capture dates), ids in no
// relation to dates except for one project all older than the rest, missing files, descriptions and keywords.
// In memory, one connection reads everything; in a file, a search splits its reads among the readers.
class SearchOrder : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int fileCount = 3000;

  void SetUp() override {
    if (GetParam()) {
      ASSERT_TRUE(folder.isValid());
      db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
    } else {
      db = Library::inMemory();
    }
    db->setMountedVolumesSource([] { return QSet<QString>{QStringLiteral("D1"), QStringLiteral("D3")}; });
    QRandomGenerator random(20260305);
    const char* const projects[] = {"P-Mariage-Dupont", "P-Concert-Martin", "P-Gala-Dupont", "P-Clip-Roux",
                                    "P-Festival-Nuit"};
    const char* const folders[] = {"2-RUSHS", "3-SON", "7-PHOTOS"};
    const MediaKind kinds[] = {MediaKind::video, MediaKind::audio, MediaKind::photo};
    const char* const cameras[] = {"R5C", "A7V", "FX3", "DRONE"};
    const char* const words[] = {"foule", "nuit", "scène", "drone", "mariés", "soleil"};
    QList<QDateTime> dates;
    for (int i = 0; i < 40; ++i)
      dates << at("2026-03-01T08:00:00").addSecs(qint64(i % 20) * 3600 + qint64(i / 20) * 86400);

    QList<qint64> described, keyworded;
    db->queue().write([&](DatabaseConnection& c) {
      for (int d = 1; d <= 4; ++d) {
        const QString uuid = QStringLiteral("D%1").arg(d);
        c.prepare("INSERT INTO volume(uuid, name) VALUES (?, ?)").bind(uuid, uuid).run();
      }
      for (int i = 0; i < fileCount; ++i) {
        const int folder = int(random.bounded(3));
        FileRecord f;
        f.volumeUUID = QStringLiteral("D%1").arg(random.bounded(4) + 1);
        const QString name =
            folder == 2
                ? QStringLiteral("IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0'))
                : QStringLiteral("A%1C%2.MOV").arg(i % 7, 3, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0'));
        int project = int(random.bounded(6));
        if (project == 4 && random.bounded(2) == 0) project = 0;
        f.relativePath = project == 5
                             ? name  // at the disk's root, in no project
                             : QStringLiteral("Projets/%1/%2/%3")
                                   .arg(QLatin1String(projects[project]), QLatin1String(folders[folder]), name);
        if (const auto p = VolumeScanner::projectFolder(f.relativePath)) f.projectID = AppDatabase::projectID(c, *p);
        f.kind = kinds[folder];
        f.size = qint64(random.bounded(30)) * 1000;
        // One small project was shot before all the others, however late its files were added.
        const int pool = project == 4 ? 2 : int(dates.size());
        f.modified = dates[random.bounded(pool)];
        if (random.bounded(3) != 0) f.captureDate = dates[random.bounded(pool)];
        if (random.bounded(5) != 0) f.camera = QString::fromLatin1(cameras[random.bounded(4)]);
        f.missing = random.bounded(10) == 0;
        Records::insert(c, f);
        if (random.bounded(8) == 0) {
          c.prepare("INSERT INTO aiInfo VALUES (?, 'une foule le soir', ?, '2026-03-07 00:00:00.000')")
              .bind(*f.id, random.bounded(2) ? QStringLiteral("llava-provisoire") : QStringLiteral("llava"))
              .run();
          described << *f.id;
        }
        if (random.bounded(3) == 0) keyworded << *f.id;
        AppDatabase::reindex(c, *f.id);
      }
    });
    for (int w = 0; w < 6; ++w) {
      QList<qint64> some;
      for (qint64 id : keyworded)
        if ((id + w) % 4 == 0) some << id;
      db->addKeywords({QString::fromUtf8(words[w])}, some);
    }
    project = db->queue().read([](DatabaseConnection& c) {
      Query q = c.prepare("SELECT id FROM project WHERE folderName = 'P-Mariage-Dupont'");
      return q.step() ? q.int64(0) : qint64(-1);
    });
  }

  QTemporaryDir folder;
  std::shared_ptr<AppDatabase> db;
  qint64 project = -1;
};

SearchFilters with(const std::function<void(SearchFilters&)>& change) {
  SearchFilters f;
  change(f);
  return f;
}

struct Shape {
  const char* name;
  SearchFilters filters;
};

// Each text with each shape finds files, and the plain statement's, in its order.
void expectPlainOrder(AppDatabase& db, std::initializer_list<const char*> texts, const std::vector<Shape>& shapes,
                      const QSet<QString>& mounted) {
  for (const char* text : texts)
    for (const Shape& shape : shapes) {
      const QString typed = QString::fromUtf8(text);
      const QList<qint64> expected = plainSearch(db, typed, shape.filters, mounted);
      ASSERT_FALSE(expected.isEmpty()) << text;
      EXPECT_EQ(idsOf(db.search(typed, shape.filters)), expected) << '"' << text << "\", " << shape.name;
    }
}

}  // namespace

TEST_P(SearchOrder, EverySearchGivesThePlainStatementsRowsInItsOrder) {
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  // Broad words (a third of the files or more), rare ones, several words, and none.
  const char* const texts[] = {"",      "mariage", "dupont", "festival",     "foule", "nuit concert",
                               "a003c", "img_01",  "fx3",    "drone soleil", "zzzz"};
  const Shape shapes[] = {
      {"default limit", {}},
      {"a few", with([](SearchFilters& f) { f.limit = 7; })},
      {"some", with([](SearchFilters& f) { f.limit = 60; })},
      {"no limit", with([](SearchFilters& f) { f.limit.reset(); })},
      {"by size", with([](SearchFilters& f) { f.sortBySize = true; })},
      {"by size, a few", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.limit = 25;
       })},
      {"by size, no limit", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.limit.reset();
       })},
      {"by size on one disk", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.volumeUUIDs = QSet<QString>{"D4"};
       })},
      {"by size on mounted disks, a few", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.mountedOnly = true;
         f.limit = 40;
       })},
      {"by size in a scope, no limit", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.scopeVolumes = QSet<QString>{"D1", "D2"};
         f.limit.reset();
       })},
      {"by size in a folder", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.volumeUUIDs = QSet<QString>{"D2", "D3"};
         f.folder = QStringLiteral("Projets/P-Concert-Martin/");
       })},
      {"by size, one camera", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.cameras = QSet<QString>{"R5C"};
         f.limit = 30;
       })},
      {"one camera", with([](SearchFilters& f) {
         f.cameras = QSet<QString>{"A7V"};
         f.limit = 40;
       })},
      {"two cameras", with([](SearchFilters& f) {
         f.cameras = QSet<QString>{"R5C", "FX3"};
       })},
      {"no camera", with([](SearchFilters& f) { f.cameras = QSet<QString>{}; })},
      {"photos", with([](SearchFilters& f) {
         f.kinds = QSet<MediaKind>{MediaKind::photo};
         f.limit = 30;
       })},
      {"one disk", with([](SearchFilters& f) { f.volumeUUIDs = QSet<QString>{"D2"}; })},
      {"one disk, a few", with([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{"D2"};
         f.limit = 12;
       })},
      {"mounted disks, a few", with([](SearchFilters& f) {
         f.mountedOnly = true;
         f.limit = 50;
       })},
      {"mounted among two disks", with([](SearchFilters& f) {
         f.mountedOnly = true;
         f.volumeUUIDs = QSet<QString>{"D3", "D4"};
       })},
      {"excluded disk", with([](SearchFilters& f) {
         f.excludedVolumes = QSet<QString>{"D1"};
         f.limit = 80;
       })},
      {"scope", with([](SearchFilters& f) { f.scopeVolumes = QSet<QString>{"D4"}; })},
      {"project", with([this](SearchFilters& f) {
         f.projectIDs = QSet<qint64>{project};
         f.limit.reset();
       })},
      {"folder and below", with([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{"D1"};
         f.folder = QStringLiteral("Projets/P-Mariage-Dupont/");
       })},
      {"folder only", with([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{"D3"};
         f.folder = QStringLiteral("Projets/P-Gala-Dupont/2-RUSHS/");
         f.directOnly = true;
         f.limit = 20;
       })},
      {"folder on every disk", with([](SearchFilters& f) { f.folder = QStringLiteral("Projets/P-Clip-Roux/3-SON/"); })},
      {"root only", with([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{"D2"};
         f.folder = QString();
         f.directOnly = true;
       })},
      {"dates, ends included", with([](SearchFilters& f) {
         f.dateRange = {at("2026-03-01T10:00:00"), at("2026-03-02T09:00:00")};
         f.limit = 45;
       })},
      {"dates by size", with([](SearchFilters& f) {
         f.dateRange = {at("2026-03-01T12:00:00"), at("2026-03-01T18:00:00")};
         f.sortBySize = true;
       })},
      {"not described", with([](SearchFilters& f) {
         f.notDescribed = true;
         f.limit = 35;
       })},
      {"provisional description", with([](SearchFilters& f) { f.provisionalDescription = true; })},
  };
  int nonEmpty = 0;
  for (const char* text : texts)
    for (const auto& shape : shapes) {
      const QString typed = QString::fromUtf8(text);
      const QList<qint64> expected = plainSearch(*db, typed, shape.filters, mounted);
      if (!expected.isEmpty()) ++nonEmpty;
      EXPECT_EQ(idsOf(db->search(typed, shape.filters)), expected) << '"' << text << "\", " << shape.name;
    }
  // The table is only worth something while most of its searches find files.
  EXPECT_GT(nonEmpty, 200);
}

// A date stored with another type than text (as a tool writing the library by hand might leave it) sorts where
// SQLite puts that type, not among the texts that read the same.
TEST_P(SearchOrder, DatesOfAnotherStoredTypeKeepTheirPlaceInTheOrder) {
  db->queue().write([](DatabaseConnection& c) {
    c.execute("UPDATE file SET captureDate = CAST(captureDate AS BLOB) WHERE id % 17 = 0 AND captureDate IS NOT NULL");
    c.execute("UPDATE file SET modified = CAST(modified AS BLOB) WHERE id % 23 = 0 AND captureDate IS NULL");
  });
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  const std::vector<Shape> shapes = {
      {"default limit", {}},
      {"a few", with([](SearchFilters& f) { f.limit = 9; })},
      {"no limit", with([](SearchFilters& f) { f.limit.reset(); })},
      {"mounted disks", with([](SearchFilters& f) { f.mountedOnly = true; })},
  };
  expectPlainOrder(*db, {"mariage", "foule", "nuit concert", "a003c"}, shapes, mounted);
}

// A file whose disk row is gone (written by hand with foreign keys off) is left out, and the next file takes its
// place, however the search reads its rows.
TEST_P(SearchOrder, FilesWhoseDiskIsGoneGiveTheirPlaceToTheNext) {
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
    c.execute("PRAGMA foreign_keys = OFF");
    c.execute("DELETE FROM volume WHERE uuid = 'D2'");
    c.execute("PRAGMA foreign_keys = ON");
  });
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  const std::vector<Shape> shapes = {
      {"default limit", {}},
      {"a few", with([](SearchFilters& f) { f.limit = 9; })},
      {"some", with([](SearchFilters& f) { f.limit = 60; })},
      {"no limit", with([](SearchFilters& f) { f.limit.reset(); })},
      {"by size, a few", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.limit = 25;
       })},
  };
  expectPlainOrder(*db, {"", "mariage", "foule", "nuit concert", "a003c"}, shapes, mounted);
}

// Words alone are sorted or walked without sampling how many of their files are present: with nearly every file
// missing, the rows and their order are still the plain statement's.
TEST_P(SearchOrder, WordsWhoseFilesAreMostlyMissingStillComeInThePlainOrder) {
  db->queue().write([](DatabaseConnection& c) { c.execute("UPDATE file SET missing = 1 WHERE id % 20 <> 0"); });
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  const std::vector<Shape> shapes = {
      {"default limit", {}},
      {"a few", with([](SearchFilters& f) { f.limit = 3; })},
      {"some", with([](SearchFilters& f) { f.limit = 20; })},
      {"by size, a few", with([](SearchFilters& f) {
         f.sortBySize = true;
         f.limit = 4;
       })},
      {"one camera, a few", with([](SearchFilters& f) {
         f.cameras = QSet<QString>{"R5C"};
         f.limit = 2;
       })},
  };
  expectPlainOrder(*db, {"mariage", "dupont", "foule", "a003c"}, shapes, mounted);
}

// The date order kept in memory gives the rows of the other ways, in their order, before and after the writes that
// change which files there are, their dates and their disks: each state is searched with the order held back,
// then read afresh for that state and used.
TEST_P(SearchOrder, TheKeptDateOrderGivesTheOtherWaysRowsBeforeAndAfterWrites) {
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  const char* const texts[] = {"mariage", "dupont", "foule", "nuit concert", "a003c", "img_01", "zzzz"};
  const std::vector<Shape> shapes = {
      {"default limit", {}},
      {"a few", with([](SearchFilters& f) { f.limit = 7; })},
      {"some", with([](SearchFilters& f) { f.limit = 60; })},
      {"none", with([](SearchFilters& f) { f.limit = 0; })},
      {"no limit", with([](SearchFilters& f) { f.limit.reset(); })},
      {"negative limit", with([](SearchFilters& f) { f.limit = -1; })},
      {"one camera", with([](SearchFilters& f) { f.cameras = QSet<QString>{"A7V"}; })},
      {"mounted disks, a few", with([](SearchFilters& f) {
         f.mountedOnly = true;
         f.limit = 30;
       })},
      {"photos on two disks", with([](SearchFilters& f) {
         f.kinds = QSet<MediaKind>{MediaKind::photo};
         f.volumeUUIDs = QSet<QString>{"D2", "D3"};
       })},
      {"dates, a few", with([](SearchFilters& f) {
         f.dateRange = {at("2026-03-01T10:00:00"), at("2026-03-02T09:00:00")};
         f.limit = 45;
       })},
      {"folder only", with([](SearchFilters& f) {
         f.folder = QStringLiteral("Projets/P-Mariage-Dupont/2-RUSHS/");
         f.directOnly = true;
         f.limit = 20;
       })},
      {"excluded disk, no limit", with([](SearchFilters& f) {
         f.excludedVolumes = QSet<QString>{"D1"};
         f.limit.reset();
       })},
      // Not ordered by the rank: the other ways still answer beside it.
      {"not described", with([](SearchFilters& f) { f.notDescribed = true; })},
      {"by size", with([](SearchFilters& f) { f.sortBySize = true; })},
  };
  const auto rankedShape = [](const SearchFilters& f) { return !f.sortBySize && !f.notDescribed; };
  struct Step {
    const char* name;
    std::function<void(DatabaseConnection&)> write;
  };
  const Step steps[] = {
      {"as seeded", {}},
      {"files added at dates already there, some without capture date",
       [](DatabaseConnection& c) {
         for (int i = 0; i < 60; ++i) {
           FileRecord f;
           f.volumeUUID = QStringLiteral("D%1").arg(i % 4 + 1);
           f.relativePath =
               QStringLiteral("Projets/P-Mariage-Dupont/2-RUSHS/A003CN%1.MOV").arg(i, 2, 10, QLatin1Char('0'));
           f.projectID = AppDatabase::projectID(c, QStringLiteral("P-Mariage-Dupont"));
           f.kind = MediaKind::video;
           f.size = 1000;
           f.modified = at("2026-03-01T08:00:00").addSecs(qint64(i % 20) * 3600);
           if (i % 2 == 0) f.captureDate = at("2026-03-01T09:00:00");
           Records::insert(c, f);
           AppDatabase::reindex(c, *f.id);
         }
       }},
      {"files removed, some leaving their full-text row",
       [](DatabaseConnection& c) {
         c.execute("DELETE FROM fileFTS WHERE rowid IN (SELECT id FROM file WHERE id % 26 = 0)");
         c.execute("DELETE FROM file WHERE id % 13 = 0");
       }},
      {"files redated, some to no capture date",
       [](DatabaseConnection& c) {
         c.execute("UPDATE file SET captureDate = '2026-03-02 07:00:00.000' WHERE id % 7 = 0");
         c.execute("UPDATE file SET captureDate = NULL WHERE id % 11 = 0");
         c.execute("UPDATE file SET modified = '2026-03-01 08:00:00.000' WHERE id % 5 = 0");
       }},
      {"files missing, others back", [](DatabaseConnection& c) { c.execute("UPDATE file SET missing = id % 9 = 0"); }},
      {"a disk gone, its files left", {}},  // written by hand below, with foreign keys off
      {"a disk removed with its files",
       [](DatabaseConnection& c) { c.execute("DELETE FROM volume WHERE uuid = 'D4'"); }},
  };
  SearchRank& rank = db->searchRank();
  for (const Step& step : steps) {
    if (step.write) db->queue().write(step.write);
    if (QLatin1String(step.name) == QLatin1String("a disk gone, its files left"))
      db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
        c.execute("PRAGMA foreign_keys = OFF");
        c.execute("DELETE FROM volume WHERE uuid = 'D2'");
        c.execute("PRAGMA foreign_keys = ON");
      });
    rank.hold(true);
    std::vector<QList<FileRow>> others;
    for (const char* text : texts)
      for (const Shape& shape : shapes) others.push_back(db->search(QString::fromUtf8(text), shape.filters));
    rank.hold(false);
    db->search(QStringLiteral("mariage"));
    rank.settle();
    ASSERT_NE(rank.orderAt(db->queue().fileWrites()), nullptr) << step.name;

    const int usesBefore = rank.uses();
    int ranked = 0;
    size_t i = 0;
    for (const char* text : texts)
      for (const Shape& shape : shapes) {
        const QString typed = QString::fromUtf8(text);
        const QList<FileRow> rows = db->search(typed, shape.filters);
        // The same rows whole (disk, project, mount state), in the same order.
        EXPECT_EQ(idsOf(rows), idsOf(others[i])) << step.name << ", \"" << text << "\", " << shape.name;
        EXPECT_TRUE(rows == others[i++]) << step.name << ", \"" << text << "\", " << shape.name;
        EXPECT_EQ(idsOf(rows), plainSearch(*db, typed, shape.filters, mounted))
            << step.name << ", \"" << text << "\", " << shape.name;
        if (rankedShape(shape.filters)) ++ranked;
      }
    EXPECT_EQ(rank.uses() - usesBefore, ranked) << step.name;
  }
}

// A period is found as one stretch of the kept date order: for periods whose bounds fall on dates that files have,
// between them, outside them or the wrong way round, and for dates stored as other types, the rows and their order
// are those of the search with the order held back and of the plain statement.
TEST_P(SearchOrder, PeriodsFoundInTheKeptOrderGiveTheOtherWaysRows) {
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  const char* const texts[] = {"mariage", "foule", "nuit concert", "a003c", "zzzz"};
  struct Period {
    const char* name;
    const char* from;
    const char* to;
  };
  const Period periods[] = {
      {"one date that files share", "2026-03-01T10:00:00", "2026-03-01T10:00:00"},
      {"from a file's date to just before another", "2026-03-01T09:00:00", "2026-03-01T12:59:59"},
      {"between the files' dates", "2026-03-01T10:30:00", "2026-03-01T10:45:00"},
      {"over a day's change", "2026-03-01T20:00:00", "2026-03-02T02:00:00"},
      {"the wrong way round", "2026-03-02T02:00:00", "2026-03-01T20:00:00"},
      {"before every file", "2020-01-01T00:00:00", "2026-02-28T00:00:00"},
      {"after every file", "2026-03-05T00:00:00", "2030-01-01T00:00:00"},
      {"around every file", "2000-01-01T00:00:00", "2099-01-01T00:00:00"},
  };
  struct Others {
    const char* name;
    std::function<void(SearchFilters&)> change;
  };
  const Others others[] = {
      {"default limit", [](SearchFilters&) {}},
      {"a few", [](SearchFilters& f) { f.limit = 5; }},
      {"no limit", [](SearchFilters& f) { f.limit.reset(); }},
      {"one camera", [](SearchFilters& f) { f.cameras = QSet<QString>{"A7V"}; }},
      {"mounted disks, a few",
       [](SearchFilters& f) {
         f.mountedOnly = true;
         f.limit = 12;
       }},
  };
  const std::function<void(DatabaseConnection&)> states[] = {
      {},
      // Dates of other stored types: numbers sort below every text, blobs above.
      [](DatabaseConnection& c) {
        c.execute(
            "UPDATE file SET captureDate = CAST(captureDate AS BLOB) WHERE id % 17 = 0 AND captureDate IS NOT NULL");
        c.execute("UPDATE file SET modified = 20260301 WHERE id % 23 = 0 AND captureDate IS NULL");
        c.execute(
            "UPDATE file SET captureDate = '2026-03-01 10:00:00.000' WHERE id % 29 = 0 AND typeof(modified) = 'text'");
      },
  };
  SearchRank& rank = db->searchRank();
  int compared = 0;
  for (size_t state = 0; state < std::size(states); ++state) {
    if (states[state]) db->queue().write(states[state]);
    // A row dated by a number cannot be decoded: only periods, which leave such rows out, are searched.
    db->search(QStringLiteral("mariage"), with([](SearchFilters& f) {
                 f.dateRange = {at("2026-03-01T10:00:00"), at("2026-03-01T11:00:00")};
               }));
    rank.settle();
    ASSERT_NE(rank.orderAt(db->queue().fileWrites()), nullptr);
    for (const char* text : texts)
      for (const Period& period : periods)
        for (const Others& other : others) {
          SearchFilters f;
          f.dateRange = {at(period.from), at(period.to)};
          other.change(f);
          const QString typed = QString::fromUtf8(text);
          const int uses = rank.uses();
          const QList<FileRow> rows = db->search(typed, f);
          EXPECT_EQ(rank.uses(), uses + 1) << "the kept order was not used";
          rank.hold(true);
          const QList<FileRow> held = db->search(typed, f);
          rank.hold(false);
          const QString where = QStringLiteral("state %1, \"%2\", %3, %4")
                                    .arg(state)
                                    .arg(typed, QLatin1String(period.name), QLatin1String(other.name));
          EXPECT_EQ(idsOf(rows), idsOf(held)) << qPrintable(where);
          EXPECT_TRUE(rows == held) << qPrintable(where);
          EXPECT_EQ(idsOf(rows), plainSearch(*db, typed, f, mounted)) << qPrintable(where);
          if (!rows.isEmpty()) ++compared;
        }
  }
  // Worth something only while many of the searches find files.
  EXPECT_GT(compared, 80);
}

// The kept order knows each file's disk: for every kind of disk condition, alone or beside others, the rows and
// their order are those of the search with the order held back and of the plain statement, also once files have
// changed disks, a disk row is gone or a disk's key is stored as another type than text.
TEST_P(SearchOrder, DiskConditionsTestedInTheKeptOrderGiveTheOtherWaysRows) {
  const QSet<QString> mounted{QStringLiteral("D1"), QStringLiteral("D3")};
  const char* const texts[] = {"mariage", "foule", "nuit concert", "a003c"};
  const Shape shapes[] = {
      {"one disk", with([](SearchFilters& f) { f.volumeUUIDs = QSet<QString>{"D2"}; })},
      {"two disks, a few", with([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{"D1", "D4"};
         f.limit = 9;
       })},
      {"a disk the library does not know", with([](SearchFilters& f) { f.volumeUUIDs = QSet<QString>{"D9"}; })},
      {"mounted disks", with([](SearchFilters& f) { f.mountedOnly = true; })},
      {"mounted among two, no limit", with([](SearchFilters& f) {
         f.mountedOnly = true;
         f.volumeUUIDs = QSet<QString>{"D3", "D4"};
         f.limit.reset();
       })},
      {"scope", with([](SearchFilters& f) {
         f.scopeVolumes = QSet<QString>{"D2", "D3"};
       })},
      {"scope and an excluded disk", with([](SearchFilters& f) {
         f.scopeVolumes = QSet<QString>{"D2", "D3"};
         f.excludedVolumes = QSet<QString>{"D3", "D9"};
       })},
      {"excluded disks, a few", with([](SearchFilters& f) {
         f.excludedVolumes = QSet<QString>{"D1", "D2"};
         f.limit = 20;
       })},
      {"excluded, none named", with([](SearchFilters& f) { f.excludedVolumes = QSet<QString>{}; })},
      {"disks and a camera", with([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{"D1", "D2", "D3"};
         f.cameras = QSet<QString>{"R5C", "FX3"};
       })},
      {"mounted disks over a period", with([](SearchFilters& f) {
         f.mountedOnly = true;
         f.dateRange = {at("2026-03-01T10:00:00"), at("2026-03-02T09:00:00")};
       })},
  };
  struct State {
    const char* name;
    std::function<void(DatabaseConnection&)> write;
    bool withoutForeignKeys;
  };
  const State states[] = {
      {"as seeded", {}, false},
      {"files moved to another disk",
       [](DatabaseConnection& c) { c.execute("UPDATE file SET volumeUUID = 'D4' WHERE id % 5 = 0"); }, false},
      {"a new disk with files of its own",
       [](DatabaseConnection& c) {
         c.execute("INSERT INTO volume(uuid, name) VALUES ('D0', 'D0')");
         c.execute("UPDATE file SET volumeUUID = 'D0' WHERE id % 7 = 0");
       },
       false},
      // The disk rows' changes alone write no file and leave the order as it was; a file written beside has it
      // read again.
      {"a disk row gone, its files left",
       [](DatabaseConnection& c) {
         c.execute("DELETE FROM volume WHERE uuid = 'D2'");
         c.execute("UPDATE file SET probed = 1 - probed WHERE id % 31 = 0");
       },
       true},
      {"a disk's key stored as a blob",
       [](DatabaseConnection& c) {
         c.execute("UPDATE volume SET uuid = CAST(uuid AS BLOB) WHERE uuid = 'D3'");
         c.execute("UPDATE file SET probed = 1 - probed WHERE id % 31 = 0");
       },
       true},
      {"the disk rows back",
       [](DatabaseConnection& c) {
         c.execute("UPDATE volume SET uuid = CAST(uuid AS TEXT) WHERE typeof(uuid) = 'blob'");
         c.execute("INSERT INTO volume(uuid, name) VALUES ('D2', 'D2')");
         c.execute("UPDATE file SET probed = 1 - probed WHERE id % 31 = 0");
       },
       true},
  };
  SearchRank& rank = db->searchRank();
  int compared = 0;
  for (const State& state : states) {
    if (state.write && state.withoutForeignKeys)
      db->queue().writeWithoutTransaction([&](DatabaseConnection& c) {
        c.execute("PRAGMA foreign_keys = OFF");
        state.write(c);
        c.execute("PRAGMA foreign_keys = ON");
      });
    else if (state.write)
      db->queue().write(state.write);
    db->search(QStringLiteral("mariage"));
    rank.settle();
    const auto order = rank.orderAt(db->queue().fileWrites());
    ASSERT_NE(order, nullptr) << state.name;
    // Present files without a disk row, or keys it cannot compare as texts, leave the disks to SQLite.
    const bool unnumbered = QLatin1String(state.name) == QLatin1String("a disk row gone, its files left") ||
                            QLatin1String(state.name) == QLatin1String("a disk's key stored as a blob");
    EXPECT_EQ(order->disks.empty(), unnumbered) << state.name;
    for (const char* text : texts)
      for (const Shape& shape : shapes) {
        const QString typed = QString::fromUtf8(text);
        const int uses = rank.uses();
        const QList<FileRow> rows = db->search(typed, shape.filters);
        EXPECT_EQ(rank.uses(), uses + 1) << "the kept order was not used";
        rank.hold(true);
        const QList<FileRow> held = db->search(typed, shape.filters);
        rank.hold(false);
        const QString where =
            QStringLiteral("%1, \"%2\", %3").arg(QLatin1String(state.name), typed, QLatin1String(shape.name));
        EXPECT_EQ(idsOf(rows), idsOf(held)) << qPrintable(where);
        EXPECT_TRUE(rows == held) << qPrintable(where);
        EXPECT_EQ(idsOf(rows), plainSearch(*db, typed, shape.filters, mounted)) << qPrintable(where);
        if (!rows.isEmpty()) ++compared;
      }
  }
  EXPECT_GT(compared, 150);
}

INSTANTIATE_TEST_SUITE_P(Library, SearchOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InAFile" : "InMemory";
                         });

namespace {

// A library in a file with one disk, "D1", whose searches have no kept order to use: they walk and match as planned.
auto unorderedLibrary(const QTemporaryDir& folder) {
  auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  db->searchRank().hold(true);
  db->queue().write([](DatabaseConnection& c) { c.execute("INSERT INTO volume (uuid, name) VALUES ('D1', 'Rushs')"); });
  return db;
}

}  // namespace

// Many matches among many files, with no kept order: the walk of the date index is split into stretches of the dates
// walked side by side. Their bounds fall among files of one date, on dates of every stored type, and matches that
// all lie past the stretches are found by the walk after them: the rows and their order stay the plain statement's.
TEST(SearchStretches, AWalkSplitIntoStretchesOfTheDatesGivesThePlainStatementsRows) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = unorderedLibrary(folder);
  db->queue().write([](DatabaseConnection& c) {
    // 300 days, a third of the files with a capture date of another day; "cible" three files in seven, some of each
    // date, "amas" the files of the 121 oldest days only. The limits make walks long enough to be split.
    c.execute(
        "WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 100000) "
        "INSERT INTO file (id, volumeUUID, relativePath, kind, size, modified, captureDate) "
        "SELECT id, 'D1', 'A/' || id || '.MOV', 'video', id % 7, "
        "date('2024-01-01', '+' || ((id * 7919) % 300) || ' days') || ' 10:00:00.000', "
        "CASE WHEN id % 3 = 0 THEN date('2024-01-01', '+' || ((id * 104729) % 300) || ' days') || ' 12:00:00.000' "
        "END FROM n");
    c.execute("UPDATE file SET modified = CAST(modified AS BLOB) WHERE id % 1009 = 0 AND captureDate IS NULL");
    c.execute("UPDATE file SET captureDate = 20240101 WHERE id % 1013 = 0");
    c.execute(
        "INSERT INTO fileFTS (rowid, text) SELECT id, CASE WHEN id % 7 < 3 THEN 'cible' ELSE 'autre' END || "
        "CASE WHEN COALESCE(captureDate, modified) < '2024-05-01' THEN ' amas' ELSE '' END FROM file");
  });
  const QSet<QString> mounted{QStringLiteral("D1")};
  // Should the cost estimate send these searches another way, the rows would still match: the way is checked too.
  const AppDatabase::StretchedWalks& stretched = db->stretchedWalks();
  for (const char* words : {"cible", "amas"})
    for (const int limit : {24000, 30000}) {
      SearchFilters filters;
      filters.limit = limit;
      const QList<qint64> expected = plainSearch(*db, QString::fromLatin1(words), filters, mounted);
      ASSERT_EQ(expected.size(), limit) << words;
      const int walks = stretched.walks.load();
      const int rounds = stretched.rounds.load();
      EXPECT_EQ(idsOf(db->search(QString::fromLatin1(words), filters)), expected) << words << " " << limit;
      EXPECT_EQ(stretched.walks.load() - walks, 1) << words << " " << limit << ": not walked in stretches";
      EXPECT_GE(stretched.rounds.load() - rounds, 1) << words << " " << limit;
    }
  // "amas" lies past the first round's stretches at the lower limit: the walk on from the last bound is taken too.
  EXPECT_GE(stretched.continued.load(), 1);
}

TEST(SearchMatchRanges, AMatchReadInRangesOfIdsGivesThePlainStatementsRows) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = unorderedLibrary(folder);
  db->queue().write([](DatabaseConnection& c) {
    // 1,000 files: "cible" in each, "bord" only at the ids either side of where four ranges meet and at both ends,
    // "fin" beside "bord" on a full-text row past the last file. Dates out of id order, some equal.
    c.execute(
        "WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 1000) "
        "INSERT INTO file (id, volumeUUID, relativePath, kind, size, modified) "
        "SELECT id, 'D1', 'A/' || id || '.MOV', 'video', id % 7, "
        "date('2024-01-01', '+' || ((id * 7919) % 90) || ' days') || ' 10:00:00.000' FROM n");
    c.execute(
        "INSERT INTO fileFTS (rowid, text) SELECT id, 'cible' || CASE WHEN id IN (1, 250, 251, 500, 501, 750, 751, "
        "1000) THEN ' bord' ELSE '' END FROM file");
    c.execute("INSERT INTO fileFTS (rowid, text) VALUES (1001, 'bord fin')");
  });
  const QSet<QString> mounted{QStringLiteral("D1")};
  const AppDatabase::StretchedWalks& split = db->stretchedWalks();
  SearchFilters all;
  all.limit.reset();
  SearchFilters few;
  few.limit = 5;
  const std::pair<const char*, const SearchFilters*> cases[] = {
      {"cible", &all}, {"bord", &all}, {"cible", &few}, {"bord", &few}, {"bord fin", &all}};
  for (const auto& [words, filters] : cases) {
    const QList<qint64> expected = plainSearch(*db, QString::fromLatin1(words), *filters, mounted);
    const int before = split.splitMatches.load();
    EXPECT_EQ(idsOf(db->search(QString::fromLatin1(words), *filters)), expected) << words;
    EXPECT_EQ(split.splitMatches.load() - before, 1) << words << ": the match was not read in ranges";
  }
  EXPECT_EQ(plainSearch(*db, QStringLiteral("bord"), all, mounted).size(), 8);
}

// Files mostly added in the order of their dates, with the kept order ready: the matches are read from the highest ids
// down, and the lower ids are left once no file among them can come before the rows (words whose share of matches in
// the ranges read says they will not fill the rows before half of the ids are read the rest at once). Files of low
// ids dated among the newest, equal dates on both sides of where the ranges meet, missing files, a disk unmounted, a
// period, words of every density, a full-text row past the last file, then a disk whose row is gone with its files
// left: the rows, whole, and their order are those of the search with the order held back and of the plain statement.
TEST(SearchNewestMatches, MatchesReadFromTheHighestIdsDownGiveThePlainStatementsRows) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  const QSet<QString> mounted{QStringLiteral("D1")};
  db->setMountedVolumesSource([mounted] { return mounted; });
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('D1', 'Rushs'), ('D2', 'Archives')");
    // 20,000 files, three to a minute in id order, on two disks, one in 17 missing; ids 12001 to 12010 dated among the
    // newest files, id 15000 before every other. "cible" in four files of five, "rare" in one of 97, "bas" only below
    // id 2000 and "haut" only at ids 12001 to 12010 and above 19990.
    c.execute(
        "WITH RECURSIVE n(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM n WHERE id < 20000) "
        "INSERT INTO file (id, volumeUUID, relativePath, kind, size, modified, missing) "
        "SELECT id, CASE WHEN id % 2 = 0 THEN 'D1' ELSE 'D2' END, 'A/' || id || '.MOV', 'video', id % 7, "
        "strftime('%Y-%m-%d %H:%M:%S.000', '2024-01-01', (CASE WHEN id BETWEEN 12001 AND 12010 THEN 6663 + id "
        "% 3 WHEN id = 15000 THEN -1 ELSE id / 3 END) || ' minutes'), id % 17 = 0 FROM n");
    c.execute(
        "INSERT INTO fileFTS (rowid, text) SELECT id, trim(CASE WHEN id % 5 <> 0 THEN 'cible' ELSE '' END || "
        "CASE WHEN id % 97 = 0 THEN ' rare' ELSE '' END || CASE WHEN id < 2000 THEN ' bas' ELSE '' END || "
        "CASE WHEN id BETWEEN 12001 AND 12010 OR id > 19990 THEN ' haut' ELSE '' END) FROM file");
    c.execute("INSERT INTO fileFTS (rowid, text) VALUES (20001, 'cible rare haut')");
  });
  SearchRank& rank = db->searchRank();
  db->search(QStringLiteral("cible"));
  rank.settle();
  ASSERT_NE(rank.orderAt(db->queue().fileWrites()), nullptr);

  struct Case {
    const char* words;
    std::optional<int> limit;
    bool mountedOnly = false;
    bool period = false;
    // Left before the lowest ids, as the disks are and once D2's row is gone (the kept order still knows the
    // disks, but rows whose disk is gone fall out): some file below them comes after the rows.
    std::array<bool, 2> cutShort{};
  };
  const Case cases[] = {
      {"cible", 5, false, false, {true, true}},
      {"cible", 40, false, false, {true, true}},
      {"cible", 3000, false, false, {true, true}},
      {"cible", 12000},
      {"haut", 5, false, false, {true, true}},
      {"haut", 12, false, false, {true, false}},
      {"haut", 30},
      {"rare", 30},
      {"rare", 1000},
      {"bas", 20},
      {"cible", 15, true, false, {true, true}},
      {"rare", 8, true, false, {true, true}},
      {"rare", 200, true},
      {"cible", 25, false, true},
      {"cible", std::nullopt},
      {"cible", 0},
      {"zzzz", 10},
  };
  const auto filtersOf = [](const Case& c) {
    SearchFilters f;
    f.limit = c.limit;
    f.mountedOnly = c.mountedOnly;
    if (c.period) f.dateRange = {at("2024-01-02T10:00:00"), at("2024-01-03T10:00:00")};
    return f;
  };
  const AppDatabase::StretchedWalks& ways = db->stretchedWalks();
  for (const bool diskGone : {false, true}) {
    if (diskGone) {
      db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
        c.execute("PRAGMA foreign_keys = OFF");
        c.execute("DELETE FROM volume WHERE uuid = 'D2'");
        c.execute("PRAGMA foreign_keys = ON");
      });
      db->search(QStringLiteral("cible"));
      rank.settle();
      ASSERT_NE(rank.orderAt(db->queue().fileWrites()), nullptr);
    }
    for (const Case& c : cases) {
      const QString where =
          QStringLiteral("%1, %2%3%4%5")
              .arg(QLatin1String(c.words), c.limit ? QString::number(*c.limit) : QStringLiteral("all"),
                   c.mountedOnly ? QStringLiteral(", mounted") : QString(),
                   c.period ? QStringLiteral(", period") : QString(),
                   diskGone ? QStringLiteral(", a disk gone") : QString());
      const SearchFilters filters = filtersOf(c);
      rank.hold(true);
      const QList<FileRow> other = db->search(QString::fromLatin1(c.words), filters);
      rank.hold(false);
      const int uses = rank.uses(), cut = ways.newestMatches.load();
      const QList<FileRow> rows = db->search(QString::fromLatin1(c.words), filters);
      EXPECT_EQ(rank.uses() - uses, 1) << qPrintable(where);
      EXPECT_EQ(idsOf(rows), plainSearch(*db, QString::fromLatin1(c.words), filters, mounted)) << qPrintable(where);
      EXPECT_EQ(idsOf(rows), idsOf(other)) << qPrintable(where);
      EXPECT_TRUE(rows == other) << qPrintable(where);
      // A disk gone may leave the rows short of the limit: the search then reads every match.
      EXPECT_EQ(ways.newestMatches.load() - cut, c.cutShort[diskGone ? 1 : 0] ? 1 : 0) << qPrintable(where);
    }
  }
}
