#pragma once

#include "common/vantel_error.h"

#include <QString>

// A folder that could not be read whole: missing, not a folder, or a folder below it that refused to be listed.
// A listing that failed never stands for an empty tree.
class ListingError : public VantelError {
 public:
  ListingError(QString folder, int code);

  const QString& folder() const { return folder_; }
  int code() const { return code_; }

 private:
  QString folder_;
  int code_;
};
