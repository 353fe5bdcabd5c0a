#ifndef REGISTRY_H_
#define REGISTRY_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Driver.h"
#include "TabulationHash.h"
#include "Vehicle.h"

// A registry owns records in creation order, finds the first record with a
// key, walks the records of one kind, and keeps every link to a partner
// record either valid or empty.
//
// Each record lives in a node of its own from append to removal, so a link
// is a plain pointer to the record. The node also holds the registry's
// bookkeeping, and these invariants hold between calls:
// - Creation order: every record is on one doubly linked list, oldest first.
// - Kinds: where records have kinds, every record is also on the doubly
//   linked list of its kind, oldest first.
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
// A record's key and kind must not change while it is in a registry.
//
// The index hashes keys with the TabulationHash it is given, so every keyed
// operation takes a constant expected number of steps at any size and for
// any keys chosen without sight of the hash's words. Removal also costs one
// step per designator emptied.

// What a registry needs of its records: the key that finds them, the link
// that designates a record of the partner registry, and how many kinds they
// fall into, 0 for none; where there are kinds, `kKind` tells a record's.
template <typename Record>
struct RecordKeys;

template <>
struct RecordKeys<Driver> {
  using Partner = Vehicle;
  static constexpr int Driver::*kKey = &Driver::id;
  static constexpr Vehicle* Driver::*kLink = &Driver::vehicle;
  static constexpr std::size_t kKinds = 0;
};

template <>
struct RecordKeys<Vehicle> {
  using Partner = Driver;
  static constexpr int Vehicle::*kKey = &Vehicle::number;
  static constexpr Driver* Vehicle::*kLink = &Vehicle::driver;
  static constexpr std::size_t kKinds = Vehicle::kKinds;
  static constexpr std::size_t (Vehicle::*kKind)() const = &Vehicle::kind;
};

namespace registry_internal {

// The links of a node's kind list; records without kinds carry none.
template <typename Node, bool kHasKinds>
struct KindLinks {};

template <typename Node>
struct KindLinks<Node, true> {
  Node* olderOfKind = nullptr;
  Node* newerOfKind = nullptr;
};

template <typename Record>
struct Node : Record,
              KindLinks<Node<Record>, (RecordKeys<Record>::kKinds > 0)> {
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

// The two ends of a doubly linked list of nodes whose links are the members
// `kOlder` and `kNewer`, oldest first.
template <typename Node, auto kOlder, auto kNewer>
struct List {
  void pushNewest(Node* node) {
    node->*kOlder = newest;
    (newest != nullptr ? newest->*kNewer : oldest) = node;
    newest = node;
  }
  void erase(Node* node) {
    (node->*kOlder != nullptr ? node->*kOlder->*kNewer : oldest) =
        node->*kNewer;
    (node->*kNewer != nullptr ? node->*kNewer->*kOlder : newest) =
        node->*kOlder;
  }

  Node* oldest = nullptr;
  Node* newest = nullptr;
};

// A list for each kind, indexed by kind; records without kinds have none.
template <typename Node, std::size_t kKinds>
struct KindLists
    : std::array<List<Node, &Node::olderOfKind, &Node::newerOfKind>, kKinds> {};

template <typename Node>
struct KindLists<Node, 0> {};

}  // namespace registry_internal

template <typename Record>
class Registry {
  using Keys = RecordKeys<Record>;
  using Partner = typename Keys::Partner;
  using Node = registry_internal::Node<Record>;
  using PartnerNode = registry_internal::Node<Partner>;

  // Walks the nodes of a list from a node on, following `kNewer`.
  template <auto kNewer>
  class Walk {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;

    Walk() = default;
    explicit Walk(const Node* node) : node_(node) {}
    reference operator*() const { return *node_; }
    pointer operator->() const { return node_; }
    Walk& operator++() {
      node_ = node_->*kNewer;
      return *this;
    }
    Walk operator++(int) {
      Walk before = *this;
      node_ = node_->*kNewer;
      return before;
    }
    bool operator==(const Walk&) const = default;

   private:
    const Node* node_ = nullptr;
  };

  template <typename Iterator>
  class Range {
   public:
    explicit Range(Iterator first) : first_(first) {}
    Iterator begin() const { return first_; }
    Iterator end() const { return Iterator(); }

   private:
    Iterator first_;
  };

 public:
  using Iterator = Walk<&Node::newer>;

  explicit Registry(const TabulationHash& hash) : hash_(hash) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() {
    while (order_.oldest != nullptr) {
      Node* node = order_.oldest;
      order_.oldest = node->newer;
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
    order_.pushNewest(added);
    if constexpr (Keys::kKinds > 0) kinds_[kindOf(*added)].pushNewest(added);
    ++count_;
    return true;
  }

  std::size_t count() const { return count_; }

  // The records from first to last, in creation order.
  Iterator begin() const { return Iterator(order_.oldest); }
  Iterator end() const { return Iterator(); }

  // The records of kind `kind`, below Keys::kKinds, in creation order.
  auto ofKind(std::size_t kind) const requires(Keys::kKinds > 0) {
    using KindIterator = Walk<&Node::newerOfKind>;
    return Range<KindIterator>(KindIterator(kinds_[kind].oldest));
  }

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
    order_.erase(first);
    if constexpr (Keys::kKinds > 0) kinds_[kindOf(*first)].erase(first);
    --count_;
    delete first;
    return true;
  }

 private:
  using Order = registry_internal::List<Node, &Node::older, &Node::newer>;

  static int keyOf(const Node& node) { return node.*Keys::kKey; }
  static std::size_t kindOf(const Node& node) { return (node.*Keys::kKind)(); }

  Node* firstWithKey(int key) const {
    if (count_ == 0) return nullptr;
    Node* newest = table_[findSlot(key)];
    return newest != nullptr ? newest->nextWithKey : nullptr;
  }

  // A key's home slot: the top bits of its hash.
  std::size_t home(int key) const {
    return static_cast<std::size_t>(hash_(static_cast<std::uint32_t>(key)) >>
                                    shift_);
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

  Order order_;
  [[no_unique_address]] registry_internal::KindLists<Node, Keys::kKinds> kinds_;
  std::size_t count_ = 0;
  std::size_t keys_ = 0;
  // Open addressing with linear probing; its size is 0 or a power of two.
  std::vector<Node*> table_;
  unsigned shift_ = 64;
  TabulationHash hash_;
};

#endif  // REGISTRY_H_
