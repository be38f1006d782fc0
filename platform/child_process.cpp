#include "platform/child_process.h"

#include "platform/fs_name.h"
#include "platform/tool_launch_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = ChildProcess::Clock;

// After SIGKILL a process can still hang in the kernel (a dead disk): the wait for it is bounded too.
constexpr auto afterKill = 5s;
// Bytes still in the pipe once the program has ended are collected for this long.
constexpr auto lastBytes = 1s;

int msUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

}  // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const Options& options)
    : program_(program) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw ToolLaunchError(program, errno);
  int in[2] = {-1, -1};
  if (options.writableInput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    const int code = errno;
    ::close(out[0]);
    ::close(out[1]);
    throw ToolLaunchError(program, code);
  }

  SpawnSetup setup;
  // Never the application's own input: a program in a group of its own that read a terminal would be stopped.
  if (options.writableInput)
    posix_spawn_file_actions_adddup2(&setup.actions, in[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.outputDiscarded)
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO);
  if (options.errorOutput == ErrorOutput::merged && !options.outputDiscarded)
    posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Its own process group, an empty signal mask and default dispositions, whatever this process set up.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&setup.attributes, &mask);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

  const QByteArray path = FsName::encode(program);
  std::vector<QByteArray> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(path);
  for (const QString& a : arguments) storage.push_back(FsName::encode(a));  // a file name keeps its own bytes
  std::vector<char*> argv;
  for (QByteArray& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envStorage;
  std::vector<char*> envp;
  if (options.environment) {
    for (auto it = options.environment->cbegin(); it != options.environment->cend(); ++it)
      envStorage.push_back(FsName::encode(it.key() + QLatin1Char('=') + it.value()));
    for (QByteArray& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  const int rc = ::posix_spawn(&pid_, path.constData(), &setup.actions, &setup.attributes, argv.data(),
                               options.environment ? envp.data() : environ);
  ::close(out[1]);
  if (options.writableInput) ::close(in[0]);
  if (rc != 0) {
    ::close(out[0]);
    if (options.writableInput) ::close(in[1]);
    pid_ = -1;
    throw ToolLaunchError(program, rc);
  }
  outFd_ = out[0];
  inFd_ = in[1];
#ifdef SYS_pidfd_open
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
}

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments)
    : ChildProcess(program, arguments, Options()) {}

void ChildProcess::launch(const QString& program, const QStringList& arguments) {
  Options options;
  options.outputDiscarded = true;
  ChildProcess child(program, arguments, options);
  child.abandon();  // left running; a waiter reaps it when it ends
}

ChildProcess::Result ChildProcess::run(const QString& program, const QStringList& arguments, const Options& options,
                                       double timeout, double killAfter) {
  ChildProcess child(program, arguments, options);
  child.closeInput();
  Result result;
  bool ended = child.readUntilExit(result.output, deadlineAfter(timeout));
  if (!ended) {
    result.timedOut = true;
    child.signalGroup(SIGTERM);
    ended = child.readUntilExit(result.output, deadlineAfter(killAfter));
    if (!ended) {
      child.signalGroup(SIGKILL);
      ended = child.readUntilExit(result.output, Clock::now() + afterKill);
    }
  }
  child.readToEnd(result.output, Clock::now() + lastBytes);
  if (ended && child.exit_) {
    result.exit = *child.exit_;
  } else {
    child.abandon();
    result.exit = Exit{true, SIGKILL};
  }
  return result;
}

Clock::time_point ChildProcess::deadlineAfter(double seconds) {
  constexpr double year = 365.0 * 86400.0;
  const double limited = std::isnan(seconds) || seconds < 0 ? 0.0 : std::min(seconds, year);
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limited));
}

ChildProcess::~ChildProcess() {
  if (!reaped_) stop();
  closeFd(outFd_);
  closeFd(inFd_);
  closeFd(pidFd_);
}

