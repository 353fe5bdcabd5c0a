#include "wine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vr_test {
namespace {

// wine's server, kept running for the whole test run in a session of its
// own: one that a program's first wine started would go with that program's
// process group, and the next run would start one anew, which takes seconds.
class WineServer {
 public:
  explicit WineServer(const std::string& launcher) {
    const std::string server =
        launcher.substr(0, launcher.rfind('/') + 1) + "wineserver";
    pid_ = fork();
    if (pid_ < 0) failSystemCall("fork");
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

}  // namespace

bool testingWindows() {
  static const bool windows = setting("VR_TEST_WINDOWS") != nullptr;
  return windows;
}

void keepWineServer() { static const WineServer server(testLauncher()); }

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

// wine now and then fails to start a program, about once in a few thousand
// starts here: the run ends with status 1 and nothing written to either
// stream. The program never ends with status 1 without saying why on
// standard error.
bool wineFailedToStart(const RunResult& run) {
  return run.status == 1 && run.out.empty() && run.err.empty();
}

}  // namespace vr_test
