#pragma once

#include "common/vantel_error.h"

// A picture that could not be made; the text is shown or logged by the caller.
class ThumbnailError : public VantelError {
 public:
  using VantelError::VantelError;
};
