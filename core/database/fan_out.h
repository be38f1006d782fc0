#pragma once

#include <cstddef>
#include <functional>

// Parts of one read shared among connections that see the same state, each on a thread of its own.
namespace FanOut {

// Runs part(i) for each i below `parts` (at least one): the first on the calling thread, each other on a thread of its
// own, or on the calling thread when no thread can start now or its thread has not begun by the time the calling
// thread is done with the parts before. The error of the first part that failed is rethrown once every part is done,
// so no part outlives the state it reads.
void run(size_t parts, const std::function<void(size_t)>& part);

}  // namespace FanOut
