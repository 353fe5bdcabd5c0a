#ifndef WINDOWS_CALLS_H_
#define WINDOWS_CALLS_H_

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstddef>

#include "CallRetries.h"

// What the Windows side's calls share: the handle beneath a C runtime
// descriptor, the errno of a failed call, and a write made whole.

// The handle of `fd`, a C runtime descriptor, or INVALID_HANDLE_VALUE.
inline HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The errno for what Windows says of a failed call. The C runtime's own
// _write is not used for output: it calls a pipe whose reader has gone
// "invalid argument", and under wine at times loses the reason altogether.
inline int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

// Makes `write`, a call such as WriteFile, take all `count` units at
// `from`: false, with the errno in `error`, if a call fails, or takes
// nothing (see CallRetries.h). Nothing waits: a file, a console and a
// pipe in blocking mode take some of every write, and a pipe in PIPE_NOWAIT
// mode takes at once what fits, nothing when it is full, which ends the
// write as an error.
template <typename Unit, typename Write>
bool writeEvery(const Unit* from, std::size_t count, int& error, Write write) {
  return writeRetrying(
      from, count, error,
      [&write](const Unit* at, std::size_t size, int& failure) {
        const DWORD part =
            size < LONG_MAX ? static_cast<DWORD>(size) : DWORD{LONG_MAX};
        DWORD wrote = 0;
        if (write(at, part, &wrote) == 0) {
          failure = errnoOf(GetLastError());
          return -1L;
        }
        return static_cast<long>(wrote);
      },
      [](int& /*failure*/) { return false; });
}

#endif  // WINDOWS_CALLS_H_
