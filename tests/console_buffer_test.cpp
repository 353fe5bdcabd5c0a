#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

// Where the output goes, and what of "first line\nsecond" can be read there
// before anything is flushed.
enum class Sink { kTerminal, kLineBufferedPipe, kPipe };

struct SinkCase {
  const char* label;
  Sink sink;
  const char* beforeFlush;
};

class OutputTest : public testing::TestWithParam<SinkCase> {};

TEST_P(OutputTest, LinesAppearAtOnceOnlyWhenStdioIsLineBuffered) {
  int reader = -1;
  int writer = -1;
  if (GetParam().sink == Sink::kTerminal) {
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
  std::FILE* file = fdopen(writer, "w");
  ASSERT_NE(file, nullptr);
  if (GetParam().sink == Sink::kLineBufferedPipe) {
    ASSERT_EQ(std::setvbuf(file, nullptr, _IOLBF, BUFSIZ), 0);
  }
  {
    ConsoleBuffer buffer(-1, file);
    std::ostream out(&buffer);
    out << "first line\n"
        << "second";
    EXPECT_EQ(available(reader), GetParam().beforeFlush);
    out.flush();
    EXPECT_EQ(GetParam().beforeFlush + available(reader), "first line\nsecond");
  }
  std::fclose(file);
  close(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, OutputTest,
    testing::Values(SinkCase{"Terminal", Sink::kTerminal, "first line\n"},
                    SinkCase{"LineBufferedPipe", Sink::kLineBufferedPipe,
                             "first line\n"},
                    SinkCase{"Pipe", Sink::kPipe, ""}),
    [](const auto& param) { return std::string(param.param.label); });

void ignoreSignal(int /*signo*/) {}

TEST(InputTest, InterruptedReadsAreRetried) {
  struct sigaction action = {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: read(2) fails, EINTR
  struct sigaction saved = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  ConsoleBuffer buffer(fds[0], sink);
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
  std::fclose(sink);
  close(fds[0]);
  close(fds[1]);
}

TEST(InputTest, FailedWriteEndsInputThoughMoreIsWaiting) {
  std::array<int, 2> fds{};
  ASSERT_EQ(pipe(fds.data()), 0);
  ASSERT_EQ(write(fds[1], "5\n6\n", 4), 4);
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  ConsoleBuffer buffer(fds[0], full);
  std::istream in(&buffer);
  std::ostream out(&buffer);
  int value = 0;
  out << "prompt: ";
  in >> value;
  EXPECT_EQ(buffer.writeError(), ENOSPC);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(value, 0);
  std::fclose(full);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
