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

constexpr const char* kCannotStart =
    "vehicle-register: not enough memory to start\n";

void* memoryBlock = nullptr;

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
void giveUpMemoryBlock() {
  std::free(memoryBlock);
  memoryBlock = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool Reserves::takeAtStart() {
  system_calls::growStack(touchStack, kCannotStart);
  renew();
  if (memoryBlock == nullptr) {
    (void)std::fputs(kCannotStart, stderr);
    return false;
  }
  (void)std::set_new_handler(giveUpMemoryBlock);
  return true;
}

void Reserves::renew() {
  if (memoryBlock == nullptr) memoryBlock = std::malloc(kMemoryReserve);
}
