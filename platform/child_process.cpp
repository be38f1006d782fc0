#include "platform/child_process.h"

#include "platform/fs_name.h"
#include "platform/tool_launch_error.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <climits>
#include <cmath>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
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

// What the child does between vfork and exec, all prepared beforehand: it shares the parent's memory and may only
// make system calls.
struct ChildPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int input = -1;   // -1: /dev/null
  int output = -1;  // -1: /dev/null
  int error = -1;   // -1: /dev/null
  bool endsWithParent = true;
  pid_t parent = 0;
  int report = -1;  // where the child writes the errno of a step that failed; closed by a successful exec
};

[[noreturn]] void failInChild(const ChildPlan* p) {
  const int code = errno;
  [[maybe_unused]] const ssize_t n = ::write(p->report, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] __attribute__((noinline)) void childSide(ChildPlan* p) {
  // The sources are moved above the standard numbers first, so that placing one never overwrites another.
  int sources[3] = {p->input, p->output, p->error};
  const int flags[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int i = 0; i < 3; ++i) {
    const int from = sources[i] >= 0 ? sources[i] : ::open("/dev/null", flags[i] | O_CLOEXEC);
    sources[i] = from < 0 ? -1 : ::fcntl(from, F_DUPFD_CLOEXEC, 3);
    if (sources[i] < 0) failInChild(p);
  }
  for (int i = 0; i < 3; ++i)
    if (::dup2(sources[i], i) < 0) failInChild(p);
  // Its own process group, so that stopping it also stops whatever it started.
  ::setpgid(0, 0);
  // A helper never outlives the application, even one killed outright; the application may have gone already.
  if (p->endsWithParent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != p->parent) ::_exit(127);
  }
  // Default dispositions for what the application catches (a handler must not run here, in its memory) and for
  // the usual signals, whatever this process set up; then an empty mask.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    const bool handled =
        (current.sa_flags & SA_SIGINFO) != 0 || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    const bool usual = sig == SIGPIPE || sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT ||
                       sig == SIGCHLD || sig == SIGALRM || sig == SIGUSR1 || sig == SIGUSR2;
    if (!handled && !usual) continue;
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(sig, &plain, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(p->path, p->argv, p->envp);
  failInChild(p);
}

__attribute__((noinline)) pid_t startChild(ChildPlan* plan) {
  const pid_t pid = ::vfork();
  if (pid == 0) childSide(plan);
  return pid;
}

// Every child is started from this one thread, which lives as long as the process: the kernel ends a child when
// the thread that started it goes, and the pool threads that run most tools come and go. Its signals stay blocked,
// so that none is handled between vfork and exec.
class Launcher {
 public:
  static Launcher& instance() {
    static auto* launcher = new Launcher();  // never destroyed: helpers end with the process, not before
    return *launcher;
  }

  void run(const std::function<void()>& job) {
    if (std::this_thread::get_id() == id_) {
      job();
      return;
    }
    Request request{&job};
    std::unique_lock lock(lock_);
    queue_.push_back(&request);
    wake_.notify_one();
    finished_.wait(lock, [&] { return request.done; });
  }

 private:
  struct Request {
    const std::function<void()>* job;
    bool done = false;
  };

  Launcher() {
    thread_ = std::thread([this] {
      sigset_t all;
      sigfillset(&all);
      ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
      std::unique_lock lock(lock_);
      for (;;) {
        wake_.wait(lock, [&] { return !queue_.empty(); });
        Request* r = queue_.front();
        queue_.pop_front();
        lock.unlock();
        (*r->job)();
        lock.lock();
        r->done = true;
        finished_.notify_all();
      }
    });
    id_ = thread_.get_id();
    thread_.detach();
  }

  std::mutex lock_;
  std::condition_variable wake_, finished_;
  std::deque<Request*> queue_;
  std::thread thread_;
  std::thread::id id_;
};

// The process groups of the helpers still running: asked to end when the process exits, so that what they started
// goes with them.
struct LiveGroups {
  std::mutex lock;
  std::set<pid_t> groups;
  std::set<pid_t> endedGroups;  // asked to end by endAll, until reaped
  bool ended = false;           // the application is quitting: a helper started now would only be waited on

  static LiveGroups& instance() {
    static LiveGroups* live = [] {
      auto* l = new LiveGroups();  // never destroyed: children may still be reaped during the exit
      std::atexit([] {
        LiveGroups::instance().endAll();
        LiveGroups::instance().killAll();
      });
      return l;
    }();
    return *live;
  }
  bool add(pid_t pid) {
    std::lock_guard guard(lock);
    if (ended) {
      ::kill(-pid, SIGTERM);
      return false;
    }
    groups.insert(pid);
    return true;
  }
  bool accepting() {
    std::lock_guard guard(lock);
    return !ended;
  }
  void remove(pid_t pid) {
    std::lock_guard guard(lock);
    groups.erase(pid);
  }
  // Whether endAll asked the group to end; forgotten with the answer, as the number may be reused.
  bool endedByUs(pid_t pid) {
    std::lock_guard guard(lock);
    return endedGroups.erase(pid) > 0;
  }
  void endAll() {
    std::lock_guard guard(lock);
    ended = true;
    for (pid_t pid : groups) {
      ::kill(-pid, SIGTERM);
      endedGroups.insert(pid);
    }
  }
  void killAll() {
    std::lock_guard guard(lock);
    ended = true;
    for (pid_t pid : groups) ::kill(-pid, SIGKILL);
  }
};

}  // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, const Options& options)
    : program_(program) {
  // Work still running while the application quits would start helper after helper, each waited on to its time-out.
  if (options.endsWithApplication && !LiveGroups::instance().accepting()) throw ToolLaunchError(program, ECANCELED);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw ToolLaunchError(program, errno);
  int in[2] = {-1, -1};
  if (options.writableInput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    const int code = errno;
    ::close(out[0]);
    ::close(out[1]);
    throw ToolLaunchError(program, code);
  }

  const QByteArray path = FsName::encode(program);
  std::vector<QByteArray> storage;
  storage.reserve(arguments.size() + 1);
  storage.push_back(path);
  for (const QString& a : arguments) storage.push_back(FsName::encode(a));  // a file name keeps its own bytes
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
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

  ChildPlan plan;
  plan.path = path.constData();
  plan.argv = argv.data();
  plan.envp = options.environment ? envp.data() : environ;
  // Never the application's own input: a program in a group of its own that read a terminal would be stopped.
  plan.input = options.writableInput ? in[0] : -1;
  plan.output = options.outputDiscarded ? -1 : out[1];
  plan.error = options.errorOutput == ErrorOutput::merged && !options.outputDiscarded ? out[1] : -1;
  plan.endsWithParent = options.endsWithApplication;
  plan.parent = ::getpid();
  int rc = 0;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    rc = errno;
  } else {
    plan.report = report[1];
    Launcher::instance().run([&] {
      pid_ = startChild(&plan);
      rc = pid_ < 0 ? errno : 0;
      ::close(report[1]);
      // Nothing to read once the program runs: the exec closed the child's end.
      int code = 0;
      ssize_t n;
      do {
        n = ::read(report[0], &code, sizeof code);
      } while (n < 0 && errno == EINTR);
      if (pid_ > 0 && n == ssize_t(sizeof code)) rc = code;
      ::close(report[0]);
      if (pid_ > 0 && rc == 0 && options.endsWithApplication) LiveGroups::instance().add(pid_);
    });
  }
  if (pid_ > 0 && rc != 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  endsWithApplication_ = options.endsWithApplication;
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
  options.endsWithApplication = false;  // the user goes on with it
  ChildProcess child(program, arguments, options);
  child.abandon();  // left running; a waiter reaps it when it ends
}

