// Findings that are true, and the controls a team gates its build with: a
// table of texts per convention (each with the finding it must give, or
// none), rule control and the baseline on a small tree, the configuration
// file's errors, and SARIF through Microsoft's validator.
#include "check/FileCheck.h"
#include "common/Failure.h"
#include "common/FindingOutput.h"
#include "common/Rules.h"
#include "compare/Compare.h"
#include "compare/CompareCommand.h"
#include "compare/Placeholders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The kinds compare reports for German when the reference entry and its
// translation are the given elements (attributes and text).
std::vector<std::string> kindsFor(const std::string& english, const std::string& german) {
  test::TempDir dir;
  dir.write("en/A.localize", "<L><Entries>\n" + english + "\n</Entries></L>\n");
  dir.write("de/A.localize", "<L><Entries>\n" + german + "\n</Entries></L>\n");
  const Comparison comparison = compareLanguages(dir.path(), "en", {"de"});
  std::vector<std::string> kinds;
  for (const ComparedProblem& p : comparison.referenceProblems)
    kinds.emplace_back(kindName(p.problem.kind));
  for (const FileComparison& file : comparison.languages.at(0).files) {
    for (const ComparedProblem& p : file.problems) kinds.emplace_back(kindName(p.problem.kind));
  }
  return kinds;
}

struct ConventionCase {
  const char* name;
  std::string english;
  std::string german;
  std::vector<std::string> kinds;  // what compare must say; empty: nothing
};

TEST(FindingsTable, EachConventionByItsOwnRules) {
  using V = std::vector<std::string>;
  const std::vector<ConventionCase> cases = {
      {"qt broken", "<S Id='a'>(%1) %2</S>", "<S Id='a'>(% 1) %</S>", V{"placeholder"}},
      {"qt reordered and repeated", "<S Id='a'>%1 of %2</S>", "<S Id='a'>%2: %1 (%1)</S>", V{}},
      {"qt localised", "<S Id='a'>%1 files</S>", "<S Id='a'>%L1 Dateien</S>", V{}},
      {"qt-like percent where the reference has none", "<S Id='a'>More than 10% reused</S>",
       "<S Id='a'>Parolalar %10 oranında</S>", V{}},
      {"brace repeated", "<S Id='a'>Hello {name}!</S>", "<S Id='a'>Hallo {name}, {name}!</S>", V{}},
      {"brace lost", "<S Id='a'>Hello {name}!</S>", "<S Id='a'>Hallo!</S>", V{"placeholder"}},
      {"brace format changed", "<S Id='a'>{0:N2} MB of {1,5}</S>", "<S Id='a'>{1} von {0} MB</S>",
       V{}},
      {"brace with a format lost", "<S Id='a'>Total {0:N2} MB</S>", "<S Id='a'>Gesamt MB</S>",
       V{"placeholder"}},
      {"printf swapped unnumbered", "<S Id='a'>%s has %d</S>", "<S Id='a'>%d hat %s</S>",
       V{"placeholder"}},
      {"printf positional reordered", "<S Id='a'>%1$s has %2$d</S>", "<S Id='a'>%2$d hat %1$s</S>",
       V{}},
      {"printf percent sign", "<S Id='a'>100%% sure %d</S>", "<S Id='a'>%d zu 100%%</S>", V{}},
      {"variants use a subset", "<S Id='a'>one apple|%count% apples</S>",
       "<S Id='a'>ein Apfel|%count% Äpfel</S>", V{}},
      {"variants fewer than the reference", "<S Id='a'>{0} none|{1} one|]1,Inf[ %count% many</S>",
       "<S Id='a'>%count% Stück</S>", V{}},
      {"variants lose the name", "<S Id='a'>one apple|%count% apples</S>",
       "<S Id='a'>ein Apfel|viele Äpfel</S>", V{"placeholder"}},
      {"mustache as written", "<S Id='a'>At most {{ limit }}</S>", "<S Id='a'>Höchstens</S>",
       V{"placeholder"}},
      {"icu nested argument lost",
       "<S Id='a'>{n, plural, one {# file in {dir}} other {# files in {dir}}}</S>",
       "<S Id='a'>{n, plural, one {# Datei} other {# Dateien}}</S>", V{"placeholder"}},
      {"icu quoted brace is text", "<S Id='a'>{n, number} '{x}'</S>",
       "<S Id='a'>{n, number} '{x}' mal</S>", V{}},
      {"markup tag lost", "<S Id='a'>&lt;b&gt;%d&lt;/b&gt; files</S>", "<S Id='a'>%d Dateien</S>",
       V{"markup"}},
      {"markup attribute changed", "<S Id='a'>&lt;a href=\"x\"&gt;y&lt;/a&gt;</S>",
       "<S Id='a'>&lt;a href=\"z\"&gt;w&lt;/a&gt;</S>", V{}},
      {"formatted false", "<S Id='a' formatted='false'>96% off</S>",
       "<S Id='a' formatted='false'>96%-a</S>", V{}},
      {"formatted false on the translation only", "<S Id='a'>96 percent</S>",
       "<S Id='a' formatted='false'>96%-a</S>", V{}},
      {"formatted false on the translation, printf in both", "<S Id='a'>%d at 96%%</S>",
       "<S Id='a' formatted='false'>%d 96%-a</S>", V{}},
      {"untranslatable not demanded", "<S Id='a' translatable='false'>%1$s</S>", "<S Id='b'>x</S>",
       V{"extra-entry"}},
      {"untranslatable translated", "<S Id='a' translatable='false'>App</S>",
       "<S Id='a'>Anwendung</S>", V{"untranslatable"}},
      {"xliff translate no", "<S Id='a' translate='no'>App</S>", "<S Id='a'>App</S>",
       V{"untranslatable"}},
      {"locked by its comment", "<S Id='a' comment=' {Locked}The function'>coth</S>",
       "<S Id='b'>x</S>", V{"extra-entry"}},
      {"locked by its comment, translated", "<S Id='a' comment='{Locked}'>+</S>",
       "<S Id='a'>plus</S>", V{"untranslatable"}},
      {"a comment that locks a part", "<S Id='a' comment=\"{Locked='%1'} a name\">%1 file</S>",
       "<S Id='b'>x</S>", V{"missing-entry", "extra-entry"}},
      {"locked only at the comment's start", "<S Id='a' comment='Not {Locked}'>Open</S>",
       "<S Id='b'>x</S>", V{"missing-entry", "extra-entry"}},
      {"an Android resource reference", "<S Id='a'>@string/C12</S>", "<S Id='b'>x</S>",
       V{"extra-entry"}},
      {"a resource reference of another package", "<S Id='a'>@android:string/ok</S>",
       "<S Id='b'>x</S>", V{"extra-entry"}},
      {"a text that starts as a reference", "<S Id='a'>@string/C12 and more</S>",
       "<S Id='b'>x</S>", V{"missing-entry", "extra-entry"}},
      {"an at sign and a slash that name no resource", "<S Id='a'>@Home/Work</S>",
       "<S Id='b'>x</S>", V{"missing-entry", "extra-entry"}},
      {"reference cut, blamed once", "<S Id='a'>text<![CDATA[<b>%d</b>]]></S>",
       "<S Id='a'>Text %1$d</S>", V{"reference-cut"}},
      {"reference cut but not to be translated",
       "<S Id='a' translatable='false'>text<![CDATA[<b>%d</b>]]></S>", "<S Id='b'>x</S>",
       V{"extra-entry"}},
      {"suppressed on the translation", "<S Id='a'>%s</S>",
       "<S Id='a' suppress='placeholder'>x</S>", V{}},
      {"suppressed on the reference", "<S Id='a' suppress='placeholder,missing-entry'>%s</S>",
       "<S Id='b'>x</S>", V{"extra-entry"}},
  };
  for (const ConventionCase& c : cases) {
    EXPECT_EQ(kindsFor(c.english, c.german), c.kinds) << c.name;
  }
}

