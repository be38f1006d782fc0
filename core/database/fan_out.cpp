#include "core/database/fan_out.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// What the run and its threads share. A thread may start after the run has returned: it then only finds its part
// taken, so the parts and their function are kept only by the run.
struct Shared {
  Shared(size_t parts, const std::function<void(size_t)>& part) : part(part), taken(parts, 0), errors(parts) {}
  const std::function<void(size_t)>& part;
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<char> taken;                 // under mutex
  size_t runningElsewhere = 0;             // parts taken by their own thread and not yet done; under mutex
  std::vector<std::exception_ptr> errors;  // one per part, each written by the thread that ran it
};

// Whether part i was still free; from now on it is the part of the thread that asked.
bool take(Shared& shared, size_t i) {
  if (shared.taken[i]) return false;
  shared.taken[i] = 1;
  return true;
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
        {
          const std::lock_guard lock(shared->mutex);
          if (!take(*shared, i)) return;
          ++shared->runningElsewhere;
        }
        runTaken(*shared, i);
        const std::lock_guard lock(shared->mutex);
        --shared->runningElsewhere;
        shared->ended.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread now: the part is run here below.
    }
  }
  {
    const std::lock_guard lock(shared->mutex);
    take(*shared, 0);
  }
  runTaken(*shared, 0);
  // On a machine busier than its cores a thread just started may wait a time slice or more before it runs: a part
  // whose thread has not begun is run here rather than waited for.
  for (size_t i = parts; i-- > 1;) {
    {
      const std::lock_guard lock(shared->mutex);
      if (!take(*shared, i)) continue;
    }
    runTaken(*shared, i);
  }
  {
    std::unique_lock lock(shared->mutex);
    shared->ended.wait(lock, [&] { return shared->runningElsewhere == 0; });
    // A thread that starts from now on finds every part taken and never calls the function.
  }
  for (const std::exception_ptr& error : shared->errors)
    if (error) std::rethrow_exception(error);
}
