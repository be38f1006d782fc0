// AppDatabase: search and browsing of the library.
#include "core/database/app_database.h"
#include "core/database/file_table.h"

#include "core/database/database_queue.h"
#include "core/database/exact_terms.h"
#include "core/database/library_date.h"
#include "core/database/match_set.h"
#include "core/database/record_table.h"
#include "core/database/search_words.h"
#include "platform/fs_name.h"

#include <QScopeGuard>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace {

// A bound value: text as its UTF-8 bytes, or an integer.
using Argument = std::variant<QByteArray, qint64>;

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

// Ids with their sort key, an integer or a text, put in order as SQLite would: texts byte by byte, integers by
// value, largest first, equal keys by id.
struct KeyedRows {
  struct Keyed {
    qint64 id;
    qint64 value;  // an integer key, or where a text key starts in `texts`
    int bytes;
  };
  int type;  // SQLITE_TEXT or SQLITE_INTEGER
  std::vector<Keyed> rows;
  std::string texts;

  // Keeps the first `limit` rows in order (all when none or negative, as in SQLite).
  void keepFirst(std::optional<int> limit) {
    const auto before = [this](const Keyed& a, const Keyed& b) {
      int order;
      if (type == SQLITE_TEXT) {
        order = std::memcmp(texts.data() + a.value, texts.data() + b.value, size_t(std::min(a.bytes, b.bytes)));
        if (order == 0) order = a.bytes - b.bytes;
      } else {
        order = a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
      }
      return order != 0 ? order > 0 : a.id < b.id;
    };
    const size_t kept = limit && *limit >= 0 ? std::min(rows.size(), size_t(*limit)) : rows.size();
    std::partial_sort(rows.begin(), rows.begin() + std::ptrdiff_t(kept), rows.end(), before);
    rows.resize(kept);
  }
  void append(const KeyedRows& other) {
    const auto base = qint64(texts.size());
    texts += other.texts;
    for (Keyed row : other.rows) {
      if (type == SQLITE_TEXT) row.value += base;
      rows.push_back(row);
    }
  }
  std::vector<qint64> ids() const {
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const Keyed& row : rows) ids.push_back(row.id);
    return ids;
  }
};

// A statement whose first column is an id or a count, read with SQLite's own calls: its loop runs once per
// match. Text is bound without a copy and must outlive the statement.
class IdStatement {
 public:
  IdStatement(DatabaseConnection& db, const QByteArray& sql) : db_(db.sqlite().getHandle()) {
    check(sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &statement_, nullptr));
  }
  IdStatement(const IdStatement&) = delete;
  IdStatement& operator=(const IdStatement&) = delete;
  ~IdStatement() { sqlite3_finalize(statement_); }

  void bind(int index, const QByteArray& text) {
    check(sqlite3_bind_text(statement_, index, text.constData(), int(text.size()), SQLITE_STATIC));
  }
  void bind(int index, const std::string& text) {
    check(sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_STATIC));
  }
  void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
  void bindFrom(int first, const QList<Argument>& arguments) {
    for (const Argument& argument : arguments) std::visit([&](const auto& value) { bind(first++, value); }, argument);
  }

  void readInto(std::vector<qint64>& ids) {
    int status;
    while ((status = sqlite3_step(statement_)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(statement_, 0));
    if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
  }
  // Appends the (id, key) rows to `into`. False when a key is not of `into`'s type: only SQLite then knows their
  // order.
  bool readKeys(KeyedRows& into) {
    int status;
    while ((status = sqlite3_step(statement_)) == SQLITE_ROW) {
      if (sqlite3_column_type(statement_, 1) != into.type) return false;
      KeyedRows::Keyed row{sqlite3_column_int64(statement_, 0), 0, 0};
      if (into.type == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, 1));
        row.bytes = sqlite3_column_bytes(statement_, 1);
        row.value = qint64(into.texts.size());
        into.texts.append(text, size_t(row.bytes));
      } else {
        row.value = sqlite3_column_int64(statement_, 1);
      }
      into.rows.push_back(row);
    }
    if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
    return true;
  }
  // Makes the statement ready to run again, its bindings kept.
  void reset() { sqlite3_reset(statement_); }
  // Steps to the next row; false at the end.
  bool step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_DONE) return false;
    if (status != SQLITE_ROW) throw SQLite::Exception(db_, status);
    return true;
  }
  // The current row's first column.
  qint64 id() const { return sqlite3_column_int64(statement_, 0); }
  sqlite3_stmt* handle() const { return statement_; }
  // The first column of the first row; none when there is no row.
  std::optional<qint64> first() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return sqlite3_column_int64(statement_, 0);
    if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
    return std::nullopt;
  }
  qint64 single() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return sqlite3_column_int64(statement_, 0);
    if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
    return 0;
  }

 private:
  void check(int status) const {
    if (status != SQLITE_OK) throw SQLite::Exception(db_, status);
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

void bindFrom(Query& query, int first, const QList<Argument>& arguments) {
  for (const Argument& argument : arguments)
    std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QByteArray>)
            query.raw().bind(first++, value.toStdString());
          else
            query.bindOne(first++, value);
        },
        argument);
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

