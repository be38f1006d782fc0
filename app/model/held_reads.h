#pragma once

#include "core/ingest/detached_call.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

// The reads of the mounted volumes that a failing card or reader may hold for ever, each waited for at most a limit.
// A read given up keeps its thread until the device answers; while it does, a new read of the same thing starts no
// other thread, which the device would hold as well: it waits, within its own limit, for the answer of the one under
// way, and is given up as that one was while the device stays silent. Any thread; held by a shared pointer, which
// the reads under way keep alive.
class HeldReads : public std::enable_shared_from_this<HeldReads> {
 public:
  // Runs `work` on a thread of its own, waited for at most `limit`, unless a read of `what` with the same kind of
  // result is under way: then that one's answer is waited for, at most `limit`. Nothing when none came in time.
  template <class Work>
  auto within(const QString& what, std::chrono::milliseconds limit, Work work) -> std::optional<decltype(work())>;

  // Calls `then` on the read's own thread once the read of `what` under way (of any kind of result) ends, the device
  // having answered at last; false, and nothing called, when no such read is under way.
  bool whenEnded(const QString& what, std::function<void()> then) {
    std::lock_guard guard(lock_);
    for (const auto& [key, call] : calls_)
      if (key.second == what) {
        waiting_[call.get()].push_back(std::move(then));
        return true;
      }
    return false;
  }

  // What was read has changed (another device at that place, a volume mounted or gone): the next read starts
  // afresh rather than take the answer of one started before.
  void forget(const QString& what) {
    std::lock_guard guard(lock_);
    std::erase_if(calls_, [&what](const auto& entry) { return entry.first.second == what; });
  }

 private:
  template <class Result>
  struct Call : DetachedCall<Result> {};
  using Key = std::pair<std::type_index, QString>;

  // The read of `key` ended: the next one reads again, and those waiting for its end are told.
  void ended(const Key& key, const void* call) {
    std::vector<std::function<void()>> told;
    {
      std::lock_guard guard(lock_);
      const auto it = calls_.find(key);
      if (it != calls_.end() && it->second.get() == call) calls_.erase(it);
      const auto waiting = waiting_.find(call);
      if (waiting != waiting_.end()) {
        told = std::move(waiting->second);
        waiting_.erase(waiting);
      }
    }
    for (const auto& then : told) then();
  }

  std::mutex lock_;
  std::map<Key, std::shared_ptr<void>> calls_;  // each a Call of the key's result type, until its work ends
  std::map<const void*, std::vector<std::function<void()>>> waiting_;  // by call: told when its work ends
};

template <class Work>
auto HeldReads::within(const QString& what, std::chrono::milliseconds limit, Work work)
    -> std::optional<decltype(work())> {
  using Result = decltype(work());
  const Key key{std::type_index(typeid(Result)), what};
  std::shared_ptr<Call<Result>> call;
  {
    std::lock_guard guard(lock_);
    std::shared_ptr<void>& slot = calls_[key];
    call = std::static_pointer_cast<Call<Result>>(slot);
    if (!call) {
      call = std::make_shared<Call<Result>>();
      slot = call;
      try {
        startDetached(call, [self = shared_from_this(), key, work = std::move(work)](Call<Result>& c) {
          struct Leave {
            ~Leave() { self->ended(key, &c); }
            HeldReads* self;
            const Key& key;
            Call<Result>& c;
          } leave{self.get(), key, c};
          return work();
        });
      } catch (...) {
        calls_.erase(key);  // no thread: nothing holds the read
        throw;
      }
    }
  }
  std::unique_lock guard(call->lock);
  if (!call->ended.wait_for(guard, limit, [&call] { return call->done; })) return std::nullopt;
  if (call->error) std::rethrow_exception(call->error);
  return call->result;  // a copy: a read waited for by several answers each
}
