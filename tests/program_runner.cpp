/*
 * Runs a program as a child process, feeds it input and collects what it writes and how it ended.
 * A plain run goes through runProgram to runOnce, which sends the input, closes it and drains the
 * output; a traced run first puts strace into the options' launcher, then takes the same path.
 * converse drives the child turn by turn instead. Both wait for the child last, after killing it
 * if time ran out at the end.
 */
#include "program_runner.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "child_process.h"
#include "wine.h"

namespace vr_test {
namespace {

const char* settingOr(const char* name, const char* otherwise) {
  const char* value = setting(name);
  return value != nullptr ? value : otherwise;
}

constexpr auto kNever = [](const RunResult&) { return false; };

constexpr std::chrono::milliseconds kPause{50};

RunResult runOnce(const std::string& program, std::string_view input,
                  const RunOptions& options) {
  ChildProcess child(program, options);
  RunResult result;
  // One deadline covers all the pumps below, so the stages share options.limit; converse gives
  // each pump a new one.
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
        // Refilling before the test keeps the condition false while there is input to repeat, so
        // it cannot end the sending. An empty input stays empty after the refill and ends it at
        // once.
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

void failSystemCall(const char* what) {
  // errno is read here, so this must follow the failed call directly, before anything else can
  // change it.
  throw std::system_error(errno, std::generic_category(), what);
}

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// A run that wine failed to start is made again, twice at most.
RunResult runProgram(const std::string& program, std::string_view input,
                     const RunOptions& options) {
  for (int attempt = 0;; ++attempt) {
    RunResult result = runOnce(program, input, options);
    // Attempts count 0, 1, 2, so the third result is returned even if wine failed again.
    if (!testingWindows() || !wineFailedToStart(result) || attempt == 2) {
      return result;
    }
    (void)std::fprintf(stderr, "wine did not start %s; it is run again\n",
                       program.c_str());
  }
}

void addAsanOption(RunOptions& options, const std::string& option) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // With a=1 set outside and the option b=0, the entry is ASAN_OPTIONS=a=1:b=0. The old value is
  // carried along because the entry takes the place of the inherited one.
  options.environment.push_back(
      std::string("ASAN_OPTIONS=") +
      (asan != nullptr ? std::string(asan) + ":" : "") + option);
}

bool underStrace(RunOptions& options, const std::string& tracePath,
                 const std::string& calls, const std::string& inject) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) return false;
  options.launcher = {strace,    "-f", "-qq",           "-o",
                      tracePath, "-e", "trace=" + calls};
  if (!inject.empty()) {
    options.launcher.insert(options.launcher.end(), {"-e", "inject=" + inject});
  }
  return true;
}

std::optional<TracedRun> runTraced(const std::string& program,
                                   std::string_view input, RunOptions options,
                                   const std::string& calls, bool paths,
                                   const std::string& inject) {
  std::string path = "/tmp/vr-strace-XXXXXX";
  // mkstemp writes the chosen name over the X's in place, so path names the real file from here
  // on.
  const int file = mkstemp(path.data());
  if (file < 0) failSystemCall("mkstemp");
  close(file);
  if (!underStrace(options, path, calls, inject)) {
    (void)unlink(path.c_str());
    return std::nullopt;
  }
  // Position 1 is just behind strace's own path, so -y is read as its option and not as part of
  // the traced command.
  if (paths) options.launcher.insert(options.launcher.begin() + 1, "-y");
  // LeakSanitizer traces the program at its exit, which strace already does.
  addAsanOption(options, "detect_leaks=0");
  // Items in braces are evaluated left to right, so the trace is read only after the run has
  // ended.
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
  ChildProcess child(program, options);
  ConversationResult result;
  RunResult& run = result.run;
  // run.out grows over the whole conversation, so this does too: after turns of 3 and 4 bytes, the
  // second waits for 7.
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
    // The wait ends at enough bytes, not equal ones. Text that differs or runs on stops the
    // conversation here, without timedOut.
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
  // A child left in mid-conversation may still be waiting for input, so it is killed before the
  // wait.
  if (run.timedOut || result.answered < turns.size()) child.kill();
  child.wait(run);
  return result;
}

const std::string& testedProgram() {
  static const std::string path = settingOr("VR_TEST_PROGRAM", VR_PROGRAM);
  return path;
}

const std::string& testLauncher() {
  static const std::string launcher = settingOr("VR_TEST_LAUNCHER", "");
  return launcher;
}

const std::string& failingNewProgram() {
  static const std::string path =
      settingOr("VR_TEST_FAILING_NEW_PROGRAM", VR_FAILING_NEW_PROGRAM);
  return path;
}

// Looks for a PT_INTERP segment, which names the loader; a static executable has none, even a
// position-independent one.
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
    // With e_phoff 64 and e_phentsize 56, entry 2 is at 64 + 2 * 56 = 176.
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
  // These iterators take raw bytes, so whitespace is kept; an empty file gives an empty string.
  return {std::istreambuf_iterator<char>(file),
          std::istreambuf_iterator<char>()};
}

}  // namespace vr_test
