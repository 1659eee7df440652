/*
 * Feeds XML text to XmlDocument::read and checks the table of Id and text that results, through
 * getString, entries and size. A parameterised table of small documents fixes which elements count
 * as entries and what their text is; the tests after it cover bytewise order, lookup at many table
 * sizes, several reads into one document, and reports of repeated Ids. Where reporting matters, a
 * ReportRecorder is made before the document is read, with true or false for reporting on or off.
 * Three tests replace the assert handler after making the recorder and put the previous one back
 * once the read is done.
 */
#include "orv/format/localization/XmlDocument.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orv::format::localization {
namespace {

using Lookup = std::pair<std::string, std::optional<std::string>>;

// One document with what read must return and what lookups must give afterwards. The lookups are
// checked after a failed read too, so a case with result false can also show that nothing of the
// broken document was stored.
struct ReadCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores, as gtest requires.
  const char* name;
  // The whole document, not only its entries; cases that need no special prolog or root build it
  // with wrap.
  std::string xml;
  bool result;
  std::vector<Lookup> lookups;  // each Id with the text expected, or none
};

// Inserts the entries as they are, without escaping, so callers pass finished markup with
// references such as &amp; already written. Entries ends up one level below the root, where read
// finds it.
std::string wrap(std::string_view entries) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization><Entries>" +
         std::string(entries) + "</Entries></Localization>";
}

