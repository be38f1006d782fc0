#include "core/database/search_rank.h"

#include "core/database/database_queue.h"
#include "core/database/fan_out.h"
#include "core/database/search_statement.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace {

using SearchStatement::IdStatement;

// Ids in the order, from the date index, of the present files whose date is at or above `from` and below `to`
// (texts; none for no bound). Any date compares with a text bound as SQLite orders them (numbers below texts, blobs
// above), so ranges that meet cover every file once. False once `stop` is set.
bool walk(DatabaseConnection& db, const std::optional<std::string>& from, const std::optional<std::string>& to,
          const std::atomic<bool>& stop, std::vector<qint64>& ids) {
  std::string sql = "SELECT id FROM file WHERE missing = 0";
  if (from) sql += " AND COALESCE(captureDate, modified) >= ?1";
  if (to) sql += " AND COALESCE(captureDate, modified) < ?2";
  sql += " ORDER BY COALESCE(captureDate, modified) DESC, id";
  IdStatement statement(db, QByteArray::fromStdString(sql));
  if (from) statement.bind(1, *from);
  if (to) statement.bind(2, *to);
  // Filled apart and handed over at the end: the parts' vectors lie side by side, and walks side by side that
  // grew them in place would share their cache lines.
  std::vector<qint64> walked;
  qint64 id = 0;
  while (statement.next(id)) {
    walked.push_back(id);
    if ((walked.size() & 0xFFF) == 0 && stop) return false;
  }
  ids = std::move(walked);
  return true;
}

// Marks the files of the disks numbered from `first` on, of `keys`, in `disks` (by file id): the disk and path
// index holds each file's id, so no file row is read. False once `stop` is set.
bool walkDisks(DatabaseConnection& db, const std::vector<std::string>& keys, size_t first, size_t end,
               const std::atomic<bool>& stop, std::vector<quint8>& disks) {
  IdStatement statement(db, "SELECT id FROM file WHERE volumeUUID = ?1");
  for (size_t k = first; k < end; ++k) {
    statement.reset();
    statement.bind(1, keys[k]);
    qint64 id = 0;
    for (size_t read = 1; statement.next(id); ++read) {
      if (id >= 0 && id < qint64(disks.size())) disks[size_t(id)] = quint8(k + 1);
      if ((read & 0xFFF) == 0 && stop) return false;
    }
  }
  return true;
}

// Below this many files one walk costs less than the sample and a thread.
constexpr qint64 leastSplit = 65536;
// The connections beside its own that the read of the places takes when they are idle.
constexpr int readingHelpers = 2;
static_assert(readingHelpers < DatabaseQueue::backgroundReaders);
constexpr int sampleSize = 255;

}  // namespace

