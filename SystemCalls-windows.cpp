#include "SystemCalls.h"

// windows.h first, as bcrypt.h uses its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>

namespace system_calls {
namespace {

// The most a single _read or _write is asked to move.
constexpr std::size_t kMostPerCall = INT_MAX;

// A block with each LF written as CRLF, so that it goes out in one call.
std::array<char, 2 * 65536> translated;

// The errno for what Windows says of a failed write. The C runtime's own
// _write is not used for output: it calls a pipe whose reader has gone
// "invalid argument", and under wine at times loses the reason altogether.
int errnoOf(DWORD error) {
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

// Whether standard input is a file or a pipe, whose CR LF pairs readSome
// folds to LF; and whether a CR that ended the last block read is held
// back until the next byte says what it is.
bool foldLineEnds = false;
bool heldReturn = false;

// Folds each CR LF in the `size` bytes at `text` to LF, in place, and
// returns the bytes left. A CR at the end stays.
std::size_t foldedLineEnds(char* text, std::size_t size) {
  std::size_t made = 0;
  for (std::size_t at = 0; at < size; ++at) {
    if (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n') continue;
    text[made++] = text[at];
  }
  return made;
}

bool writeRaw(int fd, const char* from, std::size_t size, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    error = EBADF;
    return false;
  }
  while (size > 0) {
    const DWORD part = size < MAXDWORD ? static_cast<DWORD>(size) : MAXDWORD;
    DWORD wrote = 0;
    if (WriteFile(handle, from, part, &wrote, nullptr) == 0) {
      error = errnoOf(GetLastError());
      return false;
    }
    if (wrote == 0) {
      error = EIO;
      return false;
    }
    from += wrote;
    size -= wrote;
  }
  return true;
}

}  // namespace

bool standardOutputWantsLines() {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A console is read in text mode, where Ctrl-Z at the start of a line, then
// Enter, ends the input. A file or a pipe is read in binary mode, so that
// every byte reaches the program, a Ctrl-Z byte included, and readSome
// folds each CR LF to LF itself.
void prepare(int input, int output) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(input));
  DWORD mode = 0;
  const bool console =
      handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
  (void)_setmode(input, console ? _O_TEXT : _O_BINARY);
  foldLineEnds = !console;
  (void)_setmode(output, _O_BINARY);
}

// Windows pipes and consoles do not report "not ready", and the C runtime
// retries nothing a signal could interrupt, so one call is all it takes;
// a block that ends in a CR takes one more, for the byte that decides it.
long readSome(int fd, char* to, std::size_t size, int& error) {
  const std::size_t part = size < kMostPerCall ? size : kMostPerCall;
  if (!foldLineEnds) {
    const int got = _read(fd, to, static_cast<unsigned>(part));
    if (got < 0) error = errno;
    return got;
  }
  std::size_t made = 0;
  if (heldReturn) {
    to[made++] = '\r';
    heldReturn = false;
  }
  for (;;) {
    const int got = _read(fd, to + made, static_cast<unsigned>(part - made));
    if (got < 0) {
      error = errno;
      return -1;
    }
    if (got == 0) return static_cast<long>(made);
    made = foldedLineEnds(to, made + static_cast<std::size_t>(got));
    if (to[made - 1] != '\r') return static_cast<long>(made);
    // A CR read last may yet be the start of a CR LF.
    heldReturn = true;
    if (--made > 0) return static_cast<long>(made);
    heldReturn = false;
    to[made++] = '\r';
  }
}

bool writeAll(int fd, const char* from, std::size_t size, int& error) {
  while (size > 0) {
    std::size_t used = 0;
    std::size_t made = 0;
    while (used < size && made + 2 <= translated.size()) {
      if (from[used] == '\n') translated[made++] = '\r';
      translated[made++] = from[used++];
    }
    if (!writeRaw(fd, translated.data(), made, error)) return false;
    from += used;
    size -= used;
  }
  return true;
}

bool randomBytes(void* to, std::size_t size) {
  auto* at = static_cast<unsigned char*>(to);
  while (size > 0) {
    const ULONG part = size < ULONG_MAX ? static_cast<ULONG>(size) : ULONG_MAX;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, at, part,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      return false;
    }
    at += part;
    size -= part;
  }
  return true;
}

void* reserveAddressSpace(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
}

void releaseAddressSpace(void* reserved, std::size_t /*size*/) {
  (void)VirtualFree(reserved, 0, MEM_RELEASE);
}

// The stack of Windows' main thread is reserved when the program is loaded
// and committed a page at a time as it grows.
void growStack(void (*grow)(), const char* /*message*/) { grow(); }

}  // namespace system_calls
