#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Runs one outside program to its end, collecting its standard output and error output through one pipe, and makes
// sure it never outlives its time limit: past `timeout` its process group is asked to stop (SIGTERM), `killAfter`
// seconds later it is killed (SIGKILL). Blocks the calling thread: background threads only, never the main thread.
namespace ProcessRunner {

struct Output {
  enum class Reason {
    exit,            // status is the exit code
    uncaughtSignal,  // status is the number of the signal that ended it
  };
  QByteArray data;  // standard output and error, interleaved as they arrived
  int status = 0;
  Reason reason = Reason::exit;
  bool timedOut = false;  // still running at the end of the time-out
  friend bool operator==(const Output&, const Output&) = default;
};

// With `environment` the program gets that whole environment, nothing merged; without it, the application's.
// Throws FileError when the program cannot be started.
Output run(const QString& program, const QStringList& arguments,
           const std::optional<QMap<QString, QString>>& environment, double timeout, double killAfter);

}  // namespace ProcessRunner
