#include "SystemCalls.h"

#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "CallRetries.h"
#include "RandomBytes.h"

// glibc's __flbf tells whether stdout was set to buffer lines, as `stdbuf
// -oL` sets it. musl has __flbf too, but its stdout reports lines until its
// first write through stdio, which this program never makes.
#if defined(__GLIBC__)
#include <stdio_ext.h>

#include <cstdio>
#endif

namespace {

// Waits until `fd` is ready for `events`, or reports an error or hang-up
// that the next call on it will meet. False, with the errno in `error`, if
// poll fails.
bool waitFor(int fd, short events, int& error) {
  pollfd ready = {fd, events, 0};
  int got = 0;
  do {
    got = poll(&ready, 1, -1);
  } while (got < 0 && errno == EINTR);
  if (got < 0) error = errno;
  return got > 0;
}

// Where growStack resumes when the stack faults.
sigjmp_buf stackFaulted;

// A stack that cannot grow faults; on a stack of its own, this goes back to
// growStack, which says so.
void onStackFault(int /*signo*/) { siglongjmp(stackFaulted, 1); }

// Calls `grow`: false if its stack faulted. The mask is saved with the place
// to resume, as the handler runs with SIGSEGV blocked.
bool grewWithoutFault(void (*grow)()) {
  if (sigsetjmp(stackFaulted, 1) != 0) return false;
  grow();
  return true;
}

class PosixSystem : public SystemCalls {
 public:
  // A terminal, or on glibc a standard output set to buffer lines.
  bool standardOutputWantsLines() override {
    if (isatty(STDOUT_FILENO) != 0) return true;
#if defined(__GLIBC__)
    if (__flbf(stdout) != 0) return true;
#endif
    return false;
  }

  // A write past the file-size limit then fails with EFBIG, reported as every
  // failed write is, where SIGXFSZ would end the program with nothing said.
  void prepare(int /*input*/, int /*output*/) override {
    (void)signal(SIGXFSZ, SIG_IGN);
  }

  long readSome(int fd, char* to, std::size_t size, int& error) override {
    return readRetrying(
        to, size, error,
        [fd](char* at, std::size_t count, int& failure) {
          const ssize_t got = read(fd, at, count);
          if (got < 0) failure = errno;
          return static_cast<long>(got);
        },
        [fd](int& failure) { return waitFor(fd, POLLIN, failure); });
  }

  bool writeAll(int fd, const char* from, std::size_t size,
                int& error) override {
    return writeRetrying(
        from, size, error,
        [fd](const char* at, std::size_t count, int& failure) {
          const ssize_t wrote = write(fd, at, count);
          if (wrote < 0) failure = errno;
          return static_cast<long>(wrote);
        },
        [fd](int& failure) { return waitFor(fd, POLLOUT, failure); });
  }

  bool randomBytes(void* to, std::size_t size) override {
    return drawRandomBytes(static_cast<unsigned char*>(to), size);
  }

  // Writable, as the heap is, so that the data limit counts it too: room that
  // can never be written counts only against the address space.
  void* takeRoom(std::size_t size) override {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_NORESERVE)
    flags |= MAP_NORESERVE;
#endif
    void* room = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    return room != MAP_FAILED ? room : nullptr;
  }

  void giveBackRoom(void* room, std::size_t size) override {
    (void)munmap(room, size);
  }

  // The pages stay mapped once touched, so the calls that reach as deep later
  // cannot fault. Each step of the guard that was taken is undone, the action
  // and the mask; the alternate stack stays, as no handler is left to use it.
  bool growStack(void (*grow)()) override {
    alignas(16) static std::array<char, 32768> faultStack;
    stack_t alternate = {};
    alternate.ss_sp = faultStack.data();
    alternate.ss_size = faultStack.size();
    struct sigaction onFault = {};
    onFault.sa_handler = onStackFault;
    onFault.sa_flags = SA_ONSTACK;
    struct sigaction savedAction = {};
    // A mask that blocks SIGSEGV outlives exec, and would make the fault
    // kill the program instead of reaching the handler.
    sigset_t faults;
    sigemptyset(&faults);
    sigaddset(&faults, SIGSEGV);
    sigset_t savedMask;
    const bool actionSet = sigaltstack(&alternate, nullptr) == 0 &&
                           sigaction(SIGSEGV, &onFault, &savedAction) == 0;
    const bool maskSet =
        actionSet && sigprocmask(SIG_UNBLOCK, &faults, &savedMask) == 0;
    const bool grown = grewWithoutFault(grow);
    if (maskSet) (void)sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    if (actionSet) (void)sigaction(SIGSEGV, &savedAction, nullptr);
    return grown;
  }
};

}  // namespace

SystemCalls& SystemCalls::native() {
  static PosixSystem system;
  return system;
}
