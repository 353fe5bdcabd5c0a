#include "RandomBytes.h"

#include <sys/random.h>
#include <sys/types.h>

#include <cerrno>

// getrandom(2), on Linux, takes a draw of any size in one call, though a
// signal may cut one of more than 256 bytes short. A source interrupted call
// after call counts as failing, so that the program starts all the same.
bool drawRandomBytes(unsigned char* to, std::size_t size) {
  constexpr int kMostInterruptions = 16;
  for (int interruptions = 0; size > 0;) {
    const ssize_t got = getrandom(to, size, 0);
    if (got < 0 && errno == EINTR && ++interruptions < kMostInterruptions) {
      continue;
    }
    if (got <= 0 || static_cast<std::size_t>(got) > size) return false;
    to += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}
