// Seeds a library with a million realistic file rows through the import indexing path, then times typical searches.
// Usage: library_search [rows] [folder] [rounds] [fts]   (defaults: 1000000, a temporary folder, 1; 0 rows: search
// the library already in the folder). Each round runs the twenty searches once more in the same process: the first
// round pays for opening the library's readers and mapping its pages. After seeding, a second process started on the
// seeded folder runs one round more: a process that did not write the library, as the application after a start.
// The references, in the same run: the same rows written as plain inserts of file and full-text rows into a library
// of their own, beside the library's writes; and, in a fresh process of its own before the library's, the worded
// searches asked of FTS5 alone (their match on the full-text table, every row id read): "fts" as fourth argument.
// Once seeded, the full-text index is merged as the application merges it once imports are over.
// Before its rounds a process does what the library screen does first: it browses, which has the order that worded
// searches put their matches in read beside them, and the first words come after the screen's delay at the soonest;
// "nobrowse" as fourth argument leaves the browse out, as words typed before the screen's first results: the screen
// has the order read as it opens, and searches them once its delay after the last key has passed. "compare" runs
// FTS5 alone, the library's search held back from its order, with the browse and without, then FTS5 alone again,
// each in a process of its own.

#include "bench/bench_support.h"
#include "core/copy/xxh64.h"
#include "core/ingest/copy_progress.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/search_words.h"
#include "core/library/library.h"
#include "platform/heap_tuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using BenchSupport::percentile;

using Clock = std::chrono::steady_clock;

const QStringList projectWords{"Mariage", "Concert",   "Festival",  "Conference", "Clip",  "Pub",       "Documentaire",
                               "Gala",    "Seminaire", "Interview", "Tournage",   "Salon", "Spectacle", "Reportage"};
const QStringList clients{"Dupont", "Martin",   "Lemoine",   "Rochat", "Favre",   "Berger",
                          "Muller", "Girard",   "Bonvin",    "Meier",  "Perrin",  "Blanc",
                          "Roux",   "Fontaine", "Chevalier", "Morel",  "Gauthier"};
const QStringList keywordPool{"mariage",   "foule",
                              "nuit",      "soir",
                              "scène",     "concert",
                              "musique",   "enfant",
                              "voiture",   "mer",
                              "lac",       "montagne",
                              "neige",     "forêt",
                              "ville",     "rue",
                              "ciel",      "coucher",
                              "soleil",    "chien",
                              "cheval",    "oiseau",
                              "fête",      "danse",
                              "intérieur", "extérieur",
                              "portrait",  "visage",
                              "drone",     "texte",
                              "discours",  "cocktail",
                              "buffet",    "église",
                              "mairie",    "invités",
                              "public",    "scène principale",
                              "backstage", "plan large"};

struct Camera {
  const char* model;
  MediaKind kind;
};
const Camera cameras[] = {{"Canon EOS R5 C", MediaKind::video},  {"Sony ILCE-7M5", MediaKind::video},
                          {"DJI FC3582", MediaKind::video},      {"Canon EOS R7", MediaKind::photo},
                          {"FUJIFILM X100VI", MediaKind::photo}, {"ZOOM H6", MediaKind::audio}};

QString fileName(int camera, int card, int index) {
  switch (camera) {
    case 0:
      return QStringLiteral("A%1C%2_260305_R5C.MOV")
          .arg(card % 1000, 3, 10, QLatin1Char('0'))
          .arg(index, 3, 10, QLatin1Char('0'));
    case 1: return QStringLiteral("C%1.MP4").arg(index + 1, 4, 10, QLatin1Char('0'));
    case 2: return QStringLiteral("DJI_%1.MP4").arg(index + 1, 4, 10, QLatin1Char('0'));
    case 3: return QStringLiteral("IMG_%1.CR3").arg((card * 37 + index) % 10000, 4, 10, QLatin1Char('0'));
    case 4: return QStringLiteral("DSCF%1.RAF").arg((card * 53 + index) % 10000, 4, 10, QLatin1Char('0'));
    default: return QStringLiteral("ZOOM%1.WAV").arg(index + 1, 4, 10, QLatin1Char('0'));
  }
}

// The worded searches of the round below, for FTS5 alone.
const char* const wordedTexts[] = {
    "mariage",   "dupont",           "A001C003",          "a012",     "drone",  "chevaux", "nuit concert",
    "fêtes",     "coucher soleil",   "R5C 2024-03",       "DJI_0042", "IMG_12", "église",  "montagne",
    "interview", "zzzz introuvable", "plan large invités"};

