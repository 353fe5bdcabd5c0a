#ifndef REGISTRY_H_
#define REGISTRY_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Driver.h"
#include "Vehicle.h"

// A registry owns records in creation order, finds the first record with a
// key, and keeps every link to a partner record either valid or empty.
//
// Each record lives in a node of its own from append to removal, so a link
// is a plain pointer to the record. The node also holds the registry's
// bookkeeping, and these invariants hold between calls:
// - Creation order: every record is on one doubly linked list, oldest first.
// - Index: for each key in use, the table holds the newest record with that
//   key. Records with one key form a circular chain through `nextWithKey`,
//   oldest to newest, so the newest leads to the oldest, the first match.
// - Designators: a record whose link designates a partner is on that
//   partner's chain of designators (`firstDesignator`, then `nextDesignator`
//   and `prevDesignator`), and on no other chain; a record with an empty link
//   is on none.
// Removing a record empties the link of every designator on its chain, so no
// link ever outlives its target, and takes the record off every list.
//
// Every keyed operation costs the same at any size; removal also costs one
// step per designator emptied.

// What a registry needs of its records: the key that finds them and the link
// that designates a record of the partner registry.
template <typename Record>
struct RecordKeys;

template <>
struct RecordKeys<Driver> {
  using Partner = Vehicle;
  static constexpr int Driver::*kKey = &Driver::id;
  static constexpr Vehicle* Driver::*kLink = &Driver::vehicle;
};

template <>
struct RecordKeys<Vehicle> {
  using Partner = Driver;
  static constexpr int Vehicle::*kKey = &Vehicle::number;
  static constexpr Driver* Vehicle::*kLink = &Vehicle::driver;
};

namespace registry_internal {

template <typename Record>
struct Node : Record {
  using PartnerNode = Node<typename RecordKeys<Record>::Partner>;

  template <typename... Args>
  explicit Node(Args&&... args) : Record(std::forward<Args>(args)...) {}

  Node* older = nullptr;
  Node* newer = nullptr;
  Node* nextWithKey = nullptr;
  PartnerNode* firstDesignator = nullptr;
  Node* prevDesignator = nullptr;
  Node* nextDesignator = nullptr;
};

}  // namespace registry_internal

template <typename Record>
class Registry {
  using Keys = RecordKeys<Record>;
  using Partner = typename Keys::Partner;
  using Node = registry_internal::Node<Record>;
  using PartnerNode = registry_internal::Node<Partner>;

 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;

    Iterator() = default;
    explicit Iterator(const Node* node) : node_(node) {}
    reference operator*() const { return *node_; }
    pointer operator->() const { return node_; }
    Iterator& operator++() {
      node_ = node_->newer;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      node_ = node_->newer;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const Node* node_ = nullptr;
  };

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() {
    while (oldest_ != nullptr) {
      Node* node = oldest_;
      oldest_ = node->newer;
      delete node;
    }
  }