// A JSON array of the ids, for json_each.
std::string jsonList(const std::vector<qint64>& ids) {
  std::string list = "[";
  list.reserve(ids.size() * 8 + 2);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(ids[i]);
  }
  list += ']';
  return list;
}

// Builds rows from statements that yield `file.*`; each disk and each project they name is read and decoded
// once.
class RowBuilder {
 public:
  RowBuilder(DatabaseConnection& db, int fileColumns, int volumeColumns, const QSet<QString>& mounted)
      : db_(db), fileColumns_(fileColumns), volumeColumns_(volumeColumns), mounted_(mounted) {}

  // The current row of `query`; none when its disk is gone.
  std::optional<FileRow> row(const Query& query) {
    std::optional<FileRow> row(std::in_place);
    if (!fill(query, *row)) row.reset();
    return row;
  }

  // Makes `row` the current row of `query`, whose file columns begin at `first`, in place; false when its disk is
  // gone.
  bool fill(const Query& query, FileRow& row, int first = 0) {
    locate(
        first, [&](int i) { return query.columnName(i); }, query.columnCount());
    if (!decode(QueryColumns{query}, row.file))
      row.file = Records::Mapping<FileRecord>::fromRow(Row(query, first, fileColumns_));
    return place(row);
  }

  // The same from a statement of SQLite's own whose file columns begin at `first`; a row whose values are not as
  // the library writes them is read again alone, as any record is.
  bool fill(sqlite3_stmt* statement, FileRow& row, int first) {
    locate(
        first, [&](int i) { return sqlite3_column_name(statement, i); }, sqlite3_column_count(statement));
    if (!decode(RawColumns{statement, lastTexts_}, row.file)) {
      const int at = at_[size_t(id)];
      if (at < 0 || sqlite3_column_type(statement, at) != SQLITE_INTEGER)
        throw RowDecodingError(QStringLiteral("ligne illisible : la colonne id manque ou est vide"));
      auto file = Records::fetchOne<FileRecord>(db_, sqlite3_column_int64(statement, at));
      if (!file) return false;  // not in the read's state: cannot be
      row.file = std::move(*file);
    }
    return place(row);
  }

 private:
  struct Disk {
    VolumeRecord record;
    bool isMounted = false;
  };

  // Gives `row` its disk and project; false when its disk is gone.
  bool place(FileRow& row) {
    // Rows mostly come in runs of one disk and one project: the last ones are tried before the tables.
    if (!lastDisk_ || lastDisk_->first != row.file.volumeUUID) {
      auto disk = disks_.constFind(row.file.volumeUUID);
      if (disk == disks_.constEnd()) {
        Query volume = db_.prepare("SELECT * FROM volume WHERE uuid = ?");
        volume.bind(row.file.volumeUUID);
        std::optional<Disk> found;
        if (volume.step()) {
          found = Disk{VolumeRecord::fromRow(Row(volume, 0, volumeColumns_)), false};
          found->isMounted = mounted_.contains(found->record.uuid);
        }
        disk = disks_.insert(row.file.volumeUUID, found);
      }
      lastDisk_.emplace(disk.key(), *disk);
    }
    if (!lastDisk_->second) return false;
    row.volume = lastDisk_->second->record;
    row.isMounted = lastDisk_->second->isMounted;
    if (!row.file.projectID) {
      row.project.reset();
      return true;
    }
    if (!lastProject_ || lastProject_->first != *row.file.projectID) {
      auto project = projects_.constFind(*row.file.projectID);
      if (project == projects_.constEnd()) {
        Query read = db_.prepare("SELECT * FROM project WHERE id = ?");
        read.bind(*row.file.projectID);
        project = projects_.insert(*row.file.projectID,
                                   read.step() ? std::optional(ProjectRecord::fromRow(Row(read))) : std::nullopt);
      }
      lastProject_.emplace(project.key(), *project);
    }
    row.project = lastProject_->second;
    return true;
  }

  // The file record's fields, in the order of its columns.
  enum Field {
    id,
    volumeUUID,
    relativePath,
    projectID,
    kind,
    size,
    modified,
    captureDate,
    camera,
    duration,
    width,
    height,
    fps,
    codec,
    xxh64,
    missing,
    probed,
    fields
  };
  // The last text of a column whose texts repeat from row to row (a disk, a kind, a camera), kept decoded.
  struct LastText {
    std::string bytes;
    QString text;
    bool known = false;
  };

