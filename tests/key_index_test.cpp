// The key index on records of its own: keys placed by value until they
// crowd, keys that share a home slot, keys that come and go, how the table
// grows, and growth that runs out of memory.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "KeyIndex.h"
#include "Position.h"
#include "TabulationHash.h"
#include "countdown_new.h"
#include "entry_index.h"
#include "gtest/gtest.h"

namespace {

using entry_index::Entries;

const TabulationHash kHash = TabulationHash::fromSeed(20261222);

TEST(KeyIndex, InsertDisplacesThePositionOfItsKeyAndEraseRemovesIt) {
  Entries entries(kHash);
  EXPECT_EQ(entries.find(3), kNoPosition);
  EXPECT_EQ(entries.add(3), kNoPosition);
  EXPECT_EQ(entries.add(-3), kNoPosition);
  EXPECT_EQ(entries.add(3), 0U);
  EXPECT_EQ(entries.find(3), 2U);
  EXPECT_EQ(entries.find(-3), 1U);
  EXPECT_EQ(entries.index.size(), 2U);
  entries.erase(3);
  EXPECT_EQ(entries.find(3), kNoPosition);
  EXPECT_EQ(entries.find(-3), 1U);
  EXPECT_EQ(entries.index.size(), 1U);
}

// Every key has the same home by value, so the index soon places them by
// hash, where every key hashes alike and all share one home slot again: the
// longest probe run there is, where every probe must read the key, the keys
// found 1 to 40 probes from it, and removals that shift the whole of it
// back. The home is the first slot, or the last, where the run wraps
// around. Forty keys are too few for the index to take them for a flood.
struct SharedHome {
  const char* label;
  std::uint64_t word;
};

TEST(KeyIndex, KeysSharingOneHomeStayFoundAsOthersGo) {
  for (const SharedHome& home : {SharedHome{"first slot", 0},
                                 SharedHome{"last slot", ~std::uint64_t{0}}}) {
    SCOPED_TRACE(home.label);
    TabulationHash::Words words{};
    words[0].fill(home.word);
    Entries entries{TabulationHash(words)};
    constexpr int kKeys = 40;
    for (int i = 0; i < kKeys; ++i)
      ASSERT_EQ(entries.add((i - 20) * (1 << 20)), kNoPosition);
    ASSERT_TRUE(entries.index.placesByHash());
    std::vector<std::size_t> probes;
    std::vector<std::size_t> oneToAll;
    for (const int key : entries.keys) {
      probes.push_back(entries.index.probes(key, entries.keyAt()));
      oneToAll.push_back(oneToAll.size() + 1);
    }
    std::sort(probes.begin(), probes.end());
    EXPECT_EQ(probes, oneToAll);
    EXPECT_EQ(entries.index.redraws(), 0U);
    // Removes the keys in a scattered order, and checks after each removal
    // what every key finds.
    std::vector<bool> gone(kKeys, false);
    for (int step = 0; step < kKeys; ++step) {
      const int i = step * 13 % kKeys;
      entries.erase(entries.keys[static_cast<std::size_t>(i)]);
      gone[static_cast<std::size_t>(i)] = true;
      for (std::uint32_t j = 0; j < kKeys; ++j) {
        ASSERT_EQ(entries.find(entries.keys[j]), gone[j] ? kNoPosition : j)
            << "key " << entries.keys[j] << " after step " << step;
      }
    }
    EXPECT_EQ(entries.index.size(), 0U);
  }
}

// Many keys whose probe runs meet, removed so that holes open in the middle
// of runs: every key left must still be found.
TEST(KeyIndex, KeysStayReachableAsOthersLeaveTheTable) {
  Entries entries(kHash);
  for (int i = 0; i < 3000; ++i) entries.add(i * 4096 - 6000000);
  for (std::size_t i = 0; i < entries.keys.size(); i += 3) {
    entries.erase(entries.keys[i]);
  }
  for (std::uint32_t i = 0; i < entries.keys.size(); ++i) {
    EXPECT_EQ(entries.find(entries.keys[i]), i % 3 != 0 ? i : kNoPosition)
        << entries.keys[i];
  }
  EXPECT_EQ(entries.index.size(), 2000U);
}

// After n distinct keys the table has the fewest slots, a power of two and
// at least 16, of which at most three quarters are used, and keys spread
// over all of them: exactly three quarters used, as at the end here, linear
// probing looks at 2.5 slots a search on average. Removing keys never
// shrinks it.
TEST(KeyIndex, GrowsToTheSmallestTableAtMostThreeQuartersUsed) {
  constexpr std::size_t kKeys = 6144;
  Entries entries(kHash);
  for (std::size_t n = 1; n <= kKeys; ++n) {
    ASSERT_EQ(entries.add(static_cast<int>(n * 2654435761U)), kNoPosition);
    ASSERT_EQ(entries.index.slots(),
              std::max<std::size_t>(16, std::bit_ceil((4 * n + 2) / 3)))
        << "after " << n << " keys";
  }
  EXPECT_EQ(entries.index.slots(), 8192U);
  EXPECT_LT(entries.meanProbes(), 3.0);
  for (const int key : entries.keys) entries.erase(key);
  EXPECT_EQ(entries.index.size(), 0U);
  EXPECT_EQ(entries.index.slots(), 8192U);
}

// Keys that crowd one part of the table, as keys chosen with sight of the
// hash's words can: the index notices, draws new words and places the keys
// again, so that no key is found further than probeLimit() from its home,
// and inserting them reads at most twice the keys that as many random keys
// would have it read.
struct Flood {
  const char* label;
  TabulationHash hash;
  // The keys, crafted against `hash`.
  std::vector<int> (*keys)(const TabulationHash& hash);
};

constexpr int kFloodKeys = 20000;

// Keys whose hashes share their top ten bits, and so home into the same
// thousandth of any table.
// Seventeen keys that share one home by value in a table of 32 slots, and
// spread over any larger table.
std::vector<int> crowdingThirtyTwoSlots() {
  std::vector<int> keys;
  for (int i = 1; i <= 17; ++i) keys.push_back(-i * 32);
  return keys;
}

// After keys that crowd the placement by value, so that the index places
// keys by hash, and must keep to it when it draws new words, where by value
// they would no longer crowd.
std::vector<int> sharingTopBits(const TabulationHash& hash) {
  std::vector<int> keys = crowdingThirtyTwoSlots();
  for (std::uint32_t key = 0; keys.size() < kFloodKeys; ++key) {
    if (hash(key) >> 54 == hash(0) >> 54) keys.push_back(static_cast<int>(key));
  }
  return keys;
}

// Keys that crowd the placement by value at once.
std::vector<int> multiplesOf4096(const TabulationHash&) {
  std::vector<int> keys(kFloodKeys);
  for (int i = 0; i < kFloodKeys; ++i) {
    keys[static_cast<std::size_t>(i)] = i * 4096;
  }
  return keys;
}

TEST(KeyIndex, KeysThatFloodOnePartOfTheTableHaveItRedrawItsWords) {
  std::vector<int> random(kFloodKeys);
  for (std::uint32_t i = 0; i < kFloodKeys; ++i) {
    random[i] = static_cast<int>(i * 2654435761U + 12345U);
  }
  Entries sound(kHash);
  for (const int key : random) sound.add(key);
  ASSERT_EQ(sound.index.redraws(), 0U);

  for (const Flood& flood :
       {Flood{"all words zero", TabulationHash(TabulationHash::Words{}),
              multiplesOf4096},
        Flood{"keys crafted against known words", kHash, sharingTopBits}}) {
    SCOPED_TRACE(flood.label);
    const std::vector<int> keys = flood.keys(flood.hash);
    Entries entries(flood.hash);
    for (const int key : keys) ASSERT_EQ(entries.add(key), kNoPosition);
    EXPECT_TRUE(entries.index.placesByHash());
    EXPECT_GE(entries.index.redraws(), 1U);
    EXPECT_LE(entries.reads, 2 * sound.reads)
        << "random keys read " << sound.reads << " keys";
    std::size_t farthest = 0;
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(entries.find(keys[i]), i);
      farthest =
          std::max(farthest, entries.index.probes(keys[i], entries.keyAt()));
    }
    EXPECT_LE(farthest, entries.index.probeLimit());
    for (std::size_t i = 0; i < keys.size(); i += 2) entries.erase(keys[i]);
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(entries.find(keys[i]), i % 2 == 0 ? kNoPosition : i);
    }
  }
}

