#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <limits>
#include <optional>

#include <sys/types.h>

// One outside program, started without a shell in a process group of its own, so that stopping it also stops
// whatever it started. Its standard output comes through a pipe; its standard error goes to /dev/null or into the
// same pipe; its standard input is /dev/null or a channel the caller writes. Used from one thread at a time; the
// waiting calls block, so background threads only, never the main thread.
class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  enum class ErrorOutput {
    discarded,
    merged,  // interleaved with the standard output as it arrives
  };

  struct Options {
    ErrorOutput errorOutput = ErrorOutput::discarded;
    bool writableInput = false;
    // The program's whole environment, nothing merged; without it, the application's.
    std::optional<QMap<QString, QString>> environment;
    bool outputDiscarded = false;  // standard output to /dev/null as well, for a program nobody reads
    // Ended with the application, also when it is killed outright (the kernel's parent-death signal), and its
    // group asked to end when the application exits. Off only for a program the user goes on with.
    bool endsWithApplication = true;
    // run() collects at most this many bytes of output: a helper that pours out more is stopped and counts as
    // failed, instead of the application holding all of it. Far above any honest answer of the programs run so.
    qsizetype outputLimit = qsizetype(64) << 20;
    // run() writes this to the program's standard input (writableInput set), then closes it.
    QByteArray input = {};
  };

  struct Exit {
    bool signalled = false;  // ended by a signal rather than by exiting
    int number = 0;          // the exit status, or the signal's number
    // Its group was asked to end by the application itself (quitting), not by the program's own failing.
    bool stoppedByUs = false;
    friend bool operator==(const Exit&, const Exit&) = default;
  };

  // What run() collected.
  struct Result {
    QByteArray output;
    Exit exit;
    bool timedOut = false;  // still running at the end of the time-out
    // It wrote more than Options::outputLimit: it was stopped and counts as killed; `output` holds the first
    // outputLimit bytes.
    bool outputCut = false;
    friend bool operator==(const Result&, const Result&) = default;
  };

  enum class Read {
    marker,
    end,
    deadline,
    full,  // more output than the caller takes: the child is left running, for the caller to stop
  };

  // Starts the program; throws ToolLaunchError when it cannot be started.
  ChildProcess(const QString& program, const QStringList& arguments, const Options& options);
  ChildProcess(const QString& program, const QStringList& arguments);
  // A child still running is stopped as by stop().
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs the program to its end, collecting its output. Past `timeout` seconds its group is asked to stop
  // (SIGTERM), `killAfter` seconds later it is killed (SIGKILL); one that still does not end (stuck in the kernel)
  // is left to a waiter and counts as killed. Output still in the pipe after the end is collected for a second at
  // most: something the program started may keep the pipe open. Past Options::outputLimit bytes of output it is
  // stopped at once (outputCut). Throws ToolLaunchError.
  static Result run(const QString& program, const QStringList& arguments, const Options& options, double timeout,
                    double killAfter);

  // Starts a program the user goes on with (a player window) and leaves it running: nothing is read from it, and it
  // is reaped whenever it ends. Throws ToolLaunchError.
  static void launch(const QString& program, const QStringList& arguments);
  // The same, waiting up to `seconds` for it to end: its exit when it ended by then, none when it still runs (it is
  // left running, as by launch). For an opener that hands the work on and says by its status whether it could.
  // Blocks: background threads only. Throws ToolLaunchError.
  static std::optional<Exit> launchAndWait(const QString& program, const QStringList& arguments, double seconds);
  // Asks the group of every program started with endsWithApplication and still running to end (SIGTERM): the
  // application is quitting, and nothing should wait on a helper that will not answer. Also done at exit.
  static void endAll();
  // The application leaves now: the groups still running are killed (SIGKILL), also one that ignored endAll's request
  // (a read of a silent share that restarts after the signal). Also done at exit.
  static void killAll();
  // The time point `seconds` from now; negative or not-a-number limits count as 0, huge ones as a year.
  static Clock::time_point deadlineAfter(double seconds);

  const QString& program() const { return program_; }
  pid_t pid() const { return pid_; }

  // Appends the child's output to `out` until it ends (true) or the deadline passes (false).
  bool readToEnd(QByteArray& out, Clock::time_point deadline);
  // The same, stopping as soon as `out` holds more than `limit` bytes (full): end, deadline or full.
  Read readAtMost(QByteArray& out, qsizetype limit, Clock::time_point deadline);
  // Appends output until `out` holds `marker` after `from`, the output ends, the deadline passes, or `out` holds
  // more than `limit` bytes without the marker.
  Read readUntil(QByteArray& out, const QByteArray& marker, qsizetype from, Clock::time_point deadline,
                 qsizetype limit = std::numeric_limits<qsizetype>::max());
  // Appends output while waiting until the deadline for the child to end; true once it ended and was reaped. Stops
  // reading (false) once `out` holds more than `limit` bytes.
  bool readUntilExit(QByteArray& out, Clock::time_point deadline,
                     qsizetype limit = std::numeric_limits<qsizetype>::max());
  // Writes to the child's input channel; false when the child no longer reads it.
  bool write(const QByteArray& bytes);
  void closeInput();

  // Waits until the deadline for the child to end, and reaps it.
  std::optional<Exit> waitForExit(Clock::time_point deadline);

  // After a time-out: SIGTERM to the group, up to 3 s for the output to end, then SIGKILL to the group and up to
  // 3 s more; then the child is reaped (a detached waiter takes over one that is stuck in the kernel).
  void stop();

  // To the child and its group, while it is not reaped.
  void signalGroup(int signal);

 private:
  enum class Wait { data, end, deadline };
  Wait waitForOutput(Clock::time_point deadline);
  bool readAvailable(QByteArray& out);  // false once the output ended
  bool discardToEnd(Clock::time_point deadline);
  bool tryReap();  // true once reaped (or handed to a waiter)
  void reap();
  void abandon();
  void forget();  // leaves the list of groups ended at exit

  QString program_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int inFd_ = -1;
  int pidFd_ = -1;
  bool outputEnded_ = false;
  bool reaped_ = false;
  bool endsWithApplication_ = true;
  std::optional<Exit> exit_;  // once reaped; none when a detached waiter took it over
};
