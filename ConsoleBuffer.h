#ifndef CONSOLE_BUFFER_H_
#define CONSOLE_BUFFER_H_

#include <array>
#include <cstddef>
#include <cstdio>
#include <streambuf>

// The one stream buffer behind std::cin and std::cout.
//
// Input is read from a descriptor in blocks with read(2), which returns what
// has arrived instead of waiting for a whole block. Output goes to a C stdio
// stream. When that stream is line-buffered, on a terminal or under
// `stdbuf -oL`, every piece is handed over at once, so each line appears as
// soon as it is written; otherwise output is collected here in blocks and the
// stream is made unbuffered, so that each block is written as it stands.
//
// Before every wait for input all output is flushed, so a prompt is never
// held back while the program waits, and nothing else needs flushing.
//
// The first write that fails is remembered. From then on output is dropped
// and input reads as ended, so the program winds down as it does at the end
// of its input and can then report the error.
class ConsoleBuffer : public std::streambuf {
 public:
  ConsoleBuffer(int input, std::FILE* output);

  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

  ~ConsoleBuffer() override = default;

  // The errno of the first write that failed, or 0.
  int writeError() const { return writeError_; }

 protected:
  int_type underflow() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize count) override;
  int sync() override;

 private:
  // Hands `size` bytes to stdio. False, with the error recorded, on failure.
  bool put(const char* s, std::size_t size);
  // Hands the collected output to stdio and empties the collection.
  bool handOver();
  void writeFailed();

  int input_;
  std::FILE* output_;
  bool lineBuffered_;
  int writeError_ = 0;
  std::array<char, 65536> in_{};
  std::array<char, 65536> out_{};
};

#endif  // CONSOLE_BUFFER_H_