// The library screen's wait between the last key typed and its search.
constexpr int screenDelayMs = 150;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads the file rows of the `most` highest ids in one statement, each column's value fetched as the search's rows
// fetch theirs (texts as their bytes); returns how many were read.
qsizetype readRows(AppDatabase& db, const std::vector<qint64>& ids, int most) {
  std::vector<qint64> newest(ids.end() - std::min<std::ptrdiff_t>(std::ptrdiff_t(ids.size()), most), ids.end());
  std::sort(newest.begin(), newest.end());
  std::string list = "[";
  for (qint64 id : newest) {
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  list += "]";
  return db.queue().read([&](DatabaseConnection& c) {
    sqlite3* handle = c.sqlite().getHandle();
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT file.* FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value";
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    sqlite3_bind_text(statement, 1, list.data(), int(list.size()), SQLITE_STATIC);
    qsizetype rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (sqlite3_column_type(statement, i) == SQLITE_TEXT) {
          bytes += size_t(sqlite3_column_bytes(statement, i)) + (sqlite3_column_text(statement, i) ? 1 : 0);
        } else {
          bytes += size_t(sqlite3_column_int64(statement, i) & 1);
        }
      }
      ++rows;
    }
    sqlite3_finalize(statement);
    if (bytes == 0 && rows > 0) std::abort();  // the values are used
    return rows;
  });
}

// The first search and the p50 of the worded ones, from a line of a child's output.
struct Figures {
  double first = 0, p50 = 0, firstRows = 0, p50Rows = 0;
};

std::optional<Figures> runChild(const QString& folder, const QStringList& extra, const char* lineStart) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              QStringList{QStringLiteral("0"), folder, QStringLiteral("1")} + extra);
  if (!child.waitForFinished(600'000) || child.exitCode() != 0) return std::nullopt;
  std::optional<Figures> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    std::printf("%s\n", line.constData());
    if (!line.startsWith(lineStart)) continue;
    Figures f;
    const QByteArray tail = line.mid(line.indexOf("first "));
    if (std::sscanf(tail.constData(), "first %lf ms, p50 %lf ms; with the file rows: first %lf ms, p50 %lf ms",
                    &f.first, &f.p50, &f.firstRows, &f.p50Rows) >= 2)
      figures = f;
  }
  return figures;
}

// FTS5 alone in a fresh process, the library's search in another, then FTS5 alone again: each ratio against the
// reference measured just before and just after.
int compare(const QString& folder) {
  std::fflush(stdout);
  const auto before = runChild(folder, {QStringLiteral("fts")}, "library_search: FTS5 alone");
  // The library's search with its kept date order held back, as it searched before having one.
  const auto held = runChild(folder, {QStringLiteral("held")}, "library_search: round 1, 20");
  const auto ours = runChild(folder, {}, "library_search: round 1, 20");
  const auto unbrowsed = runChild(folder, {QStringLiteral("nobrowse")}, "library_search: round 1, 20");
  const auto after = runChild(folder, {QStringLiteral("fts")}, "library_search: FTS5 alone");
  if (!before || !held || !ours || !unbrowsed || !after) {
    std::fprintf(stderr, "library_search: a process of the comparison failed\n");
    return 1;
  }
  for (const auto& [name, ref] : {std::pair("before", *before), std::pair("after", *after)})
    std::printf(
        "library_search: against FTS5 alone %s: first search %.2f x (goal <= 2), p50 of the worded %.2f x (goal <= "
        "1.5); against FTS5 with the file rows: first %.2f x, p50 %.2f x\n",
        name, ours->first / ref.first, ours->p50 / ref.p50, ours->first / ref.firstRows, ours->p50 / ref.p50Rows);
  std::printf(
      "library_search: with the kept date order held back: first search %.2f x and %.2f x, p50 of the worded %.2f x "
      "and %.2f x (before and after)\n",
      held->first / before->first, held->first / after->first, held->p50 / before->p50, held->p50 / after->p50);
  std::printf(
      "library_search: without the screen's browse before the words: first search %.2f x and %.2f x (goal <= 2), "
      "p50 of the worded %.2f x and %.2f x (goal <= 1.5) (before and after)\n",
      unbrowsed->first / before->first, unbrowsed->first / after->first, unbrowsed->p50 / before->p50,
      unbrowsed->p50 / after->p50);
  return 0;
}

