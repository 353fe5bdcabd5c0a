#include "WindowsConsole.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "TextTransforms.h"
#include "WindowsCalls.h"

namespace {

// Set by the handler of the console's events before it ends the program,
// from a thread of its own, so that the read Ctrl-C cut short waits for the
// end rather than take itself for the end of input. Null where no handler
// was installed.
HANDLE stopping = nullptr;

// How long a read cut short waits for the handler: where Ctrl-C is
// ignored, no handler comes, and the read is made again.
constexpr DWORD kHandlerWait = 2000;

bool readConsole(ConsoleHandle handle, wchar_t* to, unsigned long most,
                 unsigned long* got) {
  return ReadConsoleW(handle, to, most, got, nullptr) != 0;
}

bool writeConsole(ConsoleHandle handle, const wchar_t* from,
                  unsigned long count, unsigned long* wrote) {
  return WriteConsoleW(handle, from, count, wrote, nullptr) != 0;
}

// The modes that reading lines needs, which a console is created with and
// which are meant to be set together: ReadConsoleW returns at Enter, the
// console echoes and edits the line, and Ctrl-C is a signal, not a
// character. Output is processed so that the echo and CR LF show as lines.
constexpr DWORD kInputModes =
    ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
constexpr DWORD kOutputModes = ENABLE_PROCESSED_OUTPUT;

// A console buffer's mode as the program found it, where the program
// changed it.
struct FoundMode {
  HANDLE handle = nullptr;
  DWORD mode = 0;

  // Adds `needed` to the mode of the console buffer at `console`.
  void add(HANDLE console, DWORD needed) {
    DWORD found = 0;
    if (GetConsoleMode(console, &found) == 0 || (found & needed) == needed) {
      return;
    }
    if (SetConsoleMode(console, found | needed) != 0) {
      handle = console;
      mode = found;
    }
  }

  void putBack() const {
    if (handle != nullptr) (void)SetConsoleMode(handle, mode);
  }
};

// The console's streams, as attach found them. The modes the program set
// are put back at its end, when this is destroyed, or by the handler.
struct Streams {
  Streams() = default;
  Streams(const Streams&) = delete;
  Streams& operator=(const Streams&) = delete;
  ~Streams() {
    inputMode.putBack();
    outputMode.putBack();
  }

