#include "core/database/fan_out.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Where each part is: no thread has it yet, its own thread runs it, it is done there, or the calling thread has it.
enum State : int { unclaimed, away, doneAway, here };

// What the run and its threads share. A thread may start after the run has returned: it then only finds its part
// taken, so the function is called only while the run waits.
struct Shared {
  Shared(size_t parts, const std::function<void(size_t)>& part)
      : part(part), states(new std::atomic<int>[parts]), errors(parts) {
    for (size_t i = 0; i < parts; ++i) states[i] = unclaimed;
  }
  const std::function<void(size_t)>& part;
  std::unique_ptr<std::atomic<int>[]> states;
  std::vector<std::exception_ptr> errors;  // one per part, each written by the thread that ran it
};

// Whether part i was still free; from now on it is the part of the thread that asked.
bool take(Shared& shared, size_t i, State as) {
  int expected = unclaimed;
  return shared.states[i].compare_exchange_strong(expected, as);
}

void runTaken(Shared& shared, size_t i) {
  try {
    shared.part(i);
  } catch (...) {
    shared.errors[i] = std::current_exception();
  }
}

}  // namespace

void FanOut::run(size_t parts, const std::function<void(size_t)>& part) {
  if (parts == 0) parts = 1;
  auto shared = std::make_shared<Shared>(parts, part);
  for (size_t i = 1; i < parts; ++i) {
    try {
      std::thread([shared, i] {
        if (!take(*shared, i, away)) return;
        runTaken(*shared, i);
        shared->states[i].store(doneAway);
        shared->states[i].notify_one();
      }).detach();
    } catch (const std::system_error&) {
      // No thread now: the part is run here below.
    }
  }
  take(*shared, 0, here);
  runTaken(*shared, 0);
  // On a machine busier than its cores a thread just started may wait a time slice or more before it runs: a part
  // whose thread has not begun is run here rather than waited for.
  for (size_t i = parts; i-- > 1;)
    if (take(*shared, i, here)) runTaken(*shared, i);
  for (size_t i = 1; i < parts; ++i) shared->states[i].wait(away);
  // A thread that starts from now on finds its part taken and never calls the function.
  for (const std::exception_ptr& error : shared->errors)
    if (error) std::rethrow_exception(error);
}
