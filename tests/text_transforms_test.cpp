// The text transforms on every split of their input: what comes out of
// blocks must be what comes out of the whole, wherever a block ends, inside
// a CR LF, a UTF-8 character, a byte order mark or a surrogate pair
// included.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "TextTransforms.h"
#include "gtest/gtest.h"

namespace {

using namespace std::string_literals;

// What folding gives for `text` read in blocks that end at `cuts`, each
// block read into a buffer after the CR held from the one before, and the
// held CR handed over at the end of the input. Past each block the buffer
// holds an LF, so that a fold that looks beyond its block meets one.
template <typename Unit>
std::basic_string<Unit> foldInBlocks(const std::basic_string<Unit>& text,
                                     const std::vector<std::size_t>& cuts) {
  CrLfFolding<Unit> folding;
  std::basic_string<Unit> out;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(text.size());
  for (const std::size_t to : ends) {
    std::basic_string<Unit> block(to - from + 2, Unit('\n'));
    const std::size_t held = folding.putHeld(block.data());
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
              text.begin() + static_cast<std::ptrdiff_t>(to),
              block.begin() + static_cast<std::ptrdiff_t>(held));
    out.append(block.data(), folding.fold(block.data(), held + to - from));
    from = to;
  }
  Unit last{};
  out.append(&last, folding.putHeld(&last));
  return out;
}

struct Folding {
  const char* label;
  std::string text;
  std::string folded;
};

const std::vector<Folding> kFoldings = {
    {"nothing", "", ""},
    {"one CR LF", "a\r\nb", "a\nb"},
    {"CR LF at the end", "ab\r\n", "ab\n"},
    {"lone CR kept", "a\rb", "a\rb"},
    {"CR at the very end kept", "ab\r", "ab\r"},
    {"CR CR LF", "a\r\r\nb", "a\r\nb"},
    {"CR LF LF", "\r\n\n", "\n\n"},
    {"CRs and LFs", "\r\r\n\r\n\n\r", "\r\n\n\n\r"},
    // What stands before a bare LF stays, whatever its value beside CR's.
    {"LF alone after letters", "ab\ncd\n", "ab\ncd\n"},
    {"LF alone after controls below CR", "a\t\n\v\n", "a\t\n\v\n"},
    {"LF alone after a unit above ASCII", "\xc3\xa9\n", "\xc3\xa9\n"},
};

// Every split into two blocks and into three, and one unit a block.
std::vector<std::vector<std::size_t>> everySplit(std::size_t size) {
  std::vector<std::vector<std::size_t>> splits = {{}};
  for (std::size_t a = 0; a <= size; ++a) {
    splits.push_back({a});
    for (std::size_t b = a; b <= size; ++b) splits.push_back({a, b});
  }
  std::vector<std::size_t> each;
  for (std::size_t at = 1; at < size; ++at) each.push_back(at);
  splits.push_back(each);
  return splits;
}

TEST(CrLfFolding, EverySplitFoldsAsTheWholeDoes) {
  for (const Folding& row : kFoldings) {
    SCOPED_TRACE(row.label);
    const std::u16string wide(row.text.begin(), row.text.end());
    const std::u16string wideFolded(row.folded.begin(), row.folded.end());
    for (const auto& cuts : everySplit(row.text.size())) {
      ASSERT_EQ(foldInBlocks(row.text, cuts), row.folded)
          << "bytes cut at " << testing::PrintToString(cuts);
      ASSERT_EQ(foldInBlocks(wide, cuts), wideFolded)
          << "UTF-16 cut at " << testing::PrintToString(cuts);
    }
  }
}

struct Expansion {
  const char* label;
  std::string text;
  std::size_t room;
  std::string written;
  std::size_t used;
};

TEST(ExpandLineEnds, WritesEachLfAsCrLfAsFarAsTheyFit) {
  for (const Expansion& row : {
           Expansion{"nothing", "", 8, "", 0},
           Expansion{"no line end", "abc", 8, "abc", 3},
           Expansion{"line ends", "a\nb\n", 8, "a\r\nb\r\n", 4},
           Expansion{"a line end that does not fit", "ab\n", 3, "ab", 2},
           Expansion{"a line end that just fits", "ab\n", 4, "ab\r\n", 3},
           Expansion{"room for part", "abcd", 2, "ab", 2},
           Expansion{"CR already there", "a\r\n", 8, "a\r\r\n", 3},
       }) {
    SCOPED_TRACE(row.label);
    std::string to(row.room, '?');
    std::size_t used = 99;
    const std::size_t made = expandLineEnds(row.text.data(), row.text.size(),
                                            to.data(), row.room, used);
    EXPECT_EQ(to.substr(0, made), row.written);
    EXPECT_EQ(used, row.used);
  }
}

