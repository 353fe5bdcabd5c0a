// An operator new that fails on a countdown and counts the bytes it holds,
// in a file of its own so that no caller is compiled where it can see both
// the allocation and the free.

#include "countdown_new.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

long allocationsBeforeFailure = -1;

namespace {

// Each block starts with its size, in room that keeps what follows aligned
// as malloc aligns it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t inUse = 0;

}  // namespace

std::size_t bytesInUse() { return inUse; }

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (size > SIZE_MAX - kHeader) throw std::bad_alloc();
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  inUse += size;
  return block + kHeader;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  unsigned char* start = static_cast<unsigned char*>(block) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, start, sizeof size);
  inUse -= size;
  std::free(start);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
  operator delete(block);
}

// The array forms go through the ones above, where a sanitizer's runtime
// would otherwise take them for itself.
void* operator new[](std::size_t size) { return operator new(size); }

void operator delete[](void* block) noexcept { operator delete(block); }

void operator delete[](void* block, std::size_t /*size*/) noexcept {
  operator delete(block);
}