namespace {

// The places of the present files in the order of the state that a read of the queue sees, without their disks;
// none when a write of files committed while its read began, when some id cannot be ranked, or once `stop` is set.
std::shared_ptr<SearchRank::Order> readPlaces(DatabaseQueue& queue, const std::atomic<bool>& stop) {
  using Order = SearchRank::Order;
  const quint64 before = queue.fileWrites();
  // On the readers kept for it: a search that comes meanwhile keeps all of its own.
  return queue.readBeside(
      readingHelpers,
      [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers) -> std::shared_ptr<Order> {
        qint64 highest = -1;
        {
          // The read's state is fixed by now (at the latest by this statement): a write of files committed since
          // `before` was read may be in it, and then the count has moved too.
          IdStatement last(db, "SELECT max(id) FROM file");
          last.next(highest);
        }
        if (queue.fileWrites() != before || highest >= SearchRank::mostIds) return nullptr;
        // With helpers, stretches of the dates are walked side by side, newest first, split at dates of files
        // spread over the ids that share them out evenly.
        std::vector<std::optional<std::string>> bounds{std::nullopt};  // part i: from bounds[i + 1] to bounds[i]
        if (!helpers.empty() && highest >= leastSplit) {
          std::string spread = "[";
          for (int i = 0; i < sampleSize; ++i) {
            if (i > 0) spread += ',';
            spread += std::to_string(1 + qint64(i) * highest / sampleSize);
          }
          spread += "]";
          IdStatement sample(
              db,
              "SELECT COALESCE(file.captureDate, file.modified) FROM json_each(?1) AS hit CROSS JOIN file ON "
              "file.id = hit.value WHERE file.missing = 0");
          sample.bind(1, spread);
          std::vector<std::string> dates;
          qint64 ignored = 0;
          while (sample.next(ignored))
            if (auto date = sample.text()) dates.push_back(std::move(*date));
          if (!dates.empty()) {
            // Newest first: the bounds go down.
            std::sort(dates.begin(), dates.end(), std::greater<>());
            const size_t parts = helpers.size() + 1;
            for (size_t k = 1; k < parts; ++k) bounds.emplace_back(dates[dates.size() * k / parts]);
          }
        }
        bounds.emplace_back(std::nullopt);
        const size_t parts = bounds.size() - 1;
        std::vector<std::vector<qint64>> found(parts);
        std::vector<char> walked(parts, 0);
        FanOut::run(parts, [&](size_t i) {
          DatabaseConnection& connection = i == 0 ? db : *helpers[i - 1];
          walked[i] = walk(connection, bounds[i + 1], bounds[i], stop, found[i]) ? 1 : 0;
        });
        // A helper's read begins with its walk, after the look above: a write of files committed meanwhile would be
        // in its part only, and the count has moved then too.
        if (std::find(walked.begin(), walked.end(), 0) != walked.end() || queue.fileWrites() != before) return nullptr;
        auto order = std::make_shared<Order>();
        order->fileWrites = before;
        order->places.assign(size_t(highest + 1), SearchRank::absent);
        size_t total = 0;
        for (const std::vector<qint64>& part : found) total += part.size();
        order->ids.reserve(total);
        for (const std::vector<qint64>& part : found)
          for (qint64 id : part) {
            if (id < 0 || id > highest) return nullptr;
            order->places[size_t(id)] = quint32(order->ids.size());
            order->ids.push_back(quint32(id));
          }
        const size_t block = size_t(Order::idsPerBlock);
        order->leastPlaces.resize((order->places.size() + block - 1) / block);
        quint32 least = SearchRank::absent;
        for (size_t id = 0; id < order->places.size(); ++id) {
          least = std::min(least, order->places[id]);
          if ((id + 1) % block == 0 || id + 1 == order->places.size()) order->leastPlaces[id / block] = least;
        }
        return order;
      },
      DatabaseQueue::Pages::read, DatabaseQueue::Readers::background);
}

// Adds to `order` each file's disk, read in a state that is still the order's; false when the count of file writes
// has moved since, once `stop` is set, when the disks' keys cannot be numbered (another type than text, which
// matches no condition's text, or too many disks) or when a present file has no disk row: the searches then leave
// the disks to SQLite. With the disks of an earlier order, of the same disk keys, only the rows written since are
// read; else every disk's files are walked, and `walks` counts it.
bool readDisks(DatabaseQueue& queue, const std::atomic<bool>& stop, SearchRank::Order& order,
               const SearchRank::Order* earlier, std::atomic<int>& walks) {
  std::optional<std::vector<qint64>> written;
  if (earlier && !earlier->disks.empty() && earlier->fileWrites <= order.fileWrites)
    written = queue.fileIdsWritten(earlier->fileWrites, order.fileWrites);
  return queue.readBeside(
      1,
      [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers) {
        std::vector<std::string> keys;
        {
          // Fixes the read's state: it is the order's while the count has not moved.
          IdStatement volumes(db, "SELECT uuid FROM volume ORDER BY uuid");
          while (volumes.step()) {
            auto key = volumes.text();
            if (!key) return false;
            keys.push_back(std::move(*key));
          }
        }
        if (queue.fileWrites() != order.fileWrites || keys.size() > size_t(SearchRank::mostDisks)) return false;
        std::vector<quint8> disks;
        if (written && keys == earlier->diskKeys) {
          // The disks as they were, and the rows written since read again, one by one.
          disks = earlier->disks;
          disks.resize(order.places.size(), 0);
          IdStatement disk(db, "SELECT volumeUUID FROM file WHERE id = ?1");
          for (size_t n = 0; n < written->size(); ++n) {
            const qint64 id = (*written)[n];
            if (id < 0 || id >= qint64(disks.size())) continue;
            disk.reset();
            disk.bind(1, id);
            quint8 number = 0;
            if (disk.step())
              if (const std::optional<std::string> key = disk.text()) {
                const auto at = std::lower_bound(keys.begin(), keys.end(), *key);
                if (at != keys.end() && *at == *key) number = quint8(at - keys.begin() + 1);
              }
            disks[size_t(id)] = number;
            if ((n & 0xFFF) == 0xFFF && stop) return false;
          }
        } else {
          walks.fetch_add(1);
          disks.assign(order.places.size(), 0);
          // With a helper, each connection walks half of the disks.
          const size_t here = helpers.empty() ? keys.size() : keys.size() / 2;
          std::future<bool> other;
          if (here < keys.size()) {
            try {
              other = std::async(std::launch::async,
                                 [&] { return walkDisks(*helpers.front(), keys, here, keys.size(), stop, disks); });
            } catch (const std::system_error&) {
              // No thread now: the helper walks after this one.
            }
          }
          bool walked = walkDisks(db, keys, 0, here, stop, disks);
          if (here < keys.size())
            walked =
                (other.valid() ? other.get() : walkDisks(*helpers.front(), keys, here, keys.size(), stop, disks)) &&
                walked;
          // The helper's read begins with its walk: a write of files committed meanwhile has moved the count.
          if (!walked) return false;
        }
        if (queue.fileWrites() != order.fileWrites) return false;
        // A present file without a disk row would have no number until its disk's row came back, which writes no file.
        for (quint32 id : order.ids)
          if (disks[id] == 0) return false;
        order.diskKeys = std::move(keys);
        order.disks = std::move(disks);
        return true;
      },
      DatabaseQueue::Pages::read, DatabaseQueue::Readers::background);
}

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
      // The places first, for the searches to use at once; then the disks, given with a copy of them.
      std::shared_ptr<const Order> earlier;
      {
        std::lock_guard held(mutex_);
        earlier = order_;
      }
      std::shared_ptr<const Order> order;
      try {
        order = readPlaces(queue_, stop_);
      } catch (const std::exception&) {
        // No order: the searches keep their other ways until the next one asks again.
      }
      {
        std::lock_guard placed(mutex_);
        if (order) order_ = order;
        if (!order) reading_ = false;
      }
      if (!order) return;
      std::shared_ptr<Order> whole;
      try {
        whole = std::make_shared<Order>(*order);
        if (!readDisks(queue_, stop_, *whole, earlier.get(), diskWalks_)) whole.reset();
      } catch (const std::exception&) {
        whole.reset();  // the disks stay with SQLite
      }
      std::lock_guard done(mutex_);
      if (whole && order_ == order) order_ = std::move(whole);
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
  std::shared_ptr<Order> order = readPlaces(queue, stop);
  std::atomic<int> walks{0};
  if (order) readDisks(queue, stop, *order, nullptr, walks);
  return order;
}
