// Running out of memory: an operation that cannot get memory reads its whole
// dialogue, then refuses and changes nothing, and the program goes on; and a
// program that cannot have what it needs to run says so before it starts.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.h"
#include "expected_output.h"
#include "gtest/gtest.h"
#include "program_runner.h"
#include "register_model.h"
#include "row_label.h"
#include "sanitized.h"
#include "wine.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kLimit{120000};

// One menu choice and its answers, and what the program writes for it.
struct Step {
  std::string input;
  // What the step writes when memory runs out; empty for a step that never
  // needs memory.
  std::string refused;
  // Applies the step to the model and gives what it writes.
  std::function<std::string(Model&)> run;
  // For a create that needs no memory of its own once the record of that
  // step was made (a short name, in the room already held for records): the
  // step whose refusal it shares once memory is gone.
  std::optional<std::size_t> roomMadeBy = std::nullopt;
};

Step createDriver(int id, const std::string& name) {
  return {"1\n" + std::to_string(id) + ' ' + name + '\n',
          kDriverPrompts + kNotEnoughMemory,
          [=](Model& model) { return model.createDriver(id, name); }};
}

Step createVehicle(int choice, int number, const std::string& type = "",
                   int capacity = 0) {
  const bool otherKind = choice < 1 || choice > 4;
  std::string input =
      "5\n" + std::to_string(choice) + '\n' + std::to_string(number) + '\n';
  if (otherKind) input += type + '\n' + std::to_string(capacity) + '\n';
  return {input,
          kVehicleKinds + (otherKind ? kOtherKind : "") + kNotEnoughMemory,
          [=](Model& model) {
            return model.createVehicle(choice, number, type, capacity);
          }};
}

Step step(std::string input, std::function<std::string(Model&)> run) {
  return {std::move(input), "", std::move(run)};
}

Step inRoomMadeBy(std::size_t made, Step create) {
  create.roomMadeBy = made;
  return create;
}

std::string inputOf(const std::vector<Step>& steps) {
  std::string input;
  for (const Step& each : steps) input += each.input;
  return input + "0\n";
}

// Checks that `out` is what `steps` write when some of them are refused for
// want of memory and the rest run as usual, and returns the refused ones.
std::vector<std::size_t> refusedSteps(const std::vector<Step>& steps,
                                      std::string_view out) {
  Model model;
  std::vector<std::size_t> refused;
  const auto take = [&out](std::string_view text) {
    if (!out.starts_with(text)) return false;
    out.remove_prefix(text.size());
    return true;
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!take(kMenu)) {
      ADD_FAILURE() << "no menu before step " << i << ": "
                    << describeDifference(out, kMenu);
      return refused;
    }
    if (!steps[i].refused.empty() && take(steps[i].refused)) {
      refused.push_back(i);
      continue;
    }
    const std::string written = steps[i].run(model);
    if (!take(written)) {
      ADD_FAILURE() << "step " << i << ": " << describeDifference(out, written);
      return refused;
    }
  }
  EXPECT_TRUE(take(kMenu) && out.empty())
      << "after the last step: " << describeDifference(out, kMenu);
  return refused;
}

const std::string kLongName = "A name well past the small-string size";

// Built when a test runs: the dialogue texts it uses are defined elsewhere.
std::vector<Step> session() {
  return {
      createDriver(1, "Al"),
      createDriver(2, kLongName),
      createVehicle(3, 10),
      createVehicle(9, 11, "Tractor", 2),
      createVehicle(0, 12, "An articulated lorry with its trailer", 40),
      step("3\n2 11\n", [](Model& model) { return model.assign(2, 11); }),
      step("2\n1\n", [](Model& model) { return model.deleteDriver(1); }),
      step("6\n11\n", [](Model& model) { return model.deleteVehicle(11); }),
      inRoomMadeBy(0, createDriver(1, "Cy")),
      step("7\n", [](Model& model) { return model.listDrivers(); }),
      step("8\n", [](Model& model) { return model.listVehicles(); }),
  };
}

RunResult runFailing(const std::vector<Step>& steps,
                     const std::string& setting) {
  RunOptions options;
  options.limit = kLimit;
  options.environment = {"VR_FAILING_NEW=" + setting};
  return runProgram(failingNewProgram(), inputOf(steps), options);
}

