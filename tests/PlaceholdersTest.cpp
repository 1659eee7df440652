// The placeholder scanner and the plural rules compare builds on.
#include "common/PluralRules.h"
#include "compare/Placeholders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

// Runs tables of texts and languages through the placeholder scanner, the comparison built on it,
// and the plural rules. Each ScanCase is one test: the text is scanned, and the keys and spellings
// found are held against the row. The comparison tests feed two scans to comparePlaceholders, the
// reference first, and often read the result through describePlaceholders. The plural tests check
// how message ids split into forms and what PluralRules says of a language. The tests share no
// state, so they may run in any order.
struct ScanCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores, or googletest rejects it.
  const char* name;
  const char* text;
  // A key is the normalised form that comparisons use: "%s" as the first argument is "%1$s".
  // Repeats stay in the list, so "%@ and %1$@" expects "%1$@" twice.
  std::vector<std::string> keys;       // in text order
  // A spelling is the placeholder as the text writes it: "%L3" has the key "%3" but the spelling
  // "%L3".
  std::vector<std::string> spellings;  // empty: not checked
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanCase. Without it a failing case would be printed as raw bytes.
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
  // Whole vectors are compared, so order and number count as well as content. A mismatch here does
  // not end the test, and the spellings are still checked.
  EXPECT_EQ(keys, c.keys) << c.text;
  if (!c.spellings.empty()) {
    EXPECT_EQ(spellings, c.spellings) << c.text;
  }
}

