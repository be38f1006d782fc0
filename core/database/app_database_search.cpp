// AppDatabase: search and browsing of the library.
#include "core/database/app_database.h"
#include "core/database/file_table.h"

#include "core/database/database_queue.h"
#include "core/database/exact_terms.h"
#include "core/database/library_date.h"
#include "core/database/match_set.h"
#include "core/database/record_table.h"
#include "core/database/search_readers.h"
#include "core/database/search_statement.h"
#include "core/database/search_words.h"

#include <QScopeGuard>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using SearchStatement::Argument;
using SearchStatement::bindFrom;
using SearchStatement::IdStatement;
using SearchStatement::jsonList;

// "column IN (?,?,…)" with one argument per element; an empty set gives an empty list, which matches nothing.
template <class Set, class ToArgument>
QString inCondition(const char* column, const Set& set, QList<Argument>& arguments, ToArgument toArgument,
                    const char* op = " IN (") {
  QStringList marks;
  for (const auto& element : set) {
    marks << QStringLiteral("?");
    arguments << toArgument(element);
  }
  return QLatin1String(column) + QLatin1String(op) + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QByteArray textArgument(const QString& s) { return s.toUtf8(); }

int columnCount(DatabaseConnection& db, const char* pragma) {
  Query query = db.prepare(pragma);
  int count = 0;
  while (query.step()) ++count;
  return count;
}

// The least text above every text that starts with `prefix`, in SQLite's byte order; none for the empty prefix.
std::optional<QByteArray> pastPrefix(const QString& prefix) {
  QByteArray bytes = prefix.toUtf8();
  while (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) == 0xFF) bytes.chop(1);
  if (bytes.isEmpty()) return std::nullopt;
  bytes.back() = char(static_cast<unsigned char>(bytes.back()) + 1);
  return bytes;
}

// While it lives, statements of the connection stop (SQLITE_INTERRUPT) once SQLite has run about `steps` of its
// instructions.
class StepBudget {
 public:
  StepBudget(DatabaseConnection& db, qint64 steps) : db_(db.sqlite().getHandle()), left_(steps) {
    sqlite3_progress_handler(db_, stride, &StepBudget::spend, this);
  }
  StepBudget(const StepBudget&) = delete;
  StepBudget& operator=(const StepBudget&) = delete;
  ~StepBudget() { stop(); }
  bool spent() const { return left_ < 0; }
  void stop() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

 private:
  static constexpr int stride = 1000;
  static int spend(void* data) {
    auto* budget = static_cast<StepBudget*>(data);
    budget->left_ -= stride;
    return budget->spent() ? 1 : 0;
  }
  sqlite3* db_;
  qint64 left_;
};

