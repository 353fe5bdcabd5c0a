// An operator new that fails when told to, linked into a test build of the
// program. The setting VR_FAILING_NEW, read by this build alone, says which
// allocations throw std::bad_alloc: "N" the Nth only, "N+" the Nth and every
// one after it, counting from 1. "count" fails none and writes the number of
// allocations made to standard error at exit.
//
// At exit this build also writes to standard error how many allocations
// were never freed, if any.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Setting {
  unsigned long first = 0;  // 0: none fails
  bool onwards = false;
  bool count = false;
};

Setting readSetting() {
  Setting setting;
  const char* text = std::getenv("VR_FAILING_NEW");
  if (text == nullptr) return setting;
  if (std::strcmp(text, "count") == 0) {
    setting.count = true;
    return setting;
  }
  char* end = nullptr;
  setting.first = std::strtoul(text, &end, 10);
  setting.onwards = *end == '+';
  return setting;
}

unsigned long allocations = 0;
long live = 0;

bool failsNow() {
  // Read at the first allocation, which may come before main.
  static const Setting setting = readSetting();
  ++allocations;
  if (setting.first == 0) return false;
  return setting.onwards ? allocations >= setting.first
                         : allocations == setting.first;
}

// Made before every other static object and so destroyed after them all,
// the registries included, on every system: a destructor function runs
// before them on Windows.
struct ReportAtExit {
  ReportAtExit() = default;
  ReportAtExit(const ReportAtExit&) = delete;
  ReportAtExit& operator=(const ReportAtExit&) = delete;
  ~ReportAtExit() {
    if (readSetting().count) {
      (void)std::fprintf(stderr, "allocations: %lu\n", allocations);
    }
    if (live != 0) {
      (void)std::fprintf(stderr, "%ld allocations never freed\n", live);
    }
  }
};

__attribute__((init_priority(101))) ReportAtExit reportAtExit;

}  // namespace

void* operator new(std::size_t size) {
  if (failsNow()) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++live;
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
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
