#ifndef REGISTRY_H_
#define REGISTRY_H_

#include <array>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

#include "KeyIndex.h"
#include "Position.h"
#include "RecordTraits.h"
#include "Slab.h"
#include "TabulationHash.h"

// A registry owns records in creation order, finds the first record with a
// key, walks the records of one kind, and keeps every link to a partner
// record either valid or empty.
//
// Each record lives in a node in a slab (see Slab.h) from append to removal,
// so a link is a plain pointer to the record. The node also holds the
// registry's bookkeeping as 32-bit positions in the slab, where pointers
// would take twice the room, and these invariants hold between calls:
// - Creation order: every record is on one doubly linked list, oldest first.
// - Kinds: where records have kinds, every record is also on the doubly
//   linked list of its kind, oldest first.
// - Keys: the key index holds, for each key in use, the newest record with
//   that key. Records with one key form a circular chain through
//   `nextWithKey`, oldest to newest, so the newest leads to the oldest, the
//   first match.
// - Designators: a record whose link designates a partner is on that
//   partner's chain of designators (`firstDesignator`, then `nextDesignator`
//   and `prevDesignator`, positions in the designators' registry), and on no
//   other chain; a record with an empty link is on none.
// Removing a record empties the link of every designator on its chain, so no
// link ever outlives its target, and takes the record off every list.
//
// REQUIRES: a record's key and kind do not change while it is in a registry.
//
// Every keyed operation takes a constant expected number of steps at any
// size (see KeyIndex); removal also costs one step per designator emptied.

namespace registry_internal {

// The links of a node's kind list; records without kinds carry none.
template <bool kHasKinds>
struct KindLinks {};

template <>
struct KindLinks<true> {
  Position olderOfKind = kNoPosition;
  Position newerOfKind = kNoPosition;
};

template <typename Record>
struct Node : Record, KindLinks<(RecordTraits<Record>::kKinds > 0)> {
  template <typename... Args>
  explicit Node(Args&&... args) : Record(std::forward<Args>(args)...) {}

  Position older = kNoPosition;
  Position newer = kNoPosition;
  Position nextWithKey = kNoPosition;
  // A position in the partner registry.
  Position firstDesignator = kNoPosition;
  Position prevDesignator = kNoPosition;
  Position nextDesignator = kNoPosition;
};

template <typename Record>
using NodeSlab = Slab<Node<Record>>;

// The two ends of a doubly linked list of the nodes of one slab, whose links
// are the members `kOlder` and `kNewer`, oldest first.
template <auto kOlder, auto kNewer>
struct List {
  // Puts `node` last.
  // REQUIRES: `node` is on no list of this kind, and `at` is its position
  // in `nodes`.
  template <typename Nodes, typename N>
  void pushNewest(Nodes& nodes, Position at, N& node) {
    assert(&nodes[at] == &node);
    node.*kOlder = newest;
    if (newest != kNoPosition) {
      nodes[newest].*kNewer = at;
    } else {
      oldest = at;
    }
    newest = at;
  }
  // Takes `node` off the list.
  // REQUIRES: `node` is on this list.
  template <typename Nodes, typename N>
  void erase(Nodes& nodes, const N& node) {
    const Position older = node.*kOlder;
    const Position newer = node.*kNewer;
    if (older != kNoPosition) {
      nodes[older].*kNewer = newer;
    } else {
      oldest = newer;
    }
    if (newer != kNoPosition) {
      nodes[newer].*kOlder = older;
    } else {
      newest = older;
    }
  }

  Position oldest = kNoPosition;
  Position newest = kNoPosition;
};

// A list for each kind, indexed by kind; records without kinds have none.
template <typename Node, std::size_t kKinds>
struct KindLists
    : std::array<List<&Node::olderOfKind, &Node::newerOfKind>, kKinds> {};

template <typename Node>
struct KindLists<Node, 0> {};

// The chains of designators: a node joins the chain of the partner its link
// designates, leaves it, or has every node on its own chain emptied.
template <typename Record>
struct Designators {
  using Traits = RecordTraits<Record>;
  using Partner = typename Traits::Partner;
  using N = Node<Record>;
  using PartnerNode = Node<Partner>;

