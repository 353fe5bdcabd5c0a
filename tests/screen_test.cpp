// The program at a console, as a person at it sees it: run in a terminal,
// each answer typed once its prompt is on the screen, the screen's text
// compared. On Windows, under wine, the program meets a console, which it
// reads and writes in UTF-16.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "expected_output.h"
#include "gtest/gtest.h"
#include "program_runner.h"
#include "register_model.h"
#include "row_label.h"
#include "terminal_screen.h"
#include "wine.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kWait{120000};
const std::string kName = "M\u00fcller \u0141\u00f3d\u017a \u6771\u4eac";
const std::string kMenuPrompt = "Enter the letter of your choice:";

std::vector<std::string> programWords() {
  if (testLauncher().empty()) return {testedProgram()};
  if (testingWindows()) keepWineServer();
  return {testLauncher(), testedProgram()};
}

const std::vector<std::string> kEnvironment = {"LANG=C.UTF-8",
                                               "WINEDEBUG=-all"};

// The keys that end the input at the start of a line.
std::vector<std::string> endKeys() {
  return testingWindows() ? std::vector<std::string>{"C-z", "Enter"}
                          : std::vector<std::string>{"C-d"};
}

// What the screen shows of a menu: the menu, then what is typed at it.
std::string menuTyped(const std::string& typed) {
  return std::string(kMenu) + typed + '\n';
}

// A prompt, and what is typed once the screen ends with it.
struct Answer {
  std::string prompt;
  std::string typed;
  std::vector<std::string> keys = {"Enter"};
};

// Types each answer once its prompt is on the screen.
testing::AssertionResult answered(TerminalScreen& screen,
                                  const std::vector<Answer>& answers) {
  for (const Answer& answer : answers) {
    if (!screen.waitForEnd(answer.prompt, kWait)) {
      return testing::AssertionFailure()
             << "no \"" << answer.prompt << "\" on the screen:\n"
             << screen.text();
    }
    screen.type(answer.typed, answer.keys);
  }
  return testing::AssertionSuccess();
}

// Each prompt arrives before its read; what is typed, a name outside ASCII
// among it, is echoed, stored and listed back as typed; the end keys at the
// menu end the program with status 0.
TEST(Screen, TypedAnswersAndANameOutsideAscii) {
  TerminalScreen screen(programWords(), kEnvironment);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(answered(screen, {{kMenuPrompt, "1"},
                                {"Driver ID:", "7"},
                                {"Driver Name:", kName},
                                {kMenuPrompt, "7"}}));
  Model model;
  const std::string menu(kMenu);
  std::string created = model.createDriver(7, kName);
  created.replace(created.find("Driver ID: "), 11, "Driver ID: 7\n");
  created.replace(created.find("Driver Name: "), 13,
                  "Driver Name: " + kName + "\n");
  const std::string listed = model.listDrivers();
  ASSERT_TRUE(screen.waitForEnd(listed + menu, kWait)) << screen.text();
  EXPECT_EQ(screen.text(),
            TerminalScreen::normalized(menuTyped("1") + created +
                                       menuTyped("7") + listed + menu));
  screen.type("", endKeys());
  EXPECT_EQ(screen.waitForExit(kWait), 0) << screen.text();
}

// The end keys at a prompt inside a dialogue stop it there, and the program
// ends after one last menu.
TEST(Screen, EndKeysInsideADialogue) {
  TerminalScreen screen(programWords(), kEnvironment);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(
      answered(screen, {{kMenuPrompt, "1"}, {"Driver ID:", "", endKeys()}}));
  EXPECT_EQ(screen.waitForExit(kWait), 0) << screen.text();
  EXPECT_NE(screen.text().find("Invalid input; nothing was changed.\n" +
                               TerminalScreen::normalized(std::string(kMenu))),
            std::string::npos)
      << screen.text();
}

// Ctrl-Z after a name, then Enter, ends the input there, the name kept, as
// when a file ends inside a name.
TEST(Screen, CtrlZAfterANameKeepsIt) {
  if (!testingWindows()) {
    GTEST_SKIP() << "Ctrl-Z is Windows' end of input; a terminal's Ctrl-D "
                    "after text only hands the text over";
  }
  TerminalScreen screen(programWords(), kEnvironment);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(answered(screen, {{kMenuPrompt, "1"},
                                {"Driver ID:", "7"},
                                {"Driver Name:", "Ann", {"C-z", "Enter"}}}));
  EXPECT_EQ(screen.waitForExit(kWait), 0) << screen.text();
  EXPECT_NE(screen.text().find("The driver has been successfully created"),
            std::string::npos)
      << screen.text();
}

