#include "compare/Placeholders.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <utility>

namespace orv::tools {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Argument names as ICU reads them, narrowed to what real texts use:
// letters, digits and '_', and any non-ASCII byte (names in other scripts).
bool isNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || byte >= 0x80;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Found {
  std::size_t at;
  Placeholder placeholder;
};

// The conversion's class: the letter case and %i/%d only change the look.
char conversionClass(char c) {
  if (c == 'i') return 'd';
  if (c >= 'A' && c <= 'Z' && c != 'S' && c != 'C') return static_cast<char>(c - 'A' + 'a');
  return c;
}

void scanPrintf(std::string_view text, std::vector<Found>& found) {
  constexpr std::string_view kConversions = "diouxXeEfFgGaAcCsSpbBhH@";
  int nextUnnumbered = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;  // a literal percent sign
      continue;
    }
    std::size_t j = i + 1;
    int position = 0;
    {
      std::size_t k = j;
      while (k < text.size() && isDigit(text[k])) ++k;
      if (k > j && k < text.size() && text[k] == '$' && text[j] != '0') {
        position = std::stoi(std::string(text.substr(j, std::min<std::size_t>(k - j, 6))));
        j = k + 1;
      }
    }
    while (j < text.size() && std::string_view("-+#0'").find(text[j]) != std::string_view::npos)
      ++j;
    if (j < text.size() && text[j] == '*') {
      ++j;
    } else {
      while (j < text.size() && isDigit(text[j])) ++j;
    }
    if (j < text.size() && text[j] == '.') {
      ++j;
      if (j < text.size() && text[j] == '*') {
        ++j;
      } else {
        while (j < text.size() && isDigit(text[j])) ++j;
      }
    }
    for (const std::string_view length : {"hh", "ll", "h", "l", "L", "q", "j", "z", "t"}) {
      if (text.substr(j).starts_with(length)) {
        j += length.size();
        break;
      }
    }
    if (j >= text.size() || kConversions.find(text[j]) == std::string_view::npos) continue;
    const char conversion = conversionClass(text[j]);
    if (position == 0) position = nextUnnumbered++;
    Placeholder placeholder;
    placeholder.key = "%" + std::to_string(position) + "$" + conversion;
    placeholder.spelling = std::string(text.substr(i, j + 1 - i));
    placeholder.integer = std::string_view("doux").find(conversion) != std::string_view::npos;
    found.push_back({i, std::move(placeholder)});
    i = j;
  }
}

// The argument name after '{' at `open`, with the index just past it and
// its trailing blanks; empty when there is none.
std::pair<std::string_view, std::size_t> argumentName(std::string_view text, std::size_t open) {
  std::size_t j = open + 1;
  while (j < text.size() && isBlank(text[j])) ++j;
  const std::size_t start = j;
  while (j < text.size() && isNameByte(text[j])) ++j;
  const std::string_view name = text.substr(start, j - start);
  while (j < text.size() && isBlank(text[j])) ++j;
  return {name, j};
}

// Plain brace texts: {0}, {name}. Tells whether a typed ICU argument
// ("{name," ) was seen, which makes the text a MessageFormat pattern.
bool scanPlainBraces(std::string_view text, std::vector<Found>& found) {
  bool typed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    const auto [name, after] = argumentName(text, i);
    if (name.empty() || after >= text.size()) continue;
    if (text[after] == ',') typed = true;
    if (text[after] != '}') continue;
    found.push_back(
        {i, {"{" + std::string(name) + "}", std::string(text.substr(i, after + 1 - i))}});
    i = after;
  }
  return typed;
}

// An apostrophe at `i` of a MessageFormat pattern: the index of the last
// character it quotes ('' is one apostrophe; '{...' quotes up to the next
// lone apostrophe); `i` itself when it is a plain apostrophe.
std::size_t skipQuote(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return i;
  const char next = text[i + 1];
  if (next == '\'') return i + 1;
  if (next != '{' && next != '}' && next != '#' && next != '|') return i;
  std::size_t j = i + 1;
  while (j < text.size()) {
    if (text[j] == '\'') {
      if (j + 1 < text.size() && text[j + 1] == '\'') {
        j += 2;
        continue;
      }
      return j;
    }
    ++j;
  }
  return text.size() - 1;  // quoted to the end
}

// ICU MessageFormat: the top-level arguments only; the sub-messages of
// plural and select arguments are the branches' text, not arguments.
void scanMessageFormat(std::string_view text, std::vector<Found>& found) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      i = skipQuote(text, i);
      continue;
    }
    if (text[i] != '{') continue;
    const auto [name, after] = argumentName(text, i);
    if (name.empty() || after >= text.size() || (text[after] != '}' && text[after] != ','))
      continue;
    std::size_t end = after;
    if (text[after] == ',') {
      int depth = 1;
      for (end = after + 1; end < text.size(); ++end) {
        if (text[end] == '\'') {
          end = skipQuote(text, end);
        } else if (text[end] == '{') {
          ++depth;
        } else if (text[end] == '}' && --depth == 0) {
          break;
        }
      }
      if (end >= text.size()) break;  // never closed: the rest is inside it, no argument
    }
    found.push_back({i, {"{" + std::string(name) + "}", std::string(text.substr(i, end + 1 - i))}});
    i = end;
  }
}

}  // namespace

std::vector<Placeholder> scanPlaceholders(std::string_view text) {
  std::vector<Found> found;
  if (text.find('%') != std::string_view::npos) scanPrintf(text, found);
  if (text.find('{') != std::string_view::npos) {
    const std::size_t printfCount = found.size();
    if (scanPlainBraces(text, found)) {
      found.resize(printfCount);
      scanMessageFormat(text, found);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.at < b.at; });
  }
  std::vector<Placeholder> result;
  result.reserve(found.size());
  for (Found& item : found) result.push_back(std::move(item.placeholder));
  return result;
}

PlaceholderDifference comparePlaceholders(const std::vector<Placeholder>& expected,
                                          const std::vector<Placeholder>& actual) {
  PlaceholderDifference difference;
  if (expected.empty() && actual.empty()) return difference;
  std::map<std::string_view, int> balance;  // expected minus actual, by key
  for (const Placeholder& p : expected) ++balance[p.key];
  for (const Placeholder& p : actual) --balance[p.key];
  for (const Placeholder& p : expected) {
    if (int& count = balance[p.key]; count > 0) {
      difference.missing.push_back(p);
      --count;
    }
  }
  for (const Placeholder& p : actual) {
    if (int& count = balance[p.key]; count < 0) {
      difference.extra.push_back(p);
      ++count;
    }
  }
  return difference;
}

std::string describePlaceholders(const std::vector<Placeholder>& placeholders) {
  std::string text;
  for (const Placeholder& p : placeholders) {
    if (!text.empty()) text += ", ";
    text +=
        p.spelling.size() > 40 ? p.spelling.substr(0, p.spelling.find(',')) + ", ...}" : p.spelling;
  }
  return text;
}

}  // namespace orv::tools
