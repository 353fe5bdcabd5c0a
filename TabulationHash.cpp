#include "TabulationHash.h"

#include <chrono>
#include <cstdint>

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

// Mixes into each word one of a sequence seeded by the clock, an address and
// a count of the draws, which differs from draw to draw and from run to run:
// without a source of randomness it still keeps input written in advance
// from knowing the words, if not from guessing them.
void mixClock(TabulationHash::Words& words) {
  static std::uint64_t draws = 0;
  const int onStack = 0;
  std::uint64_t state =
      static_cast<std::uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<std::uintptr_t>(&onStack) ^
      (++draws * 0xD1B54A32D192ED03ULL);
  for (auto& table : words) {
    for (std::uint64_t& word : table) word ^= splitMix64(state);
  }
}

// What `system`'s source gives, if there is one, mixed with the clock: a
// source that fails leaves the words as they were, and one that lies may
// leave them all zero.
void draw(TabulationHash::Words& words, SystemCalls* system) {
  if (system != nullptr) (void)system->randomBytes(words.data(), sizeof words);
  mixClock(words);
}

}  // namespace

// Each fills the words in place, as a program's run draws them before main,
// on a stack whose limit may be small.
TabulationHash TabulationHash::random(SystemCalls& system) {
  TabulationHash hash;
  hash.system_ = &system;
  draw(hash.words_, hash.system_);
  return hash;
}

void TabulationHash::redraw() { draw(words_, system_); }

TabulationHash TabulationHash::fromClock() {
  TabulationHash hash;
  mixClock(hash.words_);
  return hash;
}

TabulationHash TabulationHash::fromSeed(std::uint64_t seed) {
  TabulationHash hash;
  fill(hash.words_, [&seed] { return splitMix64(seed); });
  return hash;
}