ChildProcess::Wait ChildProcess::waitForOutput(Clock::time_point deadline) {
  if (outputEnded_) return Wait::end;
  for (;;) {
    pollfd p{outFd_, POLLIN, 0};
    const int r = ::poll(&p, 1, msUntil(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      if (Clock::now() >= deadline) return Wait::deadline;
      continue;
    }
    return Wait::data;  // readable, hung up, or a poll error the read will show
  }
}

bool ChildProcess::readAvailable(QByteArray& out) {
  const qsizetype old = out.size();
  out.resize(old + 65536);
  ssize_t n;
  do {
    n = ::read(outFd_, out.data() + old, 65536);
  } while (n < 0 && errno == EINTR);
  out.resize(old + (n > 0 ? n : 0));
  if (n < 0 && errno == EAGAIN) return true;
  if (n <= 0) {
    outputEnded_ = true;
    closeFd(outFd_);
    return false;
  }
  return true;
}

bool ChildProcess::readToEnd(QByteArray& out, Clock::time_point deadline) {
  for (;;) {
    const Wait w = waitForOutput(deadline);
    if (w == Wait::end) return true;
    if (w == Wait::deadline) return false;
    readAvailable(out);
  }
}

bool ChildProcess::discardToEnd(Clock::time_point deadline) {
  QByteArray buffer;
  for (;;) {
    const Wait w = waitForOutput(deadline);
    if (w == Wait::end) return true;
    if (w == Wait::deadline) return false;
    buffer.clear();
    readAvailable(buffer);
  }
}

ChildProcess::Read ChildProcess::readUntil(QByteArray& out, const QByteArray& marker, qsizetype from,
                                           Clock::time_point deadline) {
  qsizetype scan = from;
  for (;;) {
    if (out.indexOf(marker, scan) >= 0) return Read::marker;
    scan = std::max(from, out.size() - marker.size() + 1);
    const Wait w = waitForOutput(deadline);
    if (w == Wait::end) return Read::end;
    if (w == Wait::deadline) return Read::deadline;
    readAvailable(out);
  }
}

bool ChildProcess::write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (inFd_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::send(inFd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return inFd_ >= 0;
}

void ChildProcess::closeInput() { closeFd(inFd_); }

bool ChildProcess::tryReap() {
  while (!reaped_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      exit_ = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)};
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0) {  // reaped elsewhere: its status is lost
      reaped_ = true;
      exit_ = Exit{false, -1};
    } else {
      return false;
    }
  }
  return true;
}

std::optional<ChildProcess::Exit> ChildProcess::waitForExit(Clock::time_point deadline) {
  while (!tryReap()) {
    const int ms = msUntil(deadline);
    if (ms == 0) return std::nullopt;
    if (pidFd_ >= 0) {
      pollfd p{pidFd_, POLLIN, 0};
      ::poll(&p, 1, ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
    }
  }
  return exit_;
}

bool ChildProcess::readUntilExit(QByteArray& out, Clock::time_point deadline) {
  while (!tryReap()) {
    const int ms = msUntil(deadline);
    if (ms == 0) return false;
    pollfd fds[2];
    nfds_t n = 0;
    if (!outputEnded_) fds[n++] = {outFd_, POLLIN, 0};
    if (pidFd_ >= 0) fds[n++] = {pidFd_, POLLIN, 0};
    // Without a pidfd nothing tells of the end: it is looked for every 10 ms.
    const int wait = pidFd_ >= 0 ? ms : std::min(ms, 10);
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      continue;
    }
    if (::poll(fds, n, wait) > 0 && !outputEnded_ && fds[0].revents != 0) readAvailable(out);
  }
  return true;
}

void ChildProcess::signalGroup(int signal) {
  // Only while the child is not reaped: its number cannot have been given to another process yet.
  if (reaped_ || pid_ <= 0) return;
  ::kill(-pid_, signal);
  ::kill(pid_, signal);  // in case it left its group
}

void ChildProcess::stop() {
  if (reaped_) return;
  signalGroup(SIGTERM);
  if (!discardToEnd(Clock::now() + 3s)) {
    signalGroup(SIGKILL);
    discardToEnd(Clock::now() + 3s);
  }
  reap();
}

void ChildProcess::reap() {
  if (reaped_) return;
  if (waitForExit(Clock::now() + 3s)) return;
  signalGroup(SIGKILL);
  if (waitForExit(Clock::now() + 1s)) return;
  abandon();
}

void ChildProcess::abandon() {
  if (reaped_) return;
  // Stuck in the kernel: a waiter reaps it whenever it dies, so no zombie stays and nobody waits here.
  const pid_t pid = pid_;
  reaped_ = true;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}
