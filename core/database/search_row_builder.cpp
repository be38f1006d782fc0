/*
 * Turns the current row of a prepared statement into a file record with its disk and project. Each
 * fill first finds where the file columns lie, then decodes them straight, falls back to the
 * general record reading when a value has an unexpected type or form, and finally attaches disk
 * and project from caches. Both statement kinds share one decoder through two small column
 * adapters. The caches live as long as the builder and are not refreshed, so a disk or project
 * changed after its first read keeps its earlier values here.
 */
#include "core/database/search_row_builder.h"

#include "core/database/file_table.h"
#include "core/database/library_date.h"
#include "core/database/record_table.h"
#include "core/database/row.h"
#include "platform/fs_name.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

// The values of the current row of a Query.
struct RowBuilder::QueryColumns {
  const Query& query;
  int type(int i) const { return query.column(i).getType(); }
  qint64 integer(int i) const { return query.column(i).getInt64(); }
  double real(int i) const { return query.column(i).getDouble(); }
  // The text is fetched before its size: SQLite may convert the value on the first call, and the
  // byte count is that of the converted text. The Latin-1 view only carries raw bytes; `text` does
  // the decoding.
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

// The values of the current row of a statement of SQLite's own, each located column's fetched once: every call of
// SQLite's column interface checks the statement and its connection again.
struct RowBuilder::RawColumns {
  const std::vector<sqlite3_value*>& values;
  std::array<LastText, fields>& last;
  int type(int i) const { return sqlite3_value_type(values[size_t(i)]); }
  qint64 integer(int i) const { return sqlite3_value_int64(values[size_t(i)]); }
  double real(int i) const { return sqlite3_value_double(values[size_t(i)]); }
  QLatin1StringView bytes(int i) const {
    sqlite3_value* value = values[size_t(i)];
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return QLatin1StringView(text ? text : "", text ? sqlite3_value_bytes(value) : 0);
  }
  QString text(Field f, int i) const {
    const QLatin1StringView value = bytes(i);
    // Paths and hashes seldom repeat from one row to the next, so remembering them would only add
    // a comparison and a copy.
    if (f == relativePath || f == xxh64) return FsName::decode(QByteArray::fromRawData(value.data(), value.size()));
    LastText& kept = last[size_t(f)];
    const std::string_view view(value.data(), size_t(value.size()));
    // `known` tells a column not read yet from one whose last text was empty, since `bytes` starts
    // empty too.
    if (!kept.known || kept.bytes != view) {
      kept.bytes = view;
      kept.text = FsName::decode(QByteArray::fromRawData(value.data(), value.size()));
      kept.known = true;
    }
    return kept.text;
  }
};

template <class NameOf>
void RowBuilder::locate(int first, NameOf nameOf, int count) {
  if (first == first_) return;
  const QList<const char*> names = Records::Mapping<FileRecord>::columns();
  // Stops at the end of the file columns, so a like-named column of a joined table is not taken.
  // With `first` 2, 17 file columns and 40 in all, columns 2 to 18 are searched.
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

// Each column's type is asked once.
template <class Columns>
bool RowBuilder::decode(const Columns& columns, FileRecord& file) {
  std::array<int, fields> type{};
  // A column that was not found counts as null: optional fields then become none, while the
  // required ones make the decoding fail below.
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
  // SQLite may hand back a whole number as an integer, so 25 is accepted as well as 23.976; both
  // are read as a double.
  for (const Field f : {duration, fps})
    if (!isNull(f) && !is(f, SQLITE_INTEGER) && !is(f, SQLITE_FLOAT)) return false;
  const auto integer = [&](Field f) { return columns.integer(at_[size_t(f)]); };
  const auto fitsInt = [&](Field f) {
    if (isNull(f)) return true;
    const qint64 value = integer(f);
    return value >= INT_MIN && value <= INT_MAX;
  };
  // A width of 3000000000 is a valid SQLite integer but exceeds INT_MAX, and the cast to int below
  // would change it; such a row goes to the general reading instead.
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
  // From here on nothing fails, and each of the 17 fields is assigned, nulls included: `file` may
  // still hold the previous row, whose camera or codec would otherwise show through.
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

// The outer optional says whether a text has been parsed yet, the inner one whether that text
// named a kind. An unknown text is thus remembered too, and a run of them is parsed once.
std::optional<MediaKind> RowBuilder::kindOf(QLatin1StringView text) {
  const std::string_view bytes(text.data(), size_t(text.size()));
  if (!lastKind_ || bytes != lastKindText_) {
    lastKindText_ = bytes;
    lastKind_ = mediaKindFromString(QString(text));
  }
  return *lastKind_;
}

std::optional<FileRow> RowBuilder::row(const Query& query) {
  std::optional<FileRow> row(std::in_place);
  if (!fill(query, *row)) row.reset();
  return row;
}

bool RowBuilder::fill(const Query& query, FileRow& row, int first) {
  locate(
      first, [&](int i) { return query.columnName(i); }, query.columnCount());
  // The query still stands on this row, so the general reading takes the same columns again
  // without another trip to the database.
  if (!decode(QueryColumns{query}, row.file))
    row.file = Records::Mapping<FileRecord>::fromRow(Row(query, first, fileColumns_));
  return place(row);
}

bool RowBuilder::fill(sqlite3_stmt* statement, FileRow& row, int first) {
  const int count = sqlite3_column_count(statement);
  locate(
      first, [&](int i) { return sqlite3_column_name(statement, i); }, count);
  // Indexed by statement column, not by field, and never shrunk. Entries left from an earlier row
  // are harmless to `decode`, which reads just the positions in `at_`, all renewed below for each
  // row.
  if (values_.size() < size_t(count)) values_.resize(size_t(count));
  bool decoded;
  {
    // The values are read under the connection's mutex, which keeps them what SQLite calls protected (a connection
    // opened without one has none).
    sqlite3_mutex* const mutex = sqlite3_db_mutex(sqlite3_db_handle(statement));
    sqlite3_mutex_enter(mutex);
    // Releases the mutex even if decoding throws, and before the second read below. The
    // connection's mutex is recursive, so SQLite's own calls may enter it again meanwhile.
    const auto leave = qScopeGuard([mutex] { sqlite3_mutex_leave(mutex); });
    for (const int at : at_)
      if (at >= 0) values_[size_t(at)] = sqlite3_column_value(statement, at);
    decoded = decode(RawColumns{values_, lastTexts_}, row.file);
  }
  if (!decoded) {
    const int at = at_[size_t(id)];
    // The id is the sole link back to the record: without an integer there, the row cannot be read
    // again alone, so this throws rather than returning false, which means a missing disk.
    if (at < 0 || sqlite3_column_type(statement, at) != SQLITE_INTEGER)
      throw RowDecodingError(QStringLiteral("ligne illisible : la colonne id manque ou est vide"));
    auto file = Records::fetchOne<FileRecord>(db_, sqlite3_column_int64(statement, at));
    if (!file) return false;  // not in the read's state: cannot be
    row.file = std::move(*file);
  }
  return place(row);
}

// Expects `row.file` to be filled already, since its disk and project ids are the keys. On false
// the row's volume and project are left as they were, so the caller must not use them.
bool RowBuilder::place(FileRow& row) {
  // Rows mostly come in runs of one disk and one project: the last ones are tried before the tables.
  if (!lastDisk_ || lastDisk_->first != row.file.volumeUUID) {
    auto disk = disks_.constFind(row.file.volumeUUID);
    if (disk == disks_.constEnd()) {
      Query volume = db_.prepare("SELECT * FROM volume WHERE uuid = ?");
      volume.bind(row.file.volumeUUID);
      std::optional<Disk> found;
      // A disk that is not in the table is stored as none, so its other files do not query again.
      // Whether a disk is mounted is settled here once, from the set given at construction.
      if (volume.step()) {
        found = Disk{VolumeRecord::fromRow(Row(volume, 0, volumeColumns_)), false};
        found->isMounted = mounted_.contains(found->record.uuid);
      }
      disk = disks_.insert(row.file.volumeUUID, found);
    }
    // Holds copies of key and value: a later insertion may rehash the table and move its entries.
    lastDisk_.emplace(disk.key(), *disk);
  }
  if (!lastDisk_->second) return false;
  row.volume = lastDisk_->second->record;
  row.isMounted = lastDisk_->second->isMounted;
  // Clears the project a reused row may still carry. `lastProject_` stays, so a file without
  // project does not break a run.
  if (!row.file.projectID) {
    row.project.reset();
    return true;
  }
  if (!lastProject_ || lastProject_->first != *row.file.projectID) {
    auto project = projects_.constFind(*row.file.projectID);
    if (project == projects_.constEnd()) {
      Query read = db_.prepare("SELECT * FROM project WHERE id = ?");
      read.bind(*row.file.projectID);
      // An id with no project behind it is cached as none and the row is still kept, unlike a row
      // whose disk is gone.
      project = projects_.insert(*row.file.projectID,
                                 read.step() ? std::optional(ProjectRecord::fromRow(Row(read))) : std::nullopt);
    }
    lastProject_.emplace(project.key(), *project);
  }
  row.project = lastProject_->second;
  return true;
}