  // The values of the current row of a Query.
  struct QueryColumns {
    const Query& query;
    int type(int i) const { return query.column(i).getType(); }
    qint64 integer(int i) const { return query.column(i).getInt64(); }
    double real(int i) const { return query.column(i).getDouble(); }
    QLatin1StringView bytes(int i) const {
      const SQLite::Column& c = query.column(i);
      const char* text = c.getText(nullptr);
      return QLatin1StringView(text ? text : "", text ? c.getBytes() : 0);
    }
    QString text(Field, int i) const {
      const QLatin1StringView value = bytes(i);
      return query.decodedText(i, value.data(), int(value.size()));
    }
  };
  // The values of the current row of a statement of SQLite's own.
  struct RawColumns {
    sqlite3_stmt* statement;
    std::array<LastText, fields>& last;
    int type(int i) const { return sqlite3_column_type(statement, i); }
    qint64 integer(int i) const { return sqlite3_column_int64(statement, i); }
    double real(int i) const { return sqlite3_column_double(statement, i); }
    QLatin1StringView bytes(int i) const {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      return QLatin1StringView(text ? text : "", text ? sqlite3_column_bytes(statement, i) : 0);
    }
    QString text(Field f, int i) const {
      const QLatin1StringView value = bytes(i);
      if (f == relativePath || f == xxh64) return FsName::decode(QByteArray::fromRawData(value.data(), value.size()));
      LastText& kept = last[size_t(f)];
      const std::string_view view(value.data(), size_t(value.size()));
      if (!kept.known || kept.bytes != view) {
        kept.bytes = view;
        kept.text = FsName::decode(QByteArray::fromRawData(value.data(), value.size()));
        kept.known = true;
      }
      return kept.text;
    }
  };

  // Where each field lies among the columns, by name, for statements whose file columns begin at `first`: every
  // statement given here yields `file.*` from there, so it is found once.
  template <class NameOf>
  void locate(int first, NameOf nameOf, int count) {
    if (first == first_) return;
    const QList<const char*> names = Records::Mapping<FileRecord>::columns();
    const int end = std::min(count, first + fileColumns_);
    for (int f = 0; f < fields; ++f) {
      at_[size_t(f)] = -1;
      for (int i = first; i < end; ++i)
        if (std::strcmp(nameOf(i), names[f]) == 0) {
          at_[size_t(f)] = i;
          break;
        }
    }
    first_ = first;
  }

  // Decodes the file columns of the current row straight into `file` when each value is of the type the library
  // writes; false otherwise (a text stored as a blob, an integer as a real, a required column missing, a value that
  // does not decode), and the general reading then decides, as for any record: both give the same record for the
  // same row. Each column's type is asked once.
  template <class Columns>
  bool decode(const Columns& columns, FileRecord& file) {
    std::array<int, fields> type{};
    for (int f = 0; f < fields; ++f) type[size_t(f)] = at_[size_t(f)] < 0 ? SQLITE_NULL : columns.type(at_[size_t(f)]);
    const auto is = [&](Field f, int wanted) { return type[size_t(f)] == wanted; };
    const auto isNull = [&](Field f) { return is(f, SQLITE_NULL); };
    // Required columns first: a row that is not as written leaves `file` as it was.
    for (const Field f : {volumeUUID, relativePath, kind, modified})
      if (at_[size_t(f)] < 0 || !is(f, SQLITE_TEXT)) return false;
    for (const Field f : {size, missing, probed})
      if (at_[size_t(f)] < 0 || !is(f, SQLITE_INTEGER)) return false;
    for (const Field f : {id, projectID, width, height})
      if (!isNull(f) && !is(f, SQLITE_INTEGER)) return false;
    for (const Field f : {captureDate, camera, codec, xxh64})
      if (!isNull(f) && !is(f, SQLITE_TEXT)) return false;
    for (const Field f : {duration, fps})
      if (!isNull(f) && !is(f, SQLITE_INTEGER) && !is(f, SQLITE_FLOAT)) return false;
    const auto integer = [&](Field f) { return columns.integer(at_[size_t(f)]); };
    const auto fitsInt = [&](Field f) {
      if (isNull(f)) return true;
      const qint64 value = integer(f);
      return value >= INT_MIN && value <= INT_MAX;
    };
    if (!fitsInt(width) || !fitsInt(height)) return false;
    const std::optional<MediaKind> parsedKind = kindOf(columns.bytes(at_[size_t(kind)]));
    const std::optional<QDateTime> modifiedDate = LibraryDate::fromText(columns.bytes(at_[size_t(modified)]));
    std::optional<QDateTime> captured;
    if (!isNull(captureDate) && !(captured = LibraryDate::fromText(columns.bytes(at_[size_t(captureDate)]))))
      return false;
    if (!parsedKind || !modifiedDate) return false;
    const auto text = [&](Field f) { return columns.text(f, at_[size_t(f)]); };
    const auto optionalText = [&](Field f) { return isNull(f) ? std::nullopt : std::optional(text(f)); };
    const auto optionalInteger = [&](Field f) { return isNull(f) ? std::nullopt : std::optional(integer(f)); };
    const auto optionalInt = [&](Field f) { return isNull(f) ? std::nullopt : std::optional(int(integer(f))); };
    const auto optionalReal = [&](Field f) {
      return isNull(f) ? std::nullopt : std::optional(columns.real(at_[size_t(f)]));
    };
    file.id = optionalInteger(id);
    file.volumeUUID = text(volumeUUID);
    file.relativePath = text(relativePath);
    file.projectID = optionalInteger(projectID);
    file.kind = *parsedKind;
    file.size = integer(size);
    file.modified = *modifiedDate;
    file.captureDate = captured;
    file.camera = optionalText(camera);
    file.duration = optionalReal(duration);
    file.width = optionalInt(width);
    file.height = optionalInt(height);
    file.fps = optionalReal(fps);
    file.codec = optionalText(codec);
    file.xxh64 = optionalText(xxh64);
    file.missing = integer(missing) != 0;
    file.probed = integer(probed) != 0;
    return true;
  }

