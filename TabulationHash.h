#ifndef TABULATION_HASH_H_
#define TABULATION_HASH_H_

#include <array>
#include <cstdint>

#include "SystemCalls.h"

// Simple tabulation hashing of 32-bit keys: each of a key's four bytes
// selects a word from its own table of 256, and the hash is the XOR of the
// four words. With truly random words, linear probing on these hashes takes
// a constant expected number of probes for any set of keys (Patrascu and
// Thorup, "The power of simple tabulation hashing", 2012), so a key set
// written without sight of the words cannot crowd an index.
class TabulationHash {
 public:
  using Words = std::array<std::array<std::uint64_t, 256>, 4>;

  explicit TabulationHash(const Words& words) : words_(words) {}

  // Words drawn from `system`'s random source for a program's run, each
  // mixed with one of fromClock()'s, so that they are neither constant nor
  // known from the source alone where it fails or lies. `system` must
  // outlive the hash and its copies, which draw from it again.
  static TabulationHash random(SystemCalls& system);
  // Words from a generator seeded by the clock and an address, which differ
  // from run to run but can be guessed.
  static TabulationHash fromClock();
  // The same words for the same seed every time, for tests.
  static TabulationHash fromSeed(std::uint64_t seed);

  const Words& words() const { return words_; }

  // Draws new words in place, as random() does, from the system the words
  // came from; for words from fromClock() or fromSeed(), from the clock.
  void redraw();

  std::uint64_t operator()(std::uint32_t key) const {
    return words_[0][key & 0xFF] ^ words_[1][(key >> 8) & 0xFF] ^
           words_[2][(key >> 16) & 0xFF] ^ words_[3][key >> 24];
  }

 private:
  TabulationHash() = default;

  Words words_{};
  SystemCalls* system_ = nullptr;
};

#endif  // TABULATION_HASH_H_
