#pragma once

#include "common/vantel_error.h"

// A task was cancelled; thrown by the long jobs that watch a stop token.
class CancellationError : public VantelError {
 public:
  CancellationError() : VantelError(QStringLiteral("Opération annulée")) {}
};
