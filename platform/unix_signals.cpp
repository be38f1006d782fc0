/*
 * The signal handler stamps the time and writes the signal number as one byte into a pipe; a
 * notifier on the read end wakes the event loop, where readPipe() emits terminationRequested for
 * each byte. The pipe and the stamp are file-level state, so a signal caught before an instance
 * exists waits there.
 */
#include "platform/unix_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
int g_delivering = 0;  // main thread only
// Nanoseconds of the monotonic clock when the first signal not yet read was caught; 0 when none.
std::atomic<long long> g_caught{0};
static_assert(std::atomic<long long>::is_always_lock_free, "written by the signal handler");
std::chrono::steady_clock::time_point g_deliveringCaught;  // main thread only

void onSignal(int sig) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  long long none = 0;
  // Only the first signal since the last read sets the stamp; a later one finds it non-zero and
  // leaves it.
  g_caught.compare_exchange_strong(none, now.tv_sec * 1'000'000'000LL + now.tv_nsec);
  const auto b = static_cast<unsigned char>(sig);
  [[maybe_unused]] auto n = ::write(g_pipe[1], &b, 1);
}
}  // namespace

void UnixSignals::install() {
  // Non-blocking on both ends: a full pipe cannot hang the handler, and the read loop stops once
  // the pipe is empty.
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

UnixSignals::UnixSignals(QObject* parent) : QObject(parent) {
  install();
  if (g_pipe[0] < 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &UnixSignals::readPipe);
}

UnixSignals::~UnixSignals() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
}

void UnixSignals::readPipe() {
  unsigned char b = 0;
  while (::read(g_pipe[0], &b, 1) == 1) {
    g_delivering = static_cast<int>(b);
    // Taking the stamp clears it, so a second byte read in the same loop may find 0 and fall back
    // to the present time.
    const long long caught = g_caught.exchange(0);
    // The steady clock is the monotonic one.
    g_deliveringCaught = caught ? std::chrono::steady_clock::time_point(std::chrono::nanoseconds(caught))
                                : std::chrono::steady_clock::now();
    emit terminationRequested(g_delivering);
    g_delivering = 0;
  }
}

int UnixSignals::delivering() { return g_delivering; }

std::chrono::steady_clock::time_point UnixSignals::caughtAt() {
  return g_delivering ? g_deliveringCaught : std::chrono::steady_clock::now();
}
