#pragma once

#include <optional>

// What powers the computer now, from UPower on the system bus. Nothing when that is not known (no UPower, no system
// bus, a desktop without battery that UPower does not describe). Blocking: ask it on a worker thread.
namespace PowerSource {

enum class Kind { mains, battery };

std::optional<Kind> current();

}  // namespace PowerSource
