// The hash on keys with structure, as sessions type them: distinct keys must
// give distinct hashes, and spread over a table of linear probing as well as
// random keys do, for fixed words and for the words a run draws, from the
// system or from the clock.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TabulationHash.h"
#include "gtest/gtest.h"
#include "row_label.h"

namespace {

using Keys = std::vector<std::uint32_t>;

// Each family covers every value of the bytes it varies, so that a table
// read past its words is read.
Keys oneByteVarying() {
  Keys keys;
  for (unsigned byte = 0; byte < 4; ++byte) {
    for (std::uint32_t value = 0; value < 256; ++value) {
      keys.push_back((0x5A5A5A5AU & ~(0xFFU << (8 * byte))) |
                     (value << (8 * byte)));
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

Keys twoBytesVarying(unsigned low) {
  Keys keys;
  for (std::uint32_t value = 0; value < 65536; ++value) {
    keys.push_back(((value & 0xFF) << (8 * low)) |
                   ((value >> 8) << (8 * (low + 1))));
  }
  return keys;
}

// Keys that hold the same four bytes in every order.
Keys bytesPermuted() {
  Keys keys;
  for (std::uint32_t first = 0; first < 256; first += 4) {
    std::array<std::uint32_t, 4> bytes = {first, first + 1, first + 2,
                                          first + 3};
    do {
      keys.push_back(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                     bytes[3] << 24);
    } while (std::next_permutation(bytes.begin(), bytes.end()));
  }
  return keys;
}

Keys strided(std::uint32_t stride, std::uint32_t count) {
  Keys keys;
  for (std::uint32_t i = 0; i < count; ++i) keys.push_back(i * stride);
  return keys;
}

Keys randomKeys(std::size_t count) {
  std::mt19937 random(20261222);
  std::set<std::uint32_t> keys;
  while (keys.size() < count) keys.insert(static_cast<std::uint32_t>(random()));
  return {keys.begin(), keys.end()};
}

struct Family {
  const char* label;
  Keys (*make)();
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.label; }

struct Words {
  const char* label;
  TabulationHash (*make)();
};

const std::array<Words, 3> kWords = {{
    {"fixed", [] { return TabulationHash::fromSeed(7); }},
    {"drawn", [] { return TabulationHash::random(SystemCalls::native()); }},
    {"clock", TabulationHash::fromClock},
}};

// The mean number of slots a search looks at with `keys` homed by the top
// bits of their hashes in a table of linear probing, sized as the key index
// sizes its own: the fewest slots, a power of two, at most three quarters
// used. The mean is the same in whatever order the keys come.
double meanProbes(const TabulationHash& hash, const Keys& keys) {
  const std::size_t slots = std::bit_ceil((4 * keys.size() + 2) / 3);
  const int shift = 64 - std::countr_zero(slots);
  std::vector<bool> used(slots, false);
  std::size_t probes = 0;
  for (const std::uint32_t key : keys) {
    std::size_t at = static_cast<std::size_t>(hash(key) >> shift);
    for (++probes; used[at]; ++probes) at = (at + 1) & (slots - 1);
    used[at] = true;
  }
  return static_cast<double>(probes) / static_cast<double>(keys.size());
}

class HashFamilyTest : public testing::TestWithParam<Family> {};

// A family of few keys is measured with as many draws of the words as it
// takes to search for 16384 keys in all: the mean over 256 keys alone
// strays past the bound now and then.
constexpr std::size_t kSearchedKeys = 16384;

TEST_P(HashFamilyTest, DistinctHashesAndProbesAsForRandomKeys) {
  const Keys keys = GetParam().make();
  const Keys random = randomKeys(keys.size());
  const std::size_t draws = (kSearchedKeys + keys.size() - 1) / keys.size();
  for (const Words& words : kWords) {
    SCOPED_TRACE(words.label);
    double randomProbes = 0;
    double familyProbes = 0;
    for (std::size_t draw = 0; draw < draws; ++draw) {
      const TabulationHash hash = words.make();
      std::vector<std::uint64_t> hashes;
      hashes.reserve(keys.size());
      for (const std::uint32_t key : keys) hashes.push_back(hash(key));
      std::sort(hashes.begin(), hashes.end());
      ASSERT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
      randomProbes += meanProbes(hash, random);
      familyProbes += meanProbes(hash, keys);
    }
    const double randomMean = randomProbes / static_cast<double>(draws);
    const double familyMean = familyProbes / static_cast<double>(draws);
    EXPECT_LT(familyMean, randomMean * 1.3 + 0.2)
        << "random keys: " << randomMean << " over " << draws << " draws";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, HashFamilyTest,
    testing::Values(
        Family{"OneByteVarying", oneByteVarying},
        Family{"LowTwoBytesVarying", [] { return twoBytesVarying(0); }},
        Family{"HighTwoBytesVarying", [] { return twoBytesVarying(2); }},
        Family{"BytesPermuted", bytesPermuted},
        Family{"Sequential", [] { return strided(1, 65536); }},
        Family{"StrideOf2To8", [] { return strided(1U << 8, 65536); }},
        Family{"StrideOf2To16", [] { return strided(1U << 16, 65536); }},
        Family{"StrideOf2To24", [] { return strided(1U << 24, 256); }}),
    RowLabel());

// Words drawn for a run use all 64 bits: each bit is set in some word and
// clear in another.
TEST(TabulationHash, DrawnWordsUseEveryBit) {
  for (const Words& words : kWords) {
    SCOPED_TRACE(words.label);
    const TabulationHash hash = words.make();
    std::uint64_t someSet = 0;
    std::uint64_t someClear = 0;
    for (const auto& table : hash.words()) {
      for (const std::uint64_t word : table) {
        someSet |= word;
        someClear |= ~word;
      }
    }
    EXPECT_EQ(someSet, ~std::uint64_t{0});
    EXPECT_EQ(someClear, ~std::uint64_t{0});
  }
}

}  // namespace