// Ctrl-C at the menu ends the program at once, with nothing more written:
// on Linux by SIGINT, on Windows with STATUS_CONTROL_C_EXIT (0xC000013A, of
// which a POSIX shell under wine sees the low byte), where the console's
// read that Ctrl-C cut short must not pass for the end of input.
TEST(Screen, CtrlCAtTheMenuEndsTheProgram) {
  TerminalScreen screen(programWords(), kEnvironment);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(screen.waitForEnd(kMenuPrompt, kWait)) << screen.text();
  screen.type("", {"C-c"});
  EXPECT_EQ(screen.waitForExit(kWait),
            testingWindows() ? 0xC000013A & 0xFF : 128 + SIGINT)
      << screen.text();
  // The terminal itself may echo the key as ^C.
  std::string shown = screen.text();
  if (shown.ends_with("^C")) shown.resize(shown.size() - 2);
  EXPECT_EQ(TerminalScreen::normalized(shown),
            TerminalScreen::normalized(std::string(kMenu)));
}

// A parent that cleared some of the console's input modes before it
// started the program, as a launcher or a shell that leaves the console raw
// does: the program reads each line all the same, echoed as typed, ends at
// the end keys, at Ctrl-C or at a console event as it does at a console as
// created, with nothing more written, and leaves the modes as the parent
// left them (which the parent says on a line of its own once the program
// has ended).
struct ClearedModes {
  const char* label;
  // The modes the parent clears: line input 2, echo 4, processed input 1.
  const char* modes;
  std::vector<std::string> lastKeys;
  int status;
  // A console event that the parent raises in the program instead of the
  // last keys: the console closed 2, logoff 5, shutdown 6.
  int event = -1;
};

void PrintTo(const ClearedModes& row, std::ostream* out) { *out << row.label; }

class ClearedModesTest : public testing::TestWithParam<ClearedModes> {};

TEST_P(ClearedModesTest, LinesAreReadWhateverModeTheParentLeft) {
  if (!testingWindows()) {
    GTEST_SKIP() << "a console's input modes are Windows' own";
  }
  const char* parent = setting("VR_TEST_CONSOLE_PARENT");
  if (parent == nullptr) GTEST_SKIP() << "VR_TEST_CONSOLE_PARENT is unset";
  keepWineServer();
  const ClearedModes& row = GetParam();
  std::vector<std::string> words = {testLauncher(), parent, row.modes,
                                    testedProgram()};
  // The parent raises the event once this file exists.
  const std::string raise =
      testing::TempDir() + "vr-event-" + std::to_string(getpid());
  (void)std::remove(raise.c_str());
  if (row.event >= 0) {
    words.push_back(std::to_string(row.event));
    words.push_back(raise);
  }
  TerminalScreen screen(words, kEnvironment);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  ASSERT_TRUE(answered(screen, {{kMenuPrompt, "1"},
                                {"Driver ID:", "7"},
                                {"Driver Name:", "Ann"},
                                {kMenuPrompt, "7"}}));
  Model model;
  const std::string menu(kMenu);
  std::string created = model.createDriver(7, "Ann");
  created.replace(created.find("Driver ID: "), 11, "Driver ID: 7\n");
  created.replace(created.find("Driver Name: "), 13, "Driver Name: Ann\n");
  const std::string listed = model.listDrivers();
  ASSERT_TRUE(screen.waitForEnd(listed + menu, kWait)) << screen.text();
  const std::string session = TerminalScreen::normalized(
      menuTyped("1") + created + menuTyped("7") + listed + menu);
  if (row.event >= 0) {
    std::ofstream(raise) << "now\n";
  } else {
    screen.type("", row.lastKeys);
  }
  EXPECT_EQ(screen.waitForExit(kWait), row.status) << screen.text();
  (void)std::remove(raise.c_str());
  const std::string kept = "input modes as left";
  ASSERT_TRUE(screen.waitForEnd(kept, kWait)) << screen.text();
  // Between the last menu and the parent's line: at most the keys' echo.
  const std::string shown = screen.text();
  ASSERT_TRUE(shown.starts_with(session)) << shown;
  std::string between =
      shown.substr(session.size(), shown.size() - session.size() - kept.size());
  std::erase_if(between, [](char c) { return c == ' ' || c == '\n'; });
  EXPECT_TRUE(between.empty() || between == "^C" || between == "^Z") << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Parents, ClearedModesTest,
    testing::Values(
        ClearedModes{"LineInputAndEcho", "6", {"C-z", "Enter"}, 0},
        ClearedModes{"AllThree", "7", {"C-z", "Enter"}, 0},
        ClearedModes{"AllThreeThenCtrlC", "7", {"C-c"}, 0xC000013A & 0xFF},
        // Ended as Ctrl-C ends it, where Windows' own handler
        // would call ExitProcess.
        ClearedModes{
            "AllThreeThenConsoleClosed", "7", {}, 0xC000013A & 0xFF, 2},
        ClearedModes{"AllThreeThenLogoff", "7", {}, 0xC000013A & 0xFF, 5},
        ClearedModes{"AllThreeThenShutdown", "7", {}, 0xC000013A & 0xFF, 6}),
    RowLabel());

