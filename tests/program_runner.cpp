#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace vr_test {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RunResult runProgram(const std::string& program, std::string_view input,
                     std::chrono::milliseconds limit) {
  // A program that ends before reading all its input must not kill us.
  (void)signal(SIGPIPE, SIG_IGN);

  std::array<int, 2> in{};
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  if (pipe2(in.data(), O_CLOEXEC) != 0 || pipe2(out.data(), O_CLOEXEC) != 0 ||
      pipe2(err.data(), O_CLOEXEC) != 0) {
    fail("pipe2");
  }
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, environ);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int toChild = in[1];
  int fromOut = out[0];
  int fromErr = err[0];
  fcntl(toChild, F_SETFL, O_NONBLOCK);
  if (input.empty()) closeFd(toChild);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::array<char, 65536> buffer{};
  while (fromOut >= 0 || fromErr >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    std::array<pollfd, 3> fds = {
        {{toChild, POLLOUT, 0}, {fromOut, POLLIN, 0}, {fromErr, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (fds[0].revents != 0) {
      const ssize_t n = write(toChild, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if ((n < 0 && errno != EAGAIN) || input.empty()) closeFd(toChild);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        (i == 1 ? result.out : result.err)
            .append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        closeFd(i == 1 ? fromOut : fromErr);
      }
    }
  }
  closeFd(toChild);
  closeFd(fromOut);
  closeFd(fromErr);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  result.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -WTERMSIG(wstatus);
  return result;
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