  // Makes the link of `node` designate `target`, first leaving any chain.
  // REQUIRES: `at` is the position of `node` in `nodes`.
  static void join(NodeSlab<Record>& nodes, Position at, N& node,
                   PartnerNode& target) {
    assert(&nodes[at] == &node);
    leave(nodes, node);
    node.nextDesignator = target.firstDesignator;
    if (node.nextDesignator != kNoPosition) {
      nodes[node.nextDesignator].prevDesignator = at;
    }
    target.firstDesignator = at;
    node.*Traits::kLink = &target;
  }

  // Takes `node`, in `nodes`, off the chain of the partner its link
  // designates, if any, and empties the link.
  static void leave(NodeSlab<Record>& nodes, N& node) {
    Partner* target = node.*Traits::kLink;
    if (target == nullptr) return;
    const Position prev = node.prevDesignator;
    const Position next = node.nextDesignator;
    if (prev != kNoPosition) {
      nodes[prev].nextDesignator = next;
    } else {
      static_cast<PartnerNode*>(target)->firstDesignator = next;
    }
    if (next != kNoPosition) nodes[next].prevDesignator = prev;
    node.prevDesignator = kNoPosition;
    node.nextDesignator = kNoPosition;
    node.*Traits::kLink = nullptr;
  }

  // Empties the link of every node of `partners` that designates `node`.
  // REQUIRES: `partners` holds the nodes on `node`'s chain of designators.
  static void emptyAll(N& node, NodeSlab<Partner>& partners) {
    for (Position at = node.firstDesignator; at != kNoPosition;) {
      PartnerNode& partner = partners[at];
      assert(partner.*RecordTraits<Partner>::kLink == &node);
      at = partner.nextDesignator;
      partner.*RecordTraits<Partner>::kLink = nullptr;
      partner.prevDesignator = kNoPosition;
      partner.nextDesignator = kNoPosition;
    }
    node.firstDesignator = kNoPosition;
  }
};

}  // namespace registry_internal

template <typename Record>
class Registry {
  using Traits = RecordTraits<Record>;
  using Partner = typename Traits::Partner;
  using Node = registry_internal::Node<Record>;
  using PartnerNode = registry_internal::Node<Partner>;
  using Nodes = registry_internal::NodeSlab<Record>;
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
    Walk(const Nodes& nodes, Position at) : nodes_(&nodes), at_(at) {}
    reference operator*() const { return (*nodes_)[at_]; }
    pointer operator->() const { return &(*nodes_)[at_]; }
    Walk& operator++() {
      at_ = (*nodes_)[at_].*kNewer;
      return *this;
    }
    Walk operator++(int) {
      Walk before = *this;
      ++*this;
      return before;
    }
    // Every walk past its last node is the end.
    bool operator==(const Walk& other) const { return at_ == other.at_; }

   private:
    const Nodes* nodes_ = nullptr;
    Position at_ = kNoPosition;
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

  // The partner registry reaches this one's nodes to empty their links.
  template <typename>
  friend class Registry;

 public:
  using Iterator = Walk<&Node::newer>;

  explicit Registry(const TabulationHash& hash) : index_(hash) {}
  explicit Registry(TabulationHash (*draw)()) : index_(draw) {}
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry() {
    for (Position at = order_.oldest; at != kNoPosition;) {
      const Position newer = nodes_[at].newer;
      nodes_.erase(at);
      at = newer;
    }
  }