// Keys whose hashes the test sets: with every word zero but the second
// byte's, key k << 8, for k from 0 to 255, hashes to words[1][k], here its
// home in a table of 64 slots in the top six bits. By value all share home
// 0, so that the seventeenth, which would take count 17, is placed by hash
// with the rest. The index must then draw new words at the first count past
// probeLimit(), which the manual gives as 32 + 2 log2(slots), 44 at 64
// slots; whether that count is the new key's or one that a key it moves on
// takes; and once, the new words placing the keys well, still by hash.
struct Crowd {
  const char* label;
  std::vector<unsigned> homes;  // of the keys in turn, in 64 slots
  std::size_t redrawingInsert;  // counted from 0
};

template <typename Key>
std::vector<Key> joined(std::vector<std::vector<Key>> runs) {
  std::vector<Key> all;
  for (const std::vector<Key>& run : runs) {
    all.insert(all.end(), run.begin(), run.end());
  }
  return all;
}

TEST(KeyIndex, RedrawsItsWordsOnceAtTheFirstCountPastItsLimit) {
  for (const Crowd& crowd : {
           // The 45th key of one home would take count 45.
           Crowd{"a new key past the limit",
                 joined<unsigned>({std::vector<unsigned>(48, 0), {9, 20}}), 44},
           // Keys of home 1 fill slots 1 to 44 and a key of home 45 follows.
           // A second key of home 0 takes slot 1 and moves the rest on: the
           // key from slot 1 comes to slot 45 with count 45, and the next
           // insert draws new words.
           Crowd{
               "a key moved on past the limit",
               joined<unsigned>(
                   {{0}, std::vector<unsigned>(44, 1), {45, 0, 50, 9, 20, 30}}),
               47},
       }) {
    SCOPED_TRACE(crowd.label);
    TabulationHash::Words words{};
    for (std::size_t k = 0; k < crowd.homes.size(); ++k) {
      words[1][k] = std::uint64_t{crowd.homes[k]} << 58;
    }
    Entries entries{TabulationHash(words)};
    for (std::size_t k = 0; k < crowd.homes.size(); ++k) {
      if (k == crowd.redrawingInsert) {
        ASSERT_EQ(entries.index.slots(), 64U);
        ASSERT_EQ(entries.index.probeLimit(), 44U);
      }
      ASSERT_EQ(entries.add(static_cast<int>(k << 8)), kNoPosition);
      ASSERT_EQ(entries.index.placesByHash(), k >= 16) << "after key " << k;
      ASSERT_EQ(entries.index.redraws(), k < crowd.redrawingInsert ? 0U : 1U)
          << "after key " << k;
    }
    for (std::uint32_t k = 0; k < crowd.homes.size(); ++k) {
      ASSERT_EQ(entries.find(static_cast<int>(k << 8)), k);
    }
  }
}

