// How the program meets its console: prompts reach a peer that answers each
// only after it has arrived, input that cannot be read ends the session as
// its end does, and output that cannot be written is reported.

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "program_runner.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kTurnLimit{5000};
constexpr std::chrono::milliseconds kRunLimit{10000};

const std::string kKinds =
    "\nWhat kind of vehicle would you like to create?\n[1] Bike\n[2] Car\n"
    "[3] Bus\n[4] Truck\n[any number] Others\n\n"
    "Enter the number of your choice: ";
const std::string kCreated =
    "The vehicle has been successfully created and saved.\n\n";

// Every operation, each answer sent only when its prompt has arrived. A
// program that keeps output buffered while it waits fails here by timing
// out.
TEST(Console, AnswersEachPromptOnlyOnceItHasArrived) {
  const std::string menu(kMenu);
  const std::vector<Turn> turns = {
      {menu, "1\n"},
      {"\nEnter the details of the driver\nDriver ID: ", "7\n"},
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
  const ConversationResult talk = converse(VR_PROGRAM, turns, kTurnLimit);
  std::string expected;
  for (const Turn& turn : turns) expected += turn.output;
  EXPECT_EQ(talk.answered, turns.size());
  EXPECT_FALSE(talk.run.timedOut);
  EXPECT_TRUE(talk.run.out == expected)
      << describeDifference(talk.run.out, expected);
  EXPECT_EQ(talk.run.status, 0);
  EXPECT_EQ(talk.run.err, "");
}

TEST(Console, ReadErrorEndsTheSessionAsTheEndOfInputDoes) {
  RunOptions options;
  options.limit = kRunLimit;
  options.inputPath = "/";  // read(2) fails there with EISDIR
  const RunResult run = runProgram(VR_PROGRAM, "", options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, kMenu);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

struct OutputFault {
  const char* label;
  RunOptions options;
  const char* input;
  // The exit status, or minus the signal that ends the program.
  int status;
  // What the program says on standard error.
  std::string error;
};

constexpr std::size_t kAll = std::string::npos;

RunOptions faultOptions(std::string outputPath, bool closeOutput,
                        std::size_t outputLimit, bool ignoreSigpipe) {
  RunOptions options;
  options.limit = kRunLimit;
  options.outputPath = std::move(outputPath);
  options.closeOutput = closeOutput;
  options.outputLimit = outputLimit;
  options.ignoreSigpipe = ignoreSigpipe;
  // Endless input: a program that goes on after the fault runs into the
  // time limit.
  options.repeatInput = true;
  return options;
}

std::string cannotWrite(const char* reason) {
  return std::string("vehicle-register: cannot write to standard output: ") +
         reason + "\n";
}

class OutputFaultTest : public testing::TestWithParam<OutputFault> {};

TEST_P(OutputFaultTest, StopsAndSaysSo) {
  const OutputFault& fault = GetParam();
  const RunResult run = runProgram(VR_PROGRAM, fault.input, fault.options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.err, fault.error);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutputFaultTest,
    testing::Values(
        OutputFault{"FullDisk", faultOptions("/dev/full", false, kAll, false),
                    "1\n7 Ann\n7\n", 1, cannotWrite("No space left on device")},
        OutputFault{"ClosedOutput", faultOptions("", true, kAll, false), "7\n",
                    1, cannotWrite("Bad file descriptor")},
        OutputFault{"ReaderGoneSigpipeIgnored",
                    faultOptions("", false, 10, true), "7\n", 1,
                    cannotWrite("Broken pipe")},
        OutputFault{"ReaderGoneSigpipeDefault",
                    faultOptions("", false, 10, false), "7\n", -SIGPIPE, ""}),
    [](const auto& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace vr_test
