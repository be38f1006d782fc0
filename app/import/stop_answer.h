#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

// A one-shot answer a worker thread waits for, given on another thread: the wait wakes when the answer is given,
// when its giver goes away without giving it, or when the worker's stop is requested. Nothing polls.
namespace StopAnswer {

template <class T>
struct State {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Value> value;
  std::exception_ptr error;
  bool abandoned = false;

  bool done() const { return value || error || abandoned; }
  template <class F>
  void finish(F set) {
    {
      std::lock_guard lock(mutex);
      if (done()) return;
      set();
    }
    ready.notify_all();
  }
};

// What the waiting worker holds.
template <class T>
class Future {
 public:
  explicit Future(std::shared_ptr<State<T>> state) : state_(std::move(state)) {}

  enum class Outcome { answered, abandoned, stopped };

  // Waits for the answer; the value (or the giver's exception) is left for take().
  Outcome wait(const std::stop_token& stop) {
    State<T>& s = *state_;
    // Made before the lock: a stop already requested runs the callback here, and it takes the lock.
    std::stop_callback wake(stop, [&s] {
      std::lock_guard lock(s.mutex);
      s.ready.notify_all();
    });
    std::unique_lock lock(s.mutex);
    s.ready.wait(lock, [&] { return s.done() || stop.stop_requested(); });
    if (s.value || s.error) return Outcome::answered;
    return s.abandoned ? Outcome::abandoned : Outcome::stopped;
  }

  // After wait() answered: the value, or the exception the giver set rethrown.
  T take() {
    std::lock_guard lock(state_->mutex);
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  std::shared_ptr<State<T>> state_;
};

// What the answering side holds (shared by the callbacks that may answer); dropping it unanswered wakes the worker.
template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<State<T>>()) {}
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  ~Promise() {
    state_->finish([this] { state_->abandoned = true; });
  }

  Future<T> get_future() const { return Future<T>(state_); }

  template <class U = T>
  requires(!std::is_void_v<U>) void set_value(U value) {
    state_->finish([&] { state_->value = std::move(value); });
  }
  template <class U = T>
  requires std::is_void_v<U>
  void set_value() {
    state_->finish([this] { state_->value.emplace(); });
  }
  void set_exception(const std::exception_ptr& error) {
    state_->finish([&] { state_->error = error; });
  }

 private:
  std::shared_ptr<State<T>> state_;
};

}  // namespace StopAnswer
