#include "platform/unix_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
int g_delivering = 0;  // main thread only

void onSignal(int sig) {
  const auto b = static_cast<unsigned char>(sig);
  [[maybe_unused]] auto n = ::write(g_pipe[1], &b, 1);
}
}  // namespace

void UnixSignals::install() {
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
    emit terminationRequested(g_delivering);
    g_delivering = 0;
  }
}

int UnixSignals::delivering() { return g_delivering; }
