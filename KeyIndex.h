#ifndef KEY_INDEX_H_
#define KEY_INDEX_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TabulationHash.h"

// An index from int keys to one node each, for nodes it does not own:
// `KeyOf` gives a node's key, which must not change while the node is in the
// index.
//
// Open addressing with linear probing, and these invariants between calls:
// - The table has 0 slots, or a power of two of at least 16, and at most
//   half of them are used; it grows by doubling and never shrinks.
// - Each key's slot is reached from its home, the top bits of its hash, by
//   stepping forward (past the end to the start) through used slots only.
//   Removal moves later entries of the run back into the hole, so no slot is
//   ever marked as deleted.
// With keys hashed by simple tabulation, find, insert and erase take a
// constant expected number of probes for any set of keys chosen without
// sight of the hash's words; an insert that doubles the table also moves
// every key once.
template <typename Node, typename KeyOf>
class KeyIndex {
 public:
  explicit KeyIndex(const TabulationHash& hash) : hash_(hash) {}
  // Takes the words `draw` makes, in place: an index made before main may
  // have too small a stack for 8 KiB of words to pass through it.
  explicit KeyIndex(TabulationHash (*draw)()) : hash_(draw()) {}
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // The node entered for `key`, or null.
  Node* find(int key) const {
    if (table_.empty()) return nullptr;
    return table_[findSlot(key)];
  }

  // Enters `node` for its key in place of the node entered for it before,
  // and returns that node, or null for a new key. Throws std::bad_alloc,
  // with the index exactly as it was, if a new key needs the table to grow
  // and there is no memory for it.
  Node* insert(Node* node) {
    const int key = keyOf(*node);
    if (table_.empty()) grow();
    std::size_t at = findSlot(key);
    Node* displaced = table_[at];
    if (displaced == nullptr) {
      if ((keys_ + 1) * 2 > table_.size()) {
        grow();
        at = findSlot(key);
      }
      ++keys_;
    }
    table_[at] = node;
    return displaced;
  }

  // Removes `key`, which must be in the index.
  void erase(int key) {
    eraseSlot(findSlot(key));
    --keys_;
  }

  // The keys in the index.
  std::size_t size() const { return keys_; }
  // The slots of the table, used or not.
  std::size_t slots() const { return table_.size(); }
  // How many slots a search for `key` looks at, for tests of the hash and of
  // the table's load.
  std::size_t probes(int key) const {
    if (table_.empty()) return 0;
    return ((findSlot(key) - home(key)) & (table_.size() - 1)) + 1;
  }

 private:
  static int keyOf(const Node& node) { return KeyOf()(node); }

  std::size_t home(int key) const {
    return static_cast<std::size_t>(hash_(static_cast<std::uint32_t>(key)) >>
                                    shift_);
  }

  // The slot that holds `key`, or the empty slot where it would go. The
  // table must not be empty.
  std::size_t findSlot(int key) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = home(key);
    while (table_[at] != nullptr && keyOf(*table_[at]) != key) {
      at = (at + 1) & mask;
    }
    return at;
  }

  // Doubles the table, or makes its first 16 slots. Throws std::bad_alloc,
  // with the table as it was, if there is no memory.
  void grow() {
    const std::size_t size = table_.empty() ? 16 : table_.size() * 2;
    std::vector<Node*> old(size, nullptr);
    old.swap(table_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    for (Node* node : old) {
      if (node != nullptr) table_[findSlot(keyOf(*node))] = node;
    }
  }

  void eraseSlot(std::size_t hole) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = (hole + 1) & mask; table_[at] != nullptr;
         at = (at + 1) & mask) {
      const std::size_t from = home(keyOf(*table_[at]));
      if (((at - from) & mask) >= ((at - hole) & mask)) {
        table_[hole] = table_[at];
        hole = at;
      }
    }
    table_[hole] = nullptr;
  }

  std::vector<Node*> table_;
  std::size_t keys_ = 0;
  unsigned shift_ = 64;
  TabulationHash hash_;
};

#endif  // KEY_INDEX_H_
