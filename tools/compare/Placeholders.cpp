#include "compare/Placeholders.h"

#include <unicode/messagepattern.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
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

// The conversion's class: the letter case and %i/%d only change the look.
char conversionClass(char c) {
  if (c == 'i') return 'd';
  if (c >= 'A' && c <= 'Z' && c != 'S' && c != 'C') return static_cast<char>(c - 'A' + 'a');
  return c;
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

// `name` between `open` and `close`: a key. Appended piece by piece, which
// also keeps GCC 12's -Wrestrict quiet about "literal" + string.
std::string keyOf(std::string_view open, std::string_view name, std::string_view close) {
  std::string key;
  key.reserve(open.size() + name.size() + close.size());
  key.append(open).append(name).append(close);
  return key;
}

// A table by byte of the bytes of `set`: a test of one byte costs one load.
constexpr std::array<bool, 256> byteTable(std::string_view set) {
  std::array<bool, 256> table{};
  for (const char c : set) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// Flags of C and of Java's Formatter (Android): ',' groups, '(' brackets.
constexpr std::array<bool, 256> kPrintfFlags = byteTable("-+#0',(");
// The conversions.
constexpr std::array<bool, 256> kPrintfConversions = byteTable("diouxXeEfFgGaAcCsSpbBhH@");

// The bytes a placeholder, or a variant's interval, starts with.
constexpr std::array<bool, 256> kPlaceholderStarts = byteTable("%{<|");

bool isPrintfFlag(char c) {
  return kPrintfFlags[static_cast<unsigned char>(c)];
}

bool isPrintfConversion(char c) {
  return kPrintfConversions[static_cast<unsigned char>(c)];
}

// The length of the length modifier at `j`, longest first: hh, ll, h, l,
// L, q, j, z, t; 0 for none.
std::size_t printfLengthAt(std::string_view text, std::size_t j) {
  if (j >= text.size()) return 0;
  const char c = text[j];
  if (c == 'h' || c == 'l') return j + 1 < text.size() && text[j + 1] == c ? 2 : 1;
  return c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't' ? 1 : 0;
}

// The printf conversion at `i` ('%'): its placeholder and the index of its
// last character, or nothing. `next` numbers the unnumbered ones.
std::optional<std::pair<Placeholder, std::size_t>> printfAt(std::string_view text, std::size_t i,
                                                            int next) {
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
  while (j < text.size() && isPrintfFlag(text[j])) ++j;
  const auto number = [&] {
    if (j < text.size() && text[j] == '*') {
      ++j;
    } else {
      while (j < text.size() && isDigit(text[j])) ++j;
    }
  };
  number();
  if (j < text.size() && text[j] == '.') {
    ++j;
    number();
  }
  j += printfLengthAt(text, j);
  if (j >= text.size() || !isPrintfConversion(text[j])) return std::nullopt;
  const char conversion = conversionClass(text[j]);
  Placeholder placeholder;
  placeholder.key = keyOf("%", std::to_string(position == 0 ? next : position), "$");
  placeholder.key += conversion;
  placeholder.spelling = std::string(text.substr(i, j + 1 - i));
  placeholder.integer =
      conversion == 'd' || conversion == 'o' || conversion == 'u' || conversion == 'x';
  placeholder.family = PlaceholderFamily::Printf;
  return std::make_pair(std::move(placeholder), j);
}

bool isWordStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isWordByte(char c) {
  return isWordStart(c) || isDigit(c) || c == '.' || c == '-';
}

// Symfony's %name% at `i`; its end is the closing '%'.
std::optional<std::pair<Placeholder, std::size_t>> percentNameAt(std::string_view text,
                                                                 std::size_t i) {
  std::size_t j = i + 1;
  if (j >= text.size() || !isWordStart(text[j])) return std::nullopt;
  while (j < text.size() && isWordByte(text[j])) ++j;
  if (j >= text.size() || text[j] != '%') return std::nullopt;
  const std::string name(text.substr(i + 1, j - i - 1));
  Placeholder placeholder{keyOf("%", name, "%"), keyOf("%", name, "%"), false,
                          PlaceholderFamily::Percent};
  placeholder.integer = name == "count" || name == "number" || name == "num" || name == "n";
  return std::make_pair(std::move(placeholder), j);
}

// Qt's %1 ... %99, %L1 and %n at `i`.
std::optional<std::pair<Placeholder, std::size_t>> qtAt(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  if (j < text.size() && text[j] == 'n') {
    return std::make_pair(Placeholder{"%n", "%n", true, PlaceholderFamily::Qt}, j);
  }
  if (j < text.size() && text[j] == 'L') ++j;
  if (j >= text.size() || text[j] < '1' || text[j] > '9') return std::nullopt;
  std::size_t end = j;
  if (end + 1 < text.size() && isDigit(text[end + 1])) ++end;
  if (end + 1 < text.size() && text[end + 1] == '$') return std::nullopt;  // printf's position
  Placeholder placeholder{keyOf("%", text.substr(j, end + 1 - j), ""),
                          std::string(text.substr(i, end + 1 - i)), false, PlaceholderFamily::Qt};
  return std::make_pair(std::move(placeholder), end);
}

// What starts with '%' at `i`, by the families asked for.
std::optional<std::pair<Placeholder, std::size_t>> percentAt(std::string_view text, std::size_t i,
                                                             PlaceholderFamilies families,
                                                             int next) {
  auto printf = has(families, PlaceholderFamily::Printf) ? printfAt(text, i, next) : std::nullopt;
  if (has(families, PlaceholderFamily::Percent)) {
    // %count% is a name, but %d% is a conversion and a percent sign.
    auto named = percentNameAt(text, i);
    if (named && !(printf && printf->second + 1 == named->second)) return named;
  }
  if (printf) return printf;
  if (has(families, PlaceholderFamily::Qt)) return qtAt(text, i);
  return std::nullopt;
}

// The interval that opens a "|" variant at `i` ("{0}", "{1,3}", "]1,Inf[",
// "[2,5]"): the index just past it, or `i`.
std::size_t skipInterval(std::string_view text, std::size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i >= text.size()) return i;
  const char open = text[i];
  if (open != '{' && open != '[' && open != ']') return i;
  const std::size_t close = text.find_first_of(open == '{' ? "}" : "[]", i + 1);
  if (close == std::string_view::npos) return i;
  const std::string_view inside = text.substr(i + 1, close - i - 1);
  if (inside.empty() || inside.find_first_not_of("0123456789,+-Inf ") != std::string_view::npos) {
    return i;
  }
  return close + 1;
}

// Twig's {{ name }} at `i`; its end is the last '}'.
std::optional<std::pair<Placeholder, std::size_t>> mustacheAt(std::string_view text,
                                                              std::size_t i) {
  if (!text.substr(i).starts_with("{{")) return std::nullopt;
  const std::size_t close = text.find("}}", i + 2);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = text.substr(i + 2, close - i - 2);
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  if (name.empty() || name.find_first_of("{}") != std::string_view::npos) return std::nullopt;
  return std::make_pair(
      Placeholder{keyOf("{{", name, "}}"), std::string(text.substr(i, close + 2 - i)), false,
                  PlaceholderFamily::Mustache},
      close + 1);
}

// The end of a .NET alignment (",-5") at `i`, else `i`.
std::size_t skipAlignment(std::string_view text, std::size_t i) {
  if (i >= text.size() || text[i] != ',') return i;
  std::size_t j = i + 1;
  while (j < text.size() && isBlank(text[j])) ++j;
  if (j < text.size() && text[j] == '-') ++j;
  const std::size_t digits = j;
  while (j < text.size() && isDigit(text[j])) ++j;
  return j > digits ? j : i;
}

// A plain {0} or {name} at `i`, with .NET's and Python's alignment and
// format ("{0,-5}", "{0:N2}", "{size:.2f}"), which may change as printf's
// width and precision may. With blanks around the name ("{ limit }",
// "{0 }") it may be an argument (ICU and .NET allow them) or text ("extra
// { or }"): it is weak, matching an argument but never reported.
std::optional<std::pair<Placeholder, std::size_t>> braceAt(std::string_view text, std::size_t i) {
  auto [name, after] = argumentName(text, i);
  if (name.empty()) return std::nullopt;
  const bool weak = after != i + 1 + name.size();
  after = skipAlignment(text, after);
  if (after < text.size() && text[after] == ':') {
    after = text.find_first_of("{}", after + 1);
    if (after == std::string_view::npos || text[after] == '{') return std::nullopt;
  }
  if (after >= text.size() || text[after] != '}') return std::nullopt;
  Placeholder placeholder{keyOf("{", name, "}"), std::string(text.substr(i, after + 1 - i)), false,
                          PlaceholderFamily::Brace};
  placeholder.weak = weak;
  return std::make_pair(std::move(placeholder), after);
}

bool isTagNameByte(char c) {
  return isWordByte(c) || c == ':';
}

bool isVoidElement(std::string_view name) {
  for (const std::string_view element : {"br", "hr", "img", "wbr", "input", "meta", "link"}) {
    if (name.size() == element.size() && std::equal(name.begin(), name.end(), element.begin(),
                                                    [](char a, char b) { return a == b; }))
      return true;
  }
  return false;
}

// Whether `name` is an element of HTML's inline markup or structure, or of
// XLIFF's and Android's inline codes: the tags texts carry. "<empty URL>"
// and "<Application>" are text.
bool isKnownTag(std::string_view name) {
  static constexpr std::string_view kTags[] = {
      "a",       "abbr",       "b",    "big",   "blockquote", "body",   "br",     "center", "cite",
      "code",    "del",        "dfn",  "div",   "em",         "font",   "h1",     "h2",     "h3",
      "h4",      "head",       "hr",   "html",  "i",          "img",    "input",  "ins",    "kbd",
      "label",   "li",         "link", "mark",  "meta",       "nobr",   "ol",     "p",      "pre",
      "q",       "s",          "samp", "small", "span",       "strike", "strong", "sub",    "sup",
      "table",   "td",         "th",   "tr",    "tt",         "u",      "ul",     "var",    "wbr",
      "xliff:g", "annotation", "g",    "x",     "ph",         "bpt",    "ept",    "it",     "mrk",
      "pc",      "sc",         "ec",   "sm"};
  return std::find(std::begin(kTags), std::end(kTags), name) != std::end(kTags);
}

// An inline tag at `i` ('<'): <b>, </b>, <a href="...">, <br/>.
std::optional<std::pair<Placeholder, std::size_t>> tagAt(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  const bool closing = j < text.size() && text[j] == '/';
  if (closing) ++j;
  if (j >= text.size() || !isWordStart(text[j])) return std::nullopt;
  const std::size_t nameStart = j;
  while (j < text.size() && isTagNameByte(text[j])) ++j;
  // Tag names are compared as HTML does, without case: <Strong> is <strong>.
  std::string name(text.substr(nameStart, j - nameStart));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (j >= text.size() ||
      (text[j] != '>' && text[j] != '/' && text[j] != '\\' && !isBlank(text[j])))
    return std::nullopt;
  const std::size_t close = text.find('>', j);
  if (close == std::string_view::npos ||
      text.substr(j, close - j).find('<') != std::string_view::npos)
    return std::nullopt;
  // <br>, <br/>, <br /> and <br\> are one tag: HTML's void elements never close.
  if (!isKnownTag(name)) return std::nullopt;
  const bool empty =
      !closing && (text[close - 1] == '/' || text[close - 1] == '\\' || isVoidElement(name));
  const std::string key = keyOf(closing ? "</" : "<", name, empty ? "/>" : ">");
  // Scanning goes on after the name: attributes hold placeholders too
  // (<a href="%1$s">).
  return std::make_pair(Placeholder{key, std::string(text.substr(i, close + 1 - i)), false,
                                    PlaceholderFamily::Markup},
                        j - 1);
}

// Every family but ICU's, in one pass.
void scanPlain(std::string_view text, PlaceholderFamilies families,
               std::vector<Placeholder>& found) {
  const bool variants = text.find('|') != std::string_view::npos;
  int nextUnnumbered = 1;
  for (std::size_t i = variants ? skipInterval(text, 0) : 0; i < text.size(); ++i) {
    const char c = text[i];
    // Most bytes start nothing: pass them before the match is even made,
    // which costs more than the test (it is zeroed each time).
    if (!kPlaceholderStarts[static_cast<unsigned char>(c)]) continue;
    std::optional<std::pair<Placeholder, std::size_t>> match;
    if (c == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%' && has(families, PlaceholderFamily::Printf)) {
        ++i;  // a literal percent sign
        continue;
      }
      match = percentAt(text, i, families, nextUnnumbered);
      if (match && match->first.family == PlaceholderFamily::Printf &&
          match->first.spelling.find('$') == std::string::npos) {
        ++nextUnnumbered;
      }
    } else if (c == '{') {
      if (has(families, PlaceholderFamily::Mustache)) match = mustacheAt(text, i);
      if (!match && has(families, PlaceholderFamily::Brace)) match = braceAt(text, i);
    } else if (c == '<' && has(families, PlaceholderFamily::Markup)) {
      match = tagAt(text, i);
    } else if (c == '|' && variants) {
      i = skipInterval(text, i + 1) - 1;
      continue;
    }
    if (!match) continue;
    found.push_back(std::move(match->first));
    i = match->second;
  }
}