  bool attached = false;
  int input = -1;
  int output = -1;
  std::optional<ConsoleReader> reader;
  std::optional<ConsoleWriter> writer;
  FoundMode inputMode;
  FoundMode outputMode;
};
Streams streams;

// The handler runs on a thread of its own while the main thread may be
// anywhere, holding any lock. ExitProcess would run each DLL's detach code,
// which may wait for such a lock or flush what the main thread was
// writing; where the other threads' state is unknown, ExitProcess's
// documentation advises TerminateProcess, which ends the program there and
// then, this thread included.
BOOL WINAPI onConsoleControl(DWORD event) {
  if (!StandardConsole::endsAt(event)) return FALSE;
  (void)SetEvent(stopping);
  streams.inputMode.putBack();
  streams.outputMode.putBack();
  (void)TerminateProcess(GetCurrentProcess(),
                         static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

ConsoleReader::ConsoleReader(ConsoleHandle handle, ReadUnits readUnits)
    : handle_(handle),
      readUnits_(readUnits != nullptr ? readUnits : readConsole) {}

long ConsoleReader::read(char* to, std::size_t size, int& error) {
  while (typedFrom_ == typedTo_ && !ended_) {
    if (!readTyped(error)) return -1;
  }
  const std::size_t part = std::min(typedTo_ - typedFrom_, size);
  std::copy_n(typed_.begin() + static_cast<long>(typedFrom_), part, to);
  typedFrom_ += part;
  return static_cast<long>(part);
}

bool ConsoleReader::readTyped(int& error) {
  // What waited from the read before comes first: a CR, or a high
  // surrogate, never both, as either ended that read.
  std::array<wchar_t, kMostPerRead + 1> wide;
  std::size_t count = lineEnds_.putHeld(wide.data());
  if (heldHighSurrogate_ != 0) wide[count++] = heldHighSurrogate_;
  heldHighSurrogate_ = 0;
  DWORD got = 0;
  // A read that succeeds leaves the last error as it was.
  SetLastError(ERROR_SUCCESS);
  if (!readUnits_(handle_, wide.data() + count, kMostPerRead, &got)) {
    error = errnoOf(GetLastError());
    return false;
  }
  if (got == 0) {
    if (GetLastError() != ERROR_OPERATION_ABORTED) {
      ended_ = true;
    } else if (stopping != nullptr &&
               WaitForSingleObject(stopping, kHandlerWait) == WAIT_OBJECT_0) {
      Sleep(INFINITE);
    }
  }
  count += got;
  const std::size_t end = endOfConsoleInput(wide.data(), count);
  if (end < count) ended_ = true;
  std::size_t kept = lineEnds_.fold(wide.data(), end);
  if (ended_) {
    kept += lineEnds_.putHeld(wide.data() + kept);
  } else if (kept > 0 && isHighSurrogate(wide[kept - 1])) {
    heldHighSurrogate_ = wide[--kept];
  }
  typedFrom_ = 0;
  typedTo_ =
      kept == 0
          ? 0
          : static_cast<std::size_t>(WideCharToMultiByte(
                CP_UTF8, 0, wide.data(), static_cast<int>(kept), typed_.data(),
                static_cast<int>(typed_.size()), nullptr, nullptr));
  return true;
}

ConsoleWriter::ConsoleWriter(ConsoleHandle handle, WriteUnits writeUnits)
    : handle_(handle),
      writeUnits_(writeUnits != nullptr ? writeUnits : writeConsole) {}

bool ConsoleWriter::write(const char* from, std::size_t size, int& error) {
  while (size > 0) {
    const std::size_t part = std::min(size, kMostPerWrite);
    std::copy_n(from, part, shown_.begin() + static_cast<long>(heldBytes_));
    from += part;
    size -= part;
    const std::size_t whole = heldBytes_ + part;
    heldBytes_ = cutCharacterLength(shown_.data(), whole);
    const int wide = MultiByteToWideChar(
        CP_UTF8, 0, shown_.data(), static_cast<int>(whole - heldBytes_),
        shownWide_.data(), static_cast<int>(shownWide_.size()));
    std::copy_n(shown_.begin() + static_cast<long>(whole - heldBytes_),
                heldBytes_, shown_.begin());
    std::size_t used = 0;
    const std::size_t made =
        expandLineEnds(shownWide_.data(), static_cast<std::size_t>(wide),
                       shownLines_.data(), shownLines_.size(), used);
    if (!writeEvery(shownLines_.data(), made, error,
                    [this](const wchar_t* lines, DWORD count, DWORD* wrote) {
                      return writeUnits_(handle_, lines, count, wrote);
                    })) {
      return false;
    }
  }
  return true;
}

bool StandardConsole::isConsole(int fd) {
  const HANDLE handle = handleOf(fd);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

void StandardConsole::attach(int input, int output) {
  if (streams.attached) return;
  streams.attached = true;
  if (isConsole(input)) {
    streams.input = input;
    streams.reader.emplace(handleOf(input));
    streams.inputMode.add(handleOf(input), kInputModes);
  }
  if (isConsole(output)) {
    streams.output = output;
    streams.writer.emplace(handleOf(output));
    streams.outputMode.add(handleOf(output), kOutputModes);
  }
  stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stopping != nullptr) (void)SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool StandardConsole::endsAt(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return true;
    default:
      return false;
  }
}

ConsoleReader* StandardConsole::readerOf(int fd) {
  return fd == streams.input ? &*streams.reader : nullptr;
}

ConsoleWriter* StandardConsole::writerOf(int fd) {
  return fd == streams.output ? &*streams.writer : nullptr;
}
