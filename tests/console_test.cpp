// How the program meets its console: prompts reach a peer that answers each
// only after it has arrived, whatever the standard streams are, streams in
// non-blocking mode are waited on, and input that cannot be read or output
// that cannot be written ends the session and is reported.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "gtest/gtest.h"
#include "program_runner.h"
#include "register_model.h"
#include "row_label.h"
#include "sanitized.h"
#include "wine.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kTurnLimit{120000};
constexpr std::chrono::milliseconds kRunLimit{120000};

const std::string kKinds =
    "\nWhat kind of vehicle would you like to create?\n[1] Bike\n[2] Car\n"
    "[3] Bus\n[4] Truck\n[any number] Others\n\n"
    "Enter the number of your choice: ";
const std::string kCreated =
    "The vehicle has been successfully created and saved.\n\n";

// Why a setup cannot be run here, if it cannot: stdbuf works by preloading a
// library, which a static program never loads; a Windows program meets a
// console, not a terminal, whose bytes wine's console wraps in escape
// sequences of its own (screen_test.cpp compares what the screen shows
// instead); and Windows has neither non-blocking standard streams nor POSIX
// limits for wine to start under.
std::optional<std::string> unreachable(const RunOptions& options) {
  if (testingWindows()) {
    if (!options.launcher.empty()) {
      return options.launcher[0] + " cannot reach a Windows program";
    }
    if (options.terminalInput ||
        options.output == RunOptions::Output::kTerminal) {
      return "a Windows program meets a console, whose bytes wine wraps in "
             "escape sequences; the Screen rows compare what it shows";
    }
    if (options.nonblockingInput || options.nonblockingOutput) {
      return "Windows has no non-blocking standard streams";
    }
    if (options.addressSpace != 0 || options.fileSizeLimit != 0) {
      return "wine does not start under a POSIX resource limit";
    }
    return std::nullopt;
  }
  if (options.launcher.empty() || isDynamicallyLinked(testedProgram())) {
    return std::nullopt;
  }
  return options.launcher[0] +
         " cannot reach a static program: it preloads a library";
}

struct InputSetup {
  const char* label;
  bool nonblocking;
};

void PrintTo(const InputSetup& value, std::ostream* out) {
  *out << value.label;
}

class ConversationTest : public testing::TestWithParam<InputSetup> {};

// Every operation, each answer sent only when its prompt has arrived, and
// one answer in two pieces, so that one read brings a single byte. A program
// that keeps output buffered while it waits fails here by timing out, and
// one that takes input not there yet for the end of input stops early.
TEST_P(ConversationTest, AnswersEachPromptOnlyOnceItHasArrived) {
  RunOptions options;
  options.nonblockingInput = GetParam().nonblocking;
  const std::string menu(kMenu);
  const std::vector<Turn> turns = {
      {menu, "1\n"},
      {"\nEnter the details of the driver\nDriver ID: ", "7", "\n"},
      {"Driver Name: ", "Ann Lee\n"},
      {"The driver has been successfully created and saved.\n\n" + menu, "5\n"},
      {kKinds, "3\n"},
      {"\nEnter the vehicle Number: ", "17\n"},
      {kCreated + menu, "5\n"},
      {kKinds, "9\n"},
      {"\nEnter the vehicle Number: ", "4\n"},
      {"Enter the type of vehicle: ", "Tractor\n"},
      {"Enter the capacity of the vehicle: ", "2\n"},
      {kCreated + menu, "3\n"},
      {"\nEnter the ID of the driver: ", "7\n"},
      {"Enter the Vehicle Number which the driver will be assigned: ", "17\n"},
      {"The driver has been successfully assigned to that vehicle.\n" + menu,
       "7\n"},
      {"Driver ID: 7\nDriver Name: Ann Lee\nVehicle Type: Bus\n\n" + menu,
       "8\n"},
      {"Vehicle Number: 17\nVehicle Type: Bus\nVehicle Capacity: 20\n"
       "Vehicle Driver: Ann Lee\n\n"
       "Vehicle Number: 4\nVehicle Type: Tractor\nVehicle Capacity: 2\n"
       "Vehicle Driver: None\n\n" +
           menu,
       "9\n"},
      {"\nWhat kind of vehicle woud you like to display?\n[1] Bike\n[2] Car\n"
       "[3] Bus\n[4] Truck\n[any character] Others\n"
       "Enter the number of your choice: ",
       "5\n"},
      {"Vehicle Number: 4\nVehicle Type: Tractor\nVehicle Capacity: 2\n"
       "Vehicle Driver: None\n\n" +
           menu,
       "4\n"},
      {"\nEnter the ID of the driver: ", "7\n"},
      {"Enter the Vehicle Number which the driver will be unassigned from: ",
       "17\n"},
      {"The driver has been successfully unassigned from that vehicle.\n" +
           menu,
       "6\n"},
      {"\nEnter the Vehicle Number of the vehicle to be deleted: ", "4\n"},
      {"The vehicle with the given number has been successfully deleted.\n" +
           menu,
       "2\n"},
      {"\nEnter the ID of the driver to be deleted: ", "7\n"},
      {"The driver with the given ID has been successfully deleted.\n" + menu,
       "0\n"},
  };
  if (const auto why = unreachable(options)) GTEST_SKIP() << *why;
  const ConversationResult talk =
      converse(testedProgram(), turns, kTurnLimit, options);
  std::string expected;
  for (const Turn& turn : turns) expected += turn.output;
  EXPECT_EQ(talk.answered, turns.size());
  EXPECT_FALSE(talk.run.timedOut);
  EXPECT_TRUE(talk.run.out == expected)
      << describeDifference(talk.run.out, expected);
  EXPECT_EQ(talk.run.status, 0);
  EXPECT_EQ(talk.run.err, "");
}

