#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

// A quick look at something that may hang (a network share that stopped answering), given up past a time limit.
// The call runs on a thread of its own, not the pool's, and ends there whenever it returns; its result is then
// dropped. Blocks up to the limit: off the main thread.
namespace TimeLimit {

template <class Fn>
std::optional<std::invoke_result_t<Fn&>> within(double seconds, Fn fn) {
  using Result = std::invoke_result_t<Fn&>;
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
  std::future<Result> answer = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

}  // namespace TimeLimit