// Names read from a file show on the screen as written: UTF-8 as its
// characters, and bytes that are not UTF-8 as the replacement character,
// the rest of the output whole.
TEST(Screen, NamesFromAFileShowAsWritten) {
  const std::string path =
      testing::TempDir() + "vr-screen-" + std::to_string(getpid());
  const std::string broken = testingWindows() ? "a\xff"
                                                "b"
                                              : "ab";
  std::ofstream(path, std::ios::binary)
      << "1\n7 " << kName << "\n1\n8 " << broken << "\n7\n0\n";
  TerminalScreen screen(programWords(), kEnvironment, path);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  const int status = screen.waitForExit(kWait);
  (void)std::remove(path.c_str());
  Model model;
  const std::string menu(kMenu);
  std::string expected = menu + model.createDriver(7, kName) + menu;
  expected += model.createDriver(8, broken) + menu;
  expected += model.listDrivers() + menu;
  if (testingWindows()) {
    expected.replace(expected.find(broken), broken.size(),
                     "a\ufffd"
                     "b");
  }
  EXPECT_EQ(status, 0) << screen.text();
  EXPECT_EQ(screen.text(), TerminalScreen::normalized(expected));
}

// A name longer than the blocks that output to a console is written in,
// of characters of three bytes each, so that block ends fall inside them:
// each comes out whole and in its place, with no replacement character.
// The console may wrap the line where it likes.
TEST(Screen, ALongNameComesOutWhole) {
  const std::string path =
      testing::TempDir() + "vr-screen-long-" + std::to_string(getpid());
  std::string name;
  while (name.size() < 40000) name += "\u6771";
  std::ofstream(path, std::ios::binary) << "1\n7 " << name << "\n7\n0\n";
  TerminalScreen screen(programWords(), kEnvironment, path);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  const int status = screen.waitForExit(kWait);
  (void)std::remove(path.c_str());
  EXPECT_EQ(status, 0);
  std::string shown = screen.text();
  std::erase(shown, '\n');
  EXPECT_NE(shown.find("Driver Name: " + name + "Vehicle Type: none"),
            std::string::npos);
  EXPECT_EQ(shown.find("\ufffd"), std::string::npos);
}

// A name typed at the console whose line, with the ID before it, fills
// whole reads of the console (8192 UTF-16 units each) but for its CR, so
// that the CR ends one read and its LF begins the next; with a character
// of two bytes last, or a surrogate pair across the reads' end. Written to
// a file, the name is kept as typed, with no CR.
struct ConsoleLine {
  const char* label;
  std::string name;
};

void PrintTo(const ConsoleLine& row, std::ostream* out) { *out << row.label; }

class ConsoleLineTest : public testing::TestWithParam<ConsoleLine> {};

TEST_P(ConsoleLineTest, KeepsNoCrWhereAConsoleReadEnds) {
  if (!testingWindows()) {
    GTEST_SKIP() << "a terminal's line holds 4095 characters on Linux";
  }
  const std::string path =
      testing::TempDir() + "vr-screen-line-" + std::to_string(getpid());
  TerminalScreen screen(programWords(), kEnvironment, "", path);
  if (!screen.started()) GTEST_SKIP() << "tmux is missing";
  const auto fileText = [&path] {
    std::ifstream file(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
  };
  // Typed once the program reads the console: typed before, the line would
  // meet the terminal's own line editing, and its limit.
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!fileText().ends_with(kMenuPrompt + ' ') &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string& name = GetParam().name;
  for (const std::string& line :
       {std::string("1"), "7 " + name, std::string("7"), std::string("0")}) {
    screen.type(line, {"Enter"});
  }
  const int status = screen.waitForExit(kWait);
  const std::string out = fileText();
  (void)std::remove(path.c_str());
  EXPECT_EQ(status, 0);
  Model model;
  const std::string menu(kMenu);
  std::string written = menu + model.createDriver(7, name) + menu;
  written += model.listDrivers() + menu;
  std::string expected;
  for (const char c : written) {
    if (c == '\n') expected += '\r';
    expected += c;
  }
  EXPECT_EQ(out, expected) << describeDifference(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleLineTest,
    testing::Values(ConsoleLine{"OneRead", std::string(8192 - 3, 'a')},
                    ConsoleLine{"TwoReads", std::string(2 * 8192 - 3, 'a')},
                    ConsoleLine{"TwoByteCharacterLast",
                                std::string(8192 - 4, 'a') + "\u00e9"},
                    ConsoleLine{"SurrogatePairAcrossTheEnd",
                                std::string(8192 - 3, 'a') + "\U0001F600"}),
    RowLabel());

}  // namespace
}  // namespace vr_test