// Together the cases say that read succeeds only on well-formed XML with an Entries element
// somewhere below the root. An entry is a direct child element of Entries with a non-empty
// attribute spelled exactly Id and at least one child node. Its text is the value of that first
// node alone: "Hello <b>bold</b> world" gives "Hello ", a leading comment gives the comment's
// words, and a leading element gives an empty text. An element without children is skipped
// altogether, so a later one with the same Id can still supply the text.
const ReadCase kReadCases[] = {
    {"EmptyStream", "", false, {{"a", std::nullopt}}},
    {"NotXml", "this is not XML", false, {}},
    {"Unclosed", "<Localization><Entries><S Id=\"a\">x</S>", false, {{"a", std::nullopt}}},
    {"NoEntries", "<Localization><S Id=\"a\">x</S></Localization>", false, {{"a", std::nullopt}}},
    {"EntriesWithoutChildren", "<L><Entries/></L>", true, {}},
    {"EntriesWithOnlyTextAndComments", wrap("\n  <!-- note -->\n  text\n"), true, {}},
    {"TextCommentsAndPisBetweenEntries",
     wrap("<S Id=\"a\">A</S>\n<!-- note --><?pi x?>text<![CDATA[c]]><S Id=\"b\">B</S>"),
     true,
     {{"a", "A"}, {"b", "B"}}},
    {"EntriesAsRoot", "<Entries><S Id=\"a\">x</S></Entries>", false, {{"a", std::nullopt}}},
    {"EntriesNestedDeeper",
     "<L><Group><Entries><S Id=\"a\">x</S></Entries></Group></L>",
     true,
     {{"a", "x"}}},
    {"DifferingTagNames",
     wrap("<String Id=\"a\">A</String><Plural Id=\"b\">B</Plural><x Id=\"c\">C</x>"),
     true,
     {{"a", "A"}, {"b", "B"}, {"c", "C"}}},
    {"FurtherAttributesIgnored",
     wrap("<S fuzzy=\"true\" Id=\"a\" msgid=\"1\">A</S>"),
     true,
     {{"a", "A"}}},
    {"MissingIdSkipped",
     wrap("<S id=\"a\">A</S><S ID=\"b\">B</S>"),
     true,
     {{"a", std::nullopt}, {"b", std::nullopt}}},
    {"EmptyIdSkipped", wrap("<S Id=\"\">A</S>"), true, {{"", std::nullopt}}},
    {"EmptyElementSkipped",
     wrap("<S Id=\"a\"/><S Id=\"b\"></S>"),
     true,
     {{"a", std::nullopt}, {"b", std::nullopt}}},
    {"WhitespaceKeptByteForByte",
     wrap("<S Id=\"a\">\n    Hello,\t world  </S><S Id=\"b\"> </S>"),
     true,
     {{"a", "\n    Hello,\t world  "}, {"b", " "}}},
    // The first child of whatever kind holds the text: blanks before markup
    // are a text node of their own, the entry's, line ends read as LF.
    {"BlanksBeforeMarkupAreTheText",
     wrap("\n  <S Id=\"a\"> <b>x</b></S>\n  <S Id=\"b\">\r\n\t<!--c--></S><S Id=\"c\">\r "
          "<![CDATA[d]]></S>\n<S Id=\"d\">\n<?pi v?></S><S Id=\"e\"><b/> </S><S Id=\"f\">\n</S>"),
     true,
     {{"a", " "}, {"b", "\n\t"}, {"c", "\n "}, {"d", "\n"}, {"e", ""}, {"f", "\n"}}},
    {"CrLfBecomesLf",
     "<L><Entries><S Id=\"a\">one\r\ntwo\rthree</S></Entries></L>",
     true,
     {{"a", "one\ntwo\nthree"}}},
    {"MixedContentFirstRunOnly",
     wrap("<S Id=\"a\">Hello <b>bold</b> world</S>"),
     true,
     {{"a", "Hello "}}},
    {"CommentFirstChild", wrap("<S Id=\"a\"><!--note-->text</S>"), true, {{"a", "note"}}},
    {"ElementFirstChildGivesEmptyText",
     wrap("<S Id=\"a\"><b>bold</b> after</S>"),
     true,
     {{"a", ""}}},
    {"CdataFirstChild",
     wrap("<S Id=\"a\"><![CDATA[<kept> & raw]]></S>"),
     true,
     {{"a", "<kept> & raw"}}},
    {"ReferencesDecoded",
     wrap("<S Id=\"a&amp;b\">&lt;&#8230;&#x41;&quot;</S>"),
     true,
     {{"a&b",
       "<\xE2\x80\xA6"
       "A\""}}},
    {"NonAscii",
     wrap("<S Id=\"gr\xC3\xBC\xC3\x9F\">\xE6\x97\xA5\xE6\x9C\xAC "
          "\xD8\xA7\xD9\x84\xF0\x9F\x98\x80</S>"),
     true,
     {{"gr\xC3\xBC\xC3\x9F", "\xE6\x97\xA5\xE6\x9C\xAC \xD8\xA7\xD9\x84\xF0\x9F\x98\x80"}}},
    {"CaseAndTrailingBlankAreDistinct",
     wrap("<S Id=\"ok\">1</S><S Id=\"OK\">2</S><S Id=\"ok \">3</S>"),
     true,
     {{"ok", "1"}, {"OK", "2"}, {"ok ", "3"}, {"Ok", std::nullopt}}},
    {"NestedEntryElementsAreNotEntries",
     wrap("<Group Id=\"g\"><S Id=\"inner\">x</S></Group>"),
     true,
     {{"g", ""}, {"inner", std::nullopt}}},
    {"FirstOccurrenceWins",
     wrap("<S Id=\"a\">first</S><S Id=\"a\">second</S>"),
     true,
     {{"a", "first"}}},
    {"SkippedEntryIsNoOccurrence",
     wrap("<S Id=\"a\"/><S Id=\"a\">text</S>"),
     true,
     {{"a", "text"}}},
    {"DoctypeEntitiesNotExpanded",
     "<!DOCTYPE L [<!ENTITY e \"expanded\">]><L><Entries><S Id=\"a\">x</S><S "
     "Id=\"b\">&e;</S></Entries></L>",
     true,
     {{"a", "x"}, {"b", "&e;"}}},
};

// Test lists and failure messages show a case by its name.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class XmlDocumentReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(XmlDocumentReadTest, ReadsEntriesByTheRules) {
  const ReadCase& c = GetParam();
  // With reporting off, the cases that repeat an Id test only which text is kept.
  test::ReportRecorder recorder(false);
  XmlDocument document;
  std::istringstream stream(c.xml);
  EXPECT_EQ(document.read(stream), c.result);
  for (const auto& [id, text] : c.lookups) {
    // The comparison is between optionals, so an entry with empty text and an absent Id are
    // different results: the Id "g" of the nested group must give "", while "inner" must give
    // none.
    EXPECT_EQ(document.getString(id), text) << "Id \"" << id << "\"";
  }
}

// The last argument names each test after its case; without it gtest would number them, and adding
// a case in the middle would shift the names that follow.
INSTANTIATE_TEST_SUITE_P(Rules, XmlDocumentReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XmlDocumentTest, NewDocumentIsEmpty) {
  const XmlDocument document;
  // No read has run, so this searches a table of size zero, the one size that the loop over 1 to
  // 70 further down leaves out.
  EXPECT_EQ(document.getString("a"), std::nullopt);
  EXPECT_EQ(document.getString(""), std::nullopt);
}

