#include "exchange/TextBytes.h"

#include "common/XmlText.h"
#include "exchange/LocalizeEditor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::tools {
namespace {

// One character of the old text and the bytes that wrote it.
struct Token {
  std::string_view raw;
  std::string value;  // one character
  bool reusable = true;
};

std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

std::optional<std::string> decodeReference(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "apos") return "'";
  if (name == "quot") return "\"";
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string digits(name.substr(hex ? 2 : 1));
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char* end = nullptr;
  const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  if (*end != '\0' || code == 0 || code > 0x10FFFF) return std::nullopt;
  std::string out;
  xmltext::appendUtf8(out, static_cast<char32_t>(code));
  return out;
}

// The old text cut into characters with their bytes: references and line
// ends are one token each. A reference the library leaves as it is
// (`&nbsp;`) is characters that are not reused.
std::vector<Token> tokenize(const OldText& old) {
  std::vector<Token> tokens;
  const std::string_view raw = old.raw;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '\r') {
      const std::size_t length = i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
      tokens.push_back({raw.substr(i, length), "\n"});
      i += length;
      continue;
    }
    if (raw[i] == '&' && !old.cdata) {
      const std::size_t end = raw.find(';', i);
      const std::optional<std::string> value =
          end == std::string_view::npos ? std::nullopt
                                        : decodeReference(raw.substr(i + 1, end - i - 1));
      if (value) {
        tokens.push_back({raw.substr(i, end - i + 1), *value});
        i = end + 1;
        continue;
      }
      tokens.push_back({raw.substr(i, 1), "&", false});
      ++i;
      continue;
    }
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(raw[i])), raw.size() - i);
    tokens.push_back({raw.substr(i, length), std::string(raw.substr(i, length))});
    i += length;
  }
  return tokens;
}

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// For each new character, the old token it keeps, or -1: a longest common
// subsequence, after the common start and end are taken off; a middle too
// long for the table keeps only those.
std::vector<long> alignment(const std::vector<Token>& old,
                            const std::vector<std::string_view>& text) {
  std::vector<long> kept(text.size(), -1);
  std::size_t head = 0;
  while (head < old.size() && head < text.size() && old[head].value == text[head]) {
    kept[head] = static_cast<long>(head);
    ++head;
  }
  std::size_t tail = 0;
  while (tail + head < old.size() && tail + head < text.size() &&
         old[old.size() - 1 - tail].value == text[text.size() - 1 - tail]) {
    kept[text.size() - 1 - tail] = static_cast<long>(old.size() - 1 - tail);
    ++tail;
  }
  const std::size_t n = old.size() - head - tail;
  const std::size_t m = text.size() - head - tail;
  if (n == 0 || m == 0 || n * m > (std::size_t{1} << 22)) return kept;
  // lengths[i][j]: the longest common subsequence of old[i..] and text[j..].
  std::vector<std::uint32_t> lengths((n + 1) * (m + 1), 0);
  const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& {
    return lengths[i * (m + 1) + j];
  };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) = old[head + i].value == text[head + j] ? at(i + 1, j + 1) + 1
                                                       : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (old[head + i].value == text[head + j]) {
      kept[head + j] = static_cast<long>(head + i);
      ++i, ++j;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return kept;
}

// Whether `text` reads back the same from a CDATA section.
bool fitsCData(std::string_view text) {
  if (text.find("]]>") != std::string_view::npos || text.find('\r') != std::string_view::npos)
    return false;
  for (const char32_t c : xmltext::decode(text)) {
    if (!xmltext::isXmlChar(c)) return false;
  }
  return true;
}

// One new character written afresh.
void appendFresh(std::string& out, std::string_view c, bool cdata, std::string_view lineEnd) {
  if (c == "\n") {
    out += lineEnd;
  } else if (cdata) {
    out += c;
  } else {
    out += entryContent(c);  // a CR as &#13;, what XML cannot hold as a reference
  }
}

}  // namespace

std::string rewriteText(const OldText& old, std::string_view text, std::string_view lineEnd) {
  if (text.empty()) return "<![CDATA[]]>";  // an entry without content is skipped
  const bool cdata = old.cdata && fitsCData(text);
  std::vector<Token> tokens;
  if (cdata == old.cdata) {
    tokens = tokenize(old);
    std::string value;
    for (const Token& token : tokens) value += token.value;
    if (value != old.value) tokens.clear();  // bytes we do not understand: write afresh
  }
  const std::vector<std::string_view> chars = characters(text);
  const std::vector<long> kept = alignment(tokens, chars);
  std::string out = cdata ? "<![CDATA[" : "";
  for (std::size_t j = 0; j < chars.size(); ++j) {
    const Token* token = kept[j] < 0 ? nullptr : &tokens[static_cast<std::size_t>(kept[j])];
    // A kept '>' after a new "]]" would close a CDATA section that is not there.
    if (token != nullptr && token->reusable && !(token->raw == ">" && out.ends_with("]]"))) {
      out += token->raw;
    } else {
      appendFresh(out, chars[j], cdata, lineEnd);
    }
  }
  if (cdata) out += "]]>";
  return out;
}

}  // namespace orv::tools
