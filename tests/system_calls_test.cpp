#include <algorithm>
#include <array>
#include <cstdint>

#include "SystemCalls.h"
#include "gtest/gtest.h"

namespace {

// As many bytes as the hash words take.
using Draw = std::array<std::uint64_t, 1024>;

// The system's source fills the whole of what it is given and says so:
// no word is left as it was, and two draws differ.
TEST(RandomBytes, FillAllAndDifferFromDrawToDraw) {
  Draw first{};
  Draw second{};
  ASSERT_TRUE(SystemCalls::native().randomBytes(first.data(), sizeof first));
  ASSERT_TRUE(SystemCalls::native().randomBytes(second.data(), sizeof second));
  EXPECT_EQ(std::ranges::count(first, 0U), 0);
  EXPECT_EQ(std::ranges::count(second, 0U), 0);
  EXPECT_NE(first, second);
}

}  // namespace