// Fails each allocation point of the session in turn, first alone and then
// with every later allocation too, until the count passes the last one.
TEST(OutOfMemory, EveryAllocationPointIsRefusedCleanly) {
  const std::vector<Step> steps = session();
  const RunResult counted = runFailing(steps, "count");
  ASSERT_EQ(counted.status, 0);
  ASSERT_TRUE(counted.err.starts_with("allocations: ")) << counted.err;
  const unsigned long points = std::stoul(counted.err.substr(13));
  ASSERT_GT(points, 0U);
  EXPECT_TRUE(refusedSteps(steps, counted.out).empty());

  for (const bool onwards : {false, true}) {
    for (unsigned long n = 1; n <= points + 1; ++n) {
      const std::string setting = std::to_string(n) + (onwards ? "+" : "");
      SCOPED_TRACE("VR_FAILING_NEW=" + setting);
      const RunResult run = runFailing(steps, setting);
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const std::vector<std::size_t> refused = refusedSteps(steps, run.out);
      if (n > points) {
        EXPECT_TRUE(refused.empty());
      } else if (!onwards) {
        EXPECT_EQ(refused.size(), 1U);
      } else {
        // With no memory left, every create from the first refused on is
        // refused too, but one that fits in the room an earlier one made.
        ASSERT_FALSE(refused.empty());
        const auto wasRefused = [&refused](std::size_t i) {
          return std::find(refused.begin(), refused.end(), i) != refused.end();
        };
        for (std::size_t i = refused.front(); i < steps.size(); ++i) {
          const bool needsMemory = steps[i].roomMadeBy
                                       ? wasRefused(*steps[i].roomMadeBy)
                                       : !steps[i].refused.empty();
          EXPECT_EQ(wasRefused(i), needsMemory) << "step " << i;
        }
      }
    }
  }
}

#ifndef VR_SANITIZED
// The sanitizers reserve far more address space than these limits allow.

// `count` drivers, each with a name of `length` bytes, then the listing of
// all drivers.
std::vector<Step> driversListed(int count, std::size_t length) {
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    steps.push_back(
        createDriver(i, std::string(length, static_cast<char>('a' + i % 26))));
  }
  steps.push_back(
      step("7\n", [](Model& model) { return model.listDrivers(); }));
  return steps;
}

constexpr std::size_t kAddressSpace = 16 << 20;

// Why the resource limits these tests set cannot reach the program under
// test, if they cannot: they would be its emulator's own.
std::optional<std::string> limitsUnreachable() {
  if (testingWindows()) {
    return "wine does not start under a POSIX resource limit";
  }
  if (!testLauncher().empty()) {
    return testLauncher() +
           " maps the program's memory and stack itself, and fails by its "
           "own limits first";
  }
  return std::nullopt;
}

RunResult runLimited(const std::string& input) {
  RunOptions options;
  options.limit = kLimit;
  options.addressSpace = kAddressSpace;
  return runProgram(testedProgram(), input, options);
}

TEST(OutOfMemory, NameLineLargerThanTheLimit) {
  if (const auto why = limitsUnreachable()) GTEST_SKIP() << *why;
  const std::vector<Step> steps = {
      createDriver(1, "Al"),
      createDriver(2, std::string(kAddressSpace + (8 << 20), 'n')),
      createDriver(3, "Bo"),
      step("7\n", [](Model& model) { return model.listDrivers(); }),
  };
  const RunResult run = runLimited(inputOf(steps));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(refusedSteps(steps, run.out), std::vector<std::size_t>{1});
}

TEST(OutOfMemory, CreatingUntilMemoryRunsOutKeepsWhatFitted) {
  if (const auto why = limitsUnreachable()) GTEST_SKIP() << *why;
  const std::vector<Step> steps = driversListed(10000, 2000);
  const RunResult run = runLimited(inputOf(steps));
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::size_t> refused = refusedSteps(steps, run.out);
  EXPECT_FALSE(refused.empty());
  EXPECT_LT(refused.size(), steps.size() - 1);
}

const std::string kCannotStart =
    "vehicle-register: not enough memory to start\n";

// Whether a run either started, whatever came of it, or ended as the
// program's start requires: a run that the loader or the system refused,
// which a program of any kind meets below some limit, ended with status
// 127 or on a signal before anything was written.
bool started(const RunResult& run) {
  return run.status != 127 &&
         (run.status >= 0 || !run.out.empty() || !run.err.empty());
}

