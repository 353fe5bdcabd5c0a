#ifndef TESTS_ENTRY_INDEX_H_
#define TESTS_ENTRY_INDEX_H_

#include <vector>

#include "KeyIndex.h"

// The smallest node a key index can hold, for tests of the index and of
// the hash it places keys with.
namespace entry_index {

struct Entry {
  int key;
};

struct KeyOfEntry {
  int operator()(const Entry& entry) const { return entry.key; }
};

using Index = KeyIndex<Entry, KeyOfEntry>;

// The mean number of slots a search for one of `entries` looks at.
inline double meanProbes(const Index& index,
                         const std::vector<Entry>& entries) {
  double probes = 0;
  for (const Entry& entry : entries) {
    probes += static_cast<double>(index.probes(entry.key));
  }
  return probes / static_cast<double>(entries.size());
}

}  // namespace entry_index

#endif  // TESTS_ENTRY_INDEX_H_
