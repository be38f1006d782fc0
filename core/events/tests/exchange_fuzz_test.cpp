#include "core/events/tests/exchange_fuzz.h"

#include <gtest/gtest.h>

namespace {

// The samples themselves read: otherwise the mutations would test nothing.
TEST(ExchangeFuzz, SamplesRead) {
  EXPECT_TRUE(EventStatus::decode(exchange_fuzz::sampleStatus()));
  EXPECT_TRUE(StationStatus::decode(exchange_fuzz::sampleStation()));
  EXPECT_TRUE(EventManifest::fromJson(exchange_fuzz::sampleManifest()));
  EXPECT_TRUE(BackupReceipt::fromJson(exchange_fuzz::sampleReceipt()));
}

// Hostile files from other computers: the readers give a value or nothing, never crash, and what they give
// survives its own round trip.
TEST(ExchangeFuzz, HostileFilesNeverCrashTheReaders) {
  std::mt19937_64 rng(20261228);
  exchange_fuzz::Tally tally;
  for (int i = 0; i < 5000; ++i) exchange_fuzz::one(rng, tally);
  EXPECT_EQ(tally.tried, 20000);
  EXPECT_GT(tally.decoded, 0);  // some mutations keep a valid file: the round trip is exercised
  EXPECT_EQ(tally.roundTripFailures, 0);
}

}  // namespace