  // The kind a stored text names, as the record reads it; the last one is remembered.
  std::optional<MediaKind> kindOf(QLatin1StringView text) {
    const std::string_view bytes(text.data(), size_t(text.size()));
    if (!lastKind_ || bytes != lastKindText_) {
      lastKindText_ = bytes;
      lastKind_ = mediaKindFromString(QString(text));
    }
    return *lastKind_;
  }

  DatabaseConnection& db_;
  const int fileColumns_;
  const int volumeColumns_;
  const QSet<QString>& mounted_;
  QHash<QString, std::optional<Disk>> disks_;  // none: no such disk
  QHash<qint64, std::optional<ProjectRecord>> projects_;
  int first_ = -1;
  std::array<int, fields> at_{};
  std::array<LastText, fields> lastTexts_;
  std::string lastKindText_;
  std::optional<std::optional<MediaKind>> lastKind_;  // none before the first row
  std::optional<std::pair<QString, std::optional<Disk>>> lastDisk_;
  std::optional<std::pair<qint64, std::optional<ProjectRecord>>> lastProject_;
};

// The connections of one search, each with its row builder: this thread's, and helpers that see the same state,
// among which the long parts of a search are split, each on a thread of its own.
class Readers {
 public:
  Readers(DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers, int fileColumns, int volumeColumns,
          const QSet<QString>& mounted) {
    connections_.push_back(&db);
    connections_.insert(connections_.end(), helpers.begin(), helpers.end());
    for (DatabaseConnection* connection : connections_)
      builders_.push_back(std::make_unique<RowBuilder>(*connection, fileColumns, volumeColumns, mounted));
  }

  RowBuilder& builder() const { return *builders_.front(); }
  bool helped() const { return connections_.size() > 1; }

  // The parts a read of `rows` ids is split into: as many as there are connections, or fewer so that each reads
  // enough ids to be worth its thread.
  size_t rowParts(size_t rows) const { return std::clamp<size_t>(rows / leastRows, 1, connections_.size()); }