TEST(FindingsTable, TheCountIsTheIntegerPlaceholderOnly) {
  using V = std::vector<std::string>;
  // %2$s is an application's name, never the count.
  EXPECT_EQ(kindsFor("<S Id='n#one'>One file in %2$s</S>\n<S Id='n#other'>%1$d files in %2$s</S>",
                     "<S Id='n#one'>Eine Datei in %2$s</S>\n<S Id='n#other'>%1$d Dateien</S>"),
            V{"placeholder"});
  // Without an integer placeholder there is no count to drop.
  EXPECT_EQ(kindsFor("<S Id='n#one'>In %s</S>\n<S Id='n#other'>In %s</S>",
                     "<S Id='n#one'>In %s</S>\n<S Id='n#other'>In %s</S>"),
            V{});
  // What the reference's form for one number leaves out, a translation's may.
  EXPECT_EQ(kindsFor("<S Id='n#one'>Seen once</S>\n<S Id='n#other'>Seen %s times</S>",
                     "<S Id='n#one'>Einmal gesehen</S>\n<S Id='n#other'>%s-mal gesehen</S>"),
            V{});
  // A form for one number may spell out a message's only placeholder.
  EXPECT_EQ(kindsFor("<S Id='t#one'>%1$s tag</S>\n<S Id='t#other'>%1$s tags</S>",
                     "<S Id='t#one'>Ein Tag</S>\n<S Id='t#other'>%1$s Tags</S>"),
            V{});
  // Qt's numerus forms: only the last must hold %n.
  EXPECT_EQ(kindsFor("<S Id='n#0'>%n icon</S>\n<S Id='n#1'>%n icons</S>\n<S Id='n#2'>%n icons</S>",
                     "<S Id='n#0'>أيقونة</S>\n<S Id='n#1'>%n</S>\n<S Id='n#2'>أيقونات</S>"),
            V{"placeholder"});
  // Without %n the count is the first Qt argument; another one must stay,
  // and a broken one is reported.
  EXPECT_EQ(kindsFor("<S Id='h#0'>%1 hour</S>\n<S Id='h#1'>%1 hours</S>",
                     "<S Id='h#0'>ساعة</S>\n<S Id='h#1'>%1 ساعات</S>"),
            V{});
  EXPECT_EQ(kindsFor("<S Id='u#0'>%n used by %1</S>\n<S Id='u#1'>%n used by %1</S>",
                     "<S Id='u#0'>used</S>\n<S Id='u#1'>%n used by %1</S>"),
            V{"placeholder"});
  EXPECT_EQ(kindsFor("<S Id='c#0'>in %1 s</S>\n<S Id='c#1'>in %1 s</S>",
                     "<S Id='c#0'>في \u066a1 ث</S>\n<S Id='c#1'>في %1 ث</S>"),
            V{"placeholder"});
  // Qt's %n is the count; the German "other" may not drop it.
  EXPECT_EQ(kindsFor("<S Id='n#one'>%n file</S>\n<S Id='n#other'>%n files</S>",
                     "<S Id='n#one'>Eine Datei</S>\n<S Id='n#other'>Dateien</S>"),
            V{"plural-count"});
}

// Which placeholders are a count, family by family: a form for several
// numbers that drops one is a plural-count error; any other dropped one is
// a placeholder error. The reference's "one" form spells its number out.
TEST(FindingsTable, EveryIntegerPlaceholderIsACountAndNoOtherIs) {
  using V = std::vector<std::string>;
  const struct {
    const char* placeholder;
    bool count;
  } cases[] = {
      {"%d", true},         {"%i", true},          {"%u", true},
      {"%o", true},         {"%x", true},          {"%X", true},
      {"%lld", true},       {"%zu", true},         {"%1$d", true},
      {"%n", true},         {"%count%", true},     {"%number%", true},
      {"%num%", true},      {"%n%", true},         {"{n, number}", true},
      {"%s", false},        {"%f", false},         {"%c", false},
      {"%@", false},        {"%1", false},         {"%name%", false},
      {"{n}", false},       {"{{ n }}", false},
  };
  for (const auto& c : cases) {
    const std::string english = std::string("<S Id='n#one'>One file</S>\n<S Id='n#other'>") +
                                c.placeholder + " files</S>";
    EXPECT_EQ(kindsFor(english, "<S Id='n#one'>Eine Datei</S>\n<S Id='n#other'>Dateien</S>"),
              V{c.count ? "plural-count" : "placeholder"})
        << c.placeholder;
  }
  // A string the reference's one-number form leaves out is still no count.
  EXPECT_EQ(kindsFor("<S Id='n#one'>Seen once</S>\n<S Id='n#other'>Seen %s times</S>",
                     "<S Id='n#one'>Einmal gesehen</S>\n<S Id='n#other'>Oft gesehen</S>"),
            V{"placeholder"});
}

// In a Qt numerus form but the last the count may be spelled out, but not
// written wrongly: "% 1" with a blank, or the Arabic percent sign, for any
// digit. A blank after '%' before anything else is text.
TEST(FindingsTable, ABrokenCountInAnEarlierNumerusFormIsReported) {
  using V = std::vector<std::string>;
  const struct {
    const char* count;
    const char* written;
    bool reported;
  } cases[] = {
      {"%1", "% 1", true},           {"%9", "% 9", true},
      {"%1", "\u066a1", true},       {"%9", "\u066a9", true},
      {"%5", "% 5", true},           {"%1", "\u0633\u0627\u0639\u0629 % x", false},
      {"%1", "100 % ", false},
  };
  for (const auto& c : cases) {
    const std::string english = std::string("<S Id='h#0'>in ") + c.count + " s</S>\n<S Id='h#1'>in " +
                                c.count + " s</S>";
    const std::string arabic = std::string("<S Id='h#0'>\u0641\u064a ") + c.written +
                               "</S>\n<S Id='h#1'>\u0641\u064a " + c.count + "</S>";
    EXPECT_EQ(kindsFor(english, arabic), c.reported ? V{"placeholder"} : V{}) << c.written;
  }
}

TEST(FindingsTable, RecordsSayThePlaceholdersAsWrittenWithLists) {
  test::TempDir dir;
  dir.write("en/A.localize",
            "<L><Entries>\n<S Id='a'>At most {{ limit }} of %1$s</S>\n</Entries></L>");
  dir.write("de/A.localize", "<L><Entries>\n<S Id='a'>Höchstens {limit} %2$s</S>\n</Entries></L>");
  const Comparison comparison = compareLanguages(dir.path(), "en", {});
  const Problem& problem = comparison.languages.at(0).files.at(0).problems.at(0).problem;
  EXPECT_EQ(problem.missing, (std::vector<std::string>{"{{ limit }}", "%1$s"}));
  EXPECT_EQ(problem.extra, (std::vector<std::string>{"{limit}", "%2$s"}));
  EXPECT_NE(problem.message.find("missing {{ limit }}, %1$s; extra {limit}, %2$s"),
            std::string::npos)
      << problem.message;
}

TEST(FindingsCheck, IdlessElementsAreOneFindingPerFileAndName) {
  test::TempDir dir;
  std::string text = "<L><Entries>\n";
  for (int i = 0; i < 412; ++i) text += "<comment>c</comment>\n";
  text += "<data>d</data>\n<S Id='a'>x</S>\n</Entries></L>\n";
  dir.write("A.localize", text);
  CheckOptions options;
  options.directory = dir.path();
  options.format = CheckFormat::Json;
  std::ostringstream out, err;
  runCheck(options, out, err);
  const json problems = json::parse(out.str()).at("files").at(0).at("problems");
  ASSERT_EQ(problems.size(), 2u) << problems.dump();
  EXPECT_EQ(problems[0].at("message"),
            "412 <comment> elements without Id are skipped; the first is here");
  EXPECT_EQ(problems[0].at("line"), 2);
  EXPECT_EQ(problems[1].at("message"), "<data> has no Id attribute and is skipped");
}

