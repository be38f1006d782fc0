#include "core/database/search_rank.h"

#include "core/database/database_queue.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <exception>
#include <utility>

namespace {

// One integer column, read with SQLite's own calls: the walk below steps a million times.
class Ids {
 public:
  Ids(DatabaseConnection& db, const char* sql) : db_(db.sqlite().getHandle()) {
    check(sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr));
  }
  Ids(const Ids&) = delete;
  Ids& operator=(const Ids&) = delete;
  ~Ids() { sqlite3_finalize(statement_); }

  // The next row's value; false at the end.
  bool next(qint64& value) {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_DONE) return false;
    if (status != SQLITE_ROW) throw SQLite::Exception(db_, status);
    value = sqlite3_column_int64(statement_, 0);
    return true;
  }

 private:
  void check(int status) const {
    if (status != SQLITE_OK) throw SQLite::Exception(db_, status);
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

SearchRank::SearchRank(DatabaseQueue& queue) : queue_(queue) {}

SearchRank::~SearchRank() {
  stop_ = true;
  settle();
}

std::shared_ptr<const SearchRank::Order> SearchRank::orderAt(quint64 fileWrites) const {
  std::lock_guard lock(mutex_);
  return !held_ && order_ && order_->fileWrites == fileWrites ? order_ : nullptr;
}

void SearchRank::refresh() {
  std::lock_guard lock(mutex_);
  if (reading_ || held_ || stop_ || (order_ && order_->fileWrites == queue_.fileWrites())) return;
  if (reader_.joinable()) reader_.join();  // done: reading_ is false
  reading_ = true;
  try {
    reader_ = std::thread([this] {
      std::shared_ptr<const Order> order;
      try {
        order = read(queue_, stop_);
      } catch (const std::exception&) {
        // No order: the searches keep their other ways until the next one asks again.
      }
      std::lock_guard done(mutex_);
      if (order) order_ = std::move(order);
      reading_ = false;
    });
  } catch (const std::system_error&) {
    reading_ = false;  // no thread now; a later search asks again
  }
}

void SearchRank::hold(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
}

void SearchRank::settle() {
  std::thread reader;
  {
    std::lock_guard lock(mutex_);
    reader = std::move(reader_);
  }
  if (reader.joinable()) reader.join();
}

std::shared_ptr<const SearchRank::Order> SearchRank::read(DatabaseQueue& queue, const std::atomic<bool>& stop) {
  const quint64 before = queue.fileWrites();
  return queue.read([&](DatabaseConnection& db) -> std::shared_ptr<const Order> {
    qint64 highest = -1;
    {
      // Its first statement fixes what the read sees: a write of files committed since `before` was read may be
      // in it, and then the count has moved too.
      Ids last(db, "SELECT max(id) FROM file");
      last.next(highest);
    }
    if (queue.fileWrites() != before || highest >= mostIds) return nullptr;
    auto order = std::make_shared<Order>();
    order->fileWrites = before;
    order->places.assign(size_t(highest + 1), absent);
    // The order of every search by date, which the present files' date index gives without a sort.
    Ids walk(db, "SELECT id FROM file WHERE missing = 0 ORDER BY COALESCE(captureDate, modified) DESC, id");
    qint64 id = 0;
    quint32 place = 0;
    while (walk.next(id)) {
      if (id < 0 || id > highest) return nullptr;
      order->places[size_t(id)] = place++;
      if ((place & 0xFFF) == 0 && stop) return nullptr;
    }
    return order;
  });
}
