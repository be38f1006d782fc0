#include "core/ingest/run_tool.h"

#include "core/ingest/child_process.h"
#include "core/ingest/tool_error.h"

#include <cmath>

ChildProcess::Clock::time_point toolDeadline(double timeout) {
  constexpr double year = 365.0 * 86400.0;
  const double seconds = std::isnan(timeout) || timeout < 0 ? 0.0 : std::min(timeout, year);
  return ChildProcess::Clock::now() +
         std::chrono::duration_cast<ChildProcess::Clock::duration>(std::chrono::duration<double>(seconds));
}

QByteArray runTool(const QString& program, const QStringList& arguments, double timeout) {
  const auto deadline = toolDeadline(timeout);
  ChildProcess child(program, arguments);
  QByteArray out;
  // The limit covers the whole run: a program that closes its output and lingers is stopped as well.
  if (child.readToEnd(out, deadline)) {
    if (const auto exit = child.waitForExit(deadline)) {
      if (exit->signalled) throw ToolError::killed(program, exit->number);
      if (exit->number != 0) throw ToolError::exited(program, exit->number);
      return out;
    }
  }
  child.stop();
  throw ToolError::timedOut(program, timeout);
}