// Each of these, cut after every byte: what the cut holds back is the start
// of the character it cuts, and nothing where it falls between characters.
TEST(CutCharacterLength, HoldsBackExactlyTheCutCharacter) {
  // Each length with the least lead byte of three and four (E0, F0), and a
  // stray continuation byte, which starts nothing.
  const std::vector<std::string> characters = {"a",      "\u00e9",     "\u0905",
                                               "\u6771", "\U0001F600", "\x80"};
  for (const std::string& before : characters) {
    for (const std::string& cut : characters) {
      const std::string text = before + cut;
      const bool whole = cut.size() == 1;
      for (std::size_t size = before.size(); size <= text.size(); ++size) {
        const std::size_t into = size - before.size();
        const std::size_t expected =
            whole || into == 0 || into == cut.size() ? 0 : into;
        // Only what comes before the cut, so that a look past it would
        // meet the end rather than the rest of the character.
        const std::string kept = text.substr(0, size);
        EXPECT_EQ(cutCharacterLength(kept.data(), size), expected)
            << testing::PrintToString(text) << " cut after " << size;
      }
    }
  }
}

// Each of these, cut after every unit: the unit before the cut waits for
// the next block exactly where the cut falls between a pair's halves.
TEST(IsHighSurrogate, HoldsBackExactlyTheFirstHalfOfACutPair) {
  // The least and the most character of a pair, and the characters on
  // either side of the surrogates' range, which are single units.
  const std::vector<std::u16string> characters = {
      u"a", u"\uD7FF", u"\uE000", u"\uFFFF", u"\U00010000", u"\U0010FFFF"};
  for (const std::u16string& before : characters) {
    for (const std::u16string& cut : characters) {
      const std::u16string text = before + cut;
      for (std::size_t size = 1; size <= text.size(); ++size) {
        const std::size_t last = size - 1;
        const bool inside = (last == 0 && before.size() == 2) ||
                            (last == before.size() && cut.size() == 2);
        EXPECT_EQ(isHighSurrogate(text[size - 1]), inside)
            << testing::PrintToString(text) << " cut after " << size;
      }
    }
  }
}

// What decoding gives for `bytes` read in blocks that end at `cuts`, as a
// reader takes them: each block decoded into room for the most it may make,
// until the decoding passes bytes, from then on each block as it is; at the
// end, what waited. Past the room lie guard bytes, which no block may touch.
std::string decodeInBlocks(const std::string& bytes,
                           const std::vector<std::size_t>& cuts) {
  ByteOrderMarkDecoding decoding;
  std::string out;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(bytes.size());
  const std::string guard(8, '#');
  for (const std::size_t to : ends) {
    const std::string block = bytes.substr(from, to - from);
    from = to;
    if (decoding.passesBytes()) {
      out += block;
      continue;
    }
    const std::size_t room = ByteOrderMarkDecoding::mostMade(block.size());
    std::string made(room, '?');
    made += guard;
    const std::size_t count =
        decoding.decode(block.data(), block.size(), made.data());
    EXPECT_LE(count, room);
    EXPECT_EQ(made.substr(room), guard) << "written past the room";
    out.append(made, 0, count);
  }
  std::string last(ByteOrderMarkDecoding::kMostFinished, '?');
  last += guard;
  out.append(last, 0, decoding.finish(last.data()));
  EXPECT_EQ(last.substr(ByteOrderMarkDecoding::kMostFinished), guard);
  return out;
}

struct Decoding {
  const char* label;
  std::string bytes;
  std::string text;
};

// UTF-16 of "1\r\n" and of characters of two, three and four bytes in UTF-8:
// U+00E9, U+6771 and U+1F600, a surrogate pair.
const std::string kLittle = "1\0\r\0\n\0\xe9\0\x71\x67\x3d\xd8\x00\xde"s;
const std::string kBig = "\0001\0\r\0\n\0\xe9\x67\x71\xd8\x3d\xde\x00"s;
const std::string kText = "1\r\n\u00e9\u6771\U0001F600";