TEST(XmlDocumentTest, TableIsBytewiseOrderedAcrossSharedPrefixes) {
  // Ids that tie on their first 8 or 16 bytes, differ just past them, or
  // are prefixes of one another, with bytes above 0x7f.
  const std::string base = "settings.title.1";  // 16 bytes
  std::vector<std::string> ids = {"a",
                                  "ab",
                                  "b",
                                  "settings",
                                  "settings.",
                                  base,
                                  base + "0",
                                  base + "00",
                                  base + "01",
                                  base + "0123456",
                                  base + "01234567",
                                  base + "012345678",
                                  base + "\xC3\xA9",
                                  base + "~",
                                  "settings.title.0",
                                  "settings.title.2",
                                  "\xC3\xA9t\xC3\xA9",
                                  "\xE6\x97\xA5",
                                  "Settings",
                                  "settings.titlf"};
  std::string xml;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Entries go in from last to first, and each text is its Id's index in ids. The lookups below
    // therefore also catch a table that sorts its Ids but leaves the texts behind.
    xml +=
        "<S Id=\"" + ids[ids.size() - 1 - i] + "\">" + std::to_string(ids.size() - 1 - i) + "</S>";
  }
  XmlDocument document;
  std::istringstream stream(wrap(xml));
  ASSERT_TRUE(document.read(stream));

  std::vector<std::string> sorted = ids;
  // string_view compares char as unsigned bytes, so an Id starting with 0xC3 sorts after every
  // ASCII one, even where char is signed.
  std::sort(sorted.begin(), sorted.end(), [](const std::string& x, const std::string& y) {
    return std::string_view(x).compare(y) < 0;
  });
  std::vector<std::string> stored;
  for (const auto& [id, text] : document.entries()) stored.emplace_back(id);
  EXPECT_EQ(stored, sorted);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(document.getString(ids[i]), std::to_string(i)) << ids[i];
  }
  // Each absent Id falls at a different place: before everything, between "a" and "ab", one byte
  // short of base, between base + "01" and base + "0123456", just past base + "~", and between the
  // ASCII Ids and those that start above 0x7f. A search that compares only a leading part of the
  // Id would take some of them for a neighbour.
  const std::vector<std::string> absentIds = {"",           "aa",          base.substr(0, 15),
                                              base + "011", base + "\x7f", "zz"};
  for (const std::string& absent : absentIds) {
    EXPECT_EQ(document.getString(absent), std::nullopt) << absent;
  }
}

TEST(XmlDocumentTest, LargeTableAnswersLikeAnOrderedSet) {
  // Random Ids over a tiny alphabet, so that long shared prefixes and
  // prefixes of one another abound, read in two parts.
  std::mt19937 random(11);
  // Gives 1 to 40 bytes. The two bytes of the accented letter are drawn singly, so an Id may hold
  // one without the other, and the table is expected to keep such Ids byte for byte.
  const auto randomId = [&] {
    std::string id(1 + random() % 40, 'a');
    for (char& c : id) c = "ab.\xC3\xA9"[random() % 5];
    return id;
  };
  // std::set<std::string> orders its strings bytewise as well, so it serves as the model for both
  // membership and order.
  std::set<std::string> expected;
  std::string first, second;
  for (int i = 0; i < 6000; ++i) {
    std::string id = randomId();
    // An Id drawn twice is written only once. That keeps the two files free of common Ids and
    // makes the table's size equal the set's.
    if (!expected.insert(id).second) continue;
    (i % 3 == 0 ? second : first) += "<S Id=\"" + id + "\">t" + id + "</S>";
  }
  XmlDocument document;
  std::istringstream one(wrap(first)), two(wrap(second));
  ASSERT_TRUE(document.read(one));
  // The Ids of the second part fall among those of the first in the order, so this read has to
  // merge into a filled table and not just append to it.
  ASSERT_TRUE(document.read(two));
  // Must stop the test on a mismatch, since the loop below indexes entries once for each expected
  // Id.
  ASSERT_EQ(document.size(), expected.size());
  const auto entries = document.entries();
  std::size_t at = 0;
  for (const std::string& id : expected) {
    EXPECT_EQ(entries[at++].first, id);
    EXPECT_EQ(document.getString(id), "t" + id);
  }
  // Fresh draws from the same generator may or may not be in the table; the set decides which
  // answer is right.
  for (int i = 0; i < 6000; ++i) {
    const std::string id = randomId();
    EXPECT_EQ(document.getString(id).has_value(), expected.count(id) == 1) << id;
  }
}

