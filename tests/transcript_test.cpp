// Runs the program on every tests/transcripts/NAME.in and compares what it
// writes with NAME.out, byte for byte. In a .out file, "<menu>" followed by a
// line end stands for the whole main menu, from its opening blank line to its
// prompt, which ends without a line end. Inputs that must write the same share
// one transcript: each NAME.WHAT.in is compared with NAME.out.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_output.h"
#include "gtest/gtest.h"
#include "program_runner.h"
#include "wine.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kRunLimit{120000};

std::string casePath(const std::string& name, const char* extension) {
  return std::string(VR_TRANSCRIPTS) + "/" + name + extension;
}

// The transcript that the input `name` must write: NAME for NAME.WHAT.
std::string transcriptOf(const std::string& name) {
  return name.substr(0, name.find('.'));
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(VR_TRANSCRIPTS)) {
    if (entry.path().extension() == ".in") {
      names.push_back(entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class TranscriptTest : public testing::TestWithParam<std::string> {};

TEST_P(TranscriptTest, WritesExactlyTheTranscript) {
  const std::string input = readFile(casePath(GetParam(), ".in"));
  // A Windows program's transcript is NAME.windows.out where it has one of
  // its own: its input is read in text mode, where CRLF is a line end.
  const std::string transcript = transcriptOf(GetParam());
  const std::string windows = casePath(transcript, ".windows.out");
  const std::string expected =
      expandMenus(readFile(testingWindows() && std::filesystem::exists(windows)
                               ? windows
                               : casePath(transcript, ".out")));
  const RunResult run = runProgram(testedProgram(), input, kRunLimit);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
}

// End of input may arrive anywhere in a dialogue; every cut must still end
// the program at once with status 0 and nothing on standard error.
TEST_P(TranscriptTest, EveryPrefixEndsCleanly) {
  const std::string input = readFile(casePath(GetParam(), ".in"));
  for (std::size_t size = 0; size < input.size(); ++size) {
    const RunResult run =
        runProgram(testedProgram(), input.substr(0, size), kRunLimit);
    ASSERT_FALSE(run.timedOut) << "input cut after " << size << " bytes";
    ASSERT_EQ(run.status, 0) << "input cut after " << size << " bytes";
    ASSERT_EQ(run.err, "") << "input cut after " << size << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, TranscriptTest,
                         testing::ValuesIn(caseNames()), [](const auto& param) {
                           std::string name = param.param;
                           std::ranges::replace(name, '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace vr_test
