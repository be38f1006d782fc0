/*
 * Checks the library's state logic in two ways: pure functions fed with hand-built rows and
 * states, and searches run against a real database in a temporary folder. The pure part covers the
 * query key, sorting, disk grouping, pane widths, French texts, selection and hover scrubbing,
 * mostly through tables whose label is printed when a case fails. The database part seeds files
 * through an import, turns a LibraryState into a request, runs it and, in one test, applies the
 * result back to the state. The tables hold exact boundary values and exact strings, so a changed
 * threshold or wording has to be changed here too.
 */
#include "app/library/library_state.h"
#include "app/library/library_texts.h"
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/ingest/copy_progress.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>

namespace {

FileRow fileRow(qint64 id, const QString& path, const QString& disk = QStringLiteral("D1"), bool mounted = true,
                qint64 size = 1000) {
  FileRow r;
  r.file.id = id;
  r.file.relativePath = path;
  r.file.size = size;
  r.file.volumeUUID = disk;
  r.volume.uuid = disk;
  r.volume.name = disk;
  r.isMounted = mounted;
  return r;
}

// Keeps what follows the last slash, so "a/clip10.mov" gives "clip10.mov" and expectations don't
// depend on folders.
QStringList names(const QList<FileRow>& rows) {
  QStringList out;
  for (const FileRow& r : rows) out << r.file.relativePath.section(QLatin1Char('/'), -1);
  return out;
}

// Gives the row order by identity, which tells apart rows whose names differ only in case.
QList<qint64> ids(const QList<FileRow>& rows) {
  QList<qint64> out;
  for (const FileRow& r : rows) out << r.identity();
  return out;
}

}  // namespace