std::optional<ChildProcess::Exit> ChildProcess::launchAndWait(const QString& program, const QStringList& arguments,
                                                              double seconds) {
  Options options;
  options.outputDiscarded = true;
  options.endsWithApplication = false;
  ChildProcess child(program, arguments, options);
  if (std::optional<Exit> exit = child.waitForExit(deadlineAfter(seconds))) return exit;
  child.abandon();
  return std::nullopt;
}

ChildProcess::Result ChildProcess::run(const QString& program, const QStringList& arguments, const Options& options,
                                       double timeout, double killAfter) {
  ChildProcess child(program, arguments, options);
  if (!options.input.isEmpty()) child.write(options.input);
  child.closeInput();
  const qsizetype limit = std::max<qsizetype>(options.outputLimit, 0);
  Result result;
  const auto full = [&] { return result.output.size() > limit; };
  bool ended = child.readUntilExit(result.output, deadlineAfter(timeout), limit);
  if (!ended && !full()) {
    result.timedOut = true;
    child.signalGroup(SIGTERM);
    ended = child.readUntilExit(result.output, deadlineAfter(killAfter), limit);
    if (!ended && !full()) {
      child.signalGroup(SIGKILL);
      ended = child.readUntilExit(result.output, Clock::now() + afterKill, limit);
    }
  }
  if (!full()) child.readAtMost(result.output, limit, Clock::now() + lastBytes);
  if (full()) {
    // Whatever it would still say cannot be trusted whole: it is stopped, its output discarded as it goes.
    result.outputCut = true;
    result.output.truncate(limit);
    child.stop();
    result.exit = Exit{true, SIGKILL};
    return result;
  }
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

ChildProcess::Read ChildProcess::readAtMost(QByteArray& out, qsizetype limit, Clock::time_point deadline) {
  for (;;) {
    if (out.size() > limit) return Read::full;
    const Wait w = waitForOutput(deadline);
    if (w == Wait::end) return Read::end;
    if (w == Wait::deadline) return Read::deadline;
    readAvailable(out);
  }
}

ChildProcess::Read ChildProcess::readUntil(QByteArray& out, const QByteArray& marker, qsizetype from,
                                           Clock::time_point deadline, qsizetype limit) {
  qsizetype scan = from;
  for (;;) {
    if (out.indexOf(marker, scan) >= 0) return Read::marker;
    if (out.size() > limit) return Read::full;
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
      const bool ours = LiveGroups::instance().endedByUs(pid_);
      forget();
      exit_ = WIFSIGNALED(status) ? Exit{true, WTERMSIG(status), ours} : Exit{false, WEXITSTATUS(status), ours};
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else if (r < 0) {  // reaped elsewhere: its status is lost
      reaped_ = true;
      forget();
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

bool ChildProcess::readUntilExit(QByteArray& out, Clock::time_point deadline, qsizetype limit) {
  while (!tryReap()) {
    if (out.size() > limit) return false;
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
  const bool listed = endsWithApplication_;
  std::thread([pid, listed] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (listed) LiveGroups::instance().remove(pid);
  }).detach();
}

void ChildProcess::endAll() { LiveGroups::instance().endAll(); }

void ChildProcess::killAll() { LiveGroups::instance().killAll(); }

void ChildProcess::forget() {
  if (endsWithApplication_ && pid_ > 0) LiveGroups::instance().remove(pid_);
}
