#include "ConsoleBuffer.h"

#include <algorithm>
#include <cstring>

ConsoleBuffer::ConsoleBuffer(int input, int output, Output mode, Blocks& blocks,
                             DescriptorDevice& device)
    : device_(device),
      input_(input),
      output_(output),
      lines_(mode == Output::kLines),
      in_(blocks.in),
      out_(blocks.out) {
  hold(0);
}

ConsoleBuffer::int_type ConsoleBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (readError_ != 0 || sync() != 0) return traits_type::eof();
  const long got = device_.readSome(input_, in_.data(), in_.size(), readError_);
  if (got <= 0) return traits_type::eof();
  setg(in_.data(), in_.data(), in_.data() + got);
  return traits_type::to_int_type(in_[0]);
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (writeError_ != 0) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return handOver() ? traits_type::not_eof(c) : traits_type::eof();
  }
  if (held() == room() && !handOver()) return traits_type::eof();
  const char byte = traits_type::to_char_type(c);
  const std::size_t size = held();
  out_[size] = byte;
  hold(size + 1);
  if (lines_ && byte == '\n' && !handOver()) return traits_type::eof();
  return c;
}

// After a failed write the put area is empty, so only an empty piece is
// taken whole.
std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize count) {
  return put({s, static_cast<std::size_t>(count)}) ? count : 0;
}

bool ConsoleBuffer::append(const char* s, std::size_t size) {
  if (writeError_ != 0) return false;
  for (std::size_t done = 0; done < size;) {
    if (held() == room() && !handOver()) return false;
    const std::size_t before = held();
    const std::size_t part = std::min(size - done, room() - before);
    std::memcpy(out_.data() + before, s + done, part);
    hold(before + part);
    done += part;
  }
  return !lines_ || std::memchr(s, '\n', size) == nullptr || handOver();
}

int ConsoleBuffer::sync() { return writeError_ == 0 && handOver() ? 0 : -1; }

// The put area holds the output not yet written. In line mode it ends right
// after it, so that every character and piece comes through overflow or
// xsputn, which see the line ends.
void ConsoleBuffer::hold(std::size_t size) {
  char* start = out_.data();
  setp(start, lines_ ? start + size : start + room());
  pbump(static_cast<int>(size));
}

bool ConsoleBuffer::handOver() {
  const std::size_t size = held();
  if (!lines_) offset_ = (offset_ + size) % kBlockSize;
  hold(0);
  return writeAll(out_.data(), size);
}

bool ConsoleBuffer::writeAll(const char* s, std::size_t size) {
  if (device_.writeAll(output_, s, size, writeError_)) return true;
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return false;
}