  // Runs part(i, its connection, its builder) for each i below `parts`: the first on this thread, each other on a
  // thread of its own, or on this one when no thread can start. The first error met is rethrown once all are done.
  void split(size_t parts, const std::function<void(size_t, DatabaseConnection&, RowBuilder&)>& part) const {
    std::vector<std::future<void>> running;
    std::vector<size_t> here{0};
    for (size_t i = 1; i < parts; ++i) {
      try {
        running.push_back(std::async(std::launch::async, [&, i] { part(i, *connections_[i], *builders_[i]); }));
      } catch (const std::system_error&) {
        here.push_back(i);
      }
    }
    std::exception_ptr error;
    for (size_t i : here) {
      try {
        part(i, *connections_[i], *builders_[i]);
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    for (std::future<void>& one : running) {
      try {
        one.get();
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
  }

  // The rows of the chosen ids, in their order. Each part reads its ids in id order: SQLite then steps from one
  // row to the next instead of searching the table from its root for each. Each row is decoded in its place in
  // the list, which is only closed up should some file have lost its disk.
  QList<FileRow> rowsOf(const std::vector<qint64>& ids) const {
    std::vector<std::pair<qint64, size_t>> chosen;  // (id, place), by id
    chosen.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) chosen.emplace_back(ids[i], i);
    std::sort(chosen.begin(), chosen.end());
    QList<FileRow> rows(qsizetype(ids.size()));
    FileRow* const placed = rows.data();
    const size_t parts = rowParts(chosen.size());
    // Which of its ids each part built, by its place among the chosen: marks of the parts side by side in one list
    // would share cache lines between their threads.
    std::vector<std::vector<char>> builtBy(parts);
    split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder& builder) {
      const size_t from = chosen.size() * part / parts, to = chosen.size() * (part + 1) / parts;
      std::vector<qint64> ascending;
      ascending.reserve(to - from);
      for (size_t i = from; i < to; ++i) ascending.push_back(chosen[i].first);
      const std::string list = jsonList(ascending);
      IdStatement query(db,
                        "SELECT file.id, file.* FROM json_each(?) AS chosen CROSS JOIN file ON file.id = chosen.value");
      query.bind(1, list);
      std::vector<char> built(to - from, 0);
      size_t next = from;
      while (query.step()) {
        const qint64 id = query.id();
        while (next < to && chosen[next].first != id) ++next;
        if (next == to) break;
        built[next - from] = builder.fill(query.handle(), placed[chosen[next].second], 1) ? 1 : 0;
        ++next;
      }
      builtBy[part] = std::move(built);
    });
    std::vector<char> built(ids.size(), 0);
    for (size_t part = 0; part < parts; ++part) {
      const size_t from = chosen.size() * part / parts;
      for (size_t i = 0; i < builtBy[part].size(); ++i) built[chosen[from + i].second] = builtBy[part][i];
    }
    if (std::find(built.begin(), built.end(), 0) != built.end()) {
      // Files whose disk is gone, or that are not in the table, leave no row.
      qsizetype kept = 0;
      for (size_t i = 0; i < built.size(); ++i)
        if (built[i]) {
          if (kept != qsizetype(i)) rows[kept] = std::move(rows[qsizetype(i)]);
          ++kept;
        }
      rows.resize(kept);
    }
    return rows;
  }

  // The ids among `ids` that `sql` yields, bound as a JSON list first and then `arguments`, in the order of `ids`.
  std::vector<qint64> keptOf(const QByteArray& sql, const std::vector<qint64>& ids,
                             const QList<Argument>& arguments) const {
    const size_t parts = rowParts(ids.size());
    std::vector<std::vector<qint64>> found(parts);
    split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder&) {
      // In id order: SQLite steps along the table.
      std::vector<qint64> ascending(ids.begin() + std::ptrdiff_t(ids.size() * part / parts),
                                    ids.begin() + std::ptrdiff_t(ids.size() * (part + 1) / parts));
      std::sort(ascending.begin(), ascending.end());
      const std::string list = jsonList(ascending);
      IdStatement statement(db, sql);
      statement.bind(1, list);
      statement.bindFrom(2, arguments);
      // Read apart and handed over at the end: the parts' lists lie side by side and would share cache lines.
      std::vector<qint64> passed;
      statement.readInto(passed);
      found[part] = std::move(passed);
    });
    std::vector<qint64> passed;
    for (const std::vector<qint64>& some : found) passed.insert(passed.end(), some.begin(), some.end());
    std::sort(passed.begin(), passed.end());
    std::vector<qint64> kept;
    for (qint64 id : ids)
      if (std::binary_search(passed.begin(), passed.end(), id)) kept.push_back(id);
    return kept;
  }

  // The (id, key) rows of `sql` for the given ids, bound as a JSON list first and then `arguments`, with only the
  // first `limit` kept in order. False when a key is not of `type`.
  bool firstByKey(const QByteArray& sql, const std::vector<qint64>& ids, const QList<Argument>& arguments, int type,
                  std::optional<int> limit, std::vector<qint64>& kept) const {
    const size_t parts = rowParts(ids.size());
    std::vector<KeyedRows> found(parts, KeyedRows{type, {}, {}});
    std::vector<char> known(parts, 1);
    split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder&) {
      const size_t from = ids.size() * part / parts, to = ids.size() * (part + 1) / parts;
      const std::string list =
          jsonList(std::vector<qint64>(ids.begin() + std::ptrdiff_t(from), ids.begin() + std::ptrdiff_t(to)));
      IdStatement keyed(db, sql);
      keyed.bind(1, list);
      keyed.bindFrom(2, arguments);
      // Read apart and handed over at the end, as above.
      KeyedRows rows{type, {}, {}};
      if (!keyed.readKeys(rows)) {
        known[part] = 0;
        return;
      }
      rows.keepFirst(limit);
      found[part] = std::move(rows);
    });
    if (std::find(known.begin(), known.end(), 0) != known.end()) return false;
    KeyedRows all = std::move(found.front());
    for (size_t i = 1; i < parts; ++i) all.append(found[i]);
    if (parts > 1) all.keepFirst(limit);
    kept = all.ids();
    return true;
  }

 private:
  // Below these a part costs less than starting its thread.
  static constexpr size_t leastRows = 256;
  std::vector<DatabaseConnection*> connections_;
  std::vector<std::unique_ptr<RowBuilder>> builders_;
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

