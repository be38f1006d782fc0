#include "core/database/fan_out.h"

#include <exception>
#include <functional>
#include <future>
#include <system_error>
#include <vector>

void FanOut::run(size_t parts, const std::function<void(size_t)>& part) {
  std::vector<std::future<void>> running;
  std::vector<size_t> here{0};
  for (size_t i = 1; i < parts; ++i) {
    try {
      running.push_back(std::async(std::launch::async, std::cref(part), i));
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  std::exception_ptr error;
  for (size_t i : here) {
    try {
      part(i);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  for (std::future<void>& one : running) {
    try {
      one.get();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}
