// orv-localize compare: a fixture tree of three languages (English, the
// reference; Japanese, one plural form; Russian, four), bad input, the JSON
// schema, the status page in a real browser, and the shared corpus.
#include "common/Failure.h"
#include "compare/Compare.h"
#include "compare/CompareCommand.h"
#include "compare/CompareReport.h"

#include "TestSupport.h"

#include "orv/format/localization/XmlDocument.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A macro set by the build names the fixture tree. The tests only read it. A test that has to
// write files or change a tree does so in a test::TempDir of its own.
const fs::path kFixtures = ORV_COMPARE_FIXTURES;

// One report as the tests name it: language, kind, file (relative to the
// root), line, Id.
using Row = std::tuple<std::string, std::string, std::string, long, std::string>;

// Flattens a comparison into rows, language by language: first the problems of the language as a
// whole, then those of its files in the order of the files. Most tests compare the result as a
// vector, so the order of the reports is checked along with their content. Problems of the
// reference itself are not included; a test that expects some looks at referenceProblems.
std::vector<Row> rowsOf(const Comparison& comparison) {
  std::vector<Row> rows;
  const auto add = [&](const std::string& language, const ComparedProblem& p) {
    // The path is taken relative to the root and written with forward slashes, so the expected
    // rows hold wherever the tree lies and on Windows too. A problem without an Id, such as a
    // missing file, gets an empty string.
    rows.emplace_back(language, kindName(p.problem.kind),
                      p.path.lexically_relative(comparison.root).generic_string(), p.problem.line,
                      p.problem.id.value_or(""));
  };
  for (const LanguageComparison& language : comparison.languages) {
    for (const ComparedProblem& p : language.problems) add(language.language, p);
    for (const FileComparison& file : language.files) {
      for (const ComparedProblem& p : file.problems) add(language.language, p);
    }
  }
  return rows;
}

// The rows are ordered as rowsOf yields them, and the first five are the Japanese ones.
// IdenticalTextsOnRequest takes exactly those five by their position, so a Japanese row added or
// removed here changes the count there as well.
const std::vector<Row> kFixtureRows = {
    {"ja", "extra-plural-form", "ja/Dialogs.localize", 9, "Articles#one"},
    {"ja", "placeholder", "ja/Dialogs.localize", 11, "Edits#other"},
    {"ja", "extra-entry", "ja/Dialogs.localize", 12, "Stale"},
    {"ja", "extra-file", "ja/Extra.localize", 0, ""},
    {"ja", "missing-file", "ja/Menu.localize", 0, ""},
    // A missing Id points at the reference's line.
    {"ru", "missing-entry", "en/Dialogs.localize", 5, "Cancel"},
    {"ru", "placeholder", "ru/Dialogs.localize", 5, "Greeting"},
    {"ru", "placeholder", "ru/Dialogs.localize", 6, "Saved"},
    {"ru", "plural-count", "ru/Dialogs.localize", 8, "Articles#one"},
    // A lacking form names the Id to add.
    {"ru", "missing-plural-form", "ru/Dialogs.localize", 8, "Articles#many"},
    {"ru", "missing-entry", "en/Dialogs.localize", 11, "Edits#one"},
    {"ru", "missing-file", "ru/sub/Help.localize", 0, ""},
};

// The kinds reported as errors when no severity is set by an option. The fixture test and the
// schema check both ask this set, so a new kind of error has to be entered here before either
// accepts it.
const std::set<std::string> kErrorKinds = {
    "missing-file", "missing-entry", "placeholder", "missing-plural-form",
    "plural-count", "unreadable",    "parse",       "no-entries"};
const std::set<std::string> kWarningKinds = {"extra-file", "extra-entry", "extra-plural-form",
                                             "identical", "unknown-locale"};

// The exact list of rows fixes kinds, places and order in one comparison. The loop then checks the
// severities, which a Row does not carry.
TEST(CompareFixture, ReportsEveryKindWithItsLine) {
  const Comparison comparison = compareLanguages(kFixtures, "en", {});
  EXPECT_EQ(rowsOf(comparison), kFixtureRows);
  for (const LanguageComparison& language : comparison.languages) {
    for (const FileComparison& file : language.files) {
      for (const ComparedProblem& p : file.problems) {
        // Both sides are truth values, so the check works in both directions: a listed kind that
        // is no error fails, and so does an error whose kind is not listed.
        EXPECT_EQ(p.problem.severity == Severity::Error,
                  kErrorKinds.count(std::string(kindName(p.problem.kind))) > 0)
            << kindName(p.problem.kind);
      }
    }
  }
  // Two of the nine errors are Japanese (a placeholder, a missing file) and seven Russian; all
  // three warnings are Japanese. Without strict, the errors alone make the status 1.
  EXPECT_EQ(comparison.errors, 9u);
  EXPECT_EQ(comparison.warnings, 3u);
  EXPECT_EQ(comparison.status(false), 1);
}

// Holds the wording of the text report. Each expected line is looked for anywhere in the output,
// as the order of the reports is already checked by ReportsEveryKindWithItsLine.
TEST(CompareFixture, MessagesSayWhatIsWrong) {
  std::ostringstream text;
  writeCompareText(compareLanguages(kFixtures, "en", {}), text);
  const std::string out = text.str();
  // Each string ends in its line end, so a message with anything added after it fails. Where a
  // plural rule decides, the message gives sample numbers: Russian "one" stands for 1, 21, 31, 41,
  // so a text without %d would be wrong for all but the first.
  for (const char* expected :
       {"ru/Dialogs.localize:5: error: Id \"Greeting\": placeholders differ from the reference's: "
        "missing %2$d; extra %2$s\n",
        "ru/Dialogs.localize:6: error: Id \"Saved\": placeholders differ from the reference's: "
        "missing {folder}; extra {{folder}}\n",
        "ru/Dialogs.localize:8: error: Id \"Articles#one\" drops the count %d, but in ru the form "
        "\"one\" "
        "stands for 1, 21, 31, 41, ...\n",
        "ru/Dialogs.localize:8: error: plural \"Articles\" lacks \"Articles#many\": ru needs the "
        "form \"many\" for 0, 5, 6, 7, ...\n",
        "en/Dialogs.localize:11: error: plural \"Edits\" is missing in ru, which needs the forms "
        "one, few, "
        "many, other\n",
        "en/Dialogs.localize:5: error: Id \"Cancel\" is missing in ru\n",
        "ja/Dialogs.localize:9: warning: Id \"Articles#one\": ja has no plural form \"one\" (its "
        "forms: other)\n",
        "ja/Dialogs.localize:11: error: Id \"Edits#other\": placeholders differ from the "
        "reference's: "
        "missing %2$s\n",
        "reference en: 3 files, 12 entries\n",
        "compared 2 languages with en: 9 errors, 3 warnings\n"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\nin:\n" << out;
  }
  // English "one" is 1 alone: "One article" is no fault there, and the
  // Japanese reordered and retyped-free texts are in step.
  EXPECT_EQ(out.find("\"Greeting\" drops"), std::string::npos);
  EXPECT_EQ(out.find("ja/Dialogs.localize:6:"), std::string::npos);
  EXPECT_EQ(out.find("ja/Dialogs.localize:7:"), std::string::npos);
}

// The cases below fill this by position, and eight members share one type: two of them swapped
// would still compile. The order is not that of the text table, which has no reference column and
// ends with the completeness.
struct Figures {
  std::string language, file;  // file empty: the language's totals
  std::size_t reference, needed, translated, missing, extra, faulty, errors, warnings;
};

// The needed entries follow from the plural forms. Dialogs has 9 reference entries: 5 plain ones
// and 2 plurals of two forms each. Japanese, with one form, needs 5 + 2 = 7; Russian, with four,
// needs 5 + 2 * 4 = 13. In each row translated and missing add up to needed, and a faulty entry
// still counts as translated.
TEST(CompareFixture, CountsPerLanguageAndFile) {
  const std::vector<Figures> expected = {
      {"ja", "", 12, 10, 8, 2, 3, 1, 2, 3},       {"ja", "Dialogs", 9, 7, 7, 0, 2, 1, 1, 2},
      {"ja", "Extra", 0, 0, 0, 0, 1, 0, 0, 1},    {"ja", "Menu", 2, 2, 0, 2, 0, 0, 1, 0},
      {"ja", "sub/Help", 1, 1, 1, 0, 0, 0, 0, 0}, {"ru", "", 12, 16, 9, 7, 0, 3, 7, 0},
      {"ru", "Dialogs", 9, 13, 7, 6, 0, 3, 6, 0}, {"ru", "Menu", 2, 2, 2, 0, 0, 0, 0, 0},
      {"ru", "sub/Help", 1, 1, 0, 1, 0, 0, 1, 0},
  };
  // Russian Dialogs has 6 missing entries and also 6 errors, but they are not the same six. The
  // plural "Edits" is one error and four missing forms; Cancel and Articles#many are one of each;
  // the other three errors are the faulty entries, which are not missing.
  const Comparison comparison = compareLanguages(kFixtures, "en", {});
  EXPECT_EQ(comparison.referenceFiles, 3u);
  EXPECT_EQ(comparison.referenceEntries, 12u);
  std::vector<Figures> actual;
  for (const LanguageComparison& language : comparison.languages) {
    const auto add = [&](const std::string& file, const CompareCounts& c) {
      actual.push_back({language.language, file, c.reference, c.needed, c.translated, c.missing,
                        c.extra, c.faulty, c.errors, c.warnings});
    };
    // The totals go in before the files, as in the expected list, whose rows with an empty file
    // name lead each language.
    add("", language.counts);
    for (const FileComparison& file : language.files) add(file.name, file.counts);
  }
  // The loop below indexes both vectors by the same i, so a differing size has to end the test
  // here.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Figures& e = expected[i];
    const Figures& a = actual[i];
    // Figures has no comparison operator of its own. Tying the members compares them all at once,
    // and the message names the language and file of the row that differs.
    EXPECT_EQ(std::tie(a.language, a.file, a.reference, a.needed, a.translated, a.missing, a.extra,
                       a.faulty, a.errors, a.warnings),
              std::tie(e.language, e.file, e.reference, e.needed, e.translated, e.missing, e.extra,
                       e.faulty, e.errors, e.warnings))
        << e.language << " " << e.file;
  }
  // 8 of 10 needed entries make 80 %, and 9 of 16 make 56.25 %. The value is unrounded here; the
  // JSON gives one decimal of it.
  EXPECT_DOUBLE_EQ(comparison.languages[0].counts.completeness(), 80.0);
  EXPECT_DOUBLE_EQ(comparison.languages[1].counts.completeness(), 56.25);
}