// An explicit position leaves the count of unnumbered arguments alone: "%4$,d bytes, %(d" gives 4,
// then 1. A star width takes no number in the key, so "%*d" is "%1$d". An apostrophe quotes braces
// only in the texts that also hold an ICU argument: "File '{0}' not found" still yields {0}, while
// '{literal}' beside "{n, number}" is text. An outer argument comes before the ones nested in it,
// and an unclosed one hides what it holds: "{n, plural, other {x}" yields nothing, not even {x}.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScanTest,
    testing::Values(
        ScanCase{"none", "Nothing to see here", {}, {}}, ScanCase{"empty", "", {}, {}},
        ScanCase{"percent_literal", "100%% sure, 50%% off", {}, {}},
        ScanCase{"percent_then_conversion", "%%%d", {"%1$d"}, {"%d"}},
        ScanCase{"percent_literal_before_a_letter", "100%%d, 5%%s", {}, {}},
        ScanCase{"blank_after_percent_is_text", "50 % de remise, 100 % sûr", {}, {}},
        ScanCase{"percent_at_end", "100%", {}, {}},
        ScanCase{"unnumbered_in_order", "%s has %d items", {"%1$s", "%2$d"}, {"%s", "%d"}},
        ScanCase{"positional", "%2$d items for %1$s", {"%2$d", "%1$s"}, {"%2$d", "%1$s"}},
        ScanCase{"flags_width_precision",
                 "%-5d|%+.2f|%08.3lf|%#x|%'d",
                 {"%1$d", "%2$f", "%3$f", "%4$x", "%5$d"},
                 {"%-5d", "%+.2f", "%08.3lf", "%#x", "%'d"}},
        ScanCase{"star_width", "%*d", {"%1$d"}, {"%*d"}},
        ScanCase{"java_grouping_flag", "%4$,d bytes, %(d", {"%4$d", "%1$d"}, {"%4$,d", "%(d"}},
        ScanCase{"broken_position_is_not_qt", "%1$y", {}, {}},
        ScanCase{"length_modifiers", "%lld %zu %hhx %jd", {"%1$d", "%2$u", "%3$x", "%4$d"}, {}},
        ScanCase{"i_is_d_and_case_is_look", "%i %X %E", {"%1$d", "%2$x", "%3$e"}, {}},
        // But %S and %C are wide strings and characters, not %s and %c.
        ScanCase{"wide_string_and_char_keep_their_case",
                 "%S %C %s %c",
                 {"%1$S", "%2$C", "%3$s", "%4$c"},
                 {}},
        ScanCase{"objective_c_object", "%@ and %1$@", {"%1$@", "%1$@"}, {}},
        ScanCase{"positional_precision", "%3$.2f MB", {"%3$f"}, {"%3$.2f"}},
        ScanCase{"not_a_conversion", "%y and %", {}, {}},
        ScanCase{"braces_numbered", "{0} of {1}", {"{0}", "{1}"}, {}},
        ScanCase{"braces_named_with_blanks", "Hi { name }!", {"{name}"}, {"{ name }"}},
        ScanCase{"braces_not_names", "{} { } {a b} {-1} {", {}, {}},
        // .NET's and Python's format items: an alignment, a format after ':'.
        ScanCase{"braces_with_format",
                 "{0:N2} of {1,-5} by {name:>10} at {2,8:HH:mm}",
                 {"{0}", "{1}", "{name}", "{2}"},
                 {"{0:N2}", "{1,-5}", "{name:>10}", "{2,8:HH:mm}"}},
        ScanCase{"quote_in_plain_brace_text", "File '{0}' not found", {"{0}"}, {}},
        // ICU's MessagePattern reads the nested arguments of branches too.
        ScanCase{"icu_plural_with_nested_argument",
                 "{count, plural, one {# file in {dir}} other {# files}}",
                 {"{count}", "{dir}"},
                 {"{count, plural, one {# file in {dir}} other {# files}}", "{dir}"}},
        ScanCase{"icu_select_and_simple",
                 "{gender, select, female {She} other {They}} liked {item}",
                 {"{gender}", "{item}"},
                 {}},
        ScanCase{"icu_quoted_brace_is_text", "{n, number} '{literal}' {x}", {"{n}", "{x}"}, {}},
        ScanCase{"icu_doubled_apostrophe",
                 "{n, plural, other {I''m {n}}} it''s {who}",
                 {"{n}", "{n}", "{who}"},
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
        ScanCase{"non_ascii_name", "{名前} さん", {"{名前}"}, {}},
        // Qt: numbered, %L1 is %1 localised, %n the count.
        ScanCase{"qt_numbered", "(%1) %2 of %L3", {"%1", "%2", "%3"}, {"%1", "%2", "%L3"}},
        ScanCase{"qt_count", "%n file(s)", {"%n"}, {"%n"}},
        ScanCase{"qt_broken_by_a_blank", "(% 1) %", {}, {}},
        ScanCase{"qt_two_digits", "%10 and %99", {"%10", "%99"}, {}},
        ScanCase{"qt_numbers_start_at_one", "%0 and %1", {"%1"}, {}},
        ScanCase{"printf_positional_is_not_qt", "%1$s and %2$d", {"%1$s", "%2$d"}, {}},
        // %name% (Symfony), but %d% is a conversion and a percent sign.
        ScanCase{"percent_name", "%count% apples for %user_name%", {"%count%", "%user_name%"}, {}},
        ScanCase{"percent_conversion_then_sign", "%d% done", {"%1$d"}, {"%d"}},
        ScanCase{"percent_long_conversion", "%ld% done", {"%1$d"}, {"%ld"}},
        // {{ name }} (Twig), written as it is, not as { name }.
        ScanCase{"mustache",
                 "At most {{ limit }} of {{count}}",
                 {"{{limit}}", "{{count}}"},
                 {"{{ limit }}", "{{count}}"}},
        // The interval that opens a "|" variant is no placeholder.
        ScanCase{
            "variant_intervals", "{0} none|{1} one apple|]1,Inf[ %count% apples", {"%count%"}, {}},
        ScanCase{
            "variant_interval_brackets", "[0,1] %n% item|[2,Inf] %n% items", {"%n%", "%n%"}, {}},
        ScanCase{"variant_intervals_with_blanks",
                 "{0} none|{1, 5} a few %count%|]5, Inf[ %count% many|[6 , Inf] all",
                 {"%count%", "%count%"},
                 {}},
        ScanCase{"braces_without_variants_stay", "{0} of {1}", {"{0}", "{1}"}, {}},
        // Inline tags by name; what their attributes hold is read too.
        ScanCase{"markup",
                 "<b>%1$s</b> at <a href=\"%2$s\">here</a><br/>",
                 {"<b>", "%1$s", "</b>", "<a>", "%2$s", "</a>", "<br/>"},
                 {}},
        ScanCase{"void_elements_are_one_tag",
                 "<br>a<br/>b<br />c<br\\>d<BR>",
                 {"<br/>", "<br/>", "<br/>", "<br/>", "<br/>"},
                 {}},
        ScanCase{"less_than_is_not_a_tag", "a < b, 3<5, <=, < b>", {}, {}},
        ScanCase{"unknown_names_are_text", "<empty URL> for <Application>", {}, {}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Keeps the order and the repeats of its input and drops the spellings, so that a difference can
// be checked by keys alone.
std::vector<std::string> keysOf(const std::vector<Placeholder>& placeholders) {
  std::vector<std::string> keys;
  keys.reserve(placeholders.size());
  for (const Placeholder& p : placeholders) keys.push_back(p.key);
  return keys;
}

TEST(ComparePlaceholders, OrderMayChangeWhereArgumentsAreNamed) {
  // The keys are %1$s, %2$d on one side and %2$d, %1$s on the other: the same set in another
  // order, which is no difference.
  EXPECT_TRUE(comparePlaceholders(scanPlaceholders("%s has %d"), scanPlaceholders("%2$d for %1$s"))
                  .empty());
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("{a} {b}"), scanPlaceholders("{b} {a}")).empty());
  // Unnumbered printf arguments are taken in order: swapping them swaps types.
  const PlaceholderDifference swapped =
      comparePlaceholders(scanPlaceholders("%s has %d"), scanPlaceholders("%d has %s"));
  // "%s has %d" has the keys %1$s and %2$d, "%d has %s" has %1$d and %2$s. No key is shared, so
  // both of the first text are missing and both of the second are extra.
  EXPECT_EQ(keysOf(swapped.missing), (std::vector<std::string>{"%1$s", "%2$d"}));
  EXPECT_EQ(keysOf(swapped.extra), (std::vector<std::string>{"%1$d", "%2$s"}));
}

// Braces with blanks may be text ("extra { or }" in a Qt text) or an ICU or
// .NET argument ("{ limit }", "{0 }"): they match but are never reported.
TEST(ComparePlaceholders, BracesWithBlanksMatchButAreNeverReported) {
  // The words inside the braces differ, so nothing matches here; the blanks alone keep both sides
  // out of the report.
  EXPECT_TRUE(comparePlaceholders(scanPlaceholders("found extra { or }"),
                                  scanPlaceholders("zusätzliche { oder }"))
                  .empty());
  // Here the keys do match: the blanks are dropped from "{ limit }", so {limit} counts as present
  // and is not reported missing.
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("({ limit } min)"), scanPlaceholders("({limit} min)"))
          .empty());
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("All of {0}"), scanPlaceholders("{0 } alle")).empty());
  // The counterpart: braces without blanks are reported when the translation drops them, so the
  // leniency above must not spread to them.
  EXPECT_EQ(
      describePlaceholders(
          comparePlaceholders(scanPlaceholders("All of {0}"), scanPlaceholders("alle")).missing),
      "{0}");
}

