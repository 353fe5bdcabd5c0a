/*
 * Starts a program with its standard streams on pipes, terminals or files, exchanges data with it
 * under a deadline, and collects its output, exit status and call counts. The constructor prepares
 * strings and descriptors, then forks; pump moves data while the program runs, and wait reaps it.
 * A descriptor or process ID of -1 stands for one not in use, which closeFd, poll and the
 * destructor rely on. Output passes through receiveOutput, which for a Windows program collects
 * raw bytes before they are turned into lines.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "wine.h"

extern char** environ;

namespace vr_test {
namespace {

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Appends what one read brings; false at the end of the stream.
bool receive(int fd, char* buffer, std::size_t size, std::string& to) {
  // An interrupted read counts as more to come. Any other error counts as the end, as when a
  // terminal's last user has closed it and Linux reports EIO.
  const ssize_t n = read(fd, buffer, size);
  if (n > 0) to.append(buffer, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

// Makes `ends` a new pseudo-terminal's controlling side and its terminal,
// the terminal raw or canonical without echo.
void openTerminal(bool raw, std::array<int, 2>& ends) {
  ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
    failSystemCall("posix_openpt");
  }
  ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode = {};
  if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) failSystemCall("pts");
  // Raw mode passes output through without turning LF into CRLF. The canonical input terminal must
  // not echo, or what is typed would come back on the controlling side.
  if (raw) {
    cfmakeraw(&mode);
  } else {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  if (tcsetattr(ends[1], TCSANOW, &mode) != 0) failSystemCall("tcsetattr");
}

// Makes `ends` the reading and writing ends of a new standard output.
void openOutput(RunOptions::Output kind, std::array<int, 2>& ends) {
  switch (kind) {
    case RunOptions::Output::kPipe:
      if (pipe2(ends.data(), O_CLOEXEC) != 0) failSystemCall("pipe2");
      return;
    case RunOptions::Output::kFile: {
      std::string path = "/tmp/vr-output-XXXXXX";
      ends[1] = mkostemp(path.data(), O_CLOEXEC);
      if (ends[1] < 0) failSystemCall("mkostemp");
      (void)unlink(path.c_str());
      // Opened anew and not duplicated, so that reading has an offset of its own, apart from the
      // one the program's writes advance. The name is already gone, and the file goes with its
      // last descriptor.
      ends[0] = open(("/proc/self/fd/" + std::to_string(ends[1])).c_str(),
                     O_RDONLY | O_CLOEXEC);
      if (ends[0] < 0) failSystemCall("open");
      return;
    }
    case RunOptions::Output::kTerminal:
      openTerminal(true, ends);
      return;
  }
}

// Sets a resource limit of `bytes`, or leaves it if `bytes` is 0. Safe
// after fork, as are the two below.
bool limit(int resource, std::size_t bytes) {
  const rlimit both = {bytes, bytes};
  return bytes == 0 || setrlimit(resource, &both) == 0;
}

// Makes `target` closed, the file at `path`, or else `own`.
bool place(int target, bool closed, int own, const std::string& path,
           int flags) {
  if (closed) return close(target) == 0 || errno == EBADF;
  const int fd = path.empty() ? own : open(path.c_str(), flags);
  return fd >= 0 && dup2(fd, target) >= 0;
}

bool makeNonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program,
                           const RunOptions& options)
    : outputLimit_(options.outputLimit),
      slowReader_(options.slowReader),
      windows_(testingWindows()) {
  // A program that ends before reading all its input must not kill us.
  (void)signal(SIGPIPE, SIG_IGN);
  // The settings of the options win over inherited ones. Comparing up to the = sign keeps names
  // apart: an added PATH=/bin hides the inherited PATH but not PATHS.
  std::vector<std::string> settings = options.environment;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    const std::string_view inherited = *setting;
    const std::string_view name = inherited.substr(0, inherited.find('='));
    if (std::none_of(settings.begin(), settings.end(),
                     [name](const std::string& added) {
                       return added.starts_with(std::string(name) + '=');
                     })) {
      settings.emplace_back(inherited);
    }
  }
  std::vector<char*> envp;
  envp.reserve(settings.size() + 1);
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = options.launcher;
  if (!testLauncher().empty()) {
    if (windows_) keepWineServer();
    words.push_back(testLauncher());
  }
  // The words run launcher, test launcher, program, and execve runs the first without searching
  // PATH.
  words.push_back(program);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::array<int, 2> in = {-1, -1};
  std::array<int, 2> out = {-1, -1};
  std::array<int, 2> err = {-1, -1};
  using Output = RunOptions::Output;
  const bool inputPipe = options.inputPath.empty() && !options.closeInput;
  const bool outputOwn = options.outputPath.empty() && !options.closeOutput;
  if (inputPipe && options.terminalInput) {
    openTerminal(false, in);
    std::swap(in[0], in[1]);
  } else if (inputPipe && pipe2(in.data(), O_CLOEXEC) != 0) {
    failSystemCall("pipe2");
  }
  if (outputOwn) openOutput(options.output, out);
  if (pipe2(err.data(), O_CLOEXEC) != 0) failSystemCall("pipe2");
  pid_ = fork();
  if (pid_ < 0) failSystemCall("fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    setpgid(0, 0);
    // Ignored signals stay ignored across execve, so SIGPIPE, ignored above, has to be reset. The
    // calls fail for SIGKILL and SIGSTOP, whose handling cannot be changed.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signo = 1; signo < NSIG; ++signo) {
      sigaction(signo, &action, nullptr);
    }
    if (options.ignoreSigpipe) (void)signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signo : options.blockedSignals) sigaddset(&blocked, signo);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (!limit(RLIMIT_AS, options.addressSpace) ||
        !limit(RLIMIT_DATA, options.dataLimit) ||
        !limit(RLIMIT_STACK, options.stackLimit) ||
        !limit(RLIMIT_FSIZE, options.fileSizeLimit) ||
        !place(STDIN_FILENO, options.closeInput, in[0], options.inputPath,
               O_RDONLY) ||
        !place(STDOUT_FILENO, options.closeOutput, out[1], options.outputPath,
               O_WRONLY)) {
      // 126 tells a failed preparation from 127, a failed execve; the caller sees either as the
      // exit status.
      _exit(126);
    }
    if ((options.nonblockingInput && !makeNonblocking(STDIN_FILENO)) ||
        (options.nonblockingOutput && !makeNonblocking(STDOUT_FILENO))) {
      _exit(126);
    }
    if (dup2(err[1], STDERR_FILENO) < 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Also here, so that the group exists before anything is sent to it.
  (void)setpgid(pid_, pid_);
  // While we held the writing ends, reading would not reach the end of the stream; while we held
  // the reading end, a write to an ended program would not fail.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  input_ = in[1];
  (options.output == Output::kFile && outputOwn ? file_ : output_) = out[0];
  errors_ = err[0];
  // A blocking write of more than the pipe holds could wait for the program while it waits for us
  // to read its output.
  if (input_ >= 0) fcntl(input_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  // wait leaves pid_ at -1, so a reaped program is not signalled. The negative ID addresses the
  // group, launchers included.
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  closeFd(input_);
  closeFd(output_);
  closeFd(errors_);
  closeFd(file_);
}

void ChildProcess::closeInput() { closeFd(input_); }

bool ChildProcess::pump(std::string_view& pending, RunResult& result,
                        Clock::time_point deadline,
                        const std::function<bool(const RunResult&)>& done) {
  std::array<char, 65536> buffer{};
  while ((output_ >= 0 || errors_ >= 0) && !done(result)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    // Also taken with less than a whole millisecond left, so poll gets a timeout of at least 1 and
    // not a negative one, which would wait without end.
    if (left.count() <= 0) return false;
    // An input with nothing to send would be ready at once and make the loop spin; poll skips a
    // descriptor of -1.
    const int sending = pending.empty() ? -1 : input_;
    std::array<pollfd, 3> fds = {
        {{sending, POLLOUT, 0}, {output_, POLLIN, 0}, {errors_, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      failSystemCall("poll");
    }
    if (fds[0].revents != 0) {
      // The pipe may take part: of 10 bytes it takes 4, and 6 stay pending. A full pipe is tried
      // again later; another error, such as EPIPE from an ended program, closes the input.
      const ssize_t n = write(input_, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN) closeFd(input_);
    }
    if (fds[1].revents != 0) {
      // Reads no more than the limit leaves: with a limit of 100 and 90 held, at most 10, and once
      // 100 are held the output is closed.
      std::size_t room =
          std::min(buffer.size(), outputLimit_ - result.out.size());
      if (slowReader_) {
        room = std::min<std::size_t>(room, 4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!receiveOutput(output_, buffer.data(), room, result.out, out_) ||
          result.out.size() >= outputLimit_) {
        closeFd(output_);
      }
    }
    if (fds[2].revents != 0 &&
        !receiveOutput(errors_, buffer.data(), buffer.size(), result.err,
                       err_)) {
      closeFd(errors_);
    }
  }
  return true;
}

// Needs the program not yet reaped, as wait resets pid_.
void ChildProcess::kill() { ::kill(-pid_, SIGKILL); }

void ChildProcess::wait(RunResult& result) {
  siginfo_t info = {};
  while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) failSystemCall("waitid");
  }
  // An ended child keeps its counts until it is reaped.
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  for (std::string name; io >> name;) {
    long* count = name == "syscr:"   ? &result.reads
                  : name == "syscw:" ? &result.writes
                                     : nullptr;
    long value = 0;
    if (!(io >> value)) break;
    if (count != nullptr) *count = value;
  }
  int wstatus = 0;
  rusage usage = {};
  while (wait4(pid_, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) failSystemCall("wait4");
  }
  // The system may reuse the ID once the child is reaped, so the destructor must not signal it.
  pid_ = -1;
  const auto microseconds = [](const timeval& time) {
    return std::chrono::seconds(time.tv_sec) +
           std::chrono::microseconds(time.tv_usec);
  };
  result.cpuTime = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
  // An exit with 3 gives 3, a death by SIGKILL gives -9.
  result.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
  if (file_ >= 0) {
    if (lseek(file_, 0, SEEK_SET) != 0) failSystemCall("lseek");
    std::array<char, 65536> buffer{};
    while (
        receiveOutput(file_, buffer.data(), buffer.size(), result.out, out_)) {
    }
  }
  if (windows_) {
    // Nothing more can follow, so the last argument is true here, where receiveOutput passes
    // false.
    appendAsLines(out_, result.out, true);
    appendAsLines(err_, result.err, true);
  }
}

// The same for one of the program's output streams, which for a Windows
// program first collects in `pending`.
bool ChildProcess::receiveOutput(int fd, char* buffer, std::size_t size,
                                 std::string& to, std::string& pending) const {
  if (!windows_) return receive(fd, buffer, size, to);
  const bool more = receive(fd, buffer, size, pending);
  appendAsLines(pending, to, false);
  return more;
}

}  // namespace vr_test
