#ifndef TESTS_PROGRAM_RUNNER_H_
#define TESTS_PROGRAM_RUNNER_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vr_test {

// How the program under test is started. By default its standard input and
// output are pipes of the runner's, and it starts with every signal at its
// default action, as from a shell.
struct RunOptions {
  // A program still running after this is killed, with its process group.
  // Far above what the busiest machine takes, so that only a hang meets it.
  std::chrono::milliseconds limit{120000};
  // The child's RLIMIT_AS in bytes, or 0 for no limit.
  std::size_t addressSpace = 0;
  // The child's RLIMIT_DATA in bytes, or 0 for no limit.
  std::size_t dataLimit = 0;
  // The child's RLIMIT_STACK in bytes, or 0 to leave it as it is.
  std::size_t stackLimit = 0;
  // A file opened as standard input instead of the input pipe.
  std::string inputPath{};
  // Standard input is closed.
  bool closeInput = false;
  // Standard input is a pseudo-terminal, in canonical mode without echo, so
  // that Ctrl-D typed ends a read as it does for a person at a terminal.
  bool terminalInput = false;
  // Where standard output goes when it is neither a path nor closed.
  enum class Output {
    kPipe,
    kFile,      // a new file, read back once the program has ended
    kTerminal,  // a pseudo-terminal in raw mode, so bytes pass unchanged
  };
  Output output = Output::kPipe;
  // A file opened as standard output instead.
  std::string outputPath{};
  // Standard output is closed.
  bool closeOutput = false;
  // Standard input or output is in non-blocking mode, as a parent process
  // may leave it.
  bool nonblockingInput = false;
  bool nonblockingOutput = false;
  // The runner reads the output pipe a little at a time, so that it fills.
  bool slowReader = false;
  // The child's RLIMIT_FSIZE in bytes, SIGXFSZ at its default, or 0 for
  // none.
  std::size_t fileSizeLimit = 0;
  // Words run in front of the program, the first a path, as in
  // {"/usr/bin/stdbuf", "-oL"}.
  std::vector<std::string> launcher{};
  // After this many bytes the runner closes its end of the output pipe, as a
  // reader that goes away.
  std::size_t outputLimit = std::string::npos;
  // The input is sent over and over until the program stops reading.
  bool repeatInput = false;
  // The input is sent only once the reader of the output pipe has gone
  // (see outputLimit), so that the program meets the closed pipe at a write
  // it makes before reading.
  bool inputAfterReaderGone = false;
  // The program starts with SIGPIPE ignored.
  bool ignoreSigpipe = false;
  // Signals blocked when the program starts, as a parent's mask is kept
  // across exec.
  std::vector<int> blockedSignals{};
  // "NAME=value" settings added to the environment, each in place of any
  // setting of NAME there.
  std::vector<std::string> environment{};
};

struct RunResult {
  std::string out;
  std::string err;
  // The exit status, or minus the signal that ended the program.
  int status = 0;
  bool timedOut = false;
  // The read and write calls the program made, all descriptors together,
  // from /proc; -1 where the system does not tell.
  long reads = -1;
  long writes = -1;
  // The processor time, user and system, that the program and the children
  // it waited for took.
  std::chrono::microseconds cpuTime{0};
};

// The program under test: the build's own, or the one that VR_TEST_PROGRAM
// names, a program for another system or CPU, which every run starts
// through the emulator that VR_TEST_LAUNCHER names (wine, qemu). A Windows
// program (VR_TEST_WINDOWS set) has its two output streams read back with
// each CRLF as LF (see wine.h).
const std::string& testedProgram();
// The build of it whose operator new fails on demand.
const std::string& failingNewProgram();
// The emulator every run is started through, or "" where there is none.
const std::string& testLauncher();

// The environment's setting of `name`, or null where it is unset or empty.
const char* setting(const char* name);

// Throws std::system_error for the call `what`, with errno's reason.
[[noreturn]] void failSystemCall(const char* what);

// Runs `program` with no arguments, writes `input` to its standard input and
// closes it, and collects both output streams.
RunResult runProgram(const std::string& program, std::string_view input,
                     const RunOptions& options);
RunResult runProgram(const std::string& program, std::string_view input,
                     std::chrono::milliseconds limit);

// Adds `option` to the ASAN_OPTIONS the program starts with, after any that
// the tests themselves run with.
void addAsanOption(RunOptions& options, const std::string& option);

// A run under `strace -f`, and the calls it traced.
struct TracedRun {
  RunResult run;
  std::string trace;
};

// Sets `options` to start the program under strace, tracing `calls` (as
// its `-e trace=` names them) into `tracePath` and making the fault that
// `inject` names, if any (as its `-e inject=` does). False, with `options`
// as they were, if strace is not installed.
bool underStrace(RunOptions& options, const std::string& tracePath,
                 const std::string& calls, const std::string& inject);

// Runs `program` as runProgram does, under strace tracing `calls` (as its
// `-e trace=` names them), with the path of each descriptor shown where
// `paths` is set, and with the fault that `inject` names (as strace's `-e
// inject=` does) made in each matching call. Nothing if strace is not
// installed.
std::optional<TracedRun> runTraced(const std::string& program,
                                   std::string_view input, RunOptions options,
                                   const std::string& calls, bool paths,
                                   const std::string& inject = "");

// One turn of a conversation: what the program must have written, since the
// turn before, when it waits; then what is typed in reply, and what is typed
// after a pause, once the program has had time to read the reply.
struct Turn {
  std::string output;
  std::string answer;
  std::string afterPause{};
};

struct ConversationResult {
  RunResult run;
  // The turns whose output arrived in full and were answered.
  std::size_t answered = 0;
};

// Talks to `program` as a person at a console would: each answer is sent
// only once all output up to its turn has arrived, which must happen within
// `turnLimit`. After the last answer, input is closed and the rest of the
// output collected. A turn whose output does not arrive in time, or that
// goes past it, ends the run there, with `timedOut` set for the former.
ConversationResult converse(const std::string& program,
                            const std::vector<Turn>& turns,
                            std::chrono::milliseconds turnLimit,
                            const RunOptions& options = RunOptions{});

// Whether the executable at `path` is started by a dynamic loader. Launchers
// that preload a library into a program, as stdbuf does, reach only these.
bool isDynamicallyLinked(const std::string& path);

// Reads a whole file as bytes.
std::string readFile(const std::string& path);

}  // namespace vr_test

#endif  // TESTS_PROGRAM_RUNNER_H_
