#ifndef SLAB_H_
#define SLAB_H_

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Position.h"

// Slots for values of one type, in blocks of kBlockSlots that are allocated
// as they are needed and kept until the slab goes, so that values share
// blocks instead of each having an allocation of its own. A value is reached
// by its position, a 32-bit number, and stays at one address from emplace
// to erase. Erase frees its slot for the next emplace, which fills the slot
// freed last before it takes one never used.
//
// The slab does not know which of its slots hold values: whoever emplaced a
// value erases it, at the latest before the slab is destroyed.
template <typename T>
class Slab {
 public:
  static constexpr Position kBlockSlots = 256;

  Slab() = default;
  Slab(const Slab&) = delete;
  Slab& operator=(const Slab&) = delete;

  // Builds a value from `args` in a free slot and returns its position.
  // Throws std::bad_alloc if a new block is needed and cannot be had, or
  // every position is taken, and whatever building the value throws; the
  // slab then holds the values it held.
  template <typename... Args>
  Position emplace(Args&&... args) {
    const bool reused = free_ != kNoPosition;
    Position at = free_;
    if (!reused) {
      if (end_ == kNoPosition) throw std::bad_alloc();
      if (end_ == blocks_.size() * kBlockSlots) addBlock();
      at = end_;
    }
    Slot& slot = slotAt(at);
    const Position nextFree = reused ? slot.nextFree : kNoPosition;
    try {
      std::construct_at(&slot.value, std::forward<Args>(args)...);
    } catch (...) {
      // A value that failed to be built may have written over the link.
      if (reused) slot.nextFree = nextFree;
      throw;
    }
    if (reused) {
      free_ = nextFree;
    } else {
      ++end_;
    }
    return at;
  }

  // Destroys the value at `at` and frees its slot.
  // REQUIRES: `at` holds a value.
  void erase(Position at) {
    assert(at < end_);
    Slot& slot = slotAt(at);
    std::destroy_at(&slot.value);
    slot.nextFree = free_;
    free_ = at;
  }

  // The value at `at`.
  // REQUIRES: `at` holds a value.
  T& operator[](Position at) {
    assert(at < end_);
    return slotAt(at).value;
  }
  const T& operator[](Position at) const {
    assert(at < end_);
    return slotAt(at).value;
  }

  // The position of the slot that `value` is in, or kNoPosition if it is in
  // none of the slab's; it takes a step for each block, for checks.
  Position find(const T* value) const {
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
      const T* first = &blocks_[block][0].value;
      // std::less orders pointers into different blocks too.
      if (!std::less<>()(value, first) &&
          std::less<>()(value, first + kBlockSlots)) {
        return static_cast<Position>(block * kBlockSlots +
                                     static_cast<std::size_t>(value - first));
      }
    }
    return kNoPosition;
  }

 private:
  // A slot holds a value, or while it is free, the position of the slot
  // freed before it.
  union Slot {
    Slot() {}
    ~Slot() {}
    T value;
    Position nextFree;
  };

  Slot& slotAt(Position at) {
    return blocks_[at / kBlockSlots][at % kBlockSlots];
  }
  const Slot& slotAt(Position at) const {
    return blocks_[at / kBlockSlots][at % kBlockSlots];
  }

  void addBlock() {
    auto block = std::make_unique<Slot[]>(kBlockSlots);
    blocks_.push_back(std::move(block));
  }

  std::vector<std::unique_ptr<Slot[]>> blocks_;
  // The first position never used; every position below it is in a value
  // or on the list of free slots.
  Position end_ = 0;
  // The slot freed last, or kNoPosition.
  Position free_ = kNoPosition;
};

#endif  // SLAB_H_
