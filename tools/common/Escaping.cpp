/*
 * Turns bytes into printable text and, for one of the forms, back again. Each escaper walks its
 * input once and builds a new string, sending the bytes it must hide through the same hexadecimal
 * writer. Control bytes and malformed UTF-8 are handled by separate passes, which can be chained,
 * while the terminal form does both in one pass and keeps backslashes. No state is shared between
 * calls.
 */
#include "common/Escaping.h"

#include "orv/utilities/internal/Utf8.h"

namespace orv::tools {

void appendHex(std::string& out, std::uint32_t value, std::size_t width, HexCase letters) {
  const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  // At least one digit is written, so 0 gives "0". The bound of 8 keeps the shift below 32, past
  // which it would be undefined. 0x1F600 stops at 5 digits, so a width of 4 adds no zeros.
  std::size_t count = 1;
  while (count < 8 && (value >> (4 * count)) != 0) ++count;
  if (width > count) out.append(width - count, '0');
  while (count-- > 0) out += digits[(value >> (4 * count)) & 0xF];
}

std::string escapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since a plain char may be signed and bytes from 0x80 up would then compare as
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          appendHex(out, byte, 2, HexCase::Lower);
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string escapeInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::size_t length = utilities::detail::utf8SequenceLength(bytes, i); length > 0) {
      out.append(bytes, i, length);
      i += length;
      continue;
    }
    // Only one byte is consumed, so a well-formed sequence right after it is still found.
    const auto byte = static_cast<unsigned char>(bytes[i++]);
    out += "\\x";
    appendHex(out, byte, 2, HexCase::Lower);
  }
  return out;
}

std::string displayName(std::string_view bytes) {
  // The order matters: the other way round, the backslash of an escaped 0xFF would be doubled,
  // giving \\xff instead of \xff.
  return escapeInvalidUtf8(escapeField(bytes));
}

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto hex = [&](char byte) {
    out += "\\x";
    appendHex(out, static_cast<unsigned char>(byte), 2, HexCase::Lower);
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = utilities::detail::utf8SequenceLength(text, i);
    // Length is tested first, so the next branch may read text[i + 1].
    if (length == 0 || byte < 0x20 || byte == 0x7f) {
      hex(text[i++]);
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      hex(text[i++]);  // C1 controls, U+0080 to U+009F: CSI and its kind
      hex(text[i++]);
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string quotedId(std::string_view id) {
  return "\"" + escapeField(id) + "\"";
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> unescapeField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r' || byte < 0x20 || byte == 0x7f) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A lone backslash at the end is refused.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x': {
        if (i + 2 >= field.size()) return std::nullopt;
        const int high = hexDigit(field[i + 1]);
        const int low = hexDigit(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const int value = high * 16 + low;
        // Only the bytes escapeField escapes this way.
        if (value >= 0x20 && value != 0x7f) return std::nullopt;
        // These have short escapes, so \x09 is refused and each text has just one accepted
        // spelling.
        if (value == '\t' || value == '\n' || value == '\r') return std::nullopt;
        out += static_cast<char>(value);
        // Stops on the last digit; the loop's own increment steps past it.
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace orv::tools
