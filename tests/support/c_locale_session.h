#pragma once

// For a test program of its own: the whole program runs as a session whose locale is "C" (English month names) and
// whose time zone is UTC, set before main so that Qt reads them when it starts.
#include <cstdlib>
#include <ctime>

namespace vantel::test {

inline const bool cLocaleSession = [] {
  ::setenv("LANG", "C", 1);
  ::setenv("LC_ALL", "C", 1);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return true;
}();

}  // namespace vantel::test