TEST(ComparePlaceholders, ALongSpellingIsCutAtACharacter) {
  // 33 bytes, then two-byte characters: byte 36 is inside the second.
  const std::string text = "<a title=\"" + std::string(23, 'x') + "\u00e9\u00e9\u00e9\u00e9\">";
  const std::string said = describePlaceholders(scanPlaceholders(text));
  // The cut at 36 bytes moves back to 35, which is the 33 bytes and one whole two-byte character.
  // Cutting at 36 would leave half a character and so invalid UTF-8.
  EXPECT_EQ(said, "<a title=\"" + std::string(23, 'x') + "\u00e9...");
}

// Up to 40 bytes a spelling is said whole; a longer one is cut, an ICU
// argument after its name.
TEST(ComparePlaceholders, ASpellingOfFortyBytesIsSaidWhole) {
  // 9 bytes of opening, 29 of filling and 2 of closing make 40, the longest spelling that is not
  // cut.
  const std::string forty = "<a href=\"" + std::string(29, 'x') + "\">";
  // Guards the boundary: if the literal is edited and its length changes, the test stops here
  // instead of checking some other length.
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(describePlaceholders(scanPlaceholders(forty)), forty);
  const std::string fortyOne = "<a href=\"" + std::string(30, 'x') + "\">";
  // One byte more and the spelling is cut to 36 bytes and "...", 39 in all, so a cut spelling is
  // no longer than a whole one may be.
  EXPECT_EQ(describePlaceholders(scanPlaceholders(fortyOne)), fortyOne.substr(0, 36) + "...");
  // This argument is 55 bytes long. It is cut after its name rather than at byte 36, and keeps its
  // closing brace.
  EXPECT_EQ(describePlaceholders(
                scanPlaceholders("{count, plural, one {# file here} other {# files here}}")),
            "{count, ...}");
}