// Each case changes one thing from a common base and says whether the key must still be equal. An
// unequal key means another query; an equal one means the change is not part of the key.
TEST(LibraryQueryKey, EqualityCoversTheChosenFiltersOnly) {
  LibraryState base;
  base.text = QStringLiteral("mariage");
  base.filters.volumeUUIDs = QSet<QString>{QStringLiteral("A"), QStringLiteral("B")};
  // Taken at version 4 with 2 volumes. Cases that pass 4 and 2 again therefore test the state
  // change alone, while the two with an empty change test the numbers alone.
  const LibraryQueryKey key = LibraryQueryKey::of(base, 4, 2);

  struct Case {
    const char* what;
    std::function<void(LibraryState&)> change;
    int version = 4;
    int volumes = 2;
    bool equal;
  };
  // The cases expecting true pin down what the key leaves out: some filter fields, the selection
  // and display choices. A field that starts to count in the key has to flip its case here.
  const QList<Case> cases{
      {"same disks in another order",
       [](LibraryState& s) {
         // Sets compare by content, so the order in which disks were chosen must not produce a
         // different key.
         s.filters.volumeUUIDs = QSet<QString>{QStringLiteral("B"), QStringLiteral("A")};
       },
       4, 2, true},
      {"another text", [](LibraryState& s) { s.text = QStringLiteral("mariages"); }, 4, 2, false},
      {"a sort", [](LibraryState& s) { s.sort = 2; }, 4, 2, false},
      {"a date window", [](LibraryState& s) { s.dateFilter = 1; }, 4, 2, false},
      {"the whole library", [](LibraryState& s) { s.wholeLibrary = true; }, 4, 2, false},
      {"a scope", [](LibraryState& s) { s.scope = SearchScope::mine; }, 4, 2, false},
      {"a new index", [](LibraryState&) {}, 5, 2, false},
      {"a disk mounted", [](LibraryState&) {}, 4, 3, false},
      {"no disk filter", [](LibraryState& s) { s.filters.volumeUUIDs.reset(); }, 4, 2, false},
      {"an empty project set is not an absent one", [](LibraryState& s) { s.filters.projectIDs = QSet<qint64>{}; }, 4,
       2, false},
      {"a kind", [](LibraryState& s) { s.filters.kinds = QSet<MediaKind>{MediaKind::photo}; }, 4, 2, false},
      {"a camera", [](LibraryState& s) { s.filters.cameras = QSet<QString>{QStringLiteral("R5")}; }, 4, 2, false},
      {"mounted only", [](LibraryState& s) { s.filters.mountedOnly = true; }, 4, 2, false},
      {"the root folder is a folder", [](LibraryState& s) { s.filters.folder = QString(); }, 4, 2, false},
      {"not described", [](LibraryState& s) { s.filters.notDescribed = true; }, 4, 2, true},
      {"provisional description", [](LibraryState& s) { s.filters.provisionalDescription = true; }, 4, 2, true},
      {"excluded disks", [](LibraryState& s) { s.filters.excludedVolumes = QSet<QString>{QStringLiteral("T")}; }, 4, 2,
       true},
      {"scope disks", [](LibraryState& s) { s.filters.scopeVolumes = QSet<QString>{QStringLiteral("T")}; }, 4, 2, true},
      {"a date range",
       [](LibraryState& s) {
         // The two clock readings may differ or be equal; neither matters, since the range is
         // expected to stay out of the key.
         s.filters.dateRange = std::pair(QDateTime::currentDateTime(), QDateTime::currentDateTime());
       },
       4, 2, true},
      {"direct only", [](LibraryState& s) { s.filters.directOnly = true; }, 4, 2, true},
      {"by size", [](LibraryState& s) { s.filters.sortBySize = true; }, 4, 2, true},
      {"the limit", [](LibraryState& s) { s.filters.limit = 10; }, 4, 2, true},
      {"the selection",
       [](LibraryState& s) {
         s.selection = {1, 2};
       },
       4, 2, true},
      {"the form", [](LibraryState& s) { s.grid = false; }, 4, 2, true},
      {"unplugged disks unfolded", [](LibraryState& s) { s.showOfflineDisks = true; }, 4, 2, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from leaking into the next.
    LibraryState changed = base;
    c.change(changed);
    EXPECT_EQ(LibraryQueryKey::of(changed, c.version, c.volumes) == key, c.equal) << c.what;
  }
}

TEST(LibraryQueryKey, PacksTheChoicesInOneNumber) {
  LibraryState s;
  s.dateFilter = 3;
  s.sort = 2;
  s.wholeLibrary = true;
  s.scope = SearchScope::team;
  // Each choice has its own decimal place: 30 for the date window, 2 for the sort, 1000 for the
  // whole library and 200000 for the team scope, 201032 in all. The sort has to stay below 10, or
  // it would carry into the date window and two different choices could give one number.
  EXPECT_EQ(LibraryQueryKey::of(s, 0, 0).date, 3 * 10 + 2 + 1000 + 200000);
}

// The folders a, b and c are there to show that only the file name counts. Digit runs compare as
// numbers, so clip2 comes before clip10 although "1" sorts before "2" as text.
TEST(LibraryOrder, ByNameIgnoresCaseComparesDigitRunsAndKeepsDateOrder) {
  // Given newest first, as the search returns them.
  QList<FileRow> rows{fileRow(1, QStringLiteral("a/clip10.mov")), fileRow(2, QStringLiteral("b/Clip2.mov")),
                      fileRow(3, QStringLiteral("A010C001.MOV")), fileRow(4, QStringLiteral("c/clip2.mov")),
                      fileRow(5, QStringLiteral("A002C003.MOV"))};
  // Sorts in place and has to be stable: Clip2 and clip2 are equal once case is ignored, so ids 2
  // and 4 must come out in the order they went in.
  LibraryOrder::byName(rows);
  EXPECT_EQ(names(rows),
            (QStringList{QStringLiteral("A002C003.MOV"), QStringLiteral("A010C001.MOV"), QStringLiteral("Clip2.mov"),
                         QStringLiteral("clip2.mov"), QStringLiteral("clip10.mov")}));
  // The two clip2 keep their order, newest first.
  EXPECT_EQ(ids(rows).mid(2, 2), (QList<qint64>{2, 4}));
}

TEST(LibraryOrder, DiskGroupsLargestFirstThenUnpluggedApart) {
  // Expands (disk, count, mounted) into that many rows. The id runs on across disks, so no two
  // rows of a case share an identity or a path.
  const auto rowsOn = [](const QList<std::tuple<QString, int, bool>>& disks) {
    QList<FileRow> rows;
    qint64 id = 0;
    for (const auto& [disk, count, mounted] : disks)
      for (int i = 0; i < count; ++i) {
        ++id;
        rows << fileRow(id, QStringLiteral("f%1").arg(id), disk, mounted);
      }
    return rows;
  };
  struct Case {
    const char* what;
    QList<std::tuple<QString, int, bool>> disks;
    bool diskFilter;
    std::optional<std::pair<QStringList, QStringList>> expected;  // mounted then unplugged uuids
  };
  // One disk is worth a group only when no disk filter is set; with a filter the answer is
  // nullopt, as it is for no rows at all. Within the mounted and the unplugged lists the larger
  // group comes first: unplugged groups of 1, 2 and 3 files come out as C, B, A.
  const QList<Case> cases{
      {"no rows", {}, false, std::nullopt},
      {"one disk, no filter", {{"A", 4, true}}, false, std::pair(QStringList{"A"}, QStringList{})},
      {"one disk under a disk filter", {{"A", 4, true}}, true, std::nullopt},
      {"two disks under a disk filter",
       {{"A", 1, true}, {"B", 2, true}},
       true,
       std::pair(QStringList{"B", "A"}, QStringList{})},
      {"the small group last",
       {{"S", 3, true}, {"A", 10, true}, {"B", 10, true}},
       false,
       std::pair(QStringList{"A", "B", "S"}, QStringList{})},
      {"an unplugged group of 10 moves apart",
       {{"S", 3, true}, {"A", 10, false}, {"B", 10, true}},
       false,
       std::pair(QStringList{"B", "S"}, QStringList{"A"})},
      {"all unplugged",
       {{"A", 1, false}, {"B", 2, false}, {"C", 3, false}},
       false,
       std::pair(QStringList{}, QStringList{"C", "B", "A"})},
  };
  for (const Case& c : cases) {
    SearchFilters f;
    // The filter names disk A only, even in the case whose rows lie on A and B. That case still
    // expects both groups, so grouping follows the rows and not the disks named in the filter.
    if (c.diskFilter) f.volumeUUIDs = QSet<QString>{QStringLiteral("A")};
    const auto where = LibraryOrder::whereAreThey(rowsOn(c.disks), f);
    // Has to be an ASSERT: past this point c.expected is dereferenced whenever where holds a
    // value, which is valid only if the two agree.
    ASSERT_EQ(where.has_value(), c.expected.has_value()) << c.what;
    if (!where) continue;
    QStringList mounted, unplugged;
    for (const auto& g : where->mounted) mounted << g.uuid;
    for (const auto& g : where->unplugged) unplugged << g.uuid;
    // Groups of equal size have no defined order: compare the groups of 10 as a set.
    if (QString::fromLatin1(c.what) == u"the small group last") {
      // Only the first two places are compared without order; S, with 3 files against 10, must
      // still be last.
      EXPECT_EQ(QSet<QString>(mounted.begin(), mounted.begin() + 2), (QSet<QString>{"A", "B"}));
      EXPECT_EQ(mounted.last(), QStringLiteral("S"));
      continue;
    }
    EXPECT_EQ(mounted, c.expected->first) << c.what;
    EXPECT_EQ(unplugged, c.expected->second) << c.what;
  }
}

// Takes widths on both sides of each threshold, with the detail pane open and closed.
TEST(LibraryLayout, DetailWidthAndFolderPaneThresholds) {
  struct Case {
    int width;
    bool detail;
    int detailWidth;
    bool shown;
  };
  // The detail pane is 240 wide up to 560, 280 at 600 and stays at 310 from 700 on. The folder
  // pane needs 540 without the detail pane and 850 with it, which is the same room: 850 - 310 =
  // 540, while 849 leaves 539 and hides it.
  const QList<Case> cases{{500, false, 240, false}, {540, false, 240, true}, {560, true, 240, false},
                          {600, true, 280, false},  {700, false, 310, true}, {700, true, 310, false},
                          {800, true, 310, false},  {849, true, 310, false}, {850, true, 310, true},
                          {900, true, 310, true},   {1400, true, 310, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryLayout::detailWidth(c.width), c.detailWidth) << c.width;
    EXPECT_EQ(LibraryLayout::foldersShown(c.width, true, c.detail), c.shown) << c.width << " " << c.detail;
    // While the folder pane is wanted, shown and hidden are exact opposites. Hidden means wanted
    // but without room, which is why the next check expects false when the pane is not wanted.
    EXPECT_EQ(LibraryLayout::foldersHidden(c.width, true, c.detail), !c.shown) << c.width;
    EXPECT_FALSE(LibraryLayout::foldersHidden(c.width, false, c.detail)) << "not wanted is never hidden";
  }
}

// A clip found on two disks is one result of two copies, sized once; files of one name on one disk, or of one name
// in two sizes, are results of their own.
TEST(LibraryTexts, ResultsCountFilesAndNameTheirCopies) {
  // A plain formatter in place of the real one, so the expected strings show the exact sum in
  // bytes with no rounding or unit change.
  const auto bytes = [](qint64 n) { return QString::number(n) + QStringLiteral(" o"); };
  struct Row {
    const char* path;
    const char* disk;
    qint64 size;
  };
  // In the second case A001, A002 and A003 count once each, 1000 + 500 + 20 = 1520, though five
  // rows exist; A002 pairs up even across folders P and Q. In the last case D1 holds the name
  // twice and D2 once, which makes 2 results of 3 copies, sized 2000. The copies part is absent
  // when each row is a result of its own.
  const struct {
    const char* what;
    QList<Row> rows;
    const char* results;
  } cases[] = {
      {"one clip on two disks",
       {{"P/A001.MOV", "D1", 1000}, {"P/A001.MOV", "D2", 1000}},
       "1 résultat · 2 copies · 1000 o"},
      {"two clips on two disks, one on one",
       {{"P/A001.MOV", "D1", 1000},
        {"P/A001.MOV", "D2", 1000},
        {"P/A002.MOV", "D1", 500},
        {"Q/A002.MOV", "D2", 500},
        {"P/A003.MOV", "D1", 20}},
       "3 résultats · 5 copies · 1520 o"},
      {"one name in two folders of one disk",
       {{"P/A001.MOV", "D1", 1000}, {"Q/A001.MOV", "D1", 1000}},
       "2 résultats · 2000 o"},
      {"one name in two sizes", {{"P/A001.MOV", "D1", 1000}, {"P/A001.MOV", "D2", 999}}, "2 résultats · 1999 o"},
      {"twice on one disk, once on another",
       {{"P/A001.MOV", "D1", 1000}, {"Q/A001.MOV", "D1", 1000}, {"P/A001.MOV", "D2", 1000}},
       "2 résultats · 3 copies · 2000 o"},
  };
  for (const auto& c : cases) {
    LibraryState s;
    qint64 id = 0;
    for (const Row& r : c.rows)
      s.rows << fileRow(++id, QString::fromUtf8(r.path), QString::fromUtf8(r.disk), true, r.size);
    // Both strings go through fromUtf8 because the expected text holds accents and middle dots,
    // which are several bytes each in UTF-8.
    EXPECT_EQ(LibraryTexts::results(s, bytes), QString::fromUtf8(c.results)) << c.what;
  }
}

// Walks one state through successive changes, so the order of the steps matters: each expectation
// relies on what was set before it.
TEST(LibraryTexts, CountsTotalsAndEmptyStates) {
  const auto bytes = [](qint64 n) { return QString::number(n) + QStringLiteral(" o"); };
  LibraryState s;
  EXPECT_EQ(LibraryTexts::results(s, bytes), QStringLiteral("0 résultat"));
  // Absent stats mean the totals are not known, which is different from zero files: there is no
  // totals text, and the empty message speaks of the search and not of the library.
  EXPECT_EQ(LibraryTexts::libraryTotals(s), std::nullopt);
  EXPECT_EQ(LibraryTexts::emptyMessage(s), QStringLiteral("Aucun rush ne correspond."));
  // Stats that are present and count zero files switch the message to the one inviting an import.
  s.stats = AppDatabase::Stats{0, 0, std::nullopt};
  EXPECT_EQ(LibraryTexts::emptyMessage(s),
            QStringLiteral("La mémoire de l'app est vide. Importe une carte ou lis un disque."));
  s.stats = AppDatabase::Stats{12, 1, std::nullopt};
  EXPECT_EQ(*LibraryTexts::libraryTotals(s), QStringLiteral("12 fichiers sur 1 disque"));
  {
    // A session in English (LANG=en_US.UTF-8) or "C" still groups the digits the French way.
    for (const QLocale& session : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
      // Changes the default locale of the whole process, so the text is built under a foreign
      // session and must still use French grouping, with U+202F between 12 and 345.
      QLocale::setDefault(session);
      s.stats = AppDatabase::Stats{12345, 2, std::nullopt};
      const std::optional<QString> totals = LibraryTexts::libraryTotals(s);
      // Put back before the check, so neither the rest of this test nor later tests run under the
      // session's locale.
      QLocale::setDefault(QLocale::system());
      EXPECT_EQ(totals, QStringLiteral("12\u202F345 fichiers sur 2 disques")) << session.name().toStdString();
    }
    s.stats = AppDatabase::Stats{12, 1, std::nullopt};
  }
  // A folder with no search text is browsing. With neither folders nor rows to count, the counts
  // are an empty string and the empty message speaks of the folder.
  s.filters.folder = QStringLiteral("P/");
  EXPECT_EQ(LibraryTexts::emptyMessage(s), QStringLiteral("Ce dossier est vide."));
  EXPECT_EQ(LibraryTexts::browsingCounts(s, bytes), QString());
  EXPECT_EQ(LibraryTexts::placeholder(s), QStringLiteral("Chercher dans ce dossier…"));
  s.text = QStringLiteral("x");  // typing ends browsing
  // The folder filter is still set here; the text alone turns the title and the empty message back
  // to those of a search.
  EXPECT_EQ(LibraryTexts::title(s, QStringLiteral("P")), QStringLiteral("Rechercher"));
  EXPECT_EQ(LibraryTexts::emptyMessage(s), QStringLiteral("Aucun rush ne correspond."));

  struct Case {
    int rows;
    QString results;
  };
  // 4999 rows give an exact count, 5000 give "5000+": a list that reaches the search limit may
  // have been cut, so its length is only a lower bound.
  for (const Case& c : QList<Case>{{1, QStringLiteral("1 résultat · 1000 o")},
                                   {2, QStringLiteral("2 résultats · 2000 o")},
                                   {4999, QStringLiteral("4999 résultats · 4999000 o")},
                                   {5000, QStringLiteral("5000+ résultats · 5000000 o")}}) {
    LibraryState r;
    // All rows share one name, one size and one disk, so none is a copy of another and each adds
    // 1000: 4999 rows make 4999000.
    for (int i = 0; i < c.rows; ++i) r.rows << fileRow(i, QStringLiteral("f"));
    EXPECT_EQ(LibraryTexts::results(r, bytes), c.results);
  }

  LibraryState b;
  // A null string inside the optional still counts as a folder, the root one. Resetting the
  // optional is what would end browsing.
  b.filters.folder = QString();
  b.folders = {{QStringLiteral("A"), 1, 1}};
  // With no rows the files and size parts are left out, not written as zero.
  EXPECT_EQ(LibraryTexts::browsingCounts(b, bytes), QStringLiteral("1 dossier"));
  b.folders << AppDatabase::Folder{QStringLiteral("B"), 1, 1};
  b.rows = {fileRow(1, QStringLiteral("x")), fileRow(2, QStringLiteral("y"))};
  EXPECT_EQ(LibraryTexts::browsingCounts(b, bytes), QStringLiteral("2 dossiers · 2 fichiers · 2000 o"));
}

TEST(LibraryTexts, DurationsMenusAndUnfoldButton) {
  // Seconds are cut, not rounded, so 59.99 stays at 00:59. Minutes never turn into hours: 3725.9
  // is 62 × 60 + 5.9, hence 62:05. NaN and a value far too large for a clip give an empty text.
  for (auto [seconds, text] : QList<std::pair<double, QString>>{
           {59.99, "00:59"}, {7200, "120:00"}, {3725.9, "62:05"}, {0, "00:00"}, {std::nan(""), ""}, {1e30, ""}})
    EXPECT_EQ(LibraryTexts::duration(seconds), text) << seconds;

  // The first argument sets the number and the plural; once unfolded, the label becomes the
  // folding one and drops the count.
  EXPECT_EQ(LibraryTexts::unfoldLabel(1, false), QStringLiteral("+ 1 débranché"));
  EXPECT_EQ(LibraryTexts::unfoldLabel(3, false), QStringLiteral("+ 3 débranchés"));
  EXPECT_EQ(LibraryTexts::unfoldLabel(3, true), QStringLiteral("Replier les débranchés"));

  SearchFilters f;
  // Has both a name and a label that differ, to show which text uses which: the disk menu shows
  // the name, the chip the label.
  VolumeRecord labelled;
  labelled.uuid = QStringLiteral("U");
  labelled.name = QStringLiteral("SSD-01");
  labelled.label = QStringLiteral("Rushs été");
  EXPECT_EQ(LibraryTexts::diskLabel(f, {labelled}), QStringLiteral("Disque"));
  f.volumeUUIDs = QSet<QString>{QStringLiteral("U")};
  EXPECT_EQ(LibraryTexts::diskLabel(f, {labelled}), QStringLiteral("Disque : SSD-01"));
  // A filter on a disk that is not in the list falls back to the plain label, as there is no name
  // to show.
  EXPECT_EQ(LibraryTexts::diskLabel(f, {}), QStringLiteral("Disque"));
  EXPECT_EQ(LibraryTexts::chipName(labelled), QStringLiteral("Rushs été"));
  f.kinds = QSet<MediaKind>{MediaKind::audio};
  EXPECT_EQ(LibraryTexts::kindLabel(f), QStringLiteral("Type : sons"));
  // An empty camera set is present but names nothing, so the label must stay plain instead of
  // ending in a bare colon.
  f.cameras = QSet<QString>{};
  EXPECT_EQ(LibraryTexts::cameraLabel(f), QStringLiteral("Caméra"));
}

// Builds one event seen from two sides, the central computer and a station, and checks how the
// same disks are named from each.
TEST(LibraryTexts, PlaceAndDiskTextDuringAnEvent) {
  EventRecord event;
  event.project = QStringLiteral("P-Noces");
  event.workUUID = QStringLiteral("W");
  event.mirrorUUID = QStringLiteral("M");
  LibraryTexts::EventContext central{
      event,        false, QStringLiteral("Poste 1"), {{QStringLiteral("Poste 2"), QStringLiteral("SSD-B")}},
      std::nullopt, {}};
  // A copy of the central context, so the two views differ only by the two fields set next.
  LibraryTexts::EventContext station = central;
  station.monteur = true;
  // Holds a disk name, not a uuid: it matches the archive row by "ARCH", while that row's uuid is
  // "Z".
  station.centralDisks = QStringList{QStringLiteral("ARCH")};
  // Returns the same words for whatever disk it is given, so the expected texts show where the
  // label goes and not how it is chosen.
  const auto offLabel = [](const QString&) { return QStringLiteral("en veille"); };

  FileRow work = fileRow(1, QStringLiteral("P-Noces/2-RUSHS/A.mov"), QStringLiteral("W"));
  // Renamed so that name and uuid differ: this row is tied to the event through uuid W, whereas
  // the station's disk further down is found through its name SSD-B.
  work.volume.name = QStringLiteral("WORK");
  FileRow mirror = fileRow(2, QStringLiteral("x"), QStringLiteral("M"), false);
  mirror.volume.name = QStringLiteral("MIRROR");
  FileRow onStation = fileRow(3, QStringLiteral("x"), QStringLiteral("B"));
  onStation.volume.name = QStringLiteral("SSD-B");
  FileRow archive = fileRow(4, QStringLiteral("x"), QStringLiteral("Z"), false);
  archive.volume.name = QStringLiteral("ARCH");
  archive.project = ProjectRecord();
  archive.project->folderName = QStringLiteral("P-Noces");

  LibraryState s;
  struct Case {
    const char* what;
    const FileRow* row;
    const LibraryTexts::EventContext* context;
    QString disk;
    bool centralOnly;
  };
  // The archive row appears twice with only the context changed. The station names the central as
  // its place and reports it as central only; the central itself adds no place.
  const QList<Case> cases{
      {"work disk on the central", &work, &central, "WORK · ordinateur central", false},
      {"work disk on a station", &work, &station, "WORK · Poste 1", false},
      {"unplugged mirror", &mirror, &central, "MIRROR · ordinateur central (en veille)", false},
      {"a station's disk by name", &onStation, &central, "SSD-B · Poste 2", false},
      {"the central's disk seen from a station", &archive, &station, "ARCH · ordinateur central (en veille)", true},
      {"the same disk on the central", &archive, &central, "ARCH (en veille)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryTexts::diskText(*c.row, *c.context, offLabel), c.disk) << c.what;
    EXPECT_EQ(LibraryTexts::onCentralOnly(*c.row, *c.context), c.centralOnly) << c.what;
  }
  // For a file held only by the central, this sentence replaces the usual place and size.
  EXPECT_EQ(LibraryTexts::tileStatus(archive, s, station, [](qint64) { return QString(); }),
            QStringLiteral("Sur le central · arrive bientôt"));

  // The sub-project shows in the place only while the results are grouped.
  s.subOf.insert(1, QStringLiteral("MARIAGE"));
  EXPECT_EQ(LibraryTexts::place(work, s, {}), QStringLiteral("WORK"));
  // An empty list is enough: what counts is that groups is present, not that it holds anything.
  s.groups = QList<SubProjects::SearchGroup>{};
  EXPECT_EQ(LibraryTexts::place(work, s, {}), QStringLiteral("WORK · MARIAGE"));
  // Changes the shared row, so it has to come after the checks that expect no "introuvable".
  work.file.missing = true;
  EXPECT_EQ(LibraryTexts::tileStatus(work, s, {}, [](qint64) { return QStringLiteral("1 Ko"); }),
            QStringLiteral("WORK · MARIAGE · 1 Ko · introuvable"));
}

// Browsing a folder of the event, the disk filter follows the event's disks as they change; a disk chosen by hand,
// no folder, or the event's end leave it as it is.
TEST(LibrarySearch, TheEventFolderFilterFollowsTheEventsDisks) {
  using Disks = std::optional<QSet<QString>>;
  const QSet<QString> before{QStringLiteral("W"), QStringLiteral("M")};
  const QSet<QString> now{QStringLiteral("W"), QStringLiteral("M"), QStringLiteral("T7")};
  struct Case {
    const char* label;
    std::optional<QString> folder;
    Disks filter, before, now;
    Disks expected;
  };
  // The filter is replaced only when it equals the event's former disks. A hand-picked {W} is part
  // of that set but not equal to it, so it stays. An absent set on either side, before or now,
  // also leaves the filter alone.
  const QList<Case> cases{
      {"a station's disk joins", QStringLiteral("P-Test/"), before, before, now, now},
      {"a station's disk leaves", QStringLiteral("P-Test/2-RUSHS/"), now, now, before, before},
      {"one disk browsed by hand", QStringLiteral("P-Test/"), QSet<QString>{QStringLiteral("W")}, before, now,
       QSet<QString>{QStringLiteral("W")}},
      {"no folder", std::nullopt, before, before, now, before},
      {"the event ended", QStringLiteral("P-Test/"), before, before, std::nullopt, before},
      {"no search yet", QStringLiteral("P-Test/"), before, std::nullopt, now, before},
      {"unchanged", QStringLiteral("P-Test/"), before, before, before, before},
  };
  for (const Case& c : cases) {
    LibraryState state;
    state.filters.folder = c.folder;
    state.filters.volumeUUIDs = c.filter;
    const bool changed = LibrarySearch::followEventDisks(state, c.before, c.now);
    EXPECT_EQ(state.filters.volumeUUIDs, c.expected) << c.label;
    // The returned flag has to tell a real change: when both sets are equal the filter is already
    // right and the answer is false.
    EXPECT_EQ(changed, c.expected != c.filter) << c.label;
    EXPECT_EQ(state.filters.folder, c.folder) << c.label;
  }
}

TEST(LibrarySelection, ClickRule) {
  const FileRow a = fileRow(1, QStringLiteral("a"));
  const FileRow b = fileRow(2, QStringLiteral("b"));
  FileRow none = fileRow(0, QStringLiteral("n"));
  // Without an id the row cannot enter the selection, so a click on it, plain or toggled, must
  // leave the selection as it was and not clear it.
  none.file.id.reset();
  struct Case {
    const char* what;
    QSet<qint64> before;
    const FileRow* row;
    bool toggle;
    QSet<qint64> after;
  };
  for (const Case& c : QList<Case>{{"plain click", {1, 2}, &a, false, {1}},
                                   {"toggle adds", {1}, &b, true, {1, 2}},
                                   {"toggle removes", {1, 2}, &a, true, {2}},
                                   {"a file without id", {1}, &none, false, {1}},
                                   {"a file without id, toggled", {1}, &none, true, {1}}})
    EXPECT_EQ(LibrarySelection::click(c.before, *c.row, c.toggle), c.after) << c.what;
}

TEST(LibraryScrub, HoverZonesCoverTheWidth) {
  struct Case {
    double x;
    double width;
    int frames;
    std::optional<int> index;
  };
  // Picture 0 is the one shown at rest, so 9 frames leave 8 zones of 160 / 8 = 20: x = 19.9 gives
  // 1, 20 gives 2 and 159.9 gives 8. Positions outside the width are held to the first or last
  // zone. Fewer than two frames, a zero width or a NaN position give no index.
  const QList<Case> cases{{0, 160, 9, 1},
                          {19.9, 160, 9, 1},
                          {20, 160, 9, 2},
                          {159.9, 160, 9, 8},
                          {160, 160, 9, 8},
                          {-4, 160, 9, 1},
                          {400, 160, 9, 8},
                          {80, 160, 2, 1},
                          {80, 160, 1, std::nullopt},
                          {80, 160, 0, std::nullopt},
                          {0, 0, 9, std::nullopt},
                          {std::nan(""), 160, 9, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(LibraryScrub::hoverIndex(c.x, c.width, c.frames), c.index) << c.x << "/" << c.width << "/" << c.frames;
  // No hover means the first picture, but only if there is one: with zero frames the result is
  // nullopt, so a caller has to check it before indexing.
  EXPECT_EQ(LibraryScrub::currentFrame(std::nullopt, 9), 0);
  EXPECT_EQ(LibraryScrub::currentFrame(8, 9), 8);
  EXPECT_EQ(LibraryScrub::currentFrame(8, 1), 0) << "an index beyond a new list shows the first picture";
  EXPECT_EQ(LibraryScrub::currentFrame(std::nullopt, 0), std::nullopt);
}

// ---- searches over a real library

class LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vantel::test::makeTempDir(QStringLiteral("library"));
    // The database sits in a folder made for this test, so the counts expected below include only
    // what the test seeds.
    db_ = Library::open(dir_ + QStringLiteral("/vantel.sqlite"));
    // Only D1 is reported as mounted. Files seeded on another disk, such as W or X, belong to a
    // disk this source does not list.
    db_->setMountedVolumesSource([] { return QSet<QString>{QStringLiteral("D1")}; });
  }
  // Files named by `name(i)`, taken i minutes after `first`, in one import on a disk.
  void seed(int count, const std::function<QString(int)>& name, const QDateTime& first,
            const QString& disk = QStringLiteral("D1")) {
    QList<CopyResult> results;
    QHash<QString, MediaInfo> infos;
    for (int i = 0; i < count; ++i) {
      // The size, the number i + 1 and the date all come from i, so they differ within one call
      // but start over in the next.
      const QString file = name(i);
      CardFile source{QStringLiteral("/carte/%1/%2").arg(disk, file), QStringLiteral("DCIM/") + file, 1000 + i,
                      first.addSecs(qint64(i) * 60), MediaKind::video};
      results << CopyResult(PlannedCopy{source, QStringLiteral("2-RUSHS/") + file}, quint64(i + 1), {{disk, true}});
      MediaInfo info;
      info.captureDate = first.addSecs(qint64(i) * 60);
      // Keyed by the source path, the same one the copy result carries, so that each file can be
      // matched with its capture date.
      infos.insert(source.path, info);
    }
    db_->indexImported({disk, disk, true, QStringLiteral("/media/") + disk}, QStringLiteral("Projets/P-Test"), results,
                       infos, {});
  }

  QString dir_;
  std::shared_ptr<AppDatabase> db_;
};

// Clip i is taken at minute i, so the newest 5000 of 6000 are clip1000 to clip5999. Sorting by
// name before cutting would give clip0000 to clip4999 instead.
TEST_F(LibrarySearchTest, ByNameListsTheNewestFiveThousandInNameOrder) {
  const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
  // clip0000 is the oldest: the 1000 oldest names must not appear.
  seed(
      6000, [](int i) { return QStringLiteral("clip%1.mov").arg(i, 4, 10, QLatin1Char('0')); }, start);
  LibraryState s;
  s.sort = 2;
  const LibrarySearchResult out =
      LibrarySearch::run(db_.get(), LibrarySearch::request(s, {}, QDateTime::currentDateTime()));
  // An ASSERT, since first() and last() below need a list that is not empty.
  ASSERT_EQ(out.rows.size(), 5000);
  EXPECT_EQ(names(out.rows).first(), QStringLiteral("clip1000.mov"));
  EXPECT_EQ(names(out.rows).last(), QStringLiteral("clip5999.mov"));
  EXPECT_TRUE(std::is_sorted(out.rows.begin(), out.rows.end(), LibraryOrder::nameLess));
  const LibraryLists lists = LibrarySearch::lists(db_.get());
  ASSERT_TRUE(lists.stats.has_value());
  // The totals count the whole library and are not held to the 5000 of a search.
  EXPECT_EQ(lists.stats->files, 6000);
  EXPECT_EQ(lists.volumes.size(), 1);
}

// The screen's first browse has the order of worded searches read, so that the first words typed find it; a write
// of files makes it the order of a past state, which the next browse has read again.
TEST_F(LibrarySearchTest, ABrowseHasTheOrderOfWordedSearchesRead) {
  const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
  seed(
      3, [](int i) { return QStringLiteral("clip%1.mov").arg(i); }, start);
  SearchRank& rank = db_->searchRank();
  // Asks for the order that matches the current count of file writes; nullptr means none is held
  // for that state. settle() comes first so that the answer does not depend on work still under
  // way.
  const auto held = [&] {
    rank.settle();
    return rank.orderAt(db_->queue().fileWrites());
  };
  // Seeding alone reads no order; it takes a browse.
  EXPECT_EQ(held(), nullptr);
  const LibraryState s;
  ASSERT_EQ(LibrarySearch::run(db_.get(), LibrarySearch::request(s, {}, QDateTime::currentDateTime())).rows.size(), 3);
  const auto order = held();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->ids.size(), 3u);
  // Dated a day later, which makes it the newest file, and written after the order was read, which
  // makes that order out of date.
  seed(
      1, [](int) { return QStringLiteral("late.mov"); }, start.addDays(1));
  EXPECT_EQ(held(), nullptr);
  LibrarySearch::run(db_.get(), LibrarySearch::request(s, {}, QDateTime::currentDateTime()));
  const auto renewed = held();
  ASSERT_NE(renewed, nullptr);
  ASSERT_EQ(renewed->ids.size(), 4u);
  // placeOf is the inverse of ids: the id in front has place 0.
  EXPECT_EQ(renewed->placeOf(renewed->ids.front()), 0u);
  const QList<FileRow> newest = db_->search(QStringLiteral("late"));
  ASSERT_EQ(newest.size(), 1);
  EXPECT_EQ(qint64(renewed->ids.front()), newest.front().identity()) << "the newest file comes first";
}

TEST_F(LibrarySearchTest, DateWindowsAndPruning) {
  // One instant serves both for dating the files and for the requests, so the windows cannot drift
  // from the data between the two.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  seed(
      1, [](int) { return QStringLiteral("future.mov"); }, now.addDays(2));
  seed(
      1, [](int) { return QStringLiteral("lastweek.mov"); }, now.addDays(-5));
  seed(
      1, [](int) { return QStringLiteral("lastyear.mov"); }, now.addDays(-300));
  seed(
      1, [](int) { return QStringLiteral("old.mov"); }, now.addDays(-400));
  struct Case {
    int window;
    QSet<QString> names;
  };
  // The file dated two days ahead appears only without a window, so a window also ends at now.
  // Window 3 takes the file of 300 days ago and leaves the one of 400.
  for (const Case& c : QList<Case>{{0, {"future.mov", "lastweek.mov", "lastyear.mov", "old.mov"}},
                                   {1, {"lastweek.mov"}},
                                   {2, {"lastweek.mov"}},
                                   {3, {"lastweek.mov", "lastyear.mov"}}}) {
    LibraryState s;
    s.dateFilter = c.window;
    const QStringList got = names(LibrarySearch::run(db_.get(), LibrarySearch::request(s, {}, now)).rows);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()), c.names) << c.window;
  }

  // After a search, selected files no longer among the results leave the selection.
  LibraryState s;
  s.text = QStringLiteral("lastweek");
  LibrarySearchResult out = LibrarySearch::run(db_.get(), LibrarySearch::request(s, {}, now));
  ASSERT_EQ(out.rows.size(), 1);
  // One id that is among the results and one that is not, to see exactly the second one dropped.
  s.selection = {out.rows.first().identity(), 999999};
  // Takes the result by move, so the check that follows reads the rows from the state and no
  // longer from out.
  LibrarySearch::apply(s, std::move(out));
  EXPECT_EQ(s.selection, QSet<qint64>{s.rows.first().identity()});
}

