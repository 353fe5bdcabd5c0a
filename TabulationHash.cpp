#include "TabulationHash.h"

#include <chrono>
#include <cstdint>

#include "SystemCalls.h"

namespace {

// SplitMix64: a full-period sequence of well-mixed words from any seed.
std::uint64_t splitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

template <typename NextWord>
void fill(TabulationHash::Words& words, NextWord next) {
  for (auto& table : words) {
    for (std::uint64_t& word : table) word = next();
  }
}

// Without a source of randomness, a seed that differs from run to run still
// keeps input written in advance from knowing the words, if not from
// guessing them.
void fillFromClock(TabulationHash::Words& words) {
  const int onStack = 0;
  std::uint64_t state =
      static_cast<std::uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<std::uintptr_t>(&onStack);
  fill(words, [&state] { return splitMix64(state); });
}

}  // namespace

// Each fills the words in place, as a program's run draws them before main,
// on a stack whose limit may be small.
TabulationHash TabulationHash::random() {
  TabulationHash hash;
  if (!system_calls::randomBytes(hash.words_.data(), sizeof hash.words_)) {
    fillFromClock(hash.words_);
  }
  return hash;
}

TabulationHash TabulationHash::fromClock() {
  TabulationHash hash;
  fillFromClock(hash.words_);
  return hash;
}

TabulationHash TabulationHash::fromSeed(std::uint64_t seed) {
  TabulationHash hash;
  fill(hash.words_, [&seed] { return splitMix64(seed); });
  return hash;
}
