#ifndef TESTS_CHILD_PROCESS_H_
#define TESTS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "program_runner.h"

namespace vr_test {

using Clock = std::chrono::steady_clock;

// A running program with pipes to its standard streams, started as
// RunOptions say, in a process group of its own. The destructor kills the
// group if the program still runs, and reaps it, so that no child outlives
// its test. A Windows program is started under wine, and its output read
// with each CRLF as LF (see wine.h).
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const RunOptions& options);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  void closeInput();

  // The program's process ID, or that of what started it.
  pid_t pid() const { return pid_; }

  // Sends `pending` as the pipe takes it and collects output, until `done`
  // holds, both output streams have ended, or `deadline` passes. Returns
  // false if the deadline passed.
  bool pump(std::string_view& pending, RunResult& result,
            Clock::time_point deadline,
            const std::function<bool(const RunResult&)>& done);

  // Kills the program's process group.
  void kill();

  // Waits for the program to end and reaps it, filling in its status, its
  // calls and, if it went to a file, its output.
  void wait(RunResult& result);

 private:
  bool receiveOutput(int fd, char* buffer, std::size_t size, std::string& to,
                     std::string& pending) const;

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  int file_ = -1;
  std::size_t outputLimit_;
  bool slowReader_;
  bool windows_;
  // What a Windows program wrote that is not yet in the result.
  std::string out_;
  std::string err_;
};

}  // namespace vr_test

#endif  // TESTS_CHILD_PROCESS_H_
