#include "program_runner.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace vr_test {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The environment's setting of `name`, or null where it is unset or empty.
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

const char* settingOr(const char* name, const char* otherwise) {
  const char* value = setting(name);
  return value != nullptr ? value : otherwise;
}

// Moves what has arrived from a Windows program into `to`, each CRLF as LF,
// keeping back a CR that may yet be followed by LF.
void appendAsLines(std::string& pending, std::string& to, bool atEnd) {
  std::size_t at = 0;
  for (; at < pending.size(); ++at) {
    const char c = pending[at];
    if (c == '\r' && at + 1 == pending.size() && !atEnd) break;
    if (c == '\r' && pending[at + 1] == '\n') continue;
    if (c == '\n' && (at == 0 || pending[at - 1] != '\r')) to += "<LF>";
    to += c;
  }
  pending.erase(0, at);
}

// A running program with pipes to its standard streams, in a process group
// of its own. The destructor kills the group if the program still runs, and
// reaps it, so that no child outlives its test.
class Child {
 public:
  Child(const std::string& program, const RunOptions& options)
      : outputLimit_(options.outputLimit), slowReader_(options.slowReader) {
    // A program that ends before reading all its input must not kill us.
    (void)signal(SIGPIPE, SIG_IGN);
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
    if (testingWindows()) words.emplace_back(setting("VR_TEST_LAUNCHER"));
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
      fail("pipe2");
    }
    if (outputOwn) openOutput(options.output, out);
    if (pipe2(err.data(), O_CLOEXEC) != 0) fail("pipe2");
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      setpgid(0, 0);
      struct sigaction action = {};
      action.sa_handler = SIG_DFL;
      for (int signo = 1; signo < NSIG; ++signo) {
        sigaction(signo, &action, nullptr);
      }
      if (options.ignoreSigpipe) (void)signal(SIGPIPE, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (options.fileSizeLimit != 0) (void)signal(SIGXFSZ, SIG_IGN);
      if (!limit(RLIMIT_AS, options.addressSpace) ||
          !limit(RLIMIT_STACK, options.stackLimit) ||
          !limit(RLIMIT_FSIZE, options.fileSizeLimit) ||
          !place(STDIN_FILENO, options.closeInput, in[0], options.inputPath,
                 O_RDONLY) ||
          !place(STDOUT_FILENO, options.closeOutput, out[1], options.outputPath,
                 O_WRONLY)) {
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
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    input_ = in[1];
    (options.output == Output::kFile && outputOwn ? file_ : output_) = out[0];
    errors_ = err[0];
    if (input_ >= 0) fcntl(input_, F_SETFL, O_NONBLOCK);
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  ~Child() {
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

  void closeInput() { closeFd(input_); }

  // Sends `pending` as the pipe takes it and collects output, until `done`
  // holds, both output streams have ended, or `deadline` passes. Returns
  // false if the deadline passed.
  template <typename Done>
  bool pump(std::string_view& pending, RunResult& result,
            Clock::time_point deadline, Done done) {
    std::array<char, 65536> buffer{};
    while ((output_ >= 0 || errors_ >= 0) && !done(result)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      if (left.count() <= 0) return false;
      const int sending = pending.empty() ? -1 : input_;
      std::array<pollfd, 3> fds = {
          {{sending, POLLOUT, 0}, {output_, POLLIN, 0}, {errors_, POLLIN, 0}}};
      if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
        if (errno == EINTR) continue;
        fail("poll");
      }
      if (fds[0].revents != 0) {
        const ssize_t n = write(input_, pending.data(), pending.size());
        if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN) closeFd(input_);
      }
      if (fds[1].revents != 0) {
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

  // Kills the program's process group.
  void kill() { ::kill(-pid_, SIGKILL); }

  // Waits for the program to end and reaps it, filling in its status, its
  // calls and, if it went to a file, its output.
  void wait(RunResult& result) {
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) <
           0) {
      if (errno != EINTR) fail("waitid");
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
    while (waitpid(pid_, &wstatus, 0) < 0) {
      if (errno != EINTR) fail("waitpid");
    }
    pid_ = -1;
    result.status =
        WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
    if (file_ >= 0) {
      if (lseek(file_, 0, SEEK_SET) != 0) fail("lseek");
      std::array<char, 65536> buffer{};
      while (receiveOutput(file_, buffer.data(), buffer.size(), result.out,
                           out_)) {
      }
    }
    if (testingWindows()) {
      appendAsLines(out_, result.out, true);
      appendAsLines(err_, result.err, true);
    }
  }

 private:
  // Appends what one read brings; false at the end of the stream.
  static bool receive(int fd, char* buffer, std::size_t size, std::string& to) {
    const ssize_t n = read(fd, buffer, size);
    if (n > 0) to.append(buffer, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && errno == EINTR);
  }

  // The same for one of the program's output streams, which for a Windows
  // program first collects in `pending`.
  static bool receiveOutput(int fd, char* buffer, std::size_t size,
                            std::string& to, std::string& pending) {
    if (!testingWindows()) return receive(fd, buffer, size, to);
    const bool more = receive(fd, buffer, size, pending);
    appendAsLines(pending, to, false);
    return more;
  }

  // Makes `ends` the reading and writing ends of a new standard output.
  static void openOutput(RunOptions::Output kind, std::array<int, 2>& ends) {
    switch (kind) {
      case RunOptions::Output::kPipe:
        if (pipe2(ends.data(), O_CLOEXEC) != 0) fail("pipe2");
        return;
      case RunOptions::Output::kFile: {
        std::string path = "/tmp/vr-output-XXXXXX";
        ends[1] = mkostemp(path.data(), O_CLOEXEC);
        if (ends[1] < 0) fail("mkostemp");
        (void)unlink(path.c_str());
        ends[0] = open(("/proc/self/fd/" + std::to_string(ends[1])).c_str(),
                       O_RDONLY | O_CLOEXEC);
        if (ends[0] < 0) fail("open");
        return;
      }
      case RunOptions::Output::kTerminal:
        openTerminal(true, ends);
        return;
    }
  }

  // Makes `ends` a new pseudo-terminal's controlling side and its terminal,
  // the terminal raw or canonical without echo.
  static void openTerminal(bool raw, std::array<int, 2>& ends) {
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
      fail("posix_openpt");
    }
    ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode = {};
    if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) fail("pts");
    if (raw) {
      cfmakeraw(&mode);
    } else {
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    if (tcsetattr(ends[1], TCSANOW, &mode) != 0) fail("tcsetattr");
  }

  // Sets a resource limit of `bytes`, or leaves it if `bytes` is 0. Safe
  // after fork, as are the two below.
  static bool limit(int resource, std::size_t bytes) {
    const rlimit both = {bytes, bytes};
    return bytes == 0 || setrlimit(resource, &both) == 0;
  }

  // Makes `target` closed, the file at `path`, or else `own`.
  static bool place(int target, bool closed, int own, const std::string& path,
                    int flags) {
    if (closed) return close(target) == 0 || errno == EBADF;
    const int fd = path.empty() ? own : open(path.c_str(), flags);
    return fd >= 0 && dup2(fd, target) >= 0;
  }

  static bool makeNonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  int file_ = -1;
  std::size_t outputLimit_;
  bool slowReader_;
  // What a Windows program wrote that is not yet in the result.
  std::string out_;
  std::string err_;
};

constexpr auto kNever = [](const RunResult&) { return false; };

constexpr std::chrono::milliseconds kPause{50};

RunResult runOnce(const std::string& program, std::string_view input,
                  const RunOptions& options) {
  Child child(program, options);
  RunResult result;
  const auto deadline = Clock::now() + options.limit;
  std::string_view pending = input;
  if (options.inputAfterReaderGone) {
    std::string_view none;
    if (!child.pump(none, result, deadline, [&](const RunResult& sofar) {
          return sofar.out.size() >= options.outputLimit;
        })) {
      result.timedOut = true;
    }
  }
  const bool sent =
      child.pump(pending, result, deadline, [&](const RunResult&) {
        if (pending.empty() && options.repeatInput) pending = input;
        return pending.empty();
      });
  child.closeInput();
  if (!sent || !child.pump(pending, result, deadline, kNever)) {
    result.timedOut = true;
    child.kill();
  }
  child.wait(result);
  return result;
}

}  // namespace

// wine now and then fails to start a program, about once in a few thousand
// starts here: the run ends with status 1 and nothing written to either
// stream. The program never ends with status 1 without saying why on
// standard error, so under wine such a run is made again, twice at most.
RunResult runProgram(const std::string& program, std::string_view input,
                     const RunOptions& options) {
  for (int attempt = 0;; ++attempt) {
    RunResult result = runOnce(program, input, options);
    const bool notStarted =
        result.status == 1 && result.out.empty() && result.err.empty();
    if (!testingWindows() || !notStarted || attempt == 2) return result;
    (void)std::fprintf(stderr, "wine did not start %s; it is run again\n",
                       program.c_str());
  }
}

void addAsanOption(RunOptions& options, const std::string& option) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment.push_back(
      std::string("ASAN_OPTIONS=") +
      (asan != nullptr ? std::string(asan) + ":" : "") + option);
}