TEST(XmlDocumentTest, EveryTableSizeFindsEachIdAndNothingBetween) {
  // Each table size from 1 to 70 puts the search's halving steps and its
  // last comparison at other edges. Present Ids are the even numbers; the
  // odd ones fall before, between and after them.
  const auto id = [](std::size_t n) {
    // Zero-padding makes bytewise order agree with numeric order: "0002" sorts before "0010",
    // whereas "10" would sort before "2". The largest number used is 141; one of more than four
    // digits would wrap the unsigned subtraction.
    std::string digits = std::to_string(n);
    return std::string(4 - digits.size(), '0') + digits;
  };
  for (std::size_t size = 1; size <= 70; ++size) {
    std::string xml;
    // Runs from size - 1 down to 0: i is tested before it is decremented, so the unsigned index
    // does not wrap inside the body. For size 3 the Ids are written as 0006, 0004, 0002 with the
    // texts 0002, 0001, 0000.
    for (std::size_t i = size; i-- > 0;) xml += "<S Id=\"" + id(2 * i + 2) + "\">" + id(i) + "</S>";
    XmlDocument document;
    std::istringstream stream(wrap(xml));
    ASSERT_TRUE(document.read(stream));
    for (std::size_t i = 0; i < size; ++i) {
      EXPECT_EQ(document.getString(id(2 * i + 2)), id(i)) << size;
    }
    // Goes one further than the present Ids, as size entries have size + 1 gaps around them: for
    // size 3 the odd Ids are 1, 3, 5 and 7.
    for (std::size_t i = 0; i <= size; ++i) {
      EXPECT_EQ(document.getString(id(2 * i + 1)), std::nullopt) << size << " " << i;
    }
  }
}

TEST(XmlDocumentTest, DuplicatesReportedWhileEnabled) {
  test::ReportRecorder recorder(true);
  XmlDocument document;
  std::istringstream stream(
      wrap("<S Id=\"a\">1</S><S Id=\"b\">x</S><S Id=\"a\">2</S><S Id=\"a\"/><S Id=\"a\">3</S>"));
  ASSERT_TRUE(document.read(stream));
  EXPECT_EQ(document.getString("a"), "1");

  const std::vector<test::Report> reports = recorder.reports();
  ASSERT_EQ(reports.size(), 2u);  // the empty element is no occurrence
  for (const test::Report& report : reports) {
    EXPECT_EQ(report.kind, 0);
    EXPECT_EQ(report.message, "Id \"a\" is duplicated in localize file");
    // These two look for a part of the string, so a full signature or a leading path is accepted,
    // but renaming addEntries or moving it out of XmlDocument.cpp fails the test.
    EXPECT_NE(report.function.find("addEntries"), std::string::npos) << report.function;
    EXPECT_NE(report.sourceFile.find("XmlDocument.cpp"), std::string::npos) << report.sourceFile;
    EXPECT_GT(report.line, 0);
  }
}

TEST(XmlDocumentTest, ReportMessageHoldsTheIdByteForByte) {
  test::ReportRecorder recorder(true);
  XmlDocument document;
  // The tab is written as &#9; in the XML below because a literal tab in an attribute value is
  // normalised to a space. The message must hold the decoded Id, with plain quotes and not &quot;.
  const std::string id = "say \"\xC3\xA9\"\t";
  std::istringstream stream(
      wrap("<S Id=\"say &quot;\xC3\xA9&quot;&#9;\">1</S>"
           "<S Id=\"say &quot;\xC3\xA9&quot;&#9;\">2</S>"));
  ASSERT_TRUE(document.read(stream));
  const std::vector<test::Report> reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Id \"" + id + "\" is duplicated in localize file");
}

TEST(XmlDocumentTest, NoReportsWhileDisabled) {
  test::ReportRecorder recorder(false);
  XmlDocument document;
  std::istringstream stream(wrap("<S Id=\"a\">1</S><S Id=\"a\">2</S><S Id=\"a\">3</S>"));
  ASSERT_TRUE(document.read(stream));
  EXPECT_EQ(document.getString("a"), "1");
  EXPECT_TRUE(recorder.reports().empty());
}

