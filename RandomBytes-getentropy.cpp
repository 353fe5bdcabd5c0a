#include "RandomBytes.h"

// macOS's <sys/random.h> declares getentropy with what <unistd.h> brings.
// clang-format off
#include <unistd.h>
#include <sys/random.h>
// clang-format on

// getentropy(3) takes at most 256 bytes a call.
bool drawRandomBytes(unsigned char* to, std::size_t size) {
  for (constexpr std::size_t kMost = 256; size > 0;) {
    const std::size_t part = size < kMost ? size : kMost;
    if (getentropy(to, part) != 0) return false;
    to += part;
    size -= part;
  }
  return true;
}
