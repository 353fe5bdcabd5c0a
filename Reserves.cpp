#include "Reserves.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>

namespace {

// Four times what the deepest call was measured to use.
constexpr std::size_t kStackReserve = 65536;
// Room for the exceptions in flight at once, a few hundred bytes each.
constexpr std::size_t kMemoryReserve = 16384;

constexpr std::string_view kCannotStart =
    "vehicle-register: not enough memory to start\n";

void* memoryBlock = nullptr;

void sayCannotStart() {
  (void)!write(STDERR_FILENO, kCannotStart.data(), kCannotStart.size());
}

// A stack that cannot grow faults; on a stack of its own, this ends the
// program as the text says instead.
void onStackFault(int /*signo*/) {
  sayCannotStart();
  _exit(1);
}

[[gnu::noinline]] void touchStack() {
  std::array<char, kStackReserve> reserve;
  // Written through a volatile pointer, so that the compiler lays out the
  // whole of it and writes a byte of each page.
  static char* volatile page = nullptr;
  page = reserve.data();
  for (std::size_t at = 0; at < reserve.size(); at += 4096) page[at] = 0;
  page = nullptr;
}

// Grows the stack while a fault can still be answered: the pages stay
// mapped once touched, so the calls that reach as deep later cannot fault.
void takeStack() {
  alignas(16) static std::array<char, 32768> faultStack;
  stack_t alternate = {};
  alternate.ss_sp = faultStack.data();
  alternate.ss_size = faultStack.size();
  stack_t savedStack = {};
  struct sigaction onFault = {};
  onFault.sa_handler = onStackFault;
  onFault.sa_flags = SA_ONSTACK;
  struct sigaction savedAction = {};
  const bool guarded = sigaltstack(&alternate, &savedStack) == 0 &&
                       sigaction(SIGSEGV, &onFault, &savedAction) == 0;
  touchStack();
  if (guarded) {
    (void)sigaction(SIGSEGV, &savedAction, nullptr);
    (void)sigaltstack(&savedStack, nullptr);
  }
}

// The new-handler: operator new calls it when memory has run out.
void giveUpMemoryBlock() {
  std::free(memoryBlock);
  memoryBlock = nullptr;
  throw std::bad_alloc();
}

}  // namespace

bool Reserves::takeAtStart() {
  takeStack();
  renew();
  if (memoryBlock == nullptr) {
    sayCannotStart();
    return false;
  }
  (void)std::set_new_handler(giveUpMemoryBlock);
  return true;
}

void Reserves::renew() {
  if (memoryBlock == nullptr) memoryBlock = std::malloc(kMemoryReserve);
}