// How the allocator is set up: as it comes, or with glibc's malloc mapping
// every block of 16 KiB or more on its own, which it then gives back to the
// system when it is freed.
// And the records the session creates, more than the 2 MiB the program
// finds to spare at the start: 140 drivers with names of 16 KiB, or 20,000
// with names of 24 bytes, whose small allocations are the ones
// that memory runs out at; and how far the scan goes above the smallest
// limit at which the session runs.
struct Allocator {
  const char* label;
  std::vector<std::string> environment;
  int drivers;
  std::size_t nameLength;
  std::size_t scanKiB;
};

void PrintTo(const Allocator& row, std::ostream* out) { *out << row.label; }

class AddressSpaceTest : public testing::TestWithParam<Allocator> {};

// Every limit from the smallest at which the program starts to well above
// the smallest at which it runs, in steps of 8 KiB, with a session that
// creates until memory runs out, lists and deletes: at each, the program
// refuses what does not fit and ends with status 0, or says it cannot
// start, and never ends on a signal.
TEST_P(AddressSpaceTest, EveryLimitNearTheSmallestEndsCleanly) {
  if (const auto why = limitsUnreachable()) GTEST_SKIP() << *why;
  const Allocator& allocator = GetParam();
  std::vector<Step> steps =
      driversListed(allocator.drivers, allocator.nameLength);
  for (const int id : {0, 3, allocator.drivers - 1}) {
    steps.push_back(step("2\n" + std::to_string(id) + "\n", [id](Model& model) {
      return model.deleteDriver(id);
    }));
  }
  steps.push_back(
      step("7\n", [](Model& model) { return model.listDrivers(); }));
  const std::string input = inputOf(steps);
  RunOptions options{.limit = kLimit, .environment = allocator.environment};
  const auto runAt = [&](std::size_t kib) {
    options.addressSpace = kib << 10;
    return runProgram(testedProgram(), input, options);
  };
  constexpr std::size_t kStep = 8;
  std::size_t lowest = 256;
  while (!started(runAt(lowest))) lowest += 256;
  for (lowest -= 256; !started(runAt(lowest));) lowest += kStep;
  int refusing = 0;
  std::size_t running = 0;
  for (std::size_t kib = lowest;
       running == 0 || kib <= running + allocator.scanKiB; kib += kStep) {
    SCOPED_TRACE("address space " + std::to_string(kib) + " KiB, " +
                 std::to_string(kib - lowest) + " KiB above the lowest");
    const RunResult run = runAt(kib);
    ASSERT_FALSE(run.timedOut);
    ASSERT_GE(run.status, 0) << "ended on signal " << -run.status;
    if (run.status == 1) {
      EXPECT_EQ(run.err, kCannotStart);
      EXPECT_EQ(run.out, "");
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (running == 0) running = kib;
    if (!refusedSteps(steps, run.out).empty()) ++refusing;
  }
  // The scan reaches limits at which memory runs out inside the session.
  EXPECT_GT(refusing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Allocators, AddressSpaceTest,
    testing::Values(Allocator{"AsItComes", {}, 140, 16384, 2048},
                    Allocator{"AsItComesSmallRecords", {}, 20000, 24, 512},
                    Allocator{"MapsBlocksOf16KiB",
                              {"MALLOC_MMAP_THRESHOLD_=16384"},
                              20000,
                              24,
                              512},
                    Allocator{
                        "MapsBlocksOf4KiB",
                        {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4096"},
                        20000,
                        24,
                        512}),
    RowLabel());

// Under data limits from 380 KiB to 3 MiB, in steps of 20 KiB, across the
// limit at which the program starts: the session of a driver listed, then
// drivers created until memory runs out. The data limit counts the memory
// the program writes and not room it cannot write, so a start that tried
// only such room passed where the runtime had been refused its store for
// raising std::bad_alloc, and the first refusal ended the run on SIGABRT.
// At each limit the program says it cannot start, or runs the session and
// ends with status 0; none ends on a signal.
TEST(OutOfMemory, EveryDataLimitAcrossTheStartEndsCleanly) {
  if (const auto why = limitsUnreachable()) GTEST_SKIP() << *why;
  std::vector<Step> steps = {
      createDriver(7, "Ann"),
      step("7\n", [](Model& model) { return model.listDrivers(); }),
  };
  for (Step& each : driversListed(140, 16384)) steps.push_back(each);
  const std::string input = inputOf(steps);
  int cannotStart = 0;
  int running = 0;
  int refusing = 0;
  for (std::size_t kib = 380; kib <= 3072; kib += 20) {
    SCOPED_TRACE("data limit " + std::to_string(kib) + " KiB");
    RunOptions options{.limit = kLimit};
    options.dataLimit = kib << 10;
    const RunResult run = runProgram(testedProgram(), input, options);
    ASSERT_FALSE(run.timedOut);
    if (!started(run)) continue;
    ASSERT_GE(run.status, 0)
        << "ended on signal " << -run.status << ": " << run.err;
    if (run.status == 1) {
      EXPECT_EQ(run.err, kCannotStart);
      EXPECT_EQ(run.out, "");
      ++cannotStart;
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ++running;
    if (!refusedSteps(steps, run.out).empty()) ++refusing;
  }
  // The scan crosses the start, and reaches limits at which memory runs out
  // inside the session.
  EXPECT_GT(cannotStart, 0);
  EXPECT_GT(running, 0);
  EXPECT_GT(refusing, 0);
}

// A short session, under stack limits from 20 KiB up (below, any C++
// program may fault before main, a "hello" too), started
// with no signal blocked and with SIGSEGV blocked: at 64 KiB and below,
// where the stack it reserves cannot be had, it says so before the menu;
// from 128 KiB on it runs as usual; and it never ends on a signal.
TEST(OutOfMemory, SmallStackLimitsRunTheSessionOrSayWhy) {
  if (testingWindows()) {
    GTEST_SKIP() << "Windows reserves a program's stack when it loads it; "
                    "the limits would be wine's own, which takes SIGSEGV "
                    "for itself";
  }
  if (const auto why = limitsUnreachable()) GTEST_SKIP() << *why;
  Model model;
  const std::string menu(kMenu);
  std::string expected = menu + model.createDriver(7, "Ann Lee") + menu;
  expected += model.createVehicle(3, 17, "", 0) + menu;
  expected += model.assign(7, 17) + menu;
  expected += model.listVehicles() + menu;
  for (const bool segvBlocked : {false, true}) {
    RunOptions options{.limit = kLimit};
    if (segvBlocked) options.blockedSignals = {SIGSEGV};
    for (std::size_t kib = 20; kib <= 256; kib += 4) {
      SCOPED_TRACE("stack limit " + std::to_string(kib) + " KiB" +
                   (segvBlocked ? ", SIGSEGV blocked" : ""));
      options.stackLimit = kib << 10;
      const RunResult run =
          runProgram(testedProgram(),
                     "1\n7\nAnn Lee\n5\n3\n17\n3\n7\n17\n8\n0\n", options);
      ASSERT_FALSE(run.timedOut);
      ASSERT_GE(run.status, 0) << "ended on signal " << -run.status;
      // Between 64 and 128 KiB the reserve fits or not, as the stack the
      // start has already used allows.
      if (kib <= 64 || (kib < 128 && run.status == 1)) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, kCannotStart);
        EXPECT_EQ(run.out, "");
        continue;
      }
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.out == expected) << describeDifference(run.out, expected);
    }
  }
}

#endif  // VR_SANITIZED

#ifndef VR_SANITIZED
// The sanitizers' runtime catches SIGSEGV for itself.

// The signal masks of /proc/PID/status that the program holds at the menu:
// blocked, ignored and caught, with bit N - 1 for signal N.
struct SignalMasks {
  unsigned long long blocked = 0;
  unsigned long long ignored = 0;
  unsigned long long caught = 0;
};

std::optional<SignalMasks> signalMasksOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  SignalMasks masks;
  int found = 0;
  for (std::string line; std::getline(status, line);) {
    unsigned long long* into = line.starts_with("SigBlk:")   ? &masks.blocked
                               : line.starts_with("SigIgn:") ? &masks.ignored
                               : line.starts_with("SigCgt:") ? &masks.caught
                                                             : nullptr;
    if (into == nullptr) continue;
    *into = std::stoull(line.substr(7), nullptr, 16);
    ++found;
  }
  if (found != 3) return std::nullopt;
  return masks;
}

