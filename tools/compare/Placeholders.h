// The format placeholders of a text: what a formatted string expects from
// the code that fills it in.
//
// Two styles are read side by side, since a file may hold both:
// - printf style: %d, %s, %.2f, %-5ld, %1$s (positional), %@; %% is a
//   literal percent sign. A space is not taken as a flag, so that "50 % de"
//   is text, not "% d".
// - brace style: {0}, {name}, and the top-level argument names of ICU
//   MessageFormat texts ({count, plural, one {...} other {...}} names only
//   "count"). In a text that has such a typed argument, ICU's apostrophe
//   quoting applies ('{' is a literal brace, '' an apostrophe); in a plain
//   brace text an apostrophe is just a character ("File '{0}' not found").
#ifndef ORV_TOOLS_COMPARE_PLACEHOLDERS_H_
#define ORV_TOOLS_COMPARE_PLACEHOLDERS_H_

#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

struct Placeholder {
  // What the placeholder asks for, so that equal keys mean the same
  // argument: "%1$d" for the first printf argument as an integer (whether
  // written %d or %1$d), "{name}" for a brace argument.
  std::string key;
  std::string spelling;  // as written in the text: "%.2f", "{count, plural, ...}"
  bool integer = false;  // a printf integer conversion (the usual count of a plural)
};

/// The placeholders of `text`, in text order.
std::vector<Placeholder> scanPlaceholders(std::string_view text);

/// How two texts' placeholders differ, by key: what `expected` has and
/// `actual` lacks (taken from `expected`), and what `actual` has beyond it
/// (taken from `actual`). A key written twice where once is expected counts
/// once as extra.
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