// A null database has to be accepted by both calls. The stats stay absent instead of zero, so the
// library is not taken for an empty one.
TEST_F(LibrarySearchTest, NoLibraryGivesEmptyResults) {
  LibraryState s;
  const LibrarySearchResult out =
      LibrarySearch::run(nullptr, LibrarySearch::request(s, {}, QDateTime::currentDateTime()));
  EXPECT_TRUE(out.rows.isEmpty());
  EXPECT_FALSE(LibrarySearch::lists(nullptr).stats.has_value());
}

TEST_F(LibrarySearchTest, EventScopeNarrowsAfterTheLimit) {
  const QDateTime start(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);
  seed(
      3, [](int i) { return QStringLiteral("on%1.mov").arg(i); }, start, QStringLiteral("W"));
  seed(
      2, [](int i) { return QStringLiteral("off%1.mov").arg(i); }, start, QStringLiteral("X"));
  // The event names the project folder that seed() writes to and the work disk W. Both disks hold
  // that folder, so only the disk separates the 3 files of W from the 2 of X.
  LibraryEnvironment env;
  env.event = EventRecord();
  env.event->project = QStringLiteral("P-Test");
  env.event->workUUID = QStringLiteral("W");
  LibraryState s;
  QStringList got =
      names(LibrarySearch::run(db_.get(), LibrarySearch::request(s, env, QDateTime::currentDateTime())).rows);
  EXPECT_EQ(QSet<QString>(got.begin(), got.end()), (QSet<QString>{"on0.mov", "on1.mov", "on2.mov"}));
  // Lifts the event's narrowing while the event is still set, and all 5 files come back.
  s.wholeLibrary = true;
  got = names(LibrarySearch::run(db_.get(), LibrarySearch::request(s, env, QDateTime::currentDateTime())).rows);
  EXPECT_EQ(got.size(), 5);
}
