// The runtime as a host sees it: plural forms by each language's CLDR rules,
// the chain of languages, and its registration with the framework. Only the
// shared libraries' exported surface; ICU directly, as the reference.
#include "orv/resource/localization/LanguageChain.h"
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"
#include "orv/resource/localization/Plural.h"
#include "orv/resource/localization/Runtime.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv::resource::localization {
namespace {

using details::getInstance;
using details::localizationLanguagesCallback;
using details::localizationLanguagesCallbackSet;
using details::localizationPathCallbackSet;

// A .localize file of `entries`, {Id, text}, in that order.
std::string localize(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization><Entries>\n";
  // Ids and texts go into the XML unescaped, so a caller may pass markup, as one test does with an
  // empty CDATA section, and must itself avoid stray "&" or "<". A repeated Id is written twice,
  // which the duplicate test relies on.
  for (const auto& [id, text] : entries) {
    xml += "  <String Id=\"" + id + "\">" + text + "</String>\n";
  }
  return xml + "</Entries></Localization>\n";
}

// Every form of message `base`, each text the category's own name.
std::vector<std::pair<std::string, std::string>> allForms(const std::string& base) {
  // Because each text is its own category's name, the answer of a plural lookup can be compared
  // directly with the keyword ICU returns. All six forms are present, so a lookup does not land on
  // "other" merely because a form is absent.
  std::vector<std::pair<std::string, std::string>> forms;
  for (const char* category : {"zero", "one", "two", "few", "many", "other"}) {
    forms.emplace_back(base + "#" + category, category);
  }
  return forms;
}

// A number as the table writes it: "21", "-3", "1.50" (a decimal showing
// its digits after the point).
PluralNumber numberOf(const std::string& text) {
  if (const std::size_t point = text.find('.'); point != std::string::npos) {
    // The digit count comes from the text, since the double has lost it: "1.50" has its point at 1
    // and size 4, so 4 - 1 - 1 = 2 digits. "-1.5" also leaves here, before the sign is looked at.
    return PluralNumber(std::stod(text), static_cast<int>(text.size() - point - 1));
  }
  // Two parsers are needed to cover both ends of the range: stoll reaches -9223372036854775808,
  // while 18446744073709551615 fits only the unsigned one. stoull would accept a minus sign too,
  // but wrap the value round.
  if (text.starts_with('-')) return PluralNumber(std::stoll(text));
  return PluralNumber(std::stoull(text));
}

// ICU's answer for the number as written, visible decimals kept.
std::string icuSelect(const std::string& tag, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  const std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
  const std::size_t point = text.find('.');
  const int digits = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  // ICU gets the decimal as text, so large integers are not rounded through a double. The fixed
  // fraction keeps trailing zeros: "1.50" is selected with two visible digits, where a plain 1.5
  // would have one, and Latvian, for instance, tells such numbers apart.
  const icu::number::FormattedNumber formatted =
      icu::number::NumberFormatter::withLocale(locale)
          .precision(icu::number::Precision::fixedFraction(digits))
          .formatDecimal(text.c_str(), status);
  std::string category;
  rules->select(formatted, status).toUTF8String(category);
  EXPECT_TRUE(U_SUCCESS(status)) << tag << " " << text << ": " << u_errorName(status);
  return category;
}

// The numbers every language is tried with: every integer to 220, then the
// edges of the runtime's tables of integers and of 32 and 64 bits,
// CLDR's millions (French "many"), negatives, and decimals with and without
// visible zeros.
std::vector<std::string> numbersTried() {
  std::vector<std::string> numbers;
  for (int n = 0; n <= 220; ++n) numbers.push_back(std::to_string(n));
  std::istringstream more(
      "1000 1001 1011 1021 1022 1023 1024 1025 1101 16383 16384 16385 16401 16402 100000 "
      "1000000 1000001 2000000 2147483647 2147483648 3000000021 1000000000000 "
      "9007199254740993 9223372036854775807 18446744073709551615 -1 -2 -21 "
      "-9223372036854775808 0.0 0.1 0.5 1.0 1.1 1.5 1.50 2.0 2.5 3.0 5.5 10.0 11.1 21.1 "
      "22.2 0.01 0.11 1.01 1.10 3.75 1.000 1000000.0 -1.5 0.000001");
  for (std::string n; more >> n;) numbers.push_back(n);
  // Decimals of one to three digits, within the runtime's tables of them
  // and beyond.
  for (int tenths = 0; tenths <= 260; ++tenths) {
    // The text is put together from integers, so no floating-point printing can alter it: 215
    // gives "21" + "." + "5".
    numbers.push_back(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
  }
  for (const char* n : {"0.00",  "0.01",  "0.10",  "0.11",  "0.21",   "1.00",  "1.01",
                        "2.11",  "10.23", "10.24", "0.000", "0.001",  "0.011", "0.101",
                        "1.023", "1.024", "102.3", "102.4", "1000.5", "0.0001"}) {
    numbers.emplace_back(n);
  }
  return numbers;
}

class RuntimeTest : public testing::Test {
 protected:
  // The registration is shared by the whole process, so each test has to leave it empty; several
  // tests start by expecting no provider. Clearing the callbacks does not drop a chain already
  // installed, hence the separate reset. The body runs before the member root is destroyed, so the
  // provider is released before its folders are deleted.
  ~RuntimeTest() override {
    localizationLanguagesCallbackSet({});
    localizationPathCallbackSet({});
    getInstance(false).reset();
  }

  // A folder of `root` named `name`, holding `file` with `entries`.
  std::filesystem::path folder(const std::string& name, const std::string& file,
                               const std::vector<std::pair<std::string, std::string>>& entries) {
    // The write creates the language folder when needed and replaces an existing file, so a second
    // call with the same names edits the fixture. The folder is returned, not the file, because
    // that is what a chain is built from, and its last name serves as the language tag.
    root.write(std::filesystem::path(name) / (file + ".localize"), localize(entries));
    return root.path() / name;
  }

  test::TempDir root;
};

TEST_F(RuntimeTest, PluralFormsFollowIcuSelectInEachLanguage) {
  const test::ReportRecorder recorder;
  for (const char* tag : {"pl", "ru", "ar", "ja", "fr", "cy", "pt-BR", "en", "lv", "he", "sl"}) {
    // The chain is built outside the loop of rounds, so that round 1 meets what round 0 left in
    // it. Built inside, both rounds would test a first answer.
    const LanguageChain chain({folder(tag, "Numbers", allForms("N"))});
    // Twice: the second answer of a decimal comes from what the first filed.
    for (int round = 0; round < 2; ++round) {
      for (const std::string& number : numbersTried()) {
        // Both sides start from the same text, one through PluralNumber and the chain, the other
        // through ICU's formatter, so a difference in digits or in rules shows up as a different
        // category name.
        EXPECT_EQ(chain.getPluralString("Numbers", "N", numberOf(number)), icuSelect(tag, number))
            << tag << " " << number << " round " << round;
      }
    }
  }
  EXPECT_TRUE(recorder.reports().empty());  // every folder exists, every tag has rules
}

TEST_F(RuntimeTest, PluralFormsOfKnownNumbers) {
  // Checked by hand against CLDR's rules, so that a fault shared with the
  // reference above shows here.
  struct Case {
    const char* tag;
    // Integers convert to this type implicitly, so they stand bare in the table; a decimal has to
    // name its digits.
    PluralNumber n;
    const char* form;
  };
  // Many cases turn on remainders. Polish 22 is "few" since 22 % 10 = 2 and 22 % 100 is outside 12
  // to 14; Russian 11 is "many" although it ends in 1; Arabic 103 leaves 3 after the hundreds,
  // "few", and 111 leaves 11, "many".
  const Case cases[] = {
      {"en", 1, "one"},
      {"en", 0, "other"},
      {"en", PluralNumber(1.0, 1), "other"},  // "1.0 files"
      {"en", PluralNumber(0.6, 0), "one"},    // shown as "1"
      {"en", -1, "one"},
      {"fr", 0, "one"},
      {"fr", PluralNumber(1.5, 1), "one"},
      {"fr", 2, "other"},
      {"fr", 1000000, "many"},
      {"fr", PluralNumber(1000000.0, 1), "other"},
      {"pl", 22, "few"},
      {"pl", 25, "many"},
      {"pl", 1022, "few"},
      {"pl", PluralNumber(1.5, 1), "other"},
      {"ru", 21, "one"},
      {"ru", 11, "many"},
      {"ru", PluralNumber(1.5, 1), "other"},
      {"ar", 0, "zero"},
      {"ar", 2, "two"},
      {"ar", 103, "few"},
      {"ar", 111, "many"},
      {"cy", 3, "few"},
      {"cy", 6, "many"},
      {"ja", 1, "other"},
      {"pt-BR", 0, "one"},
      {"pt-BR", PluralNumber(1.5, 1), "one"},
      {"pt-PT", 0, "other"},  // European Portuguese: 0 is plural
      {"lv", PluralNumber(0.1, 1), "one"},
      {"lv", PluralNumber(0.1, 2), "other"},   // "0.10": f = 10
      {"lv", PluralNumber(0.14, 1), "one"},    // shown as "0.1"
      {"lv", PluralNumber(0.16, 1), "other"},  // shown as "0.2"
  };
  for (const Case& c : cases) {
    // A tag that occurs in several cases has its file rewritten with the same content, and each
    // case gets a new chain, so no answer depends on the case before it.
    const LanguageChain chain({folder(c.tag, "Numbers", allForms("N"))});
    EXPECT_EQ(chain.getPluralString("Numbers", "N", c.n), c.form) << c.tag;
  }
}

TEST_F(RuntimeTest, DecimalsTakeTheFormOfTheDigitsPrintfShows) {
  // Latvian's forms turn on the last digits shown ("0.1" one, "0.2" other,
  // "0.10" other), English's on "1" alone: a digit rounded otherwise than
  // printf rounds it shows. Halves that are exact go to the even digit
  // (0.5 shows as "0", 0.25 as "0.2"); most others are not what they seem
  // (0.15 is 0.1499..., shown as "0.1").
  std::mt19937_64 random(19);
  std::vector<std::pair<double, int>> numbers = {
      {0.5, 0},    {1.5, 0},    {2.5, 0},    {0.05, 1},   {0.15, 1},  {0.25, 1},   {0.35, 1},
      {0.45, 1},   {1.05, 1},   {2.675, 2},  {0.125, 2},  {0.375, 2}, {1.0005, 3}, {0.9995, 3},
      {102.35, 1}, {1023.5, 0}, {1024.5, 0}, {0.9999, 3}, {102.35, 2}};
  for (int i = 0; i < 1500; ++i) {
    // The generator has a fixed seed and is reduced with % instead of a standard distribution,
    // whose results may differ between libraries. A failing number therefore comes back on the
    // next run and on another platform.
    const int digits = static_cast<int>(random() % 4);
    // Often on a half of the last digit shown, where rounding decides.
    const double scale = digits == 0 ? 1 : digits == 1 ? 10 : digits == 2 ? 100 : 1000;
    double value = static_cast<double>(random() % 1100) / scale;
    // With digits = 2 and a draw of 537 the value is 5.37, and half a hundredth more makes 5.375,
    // just where printf has to choose between 5.37 and 5.38. The odd rounds keep values that need
    // no such choice.
    if (i % 2 == 0) value += 0.5 / scale;
    numbers.emplace_back(value, digits);
  }
  for (const char* tag : {"lv", "en"}) {
    const LanguageChain chain({folder(tag, "Numbers", allForms("N"))});
    for (const auto& [value, digits] : numbers) {
      // The largest value here is 1099.5 and at most three decimals are printed, so 64 bytes hold
      // the text with room to spare.
      char shown[64];
      std::snprintf(shown, sizeof shown, "%.*f", digits, value);
      // The chain gets the unrounded value and the digit count, ICU the text printf has already
      // rounded. For 0.05 with one digit the stored double lies slightly above the half, so the
      // text is "0.1", and Latvian must answer "one" on both sides.
      EXPECT_EQ(chain.getPluralString("Numbers", "N", PluralNumber(value, digits)),
                icuSelect(tag, shown))
          << tag << " " << shown << " from " << value;
    }
  }
}

TEST_F(RuntimeTest, NumbersKeepTheirVisibleDecimals) {
  // These hold at compile time: integers convert silently, while a bare floating-point value or a
  // bool is refused even in an explicit construction.
  static_assert(std::is_convertible_v<int, PluralNumber>);
  static_assert(std::is_convertible_v<std::size_t, PluralNumber>);
  static_assert(!std::is_constructible_v<PluralNumber, double>);  // how many digits does it show?
  static_assert(!std::is_constructible_v<PluralNumber, float>);
  static_assert(!std::is_constructible_v<PluralNumber, bool>);
  // The magnitude of the smallest 64-bit integer is one more than the largest positive one, so it
  // has to be unsigned; negating the signed value would overflow.
  EXPECT_EQ(PluralNumber(std::numeric_limits<std::int64_t>::min()).magnitude(),
            std::uint64_t{1} << 63);
  EXPECT_EQ(PluralNumber(1.5, 2).fractionDigits(), 2);
  // Both ends of the range are inclusive: 0 digits and kMaxFractionDigits digits are accepted
  // elsewhere in these tests, and one step beyond either end throws.
  EXPECT_THROW(PluralNumber(1.5, -1), std::out_of_range);
  EXPECT_THROW(PluralNumber(1.5, PluralNumber::kMaxFractionDigits + 1), std::out_of_range);
  const LanguageChain chain({folder("en", "Numbers", allForms("N"))});
  EXPECT_EQ(
      chain.getPluralString("Numbers", "N", PluralNumber(1.0, PluralNumber::kMaxFractionDigits)),
      "other");
  // Written out, this number has 301 digits before the point and 20 after it, 322 characters with
  // the point. It must get an answer without any limit on the length of the text being overrun.
  EXPECT_EQ(chain.getPluralString("Numbers", "N", PluralNumber(1e300, 20)), "other");
  // NaN and infinity have no digits for a plural rule to look at; they must answer "other" and not
  // throw.
  EXPECT_EQ(chain.getPluralString("Numbers", "N",
                                  PluralNumber(std::numeric_limits<double>::quiet_NaN(), 1)),
            "other");
  EXPECT_EQ(chain.getPluralString("Numbers", "N",
                                  PluralNumber(std::numeric_limits<double>::infinity(), 0)),
            "other");
}

TEST_F(RuntimeTest, MissingFormsFallBackToOtherThenTheCallerThenTheKey) {
  const LanguageChain chain(
      {folder("pl", "Files", {{"Files#one", "plik"}, {"Files#other", "pliki"}})});
  // In Polish 1 is "one", 3 is "few" and 5 is "many". The file has the first of these and "other",
  // so the next two lookups have to take the second step of the fallback.
  EXPECT_EQ(chain.getPluralString("Files", "Files", 1), "plik");
  EXPECT_EQ(chain.getPluralString("Files", "Files", 3), "pliki");  // few, absent
  EXPECT_EQ(chain.getPluralString("Files", "Files", 5), "pliki");  // many, absent
  // Neither "Gone#many" nor "Gone#other" exists, so two keys fail before the fallback is used. The
  // count shows that it runs once for the lookup and not once for each key.
  int calls = 0;
  EXPECT_EQ(chain.getPluralString("Files", "Gone", 5,
                                  [&] {
                                    ++calls;
                                    return std::string("?");
                                  }),
            "?");
  EXPECT_EQ(calls, 1);
  // Without a fallback the returned key carries the category of the number, not "other", even
  // though "other" was tried last. A missing file, below, answers in the same way as a missing
  // message.
  EXPECT_EQ(chain.getPluralString("Files", "Gone", 5), "Gone#many");
  EXPECT_EQ(chain.getPluralString("Files", "Gone", 1), "Gone#one");
  EXPECT_EQ(chain.getPluralString("NoSuchFile", "Files", 2), "Files#few");
  // A long message name takes the same way as a short one.
  const std::string longBase(300, 'x');
  EXPECT_EQ(chain.getPluralString("Files", longBase, 2), longBase + "#few");
  // No language at all: the root rules.
  const LanguageChain empty({});
  // With no language to supply rules, 1 takes "other" here, where English would say "one".
  EXPECT_EQ(empty.getPluralString("Files", "Files", 1), "Files#other");
  EXPECT_FALSE(empty.hasString("Files", "Files#one"));
}

TEST_F(RuntimeTest, ChainAnswersFromTheFirstLanguageThatHasTheId) {
  const LanguageChain chain({
      folder("pt-BR", "Dialogs", {{"A", "a pt-BR"}, {"Empty", "<![CDATA[]]>"}}),
      folder("pt", "Dialogs", {{"A", "a pt"}, {"B", "b pt"}, {"Empty", "not empty"}}),
      folder("en", "Dialogs", {{"A", "a en"}, {"B", "b en"}, {"C", "c en"}}),
  });
  // The file is added after the chain was built and before any lookup, which works because the
  // constructor does not read the folders.
  root.write("en/Menu.localize", localize({{"File", "File"}}));  // only English has it
  EXPECT_EQ(chain.getString("Dialogs", "A"), "a pt-BR");
  EXPECT_EQ(chain.getString("Dialogs", "B"), "b pt");
  EXPECT_EQ(chain.getString("Dialogs", "C"), "c en");
  EXPECT_EQ(chain.getString("Dialogs", "Empty"), "");  // a present empty text answers
  EXPECT_EQ(chain.getString("Menu", "File"), "File");
  EXPECT_EQ(chain.getString("Dialogs", "D", [] { return std::string("?"); }), "?");
  EXPECT_EQ(chain.getString("Dialogs", "D"), "D");
  EXPECT_TRUE(chain.hasString("Dialogs", "C"));
  EXPECT_FALSE(chain.hasString("Dialogs", "D"));
  EXPECT_EQ(chain.tags(), (std::vector<std::string>{"pt-BR", "pt", "en"}));
  // Names that cannot be paths raise, as for a single folder.
  EXPECT_THROW(chain.getString("Dia\xff", "A"), std::system_error);
}

TEST_F(RuntimeTest, ChainReadsEachFileOnceAndOnlyWhenALookupReachesIt) {
  const std::filesystem::path de = folder("de", "Dialogs", {{"Ok", "OK de"}});
  // The English folder exists but is still empty. Had the first lookup gone on to English, the
  // file's absence would have been noted, and the "Help" lookup further down would fail.
  std::filesystem::create_directory(root.path() / "en");
  const LanguageChain chain({de, root.path() / "en"});
  EXPECT_EQ(chain.getString("Dialogs", "Ok"), "OK de");
  // English was not read for that: its file, written now, answers.
  folder("en", "Dialogs", {{"Ok", "OK en"}, {"Help", "Help en"}});
  EXPECT_EQ(chain.getString("Dialogs", "Help"), "Help en");
  // Both are now read, once: later edits are not seen.
  folder("de", "Dialogs", {{"Ok", "changed"}, {"Help", "Hilfe"}});
  folder("en", "Dialogs", {{"Help", "changed"}});
  EXPECT_EQ(chain.getString("Dialogs", "Ok"), "OK de");
  // The German file now contains "Hilfe", which would win over English if it were read again. The
  // English answer shows that an id found absent in a loaded file stays absent for this chain.
  EXPECT_EQ(chain.getString("Dialogs", "Help"), "Help en");
}

TEST_F(RuntimeTest, PluralLookupsFallBackLanguageByLanguage) {
  // Each language is asked for its own category of the number and then for its own "other" before
  // the next language is tried. For "Only" and 1, Polish has neither "one" nor "other", so English
  // answers "en one".
  const LanguageChain chain({
      folder("pl", "Files", {{"Files#other", "pliki"}, {"Only#few", "pl few"}}),
      folder("en", "Files",
             {{"Files#one", "file"},
              {"Gone#one", "gone"},
              {"Gone#other", "gones"},
              {"Only#one", "en one"}}),
  });
  // Polish has the message: its own #other answers before English's #one.
  EXPECT_EQ(chain.getPluralString("Files", "Files", 1), "pliki");
  // Polish lacks it: English answers with English's category of the number.
  EXPECT_EQ(chain.getPluralString("Files", "Gone", 1), "gone");
  EXPECT_EQ(chain.getPluralString("Files", "Gone", 5), "gones");  // Polish many, English other
  EXPECT_EQ(chain.getPluralString("Files", "Only", 2), "pl few");
  EXPECT_EQ(chain.getPluralString("Files", "Only", 1), "en one");
  EXPECT_EQ(chain.getPluralString("Files", "Only", 5), "Only#many");  // Polish's key, first asked
}

TEST_F(RuntimeTest, LanguageComesFromTheFolderNameOrIsGiven) {
  const std::filesystem::path polski =
      folder("polski", "Files", {{"Files#many", "plików"}, {"Files#other", "other"}});
  folder("pt_BR", "Files", {{"Files#one", "arquivo"}, {"Files#other", "arquivos"}});
  // The name "polski" is no language tag, so the tag is given beside the folder. The second path
  // ends in a separator, which leaves std::filesystem an empty last component; the tag must still
  // come out as "pt_BR", underscore kept.
  const LanguageChain chain({Language(polski, "pl"), Language(root.path() / "pt_BR" / "")});
  EXPECT_EQ(chain.tags(), (std::vector<std::string>{"pl", "pt_BR"}));
  EXPECT_EQ(chain.getPluralString("Files", "Files", 5), "plików");
  // In the chain above Polish answers first, so Portuguese needs a chain of its own for its rules
  // to show.
  const LanguageChain portuguese({Language(root.path() / "pt_BR" / "")});
  EXPECT_EQ(portuguese.getPluralString("Files", "Files", 0), "arquivo");  // Brazilian 0 is one
}

TEST_F(RuntimeTest, MissingFolderIsReportedOnceAndAnswersAsEmpty) {
  const test::ReportRecorder recorder;
  const std::filesystem::path en = folder("en", "Dialogs", {{"Ok", "OK"}});
  // A regular file takes the place of the folder, to reach the second kind of report as well as
  // that for a folder that does not exist.
  root.write("fr", "a file where a folder should be");
  const LanguageChain chain({root.path() / "pt-BR", root.path() / "fr", en});
  EXPECT_TRUE(recorder.reports().empty());  // nothing is touched before a lookup
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    // Two threads ask for strings and two for plurals, 200 lookups in all, so that both kinds
    // compete to be the first to find the bad folders.
    threads.emplace_back([&chain, t] {
      for (int i = 0; i < 50; ++i) {
        if (t % 2 == 0) {
          EXPECT_EQ(chain.getString("Dialogs", "Ok"), "OK");
        } else {
          // No folder has this message, so the key comes back with the category of the first
          // language, whose folder is missing but whose tag still supplies rules. Brazilian
          // Portuguese counts 0 and 1 as "one"; i stays below 50, far from the millions that take
          // "many".
          EXPECT_EQ(chain.getPluralString("Dialogs", "Files", i),
                    i <= 1 ? "Files#one" : "Files#other");  // pt-BR's keys
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<test::Report> reports = recorder.reports();
  // The assertion stops the test here if the count is wrong, since the lines below index the list.
  // The reports are expected in chain order, pt-BR before fr, whichever thread got there first.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message, "Folder \"" + (root.path() / "pt-BR").string() +
                                    "\" of language \"pt-BR\" does not exist");
  EXPECT_EQ(reports[1].message,
            "Folder \"" + (root.path() / "fr").string() + "\" of language \"fr\" is not a folder");
  // A chain built again (a language switch) says so again, once.
  const LanguageChain again({root.path() / "pt-BR", en});
  EXPECT_EQ(again.getString("Dialogs", "Ok"), "OK");
  EXPECT_EQ(again.getString("Dialogs", "Ok"), "OK");
  // The recorder keeps its list across both chains: two reports from the first and one from the
  // second.
  EXPECT_EQ(recorder.reports().size(), 3u);
}

TEST_F(RuntimeTest, TagWithoutPluralRulesIsReportedOnceAndTakesOther) {
  const test::ReportRecorder recorder;
  const LanguageChain chain(
      {folder("Deutsch", "Files", {{"Files#one", "Datei"}, {"Files#other", "Dateien"}})});
  // The file does have "Files#one", and German would use it for 1. "Dateien" shows that the folder
  // name is taken as the tag as it stands and gets no German rules.
  EXPECT_EQ(chain.getPluralString("Files", "Files", 1), "Dateien");
  EXPECT_EQ(chain.getPluralString("Files", "Files", 1), "Dateien");
  const std::vector<test::Report> reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(
      reports[0].message,
      "Language \"Deutsch\" has no plural rules in ICU; every number takes the form \"other\"");
}

TEST_F(RuntimeTest, NothingIsReportedWhileReportingIsOff) {
  const test::ReportRecorder recorder(false);
  const LanguageChain chain({root.path() / "missing", Language(root.path(), "xx-unknown")});
  EXPECT_EQ(chain.getString("Dialogs", "Ok"), "Ok");
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_F(RuntimeTest, ReportHandlerMayLookUpInTheChain) {
  const std::filesystem::path en = folder("en", "Dialogs", {{"Ok", "OK"}});
  const LanguageChain chain({root.path() / "de", en});
  std::vector<std::string> seen;
  const test::ReportRecorder recorder;
  // This handler replaces the recorder's own, which then collects nothing; the recorder is still
  // needed to switch reporting on and to restore it at the end.
  const assert::Assert::Handler previous =
      assert::Assert::setHandler([&](const assert::AssertInfo&) {
        seen.push_back(chain.getString("Dialogs", "Ok"));
        seen.push_back(chain.getPluralString("Dialogs", "Files", 2));
      });
  // The handler runs inside the lookup that raised the report. If the chain held a lock at that
  // moment, the nested lookups would wait for ever, so the work runs under a time limit that ends
  // the process.
  test::finishesWithin(std::chrono::seconds(60), "a report handler that looks up",
                       [&] { EXPECT_EQ(chain.getString("Dialogs", "Ok"), "OK"); });
  assert::Assert::setHandler(previous);
  // One report was made, for the missing German folder. The nested lookups passed over it to the
  // English text, and took the category of 2 from German, the first language.
  EXPECT_EQ(seen, (std::vector<std::string>{"OK", "Files#other"}));
}

TEST_F(RuntimeTest, HandlerInsideALoadRaisesOnlyForTheLanguageThatLoads) {
  const std::filesystem::path de = folder("de", "Dialogs", {{"Ok", "OK de"}});
  const std::filesystem::path en =
      folder("en", "Dialogs", {{"Twice", "first"}, {"Twice", "second"}, {"Help", "Help"}});
  const LanguageChain chain({de, en});
  // This loads German and leaves English unread. The later lookup of "Twice" then makes English
  // load, and its repeated id raises the report in the middle of that load.
  EXPECT_EQ(chain.getString("Dialogs", "Ok"), "OK de");  // German loaded before
  std::vector<std::string> seen;
  const test::ReportRecorder recorder;
  const assert::Assert::Handler previous =
      assert::Assert::setHandler([&](const assert::AssertInfo&) {
        seen.push_back(chain.getString("Dialogs", "Ok"));  // German answers
        try {
          seen.push_back(chain.getString("Dialogs", "Help"));  // reaches English, loading
        } catch (const std::system_error& error) {
          // The thread is still inside the English load when it asks for an English text, so
          // waiting for that load would mean waiting for itself. The chain raises this error
          // instead, while the German lookup above is not affected.
          seen.push_back(error.code() == std::errc::resource_deadlock_would_occur ? "deadlock"
                                                                                  : "other error");
        }
      });
  test::finishesWithin(std::chrono::seconds(60), "a duplicate handler that looks up",
                       [&] { EXPECT_EQ(chain.getString("Dialogs", "Twice"), "first"); });
  assert::Assert::setHandler(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"OK de", "deadlock"}));
}

TEST_F(RuntimeTest, FallbackMayCallTheChainAndTheFramework) {
  const LanguageChain chain({folder("en", "Dialogs", {{"Ok", "OK"}})});
  // The fallback joins "OK" from the chain with "Y", the key the framework returns while no
  // provider is registered. It must therefore run where a nested lookup is allowed.
  EXPECT_EQ(
      chain.getPluralString("Dialogs", "Gone", 2,
                            [&] { return chain.getString("Dialogs", "Ok") + getString("X", "Y"); }),
      "OKY");
}

TEST_F(RuntimeTest, RegistrationInstallsAChainForTheFramework) {
  const std::filesystem::path de =
      folder("de", "Dialogs", {{"Ok", "OK"}, {"Files#one", "Datei"}, {"Files#other", "Dateien"}});
  const std::filesystem::path en =
      folder("en", "Dialogs", {{"Ok", "OK en"}, {"About", "About"}, {"Items#one", "item"}});
  EXPECT_FALSE(localizationLanguagesCallback());
  // The folders are captured by value, so the callback can be run at any later time without
  // depending on this function's variables.
  localizationLanguagesCallbackSet([de, en] { return std::vector<Language>{de, en}; });
  EXPECT_EQ(localizationLanguagesCallback()().size(), 2u);
  EXPECT_EQ(getString("Dialogs", "Ok"), "OK");
  EXPECT_EQ(getString("Dialogs", "About"), "About");
  EXPECT_TRUE(hasString("Dialogs", "About"));
  EXPECT_EQ(getPluralString("Dialogs", "Files", 1), "Datei");
  EXPECT_EQ(getPluralString("Dialogs", "Files", PluralNumber(1.0, 1)), "Dateien");
  // German has no "Items", so the framework's lookup goes on to English, which shows that the
  // whole chain was installed and not just its first folder.
  EXPECT_EQ(getPluralString("Dialogs", "Items", 1), "item");
  EXPECT_EQ(getPluralString("Dialogs", "Gone", 1), "Gone#one");
  EXPECT_NE(dynamic_cast<const LanguageChain*>(instance().get()), nullptr);
  // An empty callback empties the framework's init slot; the chain stays.
  localizationLanguagesCallbackSet({});
  EXPECT_FALSE(details::localizationInitCallback());
  EXPECT_EQ(getString("Dialogs", "About"), "About");
}

TEST_F(RuntimeTest, PluralWithoutAChainTakesTheRootRules) {
  // No provider: the fallback, then the key of "other".
  EXPECT_EQ(getPluralString("Dialogs", "Files", 1), "Files#other");
  EXPECT_EQ(getPluralString("Dialogs", "Files", 1, [] { return std::string("?"); }), "?");
  // A single-folder provider has no language: it is asked for #other.
  const std::filesystem::path de =
      folder("de", "Dialogs", {{"Files#one", "Datei"}, {"Files#other", "Dateien"}});
  // The return type has to be written out: deduced, it would be a plain path, and the caller would
  // get a copy instead of a reference to the path the lambda holds.
  localizationPathCallbackSet([de]() -> const std::filesystem::path& { return de; });
  EXPECT_EQ(getPluralString("Dialogs", "Files", 1), "Dateien");
  EXPECT_EQ(getPluralString("Dialogs", "Gone", 1), "Gone#other");
}

TEST_F(RuntimeTest, LookupsFromTheLanguagesCallbackAnswerAsWithoutAProvider) {
  const std::filesystem::path de = folder("de", "Dialogs", {{"Ok", "OK"}, {"Files#one", "Datei"}});
  std::vector<std::string> seen;
  // These lookups run while the chain is still being made, so no provider can answer them: the key
  // and the root form come back, although the German file has both texts. They must neither wait
  // for the chain nor start another one.
  localizationLanguagesCallbackSet([&] {
    seen.push_back(getString("Dialogs", "Ok"));
    seen.push_back(getPluralString("Dialogs", "Files", 1));
    return std::vector<Language>{de};
  });
  EXPECT_EQ(getPluralString("Dialogs", "Files", 1), "Datei");
  // Two entries and no more show that the nested lookups did not call the callback again.
  EXPECT_EQ(seen, (std::vector<std::string>{"Ok", "Files#other"}));
}

TEST_F(RuntimeTest, SwitchingLanguageWhileChainAndPluralLookupsRun) {
  const std::filesystem::path de = folder(
      "de", "Dialogs", {{"Ok", "OK de"}, {"Files#one", "Datei"}, {"Files#other", "Dateien"}});
  const std::filesystem::path pl = folder(
      "pl", "Dialogs",
      {{"Ok", "OK pl"}, {"Files#one", "plik"}, {"Files#few", "pliki"}, {"Files#many", "plików"}});
  const std::filesystem::path en = folder(
      "en", "Dialogs", {{"About", "About"}, {"Items#one", "item"}, {"Items#other", "items"}});
  // The host's own record of its chain, read by its languages callback.
  std::mutex languageMutex;
  std::vector<Language> languages{de, en};
  localizationLanguagesCallbackSet([&] {
    const std::lock_guard lock(languageMutex);
    return languages;
  });
  // The first chain is built and checked before the readers start, so none of them can meet a
  // state without a provider, whose bare keys would count as wrong.
  EXPECT_EQ(getString("Dialogs", "Ok"), "OK de");
  std::atomic<bool> stop{false};
  std::atomic<long> lookups{0};
  std::atomic<long> wrong{0};
  std::vector<std::thread> readers;
  readers.reserve(6);
  for (int t = 0; t < 6; ++t) {
    readers.emplace_back([&, t] {
      for (long i = 0; !stop; ++i) {
        bool right = true;
        // Six threads over three cases give two readers for each kind of lookup. A reader cannot
        // know which chain is current, so where the languages differ, it accepts the answer of
        // either.
        switch (t % 3) {
          case 0: {
            const std::string ok = getString("Dialogs", "Ok");
            right = ok == "OK de" || ok == "OK pl";
            right = right && getString("Dialogs", "About") == "About";  // English, both chains
            break;
          }
          case 1: {
            // For 5 German gives "Dateien" through "other" and Polish "plików" through "many". A
            // category from one chain used on the texts of the other would return a bare key,
            // which matches neither.
            const std::string files = getPluralString("Dialogs", "Files", 5);
            right = files == "Dateien" || files == "plików";
            break;
          }
          default:
            // "Items" exists in English alone, which stands second in both chains, so the answer
            // must stay the same through every switch.
            right = getPluralString("Dialogs", "Items", i % 2) == (i % 2 == 1 ? "item" : "items");
            break;
        }
        if (!right) ++wrong;
        ++lookups;
      }
    });
  }
  for (int i = 1; i <= 300; ++i) {
    const bool toPolish = i % 2 == 1;
    {
      // The lock has to end with this block, before reinitialise: the languages callback takes the
      // same mutex, which is not recursive.
      const std::lock_guard lock(languageMutex);
      languages = {toPolish ? pl : de, en};
    }
    (void)reinitialise();
    // After reinitialise this thread must see the new chain at once, so here one answer is right:
    // for 2, "pliki" by the Polish "few", or "Dateien" by the German "other".
    if (getPluralString("Dialogs", "Files", 2) != (toPolish ? "pliki" : "Dateien")) ++wrong;
  }
  stop = true;
  // The readers use the counters and the stop flag by reference, so they have to be joined before
  // the totals are read and before these variables go.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  // Without this check the test would also pass if no reader had completed a single lookup.
  EXPECT_GT(lookups, 0);
}

}  // namespace
}  // namespace orv::resource::localization