TEST(CompareFixture, IdenticalTextsOnRequest) {
  const Comparison comparison = compareLanguages(kFixtures, "en", {"ja"}, true);
  std::vector<Row> expected = {{"ja", "identical", "ja/Dialogs.localize", 4, "Ok"}};
  expected.insert(expected.end(), kFixtureRows.begin(), kFixtureRows.begin() + 5);
  EXPECT_EQ(rowsOf(comparison), expected);
}

// A large reference's placeholders are scanned on several threads, a piece
// of its entries each: every entry's are held to its translation's.
TEST(CompareLarge, EveryEntrysPlaceholdersAreHeldOnAnyNumberOfThreads) {
  test::TempDir dir;
  std::string english = "<L><Entries>\n";
  // Copies the opening line, so entry i stands on line i + 2 in both files.
  std::string german = english;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    english += "<S Id=\"k" + n + "\">File %s of " + n + "</S>\n";
    german +=
        "<S Id=\"k" + n + "\">" + (i % 9999 == 9998 ? "Datei " : "Datei %s von ") + n + "</S>\n";
  }
  dir.write("en/A.localize", english + "</Entries></L>\n");
  dir.write("de/A.localize", german + "</Entries></L>\n");
  // One job and four have to give the same findings in the same order: neither the division of the
  // work nor the order in which threads end may show in the report.
  for (const std::size_t jobs : {1, 4}) {
    std::vector<std::pair<std::string, long>> found;
    for (const auto& [language, kind, file, line, id] :
         rowsOf(compareLanguages(dir.path(), "en", {"de"}, false, {}, jobs)))
      found.emplace_back(id, line);
    // The inner type is spelled out in parentheses because the macro would otherwise split its
    // arguments at the commas between the braces and template arguments.
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, long>>{{"k9998", 10000}, {"k19997", 19999}}))
        << jobs;
  }
}

// --identical holds every entry to the reference's, each plural form to
// the reference's form of its own category; without it nothing is said.
TEST(CompareIdentical, PluralFormsAreHeldToTheirOwnCategory) {
  test::TempDir root;
  root.write("en/A.localize",
             "<L><Entries>\n<S Id=\"Ok\">OK</S>\n<S Id=\"Files#one\">One file</S>\n"
             "<S Id=\"Files#other\">%d files</S>\n<S Id=\"Pics#0\">%n picture</S>\n"
             "<S Id=\"Pics#1\">%n pictures</S>\n</Entries></L>\n");
  root.write("de/A.localize",
             "<L><Entries>\n<S Id=\"Ok\">OK</S>\n<S Id=\"Files#one\">One file</S>\n"
             "<S Id=\"Files#other\">%d Dateien</S>\n<S Id=\"Pics#0\">%n Bild</S>\n"
             "<S Id=\"Pics#1\">%n pictures</S>\n</Entries></L>\n");
  const std::vector<Row> expected = {{"de", "identical", "de/A.localize", 2, "Ok"},
                                     {"de", "identical", "de/A.localize", 3, "Files#one"},
                                     {"de", "identical", "de/A.localize", 6, "Pics#1"}};
  EXPECT_EQ(rowsOf(compareLanguages(root.path(), "en", {}, true)), expected);
  // The same tree without the flag yields no row at all, which also shows that the three rows
  // above come from the flag alone.
  EXPECT_TRUE(rowsOf(compareLanguages(root.path(), "en", {})).empty());
}

// Finds the table within the whole text report: it begins at the heading that starts with
// "language " and ends before the line "compared ...". Length in bytes is a fair measure of width
// here because the names in the fixture tree are ASCII.
TEST(CompareFixture, TableIsAligned) {
  std::ostringstream text;
  writeCompareText(compareLanguages(kFixtures, "en", {}), text);
  std::istringstream lines(text.str());
  std::string line;
  std::size_t width = 0, rows = 0;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("language ")) inTable = true;
    if (!inTable || line.starts_with("compared ")) continue;
    // The heading is the first line to get this far, so it sets the width that every row below it
    // must have.
    if (width == 0) width = line.size();
    EXPECT_EQ(line.size(), width) << line;
    ++rows;
  }
  // One heading and nine rows: a total for each of the two languages, four files for Japanese
  // (Extra is one only it has) and three for Russian.
  EXPECT_EQ(rows, 1u + 9u);
}

// The table README.md shows for Japanese, column by column: names padded
// to their columns, each figure right-aligned under its heading.
TEST(CompareFixture, TableIsTheOneTheReadmeShows) {
  CompareOptions options;
  options.reference = "en";
  options.languages = {"ja"};
  std::ostringstream out, err;
  // The status is 1 and not 0 because Japanese has two errors; the report is written in full all
  // the same.
  ASSERT_EQ(runCompare(options, kFixtures, out, err), 1) << err.str();
  const std::string text = out.str();
  // The problems are printed before the table. Cutting them off here leaves the text from the
  // reference's line to the very end, so the comparison below also fails if anything follows the
  // last line.
  const std::size_t table = text.find("reference en:");
  ASSERT_NE(table, std::string::npos) << text;
  EXPECT_EQ(text.substr(table),
            "reference en: 3 files, 12 entries\n"
            "language   file             needed translated  missing  extra faulty  complete\n"
            "ja         (all)                10          8        2      3      1     80.0%\n"
            "           Dialogs               7          7        0      2      1    100.0%\n"
            "           Extra (extra)         0          0        0      1      0    100.0%\n"
            "           Menu (missing)        2          0        2      0      0      0.0%\n"
            "           sub/Help              1          1        0      0      0    100.0%\n"
            "compared 1 language with en: 2 errors, 3 warnings\n");
}