constexpr unsigned long long bitOf(int signo) { return 1ULL << (signo - 1); }

// How the program starts, for a look at its signals at the menu.
struct SignalStart {
  const char* label;
  bool segvBlocked;
  // A fault that strace makes in a call of the guard, or none.
  const char* inject;
};

void PrintTo(const SignalStart& row, std::ostream* out) { *out << row.label; }

class SignalStartTest : public testing::TestWithParam<SignalStart> {};

// The guard over the stack's first growth is undone before the menu, also
// where one of its calls failed: no handler is left for SIGSEGV, and the
// mask is the one the program started with, SIGSEGV blocked or not, so that
// a later fault of the stack ends the program as the system ends it. Of the
// signals, only SIGXFSZ is ignored.
TEST_P(SignalStartTest, LeavesTheSignalsAsItFoundThemButSigxfsz) {
  if (testingWindows() || !testLauncher().empty()) {
    GTEST_SKIP() << "the masks read are those of a Linux program run directly";
  }
  const SignalStart& start = GetParam();
  RunOptions options{.limit = kLimit};
  if (start.segvBlocked) options.blockedSignals = {SIGSEGV};
  if (*start.inject != '\0' &&
      !underStrace(options, "/dev/null", "rt_sigprocmask", start.inject)) {
    GTEST_SKIP() << "strace is missing";
  }
  ChildProcess child(testedProgram(), options);
  RunResult run;
  std::string_view none;
  ASSERT_TRUE(child.pump(
      none, run, Clock::now() + kLimit,
      [](const RunResult& sofar) { return sofar.out.size() >= kMenu.size(); }));
  // Under strace, the program is strace's child.
  pid_t pid = child.pid();
  if (!options.launcher.empty()) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" +
                           std::to_string(pid) + "/children");
    ASSERT_TRUE(children >> pid) << "strace's child not found";
  }
  const auto masks = signalMasksOf(pid);
  child.closeInput();
  child.wait(run);
  ASSERT_TRUE(masks) << "no signal masks read";
  EXPECT_EQ(masks->blocked, start.segvBlocked ? bitOf(SIGSEGV) : 0);
  EXPECT_EQ(masks->ignored, bitOf(SIGXFSZ));
  EXPECT_EQ(masks->caught, 0U);
  EXPECT_EQ(run.status, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, SignalStartTest,
    testing::Values(SignalStart{"NothingBlocked", false, ""},
                    SignalStart{"SegvBlocked", true, ""},
                    // The guard's unblocking of SIGSEGV refused, after its
                    // handler was set.
                    SignalStart{"UnblockRefused", true,
                                "rt_sigprocmask:error=EPERM:when=1"}),
    RowLabel());

