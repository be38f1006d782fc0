#include "platform/host_name.h"

#include <gtest/gtest.h>

namespace {

// Without hostnamed (no system bus in a test) the name still comes from somewhere, and stays the same.
TEST(HostName, AlwaysANameAndAStableId) {
  EXPECT_FALSE(HostName::pretty().isEmpty());
  EXPECT_EQ(HostName::pretty(), HostName::pretty());
  EXPECT_FALSE(HostName::machineId().isEmpty());
  EXPECT_EQ(HostName::machineId(), HostName::machineId());
}

}  // namespace
