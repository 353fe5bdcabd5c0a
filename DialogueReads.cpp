/*
 * Takes a line byte by byte straight from the stream's buffer, so it must set the stream's state
 * itself.
 */
#include "DialogueReads.h"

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
  for (bool extracted = false;; extracted = true) {
    const Traits::int_type c = input.sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      // Input "ab" with no line end sets only eofbit; no bytes at all sets failbit too.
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
      // The swap frees the memory the partial line held, which clear() may keep; the loop then
      // drops the rest up to the line end.
      std::string().swap(line);
    }
  }
}