// Whether the text has a typed ICU argument ("{count, plural, ...}"); a
// .NET alignment ("{0,5}") is none.
bool hasTypedArgument(std::string_view text) {
  for (std::size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i + 1)) {
    const auto [name, after] = argumentName(text, i);
    if (!name.empty() && after < text.size() && text[after] == ',' &&
        skipAlignment(text, after) == after)
      return true;
  }
  return false;
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Every argument of an ICU MessageFormat pattern, nested ones included;
// false when ICU does not read the text as a pattern.
bool scanMessagePattern(std::string_view text, std::vector<Placeholder>& found) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  icu::MessagePattern parsed(pattern, nullptr, status);
  if (U_FAILURE(status)) return false;
  for (std::int32_t i = 0; i < parsed.countParts(); ++i) {
    const icu::MessagePattern::Part& part = parsed.getPart(i);
    if (part.getType() != UMSGPAT_PART_TYPE_ARG_START || i + 1 >= parsed.countParts()) continue;
    const icu::MessagePattern::Part& name = parsed.getPart(i + 1);
    const icu::MessagePattern::Part& limit = parsed.getPart(parsed.getLimitPartIndex(i));
    const UMessagePatternArgType type = part.getArgType();
    Placeholder placeholder;
    placeholder.family = PlaceholderFamily::Icu;
    placeholder.key = keyOf("{", toUtf8(parsed.getSubstring(name)), "}");
    placeholder.spelling = toUtf8(pattern.tempSubStringBetween(part.getIndex(), limit.getLimit()));
    placeholder.integer = type == UMSGPAT_ARG_TYPE_PLURAL || type == UMSGPAT_ARG_TYPE_SELECTORDINAL;
    if (type == UMSGPAT_ARG_TYPE_SIMPLE && i + 2 < parsed.countParts()) {
      placeholder.integer = parsed.getSubstring(parsed.getPart(i + 2)) == u"number";
    }
    found.push_back(std::move(placeholder));
  }
  return true;
}

}  // namespace

