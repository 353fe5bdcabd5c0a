// The key index on a node type of its own: keys that share a home slot,
// keys that come and go, how the table grows, and growth that runs out of
// memory.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <vector>

#include "KeyIndex.h"
#include "TabulationHash.h"
#include "countdown_new.h"
#include "entry_index.h"
#include "gtest/gtest.h"

namespace {

using entry_index::Entry;
using entry_index::Index;
using entry_index::meanProbes;

const TabulationHash kHash = TabulationHash::fromSeed(20261222);

TEST(KeyIndex, InsertDisplacesTheEntryOfItsKeyAndEraseRemovesIt) {
  Index index(kHash);
  EXPECT_EQ(index.find(3), nullptr);
  Entry a{3};
  Entry b{-3};
  Entry c{3};
  EXPECT_EQ(index.insert(&a), nullptr);
  EXPECT_EQ(index.insert(&b), nullptr);
  EXPECT_EQ(index.insert(&c), &a);
  EXPECT_EQ(index.find(3), &c);
  EXPECT_EQ(index.find(-3), &b);
  EXPECT_EQ(index.size(), 2U);
  index.erase(3);
  EXPECT_EQ(index.find(3), nullptr);
  EXPECT_EQ(index.find(-3), &b);
  EXPECT_EQ(index.size(), 1U);
}

// Every key hashes alike, so all share one home slot: the longest probe run
// there is, and removals that shift the whole of it back. The home is the
// first slot, or the last, where the run wraps around.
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
    Index index{TabulationHash(words)};
    constexpr int kKeys = 40;
    std::vector<Entry> entries;
    for (int i = 0; i < kKeys; ++i) entries.push_back({i * 7 - 100});
    for (Entry& entry : entries) ASSERT_EQ(index.insert(&entry), nullptr);
    // Removes the keys in a scattered order, and checks after each removal
    // what every key finds.
    std::vector<bool> gone(kKeys, false);
    for (int step = 0; step < kKeys; ++step) {
      const int i = step * 13 % kKeys;
      index.erase(entries[static_cast<std::size_t>(i)].key);
      gone[static_cast<std::size_t>(i)] = true;
      for (std::size_t j = 0; j < entries.size(); ++j) {
        ASSERT_EQ(index.find(entries[j].key), gone[j] ? nullptr : &entries[j])
            << "key " << entries[j].key << " after step " << step;
      }
    }
    EXPECT_EQ(index.size(), 0U);
  }
}

// Many keys whose probe runs meet, removed so that holes open in the middle
// of runs: every key left must still be found.
TEST(KeyIndex, KeysStayReachableAsOthersLeaveTheTable) {
  Index index(kHash);
  std::vector<Entry> entries;
  for (int i = 0; i < 3000; ++i) entries.push_back({i * 4096 - 6000000});
  for (Entry& entry : entries) ASSERT_EQ(index.insert(&entry), nullptr);
  for (std::size_t i = 0; i < entries.size(); i += 3) {
    index.erase(entries[i].key);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(index.find(entries[i].key), i % 3 != 0 ? &entries[i] : nullptr)
        << entries[i].key;
  }
  EXPECT_EQ(index.size(), 2000U);
}

// After n distinct keys the table has the fewest slots, a power of two and
// at least 16, of which at most half are used, and keys spread over all of
// them: exactly half used, as at the end here, a search looks at 1.5 slots
// on average. Removing keys never shrinks it.
TEST(KeyIndex, GrowsToTheSmallestTableAtMostHalfUsedAndNeverShrinks) {
  constexpr std::size_t kKeys = 4096;
  Index index(kHash);
  std::vector<Entry> entries;
  entries.reserve(kKeys);
  for (std::size_t n = 1; n <= kKeys; ++n) {
    entries.push_back({static_cast<int>(n * 2654435761U)});
    ASSERT_EQ(index.insert(&entries.back()), nullptr);
    ASSERT_EQ(index.slots(), std::max<std::size_t>(16, std::bit_ceil(2 * n)))
        << "after " << n << " keys";
  }
  EXPECT_LT(meanProbes(index, entries), 2.0);
  const std::size_t grown = index.slots();
  for (const Entry& entry : entries) index.erase(entry.key);
  EXPECT_EQ(index.size(), 0U);
  EXPECT_EQ(index.slots(), grown);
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
    Index index(kHash);
    std::deque<Entry> alive;
    long allocations = 0;
    for (int i = 0; i < churn.rounds; ++i) {
      alive.push_back({i});
      const bool counted = i > 0;
      if (counted) allocationsBeforeFailure = kPlenty;
      ASSERT_EQ(index.insert(&alive.back()), nullptr);
      if (static_cast<int>(alive.size()) > churn.alive) {
        index.erase(alive.front().key);
        alive.pop_front();
      }
      if (counted) {
        allocations += kPlenty - allocationsBeforeFailure;
        allocationsBeforeFailure = -1;
      }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(index.slots(), 16U);
    EXPECT_EQ(index.size(), static_cast<std::size_t>(churn.alive));
  }
}

// The ninth key outgrows sixteen slots. Without memory for the larger table
// the insert throws and the index is as it was; once memory is back it
// takes the key.
TEST(KeyIndex, GrowthThatRunsOutOfMemoryLeavesItAsItWas) {
  Index index(kHash);
  std::vector<Entry> entries;
  for (int i = 0; i < 9; ++i) entries.push_back({i * 1000});
  for (std::size_t i = 0; i < 8; ++i) {
    ASSERT_EQ(index.insert(&entries[i]), nullptr);
  }
  allocationsBeforeFailure = 0;
  EXPECT_THROW(index.insert(&entries[8]), std::bad_alloc);
  allocationsBeforeFailure = -1;
  EXPECT_EQ(index.size(), 8U);
  EXPECT_EQ(index.slots(), 16U);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(index.find(entries[i].key), i < 8 ? &entries[i] : nullptr);
  }
  EXPECT_EQ(index.insert(&entries[8]), nullptr);
  EXPECT_EQ(index.slots(), 32U);
  for (const Entry& entry : entries) EXPECT_EQ(index.find(entry.key), &entry);
}

}  // namespace
