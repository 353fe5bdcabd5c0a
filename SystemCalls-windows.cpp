#include "SystemCalls.h"

// windows.h first, as bcrypt.h uses its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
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

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The descriptors that prepare found to be consoles, which are read and
// written as UTF-16 and handed over as UTF-8; -1 where there is none.
int consoleInput = -1;
int consoleOutput = -1;

// Whether a CR that ended the last block read from a file or a pipe is held
// back until the next byte says what it is.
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

// The console's side. Text read is made UTF-8 in `typed` and handed over
// from there; a high surrogate that ended a read waits for its other half.
// Ctrl-Z ends the input where it is typed, with what came before it on its
// line, as the C runtime's text mode ends it.
constexpr DWORD kMostTypedPerRead = 8192;
std::array<char, 4 * kMostTypedPerRead> typed;
std::size_t typedFrom = 0;
std::size_t typedTo = 0;
wchar_t heldHighSurrogate = 0;
bool consoleEnded = false;

// Ctrl-C and Ctrl-Break at the console end the program at once with
// STATUS_CONTROL_C_EXIT, as the console's own handler does; the handler
// runs on a thread of its own, and `stopping`, set first, tells the read
// that Ctrl-C cut short to wait for it rather than take the read for the
// end of input.
HANDLE stopping = nullptr;

BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  (void)SetEvent(stopping);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// How long a read cut short waits for the handler: where Ctrl-C is
// ignored, no handler comes, and the read is made again.
constexpr DWORD kHandlerWait = 2000;

// Reads what the console has, as UTF-8 in `typed`. False, with the errno in
// `error`, if the read fails; at the end of input `typed` stays empty.
bool readConsole(HANDLE handle, int& error) {
  std::array<wchar_t, kMostTypedPerRead + 1> wide;
  std::size_t count = 0;
  if (heldHighSurrogate != 0) wide[count++] = heldHighSurrogate;
  heldHighSurrogate = 0;
  DWORD got = 0;
  // A read that succeeds leaves the last error as it was.
  SetLastError(ERROR_SUCCESS);
  if (ReadConsoleW(handle, wide.data() + count, kMostTypedPerRead, &got,
                   nullptr) == 0) {
    error = errnoOf(GetLastError());
    return false;
  }
  if (got == 0) {
    if (GetLastError() == ERROR_OPERATION_ABORTED) {
      if (WaitForSingleObject(stopping, kHandlerWait) == WAIT_OBJECT_0) {
        Sleep(INFINITE);
      }
      if (count > 0) heldHighSurrogate = wide[0];
      return true;
    }
    consoleEnded = true;
    return true;
  }
  count += got;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < count; ++at) {
    if (wide[at] == L'\x1a') {
      consoleEnded = true;
      break;
    }
    if (wide[at] == L'\r' && at + 1 < count && wide[at + 1] == L'\n') continue;
    wide[kept++] = wide[at];
  }
  if (!consoleEnded && kept > 0 && IS_HIGH_SURROGATE(wide[kept - 1])) {
    heldHighSurrogate = wide[--kept];
  }
  typedFrom = 0;
  typedTo =
      kept == 0
          ? 0
          : static_cast<std::size_t>(WideCharToMultiByte(
                CP_UTF8, 0, wide.data(), static_cast<int>(kept), typed.data(),
                static_cast<int>(typed.size()), nullptr, nullptr));
  return true;
}

// What goes to a console: UTF-8 made UTF-16, bytes that are not UTF-8 as
// the replacement character, each LF as CR LF. The bytes of a character
// that a write cuts short wait for the next.
constexpr std::size_t kMostShownPerWrite = 16384;
std::array<char, kMostShownPerWrite + 4> shown;
std::size_t heldBytes = 0;
std::array<wchar_t, kMostShownPerWrite + 4> shownWide;
std::array<wchar_t, 2 * (kMostShownPerWrite + 4)> shownLines;

// How many of the last bytes of `text` start a UTF-8 character that `size`
// cuts short; 0 if none does.
std::size_t cutCharacter(const char* text, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(text[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0   ? 4
                               : c >= 0xE0 ? 3
                               : c >= 0xC0 ? 2
                                           : 1;
    return length > back ? back : 0;
  }
  return 0;
}

bool writeConsole(HANDLE handle, const char* from, std::size_t size,
                  int& error) {
  while (size > 0) {
    const std::size_t part =
        size < kMostShownPerWrite ? size : kMostShownPerWrite;
    std::copy_n(from, part, shown.begin() + static_cast<long>(heldBytes));
    from += part;
    size -= part;
    const std::size_t whole = heldBytes + part;
    heldBytes = cutCharacter(shown.data(), whole);
    const int wide = MultiByteToWideChar(
        CP_UTF8, 0, shown.data(), static_cast<int>(whole - heldBytes),
        shownWide.data(), static_cast<int>(shownWide.size()));
    std::copy_n(shown.begin() + static_cast<long>(whole - heldBytes), heldBytes,
                shown.begin());
    std::size_t made = 0;
    for (int at = 0; at < wide; ++at) {
      const wchar_t c = shownWide[static_cast<std::size_t>(at)];
      if (c == L'\n') shownLines[made++] = L'\r';
      shownLines[made++] = c;
    }
    if (!writeEvery(shownLines.data(), made, error,
                    [handle](const wchar_t* lines, DWORD count, DWORD* wrote) {
                      return WriteConsoleW(handle, lines, count, wrote,
                                           nullptr);
                    })) {
      return false;
    }
  }
  return true;
}

bool writeRaw(int fd, const char* from, std::size_t size, int& error) {
  const auto handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    error = EBADF;
    return false;
  }
  return writeEvery(from, size, error,
                    [handle](const char* part, DWORD count, DWORD* wrote) {
                      return WriteFile(handle, part, count, wrote, nullptr);
                    });
}

}  // namespace

bool standardOutputWantsLines() { return isConsole(handleOf(1)); }

// A console is read and written in UTF-16, so that any name typed is kept
// and shown as typed. A file or a pipe is read in binary mode, so that every
// byte reaches the program, a Ctrl-Z byte included, with each CR LF folded
// to LF here.
void prepare(int input, int output) {
  consoleInput = isConsole(handleOf(input)) ? input : -1;
  consoleOutput = isConsole(handleOf(output)) ? output : -1;
  if (consoleInput >= 0) {
    stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopping != nullptr)
      (void)SetConsoleCtrlHandler(onConsoleControl, TRUE);
  }
  (void)_setmode(input, _O_BINARY);
  (void)_setmode(output, _O_BINARY);
}

// Windows pipes and consoles do not report "not ready", and the C runtime
// retries nothing a signal could interrupt, so one call is all it takes;
// a block that ends in a CR takes one more, for the byte that decides it.
long readSome(int fd, char* to, std::size_t size, int& error) {
  if (fd == consoleInput) {
    while (typedFrom == typedTo && !consoleEnded) {
      if (!readConsole(handleOf(fd), error)) return -1;
    }
    const std::size_t part =
        typedTo - typedFrom < size ? typedTo - typedFrom : size;
    std::copy_n(typed.begin() + static_cast<long>(typedFrom), part, to);
    typedFrom += part;
    return static_cast<long>(part);
  }
  const std::size_t part = size < kMostPerCall ? size : kMostPerCall;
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
  if (fd == consoleOutput) return writeConsole(handleOf(fd), from, size, error);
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