// The JSON's layout as README.md shows it: one member a line, but the
// plural forms, each summary and each problem on one line of their own.
TEST(CompareJson, OneProblemALineAndEachSummaryOnOne) {
  // Parsing would lose the layout, so this test looks for pieces of the raw text. Each piece but
  // the first starts with a line end, and the spaces after it pin the depth at which the member
  // stands.
  CompareOptions options;
  options.reference = "en";
  options.languages = {"ja"};
  options.format = CompareFormat::Json;
  std::ostringstream out, err;
  ASSERT_EQ(runCompare(options, kFixtures, out, err), 1) << err.str();
  // The path is the only part of the expected text that depends on where the fixtures lie. It goes
  // through json's dump below, so that a backslash or quote in it is escaped as in the output.
  const std::string dialogs = utf8Path(kFixtures / "ja" / "Dialogs.localize");
  for (const std::string& line :
       {std::string("{\n  \"root\": "), std::string("\n  \"reference\": {\n    \"language\": \"en\",\n"),
        std::string("\n    \"files\": 3,\n    \"entries\": 12,\n    \"problems\": []\n  },\n"),
        std::string("\n      \"pluralForms\": [\"other\"],\n"),
        // ja has no records: each of its 8 translations is unknown, and
        // Articles#one, a form ja does not have, is not one of them.
        std::string("\n      \"summary\": {\"reference\": 12, \"needed\": 10, \"translated\": 8, "
                    "\"missing\": 2, \"extra\": 3, \"faulty\": 1, \"outdated\": 0, \"unknown\": 8, "
                    "\"completeness\": 80.0, "),
        std::string("\n      \"problems\": [],\n      \"files\": [\n        {\n"),
        std::string("\n          \"problems\": [\n            {\"severity\":\"warning\",\"kind\":"
                    "\"extra-plural-form\",\"line\":9,\"message\":\"Id \\\"Articles#one\\\": ja has no "
                    "plural form \\\"one\\\" (its forms: other)\",\"id\":\"Articles#one\",\"path\":") +
            json(dialogs).dump() + "},\n",
        std::string("\n  \"summary\": {\"languages\": 1, \"errors\": 2, \"warnings\": 3}\n}\n")}) {
    EXPECT_NE(out.str().find(line), std::string::npos) << line << "\nin:\n" << out.str();
  }
}

// The schema README.md gives for `compare --format json`.
void expectCountsSchema(const json& counts) {
  // A count has to be an unsigned integer, so a negative figure or one written with a fraction
  // fails. A member that is absent makes at() throw, which fails the test as well.
  for (const char* key : {"reference", "needed", "translated", "missing", "extra", "faulty",
                          "outdated", "unknown", "errors", "warnings"}) {
    EXPECT_TRUE(counts.at(key).is_number_unsigned()) << key;
  }
  EXPECT_TRUE(counts.at("completeness").is_number());
  // The ten counts above and completeness make eleven. A member added to the summary fails here
  // until it is added to the list.
  EXPECT_EQ(counts.size(), 11u);
  // The rule behind the figures: each needed entry is either translated or missing. Extra and
  // faulty ones stand outside this sum.
  EXPECT_EQ(counts.at("translated").get<std::size_t>() + counts.at("missing").get<std::size_t>(),
            counts.at("needed").get<std::size_t>());
}

// Called for the problems of the reference, of a language and of a file, which share one form. The
// assertion leaves only this function when it fails; the caller goes on with its next check.
void expectProblemsSchema(const json& problems) {
  ASSERT_TRUE(problems.is_array());
  for (const json& problem : problems) {
    const std::string kind = problem.at("kind");
    const std::string severity = problem.at("severity");
    EXPECT_TRUE(kErrorKinds.count(kind) || kWarningKinds.count(kind)) << kind;
    EXPECT_EQ(severity, kErrorKinds.count(kind) ? "error" : "warning") << kind;
    EXPECT_TRUE(problem.at("line").is_number_integer());
    EXPECT_TRUE(problem.at("message").is_string());
    EXPECT_TRUE(problem.at("path").is_string());
    // The members above are required; here anything beyond them is held to what is allowed. "id"
    // is optional, and "missing" and "extra" may be there only as arrays, so a figure of the same
    // name in a problem would fail.
    for (const auto& [key, value] : problem.items()) {
      EXPECT_TRUE(key == "severity" || key == "kind" || key == "line" || key == "message" ||
                  key == "id" || key == "path" ||
                  ((key == "missing" || key == "extra") && value.is_array()))
          << key;
    }
  }
}

// Checks types and names only, not figures, so it fits the output for any tree. The test that
// calls it compares the fixture tree's values afterwards.
void expectSchema(const json& document) {
  ASSERT_TRUE(document.is_object());
  EXPECT_TRUE(document.at("root").is_string());
  const json& reference = document.at("reference");
  EXPECT_TRUE(reference.at("language").is_string());
  EXPECT_TRUE(reference.at("path").is_string());
  EXPECT_TRUE(reference.at("files").is_number_unsigned());
  EXPECT_TRUE(reference.at("entries").is_number_unsigned());
  expectProblemsSchema(reference.at("problems"));
  // An absent "languages" makes at() throw, but an empty one passes without a single check. The
  // caller therefore asserts the number of languages itself.
  for (const json& language : document.at("languages")) {
    EXPECT_TRUE(language.at("language").is_string());
    EXPECT_TRUE(language.at("path").is_string());
    EXPECT_TRUE(language.at("locale").is_string());
    EXPECT_TRUE(language.at("knownLocale").is_boolean());
    EXPECT_TRUE(language.at("pluralForms").is_array());
    expectCountsSchema(language.at("summary"));
    expectProblemsSchema(language.at("problems"));
    for (const json& file : language.at("files")) {
      EXPECT_TRUE(file.at("name").is_string());
      const std::string status = file.at("status");
      EXPECT_TRUE(status == "compared" || status == "missing" || status == "extra") << status;
      EXPECT_TRUE(file.at("path").is_string());
      EXPECT_TRUE(file.at("referencePath").is_string());
      expectCountsSchema(file.at("summary"));
      expectProblemsSchema(file.at("problems"));
      // Exactly the six members checked above: name, status, path, referencePath, summary and
      // problems.
      EXPECT_EQ(file.size(), 6u);
    }
  }
  const json& summary = document.at("summary");
  for (const char* key : {"languages", "errors", "warnings"})
    EXPECT_TRUE(summary.at(key).is_number_unsigned());
}

// Runs the command inside runReportingErrors, so that a failure comes back as a status and a
// message in err instead of an exception in the test. Both output strings are optional; a test
// that looks only at the status leaves them out.
int run(const CompareOptions& options, const fs::path& root, std::string* out = nullptr,
        std::string* err = nullptr) {
  std::ostringstream output, errors;
  const int status =
      runReportingErrors([&] { return runCompare(options, root, output, errors); }, errors);
  // Filled whatever the status, so a test can check that nothing was printed before a failure.
  if (out) *out = output.str();
  if (err) *err = errors.str();
  return status;
}

TEST(CompareJson, FollowsTheSchemaWithTheFixturesFigures) {
  CompareOptions options;
  options.reference = "en";
  options.format = CompareFormat::Json;
  std::string out;
  ASSERT_EQ(run(options, kFixtures, &out), 1);
  const json document = json::parse(out);
  expectSchema(document);
  EXPECT_EQ(document.at("reference").at("entries"), 12);
  ASSERT_EQ(document.at("languages").size(), 2u);
  const json& ja = document.at("languages").at(0);
  EXPECT_EQ(ja.at("language"), "ja");
  EXPECT_EQ(ja.at("pluralForms"), json::array({"other"}));
  EXPECT_EQ(ja.at("summary").at("completeness"), 80.0);
  // Index 2 is Menu: the files are ordered by name, and Extra, which only Japanese has, stands
  // among them after Dialogs.
  EXPECT_EQ(ja.at("files").at(2).at("status"), "missing");
  const json& ru = document.at("languages").at(1);
  // 9 of 16 is 56.25 %, which the JSON gives rounded to one decimal.
  EXPECT_EQ(ru.at("summary").at("completeness"), 56.3);
  EXPECT_EQ(ru.at("summary").at("faulty"), 3);
  const json& cancel = ru.at("files").at(0).at("problems").at(0);
  EXPECT_EQ(cancel.at("kind"), "missing-entry");
  EXPECT_EQ(cancel.at("id"), "Cancel");
  EXPECT_EQ(cancel.at("line"), 5);
  // Compared as paths and not as text, so that a different separator makes no difference. The file
  // is the English one: a missing entry has no line in the translation.
  EXPECT_EQ(fs::path(cancel.at("path").get<std::string>()), kFixtures / "en" / "Dialogs.localize");
  // The whole object is compared, so a further member in the summary fails too.
  EXPECT_EQ(document.at("summary"), json({{"languages", 2}, {"errors", 9}, {"warnings", 3}}));
}

