#ifndef TEXT_TRANSFORMS_H_
#define TEXT_TRANSFORMS_H_

#include <cstddef>
#include <cstdint>

// The changes text goes through between the program and a system that ends
// lines with CR LF, a console that reads and writes UTF-16, or a file that
// begins with a byte order mark: each works on one block after another,
// keeping what a block's end cuts short for the next, so that any split of
// the same text gives the same result. They call no system, and are tested
// on every system.

// Folds each CR LF to LF in the blocks read one after another. A CR that
// ends a block is held: only the next unit says whether it starts a CR LF.
// `Unit` is char for bytes, char16_t or wchar_t for a console's UTF-16.
template <typename Unit>
class CrLfFolding {
 public:
  // Puts the CR held from the block before, if any, at `to`, where the next
  // block is to begin, and returns how many units it put there: 0 or 1. At
  // the end of the input it is the last unit.
  std::size_t putHeld(Unit* to) {
    if (!held_) return 0;
    held_ = false;
    *to = Unit('\r');
    return 1;
  }

  // Folds the `size` units at `text`, beginning with what putHeld put, in
  // place, and holds a CR that ends them. Returns the units left.
  std::size_t fold(Unit* text, std::size_t size) {
    std::size_t made = 0;
    for (std::size_t at = 0; at < size; ++at) {
      if (text[at] == Unit('\r') && at + 1 < size &&
          text[at + 1] == Unit('\n')) {
        continue;
      }
      text[made++] = text[at];
    }
    if (made > 0 && text[made - 1] == Unit('\r')) {
      held_ = true;
      --made;
    }
    return made;
  }

 private:
  bool held_ = false;
};

// Writes the `size` units at `from` to `to`, which has room for `room`,
// with each LF as CR LF, as far as they fit. Sets `used` to the units taken
// and returns the units written.
template <typename Unit>
std::size_t expandLineEnds(const Unit* from, std::size_t size, Unit* to,
                           std::size_t room, std::size_t& used) {
  std::size_t made = 0;
  used = 0;
  while (used < size) {
    const bool lineEnd = from[used] == Unit('\n');
    if (made + (lineEnd ? 2 : 1) > room) break;
    if (lineEnd) to[made++] = Unit('\r');
    to[made++] = from[used++];
  }
  return made;
}

// Reads a file's or a pipe's bytes as the text a byte order mark at their
// start says they hold. After FF FE (UTF-16 little-endian) or FE FF
// (big-endian) each unit is made UTF-8, and each unit of a surrogate pair
// without its other half, and a last byte without its pair, becomes U+FFFD.
// After EF BB BF (UTF-8) the bytes pass as they are, the mark dropped. Input
// that does not begin with a whole mark passes as it is, the start of a mark
// included. What a block's end cuts short (a mark, a unit, a pair) waits for
// the next block.
class ByteOrderMarkDecoding {
 public:
  // The most that decode writes for `size` bytes, and finish.
  static constexpr std::size_t mostMade(std::size_t size) {
    return size / 2 * 3 + kMostFinished;
  }
  static constexpr std::size_t kMostFinished = 6;

  // Whether the rest of the input passes as it is, so that it may be read
  // straight to where it goes, with no call of decode.
  bool passesBytes() const { return form_ == Form::kBytes; }

  // Writes the text of the `size` bytes at `from` at `to`, which has room
  // for mostMade(size), and returns the bytes written.
  std::size_t decode(const char* from, std::size_t size, char* to);

  // At the end of the input: writes what waited at `to`, which has room for
  // kMostFinished, and returns the bytes written.
  std::size_t finish(char* to);

 private:
  enum class Form : unsigned char { kUndecided, kBytes, kLittle, kBig };

  // Writes the character of `unit`, or with the high surrogate held its
  // pair's, at `to`; returns the bytes written.
  std::size_t put(std::uint32_t unit, char* to);

  Form form_ = Form::kUndecided;
  // The bytes of a mark's start, or the first byte of a unit.
  unsigned char held_[2] = {0, 0};
  std::size_t heldCount_ = 0;
  std::uint32_t highSurrogate_ = 0;
};

// How many of the last bytes of the `size` bytes at `text` begin a UTF-8
// character that `size` cuts short, 0 to 3; 0 if none does.
std::size_t cutCharacterLength(const char* text, std::size_t size);

// Whether `unit` is the first half of a UTF-16 surrogate pair, which must
// wait for its second half where it ends a block.
inline bool isHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The place of the first Ctrl-Z (0x1A) among the `size` units at `text`,
// where a console's input ends, or `size` if there is none.
template <typename Unit>
std::size_t endOfConsoleInput(const Unit* text, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    if (text[at] == Unit(0x1A)) return at;
  }
  return size;
}

#endif  // TEXT_TRANSFORMS_H_