// Keys placed by value until a count passes 16, the bound the manual gives
// before the index places keys by hash. With every word zero all keys would
// share one home by hash, so keys in order must stay placed by value, each
// in its own home, and few keys by hash stay found. A new key that would
// take count 17 is placed by hash with all the rest; a key that a new key
// moves on to count 17 has the next insert do so. Then keys are placed by
// hash for good: through doublings, also of keys that value would place
// well, and without drawing new words.
struct ByValue {
  const char* label;
  std::vector<int> keys;
  TabulationHash hash;
  std::size_t switchingInsert;  // counted from 0; past the end: none
};

const TabulationHash kZeroHash{TabulationHash::Words{}};

std::vector<int> ofOneHome(int count, int home) {
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) keys.push_back(home + i * (1 << 20));
  return keys;
}

std::vector<int> inOrder(int from, int count) {
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) keys.push_back(from + i);
  return keys;
}

TEST(KeyIndex, PlacesKeysByValueUntilACountPassesSixteen) {
  for (const ByValue& byValue : {
           ByValue{"keys in order", inOrder(-5000, 20000), kZeroHash, 20000},
           ByValue{"seventeen keys of one home",
                   joined<int>({ofOneHome(17, 0), inOrder(1, 2)}), kZeroHash,
                   16},
           // Keys of home 1 fill slots 1 to 16 and a key of home 17 follows.
           // A second key of home 0 takes slot 1 and moves the rest on, the
           // key from slot 1 to slot 17 with count 17.
           ByValue{"a key moved on to count 17",
                   joined<int>({{0}, ofOneHome(16, 1), {17, 1 << 20}, {5}}),
                   kZeroHash, 19},
           ByValue{"crowding 32 slots, then keys in order",
                   joined<int>({crowdingThirtyTwoSlots(), inOrder(1, 5000)}),
                   kHash, 16},
       }) {
    SCOPED_TRACE(byValue.label);
    Entries entries(byValue.hash);
    for (std::size_t k = 0; k < byValue.keys.size(); ++k) {
      ASSERT_EQ(entries.add(byValue.keys[k]), kNoPosition);
      ASSERT_EQ(entries.index.placesByHash(), k >= byValue.switchingInsert)
          << "after key " << k;
    }
    EXPECT_EQ(entries.index.redraws(), 0U);
    std::size_t farthest = 0;
    for (std::uint32_t k = 0; k < byValue.keys.size(); ++k) {
      ASSERT_EQ(entries.find(byValue.keys[k]), k);
      farthest = std::max(
          farthest, entries.index.probes(byValue.keys[k], entries.keyAt()));
    }
    EXPECT_LE(farthest, entries.index.probeLimit());
    if (!entries.index.placesByHash()) {
      EXPECT_EQ(farthest, 1U);
    }
  }
}