// The first text holds across reads as well: the second read adds "c" but leaves "a" and "b"
// alone, reporting them in the order in which it meets them.
TEST(XmlDocumentTest, SecondReadAddsNewIdsAndReportsPresentOnes) {
  test::ReportRecorder recorder(true);
  XmlDocument document;
  std::istringstream first(wrap("<S Id=\"a\">1</S><S Id=\"b\">2</S>"));
  ASSERT_TRUE(document.read(first));
  std::istringstream second(
      wrap("<S Id=\"b\">changed</S><S Id=\"c\">3</S><S Id=\"a\">changed</S>"));
  ASSERT_TRUE(document.read(second));

  EXPECT_EQ(document.getString("a"), "1");
  EXPECT_EQ(document.getString("b"), "2");
  EXPECT_EQ(document.getString("c"), "3");
  const std::vector<test::Report> reports = recorder.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message, "Id \"b\" is duplicated in localize file");
  EXPECT_EQ(reports[1].message, "Id \"a\" is duplicated in localize file");

  std::istringstream broken("<L><Entries>");
  EXPECT_FALSE(document.read(broken));
  EXPECT_EQ(document.getString("a"), "1");  // a failed read changes nothing
}

TEST(XmlDocumentTest, FirstOccurrenceWinsAcrossReadsWithReportingOnOrOff) {
  // Many repeats of each Id, interleaved, over two reads: each Id keeps the
  // text of its first occurrence, and only reporting changes with the switch.
  const auto file = [](std::size_t entries, std::size_t ids, const std::string& tag) {
    // Ids cycle through ids values while the text carries the running number, so the text tells
    // which occurrence was kept: with 37 Ids, "id.0" appears at 0, 37, 74 and so on, and must keep
    // "first 0".
    std::string xml;
    for (std::size_t i = 0; i < entries; ++i) {
      xml += "<S Id=\"id." + std::to_string(i % ids) + "\">" + tag + std::to_string(i) + "</S>";
    }
    return wrap(xml);
  };
  for (const bool reporting : {true, false}) {
    SCOPED_TRACE(reporting ? "reporting on" : "reporting off");
    test::ReportRecorder recorder(reporting);
    XmlDocument document;
    std::istringstream first(file(300, 37, "first ")), second(file(200, 53, "second "));
    ASSERT_TRUE(document.read(first));
    ASSERT_TRUE(document.read(second));

    // emplace leaves a present key untouched, which gives the model the same rule of the first
    // occurrence winning, provided the loops run in the order of the reads.
    std::map<std::string, std::string, std::less<>> expected;
    for (std::size_t i = 0; i < 300; ++i)
      expected.emplace("id." + std::to_string(i % 37), "first " + std::to_string(i));
    for (std::size_t i = 0; i < 200; ++i)
      expected.emplace("id." + std::to_string(i % 53), "second " + std::to_string(i));
    const auto entries = document.entries();
    // Has to end the test on a mismatch, because the loop below advances its iterator once per
    // expected Id without checking for the end.
    ASSERT_EQ(entries.size(), expected.size());
    auto at = entries.begin();
    for (const auto& [id, text] : expected) {
      EXPECT_EQ(at->first, id);
      EXPECT_EQ(at->second, text);
      ++at;
    }
    // The first read has 300 entries for 37 Ids, hence 263 repeats. The second has 200 entries for
    // 53 Ids, of which 53 - 37 = 16 are new, hence 184 repeats. With reporting on that makes 447
    // reports.
    EXPECT_EQ(recorder.reports().size(), reporting ? (300 - 37) + (200 - (53 - 37)) : 0u);
  }
}

TEST(XmlDocumentTest, HandlerTurningReportingOffMidReadStopsTheReportsOnly) {
  // Whether to report is asked anew at every entry: after the first report
  // turns it off, later repeats go unreported, and the first text still wins.
  test::ReportRecorder recorder(true);
  int reports = 0;
  const assert::Assert::Handler previous =
      assert::Assert::setHandler([&](const assert::AssertInfo&) {
        ++reports;
        assert::Assert::setEnabled(false);
      });
  XmlDocument document;
  std::istringstream stream(wrap(
      "<S Id=\"a\">1</S><S Id=\"a\">2</S><S Id=\"b\">3</S><S Id=\"a\">4</S><S Id=\"b\">5</S>"));
  ASSERT_TRUE(document.read(stream));
  assert::Assert::setHandler(previous);

  // Only the second "a" is reported; the third "a" and the second "b" come after the switch and
  // are dropped silently.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(document.size(), 2u);
  EXPECT_EQ(document.getString("a"), "1");
  EXPECT_EQ(document.getString("b"), "3");
}

