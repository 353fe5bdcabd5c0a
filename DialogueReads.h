#ifndef DIALOGUE_READS_H_
#define DIALOGUE_READS_H_

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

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
bool readLine(std::istream& in, std::string& line);
void readNumber(std::istream& in, int& value);

// A dialogue's questions: a prompt written to `out`, then a read from `in`.
// A read that does not get its value tells the user "Invalid input; nothing
// was changed." and the question returns false, so that the dialogue stops
// before it acts on a value it never got. Once input has failed, every
// question fails at once, without waiting.
class DialogueReads {
 public:
  DialogueReads(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // The number read, or 0 if there was none; nothing is told.
  int number(std::string_view prompt);
  bool number(std::string_view prompt, int& target);
  // `fits` is cleared if the line was too long for memory (see readLine).
  bool line(std::string_view prompt, std::string& target, bool& fits);

  // A number read leaves its line end in the input; this drops exactly one
  // character, whatever it is, before a line read.
  void discardOneCharacter() { in_.get(); }

 private:
  // Whether the last read failed, telling the user if it did.
  bool failedAndTold();

  std::istream& in_;
  std::ostream& out_;
};

#endif  // DIALOGUE_READS_H_
