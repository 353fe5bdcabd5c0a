#ifndef TESTS_ENTRY_INDEX_H_
#define TESTS_ENTRY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KeyIndex.h"
#include "Position.h"
#include "TabulationHash.h"

// The simplest records a key index can hold, keys at their places in a
// vector, for tests of the index.
namespace entry_index {

// Keys, and an index that enters each key appended at its place.
struct Entries {
  explicit Entries(const TabulationHash& hash) : index(hash) {}

  // What the index reads a key with, counting each time it is asked.
  auto keyAt() const {
    return [this](Position at) -> const int& {
      ++reads;
      return keys[at];
    };
  }

  // Appends `key` and enters it, returning what the index displaced.
  Position add(int key) {
    keys.push_back(key);
    return index.insert(key, static_cast<Position>(keys.size() - 1), keyAt());
  }
  Position find(int key) const { return index.find(key, keyAt()); }
  // Removes `key`, returning the position it had.
  Position erase(int key) {
    return index.erase(key, keyAt(), [](Position) { return true; });
  }

  // The mean number of slots a search for each key looks at.
  double meanProbes() const {
    double probes = 0;
    for (const int key : keys) {
      probes += static_cast<double>(index.probes(key, keyAt()));
    }
    return probes / static_cast<double>(keys.size());
  }

  std::vector<int> keys;
  KeyIndex index;
  // How many keys the index has asked for, to read or to fetch early: a
  // measure of its work that no load on the machine can sway.
  mutable long reads = 0;
};

}  // namespace entry_index

#endif  // TESTS_ENTRY_INDEX_H_