// GoogleTest makes a new object for each test, so each starts with an empty folder of its own and
// writes just the files its case needs.
class CompareTree : public testing::Test {
 protected:
  // Three entries: a plain one and a plural of two forms. "One file" leaves out the %d, which is
  // allowed because the English form "one" stands for 1 alone.
  static constexpr const char* kEnglish =
      "<L><Entries>\n<S Id=\"Ok\">OK</S>\n<S Id=\"Files#one\">One file</S>\n"
      "<S Id=\"Files#other\">%d files</S>\n</Entries></L>\n";
  // In step with kEnglish: the same Ids and placeholders on the same lines, and no text the same.
  // A test can therefore put down any finding to what it changed itself.
  static constexpr const char* kGerman =
      "<L><Entries>\n<S Id=\"Ok\">Gut</S>\n<S Id=\"Files#one\">Eine Datei</S>\n"
      "<S Id=\"Files#other\">%d Dateien</S>\n</Entries></L>\n";

  // Without languages the comparison takes every other folder of the root that holds localization
  // files.
  CompareOptions options(std::vector<std::string> languages = {}) {
    CompareOptions result;
    result.reference = "en";
    result.languages = std::move(languages);
    return result;
  }
  test::TempDir dir;
};

TEST_F(CompareTree, InStepIsZeroAndWarningsFailOnlyWhenStrict) {
  dir.write("en/A.localize", kEnglish);
  dir.write("de/A.localize", kGerman);
  std::string out;
  EXPECT_EQ(run(options(), dir.path(), &out), 0) << out;
  EXPECT_NE(out.find("compared 1 language with en: 0 errors, 0 warnings\n"), std::string::npos)
      << out;

  // The added file is one warning. The same tree then gives 0 without strict and 1 with it, so the
  // difference in status comes from the flag alone.
  dir.write("de/B.localize", "<L><Entries><S Id=\"x\">y</S></Entries></L>");  // a file only de has
  CompareOptions strict = options();
  EXPECT_EQ(run(strict, dir.path()), 0);
  strict.strict = true;
  EXPECT_EQ(run(strict, dir.path()), 1);
}

// The summary lines count in words that agree with their figures: one
// file, entry, language, error, warning; 0 and more in the plural.
TEST_F(CompareTree, SummaryLinesSayOneInTheSingularAndZeroInThePlural) {
  // The two texts produce each figure on demand. An entry only a language has is a warning, one it
  // lacks is an error, and the empty Entries element of kNone is a valid file that counts as
  // having no entries.
  constexpr const char* kOne = "<L><Entries><S Id=\"Ok\">OK</S></Entries></L>";
  constexpr const char* kNone = "<L><Entries/></L>";
  const struct {
    // Names are given as folder/name; the loop adds the extension. In the third case de/B lacks
    // the entry of en/B, which is the one error, and de/C exists only in German, which is the one
    // warning.
    std::vector<std::pair<const char*, const char*>> files;
    const char* reference;
    const char* compared;
  } cases[] = {
      {{{"en/A", kOne}, {"de/A", kOne}},
       "reference en: 1 file, 1 entry\n",
       "compared 1 language with en: 0 errors, 0 warnings\n"},
      {{{"en/A", kNone}, {"de/A", kOne}, {"fr/A", kNone}},
       "reference en: 1 file, 0 entries\n",
       "compared 2 languages with en: 0 errors, 1 warning\n"},
      {{{"en/A", kOne}, {"en/B", kOne}, {"de/A", kOne}, {"de/B", kNone}, {"de/C", kOne}},
       "reference en: 2 files, 2 entries\n",
       "compared 1 language with en: 1 error, 1 warning\n"},
      {{{"en/A", kOne}, {"de/B", kOne}},
       "reference en: 1 file, 1 entry\n",
       "compared 1 language with en: 1 error, 1 warning\n"},
      {{{"en/A", kOne}, {"en/B", kOne}, {"de/C", kOne}, {"de/D", kOne}},
       "reference en: 2 files, 2 entries\n",
       "compared 1 language with en: 2 errors, 2 warnings\n"},
  };
  for (const auto& c : cases) {
    // A new folder for each case: files left over from the case before would change the counts.
    test::TempDir root;
    for (const auto& [name, text] : c.files) root.write(std::string(name) + ".localize", text);
    std::string out;
    // The status is not looked at, as it differs between the cases: those with an error give 1,
    // the others 0.
    run(options(), root.path(), &out);
    EXPECT_NE(out.find(c.reference), std::string::npos) << c.reference << out;
    // The comparison's summary has to be the last thing printed, whereas the reference's line may
    // stand anywhere in the output.
    EXPECT_TRUE(out.ends_with(c.compared)) << c.compared << out;
  }
}

// Qt's numerus forms (Id#0, Id#1, ...) number the language's own plural
// forms: Arabic's six beside English's two are not extra, Japanese's one
// needs no Id#1, and a form past what the language has is extra.
TEST_F(CompareTree, QtNumerusFormsFollowTheLanguagesCountOfForms) {
  const auto file = [](std::initializer_list<int> forms) {
    std::string text = "<L><Entries>\n";
    for (const int n : forms) text += "<S Id='n#" + std::to_string(n) + "'>%n x</S>\n";
    return text + "<S Id='Item#3'>Item</S>\n</Entries></L>\n";
  };
  dir.write("en/A.localize", file({0, 1}));
  dir.write("ar/A.localize", file({0, 1, 2, 3, 4, 5}));
  dir.write("ja/A.localize", file({0}));
  dir.write("de/A.localize", file({0, 1, 2}));
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  const std::vector<Row> expected = {{"de", "extra-entry", "de/A.localize", 4, "n#2"}};
  EXPECT_EQ(rowsOf(comparison), expected);
  for (const LanguageComparison& language : comparison.languages) {
    // Being free of reports is not enough: the figures must agree as well. Japanese has one form
    // fewer than the reference and Arabic four more, and neither counts as missing anything.
    EXPECT_EQ(language.counts.missing, 0u) << language.language;
  }
}

// Only a message with an Id#0 is a numerus message: "Step#1" and "Step#2"
// without a "Step#0" are Ids of their own, each needed by every language
// however few forms it has, and one only a language has is extra however
// many it has.
TEST_F(CompareTree, IdsEndingInANumberWithoutAnId0AreNoNumerusForms) {
  const auto file = [](std::initializer_list<int> steps) {
    std::string text = "<L><Entries>\n";
    for (const int n : steps) text += "<S Id='Step#" + std::to_string(n) + "'>Step</S>\n";
    return text + "</Entries></L>\n";
  };
  dir.write("en/A.localize", file({1, 2}));
  dir.write("ja/A.localize", file({1}));
  dir.write("ar/A.localize", file({1, 2, 3}));
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  // Were these numerus forms, the result would be the reverse: Arabic's six forms would cover
  // Step#3, and Japanese's single form would make Step#2 needless. As plain Ids one is extra and
  // the other missing, at its line in the English file.
  const std::vector<Row> expected = {{"ar", "extra-entry", "ar/A.localize", 4, "Step#3"},
                                     {"ja", "missing-entry", "en/A.localize", 3, "Step#2"}};
  EXPECT_EQ(rowsOf(comparison), expected);
  // The languages are ordered by name, so index 1 is Japanese, after "ar".
  EXPECT_EQ(comparison.languages.at(1).counts.missing, 1u);
}

TEST_F(CompareTree, UnknownLanguageTagGetsOneNoteAndNoPluralFindings) {
  dir.write("en/A.localize", kEnglish);
  // The German texts serve as the translation here, as only the tag of the folder matters. They
  // have a form "one", which is what must not be reported.
  dir.write("zgh/A.localize", kGerman);
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  ASSERT_EQ(comparison.languages.size(), 1u);
  const LanguageComparison& language = comparison.languages[0];
  EXPECT_FALSE(language.knownLocale);
  // The list falls back to "other" alone. Files#one is nevertheless no extra plural form, as the
  // rows below show: the fallback is not used to judge the forms a file has.
  EXPECT_EQ(language.pluralForms, std::vector<std::string>{"other"});
  // One note, and no plural finding built on rules the language does not have.
  const std::vector<Row> expected = {{"zgh", "unknown-locale", "zgh", 0, ""}};
  // The note belongs to the language and not to a file: its path is the language's folder, and its
  // line is 0.
  EXPECT_EQ(rowsOf(comparison), expected);
  EXPECT_EQ(language.problems.at(0).problem.severity, Severity::Note);
  EXPECT_EQ(language.counts.warnings, 0u);
  // A note says what was not checked: it fails no run, not even a strict one.
  EXPECT_EQ(comparison.status(false), 0);
  EXPECT_EQ(comparison.status(true), 0);
}

