#include "Reserves.h"

#include <array>
#include <cstddef>
#include <cstdio>

namespace {

// The stack the start takes: room for the deepest call, which is the report
// of an error, and a margin.
constexpr std::size_t kStackReserve = 65536;
// The room the start must find. Under a limit that leaves less, the runtime
// may have been refused its store for raising std::bad_alloc (libstdc++
// takes about 70 KiB of it): with a probe of 64 KiB, runs at the smallest
// limits ended on SIGABRT at their first refusal, and so did runs under a
// data limit while the room tried was room no write could use, which that
// limit does not count. 2 MiB leaves room to spare for the allocator's
// padding and other runtimes' stores.
constexpr std::size_t kRoom = 2 << 20;

constexpr const char* kCannotStart =
    "vehicle-register: not enough memory to start\n";

[[gnu::noinline]] void touchStack() {
  std::array<char, kStackReserve> reserve;
  // Written through a volatile pointer, so that the compiler lays out the
  // whole of it and writes a byte of each page.
  static char* volatile page = nullptr;
  page = reserve.data();
  for (std::size_t at = 0; at < reserve.size(); at += 4096) page[at] = 0;
  page = nullptr;
}

}  // namespace

bool Reserves::takeAtStart(SystemCalls& system) {
  void* room = system.growStack(touchStack) ? system.takeRoom(kRoom) : nullptr;
  if (room == nullptr) {
    (void)std::fputs(kCannotStart, stderr);
    return false;
  }
  system.giveBackRoom(room, kRoom);
  return true;
}