std::string_view familyName(PlaceholderFamily family) noexcept {
  switch (family) {
    case PlaceholderFamily::Printf:
      return "printf";
    case PlaceholderFamily::Qt:
      return "qt";
    case PlaceholderFamily::Brace:
      return "brace";
    case PlaceholderFamily::Icu:
      return "icu";
    case PlaceholderFamily::Percent:
      return "percent";
    case PlaceholderFamily::Mustache:
      return "mustache";
    case PlaceholderFamily::Markup:
      return "markup";
  }
  return "printf";
}

std::optional<PlaceholderFamily> familyNamed(std::string_view name) noexcept {
  for (unsigned bit = 1; bit <= kAllPlaceholderFamilies; bit <<= 1) {
    const auto family = static_cast<PlaceholderFamily>(bit);
    if (familyName(family) == name) return family;
  }
  return std::nullopt;
}

std::vector<Placeholder> scanPlaceholders(std::string_view text, PlaceholderFamilies families) {
  std::vector<Placeholder> found;
  // One pass over the bytes: find_first_of would search the set per byte.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return c == '%' || c == '{' || c == '<'; }))
    return found;
  if (has(families, PlaceholderFamily::Icu) && text.find('{') != std::string_view::npos &&
      hasTypedArgument(text)) {
    if (scanMessagePattern(text, found)) {
      // In a MessageFormat pattern '%' is a character; tags are still tags.
      if (has(families, PlaceholderFamily::Markup))
        scanPlain(text, static_cast<unsigned>(PlaceholderFamily::Markup), found);
      return found;
    }
    // A pattern ICU cannot read has no arguments: its braces are no guide.
    families &= ~(static_cast<unsigned>(PlaceholderFamily::Brace) |
                  static_cast<unsigned>(PlaceholderFamily::Mustache));
  }
  scanPlain(text, families, found);
  return found;
}

