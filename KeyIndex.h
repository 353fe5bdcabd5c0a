#ifndef KEY_INDEX_H_
#define KEY_INDEX_H_

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "Position.h"
#include "TabulationHash.h"

// An index from int keys to one position each (see Position.h), the position of
// a record it does not own. Each call that reads keys is given `keyAt`, which
// gives a reference to the key of the record at a position (the index may
// take its address only to fetch it early).
// REQUIRES: a position's key does not change while the position is in the
// index.
//
// Open addressing with Robin Hood linear probing, and these invariants
// between calls:
// - The table has 0 slots, or a power of two of at least 16, and at most
//   three quarters of them are used; it grows by doubling and never shrinks.
// - A used slot holds a position and its probe count: 1 in the key's home,
//   and one more for each slot after it (past the end to the start); a free
//   slot holds 0. Along a run of used slots no count rises by more than one
//   from a slot to the next, so a search stops at the first count below its
//   own, and reads a key only where the counts match, which is where the key
//   shares its home.
// - Removal moves the rest of the run back by a slot, so no slot is ever
//   marked as deleted.
// The index places keys in one of two phases, and never goes back:
// - By value: a key's home is the key modulo the table's size, so keys
//   typed in order each lie in their home. No count exceeds
//   kValueLimit + 1, whatever the keys: an insert whose key would take a
//   count past kValueLimit, or the next insert after one that moved a key
//   to such a count, places every key by hash.
// - By hash: the home is the top bits of the key's hash, with keys hashed
//   by simple tabulation, and no count exceeds kMaxProbe. Find, insert and
//   erase take a constant expected number of probes for any set of keys
//   chosen without sight of the hash's words. Keys chosen with sight of
//   them, or words a broken source gave, show as a count past probeLimit(),
//   far above what chance gives: the index then draws new words and places
//   every key again, so that no keys make an operation take more than
//   probeLimit() probes but for a while.
// An insert that doubles the table, or ends a phase or a set of words,
// moves every key once.
class KeyIndex {
 public:
  // Hashes, once it places keys by hash, with `hash`'s words until it
  // draws its own.
  explicit KeyIndex(const TabulationHash& hash) : hash_(hash) {}
  // Takes the words `draw` makes, in place: an index made before main may
  // have too small a stack for 8 KiB of words to pass through it.
  explicit KeyIndex(TabulationHash (*draw)()) : hash_(draw()) {}
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // The position entered for `key`, or kNoPosition.
  template <typename KeyAt>
  Position find(int key, KeyAt keyAt) const {
    if (slots_ == 0) return kNoPosition;
    const Probe found = search(key, keyAt);
    return found.held ? positions_[found.at] : kNoPosition;
  }

  // Enters `entered` for `key`, the key of its record, in place of the
  // position entered for that key before, and returns that position, or
  // kNoPosition for a new key. Throws std::bad_alloc, with the index exactly as
  // it was, if a new key needs the table to grow or to be placed anew and there
  // is no memory for it.
  template <typename KeyAt>
  Position insert(int key, Position entered, KeyAt keyAt) {
    if (slots_ == 0) rebuild(16, false, keyAt);
    Probe found = search(key, keyAt);
    if (found.held) {
      const Position displaced = positions_[found.at];
      positions_[found.at] = entered;
      return displaced;
    }
    const bool full = (keys_ + 1) * 4 > slots_ * 3;
    const bool flooded = flooded_ || found.probe > limit_;
    if (full || flooded) {
      rebuild(full ? slots_ * 2 : slots_, flooded, keyAt);
      found = search(key, keyAt);
    }
    if (place(found.at, found.probe, entered) > limit_) flooded_ = true;
    ++keys_;
    return kNoPosition;
  }

  // The position entered for `key`, or kNoPosition; where there is one
  // and `last(position)` is true, the key leaves the index. One search
  // serves both, so that a registry can take out its records with a key
  // and the key with the last of them.
  template <typename KeyAt, typename Last>
  Position erase(int key, KeyAt keyAt, Last last) {
    if (slots_ == 0) return kNoPosition;
    const Probe found = search(key, keyAt);
    if (!found.held) return kNoPosition;
    const Position position = positions_[found.at];
    if (!last(position)) return position;
    const std::size_t mask = slots_ - 1;
    std::size_t hole = found.at;
    for (std::size_t next = (hole + 1) & mask; probes_[next] > 1;
         hole = next, next = (next + 1) & mask) {
      probes_[hole] = static_cast<std::uint8_t>(probes_[next] - 1);
      positions_[hole] = positions_[next];
    }
    probes_[hole] = 0;
    --keys_;
    return position;
  }

