#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class DatabaseConnection;

// A prepared statement borrowed from its connection's cache; reset and unbound when it goes out of scope.
// SQL text is always a literal of the program: values go in as bound arguments only.
class Query {
 public:
  Query(Query&& other) noexcept;
  Query& operator=(Query&&) = delete;
  ~Query();

  template <class... Args>
  Query& bind(const Args&... args) {
    int index = 1;
    (bindOne(index++, args), ...);
    return *this;
  }
  void bindOne(int index, const QString& value);
  void bindOne(int index, const char* value);
  void bindOne(int index, qint64 value);
  void bindOne(int index, int value);
  void bindOne(int index, double value);
  void bindOne(int index, bool value);
  void bindOne(int index, const QDateTime& value);  // the library's text form
  void bindOne(int index, std::nullopt_t);
  template <class T>
  void bindOne(int index, const std::optional<T>& value) {
    if (value)
      bindOne(index, *value);
    else
      bindOne(index, std::nullopt);
  }

  bool step();  // true while a row is there
  void run();   // a statement that returns no row
  int changes() const;

  int columnCount() const;
  const char* columnName(int index) const;  // cached for the life of this query
  // A handle on a column of the current row, made once for the life of this query.
  const SQLite::Column& column(int index) const;
  bool isNull(int index) const;
  QString text(int index) const;
  std::optional<QString> optionalText(int index) const;
  qint64 int64(int index) const;
  std::optional<qint64> optionalInt64(int index) const;
  double real(int index) const;
  // The text of `bytes`, the value of column `index` in the current row. A short value that repeats the one of the
  // row before (a disk, a kind, a camera) is given back without decoding it again.
  QString decodedText(int index, const char* bytes, int size) const;

  SQLite::Statement& raw() const { return *statement_; }

 private:
  friend class DatabaseConnection;
  Query(SQLite::Statement* cached, bool* inUse);
  explicit Query(std::unique_ptr<SQLite::Statement> owned);

  SQLite::Statement* statement_ = nullptr;
  mutable std::vector<const char*> names_;
  mutable std::vector<SQLite::Column> columns_;
  struct LastText {
    static constexpr int most = 48;
    int size = -1;  // none yet
    char bytes[most];
    QString text;
  };
  mutable std::vector<LastText> lastTexts_;
  bool* inUse_ = nullptr;  // the cache slot to free, or null for a one-off statement
  std::unique_ptr<SQLite::Statement> owned_;
};

// One SQLite connection with its cache of prepared statements. Used by one thread at a time.
class DatabaseConnection {
 public:
  DatabaseConnection(const QString& path, int openFlags);
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;

  Query prepare(const char* sql);
  // A statement prepared for this call only (SQL assembled by the program from fixed pieces).
  Query prepareOnce(const QString& sql);
  void execute(const char* sql);
  qint64 lastInsertRowid() const;
  // Searches read the whole file table when they sort many matches: on a small library their connections map the
  // file instead of copying pages. The others read page by page, so that a few random pages of a cold library do not
  // bring whole stretches of it into memory. A map covers at most the first `mostMappedBytes` of the file: every
  // page a mapped connection passes stays resident as long as it keeps the map, once per connection.
  static constexpr qint64 mostMappedBytes = qint64(16) << 20;
  void mapWholeFile();
  void unmap();
  // Frees the pages its cache holds outside a transaction: after a read page by page of much of the file, they
  // would stay in the application's memory until the connection reads again.
  void releaseCache();

  SQLite::Database& sqlite() { return database_; }

 private:
  struct Slot {
    std::unique_ptr<SQLite::Statement> statement;
    bool inUse = false;
  };
  SQLite::Database database_;
  std::unordered_map<std::string, std::unique_ptr<Slot>> cache_;
  bool mapped_ = false;
};
