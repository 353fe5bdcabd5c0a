#ifndef CONSOLE_BUFFER_H_
#define CONSOLE_BUFFER_H_

#include <array>
#include <cstddef>
#include <streambuf>
#include <string_view>
#include <typeinfo>

#include "SystemCalls.h"

// The one stream buffer behind std::cin and std::cout, reading and writing
// two descriptors through a DescriptorDevice (SystemCalls.h): the system the
// program runs on, or in tests a stand-in that scripts what the system says.
//
// A read takes what has arrived, up to a block, without waiting for a whole
// block. Output goes to the device at each line end in kLines mode and a
// block at a time in kBlocks mode; either way all of it goes before a read
// that may wait, so the streams need no flush of their own.
//
// The first read or write that fails is remembered. From then on input reads
// as ended, and after a failed write output is dropped, so the program winds
// down as it does at the end of its input and can then report the error.
class ConsoleBuffer final : public std::streambuf {
 public:
  enum class Output { kLines, kBlocks };

  // The most a read takes, and output collected in block mode: 64 KiB.
  static constexpr std::size_t kBlockSize = 65536;
  using Block = std::array<char, kBlockSize>;

  // The buffer's two blocks, which its owner keeps: at 128 KiB they are too
  // large for a small stack.
  struct Blocks {
    Block in;
    Block out;
  };

  // Reads `input` and writes `output` through `blocks` and `device`, which
  // must outlive the buffer and which the device's owner has readied for
  // them (SystemCalls::prepare).
  ConsoleBuffer(int input, int output, Output mode, Blocks& blocks,
                DescriptorDevice& device);

  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

  ~ConsoleBuffer() override = default;

  // `buffer` as the ConsoleBuffer it is, or null for a buffer of another
  // kind. The class is final, so its type alone says.
  static ConsoleBuffer* of(std::streambuf* buffer) {
    return buffer != nullptr && typeid(*buffer) == typeid(ConsoleBuffer)
               ? static_cast<ConsoleBuffer*>(buffer)
               : nullptr;
  }

  // Writes `text` as sputn does, and says whether it was taken whole. Where
  // it fits the put area, as most text does in block mode, it is one copy
  // with no call.
  bool put(std::string_view text) {
    if (text.size() <= static_cast<std::size_t>(epptr() - pptr())) {
      traits_type::copy(pptr(), text.data(), text.size());
      pbump(static_cast<int>(text.size()));
      return true;
    }
    return append(text.data(), text.size());
  }

  // The errno of the first write that failed, or 0.
  int writeError() const { return writeError_; }
  // The errno of the first read that failed, or 0. The end of input is not
  // an error.
  int readError() const { return readError_; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize count) override;
  int sync() override;

 private:
  std::size_t held() const {
    return static_cast<std::size_t>(pptr() - pbase());
  }
  // The room for output before the block ends. In block mode a block ends
  // where the output reaches a multiple of kBlockSize, so that after a
  // short write before a read the full writes lie on the file's pages
  // again: a file system writes a piece that straddles its pages at more
  // cost.
  std::size_t room() const { return out_.size() - offset_; }
  void hold(std::size_t size);
  // Holds `s` whole, writing out each block that fills and, in line mode,
  // the lines it ends. False if a write failed, now or before.
  bool append(const char* s, std::size_t size);
  // Writes the held output and holds none. False, with the error recorded,
  // on failure.
  bool handOver();
  bool writeAll(const char* s, std::size_t size);

  DescriptorDevice& device_;
  int input_;
  int output_;
  bool lines_;
  // How far past a multiple of kBlockSize the output written so far ends;
  // 0 in line mode.
  std::size_t offset_ = 0;
  int writeError_ = 0;
  int readError_ = 0;
  Block& in_;
  Block& out_;
};

// Writes `text` to `buffer` as its sputn does; to a ConsoleBuffer through
// put, which the compiler can inline where sputn is a virtual call.
inline void writeText(std::streambuf& buffer, std::string_view text) {
  if (ConsoleBuffer* console = ConsoleBuffer::of(&buffer)) {
    console->put(text);
  } else {
    buffer.sputn(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

#endif  // CONSOLE_BUFFER_H_