#endif  // VR_SANITIZED

// The program reads no file: the words of its hashes come from the system in
// a call or two each, with no device opened. Only the loader of a program
// linked to shared libraries opens them, and its cache.
TEST(StartUp, OpensNoFileAndDrawsRandomnessInFewCalls) {
#ifdef VR_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime reads files of its own";
#endif
  if (testingWindows()) {
    GTEST_SKIP() << "the calls traced are Linux's; Windows draws the words "
                    "with BCryptGenRandom";
  }
  if (!testLauncher().empty()) {
    GTEST_SKIP() << testLauncher()
                 << " opens the program and files of /proc itself";
  }
  const auto traced = runTraced(testedProgram(), "0\n", RunOptions{},
                                "open,openat,creat,getrandom", false);
  if (!traced) GTEST_SKIP() << "strace is missing";
  ASSERT_EQ(traced->run.status, 0) << traced->run.err;
  const std::string& trace = traced->trace;
  const bool dynamic = isDynamicallyLinked(testedProgram());
  int randomness = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("getrandom(") != std::string::npos) {
      ++randomness;
      continue;
    }
    const auto quote = line.find('"');
    if (quote == std::string::npos) continue;
    const std::string opened =
        line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    const bool loaders = dynamic && (opened == "/etc/ld.so.cache" ||
                                     opened.find(".so") != std::string::npos);
    EXPECT_TRUE(loaders) << line;
  }
  EXPECT_LE(randomness, 40) << trace;
}

// How the system's random source is made to fail at start, and how many
// calls of 8 KiB the two registries' words then take: one each for a fault
// that another call would meet again, and an interrupted call made again,
// up to 16 calls each; 0 for one each and one more for each interrupted,
// where the C runtime's own calls come first on some systems.
struct SourceFault {
  const char* label;
  const char* inject;
  long calls;
  // More is claimed than was asked for: the sanitizers' getrandom takes the
  // claim as written and reports a write past the words itself.
  bool claimsMore = false;
  // Nothing is given, which an emulator's own start asks for again until it
  // has something.
  bool givesNothing = false;
};

void PrintTo(const SourceFault& row, std::ostream* out) { *out << row.label; }

class RandomSourceFaultTest : public testing::TestWithParam<SourceFault> {};

