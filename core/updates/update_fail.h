#pragma once

#include "common/vantel_error.h"

// An update step that stopped with a complete sentence for the user, shown as is; any other error is shown behind
// the download's prefix.
class UpdateFail : public VantelError {
 public:
  using VantelError::VantelError;
};