  // Appends a record built from `args`, its link empty. Returns false, with
  // the registry exactly as it was, if there is no memory for it.
  template <typename... Args>
  bool append(Args&&... args) {
    std::unique_ptr<Node> node;
    try {
      node = std::make_unique<Node>(std::forward<Args>(args)...);
      (*node).*Keys::kLink = nullptr;
      if (table_.empty() || table_[findSlot(keyOf(*node))] == nullptr) {
        reserveKey();
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    Node* added = node.release();
    Node*& newest = table_[findSlot(keyOf(*added))];
    added->nextWithKey = newest != nullptr ? newest->nextWithKey : added;
    if (newest != nullptr) {
      newest->nextWithKey = added;
    } else {
      ++keys_;
    }
    newest = added;
    added->older = newest_;
    (newest_ != nullptr ? newest_->newer : oldest_) = added;
    newest_ = added;
    ++count_;
    return true;
  }

  std::size_t count() const { return count_; }

  // The records from first to last, in creation order.
  Iterator begin() const { return Iterator(oldest_); }
  Iterator end() const { return Iterator(); }

  // The first record, in creation order, whose key is `key`, or null.
  Record* findFirst(int key) { return firstWithKey(key); }
  const Record* findFirst(int key) const { return firstWithKey(key); }

  // Makes `record`'s link designate `partner`. Both must be in their
  // registries; `partner`'s own link is left as it is.
  void link(Record& record, Partner& partner) {
    Node& node = static_cast<Node&>(record);
    leaveChain(node);
    PartnerNode& target = static_cast<PartnerNode&>(partner);
    node.nextDesignator = target.firstDesignator;
    if (node.nextDesignator != nullptr)
      node.nextDesignator->prevDesignator = &node;
    target.firstDesignator = &node;
    node.*Keys::kLink = &partner;
  }

  // Empties `record`'s link. `record` must be in this registry.
  void unlink(Record& record) { leaveChain(static_cast<Node&>(record)); }

  // Removes the first record whose key is `key`, after emptying every link
  // that designates it. Returns whether there was one.
  bool removeFirst(int key) {
    if (count_ == 0) return false;
    const std::size_t slot = findSlot(key);
    Node* newest = table_[slot];
    if (newest == nullptr) return false;
    Node* first = newest->nextWithKey;
    if (first == newest) {
      eraseSlot(slot);
      --keys_;
    } else {
      newest->nextWithKey = first->nextWithKey;
    }
    for (PartnerNode* partner = first->firstDesignator; partner != nullptr;) {
      PartnerNode* next = partner->nextDesignator;
      partner->*RecordKeys<Partner>::kLink = nullptr;
      partner->prevDesignator = nullptr;
      partner->nextDesignator = nullptr;
      partner = next;
    }
    leaveChain(*first);
    (first->older != nullptr ? first->older->newer : oldest_) = first->newer;
    (first->newer != nullptr ? first->newer->older : newest_) = first->older;
    --count_;
    delete first;
    return true;
  }

 private:
  static int keyOf(const Node& node) { return node.*Keys::kKey; }

  Node* firstWithKey(int key) const {
    if (count_ == 0) return nullptr;
    Node* newest = table_[findSlot(key)];
    return newest != nullptr ? newest->nextWithKey : nullptr;
  }

  // Fibonacci hashing: spreads runs of nearby keys over the whole table.
  std::size_t home(int key) const {
    const auto bits = static_cast<std::uint32_t>(key) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(bits >> shift_);
  }

  // The slot that holds the newest record with `key`, or the empty slot
  // where it would go. The table must not be empty.
  std::size_t findSlot(int key) const {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = home(key);
    while (table_[at] != nullptr && keyOf(*table_[at]) != key) {
      at = (at + 1) & mask;
    }
    return at;
  }

  // Makes room for one more key, so that at most half the slots are used.
  // Throws std::bad_alloc, with the table as it was, if there is no memory.
  void reserveKey() {
    if ((keys_ + 1) * 2 <= table_.size()) return;
    const std::size_t size = table_.empty() ? 16 : table_.size() * 2;
    std::vector<Node*> old(size, nullptr);
    old.swap(table_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    for (Node* newest : old) {
      if (newest != nullptr) table_[findSlot(keyOf(*newest))] = newest;
    }
  }

  // Empties a slot, moving later entries of its probe run back into the
  // hole so that every entry stays reachable from its home without marks.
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

  // Takes `node` off the chain of the partner its link designates, if any,
  // and empties the link.
  static void leaveChain(Node& node) {
    Partner* target = node.*Keys::kLink;
    if (target == nullptr) return;
    if (node.prevDesignator != nullptr) {
      node.prevDesignator->nextDesignator = node.nextDesignator;
    } else {
      static_cast<PartnerNode*>(target)->firstDesignator = node.nextDesignator;
    }
    if (node.nextDesignator != nullptr) {
      node.nextDesignator->prevDesignator = node.prevDesignator;
    }
    node.prevDesignator = nullptr;
    node.nextDesignator = nullptr;
    node.*Keys::kLink = nullptr;
  }

  Node* oldest_ = nullptr;
  Node* newest_ = nullptr;
  std::size_t count_ = 0;
  std::size_t keys_ = 0;
  // Open addressing with linear probing; its size is 0 or a power of two.
  std::vector<Node*> table_;
  unsigned shift_ = 64;
};

#endif  // REGISTRY_H_
