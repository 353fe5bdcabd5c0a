#ifndef CONSOLE_STREAMS_H_
#define CONSOLE_STREAMS_H_

#include <streambuf>

// Puts std::cin and std::cout on one buffer, a ConsoleBuffer, for the
// guard's lifetime, with std::cin tied to nothing: the buffer itself writes
// the output before each wait for input. Both streams get their own buffers
// back when the guard goes, so neither is ever left on a buffer that no
// longer exists.
class ConsoleStreams {
 public:
  explicit ConsoleStreams(std::streambuf* buffer);
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;
  ~ConsoleStreams();

 private:
  std::streambuf* input_;
  std::streambuf* output_;
};

#endif  // CONSOLE_STREAMS_H_
