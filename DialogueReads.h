#ifndef DIALOGUE_READS_H_
#define DIALOGUE_READS_H_

#include <climits>
#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "ConsoleBuffer.h"

// The dialogue's reads of numbers and lines, from any stream.
//
// readNumber reads as `in >> value` does for an int in the classic locale,
// without the allocation that some C++ runtimes (MinGW's) make for each
// number, so that memory running out never reads as invalid input:
// - it skips leading whitespace, then takes an optional '+' or '-' and every
//   decimal digit that follows, and leaves the first other character;
// - with no digits it stores 0 and fails; out of the int's range it stores
//   the nearer limit and fails, however many digits there are;
// - reaching the end of input sets eofbit;
// - a stream already failed, or ending before anything but whitespace, is
//   failed and `value` left as it was.
//
// readLine reads the rest of a line as std::getline does: every byte up to
// the next '\n', which is consumed and not stored, or up to the end of
// input, which sets eofbit (and failbit if nothing was taken). A line too
// long for the memory left is consumed all the same and leaves `line`
// empty; readLine then returns false. A stream already failed leaves `line`
// as it was.
inline void readNumber(std::istream& in, int& value);
bool readLine(std::istream& in, std::string& line);

// A dialogue's questions: a prompt written to `out`, then a read from `in`.
// A read that does not get its value tells the user "Invalid input; nothing
// was changed." and the question returns false, so that the dialogue stops
// before it acts on a value it never got. Once input has failed, every
// question fails at once, without waiting.
class DialogueReads {
 public:
  constexpr DialogueReads(std::istream& in, std::ostream& out)
      : in_(in), out_(out) {}

  // The number read, or 0 if there was none; nothing is told.
  //
  // Both number questions are inlined where they are asked, so that the
  // read is compiled against the stream it reads, std::cin; left to itself,
  // GCC makes them calls once the prompt's write is inlined.
  [[gnu::always_inline]] int number(std::string_view prompt) const {
    int value = 0;
    writeText(*out_.rdbuf(), prompt);
    readNumber(in_, value);
    return value;
  }

  [[gnu::always_inline]] bool number(std::string_view prompt,
                                     int& target) const {
    target = number(prompt);
    return !failedAndTold();
  }

  // `fits` is cleared if the line was too long for memory (see readLine).
  bool line(std::string_view prompt, std::string& target, bool& fits) const {
    writeText(*out_.rdbuf(), prompt);
    fits = readLine(in_, target);
    return !failedAndTold();
  }

  // A number read leaves its line end in the input; this drops exactly one
  // character, whatever it is, before a line read. It fails as in_.get()
  // does, which takes the same steps behind a sentry.
  void discardOneCharacter() const {
    using Traits = std::istream::traits_type;
    if (!in_.good()) {
      in_.setstate(std::ios::failbit);
      return;
    }
    if (in_.tie() != nullptr) in_.tie()->flush();
    if (Traits::eq_int_type(in_.rdbuf()->sbumpc(), Traits::eof())) {
      in_.setstate(std::ios::eofbit | std::ios::failbit);
    }
  }

 private:
  // Whether the last read failed, telling the user if it did.
  bool failedAndTold() const {
    if (in_) return false;
    out_ << "Invalid input; nothing was changed.\n";
    return true;
  }

  std::istream& in_;
  std::ostream& out_;
};

// Defined here so that, where the stream is one the compiler knows, as
// std::cin is, it reaches the stream's buffer and state directly.
inline void readNumber(std::istream& in, int& value) {
  using Traits = std::istream::traits_type;
  const auto ended = [](Traits::int_type c) {
    return Traits::eq_int_type(c, Traits::eof());
  };
  // A sentry's steps, written out, as the sentry's general path is dear for
  // a read of a few digits: a stream not good fails, the tied stream is
  // flushed, and the classic locale's whitespace is skipped where skipws is
  // set.
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return;
  }
  if (in.tie() != nullptr) in.tie()->flush();
  std::streambuf& input = *in.rdbuf();
  Traits::int_type c = input.sgetc();
  if ((in.flags() & std::ios::skipws) != 0) {
    for (; !ended(c); c = input.snextc()) {
      const char byte = Traits::to_char_type(c);
      if (byte != ' ' && (byte < '\t' || byte > '\r')) break;
    }
  }
  if (ended(c)) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return;
  }
  const bool negative = !ended(c) && Traits::to_char_type(c) == '-';
  if (!ended(c) && (negative || Traits::to_char_type(c) == '+')) {
    c = input.snextc();
  }
  // Past this, the magnitude no longer matters: the number is out of range.
  constexpr long long kBeyond = -static_cast<long long>(INT_MIN) + 1;
  long long magnitude = 0;
  bool digits = false;
  // The end of input and every byte but a digit fall outside 0 to 9.
  for (; static_cast<unsigned>(c - '0') < 10U; c = input.snextc()) {
    digits = true;
    if (magnitude < kBeyond) magnitude = magnitude * 10 + (c - '0');
  }
  std::ios::iostate state = ended(c) ? std::ios::eofbit : std::ios::goodbit;
  const long long signedValue = negative ? -magnitude : magnitude;
  if (!digits) {
    value = 0;
    state |= std::ios::failbit;
  } else if (signedValue > INT_MAX || signedValue < INT_MIN) {
    value = signedValue > 0 ? INT_MAX : INT_MIN;
    state |= std::ios::failbit;
  } else {
    value = static_cast<int>(signedValue);
  }
  if (state != std::ios::goodbit) in.setstate(state);
}

#endif  // DIALOGUE_READS_H_
