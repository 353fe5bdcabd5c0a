// Input no person would type by hand: huge lines, raw bytes, many records and
// long random sessions over few keys and many. The program must take all of it
// and write exactly what the dialogue says.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "expected_output.h"
#include "gtest/gtest.h"
#include "program_runner.h"
#include "register_model.h"
#include "row_label.h"
#include "wine.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kLimit{120000};

void expectOutput(const RunResult& run, const std::string& expected) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == expected) << describeDifference(run.out, expected);
}

TEST(HostileInput, NameLineOfSeveralMebibytes) {
  std::string name(6 << 20, ' ');
  for (std::size_t i = 0; i < name.size(); ++i) {
    name[i] = static_cast<char>(' ' + i % 95);
  }
  const RunResult run =
      runProgram(testedProgram(), "1\n1 " + name + "\n7\n0\n", kLimit);
  expectOutput(run, std::string(kMenu) + kCreatedDriver + std::string(kMenu) +
                        driverForm(1, name, nullptr) + std::string(kMenu));
}

struct RawText {
  const char* label;
  std::string text;
  // What a Windows program stores, where it differs: there a CR before a
  // line end is part of the line end.
  std::optional<std::string> onWindows = std::nullopt;
};

// The text that puts `tail` at `offset` of the input, its first 4 bytes
// being "1\n1 ".
std::string at(std::size_t offset, const std::string& tail) {
  return std::string(offset - 4, 'x') + tail;
}

void PrintTo(const RawText& row, std::ostream* out) { *out << row.label; }

class RawBytesTest : public testing::TestWithParam<RawText> {};

// The text serves as a driver's name and as a typed-in vehicle type, and each
// record then prints the other's text too.
TEST_P(RawBytesTest, StoredAndPrintedExactly) {
  const std::string& typed = GetParam().text;
  const std::string& text =
      testingWindows() && GetParam().onWindows ? *GetParam().onWindows : typed;
  const RunResult run = runProgram(
      testedProgram(),
      "1\n1 " + typed + "\n5\n9\n2\n" + typed + "\n3\n3\n1 2\n7\n8\n0\n",
      kLimit);
  const std::string menu(kMenu);
  expectOutput(run, menu + kCreatedDriver + menu + kVehicleKinds + kOtherKind +
                        kCreatedVehicle + menu + kPair + kAssignPrompt +
                        "The driver has been successfully assigned to that "
                        "vehicle.\n" +
                        menu + driverForm(1, text, &text) + menu +
                        vehicleForm(2, text, 3, &text) + menu);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RawBytesTest,
    testing::Values(RawText{"Nul", std::string("a\0b\0", 4)},
                    RawText{"InvalidUtf8", "\xff\xfe\xc3(\x80 \xed\xa0\x80"},
                    RawText{"ControlBytes", "\x1b[2J\x07\b\t\x7f\x01\x1f"},
                    RawText{"LoneCarriageReturns", "\rx\r", "\rx"},
                    RawText{"Empty", ""},
                    // Ctrl-Z, which a Windows file or pipe must not end at.
                    RawText{"CtrlZInside", "An\x1an"},
                    RawText{"CtrlZAtLineStart",
                            "\x1a"
                            "Ann"},
                    RawText{"CtrlZAfterCarriageReturn", "An\r\x1an"},
                    RawText{"CtrlZEndingTheFirstBlock", at(65535, "\x1a")},
                    RawText{"CtrlZStartingTheSecondBlock", at(65536, "\x1a")},
                    // A CR LF split by the end of a block is still a line end.
                    RawText{"CarriageReturnEndingTheFirstBlock",
                            at(65535, "\r"), at(65535, "")}),
    RowLabel());

// A Ctrl-Z byte as the last of the input, inside a name typed ahead: the
// name keeps it, as any name cut by the end of input keeps what came.
TEST(HostileInput, CtrlZAtTheEndOfInput) {
  const RunResult run = runProgram(testedProgram(), "1 7 An\x1a", kLimit);
  expectOutput(run, std::string(kMenu) + kCreatedDriver + std::string(kMenu));
}

TEST(HostileInput, HundredThousandRecordsAllListed) {
  constexpr int kEach = 50000;
  const std::string menu(kMenu);
  std::string input;
  std::string expected;
  std::string drivers;
  std::string vehicles;
  for (int i = 0; i < kEach; ++i) {
    const std::string name = "Driver " + std::to_string(i);
    input += "1\n" + std::to_string(i) + ' ' + name + '\n';
    expected += menu + kCreatedDriver;
    drivers += driverForm(i, name, nullptr);
    const auto kind = static_cast<std::size_t>(i % 5);
    input +=
        "5\n" + std::to_string(kind + 1) + '\n' + std::to_string(-i) + '\n';
    expected += menu + kVehicleKinds;
    if (kind < 4) {
      vehicles +=
          vehicleForm(-i, kKindTypes[kind], kKindCapacities[kind], nullptr);
    } else {
      input += "Cart\n" + std::to_string(i) + '\n';
      expected += kOtherKind;
      vehicles += vehicleForm(-i, "Cart", i, nullptr);
    }
    expected += kCreatedVehicle;
  }
  input += "7\n8\n0\n";
  expected += menu + drivers + menu + vehicles + menu;
  expectOutput(runProgram(testedProgram(), input, kLimit), expected);
}