// Without rules a language needs the forms it has, and at least one: a
// plural message it has no form of is missing once, as one entry.
TEST_F(CompareTree, AnUnknownLanguageWithoutAPluralMissesItOnce) {
  dir.write("en/A.localize", kEnglish);
  dir.write("zgh/A.localize", "<L><Entries>\n<S Id=\"Ok\">Gut</S>\n</Entries></L>\n");
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  const LanguageComparison& language = comparison.languages.at(0);
  // Ok counts as one needed entry and the whole plural as one, so 1 of 2 is translated. With both
  // English forms counted it would be 1 of 3.
  EXPECT_EQ(language.counts.needed, 2u);
  EXPECT_EQ(language.counts.translated, 1u);
  EXPECT_EQ(language.counts.missing, 1u);
  EXPECT_DOUBLE_EQ(language.counts.completeness(), 50.0);
  const std::vector<Row> expected = {{"zgh", "unknown-locale", "zgh", 0, ""},
                                     {"zgh", "missing-entry", "en/A.localize", 3, "Files#one"}};
  EXPECT_EQ(rowsOf(comparison), expected);
  // No forms are named: there are no rules to name them by.
  EXPECT_EQ(language.files.at(0).problems.at(0).problem.message,
            "plural \"Files\" is missing in zgh");
}

// A note says what a run could not check: it fails no run, not even a
// strict one, and is said as a note; --severity can raise it, and a
// warning made a note fails no strict run either.
TEST_F(CompareTree, ANoteFailsNoRunAndSeverityCanRaiseIt) {
  dir.write("en/A.localize", kEnglish);
  dir.write("zgh/A.localize", kGerman);
  // With this the tree has one finding of each sort without an error: the note about the tag and a
  // warning about a file only this language has. The cases below change the severity of one or
  // both.
  dir.write("zgh/B.localize", "<L><Entries><S Id=\"x\">y</S></Entries></L>");  // extra-file
  struct Case {
    const char* what;
    std::vector<std::string> severities;
    bool strict;
    int status;
    const char* summary;
  };
  // Notes appear in no count of the summary. In the first case the warning is made a note, so both
  // figures are 0 and even a strict run passes. In the third the note becomes a warning, and
  // strict makes that a failure; the fourth differs from it only in strict.
  const Case cases[] = {
      {"a note and a warning made one", {"extra-file=note"}, true, 0, "0 errors, 0 warnings"},
      {"the note as it is, not strict", {}, false, 0, "0 errors, 1 warning"},
      {"the note raised to a warning, strict",
       {"extra-file=note", "unknown-locale=warning"},
       true,
       1,
       "0 errors, 1 warning"},
      {"the note raised to a warning, not strict",
       {"extra-file=note", "unknown-locale=warning"},
       false,
       0,
       "0 errors, 1 warning"},
      {"the note raised to an error", {"extra-file=off", "unknown-locale=error"}, false, 1,
       "1 error, 0 warnings"},
  };
  for (const Case& c : cases) {
    CompareOptions o = options();
    o.strict = c.strict;
    // Each entry reads kind=severity. "off" removes the finding altogether, which is why the last
    // case counts one error and no warning.
    o.rules.severities = c.severities;
    std::string out, err;
    EXPECT_EQ(run(o, dir.path(), &out, &err), c.status) << c.what << ": " << err;
    EXPECT_NE(out.find(std::string("compared 1 language with en: ") + c.summary + "\n"),
              std::string::npos)
        << c.what << ": " << out;
  }
  std::string out;
  run(options(), dir.path(), &out);
  // No line number stands between the path and "note", as the finding is about a folder.
  EXPECT_NE(out.find(utf8Path(dir.path() / "zgh") +
                     ": note: ICU has no plural rules for the language \"zgh\""),
            std::string::npos)
      << out;
}

// What the reference's own form for one number leaves out is the count:
// "%1$d of 1 article" drops the total %2$d, not the %1$d it keeps.
TEST_F(CompareTree, CountIsWhatTheReferencesSingleNumberFormDrops) {
  // The English "one" keeps %1$d and drops %2$d, which the form "other" has, so %2$d is taken as
  // the count. A translation may leave out that placeholder, and no other, in a form that stands
  // for a single number.
  dir.write("en/A.localize",
            "<L><Entries>\n<S Id=\"Got#one\">%1$d of 1 article</S>\n"
            "<S Id=\"Got#other\">%1$d of %2$d articles</S>\n</Entries></L>\n");
  dir.write("de/A.localize",
            "<L><Entries>\n<S Id=\"Got#one\">%1$d von 1 Artikel</S>\n"
            "<S Id=\"Got#other\">%1$d von %2$d Artikeln</S>\n</Entries></L>\n");
  // French is given "many" as well, because ICU has that form for it. Without it the test would
  // also report a lacking form, and the list below could not hold the one finding that matters.
  dir.write("fr/A.localize",
            "<L><Entries>\n<S Id=\"Got#one\">%1$d sur 1 article</S>\n<S Id=\"Got#many\">%1$d sur "
            "%2$d</S>\n"
            "<S Id=\"Got#other\">%1$d sur %2$d articles</S>\n</Entries></L>\n");
  // The reverse of the others: "one" keeps the count %2$d, as Russian needs for 21 and 31, but
  // loses %1$d. That is an ordinary placeholder error and not one about the count.
  dir.write("ru/A.localize",
            "<L><Entries>\n<S Id=\"Got#one\">%2$d статья</S>\n<S Id=\"Got#few\">%1$d из %2$d</S>\n"
            "<S Id=\"Got#many\">%1$d из %2$d</S>\n<S Id=\"Got#other\">%1$d из "
            "%2$d</S>\n</Entries></L>\n");
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  // French "one" is 0 and 1; the Russian one keeps the count but drops %1$d.
  const std::vector<Row> expected = {{"fr", "plural-count", "fr/A.localize", 2, "Got#one"},
                                     {"ru", "placeholder", "ru/A.localize", 2, "Got#one"}};
  EXPECT_EQ(rowsOf(comparison), expected);
}

TEST_F(CompareTree, FilesThatDoNotParseAreErrors) {
  dir.write("en/A.localize", kEnglish);
  // The closing tag does not match, so this reference file cannot be read. The error is listed
  // with the reference, apart from the findings of any language.
  dir.write("en/B.localize", "<L><Entries><S Id=\"x\">1</T></Entries></L>");
  dir.write("de/A.localize", "<L><Entries>\n<S Id=\"Ok\">1</T></Entries></L>");
  dir.write("de/B.localize", "<L><Entries><S Id=\"x\">1</S></Entries></L>");
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  ASSERT_EQ(comparison.referenceProblems.size(), 1u);
  EXPECT_EQ(kindName(comparison.referenceProblems[0].problem.kind), "parse");
  const std::vector<Row> rows = rowsOf(comparison);
  // The first row is read right below, so an empty list has to stop the test here.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::get<1>(rows[0]), "parse");
  EXPECT_EQ(std::get<2>(rows[0]), "de/A.localize");
  // The mismatched tag stands on the second line of the German file, and that is the line
  // reported, not the first of the file.
  EXPECT_EQ(std::get<3>(rows[0]), 2);
  // What the library reads of the broken file is empty: every entry is missing.
  EXPECT_EQ(comparison.languages[0].files[0].counts.missing, 3u);
  EXPECT_EQ(comparison.status(false), 1);
}

// Every way a file reads as empty (it does not parse, it has no Entries
// below the root) is an error of its own kind on either side: the
// reference's is said once, a translation's leaves every entry missing.
TEST_F(CompareTree, FilesTheLibraryReadsAsEmptyAreErrorsOnEitherSide) {
  // The third text does have an Entries element, but as the root itself. It has to stand below the
  // root to count, so this file is as empty as the second.
  const struct {
    const char* kind;
    const char* text;
  } cases[] = {
      {"parse", "<L><Entries>\n<S Id=\"Ok\">1</T></Entries></L>"},
      {"no-entries", "<L>\n<S Id=\"Ok\">1</S>\n</L>"},
      {"no-entries", "<Entries>\n<S Id=\"Ok\">1</S>\n</Entries>"},
  };
  for (const auto& c : cases) {
    test::TempDir root;
    root.write("en/A.localize", kEnglish);
    root.write("en/B.localize", c.text);
    root.write("de/A.localize", c.text);
    root.write("de/B.localize", "<L><Entries><S Id=\"x\">1</S></Entries></L>");
    const Comparison comparison = compareLanguages(root.path(), "en", {});
    ASSERT_EQ(comparison.referenceProblems.size(), 1u) << c.text;
    const Problem& reference = comparison.referenceProblems[0].problem;
    EXPECT_EQ(kindName(reference.kind), c.kind) << c.text;
    EXPECT_EQ(reference.severity, Severity::Error) << c.text;
    // Index 0 is file A, where the German side is the broken one. File B has it the other way
    // round: there the English side is broken and the German text is valid.
    const FileComparison& file = comparison.languages.at(0).files.at(0);
    ASSERT_FALSE(file.problems.empty()) << c.text;
    EXPECT_EQ(kindName(file.problems[0].problem.kind), c.kind) << c.text;
    EXPECT_EQ(file.problems[0].problem.severity, Severity::Error) << c.text;
    // Ok and the two forms German needs of Files. The errors count the plural once, so three
    // missing entries give only two of the four errors below.
    EXPECT_EQ(file.counts.missing, 3u) << c.text;
    EXPECT_EQ(comparison.errors, 4u) << c.text;  // both files; A's Ok and its plural, once
  }
}