// A small tree: one placeholder error, one missing entry, one extra entry.
class RuleTree : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("en/A.localize",
              "<L><Entries>\n<S Id='a'>%s</S>\n<S Id='b'>B</S>\n<S Id='c'>C</S>\n</Entries></L>\n");
    dir.write("de/A.localize",
              "<L><Entries>\n<S Id='a'>x</S>\n<S Id='c'>C</S>\n<S Id='z'>Z</S>\n</Entries></L>\n");
  }
  int compare(CompareOptions options, std::string& out, std::string& err) {
    options.reference = options.reference.empty() ? "en" : options.reference;
    std::ostringstream o, e;
    // As the command line runs it: bad use throws and becomes status 2.
    const int status = runReportingErrors([&] { return runCompare(options, dir.path(), o, e); }, e);
    out = o.str();
    err = e.str();
    return status;
  }
  std::vector<std::string> kinds(CompareOptions options) {
    options.format = CompareFormat::Json;
    std::string out, err;
    compare(options, out, err);
    std::vector<std::string> result;
    const json document = json::parse(out);
    for (const json& problem : document.at("languages").at(0).at("files").at(0).at("problems"))
      result.push_back(problem.at("kind").get<std::string>() + ":" +
                       problem.at("severity").get<std::string>());
    return result;
  }
  test::TempDir dir;
};

TEST_F(RuleTree, OnlyIgnoreAndSeverities) {
  using V = std::vector<std::string>;
  CompareOptions all;
  EXPECT_EQ(kinds(all), (V{"placeholder:error", "missing-entry:error", "extra-entry:warning"}));
  CompareOptions only;
  only.rules.only = {"placeholder,extra-entry"};
  EXPECT_EQ(kinds(only), (V{"placeholder:error", "extra-entry:warning"}));
  CompareOptions ignore;
  ignore.rules.ignore = {"placeholder"};
  ignore.rules.severities = {"extra-entry=error", "missing-entry=off"};
  EXPECT_EQ(kinds(ignore), (V{"extra-entry:error"}));
  CompareOptions unknown;
  unknown.rules.only = {"placeholders"};
  std::string out, err;
  EXPECT_EQ(compare(unknown, out, err), 2);
  EXPECT_NE(err.find("--only: unknown kind \"placeholders\""), std::string::npos) << err;
}

// A rule the command line cannot use is bad use (status 2), said naming the
// option and what is wrong with it.
TEST_F(RuleTree, BadRulesAreBadUseNamingTheOption) {
  dir.write("broken-baseline.json", "{\"version\": 1}\n");
  const auto with = [](const std::function<void(RuleOptions&)>& set) {
    CompareOptions options;
    set(options.rules);
    return options;
  };
  const struct {
    const char* what;
    CompareOptions options;
    std::string said;
  } cases[] = {
      {"an unknown kind to --ignore", with([](RuleOptions& r) { r.ignore = {"identical,nope"}; }),
       "--ignore: unknown kind \"nope\""},
      {"an unknown kind to --severity", with([](RuleOptions& r) { r.severities = {"nope=off"}; }),
       "--severity: unknown kind \"nope\""},
      {"an empty kind in a list", with([](RuleOptions& r) { r.only = {"identical,,placeholder"}; }),
       "--only: unknown kind \"\""},
      {"--severity without a level", with([](RuleOptions& r) { r.severities = {"placeholder"}; }),
       "--severity: \"placeholder\" is not KIND=error|warning|note|off"},
      {"--severity with an unknown level",
       with([](RuleOptions& r) { r.severities = {"placeholder=fatal"}; }),
       "--severity: \"placeholder=fatal\" is not KIND=error|warning|note|off"},
      {"a --config that is not there",
       with([&](RuleOptions& r) { r.config = dir.path() / "no.toml"; }),
       (dir.path() / "no.toml").string() + ": no such file"},
      {"a --baseline that is not there",
       with([&](RuleOptions& r) { r.baseline = dir.path() / "no.json"; }),
       "cannot read the baseline " + (dir.path() / "no.json").string()},
      {"a --baseline without findings",
       with([&](RuleOptions& r) { r.baseline = dir.path() / "broken-baseline.json"; }),
       "the baseline " + (dir.path() / "broken-baseline.json").string() + " cannot be read"},
  };
  for (const auto& c : cases) {
    std::string out, err;
    EXPECT_EQ(compare(c.options, out, err), 2) << c.what << ": " << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
  }
  // Each level --severity names is taken, note among them.
  for (const char* level : {"error", "warning", "note"}) {
    std::string out, err;
    CompareOptions options;
    options.format = CompareFormat::Json;
    options.rules.severities = {std::string("extra-entry=") + level};
    EXPECT_NE(compare(options, out, err), 2) << level << ": " << err;
    EXPECT_NE(out.find(std::string("\"severity\":\"") + level + "\",\"kind\":\"extra-entry\""),
              std::string::npos)
        << level << ": " << out;
  }
}

// The figures and the exit status are those of the findings the rules
// leave, the reference's own among them, each counted once.
TEST_F(RuleTree, CountsAndStatusAreOfWhatTheRulesLeave) {
  dir.write("en/B.localize", "<L><Entries>\n<S Id='r'>1</S>\n");  // a parse error
  struct Case {
    const char* what;
    std::vector<std::string> severities;
    int status;
    int errors, warnings;          // the summary of all
    int fileErrors, fileWarnings;  // de/A's
  };
  // The language lacks B: missing-file is off throughout.
  const Case cases[] = {
      {"as they are", {}, 1, 3, 1, 2, 1},
      {"errors made warnings", {"placeholder=warning", "missing-entry=warning"}, 1, 1, 3, 0, 3},
      {"the reference's error alone",
       {"placeholder=off", "missing-entry=off", "extra-entry=off"},
       1,
       1,
       0,
       0,
       0},
      {"nothing but warnings",
       {"parse=warning", "placeholder=off", "missing-entry=note"},
       0,
       0,
       2,
       0,
       1},
  };
  for (const Case& c : cases) {
    CompareOptions options;
    options.format = CompareFormat::Json;
    options.rules.severities = c.severities;
    options.rules.severities.emplace_back("missing-file=off");
    std::string out, err;
    EXPECT_EQ(compare(options, out, err), c.status) << c.what << ": " << err;
    const json file = json::parse(out).at("languages").at(0).at("files").at(0);
    ASSERT_EQ(file.at("name"), "A") << c.what;
    EXPECT_EQ(file.at("summary").at("errors"), c.fileErrors) << c.what;
    EXPECT_EQ(file.at("summary").at("warnings"), c.fileWarnings) << c.what;
    options.format = CompareFormat::Text;
    compare(options, out, err);
    const std::string said = std::to_string(c.errors) + (c.errors == 1 ? " error, " : " errors, ") +
                             std::to_string(c.warnings) +
                             (c.warnings == 1 ? " warning" : " warnings");
    EXPECT_NE(out.find("compared 1 language with en: " + said), std::string::npos)
        << c.what << ": " << out;
  }
}

TEST_F(RuleTree, ConfigFileFromTheRootUpwardsWithOverrides) {
  dir.write(
      ".orv-localize.toml",
      "reference = \"en\"\nignore-paths = []\n[severity]\nextra-entry = \"off\"\n"
      "[[override]]\npaths = [\"de/*.localize\"]\nseverity = { placeholder = \"warning\" }\n");
  CompareOptions options;
  options.reference = "";
  EXPECT_EQ(kinds(options),
            (std::vector<std::string>{"placeholder:warning", "missing-entry:error"}));
  dir.write(".orv-localize.toml", "reference = \"en\"\nignore-paths = [\"de/**\"]\n");
  std::string out, err;
  EXPECT_EQ(compare(options, out, err), 0) << out << err;
}