// The places [first, end) of the files whose date lies between the period's bounds (texts, as the search binds
// them), both included: the order is by date, so they are one stretch of it, found by halving the order with the
// dates of the files at its places, compared by SQLite as the search's condition compares them. None when a place's
// file cannot be read, which the order's state rules out.
std::optional<std::pair<quint32, quint32>> datedStretch(DatabaseConnection& db, const SearchRank::Order& order,
                                                        const QList<Argument>& period) {
  // A date that compares with neither bound (none) counts as below the period: the order puts it last.
  IdStatement above(db, "SELECT COALESCE(COALESCE(captureDate, modified) > ?2, 0) FROM file WHERE id = ?1");
  IdStatement below(db, "SELECT COALESCE(COALESCE(captureDate, modified) >= ?2, 0) = 0 FROM file WHERE id = ?1");
  above.bind(2, std::get<QByteArray>(period.at(1)));
  below.bind(2, std::get<QByteArray>(period.at(0)));
  bool read = true;
  // The first place from which `test` no longer holds, where it holds for a stretch at the start of the order.
  const auto firstNot = [&](IdStatement& test, bool holds) {
    size_t low = 0, high = order.ids.size();
    while (low < high && read) {
      const size_t middle = low + (high - low) / 2;
      test.reset();
      test.bind(1, qint64(order.ids[middle]));
      const std::optional<qint64> value = test.first();
      read = value.has_value();
      if (read && (*value != 0) == holds)
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  };
  const size_t first = firstNot(above, true);
  const size_t end = std::max(first, firstNot(below, false));
  if (!read) return std::nullopt;
  return std::pair(quint32(first), quint32(end));
}

// The numbers of the order's disks that the disk conditions keep (`disks`, already met with the mounted ones, the
// scope and the excluded disks), compared as SQLite compares their texts: byte for byte. None when the order knows
// no disks or there is no disk condition. A file without a disk row is never kept: it has no row to show.
std::optional<std::bitset<256>> keptDisks(const SearchRank::Order& order, const std::optional<QSet<QString>>& disks,
                                          const SearchFilters& filters) {
  const bool excluded = filters.excludedVolumes && !filters.excludedVolumes->isEmpty();
  if (order.diskKeys.empty() || (!disks && !filters.scopeVolumes && !excluded)) return std::nullopt;
  const auto bytesOf = [](const std::optional<QSet<QString>>& set) {
    std::optional<std::set<std::string>> bytes;
    if (set) {
      bytes.emplace();
      for (const QString& key : *set) bytes->insert(key.toUtf8().toStdString());
    }
    return bytes;
  };
  const auto named = bytesOf(disks), scope = bytesOf(filters.scopeVolumes);
  const auto left = excluded ? bytesOf(filters.excludedVolumes) : std::nullopt;
  std::bitset<256> kept;
  for (size_t k = 0; k < order.diskKeys.size() && k + 1 < kept.size(); ++k) {
    const std::string& key = order.diskKeys[k];
    if ((!named || named->count(key) > 0) && (!scope || scope->count(key) > 0) && (!left || left->count(key) == 0))
      kept.set(k + 1);
  }
  return kept;
}

// How the matches of typed words are put in order when only the first `limit` are kept: by reading the order's
// index from its start and keeping the files among the matches, or by reading and sorting every match. An index
// entry costs about a fifth of a match read and sorted, a match that the other conditions turn away less than a
// third; the walk reads about limit × entries / kept entries, where the kept share of the matches comes from a
// sample of them.
constexpr double entryPerMatch = 0.2;
constexpr double turnedAwayPerMatch = 0.3;
constexpr int sampleSize = 256;
// SQLite instructions a walk may take per match before sorting them all would have been cheaper: files that
// come in clusters (one project's weekend) can make a walk longer than its estimate.
constexpr qint64 stepsPerMatch = 25;

// Adds to `keyed` the present matches among `matches` in the order's places, with only those placed in `stretch`,
// and with `onDisks`, only those on the disks it numbers: place and id in one number (places are below 2^32, ranked
// ids too).
void keyMatches(const SearchRank::Order& order, std::optional<std::pair<quint32, quint32>> stretch,
                const std::bitset<256>* onDisks, const std::vector<qint64>& matches, std::vector<quint64>& keyed) {
  const quint32 first = stretch ? stretch->first : 0;
  const quint32 end = stretch ? stretch->second : SearchRank::absent;
  keyed.reserve(keyed.size() + matches.size());
  for (qint64 id : matches)
    if (const quint32 place = order.placeOf(id);
        place != SearchRank::absent && place >= first && place < end && (!onDisks || onDisks->test(order.diskOf(id))))
      keyed.push_back(quint64(place) << 32 | quint64(id));
}

// The rows of the keyed matches in their places, as many as `limit` allows (all when none or negative, as in
// SQLite), with only the rows kept read. With other conditions, `kept` (the matches as a JSON list, then
// `arguments`) says which of the matches they keep: the matches are tried in order, in runs as long as the share
// kept so far says will fill the rows. A kept file whose disk is gone gives its place to the next one.
QList<FileRow> ranked(const SearchReaders& readers, std::vector<quint64> keyed, std::optional<int> limit,
                      const QByteArray& kept, const QList<Argument>& arguments) {
  const size_t wanted = limit && *limit >= 0 ? size_t(*limit) : keyed.size();
  QList<FileRow> rows;
  size_t taken = 0, tried = 0, passed = 0;
  if (!kept.isEmpty() && keyed.size() > wanted) {
    // The share the conditions keep, first from matches spread over the list, so that one run mostly suffices.
    const size_t samples = std::min<size_t>(keyed.size(), sampleSize);
    std::vector<qint64> sample;
    for (size_t i = 0; i < samples; ++i) sample.push_back(qint64(keyed[i * keyed.size() / samples] & 0xFFFFFFFFu));
    tried = samples;
    passed = readers.keptOf(kept, sample, arguments).size();
  }
  while (size_t(rows.size()) < wanted && taken < keyed.size()) {
    const size_t missing = wanted - size_t(rows.size());
    size_t more = missing;
    if (!kept.isEmpty()) {
      const double share = tried == 0 ? 1.0 : std::max(double(passed) / double(tried), 0.01);
      more = std::max<size_t>(size_t(double(missing) / share * 1.25), 256);
    }
    more = std::min(more, keyed.size() - taken);
    const auto from = keyed.begin() + std::ptrdiff_t(taken);
    const auto to = from + std::ptrdiff_t(more);
    if (to != keyed.end()) std::nth_element(from, to, keyed.end());
    std::sort(from, to);
    std::vector<qint64> ids;
    ids.reserve(more);
    for (auto key = from; key != to; ++key) ids.push_back(qint64(*key & 0xFFFFFFFFu));
    taken += more;
    if (!kept.isEmpty()) {
      ids = readers.keptOf(kept, ids, arguments);
      tried += more;
      passed += ids.size();
      if (ids.size() > missing) ids.resize(missing);
    }
    // The first run's rows are taken as they are: appended, each would be moved into a list of its own.
    if (rows.isEmpty())
      rows = readers.rowsOf(ids);
    else
      rows += readers.rowsOf(ids);
  }
  return rows;
}

// The parts of the search's statements that the filters make.
struct Plan {
  bool byDate = true;
  // The disks named, met with the mounted ones when only those are asked for.
  std::optional<QSet<QString>> disks;
  // Every condition but the file's presence and the typed words, with its arguments in order. The disks' conditions
  // come first, the period's last: a search put in order by the kept order, which knows each file's disk and place,
  // may leave them out.
  QStringList conditions;
  QList<Argument> arguments;
  qsizetype diskConditions = 0, diskArguments = 0;
  qsizetype undatedConditions = 0, undatedArguments = 0;
  QList<Argument> period;
  // A set given empty matches nothing; SQLite then finds no plan that reads a chosen index.
  bool none = false;
  bool namedDisks = false;
  bool byMatchedSize = false;
  QString rest;   // the conditions, each after " AND "
  QString order;  // " ORDER BY …"
  QString limit;  // " LIMIT …", or nothing
  // Reading the order's index from its start: whole rows come in their order, with no sort.
  QString walk;
};

const QString present = QLatin1String(SearchStatement::presentFiles);
const QString presentOnly = QStringLiteral(" WHERE file.missing = 0");

Plan planOf(const SearchFilters& filters, const QSet<QString>& mounted, bool worded) {
  Plan plan;
  plan.byDate = !filters.sortBySize;
  const bool byDate = plan.byDate;
  QStringList& conditions = plan.conditions;
  QList<Argument>& arguments = plan.arguments;
  std::optional<QSet<QString>>& disks = plan.disks;
  disks = filters.volumeUUIDs;
  if (filters.mountedOnly) disks = disks ? (QSet<QString>(*disks) &= mounted) : mounted;
  if (disks) conditions << inCondition("file.volumeUUID", *disks, arguments, textArgument);
  if (filters.scopeVolumes)
    conditions << inCondition("file.volumeUUID", *filters.scopeVolumes, arguments, textArgument);
  if (filters.excludedVolumes && !filters.excludedVolumes->isEmpty())
    conditions << inCondition("file.volumeUUID", *filters.excludedVolumes, arguments, textArgument, " NOT IN (");
  plan.diskConditions = conditions.size();
  plan.diskArguments = arguments.size();
  if (filters.projectIDs)
    conditions << inCondition("file.projectID", *filters.projectIDs, arguments, [](qint64 id) { return id; });
  if (filters.kinds)
    conditions << inCondition("file.kind", *filters.kinds, arguments, [](MediaKind k) { return toString(k).toUtf8(); });
  if (filters.cameras) conditions << inCondition("file.camera", *filters.cameras, arguments, textArgument);
  if (filters.folder) {
    const QByteArray folder = filters.folder->toUtf8();
    if (!folder.isEmpty()) {
      conditions << QStringLiteral("substr(file.relativePath, 1, length(?)) = ?");
      arguments << folder << folder;
      // The same paths as a range, which a disk's path index reads directly.
      if (const auto past = pastPrefix(*filters.folder); past && byDate) {
        conditions << QStringLiteral("file.relativePath >= ? AND file.relativePath < ?");
        arguments << folder << *past;
      }
    }
    if (filters.directOnly) {
      conditions << QStringLiteral("instr(substr(file.relativePath, length(?) + 1), '/') = 0");
      arguments << folder;
    }
  }
  if (filters.notDescribed) conditions << QLatin1String(SearchStatement::notDescribed);
  if (filters.provisionalDescription)
    conditions << QStringLiteral("file.id IN (SELECT fileID FROM aiInfo WHERE model LIKE '%provisoire%')");
  plan.undatedConditions = conditions.size();
  plan.undatedArguments = arguments.size();
  if (filters.dateRange) {
    plan.period << LibraryDate::toText(filters.dateRange->first).toUtf8()
                << LibraryDate::toText(filters.dateRange->second).toUtf8();
    // By size the date index stays out of the plan, so that equal sizes keep the order they have always had.
    conditions << (byDate ? QStringLiteral("COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?")
                          : QStringLiteral("+COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?"));
    arguments << plan.period;
  }
  plan.none = (disks && disks->isEmpty()) || (filters.scopeVolumes && filters.scopeVolumes->isEmpty()) ||
              (filters.projectIDs && filters.projectIDs->isEmpty()) || (filters.kinds && filters.kinds->isEmpty()) ||
              (filters.cameras && filters.cameras->isEmpty());
  plan.rest = conditions.isEmpty() ? QString() : QLatin1String(" AND ") + conditions.join(QLatin1String(" AND "));
  plan.limit = filters.limit ? QStringLiteral(" LIMIT ") + QString::number(*filters.limit) : QString();
  // Newest first, equal dates in id order. Largest first: with typed words and no disk named, equal sizes in id
  // order, as the matches have always been read; otherwise in the order of the index the statement reads.
  plan.namedDisks = disks || filters.scopeVolumes;
  plan.byMatchedSize = !byDate && worded && !plan.namedDisks;
  plan.order = byDate               ? QString(QLatin1String(SearchStatement::newestFirst))
               : plan.byMatchedSize ? QStringLiteral(" ORDER BY file.size DESC, file.id")
                                    : QStringLiteral(" ORDER BY file.size DESC");
  plan.walk = QStringLiteral(" FROM file INDEXED BY ") +
              (byDate ? QStringLiteral("file_present_date") : QStringLiteral("file_name_size"));
  return plan;
}

// What every step of one search reads with.
struct Search {
  DatabaseConnection& db;
  const SearchReaders& readers;
  const Plan& plan;
  const SearchFilters& filters;
  AppDatabase::StretchedWalks& stretched;
};

// The rows of a walk of the order's index under `conditions`, which yields whole rows in their order: alone, its
// rows are built as they come; with helpers, the ids come first and the rows are built by all. The files' disks are
// first left out of the walk, which then reads no file row: a file whose disk is gone is rare, and should one of the
// rows have lost its disk, the walk is made again with the disks.
QList<FileRow> walked(const Search& s, const QString& conditions, StepBudget* budget = nullptr) {
  QList<FileRow> rows;
  for (const bool withDisks : {false, true}) {
    const QString from = s.plan.walk + (withDisks ? present : presentOnly) + conditions;
    rows.clear();
    bool dropped = false;
    if (!s.readers.helped()) {
      Query query = s.db.prepareOnce(QStringLiteral("SELECT file.*") + from);
      bindFrom(query, 1, s.plan.arguments);
      if (s.filters.limit) rows.reserve(qsizetype(std::min<qint64>(*s.filters.limit, 100'000)));
      while (query.step()) {
        if (auto row = s.readers.builder().row(query))
          rows << std::move(*row);
        else
          dropped = true;
      }
    } else {
      std::vector<qint64> chosen;
      IdStatement statement(s.db, (QStringLiteral("SELECT file.id") + from).toUtf8());
      statement.bindFrom(1, s.plan.arguments);
      statement.readInto(chosen);
      if (budget) budget->stop();  // what it bounds is the walk
      rows = s.readers.rowsOf(chosen);
      dropped = rows.size() != qsizetype(chosen.size());
    }
    if (!dropped) break;
  }
  return rows;
}

// The rows of a search with no typed words, or one that matches nothing.
QList<FileRow> unworded(const Search& s) {
  const Plan& plan = s.plan;
  if (plan.byDate && !plan.namedDisks && !s.filters.provisionalDescription && !plan.none)
    return walked(s, plan.rest + plan.order + plan.limit);
  // A disk's path index, or the few described files, may lead; the ids are chosen and ordered first, so that only
  // the kept rows are read whole.
  std::vector<qint64> ids;
  IdStatement statement(
      s.db, (QStringLiteral("SELECT file.id FROM file") + present + plan.rest + plan.order + plan.limit).toUtf8());
  statement.bindFrom(1, plan.arguments);
  statement.readInto(ids);
  return s.readers.rowsOf(ids);
}

// The rows of typed words by size, on named disks: a disk's path index may lead, as it always has.
QList<FileRow> wordedBySize(const Search& s, const QByteArray& words) {
  const Plan& plan = s.plan;
  std::vector<qint64> ids;
  IdStatement statement(s.db, (QStringLiteral("SELECT file.id FROM file") + present +
                               QStringLiteral(" AND file.id IN (SELECT rowid FROM fileFTS WHERE fileFTS MATCH ?)") +
                               plan.rest + plan.order + plan.limit)
                                  .toUtf8());
  statement.bind(1, words);
  statement.bindFrom(2, plan.arguments);
  statement.readInto(ids);
  return s.readers.rowsOf(ids);
}

// Whether the match of the words is split among the search's connections: with helpers, each reads the matches of
// its own range of ids, side by side, as FTS5 seeks each word's list to the range's start and stops at its end. A
// prefix left as typed stays on one connection: each range would merge again every word that it starts.
bool splitsMatch(const Search& s, const QByteArray& words) { return s.readers.helped() && !words.contains("\"*"); }

// The ids that match the words from `low` up to `high`, both included (none: no bound), in id order; `files` is the
// highest file id. Split, the ranges share out the ids from `low` (1 when none) to `high` (`files` when none), the
// first open below and the last above when their bound is none: full-text rows past the file table's ids are matched
// too.
std::vector<qint64> matchesIn(const Search& s, const QByteArray& words, qint64 files, std::optional<qint64> low,
                              std::optional<qint64> high) {
  const auto statementOf = [&](DatabaseConnection& db, std::optional<qint64> from, std::optional<qint64> to) {
    QByteArray sql = "SELECT rowid FROM fileFTS WHERE fileFTS MATCH ?1";
    if (from) sql += " AND rowid >= ?2";
    if (to) sql += " AND rowid <= ?3";
    IdStatement statement(db, sql + " ORDER BY rowid");
    statement.bind(1, words);
    if (from) statement.bind(2, *from);
    if (to) statement.bind(3, *to);
    // Read apart and handed over at the end: the parts' lists lie side by side and would share cache lines.
    std::vector<qint64> ids;
    statement.readInto(ids);
    return ids;
  };
  if (!splitsMatch(s, words)) return statementOf(s.db, low, high);
  const qint64 lowest = low.value_or(1);
  const qint64 span = std::max<qint64>(high.value_or(files) - lowest + 1, 0);
  const size_t parts = s.readers.connections();
  std::vector<std::vector<qint64>> found(parts);
  s.readers.split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder&) {
    const bool first = part == 0, last = part + 1 == parts;
    found[part] = statementOf(db, first ? low : std::optional(lowest + span * qint64(part) / qint64(parts)),
                              last ? high : std::optional(lowest + span * qint64(part + 1) / qint64(parts) - 1));
  });
  std::vector<qint64> matches;
  size_t count = 0;
  for (const std::vector<qint64>& some : found) count += some.size();
  matches.reserve(count);
  for (const std::vector<qint64>& some : found) matches.insert(matches.end(), some.begin(), some.end());
  return matches;
}

// Every id that matches the words, in id order.
std::vector<qint64> matchesOf(const Search& s, const QByteArray& words) {
  if (!splitsMatch(s, words)) return matchesIn(s, words, 0, std::nullopt, std::nullopt);
  s.stretched.splitMatches.fetch_add(1);
  return matchesIn(s, words, IdStatement(s.db, "SELECT max(id) FROM file").single(), std::nullopt, std::nullopt);
}

// The first range of ids read from the highest down, as a share of the ids, and how many more ids than the share of
// kept matches says the next ranges are given.
constexpr qint64 newestShare = 16;
constexpr double newestMargin = 1.25;

// The matches put in order by the kept order. The period is one stretch of the order, and the order knows each
// file's disk: found there, they are no conditions for SQLite to test on each match. With no other condition and a
// limit, the matches are read from the highest ids down, in ranges that grow, as files mostly come in the order of
// their dates: once as many as the limit are placed before every file of a lower id, the lower ids are left unread.
QList<FileRow> inRankOrder(const Search& s, const SearchRank::Order& rank, const QByteArray& words) {
  const Plan& plan = s.plan;
  const auto stretch = s.filters.dateRange ? datedStretch(s.db, rank, plan.period) : std::nullopt;
  const auto onDisks = keptDisks(rank, plan.disks, s.filters);
  const std::bitset<256>* disks = onDisks ? &*onDisks : nullptr;
  const qsizetype from = onDisks ? plan.diskConditions : 0, fromArgument = onDisks ? plan.diskArguments : 0;
  const qsizetype to = stretch ? plan.undatedConditions : plan.conditions.size();
  const qsizetype toArgument = stretch ? plan.undatedArguments : plan.arguments.size();
  const QStringList others = plan.conditions.mid(from, to - from);
  const QByteArray kept =
      others.isEmpty()
          ? QByteArray()
          : (QStringLiteral("SELECT file.id FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value") +
             present + QLatin1String(" AND ") + others.join(QLatin1String(" AND ")))
                .toUtf8();
  const QList<Argument> keptArguments = plan.arguments.mid(fromArgument, toArgument - fromArgument);
  const auto whole = [&] {
    std::vector<quint64> keyed;
    keyMatches(rank, stretch, disks, matchesOf(s, words), keyed);
    return ranked(s.readers, std::move(keyed), s.filters.limit, kept, keptArguments);
  };
  const qint64 files = IdStatement(s.db, "SELECT max(id) FROM file").single();
  // A prefix left as typed would have every range merge again every word that it starts.
  if (!kept.isEmpty() || !s.filters.limit || *s.filters.limit <= 0 || files < 1 || words.contains("\"*"))
    return whole();
  const auto wanted = size_t(*s.filters.limit);
  const quint32 end = stretch ? stretch->second : SearchRank::absent;
  std::vector<quint64> keyed;
  qint64 below = files + 1;  // the ids from here up are read
  qint64 span = std::max((files + newestShare - 1) / newestShare, SearchRank::Order::idsPerBlock);
  while (true) {
    const qint64 low = std::max<qint64>(below - span, 1);
    keyMatches(rank, stretch, disks,
               matchesIn(s, words, files, low > 1 ? std::optional(low) : std::nullopt,
                         below > files ? std::nullopt : std::optional(below - 1)),
               keyed);
    below = low;
    const quint32 bound = rank.leastPlaceBelow(below);
    // Every id read, or none below placed where the rows may be.
    if (below <= 1 || bound >= end) break;
    const auto before = [bound](quint64 key) { return quint32(key >> 32) < bound; };
    if (size_t(std::count_if(keyed.begin(), keyed.end(), before)) >= wanted) {
      // Only those placed before every unread id have their final places.
      keyed.erase(std::remove_if(keyed.begin(), keyed.end(), [&](quint64 key) { return !before(key); }), keyed.end());
      QList<FileRow> rows = ranked(s.readers, std::move(keyed), s.filters.limit, kept, keptArguments);
      // Files whose disk is gone gave their places to some that an unread id might come before.
      if (size_t(rows.size()) < wanted) return whole();
      s.stretched.newestMatches.fetch_add(1);
      return rows;
    }
    // The next range as long as the share of kept matches so far says will fill the rows, at least as long as all
    // those read, and the rest once that reaches half of it: words with few matches are read in two statements.
    const auto read = double(files + 1 - below);
    const double perId = double(keyed.size()) / read;
    const double wantedIds = perId > 0 ? double(wanted) * newestMargin / perId : 2 * double(files);
    span = std::max(qint64(wantedIds - read), qint64(read));
    if (2 * span >= below) span = below;
  }
  return ranked(s.readers, std::move(keyed), s.filters.limit, kept, keptArguments);
}

// The walk of the order's index that fills the limit: the highest file id and the entries it is expected to read.
struct WalkEstimate {
  qint64 files = 0;
  double entries = 0;
};

// With helpers, the walk's expected entries by date are split into stretches of the dates, one per connection, walked
// side by side; their bounds are dates of files spread over the ids. A stretch shorter than this many entries costs
// more in the sample of its bounds and its thread than it saves.
constexpr double leastStretchEntries = 32768;
// The expected entries are stretched by this much, so that the stretches mostly fill the limit without a walk after
// them.
constexpr double stretchMargin = 1.25;

size_t stretchesOf(const Search& s, double entries) {
  // A period's walk starts at its own newest entry, which the stretches from the newest file would not find.
  if (!s.plan.byDate || !s.readers.helped() || !s.filters.limit || *s.filters.limit <= 0 || s.filters.dateRange)
    return 1;
  return std::clamp<size_t>(size_t(entries * stretchMargin / leastStretchEntries), 1, s.readers.connections());
}

// The walk when walking the order's index until the limit is filled costs less than reading and sorting every
// match; none otherwise.
std::optional<WalkEstimate> walkBeatsSort(const Search& s, const std::vector<qint64>& matches) {
  const Plan& plan = s.plan;
  const auto count = qint64(matches.size());
  const qint64 files = IdStatement(s.db, "SELECT max(id) FROM file").single();
  qint64 entries = files;
  if (plan.byDate && s.filters.dateRange) {
    // Only the period's entries are walked: their number from files spread over the ids, which counting them
    // would cost as much as the walk itself.
    std::vector<qint64> spread;
    for (qint64 i = 0; i < sampleSize; ++i) spread.push_back(1 + i * files / sampleSize);
    const std::string spreadList = jsonList(spread);
    IdStatement statement(
        s.db,
        "SELECT count(*) FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value WHERE file.missing = 0"
        " AND COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?");
    statement.bind(1, spreadList);
    statement.bindFrom(2, plan.period);
    entries = qint64(double(files) * double(statement.single()) / double(sampleSize));
  }
  // The share of the matches that the other conditions keep, from matches spread over the list. With no
  // condition but the file's presence, nearly all are kept: the sample, a page read for each of its files
  // wherever they lie, is not taken (on a library out of the system's cache it cost more than the whole search).
  // Should many matches be missing files, the walk's budget hands over to the sort.
  auto keptMatches = double(count);
  if (!plan.rest.isEmpty()) {
    const qint64 samples = std::min<qint64>(count, sampleSize);
    std::vector<qint64> sample;
    for (qint64 i = 0; i < samples; ++i) sample.push_back(matches[size_t(i * count / samples)]);
    const std::string sampled = jsonList(sample);
    IdStatement kept(s.db, (QStringLiteral(
                                "SELECT count(*) FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value") +
                            present + plan.rest)
                               .toUtf8());
    kept.bind(1, sampled);
    kept.bindFrom(2, plan.arguments);
    keptMatches = double(count) * double(kept.single()) / double(samples);
  }
  const double walkedEntries =
      keptMatches > *s.filters.limit ? double(*s.filters.limit) * double(entries) / keptMatches : double(entries);
  // The matches' keys are read by all the connections, the walk by as many as it has stretches.
  const double sortCost =
      (keptMatches + (double(count) - keptMatches) * turnedAwayPerMatch) / double(s.readers.rowParts(size_t(count)));
  const size_t stretches = stretchesOf(s, walkedEntries);
  const double walkCost = stretches > 1
                              ? walkedEntries * stretchMargin * entryPerMatch / double(stretches) + double(sampleSize)
                              : walkedEntries * entryPerMatch;
  if (walkCost < sortCost) return WalkEstimate{files, walkedEntries};
  return std::nullopt;
}

// The dates (texts) of files spread over the ids, newest first: each stands for about files / sampleSize entries
// of the order, as a missing file stands for as many ids that the order lacks.
std::vector<std::string> spreadDates(const Search& s, qint64 files) {
  std::vector<qint64> spread;
  for (qint64 i = 0; i < sampleSize; ++i) spread.push_back(1 + i * files / sampleSize);
  IdStatement sample(s.db,
                     "SELECT COALESCE(file.captureDate, file.modified) FROM json_each(?1) AS hit CROSS JOIN file ON "
                     "file.id = hit.value WHERE file.missing = 0");
  const std::string list = jsonList(spread);
  sample.bind(1, list);
  std::vector<std::string> dates;
  while (sample.step())
    if (auto date = sample.text()) dates.push_back(std::move(*date));
  std::sort(dates.begin(), dates.end(), std::greater<>());
  return dates;
}

// The ids of a walk of the order's index under `conditions`, up to the limit: in rounds of stretches of the dates,
// bounded by dates of files spread over the ids and walked side by side, each round as long as the matches found so
// far say will fill the limit; then, once those dates give no more stretches, on from the last bound. False once a
// walk's budget of steps is spent.
bool walkedIds(const Search& s, const QString& from, const QString& conditions, const WalkEstimate& estimate,
               size_t stretches, const QByteArray& members, qint64 budgetSteps, std::vector<qint64>& ids) {
  const QString date = QStringLiteral("COALESCE(file.captureDate, file.modified)");
  const auto limit = size_t(*s.filters.limit);
  const auto statementOf = [&](bool below, bool above, size_t most) {
    QString sql = QStringLiteral("SELECT file.id") + from + conditions;
    if (below) sql += QStringLiteral(" AND ") + date + QStringLiteral(" < ?");
    if (above) sql += QStringLiteral(" AND ") + date + QStringLiteral(" >= ?");
    return (sql + s.plan.order + QStringLiteral(" LIMIT ") + QString::number(most)).toUtf8();
  };
  const int bound = int(s.plan.arguments.size()) + 1;
  // One stretch: below `upper` (none: from the newest), at or above `lower` (none: to the end).
  const auto walk = [&](DatabaseConnection& db, const std::string* upper, const std::string* lower, size_t most,
                        std::vector<qint64>& into) {
    const MatchSet::Scope matched(members);
    StepBudget budget(db, budgetSteps);
    IdStatement statement(db, statementOf(upper != nullptr, lower != nullptr, most));
    statement.bindFrom(1, s.plan.arguments);
    if (upper) statement.bind(bound, *upper);
    if (lower) statement.bind(upper ? bound + 1 : bound, *lower);
    try {
      statement.readInto(into);
    } catch (const SQLite::Exception& e) {
      if (!budget.spent() || e.getErrorCode() != SQLITE_INTERRUPT) throw;
      return false;
    }
    return true;
  };
  const std::vector<std::string> dates = spreadDates(s, estimate.files);
  const double perDate = double(estimate.files) / double(sampleSize);
  std::optional<std::string> upper;  // where the next round starts; none: at the newest
  size_t reached = 0;                // its place among the dates
  double expected = estimate.entries;
  while (true) {
    std::vector<std::string> bounds;
    size_t last = reached;
    for (size_t k = 1; k <= stretches; ++k) {
      const size_t at = reached + size_t(expected * stretchMargin * double(k) / double(stretches) / perDate);
      if (at >= dates.size()) break;
      const std::string* previous = bounds.empty() ? (upper ? &*upper : nullptr) : &bounds.back();
      if (!previous || dates[at] < *previous) {
        bounds.push_back(dates[at]);
        last = at;
      }
    }
    if (bounds.size() < 2) break;
    if (!upper) s.stretched.walks.fetch_add(1);  // its first round
    s.stretched.rounds.fetch_add(1);
    std::vector<std::vector<qint64>> found(bounds.size());
    std::vector<char> done(bounds.size(), 0);
    const size_t most = limit - ids.size();
    s.readers.split(bounds.size(), [&](size_t i, DatabaseConnection& db, RowBuilder&) {
      // Filled apart and handed over at the end: the stretches' lists lie side by side and would share cache lines.
      std::vector<qint64> stretch;
      const std::string* newer = i == 0 ? (upper ? &*upper : nullptr) : &bounds[i - 1];
      done[i] = walk(db, newer, &bounds[i], most, stretch) ? 1 : 0;
      found[i] = std::move(stretch);
    });
    if (std::find(done.begin(), done.end(), 0) != done.end()) return false;
    const size_t before = ids.size();
    for (const std::vector<qint64>& stretch : found) ids.insert(ids.end(), stretch.begin(), stretch.end());
    if (ids.size() >= limit) {
      ids.resize(limit);
      return true;
    }
    // The next round from the share of matches among the entries this one walked.
    const double walked = double(last - reached) * perDate;
    const auto matched = double(ids.size() - before);
    expected = matched > 0 ? double(limit - ids.size()) * walked / matched : 2 * walked;
    upper = bounds.back();
    reached = last;
  }
  if (upper) s.stretched.continued.fetch_add(1);
  std::vector<qint64> rest;
  if (!walk(s.db, upper ? &*upper : nullptr, nullptr, limit - ids.size(), rest)) return false;
  ids.insert(ids.end(), rest.begin(), rest.end());
  return true;
}

// The matches among a walk of the order's index; none when the walk took more steps than sorting them would have.
std::optional<QList<FileRow>> walkedAmongMatches(const Search& s, const std::vector<qint64>& matches,
                                                 const WalkEstimate& walk) {
  // One byte per file id, 1 for a match (ids are given by SQLite from 1 on, without gaps to speak of).
  QByteArray members(qsizetype(walk.files), '\0');
  for (qint64 id : matches)
    if (id >= 1 && id <= walk.files) members[qsizetype(id - 1)] = 1;
  const qint64 budgetSteps = qint64(matches.size()) * stepsPerMatch;
  const QString conditions = QStringLiteral(" AND inMatches(file.id)") + s.plan.rest;
  if (const size_t stretches = stretchesOf(s, walk.entries); stretches > 1) {
    // As a walk on one connection: the disks first left out, and walked again with them should a row have lost its
    // disk.
    for (const bool withDisks : {false, true}) {
      std::vector<qint64> ids;
      if (!walkedIds(s, s.plan.walk + (withDisks ? present : presentOnly), conditions, walk, stretches, members,
                     budgetSteps, ids))
        return std::nullopt;
      QList<FileRow> rows = s.readers.rowsOf(ids);
      if (withDisks || rows.size() == qsizetype(ids.size())) return rows;
    }
  }
  const MatchSet::Scope matched(members);
  StepBudget budget(s.db, budgetSteps);
  try {
    return walked(s, conditions + s.plan.order + s.plan.limit, &budget);
  } catch (const SQLite::Exception& e) {
    if (!budget.spent() || e.getErrorCode() != SQLITE_INTERRUPT) throw;
  }
  return std::nullopt;
}

// Every match read and sorted. The matches come in id order, so that SQLite steps along the table rather than
// searching it for each; their keys are put in order here, as SQLite would: texts byte by byte, integers by value,
// equal keys by id. Their disks are first left out: a file whose disk is gone is rare (removing a disk removes its
// files) and only the kept rows need theirs. Should a kept row have lost its disk, the keys are read again with the
// disks.
QList<FileRow> sortedMatches(const Search& s, std::vector<qint64> matches) {
  const Plan& plan = s.plan;
  std::vector<qint64> ids;
  for (const bool withDisks : {false, true}) {
    const QByteArray keyed =
        (QStringLiteral("SELECT file.id, ") +
         (plan.byDate ? QStringLiteral("COALESCE(file.captureDate, file.modified)") : QStringLiteral("file.size")) +
         QStringLiteral(" FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value") +
         (withDisks ? present : presentOnly) + plan.rest)
            .toUtf8();
    if (!s.readers.firstByKey(keyed, matches, plan.arguments, plan.byDate ? SQLITE_TEXT : SQLITE_INTEGER,
                              s.filters.limit, ids))
      break;
    QList<FileRow> rows = s.readers.rowsOf(ids);
    if (withDisks || rows.size() == qsizetype(ids.size())) return rows;
  }
  // Some key is of another type: SQLite sorts. Newest ids first: files mostly come in date order, so the bounded
  // sort turns most of them away.
  ids.clear();
  std::reverse(matches.begin(), matches.end());
  const std::string list = jsonList(matches);
  IdStatement statement(s.db, (QStringLiteral(
                                   "SELECT file.id FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value") +
                               present + plan.rest + plan.order + plan.limit)
                                  .toUtf8());
  statement.bind(1, list);
  statement.bindFrom(2, plan.arguments);
  statement.readInto(ids);
  return s.readers.rowsOf(ids);
}

}  // namespace

QList<FileRow> AppDatabase::search(const QString& text, const SearchFilters& filters) const {
  const QSet<QString> mounted = mountedUUIDs();
  const QString expression = SearchWords::ftsQuery(text);
  const Plan plan = planOf(filters, mounted, !expression.isEmpty());

  // Plain variables rather than a structured binding: the lambda below captures them, which clang refuses.
  const std::pair<int, int> columns = queue_->read([](DatabaseConnection& db) {
    return std::pair(columnCount(db, "PRAGMA table_info(file)"), columnCount(db, "PRAGMA table_info(volume)"));
  });
  const int fileColumns = columns.first;
  const int volumeColumns = columns.second;

  // Read before the search's own read begins: the rank's order serves only if the count has not moved once that
  // read's state is fixed.
  const quint64 fileWrites = queue_->fileWrites();
  // Once done, a worded search by date asks for the order of the state it leaves, for the searches after it.
  const auto refreshRank = qScopeGuard([&] {
    if (plan.byDate && !expression.isEmpty()) rank_->refresh();
  });
  return queue_->readBeside(DatabaseQueue::maxReaders - 1, [&](DatabaseConnection& db,
                                                               const std::vector<DatabaseConnection*>& helpers) {
    const SearchReaders readers(db, helpers, fileColumns, volumeColumns, mounted);
    const Search search{db, readers, plan, filters, stretchedWalks_};
    std::vector<DatabaseConnection*> connections{&db};
    connections.insert(connections.end(), helpers.begin(), helpers.end());
    const QByteArray words = ExactTerms::expand(connections, expression).toUtf8();
    if (expression.isEmpty() || plan.none) return unworded(search);
    if (!plan.byDate && !plan.byMatchedSize) return wordedBySize(search, words);
    // Not with the descriptions' conditions, whose sub-selects each run of matches would read again.
    if (plan.byDate && !filters.notDescribed && !filters.provisionalDescription) {
      if (const auto rank = queue_->fileWrites() == fileWrites ? rank_->orderAt(fileWrites) : nullptr) {
        rank_->countUse();
        return inRankOrder(search, *rank, words);
      }
    }
    std::vector<qint64> matches = matchesOf(search, words);
    if (filters.limit && qint64(matches.size()) > *filters.limit)
      if (const std::optional<WalkEstimate> walk = walkBeatsSort(search, matches))
        if (std::optional<QList<FileRow>> rows = walkedAmongMatches(search, matches, *walk)) return std::move(*rows);
    return sortedMatches(search, std::move(matches));
  });
}

void AppDatabase::expectWordedSearches() const { rank_->refresh(); }

QList<FileRow> AppDatabase::files(const QString& onVolume) const {
  SearchFilters filters;
  filters.volumeUUIDs = QSet<QString>{onVolume};
  filters.limit.reset();
  return search(QString(), filters);
}

QList<FileRow> AppDatabase::filesAt(const QString& onVolume, const QStringList& relativePaths) const {
  const QSet<QString> mounted = mountedUUIDs();
  // Page by page: asked for the files of a whole card, batch after batch, a mapped file would keep in memory every
  // page their rows lie in.
  return queue_->readBeside(
      0,
      [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>&) {
        RowBuilder builder(db, columnCount(db, "PRAGMA table_info(file)"), columnCount(db, "PRAGMA table_info(volume)"),
                           mounted);
        QList<FileRow> rows;
        for (const QString& path : relativePaths) {
          Query find = db.prepare("SELECT * FROM file WHERE volumeUUID = ? AND relativePath = ?");
          find.bind(onVolume, path);
          if (!find.step()) continue;
          if (std::optional<FileRow> row = builder.row(find)) rows << std::move(*row);
        }
        return rows;
      },
      DatabaseQueue::Pages::read);
}

QList<AppDatabase::Folder> AppDatabase::subfolders(const QString& volumeUUID, const QString& prefix) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT substr(rest, 1, instr(rest, '/') - 1) AS name, count(*) AS n, sum(size) AS bytes\n"
        "FROM (SELECT substr(relativePath, length(?) + 1) AS rest, size FROM file\n"
        "      WHERE volumeUUID = ? AND missing = 0 AND substr(relativePath, 1, length(?)) = ?)\n"
        "WHERE instr(rest, '/') > 0 GROUP BY name ORDER BY name COLLATE NOCASE");
    query.bind(prefix, volumeUUID, prefix, prefix);
    QList<Folder> folders;
    while (query.step()) folders << Folder{query.text(0), int(query.int64(1)), query.optionalInt64(2).value_or(0)};
    return folders;
  });
}

