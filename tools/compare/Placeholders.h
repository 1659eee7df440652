// The format placeholders of a text: what a formatted string expects from
// the code that fills it in, and the inline markup it carries.
//
// Each family is read by its own rules, side by side, since a file may hold
// several:
// - printf: %d, %s, %.2f, %-5ld, %1$s (positional), %@; %% is a literal
//   percent sign. A space is not taken as a flag, so that "50 % de" is
//   text, not "% d". Unnumbered ones are numbered in text order, so that
//   their sequence and types matter.
// - qt: %1 ... %99, %L1 (the same argument, localised), %n (the count).
// - brace: {0}, {name}.
// - icu: a text with a typed argument ({count, plural, ...}) is an ICU
//   MessageFormat pattern, read with ICU's own MessagePattern: every
//   argument, nested ones in plural and select branches included, with
//   ICU's apostrophe quoting.
// - percent: %name% (Symfony, PHP); mustache: {{ name }} (Twig). In texts
//   with "|" variants (one apple|%count% apples, {0} none|]1,Inf[ many),
//   the interval at the start of a variant is no placeholder.
// - markup: inline tags (<b>, </b>, <a href="...">, <br/>), by name.
// Placeholders are compared as sets of keys: a repeat is no fault, and a
// text with variants may use each placeholder in some of them only.
#ifndef ORV_TOOLS_COMPARE_PLACEHOLDERS_H_
#define ORV_TOOLS_COMPARE_PLACEHOLDERS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

enum class PlaceholderFamily : unsigned {
  Printf = 1,
  Qt = 2,
  Brace = 4,
  Icu = 8,
  Percent = 16,
  Mustache = 32,
  Markup = 64,
};

/// A set of families, as bits of PlaceholderFamily.
using PlaceholderFamilies = unsigned;
inline constexpr PlaceholderFamilies kAllPlaceholderFamilies = 127;

constexpr PlaceholderFamilies operator|(PlaceholderFamilies set, PlaceholderFamily family) {
  return set | static_cast<unsigned>(family);
}
constexpr bool has(PlaceholderFamilies set, PlaceholderFamily family) {
  return (set & static_cast<unsigned>(family)) != 0;
}

/// "printf", "qt", "brace", "icu", "percent", "mustache", "markup".
std::string_view familyName(PlaceholderFamily family) noexcept;
std::optional<PlaceholderFamily> familyNamed(std::string_view name) noexcept;

struct Placeholder {
  // What the placeholder asks for, so that equal keys mean the same
  // argument: "%1$d" for the first printf argument as an integer (whether
  // written %d or %1$d), "%1" for Qt's %1 and %L1, "{name}" for brace and
  // ICU arguments, "%name%", "{{name}}", "<b>" and "</b>".
  std::string key;
  std::string spelling;  // as written in the text: "%.2f", "{{ limit }}", "{count, plural, ...}"
  bool integer = false;  // a number argument: what may carry a plural's count
  PlaceholderFamily family = PlaceholderFamily::Printf;
  // Maybe text, maybe an argument ("{ limit }", "extra { or }"): it matches
  // the other text's argument of its key but is never missing or extra.
  bool weak = false;
};

/// The placeholders of `text` of the given families, in text order.
std::vector<Placeholder> scanPlaceholders(std::string_view text,
                                          PlaceholderFamilies families = kAllPlaceholderFamilies);

/// How two texts' placeholders differ, as sets of keys: what `expected` has
/// and `actual` lacks (taken from `expected`), and what `actual` has beyond
/// it (taken from `actual`), each key once; weak ones are never listed.
struct PlaceholderDifference {
  std::vector<Placeholder> missing;
  std::vector<Placeholder> extra;
  bool empty() const noexcept { return missing.empty() && extra.empty(); }
};
PlaceholderDifference comparePlaceholders(const std::vector<Placeholder>& expected,
                                          const std::vector<Placeholder>& actual);

/// "%1$d, {name}": the spellings, for messages.
std::string describePlaceholders(const std::vector<Placeholder>& placeholders);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMPARE_PLACEHOLDERS_H_
