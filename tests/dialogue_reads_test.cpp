#include <ios>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "DialogueReads.h"
#include "countdown_new.h"
#include "gtest/gtest.h"
#include "row_label.h"

namespace {

// What a read left: its target, the stream's state, and the unread input.
template <typename Target>
struct Left {
  Target target;
  bool failed;
  bool ended;
  std::string rest;

  bool operator==(const Left&) const = default;
};

template <typename Target>
std::ostream& operator<<(std::ostream& out, const Left<Target>& left) {
  return out << "{" << testing::PrintToString(left.target)
             << (left.failed ? " fail" : "") << (left.ended ? " eof" : "")
             << ", rest " << testing::PrintToString(left.rest) << "}";
}

template <typename Target>
Left<Target> leftBy(std::istringstream& in, const Target& target) {
  Left<Target> left{target, in.fail(), in.eof(), {}};
  in.clear();
  left.rest.assign(std::istreambuf_iterator<char>(in),
                   std::istreambuf_iterator<char>());
  return left;
}

// The value a target holds before a read, so that a read that stores
// nothing shows.
constexpr int kUntouched = 12345;

struct NumberCase {
  const char* label;
  std::string_view input;
  Left<int> expected;
  // The stream's state before the read: failed, or ended by an earlier read
  // without failing.
  std::ios::iostate first = std::ios::goodbit;
};

// Fails `in` before the read where the row says so.
void startFailedIf(bool failedFirst, std::istringstream& in) {
  if (failedFirst) in.setstate(std::ios::failbit);
}

// A failure names its row by its label.
void PrintTo(const NumberCase& row, std::ostream* out) { *out << row.label; }

class NumberReadTest : public testing::TestWithParam<NumberCase> {};

// Each form reads as the standard extraction reads it, and as the row says.
TEST_P(NumberReadTest, ReadsAsExtractionDoes) {
  const NumberCase& row = GetParam();
  std::istringstream ours{std::string(row.input)};
  ours.setstate(row.first);
  int value = kUntouched;
  readNumber(ours, value);
  EXPECT_EQ(leftBy(ours, value), row.expected);

  std::istringstream standard{std::string(row.input)};
  standard.setstate(row.first);
  int extracted = kUntouched;
  standard >> extracted;
  EXPECT_EQ(leftBy(standard, extracted), row.expected);
}

constexpr int kMost = 2147483647;
constexpr int kLeast = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Forms, NumberReadTest,
    testing::Values(
        NumberCase{"Plain", "42\n", {42, false, false, "\n"}},
        NumberCase{"CutAfterDigits", "42", {42, false, true, ""}},
        NumberCase{"Plus", "+7 x", {7, false, false, " x"}},
        NumberCase{"Minus", "-7\n", {-7, false, false, "\n"}},
        NumberCase{"MinusZero", "-0\n", {0, false, false, "\n"}},
        NumberCase{"LeadingZeros", "0000012\n", {12, false, false, "\n"}},
        NumberCase{
            "EveryWhitespace", " \t\n\v\f\r9\n", {9, false, false, "\n"}},
        NumberCase{"SignTwice", "--5\n", {0, true, false, "-5\n"}},
        NumberCase{"SignsMixed", "+-5\n", {0, true, false, "-5\n"}},
        NumberCase{"SignThenSpace", "- 5\n", {0, true, false, " 5\n"}},
        NumberCase{"SignCut", "-", {0, true, true, ""}},
        NumberCase{"Letter", "x\n", {0, true, false, "x\n"}},
        NumberCase{"SlashAlone", "/\n", {0, true, false, "/\n"}},
        NumberCase{"ColonAlone", ":\n", {0, true, false, ":\n"}},
        NumberCase{"StopsAtSlash", "12/3", {12, false, false, "/3"}},
        NumberCase{"StopsAtColon", "12:3", {12, false, false, ":3"}},
        NumberCase{"StopsAtHexMark", "0x1F", {0, false, false, "x1F"}},
        NumberCase{"StopsAtExponent", "1e5", {1, false, false, "e5"}},
        NumberCase{"StopsAtPoint", "3.9", {3, false, false, ".9"}},
        NumberCase{"HighByte",
                   "\xff"
                   "5",
                   {0, true, false,
                    "\xff"
                    "5"}},
        NumberCase{"Most", "2147483647\n", {kMost, false, false, "\n"}},
        NumberCase{"Least", "-2147483648\n", {kLeast, false, false, "\n"}},
        NumberCase{"OnePastMost", "2147483648\n", {kMost, true, false, "\n"}},
        NumberCase{
            "OnePastLeast", "-2147483649\n", {kLeast, true, false, "\n"}},
        NumberCase{"MostTimesTenPlusNine",
                   "21474836479\n",
                   {kMost, true, false, "\n"}},
        NumberCase{
            "LeastTimesTen", "-21474836480\n", {kLeast, true, false, "\n"}},
        NumberCase{
            "TwoToThe63", "9223372036854775808\n", {kMost, true, false, "\n"}},
        NumberCase{"TwoToThe64PlusSeven",
                   "18446744073709551623\n",
                   {kMost, true, false, "\n"}},
        NumberCase{"MinusTwoToThe64PlusSeven",
                   "-18446744073709551623\n",
                   {kLeast, true, false, "\n"}},
        NumberCase{"ManyDigits",
                   "123456789012345678901234567890 ",
                   {kMost, true, false, " "}},
        NumberCase{"Empty", "", {kUntouched, true, true, ""}},
        NumberCase{"OnlyWhitespace", " \n\t", {kUntouched, true, true, ""}},
        NumberCase{"AlreadyFailed",
                   "42\n",
                   {kUntouched, true, false, "42\n"},
                   std::ios::failbit},
        NumberCase{"AlreadyEnded",
                   "42\n",
                   {kUntouched, true, true, "42\n"},
                   std::ios::eofbit}),
    RowLabel());