// Something that is not a regular file where the language's file should be
// compares as missing, and the message says what is there instead.
TEST_F(CompareTree, AFileThatIsNotRegularIsMissingAndSaysWhatIsThere) {
  dir.write("en/A.localize", kEnglish);
  // Makes a folder whose name ends in .localize, just where the German file is expected. A search
  // by name alone would take it for the file.
  fs::create_directories(dir.path() / "de/A.localize");
  const Comparison comparison = compareLanguages(dir.path(), "en", {"de"});
  ASSERT_EQ(comparison.languages.size(), 1u);
  const FileComparison& file = comparison.languages[0].files.at(0);
  EXPECT_EQ(file.presence, FilePresence::OnlyReference);
  ASSERT_FALSE(file.problems.empty());
  EXPECT_EQ(kindName(file.problems[0].problem.kind), "missing-file");
  EXPECT_NE(file.problems[0].problem.message.find(
                "the file is missing in de: there is a folder, not a regular file"),
            std::string::npos)
      << file.problems[0].problem.message;

  // And the other way round: the reference's file is not a regular one.
  fs::remove(dir.path() / "de/A.localize");
  dir.write("de/A.localize", kGerman);
  // Leaves the reference one regular file. Once en/A.localize is a folder the reference would
  // otherwise have none, which ends the command with status 2 instead of giving a comparison.
  dir.write("en/B.localize", kEnglish);
  fs::remove(dir.path() / "en/A.localize");
  fs::create_directories(dir.path() / "en/A.localize");
  const Comparison reversed = compareLanguages(dir.path(), "en", {"de"});
  // Index 0 is still A, ordered before B. The German file is now the only one of that name, so it
  // is reported as extra.
  const FileComparison& extra = reversed.languages.at(0).files.at(0);
  EXPECT_EQ(extra.presence, FilePresence::OnlyLanguage);
  ASSERT_FALSE(extra.problems.empty());
  EXPECT_NE(extra.problems[0].problem.message.find(
                "the reference en has none (there is a folder, not a regular file)"),
            std::string::npos)
      << extra.problems[0].problem.message;
}

// Columns line up as a terminal shows them: "é" takes one column, "日本"
// and the full-width "ＡＢ" two each, and a language longer than the column
// widens it.
TEST_F(CompareTree, TableIsAlignedForNamesBeyondAscii) {
  // The names are written as UTF-8 bytes, so they do not depend on the encoding of the source. A
  // hex escape takes in every hex digit that follows, so the character after each must not be one:
  // "s" and "." are fine, an "a" would not be.
  dir.write("en/R\xC3\xA9sum\xC3\xA9.localize", kEnglish);
  dir.write("en/\xE6\x97\xA5\xE6\x9C\xAC.localize", kEnglish);
  dir.write("en/\xEF\xBC\xA1\xEF\xBC\xA2.localize", kEnglish);
  dir.write("de/R\xC3\xA9sum\xC3\xA9.localize", kGerman);
  dir.write("sr-Latn-x-longer/R\xC3\xA9sum\xC3\xA9.localize", kGerman);
  std::ostringstream text;
  writeCompareText(compareLanguages(dir.path(), "en", {}), text);
  // Display columns of these names: a lead byte of three is a wide character.
  const auto columns = [](const std::string& line) {
    std::size_t count = 0;
    for (const char c : line) {
      // A plain char may be signed. The byte 0xE6 would then be negative, and the test for a lead
      // byte below would never hold.
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) ++count;
      if (byte >= 0xE0 && byte < 0xF0) ++count;
    }
    return count;
  };
  std::istringstream lines(text.str());
  std::string line;
  std::size_t width = 0, rows = 0;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("language ")) inTable = true;
    if (!inTable || line.starts_with("compared ")) continue;
    if (width == 0) width = columns(line);
    EXPECT_EQ(columns(line), width) << line << "\n" << text.str();
    ++rows;
  }
  // One heading, then for each of the two languages its total and three files. Each translates
  // only Résumé; the other two have rows as missing files.
  EXPECT_EQ(rows, 1u + 2u * 4u);
}

// Names come from the disk: escape sequences in them never reach the
// terminal, and a line end in them forges no report line.
TEST_F(CompareTree, TextOutputEscapesFileAndFolderNames) {
  // The name holds a line end followed by a copy of the summary line, then an escape sequence that
  // would set the terminal's title. Printed as it is, it would look like a run without findings.
  const std::string forged =
      "x\ncompared 0 languages with en: 0 errors, 0 warnings\x1b]0;title\x07";
  dir.write("en/" + forged + ".localize", kEnglish);
  // The folder name carries a sequence that clears the screen, so the language's name is tested
  // along with the file's. The entry is one the reference lacks, so the names also appear in
  // reports and not only in the table.
  dir.write("de\x1b[2J/" + forged + ".localize",
            "<L><Entries>\n<S Id=\"Gone\">x</S>\n</Entries></L>\n");
  std::ostringstream text;
  writeCompareText(compareLanguages(dir.path(), "en", {}), text);
  const std::string output = text.str();
  // No control character may be left but the report's own line ends. The cast keeps bytes of 0x80
  // and above from being taken as negative, and so as below 0x20.
  for (const char c : output) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << output;
  }
  // The line end in the name is printed as a backslash and an n, so the name is still readable and
  // stays on its line.
  EXPECT_NE(output.find("x\\ncompared 0 languages"), std::string::npos) << output;
  EXPECT_NE(output.find("de\\x1b[2J"), std::string::npos) << output;
  std::size_t summaries = 0;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) summaries += line.starts_with("compared ");
  // Only the real summary may start a line; the forged one follows the x of its name.
  EXPECT_EQ(summaries, 1u) << output;
}

TEST_F(CompareTree, BadUseIsStatusTwoWithAMessage) {
  dir.write("en/A.localize", kEnglish);
  dir.write("de/A.localize", kGerman);
  dir.write("empty/notes.txt", "no localization files");
  dir.write("plain.localize", "<L/>");
  struct Case {
    const char* what;
    fs::path root;
    std::string reference;
    std::vector<std::string> languages;
  };
  // Each case breaks one rule while the rest of the tree is valid. The path with ".." leads back
  // to the existing folder de, so it can only fail because it is not a plain folder name, not
  // because nothing is there.
  const std::vector<Case> cases = {
      {"root is not there", dir.path() / "none", "en", {}},
      {"root is a file", dir.path() / "plain.localize", "en", {}},
      {"no reference folder", dir.path(), "fr", {}},
      {"reference without files", dir.path(), "empty", {}},
      {"unknown language folder", dir.path(), "en", {"fr"}},
      {"language is the reference", dir.path(), "en", {"en"}},
      {"language is not a folder name",
       dir.path(),
       "en",
       {"../" + dir.path().filename().string() + "/de"}},
      {"reference is not a folder name", dir.path(), "..", {}},
  };
  for (const Case& c : cases) {
    CompareOptions o = options(c.languages);
    // options() sets the reference to "en", so the case's own name has to replace it afterwards.
    o.reference = c.reference;
    std::string out, err;
    EXPECT_EQ(run(o, c.root, &out, &err), 2) << c.what;
    // The use is checked before any output, so a program that reads the report gets nothing rather
    // than a part of it.
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_TRUE(err.starts_with("orv-localize: ")) << c.what << ": " << err;
  }
  // A root with the reference alone needs a tree of its own, as the one above has German in it. No
  // language was named, so the message speaks of the root and not of a missing folder.
  test::TempDir alone;
  alone.write("en/A.localize", kEnglish);
  std::string err;
  EXPECT_EQ(run(options(), alone.path(), nullptr, &err), 2);
  EXPECT_NE(err.find("no language folder besides the reference"), std::string::npos) << err;
}

