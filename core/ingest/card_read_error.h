#pragma once

#include "common/vantel_error.h"

#include <QString>

// A file or folder of a card whose properties could not be read while it was listed.
class CardReadError : public VantelError {
 public:
  CardReadError(const QString& relativePath, int code);
  const QString& relativePath() const { return relativePath_; }
  int code() const { return code_; }  // errno

 private:
  QString relativePath_;
  int code_;
};
