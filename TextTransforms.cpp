#include "TextTransforms.h"

std::size_t cutCharacterLength(const char* text, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(text[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0   ? 4
                               : c >= 0xE0 ? 3
                               : c >= 0xC0 ? 2
                                           : 1;
    return length > back ? back : 0;
  }
  return 0;
}

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool isLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Writes the UTF-8 of `character`, which is no surrogate, at `to`, and
// returns its length.
std::size_t putUtf8(std::uint32_t character, char* to) {
  const auto byte = [](std::uint32_t bits) { return static_cast<char>(bits); };
  if (character < 0x80) {
    to[0] = byte(character);
    return 1;
  }
  if (character < 0x800) {
    to[0] = byte(0xC0 | character >> 6);
    to[1] = byte(0x80 | (character & 0x3F));
    return 2;
  }
  if (character < 0x10000) {
    to[0] = byte(0xE0 | character >> 12);
    to[1] = byte(0x80 | (character >> 6 & 0x3F));
    to[2] = byte(0x80 | (character & 0x3F));
    return 3;
  }
  to[0] = byte(0xF0 | character >> 18);
  to[1] = byte(0x80 | (character >> 12 & 0x3F));
  to[2] = byte(0x80 | (character >> 6 & 0x3F));
  to[3] = byte(0x80 | (character & 0x3F));
  return 4;
}

}  // namespace

std::size_t ByteOrderMarkDecoding::decode(const char* from, std::size_t size,
                                          char* to) {
  std::size_t made = 0;
  std::size_t at = 0;
  for (; form_ == Form::kUndecided && at < size; ++at) {
    const auto byte = static_cast<unsigned char>(from[at]);
    const unsigned first = heldCount_ > 0 ? held_[0] : byte;
    if ((heldCount_ == 0 && (byte == 0xEF || byte == 0xFE || byte == 0xFF)) ||
        (heldCount_ == 1 && first == 0xEF && byte == 0xBB)) {
      held_[heldCount_++] = byte;
    } else if (first == 0xEF && heldCount_ == 2 && byte == 0xBF) {
      form_ = Form::kBytes;
      heldCount_ = 0;
    } else if (first == 0xFF && byte == 0xFE) {
      form_ = Form::kLittle;
      heldCount_ = 0;
    } else if (first == 0xFE && byte == 0xFF) {
      form_ = Form::kBig;
      heldCount_ = 0;
    } else {
      // No mark: what was held, and this byte, pass as they are.
      for (std::size_t i = 0; i < heldCount_; ++i) {
        to[made++] = static_cast<char>(held_[i]);
      }
      heldCount_ = 0;
      form_ = Form::kBytes;
      break;
    }
  }
  if (form_ == Form::kBytes) {
    for (; at < size; ++at) to[made++] = from[at];
    return made;
  }
  for (; at < size; ++at) {
    held_[heldCount_++] = static_cast<unsigned char>(from[at]);
    if (heldCount_ < 2) continue;
    heldCount_ = 0;
    const std::uint32_t unit = form_ == Form::kLittle
                                   ? held_[0] | std::uint32_t{held_[1]} << 8
                                   : std::uint32_t{held_[0]} << 8 | held_[1];
    made += put(unit, to + made);
  }
  return made;
}

std::size_t ByteOrderMarkDecoding::finish(char* to) {
  std::size_t made = 0;
  if (form_ == Form::kUndecided) {
    for (std::size_t i = 0; i < heldCount_; ++i) {
      to[made++] = static_cast<char>(held_[i]);
    }
  } else {
    if (highSurrogate_ != 0) made += putUtf8(kReplacement, to + made);
    if (heldCount_ != 0) made += putUtf8(kReplacement, to + made);
  }
  heldCount_ = 0;
  highSurrogate_ = 0;
  return made;
}

std::size_t ByteOrderMarkDecoding::put(std::uint32_t unit, char* to) {
  std::size_t made = 0;
  if (highSurrogate_ != 0) {
    const std::uint32_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (isLowSurrogate(unit)) {
      return putUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), to);
    }
    made = putUtf8(kReplacement, to);
  }
  if (isHighSurrogate(unit)) {
    highSurrogate_ = unit;
    return made;
  }
  return made + putUtf8(isLowSurrogate(unit) ? kReplacement : unit, to + made);
}