// The present matches in the order's places, as many as `limit` allows (all when none or negative, as in SQLite),
// with only the rows kept read; with a `stretch`, only those placed in it, and with `onDisks`, only those on the
// disks it numbers. With other conditions, `kept` (the matches as a JSON list, then `arguments`) says
// which of the matches they keep: the matches are tried in order, in runs as long as the share kept so far says
// will fill the rows. A kept file whose disk is gone gives its place to the next one.
QList<FileRow> ranked(const Readers& readers, const SearchRank::Order& order,
                      std::optional<std::pair<quint32, quint32>> stretch, const std::bitset<256>* onDisks,
                      const std::vector<qint64>& matches, std::optional<int> limit, const QByteArray& kept,
                      const QList<Argument>& arguments) {
  const quint32 first = stretch ? stretch->first : 0;
  const quint32 end = stretch ? stretch->second : SearchRank::absent;
  // Place and id in one number: places are below 2^32, ranked ids too.
  std::vector<quint64> keyed;
  keyed.reserve(matches.size());
  for (qint64 id : matches)
    if (const quint32 place = order.placeOf(id);
        place != SearchRank::absent && place >= first && place < end && (!onDisks || onDisks->test(order.diskOf(id))))
      keyed.push_back(quint64(place) << 32 | quint64(id));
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
    rows += readers.rowsOf(ids);
  }
  return rows;
}

}  // namespace

