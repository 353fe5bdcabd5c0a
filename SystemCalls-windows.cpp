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

#include "TextTransforms.h"
#include "WindowsCalls.h"
#include "WindowsConsole.h"

namespace {

// The most a single _read is asked to move.
constexpr std::size_t kMostPerCall = INT_MAX;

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

class WindowsSystem : public SystemCalls {
 public:
  // A console, not merely any character device, such as NUL.
  bool standardOutputWantsLines() override {
    return StandardConsole::isConsole(1);
  }

  // A file or a pipe is read in binary mode, so that every byte reaches the
  // program, a Ctrl-Z byte included, with each CR LF folded to LF here; one
  // that begins with a byte order mark is read as the text it holds.
  void prepare(int input, int output) override {
    StandardConsole::attach(input, output);
    (void)_setmode(input, _O_BINARY);
    (void)_setmode(output, _O_BINARY);
  }

  // A block that is only a CR takes one more read, for the byte that
  // decides it.
  long readSome(int fd, char* to, std::size_t size, int& error) override {
    if (ConsoleReader* console = StandardConsole::readerOf(fd)) {
      return console->read(to, size, error);
    }
    const std::size_t part = size < kMostPerCall ? size : kMostPerCall;
    for (;;) {
      const std::size_t held = fileLineEnds_.putHeld(to);
      const long got = readText(fd, to + held, part - held, error);
      if (got < 0) return -1;
      if (got == 0) return static_cast<long>(held);
      const std::size_t made =
          fileLineEnds_.fold(to, held + static_cast<std::size_t>(got));
      if (made > 0) return static_cast<long>(made);
    }
  }

  // The text of at most `size` bytes of a file or a pipe, as
  // DescriptorDevice::readSome. Once the bytes are known to pass as they
  // are, they are read straight to `to`. One call is all it takes, as the C
  // runtime retries nothing a signal could interrupt, and nothing here
  // waits: a pipe in blocking mode waits in the call, and one in
  // PIPE_NOWAIT mode with nothing in it fails it at once (ERROR_NO_DATA).
  long readText(int fd, char* to, std::size_t size, int& error) {
    while (decodedFrom_ == decodedTo_ && !fileText_.passesBytes()) {
      const std::size_t part = size < raw_.size() ? size : raw_.size();
      const int got = _read(fd, raw_.data(), static_cast<unsigned>(part));
      if (got < 0) {
        error = errno;
        return -1;
      }
      decodedFrom_ = 0;
      decodedTo_ = got == 0 ? fileText_.finish(decoded_.data())
                            : fileText_.decode(raw_.data(),
                                               static_cast<std::size_t>(got),
                                               decoded_.data());
      if (got == 0) break;
    }
    if (decodedFrom_ < decodedTo_) {
      const std::size_t left = decodedTo_ - decodedFrom_;
      const std::size_t part = size < left ? size : left;
      std::copy_n(decoded_.begin() + static_cast<long>(decodedFrom_), part, to);
      decodedFrom_ += part;
      return static_cast<long>(part);
    }
    if (!fileText_.passesBytes()) return 0;
    const int got = _read(fd, to, static_cast<unsigned>(size));
    if (got < 0) error = errno;
    return got;
  }

  bool writeAll(int fd, const char* from, std::size_t size,
                int& error) override {
    if (ConsoleWriter* console = StandardConsole::writerOf(fd)) {
      return console->write(from, size, error);
    }
    while (size > 0) {
      std::size_t used = 0;
      const std::size_t made = expandLineEnds(from, size, translated_.data(),
                                              translated_.size(), used);
      if (!writeRaw(fd, translated_.data(), made, error)) return false;
      from += used;
      size -= used;
    }
    return true;
  }

  bool randomBytes(void* to, std::size_t size) override {
    auto* at = static_cast<unsigned char*>(to);
    while (size > 0) {
      const ULONG part =
          size < ULONG_MAX ? static_cast<ULONG>(size) : ULONG_MAX;
      if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, at, part,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return false;
      }
      at += part;
      size -= part;
    }
    return true;
  }

  // Reserved in the address space, with nothing committed.
  void* takeRoom(std::size_t size) override {
    return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
  }

  void giveBackRoom(void* room, std::size_t /*size*/) override {
    (void)VirtualFree(room, 0, MEM_RELEASE);
  }

  // The stack of Windows' main thread is reserved when the program is loaded
  // and committed a page at a time as it grows.
  bool growStack(void (*grow)()) override {
    grow();
    return true;
  }

 private:
  // A file's or a pipe's input, read as bytes, with the CR that ended a block
  // held to see whether an LF follows. A console's input and output are the
  // console's own (WindowsConsole.h).
  CrLfFolding<char> fileLineEnds_;
  // A file's or a pipe's bytes read as the text a byte order mark at their
  // start says they hold; until they pass as they are, they are read to
  // `raw_` and handed over from `decoded_`, from `decodedFrom_` on.
  ByteOrderMarkDecoding fileText_;
  std::array<char, 65536> raw_;
  std::array<char, ByteOrderMarkDecoding::mostMade(65536)> decoded_;
  std::size_t decodedFrom_ = 0;
  std::size_t decodedTo_ = 0;
  // A block with each LF written as CRLF, so that it goes out in one call.
  std::array<char, 2 * 65536> translated_;
};

}  // namespace

SystemCalls& SystemCalls::native() {
  static WindowsSystem system;
  return system;
}
