#include "ConsoleBuffer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// glibc's __flbf tells whether stdout was set to buffer lines, as `stdbuf
// -oL` sets it. musl has __flbf too, but its stdout reports lines until its
// first write through stdio, which this program never makes.
#if defined(__GLIBC__)
#include <stdio_ext.h>

#include <cstdio>
#endif

namespace {

// Waits until `fd` is ready for `events`, or reports an error or hang-up
// that the next call on it will meet. False, with errno set, if poll fails.
bool waitFor(int fd, short events) {
  pollfd ready = {fd, events, 0};
  int got = 0;
  do {
    got = poll(&ready, 1, -1);
  } while (got < 0 && errno == EINTR);
  return got > 0;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

ConsoleBuffer::Output ConsoleBuffer::standardOutputMode() {
  if (isatty(STDOUT_FILENO) != 0) return Output::kLines;
#if defined(__GLIBC__)
  if (__flbf(stdout) != 0) return Output::kLines;
#endif
  return Output::kBlocks;
}

ConsoleBuffer::ConsoleBuffer(int input, int output, Output mode, Blocks& blocks)
    : input_(input),
      output_(output),
      lines_(mode == Output::kLines),
      in_(blocks.in),
      out_(blocks.out) {
  hold(0);
}

ConsoleBuffer::int_type ConsoleBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (readError_ != 0 || sync() != 0) return traits_type::eof();
  for (;;) {
    const ssize_t got = read(input_, in_.data(), in_.size());
    if (got > 0) {
      setg(in_.data(), in_.data(), in_.data() + got);
      return traits_type::to_int_type(in_[0]);
    }
    if (got == 0) return traits_type::eof();
    if (errno == EINTR || (wouldBlock(errno) && waitFor(input_, POLLIN))) {
      continue;
    }
    readError_ = errno;
    return traits_type::eof();
  }
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (writeError_ != 0) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return handOver() ? traits_type::not_eof(c) : traits_type::eof();
  }
  if (held() == out_.size() && !handOver()) return traits_type::eof();
  const char byte = traits_type::to_char_type(c);
  const std::size_t size = held();
  out_[size] = byte;
  hold(size + 1);
  if (lines_ && byte == '\n' && !handOver()) return traits_type::eof();
  return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize count) {
  if (writeError_ != 0) return 0;
  if (!lines_) return std::streambuf::xsputn(s, count);
  const auto size = static_cast<std::size_t>(count);
  for (std::size_t done = 0; done < size;) {
    if (held() == out_.size() && !handOver()) return 0;
    const std::size_t before = held();
    const std::size_t part = std::min(size - done, out_.size() - before);
    std::memcpy(out_.data() + before, s + done, part);
    hold(before + part);
    done += part;
  }
  if (std::memchr(s, '\n', size) != nullptr && !handOver()) return 0;
  return count;
}

int ConsoleBuffer::sync() { return writeError_ == 0 && handOver() ? 0 : -1; }

// The put area holds the output not yet written. In line mode it ends right
// after it, so that every character and piece comes through overflow or
// xsputn, which see the line ends.
void ConsoleBuffer::hold(std::size_t size) {
  char* start = out_.data();
  setp(start, lines_ ? start + size : start + out_.size());
  pbump(static_cast<int>(size));
}

bool ConsoleBuffer::handOver() {
  const std::size_t size = held();
  hold(0);
  return writeAll(out_.data(), size);
}

bool ConsoleBuffer::writeAll(const char* s, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(output_, s, size);
    if (wrote > 0) {
      s += wrote;
      size -= static_cast<std::size_t>(wrote);
      continue;
    }
    if (wrote < 0 &&
        (errno == EINTR || (wouldBlock(errno) && waitFor(output_, POLLOUT)))) {
      continue;
    }
    writeError_ = wrote < 0 && errno != 0 ? errno : EIO;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return false;
  }
  return true;
}