  // Appends a record built from `args`, its link empty. Returns false, with
  // the registry exactly as it was, if there is no memory for it.
  template <typename... Args>
  bool append(Args&&... args) {
    Position added = kNoPosition;
    try {
      added = nodes_.emplace(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
      return false;
    }
    Node& node = nodes_[added];
    node.*Traits::kLink = nullptr;
    Position newest = kNoPosition;
    try {
      newest = index_.insert(node.*Traits::kKey, added, keyAt());
    } catch (const std::bad_alloc&) {
      nodes_.erase(added);
      return false;
    }
    // Nothing below can fail.
    if (newest != kNoPosition) {
      Node& newestNode = nodes_[newest];
      node.nextWithKey = newestNode.nextWithKey;
      newestNode.nextWithKey = added;
    } else {
      node.nextWithKey = added;
    }
    order_.pushNewest(nodes_, added, node);
    if constexpr (Traits::kKinds > 0) {
      kinds_[kindOf(node)].pushNewest(nodes_, added, node);
    }
    ++count_;
    return true;
  }

  std::size_t count() const { return count_; }

  // The records from first to last, in creation order.
  Iterator begin() const { return Iterator(nodes_, order_.oldest); }
  Iterator end() const { return Iterator(); }

  // The records of kind `kind`, below Traits::kKinds, in creation order.
  auto ofKind(std::size_t kind) const requires(Traits::kKinds > 0) {
    assert(kind < Traits::kKinds);
    using KindIterator = Walk<&Node::newerOfKind>;
    return Range<KindIterator>(KindIterator(nodes_, kinds_[kind].oldest));
  }

  // The first record, in creation order, whose key is `key`, or null.
  Record* findFirst(int key) {
    const Position first = firstWithKey(key);
    return first != kNoPosition ? &nodes_[first] : nullptr;
  }
  const Record* findFirst(int key) const {
    const Position first = firstWithKey(key);
    return first != kNoPosition ? &nodes_[first] : nullptr;
  }

  // Makes `record`'s link designate `partner`; `partner`'s own link is left
  // as it is.
  // REQUIRES: `record` is in this registry (checked, where checks are on)
  // and `partner` in the partner registry.
  void link(Record& record, Partner& partner) {
    assert(holds(record));
    Node& node = static_cast<Node&>(record);
    Designators::join(nodes_, positionOf(node), node,
                      static_cast<PartnerNode&>(partner));
  }

  // Empties `record`'s link.
  // REQUIRES: `record` is in this registry (checked, where checks are on).
  void unlink(Record& record) {
    assert(holds(record));
    Designators::leave(nodes_, static_cast<Node&>(record));
  }

  // Removes the first record whose key is `key`, after emptying every link
  // in `partners` that designates it. Returns whether there was one.
  // REQUIRES: `partners` is the registry whose records this one's designate
  // (checked, where checks are on, at each link it empties).
  bool removeFirst(int key, Registry<Partner>& partners) {
    // The key leaves the index with the last record that has it.
    const Position newest = index_.erase(key, keyAt(), [this](Position at) {
      return nodes_[at].nextWithKey == at;
    });
    if (newest == kNoPosition) return false;
    Node& newestNode = nodes_[newest];
    const Position first = newestNode.nextWithKey;
    Node& node = nodes_[first];
    if (first != newest) newestNode.nextWithKey = node.nextWithKey;
    Designators::emptyAll(node, partners.nodes_);
    Designators::leave(nodes_, node);
    order_.erase(nodes_, node);
    if constexpr (Traits::kKinds > 0) kinds_[kindOf(node)].erase(nodes_, node);
    --count_;
    nodes_.erase(first);
    return true;
  }

 private:
  using Order = registry_internal::List<&Node::older, &Node::newer>;

  static std::size_t kindOf(const Node& node) { return Traits::kKind(node); }

  // Whether `record` is one of this registry's, for checks.
  bool holds(const Record& record) const {
    const auto& node = static_cast<const Node&>(record);
    const Position at = nodes_.find(&node);
    return at != kNoPosition && at == positionOf(node);
  }
  // A node's position. A node keeps none of its own, which would cost every
  // record four bytes: its older neighbour's link to it holds it, or for the
  // oldest the list's end.
  Position positionOf(const Node& node) const {
    if (node.older != kNoPosition) return nodes_[node.older].newer;
    return order_.oldest;
  }

  // What the index reads a record's key with.
  auto keyAt() const {
    return [&nodes = nodes_](Position at) -> const int& {
      return nodes[at].*Traits::kKey;
    };
  }

  Position firstWithKey(int key) const {
    const Position newest = index_.find(key, keyAt());
    return newest != kNoPosition ? nodes_[newest].nextWithKey : kNoPosition;
  }

  Nodes nodes_;
  Order order_;
  [[no_unique_address]] registry_internal::KindLists<Node, Traits::kKinds>
      kinds_;
  std::size_t count_ = 0;
  KeyIndex index_;
};

#endif  // REGISTRY_H_