QList<FileRow> AppDatabase::copies(const FileRecord& of) const {
  const QString name = of.relativePath.section(QLatin1Char('/'), -1);
  // The name is matched literally: its "%", "_" and the escape character itself are not wildcards.
  QString escaped = name;
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('%'), QLatin1String("\\%"))
      .replace(QLatin1Char('_'), QLatin1String("\\_"));
  const QSet<QString> mounted = mountedUUIDs();
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT file.id AS fid, volume.* FROM file JOIN volume ON volume.uuid = file.volumeUUID\n"
        "WHERE file.size = ? AND (file.relativePath = ? OR file.relativePath LIKE ? ESCAPE '\\') "
        "ORDER BY volume.name");
    query.bind(of.size, name, QStringLiteral("%/") + escaped);
    QList<FileRow> rows;
    while (query.step()) {
      const auto file = Records::fetchOne<FileRecord>(db, query.int64(0));
      // LIKE ignores ASCII case: "a001.mov" is another file than "A001.MOV".
      if (!file || file->relativePath.section(QLatin1Char('/'), -1) != name) continue;
      FileRow row{*file, VolumeRecord::fromRow(Row(query, 1)), std::nullopt, false};
      row.isMounted = mounted.contains(row.volume.uuid);
      rows << row;
    }
    return rows;
  });
}

