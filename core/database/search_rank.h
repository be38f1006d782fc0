#pragma once

#include <QtGlobal>

#include <algorithm>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DatabaseQueue;

// The place of every present file in the search's date order (newest first, equal dates in id order), and each
// file's disk, kept in memory so that the matches of typed words are put in order, and kept by period and disk,
// without reading their rows. An order is only good for the library state it was read from, told by
// DatabaseQueue::fileWrites(); it is read on a thread of its own when a worded search asks for one, or the library
// screen expects them, never otherwise, and the searches take their other ways meanwhile. The places come first,
// the disks a read later.
class SearchRank {
 public:
  static constexpr quint32 absent = 0xFFFFFFFF;
  // Five bytes per id up to the highest and four per present file: past this many ids no order is kept.
  static constexpr qint64 mostIds = qint64(1) << 24;

  struct Order {
    quint64 fileWrites = 0;       // the state it was read from
    std::vector<quint32> places;  // by file id; absent when no present file has that id
    std::vector<quint32> ids;     // by place: the present files' ids in the order
    // The keys of the library's disk table, numbered from 1 in this order, and each file's disk number by file id
    // (0 for a missing file whose disk has no row). Both empty until read, or when the disks cannot be numbered.
    std::vector<std::string> diskKeys;
    std::vector<quint8> disks;
    // By block of idsPerBlock ids from id 0: the least place of the ids below the block's end (absent: none).
    static constexpr qint64 idsPerBlock = 1024;
    std::vector<quint32> leastPlaces;
    quint32 placeOf(qint64 id) const { return id >= 0 && id < qint64(places.size()) ? places[size_t(id)] : absent; }
    // A place at or before that of every file whose id is below `id`: no such file comes before it in the order.
    quint32 leastPlaceBelow(qint64 id) const {
      if (id <= 0) return absent;
      if (leastPlaces.empty()) return places.empty() ? absent : 0;
      return leastPlaces[std::min(size_t((id - 1) / idsPerBlock), leastPlaces.size() - 1)];
    }
    quint8 diskOf(qint64 id) const { return id >= 0 && id < qint64(disks.size()) ? disks[size_t(id)] : 0; }
  };
  static constexpr int mostDisks = 255;

  explicit SearchRank(DatabaseQueue& queue);
  SearchRank(const SearchRank&) = delete;
  SearchRank& operator=(const SearchRank&) = delete;
  ~SearchRank();  // stops a read in progress and waits for its thread

  // The order of the state after that many file writes; none when the one held is of another state.
  std::shared_ptr<const Order> orderAt(quint64 fileWrites) const;
  // Starts reading the order of the current state on a thread of its own, unless the one held is of that state or
  // a read is already running.
  void refresh();
  // Waits until no read runs.
  void settle();
  // While held, no order is given or read: the searches take their other ways, as a comparison of the two needs.
  void hold(bool held);
  // How many searches put their matches in order with an order of this rank.
  int uses() const { return uses_.load(); }
  void countUse() { uses_.fetch_add(1); }
  // How many times the files of every disk were walked: once, then only when the disks themselves change or too
  // many files were written between two reads; the files written since are read on their own otherwise.
  int diskWalks() const { return diskWalks_.load(); }

  // The order of the state that a read of the queue sees, places and disks, read on the calling thread; none when a
  // write of files committed while its read began, when some id cannot be ranked, or once `stop` is set.
  static std::shared_ptr<const Order> read(DatabaseQueue& queue, const std::atomic<bool>& stop);

 private:
  DatabaseQueue& queue_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Order> order_;
  bool reading_ = false;
  bool held_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> uses_{0};
  std::atomic<int> diskWalks_{0};
  std::thread reader_;
};