const std::vector<Decoding> kDecodings = {
    {"nothing", "", ""},
    {"no mark", "1\n7 Ann\n", "1\n7 Ann\n"},
    {"UTF-8 mark",
     "\xef\xbb\xbf"
     "1\n\xff",
     "1\n\xff"},
    {"UTF-8 mark alone", "\xef\xbb\xbf", ""},
    {"UTF-16 LE", "\xff\xfe" + kLittle, kText},
    {"UTF-16 BE", "\xfe\xff" + kBig, kText},
    {"UTF-16 LE mark alone", "\xff\xfe", ""},
    {"UTF-16 BE mark alone", "\xfe\xff", ""},
    {"UTF-16 NUL", "\xff\xfe\0\0"s, "\0"s},
    {"UTF-16 ranges' edges",
     "\xfe\xff\x07\xff\x08\x00\xd7\xff\xe0\x00\xff\xff"s,
     "\u07ff\u0800\ud7ff\ue000\uffff"},
    {"a second mark is text", "\xff\xfe\xff\xfe\x41\x00"s, "\ufeffA"},
    {"a UTF-8 mark after the first byte is text", "1\xef\xbb\xbf",
     "1\xef\xbb\xbf"},
    // Each unit of a pair without its other half, and a byte without its
    // pair at the end, becomes U+FFFD.
    {"odd last byte", "\xff\xfe\x41\x00\x42"s, "A\ufffd"},
    {"high surrogate last", "\xff\xfe\x41\x00\x3d\xd8"s, "A\ufffd"},
    {"high surrogate then odd byte", "\xff\xfe\x3d\xd8\x41", "\ufffd\ufffd"},
    {"high surrogate before a character", "\xff\xfe\x3d\xd8\x41\x00"s,
     "\ufffdA"},
    {"two high surrogates, one low", "\xff\xfe\x3d\xd8\x3d\xd8\x00\xde"s,
     "\ufffd\U0001F600"},
    {"lone low surrogate", "\xfe\xff\xde\x00\x00\x41"s, "\ufffdA"},
    {"most pair", "\xfe\xff\xdb\xff\xdf\xff", "\U0010FFFF"},
    // Only the start of a mark: bytes as they are.
    {"EF alone", "\xef", "\xef"},
    {"EF BB alone", "\xef\xbb", "\xef\xbb"},
    {"EF BB 41", "\xef\xbb\x41", "\xef\xbb\x41"},
    {"EF 41", "\xef\x41", "\xef\x41"},
    {"EF BB BB BF", "\xef\xbb\xbb\xbf", "\xef\xbb\xbb\xbf"},
    {"FF alone", "\xff", "\xff"},
    {"FE alone", "\xfe", "\xfe"},
    {"FE 41", "\xfe\x41", "\xfe\x41"},
    {"FF FF FE", "\xff\xff\xfe", "\xff\xff\xfe"},
    {"FE FE FF", "\xfe\xfe\xff", "\xfe\xfe\xff"},
    {"FF EF BB BF", "\xff\xef\xbb\xbf", "\xff\xef\xbb\xbf"},
};

TEST(ByteOrderMarkDecoding, EverySplitDecodesAsTheWholeDoes) {
  for (const Decoding& row : kDecodings) {
    SCOPED_TRACE(row.label);
    for (const auto& cuts : everySplit(row.bytes.size())) {
      ASSERT_EQ(decodeInBlocks(row.bytes, cuts), row.text)
          << "cut at " << testing::PrintToString(cuts);
    }
  }
}

// A console's input ends at its first Ctrl-Z, wherever it falls.
TEST(EndOfConsoleInput, IsTheFirstCtrlZ) {
  const std::u16string typed =
      u"ab\x1a"
      u"c\x1a";
  EXPECT_EQ(endOfConsoleInput(typed.data(), typed.size()), 2U);
  EXPECT_EQ(endOfConsoleInput(typed.data(), 2), 2U);
  EXPECT_EQ(endOfConsoleInput(typed.data(), 0), 0U);
  // Ctrl-Z first, as a read that starts a line does.
  EXPECT_EQ(endOfConsoleInput(typed.data() + 2, 3), 0U);
  EXPECT_EQ(endOfConsoleInput(typed.data() + 3, 2), 1U);
}

}  // namespace