std::optional<TracedRun> runTraced(const std::string& program,
                                   std::string_view input, RunOptions options,
                                   const std::string& calls, bool paths) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) return std::nullopt;
  std::string path = "/tmp/vr-strace-XXXXXX";
  const int file = mkstemp(path.data());
  if (file < 0) fail("mkstemp");
  close(file);
  options.launcher = {strace, "-f", "-qq", "-o", path, "-e", "trace=" + calls};
  if (paths) options.launcher.insert(options.launcher.begin() + 1, "-y");
  // LeakSanitizer traces the program at its exit, which strace already does.
  addAsanOption(options, "detect_leaks=0");
  TracedRun traced{runProgram(program, input, options), readFile(path)};
  (void)unlink(path.c_str());
  return traced;
}

RunResult runProgram(const std::string& program, std::string_view input,
                     std::chrono::milliseconds limit) {
  RunOptions options;
  options.limit = limit;
  return runProgram(program, input, options);
}

ConversationResult converse(const std::string& program,
                            const std::vector<Turn>& turns,
                            std::chrono::milliseconds turnLimit,
                            const RunOptions& options) {
  Child child(program, options);
  ConversationResult result;
  RunResult& run = result.run;
  std::string expected;
  for (const Turn& turn : turns) {
    expected += turn.output;
    std::string_view none;
    if (!child.pump(none, run, Clock::now() + turnLimit,
                    [&](const RunResult& sofar) {
                      return sofar.out.size() >= expected.size();
                    })) {
      run.timedOut = true;
      break;
    }
    if (run.out != expected) break;
    std::string_view answer = turn.answer;
    if (!child.pump(answer, run, Clock::now() + turnLimit,
                    [&](const RunResult&) { return answer.empty(); })) {
      run.timedOut = true;
      break;
    }
    if (!turn.afterPause.empty()) {
      // Output still arrives during the pause; none is expected.
      (void)child.pump(none, run, Clock::now() + kPause, kNever);
      answer = turn.afterPause;
      if (!child.pump(answer, run, Clock::now() + turnLimit,
                      [&](const RunResult&) { return answer.empty(); })) {
        run.timedOut = true;
        break;
      }
    }
    ++result.answered;
  }
  if (result.answered == turns.size()) {
    child.closeInput();
    std::string_view none;
    if (!child.pump(none, run, Clock::now() + turnLimit, kNever)) {
      run.timedOut = true;
    }
  }
  if (run.timedOut || result.answered < turns.size()) child.kill();
  child.wait(run);
  return result;
}

