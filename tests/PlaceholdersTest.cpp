// The placeholder scanner and the plural rules compare builds on.
#include "common/PluralRules.h"
#include "compare/Placeholders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

struct ScanCase {
  const char* name;
  const char* text;
  std::vector<std::string> keys;       // in text order
  std::vector<std::string> spellings;  // empty: not checked
};

void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsThePlaceholders) {
  const ScanCase& c = GetParam();
  std::vector<std::string> keys, spellings;
  for (const Placeholder& p : scanPlaceholders(c.text)) {
    keys.push_back(p.key);
    spellings.push_back(p.spelling);
  }
  EXPECT_EQ(keys, c.keys) << c.text;
  if (!c.spellings.empty()) {
    EXPECT_EQ(spellings, c.spellings) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanTest,
    testing::Values(
        ScanCase{"none", "Nothing to see here", {}, {}}, ScanCase{"empty", "", {}, {}},
        ScanCase{"percent_literal", "100%% sure, 50%% off", {}, {}},
        ScanCase{"percent_then_conversion", "%%%d", {"%1$d"}, {"%d"}},
        ScanCase{"blank_after_percent_is_text", "50 % de remise, 100 % sûr", {}, {}},
        ScanCase{"percent_at_end", "100%", {}, {}},
        ScanCase{"unnumbered_in_order", "%s has %d items", {"%1$s", "%2$d"}, {"%s", "%d"}},
        ScanCase{"positional", "%2$d items for %1$s", {"%2$d", "%1$s"}, {"%2$d", "%1$s"}},
        ScanCase{"flags_width_precision",
                 "%-5d|%+.2f|%08.3lf|%#x|%'d",
                 {"%1$d", "%2$f", "%3$f", "%4$x", "%5$d"},
                 {"%-5d", "%+.2f", "%08.3lf", "%#x", "%'d"}},
        ScanCase{"star_width", "%*d", {"%1$d"}, {"%*d"}},
        ScanCase{"length_modifiers", "%lld %zu %hhx %jd", {"%1$d", "%2$u", "%3$x", "%4$d"}, {}},
        ScanCase{"i_is_d_and_case_is_look", "%i %X %E", {"%1$d", "%2$x", "%3$e"}, {}},
        ScanCase{"objective_c_object", "%@ and %1$@", {"%1$@", "%1$@"}, {}},
        ScanCase{"positional_precision", "%3$.2f MB", {"%3$f"}, {"%3$.2f"}},
        ScanCase{"not_a_conversion", "%y and %", {}, {}},
        ScanCase{"braces_numbered", "{0} of {1}", {"{0}", "{1}"}, {}},
        ScanCase{"braces_named_with_blanks", "Hi { name }!", {"{name}"}, {"{ name }"}},
        ScanCase{"braces_not_names", "{} { } {a b} {-1} {", {}, {}},
        ScanCase{"quote_in_plain_brace_text", "File '{0}' not found", {"{0}"}, {}},
        ScanCase{"icu_plural_top_level_only",
                 "{count, plural, one {# file in {dir}} other {# files}}",
                 {"{count}"},
                 {"{count, plural, one {# file in {dir}} other {# files}}"}},
        ScanCase{"icu_select_and_simple",
                 "{gender, select, female {She} other {They}} liked {item}",
                 {"{gender}", "{item}"},
                 {}},
        ScanCase{"icu_quoted_brace_is_text", "{n, number} '{literal}' {x}", {"{n}", "{x}"}, {}},
        ScanCase{"icu_doubled_apostrophe",
                 "{n, plural, other {I''m {n}}} it''s {who}",
                 {"{n}", "{who}"},
                 {}},
        // '' is an apostrophe, not the start of a quote: what follows it counts.
        ScanCase{"icu_doubled_apostrophe_before_argument",
                 "{n, plural, other {#}} l''{who}",
                 {"{n}", "{who}"},
                 {}},
        ScanCase{"zero_is_no_position", "%0$d", {}, {}},
        ScanCase{
            "icu_quote_inside_branch", "{n, plural, other {'{'not an argument'}' #}}", {"{n}"}, {}},
        ScanCase{"icu_unclosed_is_no_argument", "{n, plural, other {x}", {}, {}},
        ScanCase{"printf_and_braces_mixed", "%1$s sent {count} files", {"%1$s", "{count}"}, {}},
        ScanCase{"non_ascii_name", "{名前} さん", {"{名前}"}, {}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

std::vector<std::string> keysOf(const std::vector<Placeholder>& placeholders) {
  std::vector<std::string> keys;
  keys.reserve(placeholders.size());
  for (const Placeholder& p : placeholders) keys.push_back(p.key);
  return keys;
}

TEST(ComparePlaceholders, OrderMayChangeWhereArgumentsAreNamed) {
  EXPECT_TRUE(comparePlaceholders(scanPlaceholders("%s has %d"), scanPlaceholders("%2$d for %1$s"))
                  .empty());
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("{a} {b}"), scanPlaceholders("{b} {a}")).empty());
  // Unnumbered printf arguments are taken in order: swapping them swaps types.
  const PlaceholderDifference swapped =
      comparePlaceholders(scanPlaceholders("%s has %d"), scanPlaceholders("%d has %s"));
  EXPECT_EQ(keysOf(swapped.missing), (std::vector<std::string>{"%1$s", "%2$d"}));
  EXPECT_EQ(keysOf(swapped.extra), (std::vector<std::string>{"%1$d", "%2$s"}));
}

TEST(ComparePlaceholders, SaysWhatIsMissingAndWhatIsExtra) {
  const PlaceholderDifference dropped =
      comparePlaceholders(scanPlaceholders("%1$d of %2$d"), scanPlaceholders("%1$d"));
  EXPECT_EQ(describePlaceholders(dropped.missing), "%2$d");
  EXPECT_TRUE(dropped.extra.empty());
  const PlaceholderDifference doubled =
      comparePlaceholders(scanPlaceholders("in {folder}"), scanPlaceholders("{folder} ({folder})"));
  EXPECT_TRUE(doubled.missing.empty());
  EXPECT_EQ(describePlaceholders(doubled.extra), "{folder}");
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("%.2f MB"), scanPlaceholders("%.1f Mo")).empty());
}

