#pragma once

#include "common/vantel_error.h"

#include <QString>

// An outside program that could not be started at all (missing, not executable); not a ToolError.
class ToolLaunchError : public VantelError {
 public:
  ToolLaunchError(const QString& program, int code);
  const QString& program() const { return program_; }
  int code() const { return code_; }  // the errno of the failed start

 private:
  QString program_;
  int code_;
};
