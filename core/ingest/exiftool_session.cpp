#include "core/ingest/exiftool_session.h"

#include "core/ingest/run_tool.h"
#include "core/ingest/tool_error.h"
#include "platform/fs_name.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// exiftool reads one argument per line and drops blank lines, lines starting with "#" and leading blanks:
// any other argument goes through unchanged.
bool fitsArgumentFile(const QString& argument) {
  if (argument.isEmpty() || argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r'))) return false;
  const QChar first = argument.front();
  return first != QLatin1Char('#') && !first.isSpace();
}

}  // namespace

ExifToolSession::ExifToolSession(QString exiftool) : exiftool_(std::move(exiftool)) {}

ExifToolSession::~ExifToolSession() { close(); }

std::optional<ChildProcess::Exit> ExifToolSession::close() {
  if (!child_) return std::nullopt;
  child_->write(QByteArrayLiteral("-stay_open\nFalse\n"));
  child_->closeInput();
  const std::optional<ChildProcess::Exit> exit = child_->waitForExit(ChildProcess::Clock::now() + 3s);
  if (!exit) child_->stop();
  child_.reset();
  return exit;
}

QByteArray ExifToolSession::run(const QStringList& arguments, double timeout, qsizetype outputLimit) {
  // An argument the argument file cannot carry as it is gets a run of its own.
  if (!std::all_of(arguments.begin(), arguments.end(), fitsArgumentFile))
    return runTool(exiftool_, arguments, timeout, outputLimit);

  const auto deadline = ChildProcess::deadlineAfter(timeout);
  if (!child_)
    child_ =
        std::make_unique<ChildProcess>(exiftool_,
                                       QStringList{QStringLiteral("-stay_open"), QStringLiteral("True"),
                                                   QStringLiteral("-@"), QStringLiteral("-")},
                                       ChildProcess::Options{ChildProcess::ErrorOutput::discarded, true, std::nullopt});

  // A number nobody can guess ends each answer: a file's bytes passed on as they are (a preview) may mimic any
  // other end line, never this one.
  const QByteArray number = QByteArray::number(QRandomGenerator::system()->generate64());
  QByteArray command;
  for (const QString& a : arguments) command += FsName::encode(a) + '\n';  // exiftool takes file names as bytes
  // After the command, its exit status on a line of its own, then the ready line that ends the answer.
  command += "-echo3\n{status ${status}}\n-execute" + number + '\n';
  const QByteArray ready = "{ready" + number + "}\n";

  QByteArray out;
  ChildProcess::Read read = ChildProcess::Read::end;
  // The ready line and the status line come on top of the answer.
  const qsizetype limit = outputLimit + ready.size() + 32;
  if (child_->write(command)) read = child_->readUntil(out, ready, 0, deadline, limit);
  if (read == ChildProcess::Read::deadline || read == ChildProcess::Read::full) {
    child_->stop();
    child_.reset();
    if (read == ChildProcess::Read::full) throw ToolError::tooLong(exiftool_, outputLimit);
    throw ToolError::timedOut(exiftool_, timeout);
  }
  std::optional<int> status;
  if (read == ChildProcess::Read::marker) {
    out.truncate(out.indexOf(ready));
    // The answer ends with its status line: "{status N}\n".
    const qsizetype line = out.lastIndexOf("{status ");
    if (line >= 0 && out.endsWith("}\n")) {
      bool ok = false;
      const int n = out.mid(line + 8, out.size() - line - 10).toInt(&ok);
      if (ok) status = n, out.truncate(line);
    }
  }
  if (!status) {
    // exiftool went away in the middle of the command, or answered out of step: this file gets a run of its own,
    // which fails the way a lone exiftool would. One ended by a signal fails as a lone one ended so: run again, it
    // would only start what the application, quitting, has just ended.
    const std::optional<ChildProcess::Exit> exit = close();
    if (exit && exit->signalled) throw ToolError::ended(exiftool_, true, exit->number, exit->stoppedByUs);
    return runTool(exiftool_, arguments, timeout, outputLimit);
  }
  if (*status != 0) throw ToolError::exited(exiftool_, *status);
  if (out.size() > outputLimit) throw ToolError::tooLong(exiftool_, outputLimit);
  return out;
}
