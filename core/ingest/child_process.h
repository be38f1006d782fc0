#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <sys/types.h>

// One outside program, started without a shell in a process group of its own, so that stopping it also stops
// whatever it started. Its standard output comes through a pipe, its standard error goes to /dev/null, and its
// standard input is either inherited or a channel the caller writes. Used from one thread at a time.
class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  struct Exit {
    bool signalled = false;  // ended by a signal rather than by exiting
    int number = 0;          // the exit status, or the signal's number
  };

  enum class Read { marker, end, deadline };

  // Starts the program; throws ToolLaunchError when it cannot be started.
  ChildProcess(const QString& program, const QStringList& arguments, bool writableInput = false);
  // A child still running is stopped as by stop().
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  const QString& program() const { return program_; }

  // Appends the child's output to `out` until it ends (true) or the deadline passes (false).
  bool readToEnd(QByteArray& out, Clock::time_point deadline);
  // Appends output until `out` holds `marker` after `from`, the output ends, or the deadline passes.
  Read readUntil(QByteArray& out, const QByteArray& marker, qsizetype from, Clock::time_point deadline);
  // Writes to the child's input channel; false when the child no longer reads it.
  bool write(const QByteArray& bytes);
  void closeInput();

  // Waits until the deadline for the child to end, and reaps it.
  std::optional<Exit> waitForExit(Clock::time_point deadline);

  // After a time-out: SIGTERM to the group, up to 3 s for the output to end, then SIGKILL to the group and up to
  // 3 s more; then the child is reaped (a detached waiter takes over one that is stuck in the kernel).
  void stop();

 private:
  enum class Wait { data, end, deadline };
  Wait waitForOutput(Clock::time_point deadline);
  bool readAvailable(QByteArray& out);  // false once the output ended
  bool discardToEnd(Clock::time_point deadline);
  void signalGroup(int signal);
  void reap();

  QString program_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int inFd_ = -1;
  int pidFd_ = -1;
  bool outputEnded_ = false;
  bool reaped_ = false;
  std::optional<Exit> exit_;  // once reaped; none when a detached waiter took it over
};