TEST_F(CompareTree, OutputFileIsWrittenWholeAndAFailedOneIsStatusTwo) {
  dir.write("en/A.localize", kEnglish);
  dir.write("de/A.localize", kGerman);
  std::string printed;
  // The printed report is the measure for the file written next: the same comparison has to give
  // the same bytes either way.
  ASSERT_EQ(run(options(), dir.path(), &printed), 0);
  CompareOptions toFile = options();
  // The file lies in the compared root itself. Being no folder, it adds no language, so later runs
  // on the same tree see the same comparison.
  toFile.output = dir.path() / "status.txt";
  std::string out;
  EXPECT_EQ(run(toFile, dir.path(), &out), 0);
  EXPECT_TRUE(out.empty());
  // Read in binary mode, so that line ends are compared as they were written.
  std::ifstream written(toFile.output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), printed);

  // The folder of the output is not created for the caller; its absence is a failure whose message
  // names the path.
  toFile.output = dir.path() / "no-such-folder" / "status.txt";
  std::string err;
  EXPECT_EQ(run(toFile, dir.path(), nullptr, &err), 2);
  EXPECT_NE(err.find("no-such-folder"), std::string::npos) << err;
}

TEST_F(CompareTree, PageEscapesEveryText) {
  // The XML entities decode to an Id that holds a closing script tag and a bold tag. German lacks
  // the entry, so the Id appears in a report and reaches the page.
  dir.write("en/A.localize", "<L><Entries><S Id=\"a&lt;/script&gt;&lt;b&gt;\">x</S></Entries></L>");
  dir.write("de/A.localize", "<L><Entries><S Id=\"z\">y</S></Entries></L>");
  const std::string page = compareHtml(compareLanguages(dir.path(), "en", {}));
  EXPECT_EQ(page.find("</script><b>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // The brackets are written as JSON escapes. An HTML parser ends a script at the first closing
  // tag even within a string, so quoting the text would not be enough; the escapes still give the
  // script the same characters.
  EXPECT_NE(page.find("a\\u003c/script\\u003e\\u003cb\\u003e"), std::string::npos);
  for (const char* outside : {"http://", "https://", "src=", "href=", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;  // nothing from elsewhere
  }
}

// The status page in Debian's headless Chromium: the script fills in the
// figures, and any script error shows in the page.
std::string dumpDom(const fs::path& page, const fs::path& profile) {
  // Returns the page as it stands after its scripts have run, or an empty string if the browser
  // could not be started. Failures are added without a fatal assertion, because GoogleTest allows
  // those only in functions that return nothing; callers assert that the result is not empty.
  const std::string chromium = ORV_CHROMIUM;
  if (chromium.empty()) {
    ADD_FAILURE() << "no chromium found when configuring; scripts/setup.sh installs it";
    return {};
  }
  // The browser gets a profile folder from the caller, within the test's temporary folder, so no
  // settings or lock of another run or of the user's own browser come into play. The network
  // features are turned off because the page is a local file.
  std::string command = "'" + chromium +
                        "' --headless --disable-gpu --disable-quic --no-first-run "
                        "--disable-background-networking --disable-component-update --disable-sync "
                        "--user-data-dir='" +
                        profile.string() + "' ";
#ifndef _WIN32
  // Chromium refuses to start as root with its sandbox on, and containers often run tests as root.
  // For other users the sandbox stays on.
  if (geteuid() == 0) command += "--no-sandbox ";
#endif
  command += "--dump-dom 'file://" + page.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string dom;
  char buffer[4096];
  // The loop ends when fread returns 0, at the end of the output. The buffer is no string, so the
  // number of bytes read has to be passed on.
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
    dom.append(buffer, read);
  // Waits for the browser to end. A status other than 0 fails the test even if some output came.
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return dom;
}

// The text of the first element `<tag class="cls"...>` after `from`.
std::string cell(const std::string& dom, std::size_t from, const std::string& cls) {
  // The class has to be the last attribute and the only class, since the pattern includes the
  // closing bracket. For `<td class="needed">10</td>` and "needed" the result is 10.
  const std::string open = "class=\"" + cls + "\">";
  const std::size_t at = dom.find(open, from);
  // No cell shows such a text, so a missing one appears by name in the failure message instead of
  // as an empty value.
  if (at == std::string::npos) return "(none)";
  const std::size_t start = at + open.size();
  return dom.substr(start, dom.find('<', start) - start);
}

// The figures of a language's or a file's row, as its cells show them.
struct CellFigures {
  // The values are texts, so the rounding and the percent sign are compared too. Faulty comes
  // before extra, as in the page; the text table has them the other way round.
  const char* needed;
  const char* translated;
  const char* missing;
  const char* faulty;
  const char* extra;
  const char* completeness;
};

// The row is given as the position in the page where it starts; each cell is looked for from there
// on, so the order of the cells does not matter.
void expectFigures(const std::string& dom, std::size_t row, const CellFigures& figures,
                   const std::string& what) {
  EXPECT_EQ(cell(dom, row, "needed"), figures.needed) << what;
  EXPECT_EQ(cell(dom, row, "translated"), figures.translated) << what;
  EXPECT_EQ(cell(dom, row, "missing"), figures.missing) << what;
  EXPECT_EQ(cell(dom, row, "faulty"), figures.faulty) << what;
  EXPECT_EQ(cell(dom, row, "extra"), figures.extra) << what;
  EXPECT_EQ(cell(dom, row, "completeness"), figures.completeness) << what;
}

TEST(ComparePage, RendersTheFiguresInABrowser) {
  test::TempDir dir;
  CompareOptions options;
  options.reference = "en";
  options.format = CompareFormat::Html;
  options.output = dir.path() / "status.html";
  // The status tells of the errors in the fixture tree, not of a failed write: the page is
  // complete.
  ASSERT_EQ(run(options, kFixtures), 1);
  const std::string dom = dumpDom(options.output, dir.path() / "profile");
  ASSERT_FALSE(dom.empty());
  EXPECT_NE(dom.find("data-rendered=\"yes\""), std::string::npos) << dom;
  // The element that takes script errors must be both hidden and empty. The browser writes the
  // bare attribute out as hidden="", hence the form of the text.
  EXPECT_NE(dom.find("<pre id=\"errors\" hidden=\"\"></pre>"), std::string::npos) << dom;

  // Within this test the name hides the tuple Row declared at the top.
  struct Row {
    const char* language;
    CellFigures figures;
  };
  for (const Row& row : {Row{"ja", {"10", "8", "2", "1", "3", "80.0%"}},
                         Row{"ru", {"16", "9", "7", "3", "0", "56.3%"}}}) {
    const std::size_t at = dom.find(std::string("<tbody data-lang=\"") + row.language + "\">");
    ASSERT_NE(at, std::string::npos) << row.language;
    expectFigures(dom, at, row.figures, row.language);
  }
  // The overall share is taken from the sums, (8 + 9) of (10 + 16) = 65.4 %, and is not the mean
  // of 80 % and 56.25 %, which would be 68.1 %.
  EXPECT_NE(
      dom.find(
          "2 languages against en (3 files, 12 entries); 65.4% translated; 9 errors, 3 warnings"),
      std::string::npos);
}

// Opening a language shows a row per file with the figures of the text
// table, "Extra (extra)" complete as it needs nothing, under headings that
// name every column, and the language's problems.
TEST(ComparePage, AnOpenedLanguageShowsEachFileUnderItsHeadings) {
  test::TempDir dir;
  CompareOptions options;
  options.reference = "en";
  options.languages = {"ja"};
  options.format = CompareFormat::Html;
  options.output = dir.path() / "status.html";
  ASSERT_EQ(run(options, kFixtures), 1);
  // Open every language as a click on its name does, once the page is drawn.
  std::string page;
  {
    // The inner block closes the file before it is opened again for writing below.
    std::ifstream in(options.output, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Searched from the end, so that the last closing tag is the one found. The script put in before
  // it runs after the page's own, when the buttons exist.
  const std::size_t end = page.rfind("</body>");
  ASSERT_NE(end, std::string::npos);
  page.insert(end,
              "<script>document.querySelectorAll('td.language button')"
              ".forEach(function (b) { b.click(); });</script>\n");
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // before the browser opens it.
  std::ofstream(options.output, std::ios::binary) << page;
  const std::string dom = dumpDom(options.output, dir.path() / "profile");
  ASSERT_FALSE(dom.empty());
  EXPECT_NE(dom.find("<pre id=\"errors\" hidden=\"\"></pre>"), std::string::npos) << dom;

  // The name is what the row carries as data, the label what its first cell shows: the label adds
  // "(extra)" or "(missing)" for a file that only one side has.
  struct FileRow {
    const char* name;
    const char* label;
    CellFigures figures;
  };
  for (const FileRow& row :
       {FileRow{"Dialogs", "Dialogs", {"7", "7", "0", "1", "2", "100.0%"}},
        FileRow{"Extra", "Extra (extra)", {"0", "0", "0", "0", "1", "100.0%"}},
        FileRow{"Menu", "Menu (missing)", {"2", "0", "2", "0", "0", "0.0%"}},
        FileRow{"sub/Help", "sub/Help", {"1", "1", "0", "0", "0", "100.0%"}}}) {
    const std::string open = std::string("<tr data-file=\"") + row.name + "\"><td>";
    const std::size_t at = dom.find(open);
    ASSERT_NE(at, std::string::npos) << row.name << "\n" << dom;
    // Compares the whole text of the first cell, from the end of the opening tag to the next
    // bracket.
    EXPECT_EQ(dom.substr(at + open.size(), dom.find('<', at + open.size()) - at - open.size()),
              row.label);
    expectFigures(dom, at, row.figures, row.name);
  }

  // One heading per cell of a file's row, each over its own figure, and
  // the opened part spans the whole table.
  const std::size_t details = dom.find("<tr class=\"details\">");
  ASSERT_NE(details, std::string::npos) << dom;
  // Bounds the search for headings to the opened part. In the loop below a heading that is not
  // found gives npos, which is larger than any position and so ends it.
  const std::size_t headEnd = dom.find("</thead>", details);
  std::vector<std::string> headings;
  for (std::size_t at = dom.find("<th>", details); at < headEnd; at = dom.find("<th>", at + 1))
    headings.push_back(dom.substr(at + 4, dom.find('<', at + 4) - at - 4));
  // The second column has no heading text, but its empty heading has to be there, or all figures
  // after it would stand under the wrong one.
  EXPECT_EQ(headings, (std::vector<std::string>{"File", "", "Needed", "Translated", "Missing",
                                                "Faulty", "Extra", "Outdated", "Complete",
                                                "Errors", "Warnings"}));
  const std::size_t dialogs = dom.find("<tr data-file=\"Dialogs\">");
  std::size_t cells = 0;
  // Searching for the start of the tag without its closing bracket counts cells with a class and
  // those without.
  for (std::size_t at = dom.find("<td", dialogs); at < dom.find("</tr>", dialogs);
       at = dom.find("<td", at + 1))
    ++cells;
  EXPECT_EQ(cells, headings.size());
  const std::size_t table = dom.find("<table id=\"languages\">");
  std::size_t columns = 0;
  // The headings of the outer table carry attributes, hence the space after the tag name, whereas
  // those of the opened part were found as bare tags.
  for (std::size_t at = dom.find("<th ", table); at < dom.find("</thead>", table);
       at = dom.find("<th ", at + 1))
    ++columns;
  EXPECT_EQ(columns, headings.size());
  EXPECT_NE(dom.find("<td colspan=\"" + std::to_string(columns) + "\">", details),
            std::string::npos);
  EXPECT_NE(dom.find("ja/Dialogs.localize:9: warning: Id"), std::string::npos) << dom;
  // A missing file has no line to point at, so the severity follows directly after the path.
  EXPECT_NE(dom.find("ja/Menu.localize: error: the file is missing in ja"), std::string::npos)
      << dom;
}

// The corpus's Wikipedia folder against an independent count by the
// library's own table and ICU's categories.
TEST(CompareCorpus, FiguresMatchACountByTheLibrarysTable) {
  const auto corpus = test::corpusDirectory();
  // The corpus is shared and need not be installed. Its absence skips the test rather than failing
  // it or letting it pass unseen.
  if (!corpus || !fs::is_directory(*corpus / "real/wikipedia/en")) {
    GTEST_SKIP() << "the shared corpus is absent; set ORV_CORPUS_DIR to run this test";
  }
  const fs::path root = *corpus / "real/wikipedia";
  // A file that is absent or does not parse gives an empty table, in keeping with the comparison,
  // where such a file leaves every entry missing.
  const auto table = [](const fs::path& path) {
    std::map<std::string, std::string> entries;
    std::ifstream stream(path, std::ios::binary);
    format::localization::XmlDocument document;
    if (stream && document.read(stream)) {
      for (const auto& [id, text] : document.entries()) entries.emplace(id, text);
    }
    return entries;
  };
  const std::vector<std::string> files = {"strings", "strings_topics"};
  const std::set<std::string> categories = {"zero", "one", "two", "few", "many", "other"};
  // Splits an Id at its last '#' if a plural category follows: "Articles#one" gives "Articles" and
  // "one", while "Step#2" gives two empty strings and counts as a plain entry. npos is checked
  // first, as adding 1 to it would wrap to 0.
  const auto pluralOf = [&](const std::string& id) -> std::pair<std::string, std::string> {
    const std::size_t hash = id.rfind('#');
    if (hash == std::string::npos || !categories.count(id.substr(hash + 1))) return {};
    return {id.substr(0, hash), id.substr(hash + 1)};
  };

  const Comparison comparison = compareLanguages(root, "en", {});
  EXPECT_EQ(comparison.languages.size(), 38u);
  std::size_t allMissing = 0;
  for (const LanguageComparison& language : comparison.languages) {
    std::string tag = language.language;
    UErrorCode status = U_ZERO_ERROR;
    // ICU hands over ownership of the rules, and of the keywords below, so both go into a
    // unique_ptr.
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale::forLanguageTag(tag, status), status));
    ASSERT_TRUE(U_SUCCESS(status)) << tag;
    std::set<std::string> forms;
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    while (const char* keyword = keywords->next(nullptr, status)) forms.insert(keyword);
    // ICU gives rules even for a language it does not know, so the forms read above would look
    // real. The flag from the comparison decides instead.
    if (!language.knownLocale) forms = {"other"};

    std::size_t needed = 0, translated = 0, extra = 0;
    for (const std::string& file : files) {
      const auto reference = table(root / "en" / (file + ".localize"));
      const auto translation = table(root / tag / (file + ".localize"));
      // plurals holds each plural message of the reference, for the count of extra entries further
      // down. counted serves languages without rules, where a message must also be counted once
      // only.
      std::set<std::string> plurals, counted;
      for (const auto& [id, text] : reference) {
        const auto [message, category] = pluralOf(id);
        if (message.empty()) {
          ++needed;
          translated += translation.count(id);
        } else if (plurals.insert(message).second && language.knownLocale) {
          // Only the first form met of a message gets here: for Articles#one and Articles#other a
          // language of four forms adds 4, not 8. The insertion stands first in the condition so
          // that it also takes place for languages without rules.
          needed += forms.size();
          for (const std::string& form : forms)
            translated += translation.count(message + "#" + form);
        } else if (plurals.size() > 0 && !language.knownLocale && counted.insert(message).second) {
          // Without rules, the forms present are what the language needs.
          std::size_t present = 0;
          for (const char* form : {"zero", "one", "two", "few", "many", "other"})
            present += translation.count(message + "#" + form);
          // A message with two forms present needs two and has two. One with none needs a single
          // entry, which is then missing once.
          needed += std::max<std::size_t>(present, 1);
          translated += present;
        }
      }
      for (const auto& [id, text] : translation) {
        const auto [message, category] = pluralOf(id);
        // An entry is asked for in one of two ways. A plain Id, or a form of a message that is no
        // plural in the reference, has to be in the reference itself. A form of a known plural
        // only has to be one the language has, even if English lacks it, as with Russian "few".
        const bool asked = message.empty() || !plurals.count(message)
                               ? reference.count(id) > 0
                               : !language.knownLocale || forms.count(category) > 0;
        extra += !asked;
      }
    }
    // The tag names the language in a failure, as the same four checks run for every folder.
    EXPECT_EQ(language.counts.needed, needed) << tag;
    EXPECT_EQ(language.counts.translated, translated) << tag;
    EXPECT_EQ(language.counts.missing, needed - translated) << tag;
    EXPECT_EQ(language.counts.extra, extra) << tag;
    allMissing += needed - translated;
  }
  // Guards the test itself: if neither side read any entries the counts above would agree at 0.
  EXPECT_GT(allMissing, 10000u);  // the corpus is far from complete
}

}  // namespace
}  // namespace orv::tools