// However the system's random source fails or lies, the hash words come
// from the clock and the program runs as usual: a short session
// writes what the model writes, and one of 80,000 distinct driver IDs
// writes what it writes with the source working, at no more than twice its
// cost. Words left unfilled, all zero, would give every ID one slot.
TEST_P(RandomSourceFaultTest, WordsComeFromTheClock) {
  if (testingWindows()) {
    GTEST_SKIP() << "the faults are made in Linux's getrandom";
  }
  if (GetParam().givesNothing && !testLauncher().empty()) {
    GTEST_SKIP() << testLauncher()
                 << " draws its own randomness with getrandom until it gets "
                    "some";
  }
#ifdef VR_SANITIZED
  if (GetParam().claimsMore) {
    GTEST_SKIP() << "the sanitizers' own getrandom takes the claim as written";
  }
#endif
  const std::string& inject = GetParam().inject;
  Model model;
  const std::string menu(kMenu);
  const std::string expected = menu + model.createDriver(7, "Ann Lee") + menu;
  const auto small = runTraced(testedProgram(), "1\n7\nAnn Lee\n0\n",
                               {.limit = kLimit}, "getrandom", false, inject);
  if (!small) GTEST_SKIP() << "strace is missing";
  ASSERT_FALSE(small->run.timedOut) << small->trace.substr(0, 2000);
  EXPECT_EQ(small->run.status, 0) << small->run.err;
  EXPECT_EQ(small->run.err, "");
  EXPECT_EQ(small->run.out, expected);
  long calls = 0;
  long interrupted = 0;
  std::istringstream trace(small->trace);
  for (std::string line; std::getline(trace, line);) {
    if (line.find(", 8192, 0)") == std::string::npos) continue;
    ++calls;
    if (line.find("EINTR") != std::string::npos) ++interrupted;
  }
  EXPECT_EQ(calls, GetParam().calls != 0 ? GetParam().calls : 2 + interrupted)
      << small->trace;

  std::string input;
  for (int id = 0; id < 80000; ++id)
    input += "1\n" + std::to_string(id) + " d\n";
  input += "0\n";
  // The processor time of each run, under strace, the least of five taken
  // in turn with and without the fault: a busy machine slows some runs of
  // each, but rarely all five, where words left all zero would put every
  // key in one run and the cost would grow with the square of the keys.
  RunResult working;
  RunResult failing;
  auto workingTime = std::chrono::microseconds::max();
  auto failingTime = std::chrono::microseconds::max();
  const auto measure = [&input](const std::string& fault, RunResult& run,
                                std::chrono::microseconds& least) {
    run = runTraced(testedProgram(), input, {.limit = kLimit}, "getrandom",
                    false, fault)
              ->run;
    least = std::min(least, run.cpuTime);
  };
  for (int round = 0; round < 5; ++round) {
    measure("", working, workingTime);
    measure(inject, failing, failingTime);
  }
  ASSERT_EQ(failing.status, 0) << failing.err;
  EXPECT_TRUE(failing.out == working.out)
      << describeDifference(failing.out, working.out);
  EXPECT_LE(failingTime.count(), 2 * workingTime.count())
      << failingTime.count() << " us with the fault, " << workingTime.count()
      << " us without";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RandomSourceFaultTest,
    testing::Values(
        // An old kernel, and a filter that forbids the call.
        SourceFault{"NoSuchCall", "getrandom:error=ENOSYS", 2},
        SourceFault{"NotPermitted", "getrandom:error=EPERM", 2},
        // The first two calls interrupted, the C runtime's among them.
        SourceFault{"InterruptedAtFirst", "getrandom:error=EINTR:when=1..2", 0},
        // Interrupted at every call.
        SourceFault{"AlwaysInterrupted", "getrandom:error=EINTR", 32},
        // Success claimed, nothing written: the words, all zero, would give
        // every ID one slot without the clock.
        SourceFault{"ClaimsWhatItDidNotWrite", "getrandom:retval=8192", 2},
        // More claimed than was asked for, which would move the words' end
        // past them, and nothing at all, which is no progress.
        SourceFault{"ClaimsMoreThanAsked", "getrandom:retval=16384", 2, true},
        SourceFault{"ClaimsOneByteMore", "getrandom:retval=8193", 2, true},
        SourceFault{"GivesNothing", "getrandom:retval=0", 2, false, true}),
    RowLabel());

}  // namespace
}  // namespace vr_test
