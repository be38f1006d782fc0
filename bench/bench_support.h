#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

namespace BenchSupport {

// Everything the run writes lives under one folder of its own (named after `name`), which the caller removes.
inline std::string isolate(const char* name) {
  std::string pattern = std::string("/tmp/vantel-") + name + "-XXXXXX";
  const char* dir = ::mkdtemp(pattern.data());
  if (!dir) std::abort();
  const std::string home = dir;
  ::setenv("HOME", dir, 1);
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  ::setenv("VANTEL_MOUNT_ROOTS", (home + "/Volumes").c_str(), 1);
  if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return home;
}

// The value at that fraction of the sorted values (nearest rank).
inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[index];
}

}  // namespace BenchSupport
