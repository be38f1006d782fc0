#include "core/copy/tests/ascmhl_chain_fuzz.h"

#include <gtest/gtest.h>

namespace {

// Hostile chains from a project folder that came from elsewhere: the reader gives a chain or nothing, never
// crashes, and what it gives survives its own round trip. The sample itself reads, or the mutations test nothing.
TEST(ASCMHLChainFuzz, HostileChainsNeverCrashTheReader) {
  ASSERT_TRUE(ASCMHLChain::parse(ascmhl_chain_fuzz::sampleChain()));
  std::mt19937_64 rng(20270101);
  ascmhl_chain_fuzz::Tally tally;
  for (int i = 0; i < 20000; ++i) ascmhl_chain_fuzz::one(rng, tally);
  EXPECT_EQ(tally.tried, 20000);
  EXPECT_GT(tally.read, 0);
  EXPECT_EQ(tally.roundTripFailures, 0);
}

}  // namespace
