#ifndef TESTS_TERMINAL_SCREEN_H_
#define TESTS_TERMINAL_SCREEN_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vr_test {

// A program run in a terminal of tmux's, typed to as a person types and
// read as the screen shows it: whatever escape sequences the program, or
// wine's console, writes around its text, what is compared is the text.
// The terminal's suspend key is off, so Ctrl-Z reaches the program; Ctrl-C
// interrupts the program alone.
class TerminalScreen {
 public:
  // Starts `words`, the first a path, with `environment` ("NAME=value")
  // added, standard input the file at `inputPath` and standard output the
  // file at `outputPath` where they are given. False from started() if tmux
  // is missing or fails.
  TerminalScreen(const std::vector<std::string>& words,
                 const std::vector<std::string>& environment,
                 const std::string& inputPath = "",
                 const std::string& outputPath = "");
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  ~TerminalScreen();

  bool started() const { return started_; }

  // Types `text` as it stands; then presses each of `keys`, as tmux names
  // them ("Enter", "C-z").
  void type(std::string_view text, const std::vector<std::string>& keys = {});

  // The text on the screen and above it, normalized.
  std::string text() const;

  // `text` as a screen shows it: each line without its trailing spaces, and
  // no blank lines at the end.
  static std::string normalized(const std::string& text);

  // Waits until the screen's text ends with `tail`, with trailing spaces
  // ignored, and says whether it did within `limit`.
  bool waitForEnd(std::string_view tail, std::chrono::milliseconds limit);

  // Waits until the program has ended, and gives its exit status as a shell
  // tells it (128 + N for signal N), or -1 if it has not ended within
  // `limit`.
  int waitForExit(std::chrono::milliseconds limit);

 private:
  std::string tmux(std::vector<std::string> arguments) const;

  std::string socket_;
  // Where the shell that runs the program writes its exit status, once
  // tmux has had a moment to draw what it wrote.
  std::string statusPath_;
  bool started_ = false;
};

}  // namespace vr_test

#endif  // TESTS_TERMINAL_SCREEN_H_