// Ctrl-D typed at a terminal right after a number ends that read without a
// line end, and Ctrl-D again ends the input. The number read has seen the
// end of input, so the dialogue must stop there rather than read once more:
// at a terminal that read would wait for more typing.
TEST(Console, EndOfInputTypedAfterANumberEndsTheDialogue) {
  RunOptions options;
  options.terminalInput = true;
  if (const auto why = unreachable(options)) GTEST_SKIP() << *why;
  const std::string menu(kMenu);
  const std::vector<Turn> turns = {
      {menu, "1\n"},
      {"\nEnter the details of the driver\nDriver ID: ", "7\x04", "\x04"},
      {"Driver Name: Invalid input; nothing was changed.\n" + menu, ""},
  };
  const ConversationResult talk =
      converse(testedProgram(), turns, kTurnLimit, options);
  EXPECT_EQ(talk.answered, turns.size());
  EXPECT_FALSE(talk.run.timedOut);
  EXPECT_EQ(talk.run.status, 0);
  EXPECT_EQ(talk.run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConversationTest,
                         testing::Values(InputSetup{"Blocking", false},
                                         InputSetup{"NonBlocking", true}),
                         RowLabel());

// The ways standard output is set up: how the program learns it should write
// line by line, or may write in blocks.
RunOptions onTerminal() {
  RunOptions options;
  options.output = RunOptions::Output::kTerminal;
  return options;
}

RunOptions underStdbufLines(RunOptions options = {}) {
  options.launcher = {"/usr/bin/stdbuf", "-oL"};
  // stdbuf preloads a library, which AddressSanitizer would refuse.
  addAsanOption(options, "verify_asan_link_order=0");
  return options;
}

RunOptions toFile() {
  RunOptions options;
  options.output = RunOptions::Output::kFile;
  return options;
}

// A session of a few thousand operations whose output is well past a pipe's
// capacity: creates, then both listings. One driver's name is longer than
// the output buffer, so that it is written in more than one piece.
struct LongSession {
  std::string input;
  std::string output;
};

constexpr int kLongSessionRecords = 1500;

LongSession longSession() {
  Model model;
  const std::string menu(kMenu);
  LongSession session;
  std::string longName(100000, ' ');
  for (std::size_t i = 0; i < longName.size(); ++i) {
    longName[i] = static_cast<char>(' ' + i % 95);
  }
  for (int i = 0; i < kLongSessionRecords; ++i) {
    const std::string name =
        i == kLongSessionRecords / 2 ? longName : "Driver " + std::to_string(i);
    session.input += "1\n" + std::to_string(i) + ' ' + name + '\n';
    session.output += menu + model.createDriver(i, name);
    session.input +=
        "5\n" + std::to_string(i % 4 + 1) + '\n' + std::to_string(i) + '\n';
    session.output += menu + model.createVehicle(i % 4 + 1, i, "", 0);
  }
  session.input += "7\n8\n0\n";
  session.output +=
      menu + model.listDrivers() + menu + model.listVehicles() + menu;
  return session;
}

struct StreamSetup {
  const char* label;
  RunOptions options;
  // Whether output should go out line by line, a write at least for each
  // record listed, or in blocks.
  bool lineByLine;
};

void PrintTo(const StreamSetup& value, std::ostream* out) {
  *out << value.label;
}

class StreamSetupTest : public testing::TestWithParam<StreamSetup> {};

TEST_P(StreamSetupTest, WritesTheWholeSessionExactly) {
  RunOptions options = GetParam().options;
  if (const auto why = unreachable(options)) GTEST_SKIP() << *why;
  options.limit = kRunLimit;
  const LongSession session = longSession();
  const RunResult run = runProgram(testedProgram(), session.input, options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(run.out == session.output)
      << describeDifference(run.out, session.output);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Under wine the counts are the emulator's as well as the program's.
  if (run.writes < 0 || testingWindows()) return;
  if (GetParam().lineByLine) {
    EXPECT_GE(run.writes, 2 * kLongSessionRecords);
  } else {
    EXPECT_LT(run.writes, kLongSessionRecords / 10);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, StreamSetupTest,
    testing::Values(StreamSetup{"Terminal", onTerminal(), true},
                    StreamSetup{"StdbufLines", underStdbufLines(), true},
                    StreamSetup{"Pipe", RunOptions{}, false},
                    StreamSetup{"File", toFile(), false}),
    RowLabel());

// Where output goes, for counting the calls that write it.
struct Sink {
  const char* label;
  RunOptions options;
};

void PrintTo(const Sink& value, std::ostream* out) { *out << value.label; }

RunOptions toNul() {
  RunOptions options;
  options.outputPath = "/dev/null";
  return options;
}

class BlockWriteTest : public testing::TestWithParam<Sink> {};

// Only a terminal gets lines: to a pipe, a file or the null device (NUL on
// Windows) output goes in blocks of 64 KiB, each in one write call, counted
// under strace on the descriptor the menu first goes to. On Windows a block
// with its CRLFs is still one call.
TEST_P(BlockWriteTest, WritesEachBlockInOneCall) {
  if (testingWindows() && GetParam().options.outputPath.empty() &&
      GetParam().options.output == RunOptions::Output::kPipe) {
    GTEST_SKIP() << "wine traced with its output a pipe of the runner's "
                    "stops; counted by hand instead";
  }
  RunOptions options = GetParam().options;
  options.limit = kRunLimit;
  const LongSession session = longSession();
  const auto traced =
      runTraced(testedProgram(), session.input, options, "write,writev", true);
  if (!traced) GTEST_SKIP() << "strace is missing";
  EXPECT_EQ(traced->run.status, 0) << traced->run.err;
  std::istringstream trace(traced->trace);
  std::string target;
  long writes = 0;
  for (std::string line; std::getline(trace, line);) {
    const auto call = line.find(" write");
    const auto open = line.find('<', call);
    const auto close = line.find('>', open);
    if (call == std::string::npos || open == std::string::npos ||
        close == std::string::npos) {
      continue;
    }
    const std::string written = line.substr(open, close - open);
    if (target.empty() &&
        (line.find("\"\\nWhat would", close) != std::string::npos ||
         line.find("\"\\r\\nWhat would", close) != std::string::npos)) {
      target = written;
    }
    if (written == target) ++writes;
  }
  ASSERT_FALSE(target.empty()) << "no write of the menu was traced:\n"
                               << traced->trace.substr(0, 600);
  const auto blocks = static_cast<long>(session.output.size() / 61440 + 1);
  EXPECT_GE(writes, static_cast<long>(session.output.size() / 65536));
  // A flush before each read, as the pipe brings input in pieces, and the
  // last block.
  EXPECT_LE(writes, blocks + 10) << target;
}

INSTANTIATE_TEST_SUITE_P(Sinks, BlockWriteTest,
                         testing::Values(Sink{"Pipe", RunOptions{}},
                                         Sink{"File", toFile()},
                                         Sink{"Nul", toNul()}),
                         RowLabel());

struct StreamFault {
  const char* label;
  RunOptions options;
  std::string input;
  // All that standard output must hold, where the test can see it.
  std::optional<std::string> output;
  // The exit status, or minus the signal that ends the program.
  int status;
  // What the program says on standard error.
  std::string error;
  // The status and the words of a Windows program, where they differ.
  std::optional<std::pair<int, std::string>> onWindows = std::nullopt;
};

void PrintTo(const StreamFault& value, std::ostream* out) {
  *out << value.label;
}

// Endless input, for a fault of output: a program that goes on after the
// fault runs into the time limit.
RunOptions endless(RunOptions options) {
  options.limit = kRunLimit;
  options.repeatInput = true;
  return options;
}

// Under stdbuf -oL, with the file size limit inside the menu's last line,
// the prompt that ends without a line end: only the write before the wait
// for input meets the fault.
RunOptions promptPastFileSizeLimit() {
  RunOptions options = underStdbufLines();
  options.output = RunOptions::Output::kFile;
  options.fileSizeLimit = kMenu.size() - 5;
  return endless(options);
}

// The reader goes once the first menu has arrived, and only then is the
// answer typed: the flush before the next read is the write that fails.
RunOptions readerGoneBeforeARead() {
  RunOptions options;
  options.limit = kRunLimit;
  options.outputLimit = kMenu.size();
  options.ignoreSigpipe = true;
  options.inputAfterReaderGone = true;
  return options;
}

RunOptions nonblockingOutputReadSlowly() {
  RunOptions options;
  options.limit = kRunLimit;
  options.nonblockingOutput = true;
  options.slowReader = true;
  return options;
}

std::string cannotWrite(const char* reason) {
  return std::string("vehicle-register: cannot write to standard output: ") +
         reason + "\n";
}

std::string cannotRead(const char* reason) {
  return std::string("vehicle-register: cannot read standard input: ") +
         reason + "\n";
}

class StreamFaultTest : public testing::TestWithParam<StreamFault> {};

TEST_P(StreamFaultTest, EndsAsTheFaultRequires) {
  const StreamFault& fault = GetParam();
  if (const auto why = unreachable(fault.options)) GTEST_SKIP() << *why;
  const RunResult run = runProgram(testedProgram(), fault.input, fault.options);
  EXPECT_FALSE(run.timedOut);
  if (fault.output) {
    EXPECT_TRUE(run.out == *fault.output)
        << describeDifference(run.out, *fault.output);
  }
  const auto [status, error] = testingWindows() && fault.onWindows
                                   ? *fault.onWindows
                                   : std::pair(fault.status, fault.error);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.err, error);
}

// A read error winds down as the end of input does, at the menu here, and
// is then reported.
INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFaultTest,
    testing::Values(
        StreamFault{"FullDisk", endless({.outputPath = "/dev/full"}),
                    "1\n7 Ann\n7\n", std::nullopt, 1,
                    cannotWrite("No space left on device")},
        StreamFault{"FullDiskLines",
                    endless(underStdbufLines({.outputPath = "/dev/full"})),
                    "1\n7 Ann\n7\n", std::nullopt, 1,
                    cannotWrite("No space left on device")},
        StreamFault{"PromptPastFileSizeLimitLines", promptPastFileSizeLimit(),
                    "7\n", std::string(kMenu.substr(0, kMenu.size() - 5)), 1,
                    cannotWrite("File too large")},
        StreamFault{"ClosedOutput", endless({.closeOutput = true}), "7\n",
                    std::nullopt, 1, cannotWrite("Bad file descriptor")},
        StreamFault{"ReaderGoneSigpipeIgnored",
                    endless({.outputLimit = 10, .ignoreSigpipe = true}), "7\n",
                    std::nullopt, 1, cannotWrite("Broken pipe")},
        // Windows has no SIGPIPE: the write fails as when it is ignored.
        StreamFault{"ReaderGoneSigpipeDefault", endless({.outputLimit = 10}),
                    "7\n", std::nullopt, -SIGPIPE, "",
                    std::pair(1, cannotWrite("Broken pipe"))},
        StreamFault{"ReaderGoneBeforeARead", readerGoneBeforeARead(), "1\n7",
                    std::string(kMenu), 1, cannotWrite("Broken pipe")},
        // wine's words for both.
        StreamFault{"InputIsADirectory",
                    {.limit = kRunLimit, .inputPath = "/"},
                    "",
                    std::string(kMenu),
                    1,
                    cannotRead("Is a directory"),
                    std::pair(1, cannotRead("Invalid argument"))},
        StreamFault{"InputClosed",
                    {.limit = kRunLimit, .closeInput = true},
                    "",
                    std::string(kMenu),
                    1,
                    cannotRead("Bad file descriptor"),
                    std::pair(1, cannotRead("Invalid argument"))},
        StreamFault{"NonBlockingOutputReadSlowly",
                    nonblockingOutputReadSlowly(), longSession().input,
                    longSession().output, 0, ""}),
    RowLabel());

// Write calls that report success and take nothing, made by strace: the
// first ends the run as a failed write does, the reason EIO for want of the
// system's, where trying again could go on for ever. (The C runtime's own
// stream tries again, so the error message gets out past the later ones.)
struct EmptyWrite {
  const char* label;
  const char* inject;
};

void PrintTo(const EmptyWrite& row, std::ostream* out) { *out << row.label; }

class EmptyWriteTest : public testing::TestWithParam<EmptyWrite> {};

TEST_P(EmptyWriteTest, EndsTheRunAsAFailedWrite) {
  if (testingWindows() || !testLauncher().empty()) {
    GTEST_SKIP() << "the faults are made in the calls of a Linux program "
                    "run directly";
  }
#ifdef VR_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime probes memory with writes of its "
                  "own, which the fault would take";
#endif
  const auto traced = runTraced(testedProgram(), "7\n", {.limit = kRunLimit},
                                "write", false, GetParam().inject);
  if (!traced) GTEST_SKIP() << "strace is missing";
  EXPECT_FALSE(traced->run.timedOut);
  EXPECT_EQ(traced->run.status, 1);
  EXPECT_EQ(traced->run.out, "");
  EXPECT_EQ(traced->run.err, cannotWrite(std::strerror(EIO)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EmptyWriteTest,
    testing::Values(EmptyWrite{"FirstCall", "write:retval=0:when=1"},
                    EmptyWrite{"FirstThreeCalls", "write:retval=0:when=1..3"}),
    RowLabel());

// Input is read, and output written, in blocks of 64 KiB: no read or write
// moves more, and none but the last of each and the flush before each read
// moves much less (60 KiB at the least). The counts are of the whole
// process, so those of a session that only exits, one read and one write,
// are taken off.
TEST(Console, ReadsAndWritesInBlocks) {
  const std::string path =
      testing::TempDir() + "vr-calls-" + std::to_string(getpid());
  const auto run = [&path](const std::string& input) {
    std::ofstream(path, std::ios::binary) << input;
    RunOptions options;
    options.limit = kRunLimit;
    options.inputPath = path;
    return runProgram(testedProgram(), "", options);
  };
  const RunResult exiting = run("0\n");
  const LongSession session = longSession();
  const RunResult busy = run(session.input);
  (void)std::remove(path.c_str());
  if (busy.reads < 0) GTEST_SKIP() << "the system does not count calls";
  if (testingWindows()) {
    GTEST_SKIP() << "under wine the counts are the emulator's as well";
  }
  ASSERT_TRUE(busy.out == session.output)
      << describeDifference(busy.out, session.output);
  const auto blocks = [](std::size_t size, std::size_t block) {
    return static_cast<long>((size + block - 1) / block);
  };
  const long reads = busy.reads - exiting.reads + 1;
  const long writes = busy.writes - exiting.writes + 1;
  EXPECT_GE(reads, blocks(session.input.size(), 65536));
  EXPECT_LE(reads, blocks(session.input.size(), 61440) + 1);
  EXPECT_GE(writes, blocks(busy.out.size(), 65536));
  EXPECT_LE(writes, blocks(busy.out.size(), 61440) + reads + 1);
}

}  // namespace
}  // namespace vr_test