TEST(ComparePlaceholders, SaysWhatIsMissingAndWhatIsExtra) {
  const PlaceholderDifference dropped =
      comparePlaceholders(scanPlaceholders("%1$d of %2$d"), scanPlaceholders("%1$d"));
  // Keys of the first text that the second lacks are missing, so swapping the two arguments would
  // make %2$d extra instead.
  EXPECT_EQ(describePlaceholders(dropped.missing), "%2$d");
  EXPECT_TRUE(dropped.extra.empty());
  // Compared as sets: a repeat is no fault.
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("in {folder}"), scanPlaceholders("{folder} ({folder})"))
          .empty());
  // Flags, width and precision are not part of the key: both texts have %1$f, and a translation
  // may round otherwise.
  EXPECT_TRUE(
      comparePlaceholders(scanPlaceholders("%.2f MB"), scanPlaceholders("%.1f Mo")).empty());
}

// The configuration names families as README does: every one of them by
// its own name, and nothing else.
TEST(PlaceholderFamilies, EveryFamilyIsNamedAndFoundByItsName) {
  // A family added to kAllPlaceholderFamilies needs its name here too, or the comparison after the
  // loop fails.
  const std::vector<std::string> names = {"printf",  "qt",       "brace", "icu",
                                          "percent", "mustache", "markup"};
  PlaceholderFamilies all = 0;
  for (const std::string& name : names) {
    const std::optional<PlaceholderFamily> family = familyNamed(name);
    // Has to stop the test, since the lines below dereference the optional.
    ASSERT_TRUE(family) << name;
    // The way back from family to name shows that no two names lead to the same family, which the
    // union alone would not reveal.
    EXPECT_EQ(familyName(*family), name);
    all = all | *family;
  }
  EXPECT_EQ(all, kAllPlaceholderFamilies);
  // Names are matched with their case: "Printf" is not "printf".
  for (const char* other : {"", "Printf", "html", "tags"}) EXPECT_FALSE(familyNamed(other)) << other;
}

TEST(PluralForms, IdsEndingInACategoryAreForms) {
  // An ASSERT, because the next lines use the result through "->" without checking it.
  ASSERT_TRUE(pluralFormOf("Files#few"));
  EXPECT_EQ(pluralFormOf("Files#few")->message, "Files");
  // The category is an index into kPluralCategories, not a name: zero, one, two, few puts "few" at
  // 3.
  EXPECT_EQ(pluralFormOf("Files#few")->category, 3u);
  // The id is split at its last '#', so a message's own name may contain one.
  EXPECT_EQ(pluralFormOf("a#b#other")->message, "a#b");
  // A suffix that is no category leaves the id an ordinary one, as a numbered list entry is.
  EXPECT_FALSE(pluralFormOf("list#0"));
  // A form needs a message to belong to; nothing stands before the '#' here.
  EXPECT_FALSE(pluralFormOf("#one"));
  EXPECT_FALSE(pluralFormOf("Files#One"));
  EXPECT_FALSE(pluralFormOf("Files"));
}