// An override chooses families only where it names them: one that only sets
// severities leaves the file's families to the files it matches.
TEST_F(RuleTree, AnOverrideWithoutFamiliesKeepsTheFilesFamilies) {
  using V = std::vector<std::string>;
  const struct {
    const char* override;
    V kinds;
  } cases[] = {
      {"severity = { identical = \"off\" }\n", V{"missing-entry:error"}},
      {"families = [\"printf\"]\n", V{"placeholder:error", "missing-entry:error"}},
  };
  for (const auto& c : cases) {
    dir.write(".orv-localize.toml",
              std::string("families = [\"qt\"]\n[severity]\nextra-entry = \"off\"\n"
                          "[[override]]\npaths = [\"en/**\"]\n") +
                  c.override);
    EXPECT_EQ(kinds(CompareOptions{}), c.kinds) << c.override;
  }
}

// Overrides go in order, the later over the earlier and all over the
// file's [severity]; a --severity of the command line goes over them all.
TEST_F(RuleTree, LaterOverridesWinAndTheCommandLineWinsOverThem) {
  using V = std::vector<std::string>;
  const std::string top = "[severity]\nmissing-entry = \"off\"\nextra-entry = \"off\"\n";
  const auto override = [](const char* paths, const char* what) {
    return std::string("[[override]]\npaths = [\"") + paths + "\"]\n" + what + "\n";
  };
  const struct {
    const char* what;
    std::string config;
    std::vector<std::string> severities;  // the command line's
    V kinds;
  } cases[] = {
      {"the later of two overrides",
       top + override("de/**", "severity = { placeholder = \"warning\" }") +
           override("de/A.localize", "severity = { placeholder = \"note\" }"),
       {},
       V{"placeholder:note"}},
      {"the same two the other way round",
       top + override("de/A.localize", "severity = { placeholder = \"note\" }") +
           override("de/**", "severity = { placeholder = \"warning\" }"),
       {},
       V{"placeholder:warning"}},
      {"an override that matches no path", top + override("fr/**", "severity = { placeholder = "
                                                                    "\"warning\" }"),
       {},
       V{"placeholder:error"}},
      {"an override over the file's [severity]",
       "[severity]\nmissing-entry = \"off\"\nextra-entry = \"off\"\nplaceholder = \"off\"\n" +
           override("de/**", "severity = { placeholder = \"warning\" }"),
       {},
       V{"placeholder:warning"}},
      {"--severity over an override",
       top + override("de/**", "severity = { placeholder = \"off\" }"),
       {"placeholder=warning"},
       V{"placeholder:warning"}},
      {"the later override's families",
       top + override("en/**", "families = [\"printf\"]") +
           override("en/A.localize", "families = [\"qt\"]"),
       {},
       V{}},
      {"the same families the other way round",
       top + override("en/A.localize", "families = [\"qt\"]") +
           override("en/**", "families = [\"printf\"]"),
       {},
       V{"placeholder:error"}},
  };
  for (const auto& c : cases) {
    dir.write(".orv-localize.toml", c.config);
    CompareOptions options;
    options.rules.severities = c.severities;
    EXPECT_EQ(kinds(options), c.kinds) << c.what;
  }
}

// Every kind a finding can have is a rule: --only, --ignore and --severity
// take it, and SARIF lists it with its description.
TEST_F(RuleTree, EveryKindIsARuleTheOptionsTake) {
  std::set<std::string> described;
  for (const RuleInfo& rule : knownRules()) {
    EXPECT_FALSE(std::string(rule.description).empty()) << kindName(rule.kind);
    EXPECT_TRUE(described.emplace(kindName(rule.kind)).second) << kindName(rule.kind);
  }
  for (int i = 0; i <= static_cast<int>(kLastProblemKind); ++i) {
    const std::string kind(kindName(static_cast<ProblemKind>(i)));
    EXPECT_TRUE(isKnownKind(kind)) << kind;
    EXPECT_EQ(described.count(kind), 1u) << kind;
    CompareOptions options;
    options.rules.ignore = {kind};
    options.rules.severities = {kind + "=note"};
    std::string out, err;
    EXPECT_NE(compare(options, out, err), 2) << kind << ": " << err;
  }
}

