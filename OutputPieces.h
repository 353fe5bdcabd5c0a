#ifndef OUTPUT_PIECES_H_
#define OUTPUT_PIECES_H_

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <iostream>
#include <string_view>

#include "ConsoleBuffer.h"

// Output handed to std::cout's buffer in whole pieces, with no sentry and no
// formatting on the way: the bytes are those `<<` writes with the stream's
// default flags. A piece the buffer cannot take is the buffer's to remember
// (ConsoleBuffer keeps the first failed write), so no count is checked here.

// An int in decimal, as `<<` writes it.
class Decimal {
 public:
  explicit Decimal(int value)
      : size_(static_cast<std::size_t>(
            std::to_chars(chars_.begin(), chars_.end(), value).ptr -
            chars_.begin())) {}

  std::string_view view() const { return {chars_.data(), size_}; }

 private:
  // "-2147483648" at most.
  std::array<char, 11> chars_{};
  std::size_t size_;
};

inline void writePiece(std::string_view piece) {
  writeText(*std::cout.rdbuf(), piece);
}

// Pieces that fit a small block together are joined there and handed over
// at once: for a record of short fields, a call to the buffer a field costs
// more than the copy.
inline void writePieces(std::initializer_list<std::string_view> pieces) {
  std::array<char, 256> joined;
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  if (size <= joined.size()) {
    char* end = joined.data();
    for (const std::string_view piece : pieces) {
      end = std::copy(piece.begin(), piece.end(), end);
    }
    writePiece({joined.data(), size});
    return;
  }
  for (const std::string_view piece : pieces) writePiece(piece);
}

#endif  // OUTPUT_PIECES_H_
