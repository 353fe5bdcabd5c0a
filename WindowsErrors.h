#ifndef WINDOWS_ERRORS_H_
#define WINDOWS_ERRORS_H_

#include <windows.h>

#include <cerrno>
#include <cstddef>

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

// Makes `write` take all `count` units at `from`: false, with the errno in
// `error`, if a call fails, or takes nothing, which would repeat for ever.
template <typename Unit, typename Write>
bool writeEvery(const Unit* from, std::size_t count, int& error, Write write) {
  while (count > 0) {
    const DWORD part = count < MAXDWORD ? static_cast<DWORD>(count) : MAXDWORD;
    DWORD wrote = 0;
    if (write(from, part, &wrote) == 0) {
      error = errnoOf(GetLastError());
      return false;
    }
    if (wrote == 0) {
      error = EIO;
      return false;
    }
    from += wrote;
    count -= wrote;
  }
  return true;
}

#endif  // WINDOWS_ERRORS_H_
