// The POSIX side of the system calls, where its contract meets the system:
// the errors that a read and the wait before it report, and the room that
// the start tries.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "SystemCalls.h"
#include "gtest/gtest.h"

namespace {

// A descriptor the test owns, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }

  int get() const { return fd_; }

 private:
  int fd_;
};

// What a read is made from, and the error it must report.
struct ReadFailure {
  const char* label;
  // Opens what is read, and the other end of it where there is one.
  std::pair<Fd, Fd> (*open)();
  // Lowers the open-file limit below the descriptor while reading.
  bool noDescriptors;
  int error;
};

// A read that the system refuses reports the system's errno: a directory
// read, and a wait on a non-blocking pipe that poll(2) refuses once the
// open-file limit is below the descriptors it is given, which is
// reported rather than retried.
TEST(ReadSome, ReportsTheSystemsError) {
  for (const ReadFailure& row : {
           ReadFailure{
               "a directory",
               [] {
                 return std::pair{Fd(open("/", O_RDONLY | O_DIRECTORY)), Fd()};
               },
               false, EISDIR},
           ReadFailure{"a wait past the open-file limit",
                       [] {
                         std::array<int, 2> fds = {-1, -1};
                         (void)pipe2(fds.data(), O_NONBLOCK);
                         return std::pair{Fd(fds[0]), Fd(fds[1])};
                       },
                       true, EINVAL},
       }) {
    SCOPED_TRACE(row.label);
    // UBSan checks the system's dynamic type at its first member call, with
    // a pipe of its own, which the limit would refuse; it checks once.
    (void)SystemCalls::native().standardOutputWantsLines();
    const auto [input, other] = row.open();
    ASSERT_GE(input.get(), 0);
    rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlimit none = {0, saved.rlim_max};
    if (row.noDescriptors) {
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    }
    std::array<char, 16> block{};
    int error = 0;
    const long got = SystemCalls::native().readSome(input.get(), block.data(),
                                                    block.size(), error);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, row.error);
  }
}

// Room given back leaves the address space, so that a run under a limit on
// it has the whole of that limit for its records. mincore(2) fails with
// ENOMEM on a range with a page that is not mapped: a test of the mapping
// itself, which no other mapping or load can sway.
TEST(GiveBackRoom, LeavesNoPageMapped) {
  SystemCalls& system = SystemCalls::native();
  constexpr std::size_t kSize = std::size_t{2} << 20;
  const long page = sysconf(_SC_PAGESIZE);
  ASSERT_GT(page, 0);
  std::vector<unsigned char> resident(kSize / static_cast<std::size_t>(page));
  void* room = system.takeRoom(kSize);
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(mincore(room, kSize, resident.data()), 0);
  system.giveBackRoom(room, kSize);
  errno = 0;
  EXPECT_EQ(mincore(room, kSize, resident.data()), -1);
  EXPECT_EQ(errno, ENOMEM);
}

}  // namespace
