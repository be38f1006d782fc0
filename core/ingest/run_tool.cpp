/*
 * Runs an external program under a time limit and an output limit, and reads a media duration
 * through it. runTool returns output only after a clean exit and throws otherwise, while
 * containerSeconds turns failures into an empty result.
 */
#include "core/ingest/run_tool.h"

#include "core/ingest/media_info.h"
#include "core/ingest/tool_error.h"
#include "platform/child_process.h"

#include <QJsonDocument>

#include <cmath>

QByteArray runTool(const QString& program, const QStringList& arguments, double timeout, qsizetype outputLimit) {
  // One fixed point in time serves both the reading and the wait for the exit, so the two together
  // cannot exceed the timeout.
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
      // A signal or a non-zero exit code discards the output already read.
      if (exit->signalled || exit->number != 0)
        throw ToolError::ended(program, exit->signalled, exit->number, exit->stoppedByUs);
      return out;
    }
  }
  // Reached when reading stopped short of the end or the exit did not come in time; the child is
  // stopped before the throw.
  child.stop();
  throw ToolError::timedOut(program, timeout);
}

// Fixed notation with a dot in any locale: 1.5 gives "1.500".
QString toolSeconds(double seconds) { return QString::number(seconds, 'f', 3); }

std::optional<double> containerSeconds(const QString& ffprobe, const QString& path, double timeout) {
  try {
    const QByteArray out = runTool(ffprobe,
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=duration:stream=start_time,duration"), QStringLiteral("-of"),
                                    QStringLiteral("json"), path},
                                   timeout, kMetadataOutputLimit);
    // Output that is not JSON parses to a null document, whose object is empty.
    const std::optional<double> seconds = ffprobeSeconds(QJsonDocument::fromJson(out).object());
    if (seconds && std::isfinite(*seconds) && *seconds > 0) return seconds;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