// A random session: how many keys it draws from, how often it picks each
// operation, and how often one side of an assignment is key 0, the centre of
// a star.
struct Session {
  const char* name;
  int keys;
  int steps;
  // Create driver, create vehicle, assign, unassign, delete driver, delete
  // vehicle, list both, list a kind.
  std::array<double, 8> weights;
  double star;
  // What each key picked is multiplied by.
  int stride = 1;
};

// Types typed in: the kinds' own texts and near misses of them.
constexpr std::array<const char*, 7> kTypedTypes = {
    "Car", "car", "Bake", "Cat", "Bud", "Trunk", "Bike"};

// Answers at the listing's prompt: the four kinds, every other choice the
// menu shows as a number, and the far ends of the numbers.
constexpr std::array<int, 12> kListingChoices = {0, 1, 2, 3, 4,          5,
                                                 6, 7, 8, 9, 2147483647, -1};

void PrintTo(const Session& session, std::ostream* out) {
  *out << session.name;
}

class RandomSessionTest : public ::testing::TestWithParam<Session> {};

// Records come and go under links that designate them, keys are used by
// several records at once, and now and then both registers are listed; the
// program's whole output must match the model's.
TEST_P(RandomSessionTest, OutputMatchesTheModel) {
  const Session& session = GetParam();
  std::mt19937 random(20261221);
  std::discrete_distribution<int> pickOperation(session.weights.begin(),
                                                session.weights.end());
  std::uniform_int_distribution<int> pickKey(-session.keys / 2,
                                             (session.keys - 1) / 2);
  std::uniform_int_distribution<int> pickKind(0, 5);
  std::uniform_int_distribution<std::size_t> pickListing(
      0, kListingChoices.size() - 1);
  std::bernoulli_distribution atCentre(session.star);
  Model model;
  const std::string menu(kMenu);
  std::string expected;
  // Whitespace before a menu choice is skipped, also where a read block
  // starts with it, as the first does.
  std::string input = " \n";
  for (int step = 0; step < session.steps; ++step) {
    if (step % 7 == 0) input += step % 2 == 0 ? " " : "\n";
    const int key = pickKey(random) * session.stride;
    int id = key;
    int number = pickKey(random) * session.stride;
    if (atCentre(random)) (step % 2 == 0 ? id : number) = 0;
    expected += menu;
    switch (pickOperation(random)) {
      case 0:
        input +=
            "1\n" + std::to_string(key) + " d" + std::to_string(step) + '\n';
        expected += model.createDriver(key, "d" + std::to_string(step));
        break;
      case 1: {
        const int kind = pickKind(random);
        input +=
            "5\n" + std::to_string(kind) + '\n' + std::to_string(key) + '\n';
        // A typed-in type may be a kind's own text, or all but: one letter
        // off, of the same length and first letter, or another case.
        const std::size_t pick = static_cast<std::size_t>(step) % 8;
        const std::string type = pick < kTypedTypes.size()
                                     ? std::string(kTypedTypes[pick])
                                     : 't' + std::to_string(step);
        if (kind < 1 || kind > 4) {
          input += type + '\n' + std::to_string(step) + '\n';
        }
        expected += model.createVehicle(kind, key, type, step);
        break;
      }
      case 2:
        input +=
            "3\n" + std::to_string(id) + ' ' + std::to_string(number) + '\n';
        expected += model.assign(id, number);
        break;
      case 3:
        input +=
            "4\n" + std::to_string(id) + ' ' + std::to_string(number) + '\n';
        expected += model.unassign(id, number);
        break;
      case 4:
        input += "2\n" + std::to_string(key) + '\n';
        expected += model.deleteDriver(key);
        break;
      case 5:
        input += "6\n" + std::to_string(key) + '\n';
        expected += model.deleteVehicle(key);
        break;
      case 6:
        input += "7\n8\n";
        expected += model.listDrivers() + menu + model.listVehicles();
        break;
      default: {
        const int choice = kListingChoices[pickListing(random)];
        input += "9\n" + std::to_string(choice) + '\n';
        expected += model.listKind(choice);
        break;
      }
    }
  }
  input += "7\n8\n0\n";
  expected += menu + model.listDrivers() + menu + model.listVehicles() + menu;
  expectOutput(runProgram(testedProgram(), input, kLimit), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RandomSessionTest,
    ::testing::Values(
        // Every operation often, over keys so few that most are shared.
        Session{"FewKeys", 4, 20000, {2, 2, 3, 2, 2, 2, 1, 1}, 0},
        // The registers grow to thousands of records over hundreds of keys,
        // several records to a key.
        Session{"ManyKeys", 600, 20000, {6, 6, 4, 1, 2, 2, 0.02, 0.05}, 0},
        // The same over keys 2^20 apart, which crowd the index's slots
        // where keys are placed by their value, so that it hashes them at
        // once.
        Session{"CrowdedKeys",
                600,
                20000,
                {6, 6, 4, 1, 2, 2, 0.02, 0.05},
                0,
                1 << 20},
        // Many links designate the records of key 0 from both sides, and
        // they come and go.
        Session{"Stars", 300, 20000, {4, 4, 8, 1, 2, 2, 0.02, 0.05}, 0.5},
        // As many deletes as creates, so the registers stay small while
        // keys keep entering and leaving the index and the kinds' lists.
        Session{"Churn", 400, 30000, {3, 3, 3, 1, 3, 3, 0.02, 0.5}, 0.1}),
    [](const ::testing::TestParamInfo<Session>& shape) {
      return std::string(shape.param.name);
    });

}  // namespace
}  // namespace vr_test
