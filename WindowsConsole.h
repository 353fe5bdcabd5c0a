#ifndef WINDOWS_CONSOLE_H_
#define WINDOWS_CONSOLE_H_

#include <array>
#include <cstddef>

#include "TextTransforms.h"

// A Windows console as standard input or output: read with ReadConsoleW and
// written with WriteConsoleW in UTF-16, the program's side of it UTF-8, so
// that a name in any script is kept and shown as typed. `ConsoleHandle` is
// the console's HANDLE.
using ConsoleHandle = void*;

// The console's input. It ends at Ctrl-Z, with what came before it on its
// line. A read that Ctrl-C cut short waits for the program's handler of
// Ctrl-C, where StandardConsole installed one, and is made again otherwise.
class ConsoleReader {
 public:
  // One read of the console as ReadConsoleW makes it: at most `most` units
  // at `to`, their count in `got`; false if it fails, the reason in
  // GetLastError().
  using ReadUnits = bool (*)(ConsoleHandle handle, wchar_t* to,
                             unsigned long most, unsigned long* got);

  // Reads the console at `handle` with ReadConsoleW, or with `readUnits`
  // where a test stands in for the console.
  explicit ConsoleReader(ConsoleHandle handle, ReadUnits readUnits = nullptr);
  ConsoleReader(const ConsoleReader&) = delete;
  ConsoleReader& operator=(const ConsoleReader&) = delete;

  // As DescriptorDevice::readSome (SystemCalls.h).
  long read(char* to, std::size_t size, int& error);

 private:
  static constexpr unsigned long kMostPerRead = 8192;

  // Reads what the console has into `typed_`. False, with the errno in
  // `error`, if the read fails; at the end of input `typed_` stays empty.
  bool readTyped(int& error);

  ConsoleHandle handle_;
  ReadUnits readUnits_;
  // Text read, made UTF-8, handed over from `typedFrom_`; a CR or a high
  // surrogate that ended a read waits for what follows it.
  std::array<char, 4 * kMostPerRead + 4> typed_{};
  std::size_t typedFrom_ = 0;
  std::size_t typedTo_ = 0;
  CrLfFolding<wchar_t> lineEnds_;
  wchar_t heldHighSurrogate_ = 0;
  bool ended_ = false;
};

// The console's output: bytes that are not UTF-8 shown as U+FFFD, each LF
// as CR LF. The bytes of a character that the end of a write cuts short
// wait for the next.
class ConsoleWriter {
 public:
  // One write to the console as WriteConsoleW makes it: the `count` units
  // at `from`, the count it took in `wrote`; false if it fails, the reason
  // in GetLastError().
  using WriteUnits = bool (*)(ConsoleHandle handle, const wchar_t* from,
                              unsigned long count, unsigned long* wrote);

  // Writes to the console at `handle` with WriteConsoleW, or with
  // `writeUnits` where a test stands in for the console.
  explicit ConsoleWriter(ConsoleHandle handle, WriteUnits writeUnits = nullptr);
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // As DescriptorDevice::writeAll (SystemCalls.h). The UTF-16 of a block
  // of 16384 bytes goes out in one call where the console takes it at once.
  bool write(const char* from, std::size_t size, int& error);

 private:
  static constexpr std::size_t kMostPerWrite = 16384;

  ConsoleHandle handle_;
  WriteUnits writeUnits_;
  std::array<char, kMostPerWrite + 4> shown_{};
  std::size_t heldBytes_ = 0;
  std::array<wchar_t, kMostPerWrite + 4> shownWide_{};
  std::array<wchar_t, 2 * (kMostPerWrite + 4)> shownLines_{};
};

// The console the standard streams meet, where either is one: it owns the
// reader and the writer that each console stream is read or written with,
// and the program's one handler of the console's events (Ctrl-C and
// Ctrl-Break, the console closed, logoff, shutdown), which ends the program
// at once with STATUS_CONTROL_C_EXIT, nothing more written, the modes it
// set put back. Attached once, by SystemCalls::prepare.
class StandardConsole {
 public:
  // Whether `fd`, a C runtime descriptor, is a console.
  static bool isConsole(int fd);

  // Takes descriptor `input` as the console's input, and `output` as its
  // output, where each is a console; sets the modes that reading and
  // writing lines needs, whatever modes the program's parent left, and puts
  // back the modes it changed when the program ends; installs the handler
  // of the console's events. Only the first call in a process does
  // anything.
  static void attach(int input, int output);

  // Whether the handler ends the program at the console's event `event`
  // (CTRL_C_EVENT and the like): at each event that Windows' own handler
  // ends it at with ExitProcess.
  static bool endsAt(unsigned long event);

  // The reader of `fd` if it is the console's input, else null.
  static ConsoleReader* readerOf(int fd);
  // The writer of `fd` if it is the console's output, else null.
  static ConsoleWriter* writerOf(int fd);
};

#endif  // WINDOWS_CONSOLE_H_