// Keys that each come once and soon go: the index reuses the slots of keys
// gone, so once it has grown for the few alive at a time it never
// allocates again, also when it is emptied every round.
struct Churn {
  const char* label;
  int alive;
  int rounds;
};

TEST(KeyIndex, KeysThatComeAndGoNeverGrowIt) {
  constexpr long kPlenty = 1L << 30;
  for (const Churn& churn :
       {Churn{"three alive", 3, 100000}, Churn{"emptied every round", 0, 20}}) {
    SCOPED_TRACE(churn.label);
    Entries entries(kHash);
    entries.keys.reserve(static_cast<std::size_t>(churn.rounds));
    std::size_t oldest = 0;
    long allocations = 0;
    for (int i = 0; i < churn.rounds; ++i) {
      const bool counted = i > 0;
      if (counted) allocationsBeforeFailure = kPlenty;
      ASSERT_EQ(entries.add(i), kNoPosition);
      if (entries.keys.size() - oldest >
          static_cast<std::size_t>(churn.alive)) {
        entries.erase(entries.keys[oldest++]);
      }
      if (counted) {
        allocations += kPlenty - allocationsBeforeFailure;
        allocationsBeforeFailure = -1;
      }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(entries.index.slots(), 16U);
    EXPECT_EQ(entries.index.size(), static_cast<std::size_t>(churn.alive));
  }
}

// The thirteenth key outgrows sixteen slots. Without memory for the larger
// table the insert throws and the index is as it was; once memory is back
// it takes the key.
TEST(KeyIndex, GrowthThatRunsOutOfMemoryLeavesItAsItWas) {
  Entries entries(kHash);
  entries.keys.reserve(13);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(entries.add(i * 1000), kNoPosition);
  allocationsBeforeFailure = 0;
  EXPECT_THROW(entries.add(12000), std::bad_alloc);
  allocationsBeforeFailure = -1;
  EXPECT_EQ(entries.index.size(), 12U);
  EXPECT_EQ(entries.index.slots(), 16U);
  for (std::uint32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(entries.find(static_cast<int>(i) * 1000),
              i < 12 ? i : kNoPosition);
  }
  EXPECT_EQ(entries.index.insert(12000, 12, entries.keyAt()), kNoPosition);
  EXPECT_EQ(entries.index.slots(), 32U);
  for (std::uint32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(entries.find(entries.keys[i]), i);
  }
}

}  // namespace
