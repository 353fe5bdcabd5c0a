#ifndef REGISTRY_H_
#define REGISTRY_H_

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "KeyIndex.h"
#include "TabulationHash.h"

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
// - Keys: the key index holds, for each key in use, the newest record with
//   that key. Records with one key form a circular chain through
//   `nextWithKey`, oldest to newest, so the newest leads to the oldest, the
//   first match.
// - Designators: a record whose link designates a partner is on that
//   partner's chain of designators (`firstDesignator`, then `nextDesignator`
//   and `prevDesignator`), and on no other chain; a record with an empty link
//   is on none.
// Removing a record empties the link of every designator on its chain, so no
// link ever outlives its target, and takes the record off every list.
//
// A record's key and kind must not change while it is in a registry.
//
// Every keyed operation takes a constant expected number of steps at any
// size (see KeyIndex); removal also costs one step per designator emptied.

// What a registry needs of its records, specialised for each record type
// beside the records: `Partner`, the record type of the partner registry;
// `kKey`, the member that holds a record's key; `kLink`, the member that
// designates a partner record or is null; `kKinds`, how many kinds records
// fall into, 0 for none; and where there are kinds, `kKind`, the function
// that tells a record's.
template <typename Record>
struct RecordTraits;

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
              KindLinks<Node<Record>, (RecordTraits<Record>::kKinds > 0)> {
  using PartnerNode = Node<typename RecordTraits<Record>::Partner>;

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

// The chains of designators: a node joins the chain of the partner its link
// designates, leaves it, or has every node on its own chain emptied.
template <typename Record>
struct Designators {
  using Keys = RecordTraits<Record>;
  using Partner = typename Keys::Partner;
  using N = Node<Record>;
  using PartnerNode = Node<Partner>;

  // Makes `node`'s link designate `target`, first leaving any chain.
  static void join(N& node, PartnerNode& target) {
    leave(node);
    node.nextDesignator = target.firstDesignator;
    if (node.nextDesignator != nullptr) {
      node.nextDesignator->prevDesignator = &node;
    }
    target.firstDesignator = &node;
    node.*Keys::kLink = &target;
  }

  // Takes `node` off the chain of the partner its link designates, if any,
  // and empties the link.
  static void leave(N& node) {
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

  // Empties the link of every partner that designates `node`.
  static void emptyAll(N& node) {
    for (PartnerNode* partner = node.firstDesignator; partner != nullptr;) {
      PartnerNode* next = partner->nextDesignator;
      partner->*RecordTraits<Partner>::kLink = nullptr;
      partner->prevDesignator = nullptr;
      partner->nextDesignator = nullptr;
      partner = next;
    }
    node.firstDesignator = nullptr;
  }
};

}  // namespace registry_internal

template <typename Record>
class Registry {
  using Keys = RecordTraits<Record>;
  using Partner = typename Keys::Partner;
  using Node = registry_internal::Node<Record>;
  using PartnerNode = registry_internal::Node<Partner>;
  using Designators = registry_internal::Designators<Record>;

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

  struct KeyOfNode {
    int operator()(const Node& node) const { return node.*Keys::kKey; }
  };

 public:
  using Iterator = Walk<&Node::newer>;

  explicit Registry(const TabulationHash& hash) : index_(hash) {}
  explicit Registry(TabulationHash (*draw)()) : index_(draw) {}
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
    Node* newest = nullptr;
    try {
      node = std::make_unique<Node>(std::forward<Args>(args)...);
      (*node).*Keys::kLink = nullptr;
      newest = index_.insert(node.get());
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Nothing below can fail.
    Node* added = node.release();
    added->nextWithKey = newest != nullptr ? newest->nextWithKey : added;
    if (newest != nullptr) newest->nextWithKey = added;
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
    Designators::join(static_cast<Node&>(record),
                      static_cast<PartnerNode&>(partner));
  }

  // Empties `record`'s link. `record` must be in this registry.
  void unlink(Record& record) {
    Designators::leave(static_cast<Node&>(record));
  }

  // Removes the first record whose key is `key`, after emptying every link
  // that designates it. Returns whether there was one.
  bool removeFirst(int key) {
    Node* newest = index_.find(key);
    if (newest == nullptr) return false;
    Node* first = newest->nextWithKey;
    if (first == newest) {
      index_.erase(key);
    } else {
      newest->nextWithKey = first->nextWithKey;
    }
    Designators::emptyAll(*first);
    Designators::leave(*first);
    order_.erase(first);
    if constexpr (Keys::kKinds > 0) kinds_[kindOf(*first)].erase(first);
    --count_;
    delete first;
    return true;
  }

 private:
  using Order = registry_internal::List<Node, &Node::older, &Node::newer>;

  static std::size_t kindOf(const Node& node) { return Keys::kKind(node); }

  Node* firstWithKey(int key) const {
    Node* newest = index_.find(key);
    return newest != nullptr ? newest->nextWithKey : nullptr;
  }

  Order order_;
  [[no_unique_address]] registry_internal::KindLists<Node, Keys::kKinds> kinds_;
  std::size_t count_ = 0;
  KeyIndex<Node, KeyOfNode> index_;
};

#endif  // REGISTRY_H_
