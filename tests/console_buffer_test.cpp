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
  int reader = -1;
  int writer = -1;
  if (GetParam().terminal) {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(grantpt(reader), 0);
    ASSERT_EQ(unlockpt(reader), 0);
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    ASSERT_GE(writer, 0);
    termios raw = {};
    ASSERT_EQ(tcgetattr(writer, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(writer, TCSANOW, &raw), 0);
  } else {
    std::array<int, 2> fds{};
    ASSERT_EQ(pipe(fds.data()), 0);
    reader = fds[0];
    writer = fds[1];
  }
  const bool lines = GetParam().mode == ConsoleBuffer::Output::kLines;
  {
    const auto blocks = newBlocks();
    ConsoleBuffer buffer(-1, writer, GetParam().mode, *blocks);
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
  close(writer);
  close(reader);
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
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe2(fds.data(), GetParam() ? O_NONBLOCK : 0), 0);
  const int sink = open("/dev/null", O_WRONLY);
  ASSERT_GE(sink, 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(fds[0], sink, ConsoleBuffer::Output::kBlocks, *blocks);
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
  ASSERT_EQ(write(fds[1], "42\n", 3), 3);
  reader.join();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(good);
  EXPECT_EQ(buffer.readError(), 0);
  sigaction(SIGUSR1, &saved, nullptr);
  close(sink);
  close(fds[0]);
  close(fds[1]);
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
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  ASSERT_EQ(write(fds[1], "5\n6\n", 4), 4);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(fds[0], full, ConsoleBuffer::Output::kBlocks, *blocks);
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
  close(full);
  close(fds[0]);
  close(fds[1]);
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
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe2(fds.data(), O_NONBLOCK), 0);
  const int sink = open("/dev/null", O_WRONLY);
  ASSERT_GE(sink, 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(fds[0], sink, ConsoleBuffer::Output::kBlocks, *blocks);
  std::istream in(&buffer);
  // UBSan checks the stream's dynamic type at its first member call with a
  // pipe of its own, which the limit would refuse; it checks once.
  (void)in.gcount();
  rlimit saved = {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const rlimit none = {0, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const int got = in.get();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(got, std::istream::traits_type::eof());
  EXPECT_EQ(buffer.readError(), EINVAL);
  close(sink);
  close(fds[0]);
  close(fds[1]);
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
                         *blocks);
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
  const int input = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(input, 0);
  const int sink = open("/dev/null", O_WRONLY);
  ASSERT_GE(sink, 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(input, sink, ConsoleBuffer::Output::kBlocks, *blocks);
  std::istream in(&buffer);
  EXPECT_EQ(in.get(), std::istream::traits_type::eof());
  EXPECT_EQ(buffer.readError(), EISDIR);
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  ASSERT_EQ(write(fds[1], "5\n", 2), 2);
  ASSERT_GE(dup2(fds[0], input), 0);
  in.clear();
  EXPECT_EQ(in.get(), std::istream::traits_type::eof());
  EXPECT_EQ(buffer.readError(), EISDIR);
  EXPECT_EQ(available(fds[0]), "5\n");
  close(input);
  close(sink);
  close(fds[0]);
  close(fds[1]);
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
  const int output = open("/dev/full", O_WRONLY);
  ASSERT_GE(output, 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(-1, output, first.mode, *blocks);
  std::ostream out(&buffer);
  out << "held ";
  first.write(out);
  EXPECT_EQ(out.bad(), first.reportsIt);
  out.flush();
  ASSERT_TRUE(out.bad());
  ASSERT_EQ(buffer.writeError(), ENOSPC);
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  ASSERT_GE(dup2(fds[1], output), 0);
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
  EXPECT_EQ(available(fds[0]), "");
  close(output);
  close(fds[0]);
  close(fds[1]);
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
  const int sealed = memfd_create("vr-sealed", MFD_ALLOW_SEALING);
  ASSERT_GE(sealed, 0);
  ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_WRITE), 0);
  const auto blocks = newBlocks();
  ConsoleBuffer buffer(-1, sealed, ConsoleBuffer::Output::kBlocks, *blocks);
  std::ostream out(&buffer);
  out << "x";
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(buffer.writeError(), EPERM);
  close(sealed);
}

}  // namespace
