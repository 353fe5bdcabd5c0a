#ifndef TESTS_PROGRAM_RUNNER_H_
#define TESTS_PROGRAM_RUNNER_H_

#include <chrono>
#include <string>
#include <string_view>

namespace vr_test {

struct RunResult {
  std::string out;
  std::string err;
  // The exit status, or minus the signal that ended the program.
  int status = 0;
  bool timedOut = false;
};

// Runs `program` with no arguments, writes `input` to its standard input and
// closes it, and collects both output streams. A program still running after
// `limit` is killed and reported as timed out.
RunResult runProgram(const std::string& program, std::string_view input,
                     std::chrono::milliseconds limit);

// Reads a whole file as bytes.
std::string readFile(const std::string& path);

// The main menu as the program writes it, from its opening blank line to its
// prompt, which ends without a line end.
extern const std::string_view kMenu;

// Replaces every "<menu>" followed by a line end with kMenu.
std::string expandMenus(std::string_view text);

// Where two long outputs first part, with a little of each around it, for a
// failure message that fits on a screen.
std::string describeDifference(std::string_view actual,
                               std::string_view expected);

}  // namespace vr_test

#endif  // TESTS_PROGRAM_RUNNER_H_