QList<FileRow> AppDatabase::search(const QString& text, const SearchFilters& filters) const {
  const QSet<QString> mounted = mountedUUIDs();
  const QString expression = SearchWords::ftsQuery(text);
  const bool byDate = !filters.sortBySize;

  // Every condition but the file's presence and the typed words, with its arguments in order.
  QStringList conditions;
  QList<Argument> arguments;
  std::optional<QSet<QString>> disks = filters.volumeUUIDs;
  if (filters.mountedOnly) disks = disks ? (QSet<QString>(*disks) &= mounted) : mounted;
  if (disks) conditions << inCondition("file.volumeUUID", *disks, arguments, textArgument);
  if (filters.scopeVolumes)
    conditions << inCondition("file.volumeUUID", *filters.scopeVolumes, arguments, textArgument);
  if (filters.excludedVolumes && !filters.excludedVolumes->isEmpty())
    conditions << inCondition("file.volumeUUID", *filters.excludedVolumes, arguments, textArgument, " NOT IN (");
  // The disks' conditions come first, the period's last: a search put in order by the kept order, which knows each
  // file's disk and place, may leave them out.
  const qsizetype diskConditions = conditions.size();
  const qsizetype diskArguments = arguments.size();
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
  if (filters.notDescribed) conditions << QStringLiteral("file.id NOT IN (SELECT fileID FROM aiInfo)");
  if (filters.provisionalDescription)
    conditions << QStringLiteral("file.id IN (SELECT fileID FROM aiInfo WHERE model LIKE '%provisoire%')");
  QList<Argument> period;
  const qsizetype undatedConditions = conditions.size();
  const qsizetype undatedArguments = arguments.size();
  if (filters.dateRange) {
    period << LibraryDate::toText(filters.dateRange->first).toUtf8()
           << LibraryDate::toText(filters.dateRange->second).toUtf8();
    // By size the date index stays out of the plan, so that equal sizes keep the order they have always had.
    conditions << (byDate ? QStringLiteral("COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?")
                          : QStringLiteral("+COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?"));
    arguments << period;
  }
  // A set given empty matches nothing; SQLite then finds no plan that reads a chosen index.
  const bool none = (disks && disks->isEmpty()) || (filters.scopeVolumes && filters.scopeVolumes->isEmpty()) ||
                    (filters.projectIDs && filters.projectIDs->isEmpty()) ||
                    (filters.kinds && filters.kinds->isEmpty()) || (filters.cameras && filters.cameras->isEmpty());
  const QString rest =
      conditions.isEmpty() ? QString() : QLatin1String(" AND ") + conditions.join(QLatin1String(" AND "));
  const QString limit = filters.limit ? QStringLiteral(" LIMIT ") + QString::number(*filters.limit) : QString();
  // Newest first, equal dates in id order. Largest first: with typed words and no disk named, equal sizes in id
  // order, as the matches have always been read; otherwise in the order of the index the statement reads.
  const bool namedDisks = disks || filters.scopeVolumes;
  const bool byMatchedSize = !byDate && !expression.isEmpty() && !namedDisks;
  const QString order = byDate ? QStringLiteral(" ORDER BY COALESCE(file.captureDate, file.modified) DESC, file.id")
                        : byMatchedSize ? QStringLiteral(" ORDER BY file.size DESC, file.id")
                                        : QStringLiteral(" ORDER BY file.size DESC");
  const QString present = QStringLiteral(" CROSS JOIN volume ON volume.uuid = file.volumeUUID WHERE file.missing = 0");
  const QString presentOnly = QStringLiteral(" WHERE file.missing = 0");
  // Reading the order's index from its start: whole rows come in their order, with no sort.
  const QString walk = QStringLiteral(" FROM file INDEXED BY ") +
                       (byDate ? QStringLiteral("file_present_date") : QStringLiteral("file_name_size"));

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
    if (byDate && !expression.isEmpty()) rank_->refresh();
  });
  return queue_->readBeside(DatabaseQueue::maxReaders - 1, [&](DatabaseConnection& db,
                                                               const std::vector<DatabaseConnection*>& helpers) {
    const Readers readers(db, helpers, fileColumns, volumeColumns, mounted);
    // A walk of the order's index that yields whole rows in their order: alone, its rows are built as they come;
    // with helpers, the ids come first and the rows are built by all. The files' disks are first left out of the
    // walk, which then reads no file row: a file whose disk is gone is rare, and should one of the rows have lost
    // its disk, the walk is made again with the disks.
    const auto walked = [&](const QString& conditions, StepBudget* budget = nullptr) {
      QList<FileRow> rows;
      for (const bool withDisks : {false, true}) {
        const QString from = walk + (withDisks ? present : presentOnly) + conditions;
        rows.clear();
        bool dropped = false;
        if (!readers.helped()) {
          Query query = db.prepareOnce(QStringLiteral("SELECT file.*") + from);
          bindFrom(query, 1, arguments);
          if (filters.limit) rows.reserve(qsizetype(std::min<qint64>(*filters.limit, 100'000)));
          while (query.step()) {
            if (auto row = readers.builder().row(query))
              rows << std::move(*row);
            else
              dropped = true;
          }
        } else {
          std::vector<qint64> chosen;
          IdStatement statement(db, (QStringLiteral("SELECT file.id") + from).toUtf8());
          statement.bindFrom(1, arguments);
          statement.readInto(chosen);
          if (budget) budget->stop();  // what it bounds is the walk
          rows = readers.rowsOf(chosen);
          dropped = rows.size() != qsizetype(chosen.size());
        }
        if (!dropped) break;
      }
      return rows;
    };
    // Otherwise the ids are chosen and ordered first, so that only the kept rows are read whole.
    std::vector<qint64> ids;
    const QByteArray words = ExactTerms::expand(db, expression).toUtf8();
    if (expression.isEmpty() || none) {
      if (byDate && !namedDisks && !filters.provisionalDescription && !none) return walked(rest + order + limit);
      // A disk's path index, or the few described files, may lead.
      IdStatement statement(db, (QStringLiteral("SELECT file.id FROM file") + present + rest + order + limit).toUtf8());
      statement.bindFrom(1, arguments);
      statement.readInto(ids);
      return readers.rowsOf(ids);
    }
    if (!byDate && !byMatchedSize) {
      // A disk's path index may lead, as it always has.
      IdStatement statement(db, (QStringLiteral("SELECT file.id FROM file") + present +
                                 QStringLiteral(" AND file.id IN (SELECT rowid FROM fileFTS WHERE fileFTS MATCH ?)") +
                                 rest + order + limit)
                                    .toUtf8());
      statement.bind(1, words);
      statement.bindFrom(2, arguments);
      statement.readInto(ids);
      return readers.rowsOf(ids);
    }

    // On one connection: each range of ids would merge again every word that a prefix starts.
    std::vector<qint64> matches;
    {
      IdStatement statement(db, "SELECT rowid FROM fileFTS WHERE fileFTS MATCH ? ORDER BY rowid");
      statement.bind(1, words);
      statement.readInto(matches);
    }
    // Not with the descriptions' conditions, whose sub-selects each run of matches would read again.
    if (byDate && !filters.notDescribed && !filters.provisionalDescription) {
      if (const auto order = queue_->fileWrites() == fileWrites ? rank_->orderAt(fileWrites) : nullptr) {
        rank_->countUse();
        // The period is one stretch of the order, and the order knows each file's disk: found there, they are no
        // conditions for SQLite to test on each match.
        const auto stretch = filters.dateRange ? datedStretch(db, *order, period) : std::nullopt;
        const auto onDisks = keptDisks(*order, disks, filters);
        const qsizetype from = onDisks ? diskConditions : 0, fromArgument = onDisks ? diskArguments : 0;
        const qsizetype to = stretch ? undatedConditions : conditions.size();
        const qsizetype toArgument = stretch ? undatedArguments : arguments.size();
        const QStringList others = conditions.mid(from, to - from);
        const QByteArray kept =
            others.isEmpty() ? QByteArray()
                             : (QStringLiteral("SELECT file.id FROM json_each(?) AS hit CROSS JOIN file ON file.id = "
                                               "hit.value") +
                                present + QLatin1String(" AND ") + others.join(QLatin1String(" AND ")))
                                   .toUtf8();
        return ranked(readers, *order, stretch, onDisks ? &*onDisks : nullptr, matches, filters.limit, kept,
                      arguments.mid(fromArgument, toArgument - fromArgument));
      }
    }
    const auto count = qint64(matches.size());
    if (filters.limit && count > *filters.limit) {
      const qint64 files = IdStatement(db, "SELECT max(id) FROM file").single();
      qint64 entries = files;
      if (byDate && filters.dateRange) {
        // Only the period's entries are walked: their number from files spread over the ids, which counting them
        // would cost as much as the walk itself.
        std::vector<qint64> spread;
        for (qint64 i = 0; i < sampleSize; ++i) spread.push_back(1 + i * files / sampleSize);
        const std::string spreadList = jsonList(spread);
        IdStatement statement(
            db,
            "SELECT count(*) FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value WHERE file.missing = 0"
            " AND COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?");
        statement.bind(1, spreadList);
        statement.bindFrom(2, period);
        entries = qint64(double(files) * double(statement.single()) / double(sampleSize));
      }
      // The share of the matches that the other conditions keep, from matches spread over the list. With no
      // condition but the file's presence, nearly all are kept: the sample, a page read for each of its files
      // wherever they lie, is not taken (on a library out of the system's cache it cost more than the whole search).
      // Should many matches be missing files, the walk's budget hands over to the sort.
      auto keptMatches = double(count);
      if (!rest.isEmpty()) {
        const qint64 samples = std::min<qint64>(count, sampleSize);
        std::vector<qint64> sample;
        for (qint64 i = 0; i < samples; ++i) sample.push_back(matches[size_t(i * count / samples)]);
        const std::string sampled = jsonList(sample);
        IdStatement kept(db, (QStringLiteral("SELECT count(*) FROM json_each(?) AS hit CROSS JOIN file ON file.id = "
                                             "hit.value") +
                              present + rest)
                                 .toUtf8());
        kept.bind(1, sampled);
        kept.bindFrom(2, arguments);
        keptMatches = double(count) * double(kept.single()) / double(samples);
      }
      const double walkedEntries =
          keptMatches > *filters.limit ? double(*filters.limit) * double(entries) / keptMatches : double(entries);
      // The matches' keys are read by all the connections, the walk by one.
      const double sortCost =
          (keptMatches + (double(count) - keptMatches) * turnedAwayPerMatch) / double(readers.rowParts(size_t(count)));
      if (walkedEntries * entryPerMatch < sortCost) {
        // One byte per file id, 1 for a match (ids are given by SQLite from 1 on, without gaps to speak of).
        QByteArray members(qsizetype(files), '\0');
        for (qint64 id : matches)
          if (id >= 1 && id <= files) members[qsizetype(id - 1)] = 1;
        const MatchSet::Scope matched(members);
        StepBudget budget(db, count * stepsPerMatch);
        try {
          return walked(QStringLiteral(" AND inMatches(file.id)") + rest + order + limit, &budget);
        } catch (const SQLite::Exception& e) {
          if (!budget.spent() || e.getErrorCode() != SQLITE_INTERRUPT) throw;
        }
      }
    }
    // The matches come in id order, so that SQLite steps along the table rather than searching it for each; their
    // keys are put in order here, as SQLite would: texts byte by byte, integers by value, equal keys by id. Their
    // disks are first left out: a file whose disk is gone is rare (removing a disk removes its files) and only the
    // kept rows need theirs. Should a kept row have lost its disk, the keys are read again with the disks.
    for (const bool withDisks : {false, true}) {
      const QByteArray keyed =
          (QStringLiteral("SELECT file.id, ") +
           (byDate ? QStringLiteral("COALESCE(file.captureDate, file.modified)") : QStringLiteral("file.size")) +
           QStringLiteral(" FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value") +
           (withDisks ? present : presentOnly) + rest)
              .toUtf8();
      if (!readers.firstByKey(keyed, matches, arguments, byDate ? SQLITE_TEXT : SQLITE_INTEGER, filters.limit, ids))
        break;
      QList<FileRow> rows = readers.rowsOf(ids);
      if (withDisks || rows.size() == qsizetype(ids.size())) return rows;
    }
    ids.clear();
    // Newest ids first: files mostly come in date order, so the bounded sort turns most of them away.
    std::reverse(matches.begin(), matches.end());
    const std::string list = jsonList(matches);
    IdStatement statement(db, (QStringLiteral(
                                   "SELECT file.id FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value") +
                               present + rest + order + limit)
                                  .toUtf8());
    statement.bind(1, list);
    statement.bindFrom(2, arguments);
    statement.readInto(ids);
    return readers.rowsOf(ids);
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
