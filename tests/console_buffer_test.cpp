// The console buffer over the real system, where only the system can say
// what happens: a terminal, signals that interrupt its calls, a file, and
// an error of its own. What the buffer does with each answer the system can
// give is tested through a scripted device (console_buffer_device_test.cpp).

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "ConsoleBuffer.h"
#include "SystemCalls.h"
#include "gtest/gtest.h"
#include "row_label.h"

namespace {

// A buffer's blocks, on the heap, where the sanitizer sees a copy past
// their end.
std::unique_ptr<ConsoleBuffer::Blocks> newBlocks() {
  return std::make_unique<ConsoleBuffer::Blocks>();
}

// A descriptor the test owns, closed when it goes, so that a failed
// assertion leaks none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct Pipe {
  Fd reader;
  Fd writer;
};

// A new pipe, with pipe2's `flags`.
Pipe newPipe(int flags = 0) {
  std::array<int, 2> fds = {-1, -1};
  if (pipe2(fds.data(), flags) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  return {Fd(fds[0]), Fd(fds[1])};
}

// What can be read from `fd` without waiting.
std::string available(int fd) {
  std::string got;
  std::array<char, 256> buffer{};
  pollfd ready = {fd, POLLIN, 0};
  while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return got;
}

// Where the output goes and how it is written.
struct SinkCase {
  const char* label;
  bool terminal;
  ConsoleBuffer::Output mode;
};

void PrintTo(const SinkCase& value, std::ostream* out) { *out << value.label; }

class OutputTest : public testing::TestWithParam<SinkCase> {};

// In line mode each line can be read as soon as it ends, whether its line
// end came in a piece or as a single character; in block mode nothing can
// before a flush.
TEST_P(OutputTest, LinesAppearAtOnceOnlyInLineMode) {
  Fd terminal;
  Fd terminalSide;
  Pipe pipe;
  if (GetParam().terminal) {
    terminal = Fd(posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_TRUE(terminal.valid());
    ASSERT_EQ(grantpt(terminal.get()), 0);
    ASSERT_EQ(unlockpt(terminal.get()), 0);
    terminalSide = Fd(open(ptsname(terminal.get()), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(terminalSide.valid());
    termios raw = {};
    ASSERT_EQ(tcgetattr(terminalSide.get(), &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminalSide.get(), TCSANOW, &raw), 0);
  } else {
    pipe = newPipe();
  }
  const int reader = GetParam().terminal ? terminal.get() : pipe.reader.get();
  const int writer =
      GetParam().terminal ? terminalSide.get() : pipe.writer.get();
  const bool lines = GetParam().mode == ConsoleBuffer::Output::kLines;
  {
    const auto blocks = newBlocks();
    ConsoleBuffer buffer(-1, writer, GetParam().mode, *blocks,
                         SystemCalls::native());
    std::ostream out(&buffer);
    std::string seen;
    out << "first";
    out.put(' ');
    out << "line\n";
    seen += available(reader);
    EXPECT_EQ(seen, lines ? "first line\n" : "");
    out << "second";
    out.put('\n');
    seen += available(reader);
    EXPECT_EQ(seen, lines ? "first line\nsecond\n" : "");
    out << "third";
    seen += available(reader);
    EXPECT_EQ(seen, lines ? "first line\nsecond\n" : "");
    out.flush();
    EXPECT_EQ(seen + available(reader), "first line\nsecond\nthird");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, OutputTest,
    testing::Values(
        SinkCase{"TerminalLines", true, ConsoleBuffer::Output::kLines},
        SinkCase{"PipeLines", false, ConsoleBuffer::Output::kLines},
        SinkCase{"PipeBlocks", false, ConsoleBuffer::Output::kBlocks}),
    RowLabel());

void ignoreSignal(int /*signo*/) {}

class InterruptedInputTest : public testing::TestWithParam<bool> {};

// Signals without SA_RESTART arrive while the reader waits, in read(2) on a
// blocking pipe or in poll(2) on a non-blocking one: each interrupted call
// is made again, and the read gets its number once it comes.
TEST_P(InterruptedInputTest, InterruptedCallsAreRetried) {
  struct sigaction action = {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: the call fails, EINTR
  struct sigaction saved = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  const auto fds = newPipe(GetParam() ? O_NONBLOCK : 0);
  const Fd sink(open("/dev/null", O_WRONLY));
  ASSERT_TRUE(sink.valid());
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(fds.reader.get(), sink.get(),
                       ConsoleBuffer::Output::kBlocks, *blocks,
                       SystemCalls::native());
  int value = 0;
  bool good = false;
  std::thread reader([&] {
    std::istream in(&buffer);
    in >> value;
    good = !in.fail();
  });
  for (int i = 0; i < 50; ++i) {
    pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(write(fds.writer.get(), "42\n", 3), 3);
  reader.join();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(good);
  EXPECT_EQ(buffer.readError(), 0);
  sigaction(SIGUSR1, &saved, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Inputs, InterruptedInputTest, testing::Bool(),
                         [](const auto& param) {
                           return std::string(param.param ? "NonBlocking"
                                                          : "Blocking");
                         });

// Everything written to `fd`, a file, from its start.
std::string written(int fd) {
  std::string got;
  std::array<char, 65536> buffer{};
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
    if (n <= 0) return got;
    got.append(buffer.data(), static_cast<std::size_t>(n));
    at += n;
  }
}

// In line mode a piece longer than the buffer, after a short one still held,
// goes out whole and in order.
TEST(OutputTest, PieceLongerThanTheBufferAfterAShortOne) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string piece(70000, 'x');
  for (std::size_t i = 0; i < piece.size(); ++i) {
    piece[i] = static_cast<char>('a' + i % 26);
  }
  piece.back() = '\n';
  {
    const auto blocks = newBlocks();
    ConsoleBuffer buffer(-1, fileno(file), ConsoleBuffer::Output::kLines,
                         *blocks, SystemCalls::native());
    std::ostream out(&buffer);
    out << "short ";
    out << piece;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(written(fileno(file)), "short " + piece);
  }
  (void)std::fclose(file);
}

// The error kept is the one the system gave: a file sealed against writing
// refuses with EPERM.
TEST(OutputTest, TheErrorKeptIsTheSystems) {
  const Fd sealed(memfd_create("vr-sealed", MFD_ALLOW_SEALING));
  ASSERT_TRUE(sealed.valid());
  ASSERT_EQ(fcntl(sealed.get(), F_ADD_SEALS, F_SEAL_WRITE), 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(-1, sealed.get(), ConsoleBuffer::Output::kBlocks,
                       *blocks, SystemCalls::native());
  std::ostream out(&buffer);
  out << "x";
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(buffer.writeError(), EPERM);
}

}  // namespace