QStringList AppDatabase::cameras() const {
  return queue_->read([](DatabaseConnection& db) {
    // One seek per name along the camera names' index, rather than a pass over every file for a handful of names.
    // The index is of the expression, so that no other search's plan takes it.
    Query query = db.prepare(
        "WITH RECURSIVE name(camera) AS ("
        "SELECT (SELECT camera || '' FROM file WHERE camera || '' >= '' ORDER BY camera || '' LIMIT 1) "
        "UNION ALL SELECT (SELECT camera || '' FROM file WHERE camera || '' > name.camera ORDER BY camera || '' "
        "LIMIT 1) FROM name WHERE name.camera IS NOT NULL) "
        "SELECT camera FROM name WHERE camera IS NOT NULL");
    QStringList names;
    while (query.step()) names << query.text(0);
    return names;
  });
}

void AppDatabase::reindex(DatabaseConnection& db, qint64 fileID) {
  db.prepare("DELETE FROM fileFTS WHERE rowid = ?").bind(fileID).run();
  QString path, camera, projectName, description;
  {
    // The file, its project (none when gone) and its description, in one statement.
    Query file = db.prepare(
        "SELECT f.relativePath, f.camera, p.name, a.description FROM file f "
        "LEFT JOIN project p ON p.id = f.projectID LEFT JOIN aiInfo a ON a.fileID = f.id WHERE f.id = ?");
    file.bind(fileID);
    if (!file.step()) return;
    path = file.text(0);
    camera = file.text(1);
    projectName = file.text(2);
    description = file.text(3);
  }
  QStringList keywordTexts;
  {
    Query keywords =
        db.prepare("SELECT k.text FROM keyword k JOIN fileKeyword fk ON fk.keywordID = k.id WHERE fk.fileID = ?");
    keywords.bind(fileID);
    while (keywords.step()) keywordTexts << keywords.text(0);
  }
  insertFullText(db, fileID, path, camera, projectName, description, keywordTexts);
}

