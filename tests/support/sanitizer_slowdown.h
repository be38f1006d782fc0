#pragma once

namespace vantel::test {

// How many times slower the main thread runs under a sanitizer: time bounds are that much looser there.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 8;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace vantel::test
