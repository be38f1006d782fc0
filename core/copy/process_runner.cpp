#include "core/copy/process_runner.h"

#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ProcessRunner {

namespace {

using Clock = std::chrono::steady_clock;

// After SIGKILL a process can still hang in the kernel (a dead disk): the wait for it is bounded too.
constexpr std::chrono::seconds afterKill{5};
// Bytes still in the pipe once the program has ended are collected for this long.
constexpr std::chrono::seconds lastBytes{1};

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return int(std::clamp<long long>(left, 0, 60'000));
}

class Child {
 public:
  Child(pid_t pid, int output) : pid_(pid), output_(output) {
    pidfd_ = int(::syscall(SYS_pidfd_open, pid, 0));
  }
  ~Child() {
    if (pidfd_ >= 0) ::close(pidfd_);
    if (output_ >= 0) ::close(output_);
    // Not reaped (stuck after SIGKILL): someone must still collect it.
    if (!reaped_) std::thread([pid = pid_] { ::waitpid(pid, nullptr, 0); }).detach();
  }

  // Reads output and watches the process until it has ended or the deadline passes; true when it has ended.
  bool waitUntil(Clock::time_point deadline) {
    for (;;) {
      if (reap()) return true;
      const int left = millisecondsUntil(deadline);
      if (left == 0) return false;
      pollOnce(pidfd_ >= 0 ? left : std::min(left, 20));
    }
  }

  // The rest of the pipe, for a short while: a child of the program may keep it open.
  void drain() {
    const auto deadline = Clock::now() + lastBytes;
    while (output_ >= 0) {
      const int left = millisecondsUntil(deadline);
      if (left == 0) break;
      pollOnce(left);
    }
  }

  void signalGroup(int signal) const { ::kill(-pid_, signal); }

  QByteArray data;
  int status = 0;

 private:
  bool reap() {
    if (reaped_) return true;
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r != pid_) return false;
    reaped_ = true;
    status = st;
    return true;
  }

  void pollOnce(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (output_ >= 0) fds[n++] = {output_, POLLIN, 0};
    if (pidfd_ >= 0 && !reaped_) fds[n++] = {pidfd_, POLLIN, 0};
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return;
    }
    if (::poll(fds, nfds_t(n), timeoutMs) <= 0) return;
    if (output_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[65536];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got > 0) {
        data.append(buffer, got);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(output_);
        output_ = -1;
      }
    }
  }

  pid_t pid_;
  int output_;
  int pidfd_ = -1;
  bool reaped_ = false;
};

}  // namespace

Output run(const QString& program, const QStringList& arguments,
           const std::optional<QMap<QString, QString>>& environment, double timeout, double killAfter) {
  std::vector<QByteArray> argStore{FsName::encode(program)};
  for (const QString& a : arguments) argStore.push_back(FsName::encode(a));  // a file name keeps its own bytes
  std::vector<char*> argv;
  for (QByteArray& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envStore;
  std::vector<char*> envp;
  if (environment) {
    for (auto it = environment->cbegin(); it != environment->cend(); ++it)
      envStore.push_back(FsName::encode(it.key() + QLatin1Char('=') + it.value()));
    for (QByteArray& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw FileError(errno, program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so that a time-out stops everything it started; signals as a fresh program has them.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argStore[0].constData(), &actions, &attr, argv.data(),
                               environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    throw FileError(rc, program);
  }

  Output out;
  Child child(pid, pipeFds[0]);
  bool ended = child.waitUntil(after(timeout));
  if (!ended) {
    out.timedOut = true;
    child.signalGroup(SIGTERM);
    ended = child.waitUntil(after(killAfter));
    if (!ended) {
      child.signalGroup(SIGKILL);
      ended = child.waitUntil(Clock::now() + afterKill);
    }
  }
  child.drain();
  out.data = child.data;
  if (!ended) {
    out.status = SIGKILL;
    out.reason = Output::Reason::uncaughtSignal;
  } else if (WIFSIGNALED(child.status)) {
    out.status = WTERMSIG(child.status);
    out.reason = Output::Reason::uncaughtSignal;
  } else {
    out.status = WEXITSTATUS(child.status);
  }
  return out;
}

}  // namespace ProcessRunner