TEST(XmlDocumentTest, ThrowingReportLeavesEarlierEntriesAndDropsTheCurrentOne) {
  test::ReportRecorder recorder(true);
  const assert::Assert::Handler previous = assert::Assert::setHandler(
      [](const assert::AssertInfo&) { throw std::runtime_error("stop"); });
  XmlDocument document;
  std::istringstream stream(
      wrap("<S Id=\"a\">1</S><S Id=\"b\">2</S><S Id=\"a\">again</S><S Id=\"c\">3</S>"));
  // EXPECT_THROW lets the test go on when it fails, so the handler is put back whether or not the
  // read throws.
  EXPECT_THROW(document.read(stream), std::runtime_error);
  assert::Assert::setHandler(previous);

  EXPECT_EQ(document.getString("a"), "1");
  EXPECT_EQ(document.getString("b"), "2");
  EXPECT_EQ(document.getString("c"), std::nullopt);
}

TEST(XmlDocumentTest, RepeatsReportedInDocumentOrderNotIdOrder) {
  // Ids present from an earlier read and Ids repeated within this one, in
  // an order that their bytewise order does not follow.
  test::ReportRecorder recorder(true);
  XmlDocument document;
  std::istringstream first(wrap("<S Id=\"a\">1</S>"));
  ASSERT_TRUE(document.read(first));
  std::istringstream second(
      wrap("<S Id=\"c\">2</S><S Id=\"b\">3</S><S Id=\"a\">4</S>"
           "<S Id=\"c\">5</S><S Id=\"b\">6</S><S Id=\"a\">7</S>"));
  ASSERT_TRUE(document.read(second));
  std::vector<std::string> messages;
  for (const test::Report& report : recorder.reports()) messages.push_back(report.message);
  const auto message = [](const char* id) {
    return "Id \"" + std::string(id) + "\" is duplicated in localize file";
  };
  // In the second read "c" and "b" are new at first, so the first report is for "a", present since
  // the first read. The repeats of "c", "b" and "a" then follow as written.
  EXPECT_EQ(messages,
            (std::vector<std::string>{message("a"), message("c"), message("b"), message("a")}));
  EXPECT_EQ(document.getString("a"), "1");
  EXPECT_EQ(document.getString("b"), "3");
  EXPECT_EQ(document.getString("c"), "2");
}

TEST(XmlDocumentTest, SecondReportThrowingKeepsWhatCameBeforeIt) {
  // The first report returns, the second throws: every entry before the
  // second repeat is in the table, whatever its Id's place in the order,
  // and nothing after it.
  test::ReportRecorder recorder(true);
  XmlDocument document;
  std::istringstream first(wrap("<S Id=\"m\">1</S>"));
  ASSERT_TRUE(document.read(first));
  int reports = 0;
  const assert::Assert::Handler previous =
      assert::Assert::setHandler([&](const assert::AssertInfo&) {
        // The count goes up before the test, so the throwing call is counted too and the total
        // ends at 2.
        if (++reports == 2) throw std::runtime_error("stop");
      });
  std::istringstream second(
      wrap("<S Id=\"z\">2</S><S Id=\"m\">again</S><S Id=\"a\">3</S>"
           "<S Id=\"z\">again</S><S Id=\"b\">4</S><S Id=\"y\">5</S>"));
  EXPECT_THROW(document.read(second), std::runtime_error);
  assert::Assert::setHandler(previous);

  EXPECT_EQ(reports, 2);
  // By the time of the throw, "z" and "a" are new, and "m" has been reported and keeps its old
  // text. Comparing all entries at once checks the order and the texts, and also that "b" and "y",
  // which follow the throw, are absent.
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"a", "3"}, {"m", "1"}, {"z", "2"}};
  EXPECT_EQ(document.entries(), expected);
}

}  // namespace
}  // namespace orv::format::localization
