#include "DialogueReads.h"

#include <ios>
#include <new>
#include <streambuf>

namespace {

using Traits = std::istream::traits_type;

bool ended(Traits::int_type c) { return Traits::eq_int_type(c, Traits::eof()); }

}  // namespace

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
