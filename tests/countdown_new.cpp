// An operator new that fails on a countdown, in a file of its own so that
// no caller is compiled where it can see both the allocation and the free.

#include "countdown_new.h"

#include <cstdlib>
#include <new>

long allocationsBeforeFailure = -1;

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}

// The array forms go through the ones above, where a sanitizer's runtime
// would otherwise take them for itself.
void* operator new[](std::size_t size) { return operator new(size); }

void operator delete[](void* block) noexcept { operator delete(block); }

void operator delete[](void* block, std::size_t /*size*/) noexcept {
  operator delete(block);
}