PlaceholderDifference comparePlaceholders(const std::vector<Placeholder>& expected,
                                          const std::vector<Placeholder>& actual) {
  PlaceholderDifference difference;
  if (expected.empty() && actual.empty()) return difference;
  const auto contains = [](const std::vector<Placeholder>& in, std::string_view key,
                           std::size_t before) {
    for (std::size_t i = 0; i < before; ++i) {
      if (in[i].key == key) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!expected[i].weak && !contains(actual, expected[i].key, actual.size()) &&
        !contains(expected, expected[i].key, i))
      difference.missing.push_back(expected[i]);
  }
  // Where the reference has no Qt argument, the code fills none in: "%10"
  // is text (a percentage, as Turkish writes it).
  const bool expectsQt = std::any_of(expected.begin(), expected.end(), [](const Placeholder& p) {
    return p.family == PlaceholderFamily::Qt;
  });
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (!actual[i].weak && (expectsQt || actual[i].family != PlaceholderFamily::Qt) &&
        !contains(expected, actual[i].key, expected.size()) && !contains(actual, actual[i].key, i))
      difference.extra.push_back(actual[i]);
  }
  return difference;
}

std::string describePlaceholders(const std::vector<Placeholder>& placeholders) {
  std::string text;
  for (const Placeholder& p : placeholders) {
    if (!text.empty()) text += ", ";
    if (p.spelling.size() <= 40) {
      text += p.spelling;
    } else if (p.family == PlaceholderFamily::Icu) {
      text += p.spelling.substr(0, p.spelling.find(',')) + ", ...}";
    } else {
      std::size_t cut = 36;  // at a character's first byte, so that the message stays UTF-8
      while (cut > 0 && (static_cast<unsigned char>(p.spelling[cut]) & 0xC0) == 0x80) --cut;
      text += p.spelling.substr(0, cut);
      text += "...";
    }
  }
  return text;
}

}  // namespace orv::tools
