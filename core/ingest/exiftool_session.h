#pragma once

#include "core/ingest/run_tool.h"
#include "platform/child_process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One exiftool kept running (-stay_open) that takes one command at a time, so that many files cost one start.
// Each command behaves as a separate exiftool run: the same output, the same failures, its own time limit.
// Used from one thread at a time.
class ExifToolSession {
 public:
  explicit ExifToolSession(QString exiftool);
  ~ExifToolSession();  // asks exiftool to leave, and stops it when it does not
  ExifToolSession(const ExifToolSession&) = delete;
  ExifToolSession& operator=(const ExifToolSession&) = delete;

  // What `exiftool <arguments>` would print. Throws ToolLaunchError when exiftool cannot start, ToolError when
  // the command overruns `timeout` seconds or prints more than `outputLimit` bytes (exiftool is then stopped, and
  // started again for the next command) or ends with a status other than 0, or is ended by a signal.
  QByteArray run(const QStringList& arguments, double timeout, qsizetype outputLimit = kToolOutputLimit);

 private:
  std::optional<ChildProcess::Exit> close();  // how exiftool ended, when it did by itself

  QString exiftool_;
  std::unique_ptr<ChildProcess> child_;
};
