// A session saved by an editor or a shell that begins it with a byte order
// mark: on Windows, UTF-16 in either byte order and UTF-8 with the mark
// read as the text they hold, from a file and from a pipe, the mark split
// across reads too; bytes that only begin a mark read as they are. Linux
// and macOS read every file as bytes.

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "expected_output.h"
#include "gtest/gtest.h"
#include "program_runner.h"
#include "register_model.h"
#include "row_label.h"
#include "wine.h"

namespace vr_test {
namespace {

constexpr std::chrono::milliseconds kLimit{20000};

// A session with CR LF line ends, as Windows' shells and editors write them,
// around `name`.
std::u16string sessionWith(const std::u16string& name) {
  return u"1\r\n7 " + name +
         u"\r\n5\r\n3\r\n17\r\n3\r\n7\r\n17\r\n7\r\n8\r\n0\r\n";
}

// A name with characters of two, three and four bytes in UTF-8.
const std::u16string kName = u"M\u00fcller \u6771\u4eac \U0001F600";
const std::u16string kSession = sessionWith(kName);

std::string utf8Of(const std::u16string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t c = text[at];
    if (c >= 0xD800 && c <= 0xDBFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++at] - 0xDC00);
    }
    const auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
    if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | c >> 6);
      put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | c >> 12);
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | c >> 18);
      put(0x80 | (c >> 12 & 0x3F));
      put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string utf16Of(const std::u16string& text, bool bigEndian) {
  std::string out;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  }
  return out;
}

// What the session around `name` writes where it is read as its text.
std::string sessionOutput(const std::u16string& name = kName) {
  const std::string menu(kMenu);
  Model model;
  std::string out = menu + model.createDriver(7, utf8Of(name));
  out += menu + model.createVehicle(3, 17, "", 0);
  out += menu + model.assign(7, 17);
  out += menu + model.listDrivers();
  out += menu + model.listVehicles();
  return out + menu;
}

const std::string kUtf8 = utf8Of(kSession);

struct SessionFile {
  const char* label;
  std::string bytes;
  // Whether Windows reads the session in it; where it does not, the first
  // byte is no number, and the program ends after one menu.
  bool readOnWindows;
  // Whether it begins with a mark, which other systems read as bytes, so
  // that they too end after one menu.
  bool marked;
  // The name in the session.
  std::u16string name = kName;
};

// 40000 characters of three bytes each in UTF-8 and two in UTF-16: the
// text of the first read is more than one block of the program's input.
const std::u16string kLongName(40000, u'\u6771');

void PrintTo(const SessionFile& row, std::ostream* out) { *out << row.label; }

const std::vector<SessionFile> kFiles = {
    {"Utf8", kUtf8, true, false},
    {"Utf8WithMark", "\xef\xbb\xbf" + kUtf8, true, true},
    {"Utf16LittleEndian", "\xff\xfe" + utf16Of(kSession, false), true, true},
    {"Utf16BigEndian", "\xfe\xff" + utf16Of(kSession, true), true, true},
    {"Utf16LongName", "\xff\xfe" + utf16Of(sessionWith(kLongName), false), true,
     true, kLongName},
    // The start of a mark, then the session: the bytes as they are.
    {"EfBbThenSession", "\xef\xbb" + kUtf8, false, false},
    {"EfBb41", "\xef\xbb\x41", false, false},
    {"EfAlone", "\xef", false, false},
    {"FfAlone", "\xff", false, false},
    {"FfThenSession", "\xff" + kUtf8, false, false},
    {"Fe41", "\xfe\x41", false, false},
    {"FeThenSession", "\xfe" + kUtf8, false, false},
};

struct Source {
  const char* label;
  bool file;
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.label; }

class SessionFileTest
    : public testing::TestWithParam<std::tuple<SessionFile, Source>> {};

TEST_P(SessionFileTest, ReadAsItsText) {
  const auto& [row, source] = GetParam();
  if (!testingWindows() && !row.marked && row.readOnWindows) {
    GTEST_SKIP() << "CR LF ends a line on Windows alone";
  }
  RunOptions options;
  options.limit = kLimit;
  std::string input = row.bytes;
  const std::string path =
      testing::TempDir() + "vr-session-" + std::to_string(getpid()) + row.label;
  if (source.file) {
    std::ofstream(path, std::ios::binary) << row.bytes;
    options.inputPath = path;
    input.clear();
  }
  const RunResult run = runProgram(testedProgram(), input, options);
  if (source.file) (void)std::remove(path.c_str());
  const std::string expected = testingWindows() && row.readOnWindows
                                   ? sessionOutput(row.name)
                                   : std::string(kMenu);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == expected) << describeDifference(run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SessionFileTest,
    testing::Combine(testing::ValuesIn(kFiles),
                     testing::Values(Source{"File", true},
                                     Source{"Pipe", false})),
    [](const testing::TestParamInfo<std::tuple<SessionFile, Source>>& file) {
      return std::string(std::get<0>(file.param).label) +
             std::get<1>(file.param).label;
    });

// A pipe that brings the first bytes alone, the rest only once the program
// has read them: the mark, or the first unit, is cut between two reads.
struct CutSession {
  const char* label;
  std::string bytes;
  std::size_t cut;
};

void PrintTo(const CutSession& row, std::ostream* out) { *out << row.label; }

class CutSessionTest : public testing::TestWithParam<CutSession> {};

TEST_P(CutSessionTest, ReadAsItsText) {
  if (!testingWindows()) GTEST_SKIP() << "only Windows reads a mark";
  const CutSession& row = GetParam();
  const std::vector<Turn> turns = {{std::string(kMenu),
                                    row.bytes.substr(0, row.cut),
                                    row.bytes.substr(row.cut)}};
  const ConversationResult talk =
      converse(testedProgram(), turns, kLimit, RunOptions{});
  const std::string expected = sessionOutput();
  EXPECT_EQ(talk.answered, turns.size());
  EXPECT_FALSE(talk.run.timedOut);
  EXPECT_EQ(talk.run.status, 0);
  EXPECT_TRUE(talk.run.out == expected)
      << describeDifference(talk.run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutSessionTest,
    testing::Values(CutSession{"Utf8MarkAfterEf", "\xef\xbb\xbf" + kUtf8, 1},
                    CutSession{"Utf8MarkAfterEfBb", "\xef\xbb\xbf" + kUtf8, 2},
                    CutSession{"LittleEndianMark",
                               "\xff\xfe" + utf16Of(kSession, false), 1},
                    CutSession{"LittleEndianFirstUnit",
                               "\xff\xfe" + utf16Of(kSession, false), 3},
                    CutSession{"BigEndianMark",
                               "\xfe\xff" + utf16Of(kSession, true), 1}),
    RowLabel());

}  // namespace
}  // namespace vr_test