struct LineCase {
  const char* label;
  std::string input;
  Left<std::string> expected;
  bool failedFirst = false;
};

void PrintTo(const LineCase& row, std::ostream* out) { *out << row.label; }

class LineReadTest : public testing::TestWithParam<LineCase> {};

// The rest of a line reads as std::getline reads it, and as the row says.
TEST_P(LineReadTest, ReadsAsGetlineDoes) {
  const LineCase& row = GetParam();
  std::istringstream ours(row.input);
  startFailedIf(row.failedFirst, ours);
  std::string line = "old";
  EXPECT_TRUE(readLine(ours, line));
  EXPECT_EQ(leftBy(ours, line), row.expected);

  std::istringstream standard(row.input);
  startFailedIf(row.failedFirst, standard);
  std::string got = "old";
  std::getline(standard, got);
  EXPECT_EQ(leftBy(standard, got), row.expected);
}

const std::string kLong(100000, 'n');
// readLine gathers a line's bytes 128 at a time before it adds them.
const std::string kOneGathering(128, 'g');
const std::string kOnePastAGathering(129, 'p');

INSTANTIATE_TEST_SUITE_P(
    Lines, LineReadTest,
    testing::Values(
        LineCase{"Plain", "Ann Lee\nnext", {"Ann Lee", false, false, "next"}},
        LineCase{"Empty", "\nnext", {"", false, false, "next"}},
        LineCase{"KeepsSpacesAndCarriageReturn",
                 " a \r\n",
                 {" a \r", false, false, ""}},
        LineCase{"KeepsEveryByte",
                 std::string("a\0\x1a\xff\n", 5),
                 {std::string("a\0\x1a\xff", 4), false, false, ""}},
        LineCase{"OneGathering",
                 kOneGathering + "\nnext",
                 {kOneGathering, false, false, "next"}},
        LineCase{"OnePastAGathering",
                 kOnePastAGathering + "\nnext",
                 {kOnePastAGathering, false, false, "next"}},
        LineCase{"CutAtAGathering",
                 kOneGathering + kOneGathering,
                 {kOneGathering + kOneGathering, false, true, ""}},
        LineCase{"Long", kLong + "\n", {kLong, false, false, ""}},
        LineCase{"CutInside", "Ann", {"Ann", false, true, ""}},
        LineCase{"NothingLeft", "", {"", true, true, ""}},
        LineCase{"AlreadyFailed",
                 "Ann\nnext",
                 {"old", true, false, "Ann\nnext"},
                 true}),
    RowLabel());

// Where std::getline would throw std::bad_alloc out of the dialogue, a line
// too long for the memory left is consumed, leaves the target empty and the
// stream good, and says it did not fit.
TEST(LineTooLongForMemory, IsConsumedAndLeavesTheLineEmpty) {
  for (const long allocationsFirst : {0L, 1L, 3L}) {
    SCOPED_TRACE(allocationsFirst);
    std::istringstream in(kLong + "\nnext");
    std::string line = "old";
    allocationsBeforeFailure = allocationsFirst;
    const bool fits = readLine(in, line);
    allocationsBeforeFailure = -1;
    EXPECT_FALSE(fits);
    EXPECT_EQ(leftBy(in, line), (Left<std::string>{"", false, false, "next"}));
  }
}

struct QuestionCase {
  const char* label;
  std::string input;
  std::string said;
  bool answered;
};

void PrintTo(const QuestionCase& row, std::ostream* out) { *out << row.label; }

class QuestionTest : public testing::TestWithParam<QuestionCase> {};

// A question writes its prompt, and tells the user when its read fails.
TEST_P(QuestionTest, TellsOfAFailedRead) {
  const QuestionCase& row = GetParam();
  std::istringstream in(row.input);
  std::ostringstream out;
  DialogueReads ask(in, out);
  int target = kUntouched;
  EXPECT_EQ(ask.number("ID: ", target), row.answered);
  EXPECT_EQ(out.str(), row.said);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, QuestionTest,
    testing::Values(QuestionCase{"Answered", "5\n", "ID: ", true},
                    QuestionCase{"NotANumber", "x\n",
                                 "ID: Invalid input; nothing was changed.\n",
                                 false},
                    QuestionCase{"Ended", "",
                                 "ID: Invalid input; nothing was changed.\n",
                                 false}),
    RowLabel());

// Once input has failed, every later question fails at once and says so,
// and a line question leaves its target as it was.
TEST(Questions, FailOnceInputHasFailed) {
  std::istringstream in("x\nAnn\n");
  std::ostringstream out;
  DialogueReads ask(in, out);
  EXPECT_EQ(ask.number("A: "), 0);
  int target = kUntouched;
  std::string line = "old";
  bool fits = true;
  EXPECT_FALSE(ask.number("B: ", target));
  EXPECT_FALSE(ask.line("C: ", line, fits));
  EXPECT_EQ(line, "old");
  EXPECT_TRUE(fits);
  EXPECT_EQ(out.str(),
            "A: B: Invalid input; nothing was changed.\n"
            "C: Invalid input; nothing was changed.\n");
}

// The discard before a line read drops one character, whatever it is.
TEST(Questions, DiscardDropsOneCharacter) {
  std::istringstream in("7 Ann\n");
  std::ostringstream out;
  DialogueReads ask(in, out);
  int id = 0;
  std::string name;
  bool fits = false;
  ASSERT_TRUE(ask.number("", id));
  ask.discardOneCharacter();
  ASSERT_TRUE(ask.line("", name, fits));
  EXPECT_EQ(name, "Ann");
  EXPECT_TRUE(fits);
}

}  // namespace