TEST(RuleConfig, AnUnknownKeyOrABadValueNamesFileLineAndKey) {
  test::TempDir dir;
  const struct {
    const char* text;
    const char* said;
  } cases[] = {
      {"reference = \"en\"\nseverty = {}\n", ":2: severty: unknown key"},
      {"[severity]\nplaceholder = \"fatal\"\n", ":2: severity.placeholder: \"error\", \"warning\""},
      {"[severity]\nplaceholdr = \"off\"\n", ":2: severity.placeholdr: unknown kind"},
      {"\nfamilies = [\"printf\", \"python\"]\n", ":2: families: unknown placeholder family"},
      {"fail-under = 120\n", ":1: fail-under: a number from 0 to 100"},
      {"[[override]]\nseverity = {}\n", ":1: override: needs paths"},
      {"[[override]]\npaths = [\"de/**\"]\nseverty = {}\n", ":3: override.severty: unknown key"},
      {"override = [\"de/**\"]\n", ":1: override: [[override]] tables"},
      {"reference = \n", ":1: "},
      {"\nreference = \"\"\n", ":2: reference: a non-empty string"},
      {"ignore-paths = [\"de/**\", \"\"]\n", ":1: ignore-paths: a non-empty string"},
      {"ignore-paths = \"de/**\"\n", ":1: ignore-paths: a list of strings"},
      {"severity = \"off\"\n", ":1: severity: a table of kind"},
      {"[[override]]\npaths = [\"de/**\"]\nfamilies = [\"qt\", \"\"]\n",
       ":3: families: a non-empty string"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.write("c.toml", c.text);
    try {
      readConfigFile(file);
      ADD_FAILURE() << c.text;
    } catch (const RuleError& error) {
      EXPECT_NE(std::string(error.what()).find(file.string() + c.said), std::string::npos)
          << error.what();
    }
  }
}

// families takes every family compare reads, by the name compare gives it,
// at the top and in an override; the error for an unknown one lists them all.
TEST(RuleConfig, FamiliesAreTheNamesCompareReads) {
  test::TempDir dir;
  std::vector<std::string> all;
  for (unsigned bit = 1; bit <= kAllPlaceholderFamilies; bit <<= 1)
    all.emplace_back(familyName(static_cast<PlaceholderFamily>(bit)));
  ASSERT_EQ(all.size(), 7u);
  for (const std::string& name : all) {
    const fs::path file = dir.write(
        "c.toml", "families = [\"" + name +
                      "\"]\n[[override]]\npaths = [\"de/**\"]\nfamilies = [\"" + name + "\"]\n");
    try {
      const RuleSettings settings = readConfigFile(file);
      EXPECT_EQ(settings.families, std::vector<std::string>{name});
      EXPECT_EQ(settings.familiesFor("de/A.localize"), std::vector<std::string>{name});
    } catch (const RuleError& error) {
      ADD_FAILURE() << name << ": " << error.what();
    }
  }
  const fs::path file = dir.write("c.toml", "families = [\"python\"]\n");
  try {
    readConfigFile(file);
    ADD_FAILURE() << "python taken";
  } catch (const RuleError& error) {
    std::string list;
    for (const std::string& name : all) list += (list.empty() ? "(" : ", ") + name;
    EXPECT_TRUE(std::string(error.what()).ends_with(list + ")")) << error.what();
  }
}

// fail-under takes 0 to 100, both ends included, as --fail-under does.
TEST(RuleConfig, FailUnderTakesBothEnds) {
  test::TempDir dir;
  const struct {
    const char* text;
    std::optional<double> value;  // none: refused
  } cases[] = {
      {"fail-under = 0\n", 0.0},         {"fail-under = 100\n", 100.0},
      {"fail-under = 100.0\n", 100.0},   {"fail-under = 100.5\n", std::nullopt},
      {"fail-under = -0.5\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.write("c.toml", c.text);
    try {
      const RuleSettings settings = readConfigFile(file);
      EXPECT_EQ(settings.failUnder, c.value) << c.text;
    } catch (const RuleError& error) {
      EXPECT_EQ(c.value, std::nullopt) << c.text << error.what();
    }
  }
}

// The configuration file of a root is the first one in it or a folder above
// it, and what the command line gives goes on top of it.
TEST(RuleConfig, FoundAboveTheRootWithTheCommandLineOnTop) {
  test::TempDir dir;
  const std::string all = "<L><Entries><S Id='a'>A</S><S Id='b'>B</S><S Id='c'>C</S>"
                          "<S Id='d'>D</S></Entries></L>";
  dir.write("project/l10n/en/A.localize", all);
  dir.write("project/l10n/fr/A.localize", all);
  dir.write("project/l10n/de/A.localize", "<L><Entries><S Id='a'>A</S><S Id='b'>B</S></Entries></L>");
  dir.write("project/.orv-localize.toml",
            "reference = \"en\"\nfail-under = 90.0\n[severity]\nmissing-entry = \"off\"\n");
  struct Case {
    const char* what;
    const char* reference;
    std::optional<double> failUnder;
    int status;
    const char* out;  // how the output starts
    const char* err;  // what standard error holds; empty: nothing
  };
  const Case cases[] = {
      {"the file's reference and fail-under", "", std::nullopt, 1, "reference en:",
       "de is 50.0% complete, under 90.0%"},
      {"--fail-under over the file's", "", 40.0, 0, "reference en:", ""},
      {"as complete as --fail-under asks is not under it", "", 50.0, 0, "reference en:", ""},
      {"--reference over the file's", "fr", std::nullopt, 1, "reference fr:",
       "de is 50.0% complete, under 90.0%"},
  };
  for (const Case& c : cases) {
    CompareOptions options;
    options.reference = c.reference;
    options.rules.failUnder = c.failUnder;
    std::ostringstream out, err;
    EXPECT_EQ(runReportingErrors(
                  [&] { return runCompare(options, dir.path() / "project/l10n", out, err); }, err),
              c.status)
        << c.what << ": " << err.str();
    EXPECT_TRUE(out.str().starts_with(c.out)) << c.what << ": " << out.str();
    if (*c.err == '\0') {
      EXPECT_EQ(err.str(), "") << c.what;
    } else {
      EXPECT_NE(err.str().find(c.err), std::string::npos) << c.what << ": " << err.str();
    }
  }
}

TEST(RuleConfig, GlobsMatchPartsAndAcrossThem) {
  EXPECT_TRUE(globMatches("de/*.localize", "de/A.localize"));
  EXPECT_FALSE(globMatches("de/*.localize", "de/sub/A.localize"));
  EXPECT_TRUE(globMatches("**/cities.localize", "fr/sub/cities.localize"));
  EXPECT_TRUE(globMatches("**/cities.localize", "cities.localize"));
  EXPECT_FALSE(globMatches("**/cities.localize", "fr/mycities.localize"));
  EXPECT_FALSE(globMatches("**/cities.localize", "mycities.localize"));
  EXPECT_TRUE(globMatches("d?/A.localize", "de/A.localize"));
  EXPECT_FALSE(globMatches("d?/A.localize", "d/A.localize"));
  EXPECT_TRUE(globMatches("de/**", "de/sub/A.localize"));
  // '?' is one character of a part, as '*' is any run of them: neither is '/'.
  const struct {
    const char* pattern;
    const char* path;
    bool matches;
  } parts[] = {
      {"de?A.localize", "de/A.localize", false}, {"de?A.localize", "de_A.localize", true},
      {"de/?.localize", "de/A.localize", true},  {"d?/A.localize", "d//A.localize", false},
      {"de*A.localize", "de/A.localize", false},
      // The whole path, not a part of it; '**' for none, one or many parts.
      {"de/*.localize", "de/A.localize.orig", false},
      {"de/A", "de/A.localize", false},
      {"e/A.localize", "de/A.localize", false},
      {"*", "de/A.localize", false},
      {"**", "de/A.localize", true},
      {"de/**/A.localize", "de/A.localize", true},
      {"de/**/A.localize", "de/x/y/A.localize", true},
      {"de/**/A.localize", "de/xA.localize", false},
      {"*/*", "de/A.localize", true},
      {"de/*", "de/", true},
  };
  for (const auto& c : parts) {
    EXPECT_EQ(globMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
  }
}

TEST_F(RuleTree, BaselineKeepsOldFindingsOutAndSaysWhatIsGone) {
  const fs::path baseline = dir.path() / "baseline.json";
  CompareOptions write;
  write.rules.writeBaseline = baseline;
  std::string out, err;
  EXPECT_EQ(compare(write, out, err), 1);
  ASSERT_TRUE(fs::exists(baseline));
  // Moving lines and editing other entries keeps the baseline.
  dir.write("de/A.localize",
            "<L><Entries>\n\n<S Id='c'>Cc</S>\n<S Id='a'>y</S>\n<S Id='z'>Z</S>\n</Entries></L>\n");
  CompareOptions read;
  read.rules.baseline = baseline;
  EXPECT_EQ(compare(read, out, err), 0) << out << err;
  EXPECT_EQ(err, "");
  // A new finding is reported; a fixed one is said to be gone.
  dir.write("de/A.localize",
            "<L><Entries>\n<S Id='a'>%s</S>\n<S Id='b'>%d</S>\n<S Id='c'>C</S>\n<S "
            "Id='z'>Z</S>\n</Entries></L>\n");
  EXPECT_EQ(compare(read, out, err), 1);
  EXPECT_NE(out.find("Id \"b\": placeholders differ"), std::string::npos) << out;
  EXPECT_NE(err.find("baseline: 2 accepted findings no longer occur"), std::string::npos) << err;
}

TEST_F(RuleTree, FailUnderACompleteness) {
  CompareOptions options;
  options.rules.ignore = {"placeholder,missing-entry,extra-entry"};
  std::string out, err;
  options.rules.failUnder = 60.0;
  EXPECT_EQ(compare(options, out, err), 0) << err;
  options.rules.failUnder = 70.0;
  EXPECT_EQ(compare(options, out, err), 1);
  EXPECT_NE(err.find("de is 66.7% complete, under 70.0%"), std::string::npos) << err;
}

// A file ignore-paths leaves out is out of the figures too, so of the
// completeness --fail-under holds each language to; each language under
// it is named.
TEST_F(RuleTree, IgnoredFilesLeaveTheFiguresAndEachLanguageUnderIsNamed) {
  dir.write("en/B.localize", "<L><Entries>\n<S Id='x'>X</S>\n</Entries></L>\n");
  dir.write("fr/A.localize", "<L><Entries>\n<S Id='a'>%s</S>\n</Entries></L>\n");
  const struct {
    const char* what;
    const char* config;
    double deComplete;
    std::size_t deFiles;
    std::vector<std::string> under;  // said on standard error
  } cases[] = {
      {"nothing ignored", "", 50.0, 2,
       {"de is 50.0% complete, under 60.0%", "fr is 25.0% complete, under 60.0%"}},
      {"B ignored", "ignore-paths = [\"*/B.localize\"]\n", 66.7, 1,
       {"fr is 33.3% complete, under 60.0%"}},
  };
  for (const auto& c : cases) {
    dir.write(".orv-localize.toml", c.config);
    CompareOptions options;
    options.format = CompareFormat::Json;
    options.rules.ignore = {"placeholder,missing-entry,extra-entry,missing-file"};
    options.rules.failUnder = 60.0;
    std::string out, err;
    EXPECT_EQ(compare(options, out, err), 1) << c.what << ": " << err;
    const json de = json::parse(out).at("languages").at(0);
    ASSERT_EQ(de.at("language"), "de");
    EXPECT_EQ(de.at("summary").at("completeness"), c.deComplete) << c.what;
    EXPECT_EQ(de.at("files").size(), c.deFiles) << c.what;
    for (const std::string& said : c.under)
      EXPECT_NE(err.find(said), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find("de is") != std::string::npos, c.deComplete < 60.0) << c.what << ": " << err;
  }
}

TEST_F(RuleTree, GithubAnnotations) {
  dir.write("zgh/A.localize", "<L><Entries>\n<S Id='a'>%s</S>\n</Entries></L>\n");
  CompareOptions options;
  options.format = CompareFormat::Github;
  std::string out, err;
  compare(options, out, err);
  // A note is GitHub's notice.
  EXPECT_NE(out.find("::notice file=" + (dir.path() / "zgh").string() + ",title=unknown-locale::"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("::error file=" + (dir.path() / "de/A.localize").string() +
                     ",line=2,title=placeholder::Id \"a\": placeholders differ"),
            std::string::npos)
      << out;
}

// GitHub's workflow commands: a value ends at a line end, a property also
// at ',' and ':', so these and '%' are percent-encoded; the message keeps
// its ',' and ':'. line= and col= only where the finding has them.
TEST(RuleGithub, EncodesWhatWouldEndAValue) {
  struct Case {
    const char* what;
    Severity severity;
    std::string path;
    long line, column;
    std::string message;
    std::string said;
  };
  const Case cases[] = {
      {"a message with a percent sign and line ends", Severity::Error, "d/A.localize", 2, 0,
       "50% done\r\nnext", "::error file=d/A.localize,line=2,title=placeholder::50%25 done%0D%0Anext\n"},
      {"a message keeps its ',' and ':'", Severity::Warning, "d/A.localize", 3, 4, "a: b, c",
       "::warning file=d/A.localize,line=3,col=4,title=placeholder::a: b, c\n"},
      {"a file name with ',', ':' and '%'", Severity::Note, "d/a,b:c%.localize", 0, 0, "m",
       "::notice file=d/a%2Cb%3Ac%25.localize,title=placeholder::m\n"},
      {"a column without a line", Severity::Error, "d/A.localize", 0, 5, "m",
       "::error file=d/A.localize,title=placeholder::m\n"},
  };
  for (const Case& c : cases) {
    Problem problem{c.severity, ProblemKind::Placeholder, c.line, c.message, std::nullopt};
    problem.column = c.column;
    std::ostringstream out;
    writeGithub(out, {Finding{&problem, c.path, "de", c.path}});
    EXPECT_EQ(out.str(), c.said) << c.what;
  }
}

// SARIF's regions start at line 1: a finding about a whole file points at
// it, without a column; a column is given only with its line. A path is a
// URI relative to the root, its bytes beyond the unreserved percent-encoded.
TEST(RuleSarif, APlaceIsARegionAndAPathAUri) {
  struct Case {
    const char* what;
    long line, column;
    Severity severity;
    std::string file;
    json region;
    const char* level;
    const char* uri;
  };
  const Case cases[] = {
      {"a whole file", 0, 0, Severity::Error, "de/A.localize", {{"startLine", 1}}, "error",
       "de/A.localize"},
      {"a column without a line", 0, 7, Severity::Warning, "de/A.localize", {{"startLine", 1}},
       "warning", "de/A.localize"},
      {"a line and a column", 3, 7, Severity::Note, "de/A.localize",
       {{"startLine", 3}, {"startColumn", 7}}, "note", "de/A.localize"},
      {"bytes beyond the unreserved", 1, 0, Severity::Error, "pt-BR/\xC3\xA4 b~_#%.localize",
       {{"startLine", 1}}, "error", "pt-BR/%C3%A4%20b~_%23%25.localize"},
      {"the ends of each unreserved range", 1, 0, Severity::Error, "az/AZ/09/-._~.localize",
       {{"startLine", 1}}, "error", "az/AZ/09/-._~.localize"},
      {"the bytes beside them", 1, 0, Severity::Error, "`{/@[/:+.localize", {{"startLine", 1}},
       "error", "%60%7B/%40%5B/%3A%2B.localize"},
  };
  const fs::path root = "/project/l10n";
  for (const Case& c : cases) {
    Problem problem{c.severity, ProblemKind::Parse, c.line, "m", std::nullopt};
    problem.column = c.column;
    std::ostringstream out;
    writeSarif(out, {Finding{&problem, root / c.file, "de", c.file}}, root, false);
    const json result = json::parse(out.str()).at("runs").at(0).at("results").at(0);
    const json& location = result.at("locations").at(0).at("physicalLocation");
    EXPECT_EQ(location.at("region"), c.region) << c.what;
    EXPECT_EQ(location.at("artifactLocation").at("uri"), c.uri) << c.what;
    EXPECT_EQ(result.at("level"), c.level) << c.what;
  }
}

// A baseline's finding belongs to its language and its file: the same one
// elsewhere is new. What no longer occurs is counted, in the singular too.
TEST_F(RuleTree, ABaselineAcceptsAFindingOnlyInItsLanguageAndFile) {
  const fs::path baseline = dir.path() / "baseline.json";
  CompareOptions write;
  write.rules.writeBaseline = baseline;
  std::string out, err;
  ASSERT_EQ(compare(write, out, err), 1);
  CompareOptions read;
  read.rules.baseline = baseline;
  read.rules.severities = {"missing-file=off", "extra-file=off"};
  const std::string german = "<L><Entries>\n<S Id='a'>x</S>\n<S Id='c'>C</S>\n</Entries></L>\n";
  dir.write("de/A.localize", german);  // the extra entry is gone
  EXPECT_EQ(compare(read, out, err), 0) << out << err;
  EXPECT_NE(err.find("baseline: 1 accepted finding no longer occurs;"), std::string::npos) << err;
  dir.write("fr/A.localize", german);
  EXPECT_EQ(compare(read, out, err), 1);
  EXPECT_NE(out.find("fr/A.localize:2: error: Id \"a\""), std::string::npos) << out;
  fs::remove(dir.path() / "fr/A.localize");
  dir.write("en/B.localize", "<L><Entries>\n<S Id='a'>%s</S>\n</Entries></L>\n");
  dir.write("de/B.localize", "<L><Entries>\n<S Id='a'>x</S>\n</Entries></L>\n");
  EXPECT_EQ(compare(read, out, err), 1);
  EXPECT_NE(out.find("de/B.localize:2: error: Id \"a\""), std::string::npos) << out;
  EXPECT_EQ(out.find("de/A.localize:2:"), std::string::npos) << out;
}

// A placeholder finding is keyed by what differs, not by its message: the
// placeholder the text lacks and the same one in excess are two findings,
// and another placeholder is another; the same difference stays accepted.
TEST_F(RuleTree, ABaselineKeysAPlaceholderFindingByWhatDiffers) {
  const fs::path baseline = dir.path() / "baseline.json";
  CompareOptions write;
  write.rules.writeBaseline = baseline;
  std::string out, err;
  ASSERT_EQ(compare(write, out, err), 1);  // "a" lacks %s
  const auto texts = [&](const std::string& english, const std::string& german) {
    dir.write("en/A.localize", "<L><Entries>\n<S Id='a'>" + english +
                                   "</S>\n<S Id='b'>B</S>\n<S Id='c'>C</S>\n</Entries></L>\n");
    dir.write("de/A.localize", "<L><Entries>\n<S Id='a'>" + german +
                                   "</S>\n<S Id='c'>C</S>\n<S Id='z'>Z</S>\n</Entries></L>\n");
  };
  const struct {
    const char* what;
    const char* english;
    const char* german;
    int status;
  } cases[] = {
      {"the same placeholder lacking", "%s", "y", 0},
      {"the same placeholder in excess", "x", "%s", 1},
      {"another placeholder lacking", "%d", "x", 1},
      {"another placeholder in excess", "x", "%d", 1},
  };
  for (const auto& c : cases) {
    texts(c.english, c.german);
    CompareOptions read;
    read.rules.baseline = baseline;
    EXPECT_EQ(compare(read, out, err), c.status) << c.what << ": " << out << err;
  }
}

// A finding's message may name lines ("repeats the entry at line 2"): the
// baseline keys it without them, so that moving lines keeps it.
TEST(RuleBaseline, MovedLinesKeepACheckFindingAccepted) {
  test::TempDir dir;
  dir.write("A.localize", "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n</Entries></L>\n");
  CheckOptions options;
  options.directory = dir.path();
  options.rules.writeBaseline = dir.path() / "baseline.json";
  std::ostringstream out, err;
  ASSERT_EQ(runCheck(options, out, err), 1) << err.str();
  dir.write("A.localize",
            "<L><Entries>\n\n<S Id='b'>0</S>\n<S Id='a'>1</S>\n\n<S Id='a'>2</S>\n</Entries></L>\n");
  options.rules.baseline = options.rules.writeBaseline;
  options.rules.writeBaseline.clear();
  std::ostringstream again, againErr;
  EXPECT_EQ(runCheck(options, again, againErr), 0) << again.str();
  EXPECT_EQ(againErr.str(), "");
}

// Every digit is left out of the digest, 0 among them: a line number that
// gains or loses a 0 keeps the finding accepted.
TEST(RuleBaseline, EveryDigitOfTheMessageIsLeftOut) {
  test::TempDir dir;
  const auto write = [&](std::size_t blanks) {
    dir.write("A.localize", "<L><Entries>" + std::string(blanks, '\n') +
                                "<S Id='a'>1</S>\n<S Id='a'>2</S>\n</Entries></L>\n");
  };
  write(1);  // the entry that wins at line 2
  CheckOptions options;
  options.directory = dir.path();
  options.rules.writeBaseline = dir.path() / "baseline.json";
  std::ostringstream out, err;
  ASSERT_EQ(runCheck(options, out, err), 1) << err.str();
  options.rules.baseline = options.rules.writeBaseline;
  options.rules.writeBaseline.clear();
  // Lines 3 to 10, 20 and 101: each digit in turn, and numbers that gain digits.
  for (const std::size_t blanks : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 19u, 100u}) {
    write(blanks);
    std::ostringstream again, againErr;
    EXPECT_EQ(runCheck(options, again, againErr), 0) << blanks << ": " << again.str();
  }
}

// ignore-paths are globs on paths below check's folder.
TEST(RuleConfig, CheckLeavesOutTheFilesIgnorePathsName) {
  test::TempDir dir;
  dir.write("de/Broken.localize", "<L><Entries><S Id='a'>1</T></Entries></L>");
  dir.write("de/Ok.localize", "<L><Entries><S Id='a'>1</S></Entries></L>");
  dir.write(".orv-localize.toml", "ignore-paths = [\"de/B*.localize\"]\n");
  CheckOptions options;
  options.directory = dir.path();
  std::ostringstream out, err;
  EXPECT_EQ(runCheck(options, out, err), 0) << out.str();
  EXPECT_NE(out.str().find("checked 1 file, 1 entry: 0 errors, 0 warnings"), std::string::npos)
      << out.str();
}

// Findings alike in kind, language, file, Id and digest are each recorded:
// one recorded accepts one, so a further one like it is new.
TEST(RuleBaseline, EachRecordedFindingAcceptsOneFindingOnly) {
  test::TempDir dir;
  dir.write("A.localize", "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n</Entries></L>\n");
  CheckOptions options;
  options.directory = dir.path();
  options.format = CheckFormat::Json;
  options.rules.writeBaseline = dir.path() / "baseline.json";
  std::ostringstream out, err;
  ASSERT_EQ(runCheck(options, out, err), 1) << err.str();
  options.rules.baseline = options.rules.writeBaseline;
  options.rules.writeBaseline.clear();
  dir.write("A.localize",
            "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n<S Id='a'>3</S>\n"
            "</Entries></L>\n");
  std::ostringstream again, againErr;
  EXPECT_EQ(runCheck(options, again, againErr), 1) << again.str();
  const json problems = json::parse(again.str()).at("files").at(0).at("problems");
  ASSERT_EQ(problems.size(), 1u) << problems.dump();
  EXPECT_EQ(problems[0].at("kind"), "duplicate-id");
  EXPECT_EQ(problems[0].at("line"), 4);
}

// Findings alike recorded twice accept two, and when both are gone the
// baseline says two no longer occur.
TEST(RuleBaseline, FindingsAlikeAreRecordedAndCountedEach) {
  test::TempDir dir;
  const std::string thrice =
      "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n<S Id='a'>3</S>\n</Entries></L>\n";
  dir.write("A.localize", thrice);
  CheckOptions options;
  options.directory = dir.path();
  options.rules.writeBaseline = dir.path() / "baseline.json";
  std::ostringstream out, err;
  ASSERT_EQ(runCheck(options, out, err), 1) << err.str();
  options.rules.baseline = options.rules.writeBaseline;
  options.rules.writeBaseline.clear();
  std::ostringstream same, sameErr;
  EXPECT_EQ(runCheck(options, same, sameErr), 0) << same.str();
  EXPECT_EQ(sameErr.str(), "");
  dir.write("A.localize", "<L><Entries>\n<S Id='a'>1</S>\n</Entries></L>\n");
  std::ostringstream fixed, fixedErr;
  EXPECT_EQ(runCheck(options, fixed, fixedErr), 0) << fixed.str();
  EXPECT_EQ(fixedErr.str(),
            "orv-localize: baseline: 2 accepted findings no longer occur; write it again to "
            "shrink it\n");
}

// SARIF without the validator: each finding names its rule, its level, the
// file relative to the root as a URI (a blank percent-encoded) and its
// place; baselineState only when a baseline was applied.
TEST(RuleSarif, EachResultNamesRuleFileAndPlace) {
  test::TempDir dir;
  dir.write("en/My File.localize", "<L><Entries>\n<S Id='a'>%s</S>\n</Entries></L>\n");
  dir.write("de/My File.localize", "<L><Entries>\n<S Id='a'>x</S>\n</Entries></L>\n");
  const fs::path baseline = dir.path() / "empty-baseline.json";
  dir.write("empty-baseline.json", "{\"version\": 1, \"findings\": []}\n");
  for (const bool withBaseline : {false, true}) {
    CompareOptions options;
    options.reference = "en";
    options.format = CompareFormat::Sarif;
    if (withBaseline) options.rules.baseline = baseline;
    std::ostringstream out, err;
    ASSERT_EQ(runCompare(options, dir.path(), out, err), 1) << err.str();
    const json sarif = json::parse(out.str());
    EXPECT_EQ(sarif.at("version"), "2.1.0");
    EXPECT_EQ(sarif.at("$schema"), "https://json.schemastore.org/sarif-2.1.0.json");
    const json& run = sarif.at("runs").at(0);
    EXPECT_EQ(run.at("tool").at("driver").at("name"), "orv-localize");
    EXPECT_EQ(run.at("tool").at("driver").at("semanticVersion"), ORV_TOOL_VERSION);
    // A rule per kind, named by the kind's word and described.
    std::set<std::string> ruleIds;
    for (const json& rule : run.at("tool").at("driver").at("rules")) {
      ruleIds.insert(rule.at("id").get<std::string>());
      EXPECT_FALSE(rule.at("shortDescription").at("text").get<std::string>().empty()) << rule;
    }
    std::set<std::string> kinds;
    for (int i = 0; i <= static_cast<int>(kLastProblemKind); ++i)
      kinds.emplace(kindName(static_cast<ProblemKind>(i)));
    EXPECT_EQ(ruleIds, kinds);
    ASSERT_EQ(run.at("results").size(), 1u) << out.str();
    const json& result = run.at("results").at(0);
    EXPECT_EQ(result.at("ruleId"), "placeholder");
    EXPECT_EQ(result.at("level"), "error");
    EXPECT_TRUE(result.at("message").at("text").get<std::string>().starts_with(
        "Id \"a\": placeholders differ"))
        << result;
    const json& location = result.at("locations").at(0).at("physicalLocation");
    EXPECT_EQ(location.at("artifactLocation").at("uri"), "de/My%20File.localize");
    EXPECT_EQ(location.at("region").at("startLine"), 2);
    // A placeholder finding has no column; SARIF's columns start at 1.
    EXPECT_FALSE(location.at("region").contains("startColumn")) << location.dump();
    EXPECT_EQ(result.contains("baselineState"), withBaseline);
    if (withBaseline) {
      EXPECT_EQ(result.at("baselineState"), "new");
    }
  }
}

// check -o FILE: what standard output would get goes to the file, in every
// format, the machine ones too, and a baseline is written beside it; an
// output that cannot be written is status 2, said on standard error.
TEST(RuleOutput, EveryFormatGoesToTheOutputFileWhole) {
  test::TempDir dir;
  dir.write("l10n/A.localize", "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n</Entries></L>\n");
  for (const CheckFormat format :
       {CheckFormat::Text, CheckFormat::Json, CheckFormat::Sarif, CheckFormat::Github}) {
    const int index = static_cast<int>(format);
    CheckOptions options;
    options.directory = dir.path() / "l10n";
    options.format = format;
    std::ostringstream printed, printedErr;
    ASSERT_EQ(runCheck(options, printed, printedErr), 1) << index << printedErr.str();
    options.output = dir.path() / "out.txt";
    options.rules.writeBaseline = dir.path() / "baseline.json";
    std::ostringstream out, err;
    EXPECT_EQ(runCheck(options, out, err), 1) << index << err.str();
    EXPECT_EQ(out.str(), "") << index;
    std::ifstream written(options.output, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), printed.str()) << index;
    std::ifstream baseline(options.rules.writeBaseline);
    EXPECT_EQ(json::parse(baseline).at("findings").size(), 1u) << index;
    fs::remove(options.output);
    fs::remove(options.rules.writeBaseline);
    options.output = dir.path() / "no-such-folder" / "out.txt";
    std::ostringstream failedOut, failedErr;
    EXPECT_EQ(runCheck(options, failedOut, failedErr), 2) << index;
    EXPECT_EQ(failedOut.str(), "") << index;
    EXPECT_NE(failedErr.str().find("no-such-folder"), std::string::npos)
        << index << failedErr.str();
  }
}

// A file named on the command line that cannot be made relative to the
// folder (an absolute path below a relative --dir) keeps its own path in
// SARIF and in a baseline: it is never an empty one.
TEST(RuleSarif, AFileOutsideTheFoldersTermsKeepsItsPath) {
  test::TempDir dir;
  const fs::path file =
      dir.write("A.localize", "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n</Entries></L>\n");
  dir.write("empty.toml", "");
  CheckOptions options;
  options.directory = ".";
  options.files = {file.string()};
  options.rules.config = dir.path() / "empty.toml";  // none found from the working folder
  options.rules.writeBaseline = dir.path() / "baseline.json";
  options.format = CheckFormat::Sarif;
  std::ostringstream out, err;
  ASSERT_EQ(runCheck(options, out, err), 1) << err.str();
  const json result = json::parse(out.str()).at("runs").at(0).at("results").at(0);
  EXPECT_EQ(result.at("locations").at(0).at("physicalLocation").at("artifactLocation").at("uri"),
            file.generic_string());
  std::ifstream in(dir.path() / "baseline.json");
  EXPECT_EQ(json::parse(in).at("findings").at(0).at("file"), file.generic_string());
}

// A FILE named from the working folder below an absolute --dir, or an
// absolute FILE below a relative --dir, is still a path below the folder:
// SARIF's URI, the baseline's file and ignore-paths take it relative to it.
TEST(RuleSarif, AFileNamedFromTheWorkingFolderIsRelativeToTheFolder) {
  test::TempDir dir;
  const fs::path file = dir.write(
      "l10n/de/A.localize", "<L><Entries>\n<S Id='a'>1</S>\n<S Id='a'>2</S>\n</Entries></L>\n");
  const fs::path folder = dir.path() / "l10n";
  const fs::path here = fs::current_path();
  const struct {
    const char* what;
    fs::path directory;
    fs::path file;
  } cases[] = {
      {"an absolute folder, a relative file", folder, file.lexically_relative(here)},
      {"a relative folder, an absolute file", folder.lexically_relative(here), file},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.directory.empty() || c.file.empty()) << c.what;
    fs::remove(folder / ".orv-localize.toml");
    CheckOptions options;
    options.directory = c.directory;
    options.files = {c.file.string()};
    options.rules.writeBaseline = dir.path() / "baseline.json";
    options.format = CheckFormat::Sarif;
    std::ostringstream out, err;
    ASSERT_EQ(runCheck(options, out, err), 1) << c.what << ": " << err.str();
    const json result = json::parse(out.str()).at("runs").at(0).at("results").at(0);
    EXPECT_EQ(result.at("locations").at(0).at("physicalLocation").at("artifactLocation").at("uri"),
              "de/A.localize")
        << c.what;
    std::ifstream in(dir.path() / "baseline.json");
    EXPECT_EQ(json::parse(in).at("findings").at(0).at("file"), "de/A.localize") << c.what;
    dir.write("l10n/.orv-localize.toml", "ignore-paths = [\"de/*.localize\"]\n");
    options.rules.writeBaseline.clear();
    options.format = CheckFormat::Text;
    std::ostringstream ignored, ignoredErr;
    EXPECT_EQ(runCheck(options, ignored, ignoredErr), 0) << c.what << ": " << ignored.str();
  }
}

// SARIF 2.1.0, checked by the validator Microsoft publishes
// (@microsoft/sarif-multitool); the test setup installs it under build/.
TEST_F(RuleTree, SarifPassesTheValidator) {
  const fs::path tool = ORV_SARIF_MULTITOOL;
  if (!fs::exists(tool))
    GTEST_SKIP() << "sarif-multitool is not installed (scripts/setup.sh installs it): " << tool;
  // A language ICU has no plural rules for brings a note beside the errors.
  dir.write("zgh/A.localize", "<L><Entries>\n<S Id='a'>%s</S>\n</Entries></L>\n");
  CompareOptions options;
  options.format = CompareFormat::Sarif;
  options.output = dir.path() / "out.sarif";
  std::string out, err;
  compare(options, out, err);
  CheckOptions check;
  check.directory = dir.path();
  check.format = CheckFormat::Sarif;
  check.output = dir.path() / "check.sarif";
  std::ostringstream o, e;
  runCheck(check, o, e);
  for (const char* name : {"out.sarif", "check.sarif"}) {
    const fs::path log = dir.path() / (std::string(name) + ".validation");
    const std::string command = "'" + tool.string() + "' validate '" +
                                (dir.path() / name).string() + "' -o '" + log.string() +
                                "' --quiet";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(log);
    const json validation = json::parse(in);
    for (const json& result : validation.at("runs").at(0).at("results")) {
      EXPECT_NE(result.value("level", "warning"), "error") << name << ": " << result.dump();
    }
  }
  std::ifstream in(dir.path() / "out.sarif");
  const json sarif = json::parse(in);
  const json& result = sarif.at("runs").at(0).at("results").at(0);
  EXPECT_EQ(result.at("ruleId"), "placeholder");
  EXPECT_EQ(result.at("locations").at(0).at("physicalLocation").at("artifactLocation").at("uri"),
            "de/A.localize");
  EXPECT_EQ(result.at("locations").at(0).at("physicalLocation").at("region").at("startLine"), 2);
  const json& results = sarif.at("runs").at(0).at("results");
  EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const json& r) {
    return r.at("ruleId") == "unknown-locale" && r.at("level") == "note";
  })) << results.dump();
}

}  // namespace
}  // namespace orv::tools
