#pragma once

#include "common/vantel_error.h"

#include <QString>

#include <exception>

namespace ErrorText {

// The sentence a user reads for an error: a typed error's own French description, else the error's text.
inline QString of(const std::exception& e) {
  if (const auto* typed = dynamic_cast<const VantelError*>(&e)) return typed->description();
  return QString::fromUtf8(e.what());
}

}  // namespace ErrorText
