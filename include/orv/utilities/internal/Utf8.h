// UTF-8 validation.
#ifndef ORV_UTILITIES_INTERNAL_UTF8_H_
#define ORV_UTILITIES_INTERNAL_UTF8_H_

#include <cstddef>
#include <string_view>

namespace orv::utilities::detail {

/// Returns the length of the well-formed UTF-8 sequence that starts
/// `text[position]`, or 0 when the bytes there are not one: a stray
/// continuation byte, a truncated sequence, an overlong form, a surrogate or
/// a code point above U+10FFFF.
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t position) noexcept {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
  const std::size_t left = text.size() - position;
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // bounds of the second byte
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  if (left < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xbf) return 0;
  }
  return length;
}

/// Returns whether `text` is well-formed UTF-8 throughout.
inline bool isValidUtf8(std::string_view text) noexcept {
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t length = utf8SequenceLength(text, position);
    if (length == 0) return false;
    position += length;
  }
  return true;
}

}  // namespace orv::utilities::detail

#endif  // ORV_UTILITIES_INTERNAL_UTF8_H_
