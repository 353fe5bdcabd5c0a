#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
#include <vector>

#include "ConsoleBuffer.h"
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

class FailedWriteTest : public testing::TestWithParam<bool> {};

// Once a write has failed, input reads as ended, though more is waiting in
// the pipe, and also when some was read ahead before the failure.
TEST_P(FailedWriteTest, EndsInputThoughMoreIsWaiting) {
  const bool readAhead = GetParam();
  const auto fds = newPipe();
  ASSERT_EQ(write(fds.writer.get(), "5\n6\n", 4), 4);
  const Fd full(open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.valid());
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(fds.reader.get(), full.get(),
                       ConsoleBuffer::Output::kBlocks, *blocks,
                       SystemCalls::native());
  std::istream in(&buffer);
  std::ostream out(&buffer);
  int value = 0;
  if (readAhead) {
    ASSERT_TRUE(in >> value);
    ASSERT_EQ(value, 5);
    value = 0;
    out << "prompt: ";
    EXPECT_FALSE(out.flush());
  } else {
    out << "prompt: ";
  }
  in >> value;
  EXPECT_EQ(buffer.writeError(), ENOSPC);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(value, 0);
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedWriteTest, testing::Bool(),
                         [](const auto& param) {
                           return std::string(param.param ? "AfterReadAhead"
                                                          : "BeforeAnyRead");
                         });

// A wait on a non-blocking input that fails, as poll(2) does once the
// open-file limit is below the descriptors it is given, ends the input and
// is reported rather than retried.
TEST(InputTest, FailedWaitEndsInputAndIsReported) {
  const auto fds = newPipe(O_NONBLOCK);
  const Fd sink(open("/dev/null", O_WRONLY));
  ASSERT_TRUE(sink.valid());
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(fds.reader.get(), sink.get(),
                       ConsoleBuffer::Output::kBlocks, *blocks,
                       SystemCalls::native());
  std::istream in(&buffer);
  // UBSan checks the stream's dynamic type, and the device's, at the first
  // member call on each with a pipe of its own, which the limit would
  // refuse; it checks once. A sync calls the device with nothing to write.
  (void)in.gcount();
  (void)buffer.pubsync();
  rlimit saved = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const rlimit none = {0, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const int got = in.get();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(got, std::istream::traits_type::eof());
  EXPECT_EQ(buffer.readError(), EINVAL);
}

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

// A read error is kept: after the stream is cleared, the next read still
// meets the end of input, and the descriptor is not read again, though it
// now holds input.
TEST(InputTest, ReadErrorStaysAfterClear) {
  const Fd input(open("/", O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(input.valid());
  const Fd sink(open("/dev/null", O_WRONLY));
  ASSERT_TRUE(sink.valid());
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(input.get(), sink.get(), ConsoleBuffer::Output::kBlocks,
                       *blocks, SystemCalls::native());
  std::istream in(&buffer);
  EXPECT_EQ(in.get(), std::istream::traits_type::eof());
  EXPECT_EQ(buffer.readError(), EISDIR);
  const auto fds = newPipe();
  ASSERT_EQ(write(fds.writer.get(), "5\n", 2), 2);
  ASSERT_GE(dup2(fds.reader.get(), input.get()), 0);
  in.clear();
  EXPECT_EQ(in.get(), std::istream::traits_type::eof());
  EXPECT_EQ(buffer.readError(), EISDIR);
  EXPECT_EQ(available(fds.reader.get()), "5\n");
}

// How output is written, and the insertion whose write fails first.
struct FirstFailure {
  const char* label;
  ConsoleBuffer::Output mode;
  void (*write)(std::ostream&);
  // Whether that insertion reports the failure itself, or only the flush
  // after it, when the write is made.
  bool reportsIt;
};

void PrintTo(const FirstFailure& value, std::ostream* out) {
  *out << value.label;
}

class AfterFailedWriteTest : public testing::TestWithParam<FirstFailure> {};

// The insertion that meets the failure reports it, and from then on every
// way of writing reports failure and writes nothing, though the descriptor
// now leads to a pipe that takes it.
TEST_P(AfterFailedWriteTest, EveryWriteFailsAndNothingIsWritten) {
  const FirstFailure& first = GetParam();
  const Fd output(open("/dev/full", O_WRONLY));
  ASSERT_TRUE(output.valid());
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(-1, output.get(), first.mode, *blocks,
                       SystemCalls::native());
  std::ostream out(&buffer);
  out << "held ";
  first.write(out);
  EXPECT_EQ(out.bad(), first.reportsIt);
  out.flush();
  ASSERT_TRUE(out.bad());
  ASSERT_EQ(buffer.writeError(), ENOSPC);
  const auto fds = newPipe();
  ASSERT_GE(dup2(fds.writer.get(), output.get()), 0);
  const std::vector<std::pair<const char*, void (*)(std::ostream&)>> writes = {
      {"put", [](std::ostream& to) { to.put('p'); }},
      {"put of a line end", [](std::ostream& to) { to.put('\n'); }},
      {"one-byte write", [](std::ostream& to) { to.write("w", 1); }},
      {"piece", [](std::ostream& to) { to << "piece\n"; }},
      {"flush", [](std::ostream& to) { to.flush(); }},
  };
  for (const auto& [label, write] : writes) {
    SCOPED_TRACE(label);
    out.clear();
    write(out);
    EXPECT_TRUE(out.bad());
  }
  EXPECT_EQ(buffer.writeError(), ENOSPC);
  EXPECT_EQ(available(fds.reader.get()), "");
}

void lineInAPiece(std::ostream& out) { out << "line\n"; }
void lineEndAlone(std::ostream& out) { out.put('\n'); }

INSTANTIATE_TEST_SUITE_P(
    Writes, AfterFailedWriteTest,
    testing::Values(FirstFailure{"LinePiece", ConsoleBuffer::Output::kLines,
                                 lineInAPiece, true},
                    FirstFailure{"LineEndPut", ConsoleBuffer::Output::kLines,
                                 lineEndAlone, true},
                    FirstFailure{"BlockPiece", ConsoleBuffer::Output::kBlocks,
                                 lineInAPiece, false}),
    RowLabel());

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
