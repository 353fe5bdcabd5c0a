#include "terminal_screen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace vr_test {
namespace {

constexpr const char* kTmux = "/usr/bin/tmux";
constexpr std::chrono::milliseconds kPoll{50};

// `word` in single quotes, for the shell that tmux starts the program with.
std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string TerminalScreen::normalized(const std::string& text) {
  std::string out;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != '\n') continue;
    std::string line = text.substr(lineStart, at - lineStart);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (at < text.size()) out += '\n';
    lineStart = at + 1;
  }
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

TerminalScreen::TerminalScreen(const std::vector<std::string>& words,
                               const std::vector<std::string>& environment,
                               const std::string& inputPath,
                               const std::string& outputPath)
    : socket_("vr-test-" + std::to_string(getpid())),
      statusPath_("/tmp/vr-screen-status-" + std::to_string(getpid())) {
  (void)unlink(statusPath_.c_str());
  if (access(kTmux, X_OK) != 0) return;
  // The shell catches SIGINT, so that Ctrl-C ends the program alone and the
  // shell lives to write down its status; the program, started anew, has
  // SIGINT at its default.
  std::string command = "stty susp undef; trap : INT; env";
  for (const std::string& setting : environment)
    command += ' ' + shellQuoted(setting);
  for (const std::string& word : words) command += ' ' + shellQuoted(word);
  if (!inputPath.empty()) command += " <" + shellQuoted(inputPath);
  if (!outputPath.empty()) command += " >" + shellQuoted(outputPath);
  // tmux drops what is still in the terminal when its program ends, and
  // may never learn its status, so the shell stays a moment after the
  // program and then writes the status down.
  command += "; status=$?; sleep 1; echo $status >" + shellQuoted(statusPath_);
  // The options are set before the program starts, which may end at once.
  (void)tmux({"-f",
              "/dev/null",
              "start-server",
              ";",
              "set-option",
              "-g",
              "remain-on-exit",
              "on",
              ";",
              "set-option",
              "-g",
              "remain-on-exit-format",
              "",
              ";",
              "set-option",
              "-g",
              "history-limit",
              "100000",
              ";",
              "new-session",
              "-d",
              "-x",
              "200",
              "-y",
              "60",
              "-s",
              "screen",
              command});
  started_ = !tmux({"list-panes", "-t", "screen", "-F", "#{pane_id}"}).empty();
}

TerminalScreen::~TerminalScreen() {
  (void)tmux({"kill-server"});
  (void)unlink(statusPath_.c_str());
}

void TerminalScreen::type(std::string_view text,
                          const std::vector<std::string>& keys) {
  // In pieces, as tmux refuses a long command, each cut between characters.
  constexpr std::size_t kPiece = 4096;
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), kPiece);
    while (size < text.size() &&
           (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
      --size;
    }
    (void)tmux({"send-keys", "-t", "screen", "-l", std::string(text, 0, size)});
    text.remove_prefix(size);
  }
  for (const std::string& key : keys) {
    (void)tmux({"send-keys", "-t", "screen", key});
  }
}

std::string TerminalScreen::text() const {
  return normalized(
      tmux({"capture-pane", "-p", "-J", "-t", "screen", "-S", "-", "-E", "-"}));
}

bool TerminalScreen::waitForEnd(std::string_view tail,
                                std::chrono::milliseconds limit) {
  std::string wanted(tail);
  wanted.erase(wanted.find_last_not_of(' ') + 1);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    if (text().ends_with(normalized(wanted))) return true;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

int TerminalScreen::waitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    std::ifstream file(statusPath_);
    int status = -1;
    if (file >> status) return status;
    std::this_thread::sleep_for(kPoll);
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

// Runs tmux on this screen's own server and gives what it printed.
std::string TerminalScreen::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {kTmux, "-u", "-L", socket_});
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& word : arguments) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::array<int, 2> ends = {-1, -1};
  if (pipe(ends.data()) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    execv(kTmux, argv.data());
    _exit(127);
  }
  close(ends[1]);
  std::string out;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = read(ends[0], buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(ends[0]);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace vr_test
