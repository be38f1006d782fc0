#include "platform/end_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using Clock = EndDeadline::Clock;

// The real leave, in a child whose main thread then waits for ever on a thread that never ends: the child is gone
// by its deadline all the same, with the code of a termination answered yes, and what it printed is kept.
TEST(EndDeadline, TheProcessIsGoneByItsDeadlineWhateverItsMainThreadAwaits) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const auto start = Clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    ::dup2(out[1], STDOUT_FILENO);
    EndDeadline deadline;
    deadline.arm(Clock::now() + milliseconds(300));
    std::printf("last words");  // left in the stream's buffer: the leave writes it
    std::thread([] {
      for (;;) ::pause();
    }).join();
    std::_Exit(3);
  }
  ::close(out[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const auto took = duration_cast<milliseconds>(Clock::now() - start);
  char text[32] = {};
  const ssize_t n = ::read(out[0], text, sizeof text - 1);
  ::close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(2000)) << "the deadline did not end the process";
  EXPECT_EQ(std::string(text, n > 0 ? size_t(n) : 0), "last words");
}

// What arming, arming again and calling off do to the time of the leave.
TEST(EndDeadline, LeavesOnceAtTheEarliestDeadlineUnlessCalledOff) {
  const struct {
    const char* name;
    int firstMs;
    int secondMs;  // armed again right after; 0: not
    bool disarm;
    int expectedMs;  // -1: never
  } cases[] = {
      {"one deadline", 200, 0, false, 200},
      {"a later deadline does not push it back", 200, 900, false, 200},
      {"an earlier one brings it forward", 900, 200, false, 200},
      {"called off", 200, 0, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> leaves{0};
    std::atomic<long long> leftAfterMs{-1};
    const auto start = Clock::now();
    {
      EndDeadline deadline([&] {
        leftAfterMs = duration_cast<milliseconds>(Clock::now() - start).count();
        ++leaves;
      });
      deadline.arm(start + milliseconds(c.firstMs));
      if (c.secondMs) deadline.arm(start + milliseconds(c.secondMs));
      if (c.disarm) {
        deadline.disarm();
        EXPECT_FALSE(deadline.deadline());
      }
      std::this_thread::sleep_for(milliseconds(1300));
      EXPECT_FALSE(deadline.deadline()) << "still armed once past";
    }
    if (c.expectedMs < 0) {
      EXPECT_EQ(leaves, 0);
      continue;
    }
    EXPECT_EQ(leaves, 1);
    EXPECT_GE(leftAfterMs, c.expectedMs);
    EXPECT_LT(leftAfterMs, c.expectedMs + 500);
  }
}

// Gone with its owner, an armed deadline never leaves.
TEST(EndDeadline, ADeadlineGoneWithItsOwnerNeverLeaves) {
  std::atomic<int> leaves{0};
  {
    EndDeadline deadline([&] { ++leaves; });
    deadline.arm(Clock::now() + milliseconds(100));
  }
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(leaves, 0);
}

}  // namespace