struct RulesCase {
  const char* language;
  // The name as ICU writes it, with '_' for '-'; a private-use part becomes a keyword, as in
  // "be@x=old". It is empty where no rules are known.
  const char* locale;
  bool known;
  const char* categories;
  // Categories left out here are expected to cover several numbers, so the list has to be
  // complete: Arabic names zero, one and two, but French "one" is absent because it takes 0 as
  // well as 1.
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
    // Nothing is claimed about categories the language lacks. One that is wrongly absent is caught
    // by the comparison of the category list above.
    if (!rules.has(i)) continue;
    const bool single =
        std::find(c.single.begin(), c.single.end(), kPluralCategories[i]) != c.single.end();
    // Checked in both directions: Russian "one" takes 1, 21, 31 and so must cover several, English
    // "one" takes only 1 and must not.
    EXPECT_EQ(rules.coversSeveral(i), !single) << kPluralCategories[i] << ": " << rules.examples(i);
  }
}

// "zgh" and "fonts" have the shape of a language tag and "not a tag" has not, yet all three end
// alike: unknown, with no locale and "other" as the only form.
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
      // Names must still differ once characters are replaced: adding "pt_BR" beside "pt-BR" would
      // give two tests the same name.
      std::string name = info.param.language;
      for (char& c : name) {
        // The cast matters because isalnum is undefined for a negative char. "not a tag" becomes
        // "not_a_tag".
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(PluralRules, ExamplesNameTheNumbersOfAForm) {
  const PluralRules russian("ru");
  // 11 is not among them: Russian "one" takes numbers ending in 1 but not in 11. The index is
  // dereferenced unchecked, so the literal has to be a real category.
  EXPECT_EQ(russian.examples(*pluralCategoryIndex("one")), "1, 21, 31, 41, ...");
  const PluralRules english("en");
  // No "..." follows, since 1 is the only number of the form.
  EXPECT_EQ(english.examples(*pluralCategoryIndex("one")), "1");
  // The first four integers and "..." after them; a form no small integer
  // falls into names its first numbers, each once.
  const struct {
    const char* language;
    const char* category;
    const char* examples;
  } cases[] = {
      {"en", "other", "0, 2, 3, 4, ..."},
      {"ja", "other", "0, 1, 2, 3, ..."},
      {"ar", "two", "2"},
      {"fr", "many", "1000000, 2000000, 3000000, ..."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PluralRules(c.language).examples(*pluralCategoryIndex(c.category)), c.examples)
        << c.language << " " << c.category;
  }
}

// A category's condition as ICU's data states it, without CLDR's samples or
// the spaces around them; a locale without rules of its own has its
// parent's; "other" and a category the language lacks have none.
TEST(PluralRules, ConditionsAreCldrsWithoutTheirSamples) {
  const struct {
    const char* language;
    const char* category;
    // Brazilian Portuguese takes the rule of its parent "pt", where 0 and 1 are both "one";
    // European Portuguese has its own, where 0 is "other". Swapping the two rows' conditions would
    // therefore change the form chosen for 0.
    const char* condition;
  } cases[] = {
      {"en", "one", "i = 1 and v = 0"},
      {"pl", "few", "v = 0 and i % 10 = 2..4 and i % 100 != 12..14"},
      {"pt-BR", "one", "i = 0..1"},
      {"pt-PT", "one", "i = 1 and v = 0"},
      {"en", "other", ""},
      {"ja", "one", ""},
      {"zgh", "other", ""},
  };
  for (const auto& c : cases) {
    // The language and category are added to the message because several rows expect the same
    // text, which alone would not tell which one failed.
    EXPECT_EQ(PluralRules(c.language).condition(*pluralCategoryIndex(c.category)), c.condition)
        << c.language << " " << c.category;
  }
}

}  // namespace
}  // namespace orv::tools
