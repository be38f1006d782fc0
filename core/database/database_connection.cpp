/*
 * Runs SQL over SQLiteCpp: a connection hands out Query objects that bind values, step through
 * rows and read columns. Statements from prepare are kept in slots and lent out, so a Query holds
 * its slot until it is destroyed, and must not outlive its connection. Text passes through the
 * FsName codec on the way in, short ASCII excepted, and on the way out. Column objects, column
 * names and the last short text of each column are kept inside the Query to spare repeated work
 * across rows.
 */
#include "core/database/database_connection.h"

#include "core/database/library_date.h"
#include "platform/fs_name.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace {

// Before SQLite's first use: its memory statistics, which nothing here reads, take a global lock at every
// allocation of every connection.
std::string configuredPath(const QString& path) {
  // Being static, this runs once, at the first connection; it sits in the path helper because the
  // path is evaluated before database_ opens, and SQLite refuses the setting once initialized.
  [[maybe_unused]] static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return path.toStdString();
}

}  // namespace

Query::Query(SQLite::Statement* cached, bool* inUse) : statement_(cached), inUse_(inUse) { *inUse_ = true; }

Query::Query(std::unique_ptr<SQLite::Statement> owned) : statement_(owned.get()), owned_(std::move(owned)) {}

Query::Query(Query&& other) noexcept
    : statement_(other.statement_),
      names_(std::move(other.names_)),
      columns_(std::move(other.columns_)),
      lastTexts_(std::move(other.lastTexts_)),
      inUse_(other.inUse_),
      owned_(std::move(other.owned_)) {
  // The moved-from query must lose the flag, or its destructor would reset the statement and free
  // the slot while the new query still uses them.
  other.statement_ = nullptr;
  other.inUse_ = nullptr;
}

// Only a borrowed statement needs this: the reset ends its read, and clearing the bindings keeps
// old values from the next borrower. The slot is freed last, even after a failed reset.
Query::~Query() {
  if (!inUse_) return;
  try {
    statement_->reset();
    statement_->clearBindings();
  } catch (...) {
    // A failed reset only repeats the error the caller already saw.
  }
  *inUse_ = false;
}

// Text goes in and out through the file-name codec: a name that is not UTF-8 is stored with its own bytes and comes
// back as the same text; every other text is the UTF-8 it always was.
void Query::bindOne(int index, const QString& value) {
  // Short ASCII, most of what is bound, goes in from the stack: its bytes are its UTF-16 units.
  if (const qsizetype n = value.size(); n < 256) {
    char ascii[256];
    const auto* units = reinterpret_cast<const char16_t*>(value.constData());
    qsizetype i = 0;
    // A NUL stops the loop, so such text takes the longer path below. An empty or null string
    // passes with n = 0 and is bound as '', not as NULL.
    while (i < n && units[i] < 0x80 && units[i] != 0) {
      ascii[i] = char(units[i]);
      ++i;
    }
    if (i == n) {
      ascii[n] = '\0';
      // This bind copies the text, so the stack buffer may go afterwards.
      statement_->bind(index, static_cast<const char*>(ascii));
      return;
    }
  }
  const QByteArray bytes = FsName::encode(value);
  // Text with a NUL inside keeps its whole length; any other goes to SQLite without another copy first.
  if (bytes.contains('\0'))
    statement_->bind(index, bytes.toStdString());
  else
    statement_->bind(index, bytes.constData());
}
void Query::bindOne(int index, const char* value) { statement_->bind(index, value); }
void Query::bindOne(int index, qint64 value) { statement_->bind(index, static_cast<int64_t>(value)); }
void Query::bindOne(int index, int value) { statement_->bind(index, value); }
void Query::bindOne(int index, double value) { statement_->bind(index, value); }
void Query::bindOne(int index, bool value) { statement_->bind(index, value ? 1 : 0); }
void Query::bindOne(int index, const QDateTime& value) {
  if (char text[24]; LibraryDate::write(value, text))
    statement_->bind(index, static_cast<const char*>(text));
  else
    bindOne(index, LibraryDate::toText(value));
}
void Query::bindOne(int index, std::nullopt_t) { statement_->bind(index); }

