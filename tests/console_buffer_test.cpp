#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>
#include <thread>

#include "ConsoleBuffer.h"
#include "gtest/gtest.h"

namespace {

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
    ConsoleBuffer buffer(-1, writer, GetParam().mode);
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
    [](const auto& param) { return std::string(param.param.label); });

void ignoreSignal(int /*signo*/) {}

TEST(InputTest, InterruptedReadsAreRetried) {
  struct sigaction action = {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: read(2) fails, EINTR
  struct sigaction saved = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  const int sink = open("/dev/null", O_WRONLY);
  ASSERT_GE(sink, 0);
  ConsoleBuffer buffer(fds[0], sink, ConsoleBuffer::Output::kBlocks);
  int value = 0;
  bool good = false;
  std::thread reader([&] {
    std::istream in(&buffer);
    in >> value;
    good = !in.fail();
  });
  // The reader waits in read(2) on the empty pipe while these arrive.
  for (int i = 0; i < 50; ++i) {
    pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(write(fds[1], "42\n", 3), 3);
  reader.join();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(good);
  sigaction(SIGUSR1, &saved, nullptr);
  close(sink);
  close(fds[0]);
  close(fds[1]);
}

TEST(InputTest, FailedWriteEndsInputThoughMoreIsWaiting) {
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  ASSERT_EQ(write(fds[1], "5\n6\n", 4), 4);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ConsoleBuffer buffer(fds[0], full, ConsoleBuffer::Output::kBlocks);
  std::istream in(&buffer);
  std::ostream out(&buffer);
  int value = 0;
  out << "prompt: ";
  in >> value;
  EXPECT_EQ(buffer.writeError(), ENOSPC);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(value, 0);
  close(full);
  close(fds[0]);
  close(fds[1]);
}

// A wait on a non-blocking input that fails, as poll(2) does once the
// open-file limit is below the descriptors it is given, ends the input and
// is reported rather than retried.
TEST(InputTest, FailedWaitEndsInputAndIsReported) {
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe2(fds.data(), O_NONBLOCK), 0);
  const int sink = open("/dev/null", O_WRONLY);
  ASSERT_GE(sink, 0);
  ConsoleBuffer buffer(fds[0], sink, ConsoleBuffer::Output::kBlocks);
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

}  // namespace