TEST(PluralForms, IdsEndingInACategoryAreForms) {
  ASSERT_TRUE(pluralFormOf("Files#few"));
  EXPECT_EQ(pluralFormOf("Files#few")->message, "Files");
  EXPECT_EQ(pluralFormOf("Files#few")->category, 3u);
  EXPECT_EQ(pluralFormOf("a#b#other")->message, "a#b");
  EXPECT_FALSE(pluralFormOf("list#0"));
  EXPECT_FALSE(pluralFormOf("#one"));
  EXPECT_FALSE(pluralFormOf("Files#One"));
  EXPECT_FALSE(pluralFormOf("Files"));
}

struct RulesCase {
  const char* language;
  const char* locale;
  bool known;
  const char* categories;
  std::vector<std::string> single;  // categories that stand for one number alone
};

void PrintTo(const RulesCase& c, std::ostream* out) {
  *out << c.language;
}

class RulesTest : public testing::TestWithParam<RulesCase> {};

TEST_P(RulesTest, ComeFromCldr) {
  const RulesCase& c = GetParam();
  const PluralRules rules(c.language);
  EXPECT_EQ(rules.locale(), c.locale);
  EXPECT_EQ(rules.known(), c.known);
  EXPECT_EQ(rules.categoryList(), c.categories);
  for (std::size_t i = 0; i < kPluralCategories.size(); ++i) {
    if (!rules.has(i)) continue;
    const bool single =
        std::find(c.single.begin(), c.single.end(), kPluralCategories[i]) != c.single.end();
    EXPECT_EQ(rules.coversSeveral(i), !single) << kPluralCategories[i] << ": " << rules.examples(i);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, RulesTest,
    testing::Values(
        RulesCase{"en", "en", true, "one, other", {"one"}},
        RulesCase{"ja", "ja", true, "other", {}},
        RulesCase{"ru", "ru", true, "one, few, many, other", {}},
        RulesCase{"ar", "ar", true, "zero, one, two, few, many, other", {"zero", "one", "two"}},
        RulesCase{"fr", "fr", true, "one, many, other", {}},  // one is 0 and 1
        RulesCase{"pt-BR", "pt_BR", true, "one, many, other", {}},
        RulesCase{"zh_Hans", "zh_Hans", true, "other", {}},
        RulesCase{"sr-Latn", "sr_Latn", true, "one, few, other", {}},
        RulesCase{"be-x-old", "be@x=old", true, "one, few, many, other", {}},
        RulesCase{"zgh", "", false, "other", {}}, RulesCase{"not a tag", "", false, "other", {}},
        RulesCase{"fonts", "", false, "other", {}}),
    [](const testing::TestParamInfo<RulesCase>& info) {
      std::string name = info.param.language;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(PluralRules, ExamplesNameTheNumbersOfAForm) {
  const PluralRules russian("ru");
  EXPECT_EQ(russian.examples(*pluralCategoryIndex("one")), "1, 21, 31, 41, ...");
  const PluralRules english("en");
  EXPECT_EQ(english.examples(*pluralCategoryIndex("one")), "1");
}

}  // namespace
}  // namespace orv::tools