// wine's server, kept running for the whole test run in a session of its
// own: one that a program's first wine started would go with that program's
// process group, and the next run would start one anew, which takes seconds.
class WineServer {
 public:
  explicit WineServer(const std::string& launcher) {
    const std::string server =
        launcher.substr(0, launcher.rfind('/') + 1) + "wineserver";
    pid_ = fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
      setsid();
      const int none = open("/dev/null", O_RDWR);
      if (none < 0 || dup2(none, 0) < 0 || dup2(none, 1) < 0 ||
          dup2(none, 2) < 0) {
        _exit(126);
      }
      execl(server.c_str(), server.c_str(), "-f", "-p", nullptr);
      _exit(127);
    }
  }
  WineServer(const WineServer&) = delete;
  WineServer& operator=(const WineServer&) = delete;
  ~WineServer() {
    ::kill(pid_, SIGTERM);
    int wstatus = 0;
    while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  pid_t pid_ = -1;
};

const std::string& testedProgram() {
  static const std::string path = settingOr("VR_TEST_PROGRAM", VR_PROGRAM);
  return path;
}

const std::string& failingNewProgram() {
  static const std::string path =
      settingOr("VR_TEST_FAILING_NEW_PROGRAM", VR_FAILING_NEW_PROGRAM);
  return path;
}

bool testingWindows() {
  static const bool windows = setting("VR_TEST_LAUNCHER") != nullptr;
  if (windows) static const WineServer server(setting("VR_TEST_LAUNCHER"));
  return windows;
}

bool isDynamicallyLinked(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header = {};
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error(path + " is not a 64-bit ELF file");
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment = {};
    file.seekg(static_cast<std::streamoff>(
        header.e_phoff + i * std::uint64_t{header.e_phentsize}));
    if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) {
      throw std::runtime_error("cannot read the segments of " + path);
    }
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

const std::string_view kMenu =
    "\n"
    "What would you like to do?\n"
    "[1] Create a driver\n"
    "[2] Delete a driver\n"
    "[3] Assign a driver to a vehicle\n"
    "[4] Unassign a driver to a vehicle\n"
    "[5] Create a vehicle\n"
    "[6] delete a vehicle\n"
    "[7] List all drivers\n"
    "[8] List all vehicles\n"
    "[9] List a type of vehicles\n"
    "[0] Exit program\n"
    "\n"
    "Enter the letter of your choice: ";

std::string expandMenus(std::string_view text) {
  constexpr std::string_view kToken = "<menu>\n";
  std::string expanded;
  for (std::size_t at = text.find(kToken); at != std::string_view::npos;
       at = text.find(kToken)) {
    expanded.append(text.substr(0, at)).append(kMenu);
    text.remove_prefix(at + kToken.size());
  }
  return expanded.append(text);
}

std::string describeDifference(std::string_view actual,
                               std::string_view expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(),
                                    expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return "no difference";
  const auto at = static_cast<std::size_t>(a - actual.begin());
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "outputs of " + std::to_string(actual.size()) + " and " +
         std::to_string(expected.size()) + " bytes part at byte " +
         std::to_string(at) + "\n  actual:   \"" +
         std::string(actual.substr(from, 80)) + "\"\n  expected: \"" +
         std::string(expected.substr(from, 80)) + "\"";
}

}  // namespace vr_test