bool Query::step() { return statement_->executeStep(); }

void Query::run() {
  while (statement_->executeStep()) {
  }
}

// SQLite counts this per connection, so read it before another write runs.
int Query::changes() const { return statement_->getChanges(); }
int Query::columnCount() const { return statement_->getColumnCount(); }
const SQLite::Column& Query::column(int index) const {
  if (columns_.empty()) {
    columns_.reserve(size_t(statement_->getColumnCount()));
    for (int i = 0; i < statement_->getColumnCount(); ++i) columns_.push_back(statement_->getColumn(i));
  }
  return columns_[size_t(index)];
}

const char* Query::columnName(int index) const {
  if (names_.empty())
    for (int i = 0; i < statement_->getColumnCount(); ++i) names_.push_back(statement_->getColumnName(i));
  return names_[size_t(index)];
}
bool Query::isNull(int index) const { return statement_->isColumnNull(index); }

QString Query::text(int index) const {
  const SQLite::Column column = statement_->getColumn(index);
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count.
  const char* data = column.getText(nullptr);
  return data ? decodedText(index, data, column.getBytes()) : QString();
}

QString Query::decodedText(int index, const char* bytes, int size) const {
  if (size > LastText::most) return FsName::decode(QByteArray::fromRawData(bytes, size));
  if (lastTexts_.empty()) lastTexts_.resize(size_t(statement_->getColumnCount()));
  LastText& last = lastTexts_[size_t(index)];
  // A value repeated from the column's previous read, such as one disk's id over many rows,
  // returns the shared QString without decoding. The bytes are copied below because SQLite's
  // buffer lasts only until the next step.
  if (last.size == size && std::memcmp(last.bytes, bytes, size_t(size)) == 0) return last.text;
  last.text = FsName::decode(QByteArray::fromRawData(bytes, size));
  std::memcpy(last.bytes, bytes, size_t(size));
  last.size = size;
  return last.text;
}

std::optional<QString> Query::optionalText(int index) const {
  if (isNull(index)) return std::nullopt;
  return text(index);
}

// NULL reads as 0 here; optionalInt64 tells them apart.
qint64 Query::int64(int index) const { return statement_->getColumn(index).getInt64(); }

std::optional<qint64> Query::optionalInt64(int index) const {
  if (isNull(index)) return std::nullopt;
  return int64(index);
}

double Query::real(int index) const { return statement_->getColumn(index).getDouble(); }

DatabaseConnection::DatabaseConnection(const QString& path, int openFlags)
    : database_(configuredPath(path), openFlags) {}

Query DatabaseConnection::prepare(const char* sql) {
  auto& slot = cache_[sql];
  if (!slot) slot = std::make_unique<Slot>();
  // The same SQL asked for while its first Query is alive gets a statement of its own, so nested
  // use cannot disturb the outer rows.
  if (slot->inUse) return Query(std::make_unique<SQLite::Statement>(database_, sql));
  if (!slot->statement) slot->statement = std::make_unique<SQLite::Statement>(database_, sql);
  return Query(slot->statement.get(), &slot->inUse);
}

Query DatabaseConnection::prepareOnce(const QString& sql) {
  return Query(std::make_unique<SQLite::Statement>(database_, sql.toStdString()));
}

void DatabaseConnection::execute(const char* sql) { database_.exec(sql); }

void DatabaseConnection::mapWholeFile() {
  if (mapped_) return;
  execute(("PRAGMA mmap_size = " + std::to_string(mostMappedBytes)).c_str());
  mapped_ = true;
}

void DatabaseConnection::unmap() {
  if (!mapped_) return;
  execute("PRAGMA mmap_size = 0");
  mapped_ = false;
}

void DatabaseConnection::releaseCache() { sqlite3_db_release_memory(database_.getHandle()); }

qint64 DatabaseConnection::lastInsertRowid() const { return database_.getLastInsertRowid(); }
