#ifndef CALL_RETRIES_H_
#define CALL_RETRIES_H_

#include <cerrno>
#include <cstddef>

// The loops around system calls that may be interrupted, not ready, or take
// part of a write: a read made again while it is interrupted or not ready
// (what it then gives is handed over, however short), and a write made
// whole. The POSIX side
// reads and writes through them; the Windows side writes through the second
// (WindowsCalls.h). Tests script what the calls say.
//
// `call(at, size, error)` makes one call: the count it moved, or -1 with the
// errno in `error`. `wait(error)` waits until the descriptor is ready again,
// or gives false with the errno of its own failure in `error`.

inline bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// At most `size` bytes once some have arrived: the count read, or 0 at the
// end of input, or -1 with the errno in `error`. An interrupted call is
// made again; one that would block waits first.
template <typename Read, typename Wait>
long readRetrying(char* to, std::size_t size, int& error, Read call,
                  Wait wait) {
  for (;;) {
    int failure = 0;
    const long got = call(to, size, failure);
    if (got >= 0) return got;
    if (failure == EINTR || (wouldBlock(failure) && wait(failure))) continue;
    error = failure;
    return -1;
  }
}

// All `size` units (bytes, or a console's UTF-16 units), call after call as
// each takes part; false with the errno in `error` if a call fails, or EIO
// if one takes nothing, which would repeat for ever.
template <typename Unit, typename Write, typename Wait>
bool writeRetrying(const Unit* from, std::size_t size, int& error, Write call,
                   Wait wait) {
  while (size > 0) {
    int failure = 0;
    const long wrote = call(from, size, failure);
    if (wrote > 0) {
      from += wrote;
      size -= static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 &&
        (failure == EINTR || (wouldBlock(failure) && wait(failure)))) {
      continue;
    }
    error = failure != 0 ? failure : EIO;
    return false;
  }
  return true;
}

#endif  // CALL_RETRIES_H_