void AppDatabase::insertFullText(DatabaseConnection& db, qint64 fileID, const QString& path, const QString& camera,
                                 const QString& projectName, const QString& description, const QStringList& keywords) {
  QStringList parts{path, splitWords(path), camera, projectName, splitWords(projectName), description};
  parts += keywords;
  db.prepare("INSERT INTO fileFTS(rowid, text) VALUES (?, ?)").bind(fileID, parts.join(QLatin1Char(' '))).run();
}

void AppDatabase::reindex(DatabaseConnection& db, const QList<qint64>& fileIDs) {
  std::vector<qint64> ids;
  {
    QSet<qint64> seen;
    for (qint64 id : fileIDs)
      if (!seen.contains(id)) {
        seen.insert(id);
        ids.push_back(id);
      }
  }
  if (ids.empty()) return;
  // Files above the highest full-text row, the usual case of an import, have none to remove.
  qint64 highest = 0;
  {
    Query last = db.prepare("SELECT rowid FROM fileFTS ORDER BY rowid DESC LIMIT 1");
    if (last.step()) highest = last.int64(0);
  }
  for (qint64 id : ids)
    if (id <= highest) db.prepare("DELETE FROM fileFTS WHERE rowid = ?").bind(id).run();
  // What every file's row is made of, read in one statement per table, each file's keywords in the order the
  // single-file statement reads them (its fileKeyword index).
  const std::string list = jsonList(ids);
  struct Parts {
    QString path, camera, projectName, description;
    QStringList keywords;
  };
  QHash<qint64, Parts> parts;
  {
    Query files = db.prepare(
        "SELECT f.id, f.relativePath, f.camera, p.name, a.description FROM json_each(?) AS chosen "
        "CROSS JOIN file f ON f.id = chosen.value LEFT JOIN project p ON p.id = f.projectID "
        "LEFT JOIN aiInfo a ON a.fileID = f.id");
    files.raw().bindNoCopy(1, list);
    while (files.step()) parts.insert(files.int64(0), {files.text(1), files.text(2), files.text(3), files.text(4), {}});
  }
  {
    Query keywords = db.prepare(
        "SELECT fk.fileID, k.text FROM json_each(?) AS chosen CROSS JOIN fileKeyword fk ON fk.fileID = chosen.value "
        "JOIN keyword k ON k.id = fk.keywordID");
    keywords.raw().bindNoCopy(1, list);
    while (keywords.step())
      if (auto file = parts.find(keywords.int64(0)); file != parts.end()) file->keywords << keywords.text(1);
  }
  for (qint64 id : ids)
    if (auto file = parts.constFind(id); file != parts.constEnd())
      insertFullText(db, id, file->path, file->camera, file->projectName, file->description, file->keywords);
}

QString AppDatabase::splitWords(const QString& text) {
  // Letters and digits of ASCII are told apart without the Unicode tables: names are mostly ASCII.
  enum Kind { other, lower, upper, letter, number };
  const auto kindOf = [](QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
      if (u >= 'a' && u <= 'z') return lower;
      if (u >= 'A' && u <= 'Z') return upper;
      return u >= '0' && u <= '9' ? number : other;
    }
    if (c.isLower()) return lower;
    if (c.isUpper()) return upper;
    if (c.isLetter()) return letter;
    return c.isNumber() ? number : other;
  };
  // At most one blank between two characters.
  QString out(text.size() * 2, Qt::Uninitialized);
  QChar* end = out.data();
  Kind previous = other;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const Kind current = kindOf(text[i]);
    if (i > 0) {
      const bool caseChange = previous == lower && current == upper;
      const bool previousLetter = previous == lower || previous == upper || previous == letter;
      const bool currentLetter = current == lower || current == upper || current == letter;
      const bool letterDigit = (previousLetter && current == number) || (previous == number && currentLetter);
      if (caseChange || letterDigit) *end++ = QLatin1Char(' ');
    }
    *end++ = text[i];
    previous = current;
  }
  out.truncate(end - out.constData());
  return out;
}
