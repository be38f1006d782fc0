#include <gtest/gtest.h>
TEST(KeyboardRoad, Placeholder) {}
