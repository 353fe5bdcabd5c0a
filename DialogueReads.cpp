#include "DialogueReads.h"

#include <climits>
#include <ios>
#include <new>
#include <streambuf>

namespace {

using Traits = std::istream::traits_type;

bool ended(Traits::int_type c) { return Traits::eq_int_type(c, Traits::eof()); }

}  // namespace

void readNumber(std::istream& in, int& value) {
  const std::istream::sentry ready(in);
  if (!ready) return;
  std::streambuf& input = *in.rdbuf();
  Traits::int_type c = input.sgetc();
  const bool negative = !ended(c) && Traits::to_char_type(c) == '-';
  if (!ended(c) && (negative || Traits::to_char_type(c) == '+')) {
    c = input.snextc();
  }
  // Past this, the magnitude no longer matters: the number is out of range.
  constexpr long long kBeyond = -static_cast<long long>(INT_MIN) + 1;
  long long magnitude = 0;
  bool digits = false;
  for (; !ended(c) && Traits::to_char_type(c) >= '0' &&
         Traits::to_char_type(c) <= '9';
       c = input.snextc()) {
    digits = true;
    if (magnitude < kBeyond) {
      magnitude = magnitude * 10 + (Traits::to_char_type(c) - '0');
    }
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
  in.setstate(state);
}

bool readLine(std::istream& in, std::string& line) {
  const std::istream::sentry ready(in, true);
  if (!ready) return true;
  std::streambuf& input = *in.rdbuf();
  line.clear();
  bool fits = true;
  for (bool extracted = false;; extracted = true) {
    const Traits::int_type c = input.sbumpc();
    if (ended(c)) {
      in.setstate(extracted ? std::ios::eofbit
                            : std::ios::eofbit | std::ios::failbit);
      return fits;
    }
    if (Traits::to_char_type(c) == '\n') return fits;
    if (!fits) continue;
    try {
      line.push_back(Traits::to_char_type(c));
    } catch (const std::bad_alloc&) {
      fits = false;
      std::string().swap(line);
    }
  }
}

int DialogueReads::number(std::string_view prompt) {
  int value = 0;
  out_ << prompt;
  readNumber(in_, value);
  return value;
}

bool DialogueReads::number(std::string_view prompt, int& target) {
  target = number(prompt);
  return !failedAndTold();
}

bool DialogueReads::line(std::string_view prompt, std::string& target,
                         bool& fits) {
  out_ << prompt;
  fits = readLine(in_, target);
  return !failedAndTold();
}

bool DialogueReads::failedAndTold() {
  if (in_) return false;
  out_ << "Invalid input; nothing was changed.\n";
  return true;
}
