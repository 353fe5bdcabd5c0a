#include "TabulationHash.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/random.h>
#elif defined(__APPLE__)
#include <sys/random.h>
#else
#include <unistd.h>
#endif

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

// Fills `size` bytes from the system's random source, opening no file:
// getrandom(2) on Linux, which takes the whole at once, and getentropy(3)
// elsewhere, which takes 256 bytes a call. False if there is no source.
bool fromSystem(void* to, std::size_t size) {
  auto* at = static_cast<unsigned char*>(to);
#if defined(__linux__)
  while (size > 0) {
    const ssize_t got = getrandom(at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
#else
  for (constexpr std::size_t kMost = 256; size > 0;) {
    const std::size_t part = size < kMost ? size : kMost;
    if (getentropy(at, part) != 0) return false;
    at += part;
    size -= part;
  }
#endif
  return true;
}

}  // namespace

TabulationHash TabulationHash::random() {
  Words words{};
  if (fromSystem(words.data(), sizeof words)) return TabulationHash(words);
  return fromClock();
}

// Without a source of randomness, a seed that differs from run to run still
// keeps input written in advance from knowing the words, if not from
// guessing them.
TabulationHash TabulationHash::fromClock() {
  const int onStack = 0;
  std::uint64_t state =
      static_cast<std::uint64_t>(
          std::chrono::steady_clock::now().time_since_epoch().count()) ^
      reinterpret_cast<std::uintptr_t>(&onStack);
  return TabulationHash(fill([&state] { return splitMix64(state); }));
}

TabulationHash TabulationHash::fromSeed(std::uint64_t seed) {
  return TabulationHash(fill([&seed] { return splitMix64(seed); }));
}
