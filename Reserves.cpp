#include "Reserves.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "SystemCalls.h"

namespace {

// Six times what the deepest call was measured to use, reporting an error.
constexpr std::size_t kStackReserve = 65536;
// Room for the exceptions in flight at once, a few hundred bytes each.
constexpr std::size_t kMemoryReserve = 16384;
// Freed memory alone may go straight back to the system, as glibc's malloc
// returns a block above its mmap threshold, and the throw's small
// allocation then needs the heap to grow: by the request and 128 KiB of
// padding, or by 1 MiB mapped where it cannot grow in place. Address space
// given back makes that room under a limit of address space, however the
// allocator keeps what it frees.
constexpr std::size_t kAddressSpaceReserve = 2 << 20;

constexpr const char* kCannotStart =
    "vehicle-register: not enough memory to start\n";

void* memoryBlock = nullptr;
void* addressSpace = nullptr;

[[gnu::noinline]] void touchStack() {
  std::array<char, kStackReserve> reserve;
  // Written through a volatile pointer, so that the compiler lays out the
  // whole of it and writes a byte of each page.
  static char* volatile page = nullptr;
  page = reserve.data();
  for (std::size_t at = 0; at < reserve.size(); at += 4096) page[at] = 0;
  page = nullptr;
}

// The new-handler: operator new calls it when memory has run out.
void giveUpMemoryReserves() {
  std::free(memoryBlock);
  memoryBlock = nullptr;
  if (addressSpace != nullptr) {
    system_calls::releaseAddressSpace(addressSpace, kAddressSpaceReserve);
    addressSpace = nullptr;
  }
  throw std::bad_alloc();
}

}  // namespace

bool Reserves::takeAtStart() {
  system_calls::growStack(touchStack, kCannotStart);
  renew();
  if (memoryBlock == nullptr || addressSpace == nullptr) {
    (void)std::fputs(kCannotStart, stderr);
    return false;
  }
  (void)std::set_new_handler(giveUpMemoryReserves);
  return true;
}

void Reserves::renew() {
  if (memoryBlock == nullptr) memoryBlock = std::malloc(kMemoryReserve);
  if (addressSpace == nullptr) {
    addressSpace = system_calls::reserveAddressSpace(kAddressSpaceReserve);
  }
}
