/*
 * Converts between UTF-8 and code points and turns text into forms XML can hold. Both escaping
 * functions run through appendEscaped, which writes into the caller's string and stops at a
 * character it cannot carry; escape then drops the partial result and names that character through
 * codePointAt. The NMTOKEN functions go byte by byte and have no failing case.
 */
#include "common/XmlText.h"

#include "common/Escaping.h"

#include "orv/utilities/internal/Utf8.h"

#include <algorithm>
#include <cctype>

namespace orv::tools {

namespace xmltext {

bool isXmlChar(char32_t c) {
  // This leaves out the control characters below 0x20 other than tab, LF and CR, the surrogates
  // D800 to DFFF, and FFFE and FFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // At least one byte is taken per round, so the loop moves on even if the sequence length comes
    // back as 0.
    const std::size_t length =
        std::max<std::size_t>(utilities::detail::utf8SequenceLength(text, i), 1);
    out.push_back(codePointAt(text, i, length));
    i += length;
  }
  return out;
}

// The range picks one to four bytes; each byte after the first carries six bits. U+20AC takes the
// third branch and gives E2 82 AC. The value is not checked, so callers pass a real code point.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Strips the length marker from the lead byte and joins six bits from each following byte: C3 A9
// with length 2 gives (3 << 6) | 0x29, which is U+00E9. The caller guarantees that all `length`
// bytes lie inside `text`.
char32_t codePointAt(std::string_view text, std::size_t position, std::size_t length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[position + k]); };
  char32_t c = byte(0);
  if (length == 2) c = ((c & 0x1F) << 6) | (byte(1) & 0x3F);
  if (length == 3) c = ((c & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  if (length == 4) {
    c = ((c & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
  return c;
}

// Alternates between copying runs of plain bytes and handling one special character. As an
// attribute, a<b followed by LF becomes a&lt;b&#10;, while as text the LF stays raw. When it stops
// early, `out` already holds everything before the returned offset, so a caller that needs all or
// nothing must discard it.
std::size_t appendEscaped(std::string& out, std::string_view text, bool attribute,
                          std::size_t* length) {
  out.reserve(out.size() + text.size());
  // Bytes that stand for themselves: printable ASCII but the markup's own,
  // and in text the tab and LF. A run of them goes out in one append.
  const auto plain = [attribute](unsigned char byte) {
    if (byte >= 0x20 && byte < 0x80)
      return byte != '&' && byte != '<' && byte != '>' && (!attribute || byte != '"');
    return !attribute && (byte == '\t' || byte == '\n');
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = i;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    if (run > i) {
      out.append(text, i, run - i);
      i = run;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const std::size_t size =
          std::max<std::size_t>(utilities::detail::utf8SequenceLength(text, i), 1);
      // Of the characters beyond ASCII only U+FFFE and U+FFFF are no XML.
      if (size == 3 && byte == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
          static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
        if (length != nullptr) *length = size;
        return i;
      }
      out.append(text, i, size);
      i += size;
      continue;
    }
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;  // "]]>" may not appear in text
      case '\r':
        out += "&#13;";
        break;  // a raw CR would be read as a line end
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      default:
        // Tab, LF and CR have their own cases above, so a byte below 0x20 that gets here is a
        // control character XML 1.0 has no way to write, not even as a reference.
        if (byte < 0x20) {
          if (length != nullptr) *length = 1;
          return i;
        }
        out.push_back(static_cast<char>(byte));
    }
    ++i;
  }
  return std::string_view::npos;
}

namespace {

std::optional<std::string> escape(std::string_view text, bool attribute, char32_t* bad) {
  std::string out;
  std::size_t length = 0;
  const std::size_t at = appendEscaped(out, text, attribute, &length);
  if (at != std::string_view::npos) {
    // For the bytes 61 01 62 the stop is at offset 1 with length 1, so `bad` becomes U+0001. On
    // success `bad` is left as it was.
    if (bad != nullptr) *bad = codePointAt(text, at, length);
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> escapeText(std::string_view text, char32_t* bad) {
  return escape(text, false, bad);
}

std::optional<std::string> escapeAttribute(std::string_view text, char32_t* bad) {
  return escape(text, true, bad);
}

std::string nmtoken(std::string_view text) {
  std::string out;
  appendNmtoken(out, text);
  return out;
}

void appendNmtoken(std::string& out, std::string_view text) {
  if (text.empty()) {
    // An NMTOKEN needs at least one character, so empty text becomes "_", the same token that the
    // text "_" gives.
    out += '_';
    return;
  }
  for (const char c : text) {
    // The cast matters: std::isalnum is undefined for negative values, which bytes from 0x80 up
    // are where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
      out.push_back(c);
    } else {
      // Each byte is escaped on its own, so a two-byte character such as C3 A9 becomes
      // "_xC3__xA9_".
      out += "_x";
      appendHex(out, static_cast<unsigned char>(c), 2, HexCase::Upper);
      out += '_';
    }
  }
}

std::string codePointName(char32_t c) {
  std::string name = "U+";
  appendHex(name, c, 4, HexCase::Upper);
  return name;
}

}  // namespace xmltext
}  // namespace orv::tools