QString folderOf(MediaKind kind) {
  if (kind == MediaKind::photo) return QStringLiteral("7-PHOTOS");
  if (kind == MediaKind::audio) return QStringLiteral("3-SON");
  return QStringLiteral("2-RUSHS");
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator set as the application sets it.
  HeapTuning::keepLargeBlocks();
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments();
  const int total = args.size() > 1 ? args[1].toInt() : 1'000'000;
  QTemporaryDir temporary;
  const QString folder = args.size() > 2 ? args[2] : temporary.path();
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/vantel.sqlite");
  if (total > 0) QFile::remove(path);

  if (args.size() > 4 && args[4] == QLatin1String("compare")) return compare(folder);
  if (args.size() > 4 && args[4] == QLatin1String("fts")) {
    // FTS5 alone: the same words' match on the full-text table, in a process of its own; then, as a screen needs
    // them, the file rows of the newest matches up to the search's limit, every column read as SQLite gives it.
    const auto db = Library::open(path);
    std::vector<double> times, withRows;
    for (const char* words : wordedTexts) {
      const auto start = Clock::now();
      std::vector<qint64> ids;
      db->queue().read([&](DatabaseConnection& c) {
        Query q = c.prepare("SELECT rowid FROM fileFTS WHERE fileFTS MATCH ?");
        q.bind(SearchWords::ftsQuery(QString::fromUtf8(words)));
        while (q.step()) ids.push_back(q.int64(0));
      });
      const double ms = msSince(start);
      const qsizetype shown = readRows(*db, ids, SearchFilters().limit.value_or(0));
      times.push_back(ms);
      withRows.push_back(msSince(start));
      std::printf("  fts5 %-22s %6d rows %8.1f ms, with %4d file rows %8.1f ms\n", words, int(ids.size()), ms,
                  int(shown), withRows.back());
    }
    std::printf(
        "library_search: FTS5 alone, %d worded searches: first %.1f ms, p50 %.1f ms; with the file rows: first "
        "%.1f ms, p50 %.1f ms\n",
        int(times.size()), times.front(), percentile(times, 0.5), withRows.front(), percentile(withRows, 0.5));
    return 0;
  }

  const auto db = Library::open(path);
  if (args.size() > 4 && args[4] == QLatin1String("held")) db->searchRank().hold(true);
  // The plain inserts of the same rows, file and full-text rows, in a library of their own.
  const QString plainPath = folder + QStringLiteral("/plain.sqlite");
  QFile::remove(plainPath);
  const auto plain = total > 0 ? Library::open(plainPath) : nullptr;
  double plainSeconds = 0;
  db->setMountedVolumesSource([] { return QSet<QString>{QStringLiteral("DISK-01"), QStringLiteral("DISK-02")}; });
  QRandomGenerator random(20260305);

  constexpr int filesPerCard = 400;
  const QDateTime firstDay(QDate(2024, 1, 6), QTime(9, 0), Qt::UTC);
  int written = 0;
  int card = 0;
  double writeSeconds = 0;  // inside the library's write calls, without making up the rows
  const auto seedStart = Clock::now();
  while (written < total) {
    const QString project = QStringLiteral("P-%1-%2-%3")
                                .arg(projectWords[card / 40 % projectWords.size()], clients[card / 7 % clients.size()])
                                .arg(2024 + card / 2000);
    const int camera = int(random.bounded(6));
    const QDateTime day = firstDay.addDays(card / 3);
    const QString dayFolder = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString disk = QStringLiteral("DISK-%1").arg(card % 8 + 1, 2, 10, QLatin1Char('0'));
    const int count = std::min(filesPerCard, total - written);

    QList<CopyResult> results;
    QHash<QString, MediaInfo> infos;
    QHash<QString, QStringList> keywords;
    const QStringList cardKeywords{keywordPool[random.bounded(keywordPool.size())],
                                   keywordPool[random.bounded(keywordPool.size())]};
    for (int i = 0; i < count; ++i) {
      const MediaKind kind = cameras[camera].kind;
      const QString name = fileName(camera, card, i);
      const QDateTime shot = day.addSecs(i * 45);
      CardFile source{QStringLiteral("/media/carte%1/%2").arg(card).arg(name), QStringLiteral("DCIM/%1").arg(name),
                      kind == MediaKind::photo ? 30'000'000 + random.bounded(20'000'000)
                                               : 200'000'000 + qint64(random.bounded(4'000'000'000u)),
                      shot.addSecs(30), kind};
      const QString target = QStringLiteral("%1/%2/%3/%4")
                                 .arg(folderOf(kind), dayFolder,
                                      QString::fromLatin1(cameras[camera].model).section(QLatin1Char(' '), -1), name);
      results << CopyResult(PlannedCopy{source, target}, random.generate64(), {{disk, true}});
      MediaInfo info;
      info.captureDate = shot;
      info.cameraModel = QString::fromLatin1(cameras[camera].model);
      if (kind != MediaKind::photo) info.duration = 5 + random.bounded(600);
      info.width = kind == MediaKind::audio ? std::optional<int>() : 3840;
      info.height = kind == MediaKind::audio ? std::optional<int>() : 2160;
      info.codec = QStringLiteral("h265");
      infos.insert(source.path, info);
      QStringList words = cardKeywords;
      if (random.bounded(4) == 0) words << keywordPool[random.bounded(keywordPool.size())];
      keywords.insert(source.path, words);
    }
    const auto writeStart = Clock::now();
    db->indexImported({disk, disk, true, QStringLiteral("/media/") + disk}, QStringLiteral("Projets/") + project,
                      results, infos, keywords);
    writeSeconds += std::chrono::duration<double>(Clock::now() - writeStart).count();
    const auto plainStart = Clock::now();
    plain->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT OR IGNORE INTO volume(uuid, name) VALUES (?, ?)").bind(disk, disk).run();
      const QString projectFolder = QStringLiteral("Projets/") + project;
      const qint64 projectID = AppDatabase::projectID(c, project);
      for (const CopyResult& r : results) {
        const MediaInfo& info = infos[r.file.source.path];
        const QString relative = projectFolder + QLatin1Char('/') + r.file.relativeTarget;
        c.prepare(
             "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified, captureDate, camera, "
             "duration,"
             " width, height, codec, xxh64) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(disk, relative, projectID, toString(r.file.source.kind), r.file.source.size, r.file.source.modified,
                  info.captureDate, info.cameraModel, info.duration, info.width, info.height, info.codec,
                  xxh64Hex(r.sourceHash))
            .run();
        AppDatabase::insertFullText(c, c.lastInsertRowid(), relative, info.cameraModel.value_or(QString()), project,
                                    QString(), keywords.value(r.file.source.path));
      }
    });
    plainSeconds += std::chrono::duration<double>(Clock::now() - plainStart).count();
    written += count;
    ++card;
    if (card % 250 == 0) std::fprintf(stderr, "  %d rows\n", written);
  }
  const double seedSeconds = std::chrono::duration<double>(Clock::now() - seedStart).count();
  if (written > 0) {
    // What the application does once the imports are over and the disk is free.
    const int segments = db->fullTextSegments();
    const auto mergeStart = Clock::now();
    db->mergeFullText();
    std::printf("library_search: the full-text index's %d segments merged into %d in %.1f s\n", segments,
                db->fullTextSegments(), std::chrono::duration<double>(Clock::now() - mergeStart).count());
  }

  struct Search {
    const char* text;
    SearchFilters filters;
  };
  const auto filtered = [](auto change) {
    SearchFilters f;
    change(f);
    return f;
  };
  const QList<Search> searches{
      {"mariage", {}},
      {"dupont", {}},
      {"A001C003", {}},
      {"a012", {}},
      {"drone", {}},
      {"chevaux", {}},
      {"nuit concert", {}},
      {"fêtes", {}},
      {"coucher soleil", {}},
      {"R5C 2024-03", {}},
      {"DJI_0042", {}},
      {"IMG_12", filtered([](SearchFilters& f) { f.kinds = QSet<MediaKind>{MediaKind::photo}; })},
      {"église", filtered([](SearchFilters& f) { f.sortBySize = true; })},
      {"montagne", filtered([](SearchFilters& f) { f.mountedOnly = true; })},
      {"", {}},
      {"", filtered([](SearchFilters& f) { f.cameras = QSet<QString>{QStringLiteral("A7V")}; })},
      {"interview", filtered([](SearchFilters& f) {
         f.dateRange = std::pair(QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC),
                                 QDateTime(QDate(2024, 9, 30), QTime(0, 0), Qt::UTC));
       })},
      {"", filtered([](SearchFilters& f) {
         f.volumeUUIDs = QSet<QString>{QStringLiteral("DISK-03")};
         f.folder = QStringLiteral("Projets/P-Mariage-Dupont-2024/2-RUSHS/");
         f.directOnly = false;
       })},
      {"zzzz introuvable", {}},
      {"plan large invités", {}},
  };
  const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 1;
  if (written > 0)
    std::printf(
        "library_search: %d rows written in %.1f s: %.0f rows/s (file, keyword and full-text rows); "
        "%.1f s in the library's writes: %.0f rows/s\n",
        written, seedSeconds, written / seedSeconds, writeSeconds, written / writeSeconds);
  if (written > 0)
    std::printf(
        "library_search: plain inserts of the same file and full-text rows %.1f s: %.0f rows/s; library's writes / "
        "plain = %.2f of their speed (goal >= 0.7)\n",
        plainSeconds, written / plainSeconds, plainSeconds / writeSeconds);
  // The order's places, when they are there for the searches within the screen's delay after `asked`.
  const auto waitScreenDelay = [&](Clock::time_point asked) {
    std::optional<double> placed;
    while (msSince(asked) < screenDelayMs) {
      if (!placed && db->searchRank().orderAt(db->queue().fileWrites())) placed = msSince(asked);
      QThread::msleep(1);
    }
    return placed ? QStringLiteral("after %1 ms").arg(*placed, 0, 'f', 1) : QStringLiteral("later");
  };
  // The screen opening: it has the order read, and searches once its delay has passed.
  db->expectWordedSearches();
  const auto opened = Clock::now();
  if (args.size() > 4 && args[4] == QLatin1String("nobrowse")) {
    // Words typed before its first results.
    const QString placed = waitScreenDelay(opened);
    std::printf(
        "library_search: words typed as the library screen opened, %d ms before they are searched; the "
        "order's places ready %s\n",
        screenDelayMs, qPrintable(placed));
  } else {
    while (msSince(opened) < screenDelayMs) QThread::msleep(1);
    // What the library screen does first: it browses the newest files, then has the worded searches' order read
    // (the read begun as it opened, when done, is not made again).
    // Words typed then are searched once the screen has waited its delay after the last key, at the soonest.
    const auto start = Clock::now();
    const qsizetype rows = db->search(QString()).size();
    const double browsed = msSince(start);
    db->expectWordedSearches();
    const QString placed = waitScreenDelay(Clock::now());
    std::printf(
        "library_search: the library screen's first browse, %d rows in %.1f ms, then %d ms before words; the "
        "order's places ready %s\n",
        int(rows), browsed, screenDelayMs, qPrintable(placed));
  }
  for (int round = 1; round <= rounds; ++round) {
    std::vector<double> times, worded;
    double empty = 0;
    for (const Search& s : searches) {
      const auto start = Clock::now();
      const int rows = int(db->search(QString::fromUtf8(s.text), s.filters).size());
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      times.push_back(ms);
      if (*s.text) worded.push_back(ms);
      if (!*s.text && !s.filters.cameras && !s.filters.volumeUUIDs) empty = ms;  // no word, no filter
      std::printf("  %-22s %5d rows %8.1f ms\n", s.text, rows, ms);
    }
    std::printf(
        "library_search: round %d, %d searches: p50 %.1f ms, p95 %.1f ms, empty search %.1f ms; %d worded: first "
        "%.1f ms, p50 %.1f ms\n",
        round, int(times.size()), percentile(times, 0.5), percentile(times, 0.95), empty, int(worded.size()),
        worded.front(), percentile(worded, 0.5));
    std::printf("library_search: round %d, searches ordered by the kept date order so far: %d\n", round,
                db->searchRank().uses());
  }
  {
    // What the order the worded searches keep costs to read, once more, beside nothing else.
    const std::atomic<bool> stop{false};
    const auto start = Clock::now();
    const auto order = SearchRank::read(db->queue(), stop);
    std::printf("library_search: the kept date order read again alone: %.1f ms, %.1f MB\n", msSince(start),
                order ? (double(order->places.size() + order->ids.size()) * 4 + double(order->disks.size())) / 1e6
                      : 0.0);
  }
  if (written > 0) {
    std::fflush(stdout);
    QProcess alone;
    alone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    alone.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("0"), folder, QStringLiteral("1"), QStringLiteral("fts")});
    if (!alone.waitForFinished(600'000) || alone.exitCode() != 0) {
      std::fprintf(stderr, "library_search: the FTS5 process failed\n");
      return 1;
    }
    std::printf("%s", alone.readAllStandardOutput().constData());
    QProcess fresh;
    fresh.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fresh.start(QCoreApplication::applicationFilePath(), {QStringLiteral("0"), folder, QStringLiteral("1")});
    if (!fresh.waitForFinished(600'000) || fresh.exitCode() != 0) {
      std::fprintf(stderr, "library_search: the fresh process failed\n");
      return 1;
    }
    for (const QByteArray& line : fresh.readAllStandardOutput().split('\n'))
      if (!line.isEmpty())
        std::printf(
            "%s\n",
            line.startsWith("library_search: round 1")
                ? ("library_search: fresh process" + line.mid(int(sizeof "library_search: round 1") - 1)).constData()
                : line.constData());
  }
  return 0;
}