  // The keys in the index.
  std::size_t size() const { return keys_; }
  // The slots of the table, used or not.
  std::size_t slots() const { return slots_; }
  // The probe count past which the index places every key anew: by value,
  // kValueLimit; by hash, far above any count that chance gives at this
  // size and load, and growing with the size.
  unsigned probeLimit() const { return limit_; }
  // Whether keys are placed by their hash, for good, rather than by value.
  bool placesByHash() const { return byHash_; }
  // How many times the index has drawn new words.
  unsigned redraws() const { return redraws_; }
  // How many slots a search for `key` looks at, for tests of the placement and
  // the table's load.
  template <typename KeyAt>
  std::size_t probes(int key, KeyAt keyAt) const {
    if (slots_ == 0) return 0;
    return search(key, keyAt).probe;
  }

 private:
  // The largest count a slot holds.
  static constexpr unsigned kMaxProbe = 255;
  // The highest count keys placed by value may take.
  static constexpr unsigned kValueLimit = 16;

  // Where a search ended: the slot that holds the key, or the slot where it
  // would go, with the count it would have there.
  struct Probe {
    std::size_t at;
    unsigned probe;
    bool held;
  };

  // REQUIRES: the table is not empty.
  std::size_t home(int key) const {
    const auto bits = static_cast<std::uint32_t>(key);
    if (byHash_) return static_cast<std::size_t>(hash_(bits) >> shift_);
    return bits & (slots_ - 1);
  }

  // REQUIRES: the table is not empty.
  template <typename KeyAt>
  Probe search(int key, KeyAt keyAt) const {
    assert(slots_ != 0);
    const std::size_t mask = slots_ - 1;
    std::size_t at = home(key);
    for (unsigned probe = 1;; ++probe, at = (at + 1) & mask) {
      const unsigned held = probes_[at];
      if (held < probe) return {at, probe, false};
      if (held == probe && keyAt(positions_[at]) == key) {
        return {at, probe, true};
      }
    }
  }

  // Puts `position` at `at` with count `probe`, moving on each entry that is
  // nearer its home than the one being placed, and returns the highest count
  // it gave, or kMaxProbe + 1 where that would be more than a slot holds.
  unsigned place(std::size_t at, unsigned probe, Position position) {
    const std::size_t mask = slots_ - 1;
    unsigned highest = 0;
    for (; probe <= kMaxProbe; ++probe, at = (at + 1) & mask) {
      const unsigned held = probes_[at];
      if (held == 0) {
        probes_[at] = static_cast<std::uint8_t>(probe);
        positions_[at] = position;
        return std::max(highest, probe);
      }
      if (held < probe) {
        highest = std::max(highest, probe);
        probes_[at] = static_cast<std::uint8_t>(probe);
        std::swap(positions_[at], position);
        probe = held;
      }
    }
    return kMaxProbe + 1;
  }

  // Places every key again in a table of `size` slots, anew if `anew` says
  // so or the placement in use cannot place them: by hash where they were
  // placed by value, else with new words. Throws std::bad_alloc, with the
  // index as it was, if there is no memory.
  template <typename KeyAt>
  void rebuild(std::size_t size, bool anew, KeyAt keyAt) {
    auto probes = std::make_unique<std::uint8_t[]>(size);
    auto positions = std::make_unique_for_overwrite<Position[]>(size);
    probes.swap(probes_);
    positions.swap(positions_);
    const std::size_t old = std::exchange(slots_, size);
    const auto log2Size = static_cast<unsigned>(std::countr_zero(size));
    shift_ = 64 - log2Size;
    for (bool placed = false; !placed; anew = true) {
      if (anew) {
        if (byHash_) {
          hash_.redraw();
          ++redraws_;
        }
        byHash_ = true;
      }
      limit_ = byHash_ ? 32 + 2 * log2Size : kValueLimit;
      unsigned highest = 0;
      for (std::size_t from = 0; from < old; ++from) {
        // The keys lie at their records in no order, each read most likely
        // a miss: a key fetched some slots ahead has its miss overlap these.
        const std::size_t ahead = from + kFetchAhead;
        if (ahead < old && probes[ahead] != 0) {
          prefetch(&keyAt(positions[ahead]));
        }
        if (probes[from] == 0) continue;
        const Position moved = positions[from];
        highest = std::max(highest, place(home(keyAt(moved)), 1, moved));
      }
      flooded_ = highest > limit_;
      // By hash, keeps a count below kMaxProbe, so that the one insert
      // before the next rebuild cannot take a count past what a slot holds.
      placed = byHash_ ? highest < kMaxProbe : !flooded_;
      if (!placed) std::fill_n(probes_.get(), size, std::uint8_t{0});
    }
  }

  // How many slots ahead a rebuild fetches a key.
  static constexpr std::size_t kFetchAhead = 16;

  // A hint to the processor to fetch a line before it is read.
  static void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
  }

  // Slot by slot, a probe count and a position.
  std::unique_ptr<std::uint8_t[]> probes_;
  std::unique_ptr<Position[]> positions_;
  std::size_t slots_ = 0;
  std::size_t keys_ = 0;
  unsigned shift_ = 64;
  unsigned limit_ = 0;
  // A count past probeLimit() was given: the next insert places keys anew.
  bool flooded_ = false;
  bool byHash_ = false;
  unsigned redraws_ = 0;
  TabulationHash hash_;
};

#endif  // KEY_INDEX_H_
