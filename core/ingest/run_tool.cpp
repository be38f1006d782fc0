#include "core/ingest/run_tool.h"

#include "core/ingest/tool_error.h"
#include "platform/child_process.h"

QByteArray runTool(const QString& program, const QStringList& arguments, double timeout, qsizetype outputLimit) {
  const auto deadline = ChildProcess::deadlineAfter(timeout);
  ChildProcess child(program, arguments);
  QByteArray out;
  // The limit covers the whole run: a program that closes its output and lingers is stopped as well.
  const ChildProcess::Read read = child.readAtMost(out, outputLimit, deadline);
  if (read == ChildProcess::Read::full) {
    child.stop();
    throw ToolError::tooLong(program, outputLimit);
  }
  if (read == ChildProcess::Read::end) {
    if (const auto exit = child.waitForExit(deadline)) {
      if (exit->signalled || exit->number != 0)
        throw ToolError::ended(program, exit->signalled, exit->number, exit->stoppedByUs);
      return out;
    }
  }
  child.stop();
  throw ToolError::timedOut(program, timeout);
}

QString toolSeconds(double seconds) { return QString::number(seconds, 'f', 3); }
