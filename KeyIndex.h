#ifndef KEY_INDEX_H_
#define KEY_INDEX_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "TabulationHash.h"

// An index from int keys to one position each, the position of a record it
// does not own. Each call that reads keys is given `keyAt`, which tells the
// key of the record at a position; that key must not change while the
// position is in the index.
//
// Open addressing with linear probing, and these invariants between calls:
// - The table has 0 slots, or a power of two of at least 16, and at most
//   three quarters of them are used; it grows by doubling and never shrinks.
// - A used slot holds a position and a tag, seven bits of its key's hash
//   with the top bit set; a free slot's tag is 0. A search reads the key of
//   a record only where the tag matches, so it reads about one key.
// - Each key's slot is reached from its home, the top bits of its hash, by
//   stepping forward (past the end to the start) through used slots only.
//   Removal moves later entries of the run back into the hole, so no slot is
//   ever marked as deleted.
// With keys hashed by simple tabulation, find, insert and erase take a
// constant expected number of probes for any set of keys chosen without
// sight of the hash's words; an insert that doubles the table also moves
// every key once.
class KeyIndex {
 public:
  using Position = std::uint32_t;
  // What find and insert give for a key that has no position.
  static constexpr Position kNone = UINT32_MAX;

  explicit KeyIndex(const TabulationHash& hash) : hash_(hash) {}
  // Takes the words `draw` makes, in place: an index made before main may
  // have too small a stack for 8 KiB of words to pass through it.
  explicit KeyIndex(TabulationHash (*draw)()) : hash_(draw()) {}
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // The position entered for `key`, or kNone.
  template <typename KeyAt>
  Position find(int key, KeyAt keyAt) const {
    if (slots_ == 0) return kNone;
    const std::size_t at = findSlot(key, hashOf(key), keyAt);
    return tags_[at] != 0 ? positions_[at] : kNone;
  }

  // Enters `entered` for `key`, the key of its record, in place of the
  // position entered for that key before, and returns that position, or
  // kNone for a new key. Throws std::bad_alloc, with the index exactly as it
  // was, if a new key needs the table to grow and there is no memory for it.
  template <typename KeyAt>
  Position insert(int key, Position entered, KeyAt keyAt) {
    const std::uint64_t hash = hashOf(key);
    if (slots_ == 0) grow(keyAt);
    std::size_t at = findSlot(key, hash, keyAt);
    if (tags_[at] != 0) {
      const Position displaced = positions_[at];
      positions_[at] = entered;
      return displaced;
    }
    if ((keys_ + 1) * 4 > slots_ * 3) {
      grow(keyAt);
      at = findSlot(key, hash, keyAt);
    }
    tags_[at] = tagOf(hash);
    positions_[at] = entered;
    ++keys_;
    return kNone;
  }

  // Removes `key`, which must be in the index.
  template <typename KeyAt>
  void erase(int key, KeyAt keyAt) {
    eraseSlot(findSlot(key, hashOf(key), keyAt), keyAt);
    --keys_;
  }

  // The keys in the index.
  std::size_t size() const { return keys_; }
  // The slots of the table, used or not.
  std::size_t slots() const { return slots_; }
  // How many slots a search for `key` looks at, for tests of the hash and of
  // the table's load.
  template <typename KeyAt>
  std::size_t probes(int key, KeyAt keyAt) const {
    if (slots_ == 0) return 0;
    const std::uint64_t hash = hashOf(key);
    return ((findSlot(key, hash, keyAt) - home(hash)) & (slots_ - 1)) + 1;
  }

 private:
  std::uint64_t hashOf(int key) const {
    return hash_(static_cast<std::uint32_t>(key));
  }
  // The low bits, apart from the top bits that choose the home.
  static std::uint8_t tagOf(std::uint64_t hash) {
    return static_cast<std::uint8_t>(0x80U | (hash & 0x7FU));
  }
  std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> shift_);
  }

  // The slot that holds `key`, whose hash is `hash`, or the free slot where
  // it would go. The table must not be empty.
  template <typename KeyAt>
  std::size_t findSlot(int key, std::uint64_t hash, KeyAt keyAt) const {
    const std::size_t mask = slots_ - 1;
    const std::uint8_t wanted = tagOf(hash);
    std::size_t at = home(hash);
    for (std::uint8_t found = tags_[at]; found != 0; found = tags_[at]) {
      if (found == wanted && keyAt(positions_[at]) == key) break;
      at = (at + 1) & mask;
    }
    return at;
  }

  // Doubles the table, or makes its first 16 slots. Throws std::bad_alloc,
  // with the table as it was, if there is no memory.
  template <typename KeyAt>
  void grow(KeyAt keyAt) {
    const std::size_t size = slots_ == 0 ? 16 : slots_ * 2;
    auto tags = std::make_unique<std::uint8_t[]>(size);
    auto positions = std::make_unique_for_overwrite<Position[]>(size);
    tags.swap(tags_);
    positions.swap(positions_);
    const std::size_t old = std::exchange(slots_, size);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    for (std::size_t from = 0; from < old; ++from) {
      if (tags[from] == 0) continue;
      std::size_t at = home(hashOf(keyAt(positions[from])));
      while (tags_[at] != 0) at = (at + 1) & (size - 1);
      tags_[at] = tags[from];
      positions_[at] = positions[from];
    }
  }

  template <typename KeyAt>
  void eraseSlot(std::size_t hole, KeyAt keyAt) {
    const std::size_t mask = slots_ - 1;
    for (std::size_t at = (hole + 1) & mask; tags_[at] != 0;
         at = (at + 1) & mask) {
      const std::size_t from = home(hashOf(keyAt(positions_[at])));
      if (((at - from) & mask) >= ((at - hole) & mask)) {
        tags_[hole] = tags_[at];
        positions_[hole] = positions_[at];
        hole = at;
      }
    }
    tags_[hole] = 0;
  }

  // Slot by slot, a tag and a position.
  std::unique_ptr<std::uint8_t[]> tags_;
  std::unique_ptr<Position[]> positions_;
  std::size_t slots_ = 0;
  std::size_t keys_ = 0;
  unsigned shift_ = 64;
  TabulationHash hash_;
};

#endif  // KEY_INDEX_H_
