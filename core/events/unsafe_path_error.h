#pragma once

#include "common/vantel_error.h"

#include <QString>

// A path or project name, usually read from a file another computer wrote, that could lead outside its project
// folder or into a place the listings never see; nothing is built from it.
class UnsafePathError : public VantelError {
 public:
  explicit UnsafePathError(QString path);

  const QString& path() const { return path_; }

 private:
  QString path_;
};
