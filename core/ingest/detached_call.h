#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// A read of a card runs on a thread of its own when a card or reader that stops answering could hold it for ever:
// its caller may give it up, and the thread then keeps only this state alive. What the work shares with its caller
// while it runs (where it is) goes in a state derived from this one, under `lock`.
template <class Result>
struct DetachedCall {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  Result result{};
  std::exception_ptr error;

  // The work's result, or its exception thrown again; `lock` held and `done`.
  Result take() {
    if (error) std::rethrow_exception(error);
    return std::move(result);
  }
};

// Runs `work(*state)` on a detached thread; its result or exception lands in `state`, which then says `done`.
template <class State, class Work>
void startDetached(const std::shared_ptr<State>& state, Work work) {
  std::thread([state, work = std::move(work)] {
    decltype(state->result) result{};
    std::exception_ptr error;
    try {
      result = work(*state);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard guard(state->lock);
    state->result = std::move(result);
    state->error = error;
    state->done = true;
    state->ended.notify_all();
  }).detach();
}
