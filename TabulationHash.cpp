#include "TabulationHash.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

namespace {

// SplitMix64: a full-period sequence of well-mixed words from any seed.
std::uint64_t splitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

template <typename NextWord>
TabulationHash::Words fill(NextWord next) {
  TabulationHash::Words words{};
  for (auto& table : words) {
    for (std::uint64_t& word : table) word = next();
  }
  return words;
}

}  // namespace

TabulationHash TabulationHash::random() {
  try {
    std::random_device device;
    static_assert(sizeof(std::random_device::result_type) == 4);
    return TabulationHash(fill([&device] {
      const std::uint64_t high = device();
      return high << 32 | device();
    }));
  } catch (const std::exception&) {
    // No source of randomness: a seed that differs from run to run still
    // keeps input written in advance from knowing the words, if not from
    // guessing them.
    const int onStack = 0;
    std::uint64_t state =
        static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&onStack);
    return TabulationHash(fill([&state] { return splitMix64(state); }));
  }
}

TabulationHash TabulationHash::fromSeed(std::uint64_t seed) {
  return TabulationHash(fill([&seed] { return splitMix64(seed); }));
}
