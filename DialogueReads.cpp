#include "DialogueReads.h"

#include <array>
#include <cstddef>
#include <ios>
#include <new>
#include <streambuf>

bool readLine(std::istream& in, std::string& line) {
  using Traits = std::istream::traits_type;
  // A sentry's steps, written out as in readNumber, without the skip.
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return true;
  }
  if (in.tie() != nullptr) in.tie()->flush();
  std::streambuf& input = *in.rdbuf();
  line.clear();
  bool fits = true;
  // Bytes are gathered here and added to the line a block at a time: a
  // push_back a byte costs more than the read.
  std::array<char, 128> gathered;
  std::size_t count = 0;
  const auto add = [&] {
    if (fits && count != 0) {
      try {
        line.append(gathered.data(), count);
      } catch (const std::bad_alloc&) {
        fits = false;
        std::string().swap(line);
      }
    }
    count = 0;
  };
  for (bool extracted = false;; extracted = true) {
    const Traits::int_type c = input.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      add();
      in.setstate(extracted ? std::ios::eofbit
                            : std::ios::eofbit | std::ios::failbit);
      return fits;
    }
    if (Traits::to_char_type(c) == '\n') {
      add();
      return fits;
    }
    gathered[count++] = Traits::to_char_type(c);
    if (count == gathered.size()) add();
  }
}
