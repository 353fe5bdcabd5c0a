#include "ConsoleBuffer.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>

ConsoleBuffer::ConsoleBuffer(int input, std::FILE* output)
    : input_(input),
      output_(output),
      // stdio makes a terminal line-buffered only at its first write.
      lineBuffered_(isatty(fileno(output)) != 0 || __flbf(output) != 0) {
  // Otherwise output is collected here, and stdio is left unbuffered so that
  // it writes each block at once rather than copying part of it first. With
  // no room to collect output, every piece goes straight to stdio.
  if (!lineBuffered_) {
    (void)std::setvbuf(output, nullptr, _IONBF, 0);
    setp(out_.data(), out_.data() + out_.size());
  }
}

ConsoleBuffer::int_type ConsoleBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (sync() != 0) return traits_type::eof();
  ssize_t got = 0;
  do {
    got = read(input_, in_.data(), in_.size());
  } while (got < 0 && errno == EINTR);
  // A read error ends the input just as its end does.
  if (got <= 0) return traits_type::eof();
  setg(in_.data(), in_.data(), in_.data() + got);
  return traits_type::to_int_type(in_[0]);
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (writeError_ != 0 || !handOver()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  if (lineBuffered_) return put(&byte, 1) ? c : traits_type::eof();
  *pptr() = byte;
  pbump(1);
  return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize count) {
  if (writeError_ != 0) return 0;
  if (!lineBuffered_) return std::streambuf::xsputn(s, count);
  return put(s, static_cast<std::size_t>(count)) ? count : 0;
}

int ConsoleBuffer::sync() {
  if (writeError_ != 0 || !handOver()) return -1;
  if (fflush_unlocked(output_) != 0 || ferror_unlocked(output_) != 0) {
    writeFailed();
    return -1;
  }
  return 0;
}

// The program has one thread, so stdio's locking is skipped. stdio may take
// bytes and still fail to flush them, which only its error flag tells.
bool ConsoleBuffer::put(const char* s, std::size_t size) {
  if (size == 0) return true;
  if (fwrite_unlocked(s, 1, size, output_) == size &&
      ferror_unlocked(output_) == 0) {
    return true;
  }
  writeFailed();
  return false;
}

bool ConsoleBuffer::handOver() {
  if (lineBuffered_) return true;
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  setp(out_.data(), out_.data() + out_.size());
  return put(out_.data(), size);
}

void ConsoleBuffer::writeFailed() {
  writeError_ = errno != 0 ? errno : EIO;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
}
