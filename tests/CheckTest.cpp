// What `check` tells an author about their text: every way the library
// answers otherwise than the file says, with lines right in every encoding.
#include "check/FileCheck.h"
#include "common/FileAnalysis.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace orv::tools {
namespace {

// kind, line, column of each problem, in the order reported.
using Places = std::vector<std::tuple<std::string, long, long>>;

Places placesOf(const AnalysedFile& file) {
  Places places;
  for (const Problem& p : file.report.problems) {
    places.emplace_back(kindName(p.kind), p.line, p.column);
  }
  return places;
}

// One fixture, with lines that differ in byte length between encodings
// (an 'é' on each), a CRLF and a CR-only line end.
std::string fixture(const std::string& encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?>\n"                                            // 1
         "<L>\r\n"                                           // 2
         "  <Entries>\r"                                     // 3
         "    <S Id=\"a\">caf\xC3\xA9</S>\n"                 // 4
         "    <S Id=\"b\">\xC3\xA9t\xC3\xA9 <b>x</b></S>\n"  // 5
         "    <S Id=\"a\">encore \xC3\xA9</S>\n"             // 6
         "    <S Id=\"c\">\xC3\xA9 &nbsp;</S>\n"             // 7
         "  </Entries>\n"                                    // 8
         "  <Entries><S Id=\"d\">\xC3\xA9</S></Entries>\n"   // 9
         "</L>\n";
}

// The UTF-8 `text` (ASCII and 'é' only) in a single-byte or wide encoding.
std::string encoded(const std::string& text, int width, bool bigEndian, bool bom) {
  // Decodes to code points first, so that the same loop below can write them at any width.
  std::vector<char32_t> codePoints;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // 0xC3 leads the two-byte form of U+00C0 to U+00FF, and ++i consumes the second byte. For 'é',
    // 0xA9 & 0x3F is 0x29, and 0xC0 | 0x29 gives 0xE9.
    if (byte == 0xC3) {
      codePoints.push_back(0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      codePoints.push_back(byte);
    }
  }
  std::string out;
  // Writes one code point as `width` bytes. At width 2, 'é' becomes 00 E9 big-endian (shifts 8, 0)
  // and E9 00 little-endian (shifts 0, 8). Width 1 keeps the low byte, which is right for 'é' in
  // ISO-8859-1 and windows-1252 alike.
  const auto put = [&](char32_t c) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (bigEndian ? width - 1 - i : i);
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  };
  // Going through `put` gives the mark the byte order of the text: FF FE for UTF-16LE, FE FF for
  // UTF-16BE. Width 1 would cut it to a stray FF, so the single-byte cases pass false.
  if (bom) put(0xFEFF);
  for (const char32_t c : codePoints) put(c);
  return out;
}

struct KindCase {
  const char* name;
  std::string bytes;
  std::string kind;
  long line;
  long column;
  std::string message;  // a part of the message
  bool whole = false;   // the message is all of it
};

class CheckTest : public testing::Test {
 protected:
  // Pre-increments the counter, so successive calls write F1.localize, F2.localize and so on, and
  // a loop over cases does not reuse a path. The name handed to analyseFile stays "F".
  AnalysedFile analyse(const std::string& bytes) {
    const std::filesystem::path path =
        dir.write("F" + std::to_string(++count) + ".localize", bytes);
    return analyseFile("F", path);
  }

  // Each case's first finding of its kind: its place, severity and message.
  void expectFindings(const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
      const AnalysedFile file = analyse(c.bytes);
      const Problem* found = nullptr;
      for (const Problem& p : file.report.problems) {
        if (kindName(p.kind) == c.kind && found == nullptr) found = &p;
      }
      ASSERT_NE(found, nullptr) << c.name;
      EXPECT_EQ(found->line, c.line) << c.name;
      EXPECT_EQ(found->column, c.column) << c.name;
      if (c.whole) {
        EXPECT_EQ(found->message, c.message) << c.name;
      } else {
        EXPECT_NE(found->message.find(c.message), std::string::npos)
            << c.name << ": " << found->message;
      }
      const bool error = c.kind == "parse" || c.kind == "no-entries";
      EXPECT_EQ(found->severity, error ? Severity::Error : Severity::Warning) << c.name;
    }
  }

  test::TempDir dir;
  int count = 0;
};

TEST_F(CheckTest, LinesAndColumnsAreTheEditorsInEveryEncoding) {
  const Places expected = {
      {"mixed-content", 5, 19},   {"duplicate-id", 6, 5},   {"unexpanded-entity", 7, 17},
      {"not-well-formed", 7, 23}, {"second-entries", 9, 3},
  };
  // The wide cases declare plain "UTF-16" or "UTF-32", which leaves the byte order open, so the
  // byte order mark has to tell it.
  const std::pair<const char*, std::string> cases[] = {
      {"UTF-8", fixture("UTF-8")},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + fixture("UTF-8")},
      {"UTF-16LE", encoded(fixture("UTF-16"), 2, false, true)},
      {"UTF-16BE", encoded(fixture("UTF-16"), 2, true, true)},
      {"UTF-32LE", encoded(fixture("UTF-32"), 4, false, true)},
      {"UTF-32BE", encoded(fixture("UTF-32"), 4, true, true)},
      {"ISO-8859-1", encoded(fixture("ISO-8859-1"), 1, false, false)},
      {"windows-1252", encoded(fixture("windows-1252"), 1, false, false)},
  };
  for (const auto& [name, bytes] : cases) {
    const AnalysedFile file = analyse(bytes);
    EXPECT_EQ(placesOf(file), expected) << name;
    ASSERT_EQ(file.entries.size(), 3u) << name;
    // The text comes back as UTF-8 whatever the file's encoding was.
    EXPECT_EQ(file.entries[0].text, "caf\xC3\xA9") << name;
    EXPECT_EQ(file.entries[0].line, 4) << name;
    EXPECT_EQ(file.entries[1].line, 5) << name;
    EXPECT_EQ(file.entries[2].line, 7) << name;
    ASSERT_EQ(file.report.problems.size(), expected.size()) << name;
    EXPECT_EQ(file.report.problems[1].firstLine, 4) << name;
  }
}

TEST_F(CheckTest, EachWayTheLibraryAnswersOtherwiseIsAKindOfItsOwn) {
  const std::string head = "<L><Entries>\n";
  const std::string tail = "\n</Entries></L>";
  expectFindings({
      {"text then CDATA", head + "<S Id=\"About\">About <![CDATA[<App>]]></S>" + tail,
       "mixed-content", 2, 21,
       "Id \"About\" answers only its first node, \"About \"; left out: CDATA \"<App>\""},
      {"text then markup", head + "<S Id=\"m\">a<b>x</b>c<!--n--><i/></S>" + tail, "mixed-content",
       2, 12, "\"a\"; left out: <b>, text \"c\", a comment and 1 more"},
      // One cause, one finding: not-text says what else is left out.
      {"markup then text", head + "<S Id=\"q\"><b>\"x\"</b>\"y\"</S>" + tail, "not-text", 2, 1,
       "starts with an element; its text is \"\"; left out: text \"\\\"y\\\"\""},
      {"a second Entries",
       "<L><Entries/>\n<x>\n  <Entries><S Id=\"a\">1</S><S Id=\"b\">2</S></Entries></x></L>",
       "second-entries", 3, 3, "reads only the one at line 1, so its 2 entries are never read"},
      {"a declared entity",
       "<!DOCTYPE L [<!ENTITY app \"App\">]>\n" + head + "<S Id=\"e\">Use &app;</S>" + tail,
       "unexpanded-entity", 3, 15, "Id \"e\": the entity reference &app; is left as it is"},
      {"an HTML entity", head + "<S Id=\"n\">a&amp;b &nbsp;</S>" + tail, "unexpanded-entity", 2, 19,
       "&nbsp;"},
      {"a NUL reference", head + "<S Id=\"z\">ab&#0;cd</S>" + tail, "nul-reference", 2, 13,
       "&#0; ends the text early; the library answers \"ab\""},
      {"a hex NUL reference", head + "<S Id=\"z\">&#x00;</S>" + tail, "nul-reference", 2, 11,
       "&#x00; ends the text early; the library answers \"\""},
      {"text not UTF-8", head + "<S Id=\"u\">a\xFF</S>" + tail, "invalid-utf8", 2, 1,
       "the text of Id \"u\" is not valid UTF-8"},
      {"Id not UTF-8", head + "<S Id=\"\xC3\">a</S>" + tail, "invalid-utf8", 2, 1,
       "the Id of Id \"\xC3\" is not valid UTF-8"},
      {"a bare ampersand", head + "<S Id=\"a\">Tom & Jerry</S>" + tail, "not-well-formed", 2, 16,
       "not well-formed XML: xmlParseEntityRef: no name; the library reads it"},
      {"a repeated attribute", head + "<S Id=\"a\" Id=\"b\">1</S>" + tail, "not-well-formed", 2, 17,
       "Attribute Id redefined"},
      {"bytes not in the encoding",
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n" + head + "<S Id=\"a\">\xE9\xE9</S>" + tail,
       "replaced-bytes", 3, 11, "2 byte sequences are not valid US-ASCII and read as U+FFFD"},
      {"tags that do not match", "<L>\n<Entries>\n<S Id=\"x\">1</T>\n</Entries></L>", "parse", 3,
       14, "does not parse: Start-end tags mismatch: </T> closes <S> (line 3)"},
      {"a file that ends early", "<L>\n<Entries>\n<S Id=\"x\">1</S>\n", "parse", 3, 16,
       "the file ends before <Entries> (line 2) is closed"},
      {"an attribute", "<L>\n  <Entries a=>\n", "parse", 2, 14,
       "Error parsing element attribute in <Entries> (line 2), near \"Entries a=>\\n\""},
      {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unheard-of\"?>\n<L/>", "parse", 1,
       31, "Unknown encoding \"x-unheard-of\""},
      {"the root is Entries", "<Entries><S Id=\"a\">1</S></Entries>", "no-entries", 1, 1,
       "the root element is Entries, but the library looks for an Entries element below the root"},
  });
}

// The words of a finding at the edges of what it says: one and several,
// a text cut short or not, an error libxml2 recovers from, a long entity
// name, an end tag that closes nothing.
TEST_F(CheckTest, EachFindingSaysItsCaseAtEveryEdge) {
  const std::string head = "<L><Entries>\n";
  const std::string tail = "\n</Entries></L>";
  expectFindings({
      {"three nodes left out", head + "<S Id=\"m\">a<b/>c<i/></S>" + tail, "mixed-content", 2, 12,
       "Id \"m\" answers only its first node, \"a\"; left out: <b>, text \"c\", <i>", true},
      // The first text shown cut at about 40 bytes, never inside a character.
      {"a first text of 40 bytes", head + "<S Id=\"w\">" + std::string(40, 'a') + "<b/></S>" + tail,
       "mixed-content", 2, 51,
       "answers only its first node, \"" + std::string(40, 'a') + "\"; left out: <b>"},
      {"a long first text",
       head + "<S Id=\"w\">" + std::string(39, 'a') + "\xC3\xA9z<b/></S>" + tail, "mixed-content",
       2, 52, "answers only its first node, \"" + std::string(39, 'a') + "...\"; left out: <b>"},
      {"a second Entries of one entry",
       "<L><Entries/>\n<x><Entries><S Id=\"a\">1</S></Entries></x></L>", "second-entries", 2, 4,
       "another Entries element; the library reads only the one at line 1, so its 1 entry is "
       "never read",
       true},
      // Elements without Id: one finding per name, which counts them.
      {"one element without Id", head + "<S>a</S>" + tail, "missing-id", 2, 1,
       "<S> has no Id attribute and is skipped", true},
      {"elements without Id", head + "<S>a</S><S>b</S><T>c</T><S>d</S>" + tail, "missing-id", 2, 1,
       "3 <S> elements without Id are skipped; the first is here", true},
      {"a long entity name", head + "<S Id=\"n\">&app.copyright.notice;</S>" + tail,
       "unexpanded-entity", 2, 11, "the entity reference &app.copyright.notice; is left as it is"},
      {"Id and text not UTF-8", head + "<S Id=\"\xC3\">\xFF</S>" + tail, "invalid-utf8", 2, 1,
       "the Id and text of Id \"\xC3\" are not valid UTF-8; the library hands the bytes on as they "
       "are",
       true},
      // An error libxml2 recovers from is an error all the same.
      {"an undeclared prefix", head + "<S Id=\"a\">1</S><p:x/>" + tail, "not-well-formed", 2, 20,
       "not well-formed XML: Namespace prefix p on x is not defined; the library reads it"},
      {"a byte not in the encoding",
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n" + head + "<S Id=\"a\">\xE9</S>" + tail,
       "replaced-bytes", 3, 11,
       "1 byte sequence is not valid US-ASCII and read as U+FFFD; the first is here", true},
      {"an end tag with nothing open", "<L>\n<Entries></Entries>\n</L>\n</X>\n", "parse", 4, 3,
       "does not parse: Start-end tags mismatch: </X> closes no open element"},
  });
}

// Every predefined entity, character references that are not NUL, and
// what libxml2 only warns about (a relative namespace URI) say nothing.
TEST_F(CheckTest, WhatTheLibraryAnswersAsWrittenStaysQuiet) {
  const std::string clean =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE L>\n<L xmlns:r=\"relative\"><!--c--><Entries>\n"
      "<S Id=\"a\">AT&amp;T &amp;app; &lt;&#233;&#x1F600;&gt;&apos;&quot;&#48;&#x30;&#x100;</S>\n"
      "<S Id=\"b\"><![CDATA[&app; & <b>]]></S>\n"
      "<S Id=\"c\">multi\nline</S><!-- between --><?pi x?>\n"
      "</Entries></L>\n";
  const AnalysedFile file = analyse(clean);
  EXPECT_EQ(placesOf(file), Places{});
  EXPECT_EQ(file.entries.size(), 3u);
}

// suppress="KIND,KIND" (or the kinds apart by spaces) silences those kinds
// for its entry, on the entry's own line and the lines after it, and no
// other kind and no other entry.
TEST_F(CheckTest, SuppressedKindsOfAnEntryAreNotReported) {
  const AnalysedFile file = analyse(
      "<L><Entries>\n"
      "<S Id=\"u\" suppress=\"invalid-utf8,mixed-content\">a\xFF<b/></S>\n"
      "<S Id=\"v\" suppress=\"mixed-content unexpanded-entity\">&app;\n<b/></S>\n"
      "<S Id=\"w\" suppress=\"mixed-content\">a\xFF<b/></S>\n"
      "<S Id=\"x\"/><S Id=\"x\" suppress=\"no-child\">another element</S>\n"
      "</Entries></L>");
  EXPECT_EQ(placesOf(file),
            (Places{{"not-well-formed", 2, 50}, {"invalid-utf8", 5, 1}, {"no-child", 6, 1}}));
  EXPECT_EQ(file.entries.size(), 4u);
}

// A large text is searched for a second Entries element in pieces, one a
// thread: a start tag across the cut between two pieces is found too.
TEST_F(CheckTest, ASecondEntriesAcrossThePiecesOfTheSearchIsFound) {
  const std::string before =
      "<L>\n<Entries>\n<S Id=\"big\">" + std::string(1100000, 'a') + "</S>\n</Entries>\n";
  const std::string second = "<Entries><S Id=\"never\">x</S></Entries>\n";
  // Two pieces of the whole cut it in half: four bytes into "<Entries".
  const std::size_t size = 2 * before.size() + 8;
  const std::string rest =
      "<!--" + std::string(size - before.size() - second.size() - 15, 'x') + "  -->\n</L>\n";
  const std::string bytes = before + second + rest;
  ASSERT_EQ(bytes.size(), size);
  const std::filesystem::path path = dir.write("Halves.localize", bytes);
  for (const std::size_t jobs : {1, 2}) {
    const AnalysedFile file = analyseFile("Halves", path, Analysis::Full, jobs);
    EXPECT_EQ(placesOf(file), (Places{{"second-entries", 5, 1}})) << jobs;
  }
}

// A file of more entries than are checked at once, with every kind of
// finding, an Id repeated far from its first entry and notes: what any
// reading of it gives does not depend on the threads it is read on.
TEST_F(CheckTest, ALargeFileReadsTheSameOnAnyNumberOfThreads) {
  std::string bytes = "<L>\n<Entries>\n";
  constexpr int kEntries = 80000;
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 12) {
      case 0:
        bytes += "<S Id=\"k" + std::to_string(i < 70000 ? i + 5000 : i - 70000) + "\">far</S>\n";
        break;
      case 1:
        bytes += "<Note>no Id</Note><Other/>\n";
        break;
      case 2:
        bytes += "<S Id=\"\">empty</S><S Id=\"n" + n + "\"/>\n";
        break;
      case 3:
        bytes += "<S Id=\"m" + n + "\">a<b>c</b>d<!--x-->e</S>\n";
        break;
      case 4:
        bytes += "<S Id=\"e" + n + "\"><b>x</b> tail</S>\n";
        break;
      case 5:
        bytes += "<S Id=\"r" + n + "\">a &foo; b &#0; c</S>\n";
        break;
      case 6:
        bytes += "<S Id=\"u" + n + "\">bad \xFF</S>\n";
        break;
      case 7:
        bytes += "<S Id=\"s" + n + "\" suppress=\"mixed-content\">a &bar; <i>b</i></S>\n";
        break;
      case 8:
        bytes += "<!-- A note -->\n<S Id=\"c" + n + "\" translatable=\"false\">c</S>\n";
        break;
      case 9:
        bytes += "<S Id=\"z" + n + "\"></S><S Id=\"x" + n + "\"><![CDATA[x]]></S>\r\n";
        break;
      default:
        bytes += "<S Id=\"k" + n + "\">Text " + n + "</S>\n";
        break;
    }
  }
  bytes += "</Entries>\n<Entries><S Id=\"never\">x</S></Entries>\n</L>\n";
  const std::filesystem::path path = dir.write("Large.localize", bytes);
  const auto problems = [](const AnalysedFile& file) {
    std::vector<std::tuple<std::string, long, long, std::string, std::string, long>> all;
    for (const Problem& p : file.report.problems)
      all.emplace_back(kindName(p.kind), p.line, p.column, p.message, p.id.value_or("-"),
                       p.firstLine);
    return all;
  };
  const auto entries = [](const AnalysedFile& file) {
    std::vector<std::tuple<std::string, std::string, long, bool, bool, bool, std::string>> all;
    for (const AnalysedEntry& e : file.entries) {
      std::string suppressed;
      for (const std::string& kind : e.suppressed) suppressed += kind + ",";
      all.emplace_back(e.id, e.text, e.line, e.formatted, e.translatable, e.cut, suppressed);
    }
    return all;
  };
  const auto contexts = [](const AnalysedFile& file) {
    std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> all;
    for (const auto& [id, context] : file.contexts)
      all.emplace_back(id, context.notes, context.partial);
    return all;
  };
  for (const Analysis analysis :
       {Analysis::Full, Analysis::Entries, Analysis::Contexts, Analysis::Texts}) {
    const AnalysedFile one = analyseFile("Large", path, analysis, 1);
    const AnalysedFile several = analyseFile("Large", path, analysis, 4);
    EXPECT_EQ(problems(several), problems(one)) << static_cast<int>(analysis);
    EXPECT_EQ(entries(several), entries(one)) << static_cast<int>(analysis);
    EXPECT_EQ(contexts(several), contexts(one)) << static_cast<int>(analysis);
  }
  // What the reading found is right, and not only the same: the repeats of
  // entries 75,000 apart, the elements without Id said once, the notes.
  const AnalysedFile file = analyseFile("Large", path, Analysis::Contexts, 4);
  EXPECT_EQ(file.entries.size(), 66249u);
  std::size_t repeats = 0;
  std::vector<std::string> missingIds;
  for (const Problem& p : file.report.problems) {
    repeats += p.kind == ProblemKind::DuplicateId;
    if (p.kind == ProblemKind::MissingId) missingIds.push_back(p.message);
  }
  EXPECT_EQ(repeats, 417u);
  EXPECT_EQ(missingIds, (std::vector<std::string>{
                            "6667 <Note> elements without Id are skipped; the first is here",
                            "6667 <Other> elements without Id are skipped; the first is here"}));
  ASSERT_TRUE(file.contexts.contains("c79976"));
  EXPECT_EQ(file.contexts.at("c79976").notes, std::vector<std::string>{"A note"});
}

TEST_F(CheckTest, WellFormednessIsCheckedWithoutLoadingAnythingAndPlacedInTheFile) {
  // Lies beside the analysed file, so a parser that followed the SYSTEM entity would find it and
  // have its text to show.
  dir.write("secret.txt", "SECRET");
  const AnalysedFile file = analyse(
      "<!DOCTYPE L [<!ENTITY bad \"<a>\">\n<!ENTITY ext SYSTEM \"secret.txt\">]>\n"
      "<L><Entries>\n<S Id=\"a\">&bad;</S>\n<S Id=\"b\">&ext;</S>\n</Entries></L>\n");
  // The error is in the entity's text; it is placed where the entity is used.
  const Places expected = {
      {"unexpanded-entity", 4, 11}, {"not-well-formed", 4, 16}, {"unexpanded-entity", 5, 11}};
  EXPECT_EQ(placesOf(file), expected);
  for (const Problem& p : file.report.problems) {
    EXPECT_EQ(p.message.find("SECRET"), std::string::npos) << p.message;
  }
  ASSERT_EQ(file.entries.size(), 2u);
  // The reference stays as written, so the external text did not reach the entry either.
  EXPECT_EQ(file.entries[1].text, "&ext;");
}

TEST_F(CheckTest, NewKindsAreWarningsAndFailOnlyUnderStrict) {
  // The tags <L>, <Entries> and <S Id="a"> take 3, 9 and 10 characters and "a" one more, which
  // gives column 24 in the message below.
  dir.write("Mixed.localize", "<L><Entries><S Id=\"a\">a<b/></S></Entries></L>");
  CheckOptions options;
  options.directory = dir.path();
  options.files = {"Mixed"};
  std::ostringstream out, err;
  EXPECT_EQ(runCheck(options, out, err), 0);
  EXPECT_NE(out.str().find("Mixed.localize:1:24: warning: Id \"a\" answers only"),
            std::string::npos)
      << out.str();
  // `out` still holds the first run's text, so after this second run only the status is checked.
  options.strict = true;
  EXPECT_EQ(runCheck(options, out, err), 1);
}

// The summary line counts in words that agree with their figures: one
// file, one entry, one error, one warning; 0 and more in the plural.
TEST(CheckSummary, SaysOneInTheSingularAndZeroInThePlural) {
  const struct {
    std::vector<std::string> files;
    const char* said;
  } cases[] = {
      {{}, "checked 0 files, 0 entries: 0 errors, 0 warnings\n"},
      {{"<L><Entries/></L>"}, "checked 1 file, 0 entries: 0 errors, 0 warnings\n"},
      {{"<L><Entries><S Id='a'>1</S></Entries></L>"},
       "checked 1 file, 1 entry: 0 errors, 0 warnings\n"},
      {{"<L><Entries><S Id='a'>1</S><S Id='a'>2</S><S>x</S></Entries></L>",
        "<L><Entries><S Id='b'>1</S></Entries></L>", "<L/>"},
       "checked 3 files, 2 entries: 2 errors, 1 warning\n"},
      {{"<L><Entries><S Id='a'>1</S><S Id='a'>2</S><S>x</S><S Id='c'/></Entries></L>"},
       "checked 1 file, 1 entry: 1 error, 2 warnings\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    for (std::size_t i = 0; i < c.files.size(); ++i)
      dir.write("F" + std::to_string(i) + ".localize", c.files[i]);
    CheckOptions options;
    options.directory = dir.path();
    std::ostringstream out, err;
    runCheck(options, out, err);
    EXPECT_TRUE(out.str().ends_with(c.said)) << c.said << out.str();
  }
}

// An Id in a message is escaped as dump escapes it, in the text output and
// in JSON alike: a tab, a line end or a backslash in it cannot split the
// message or pass for another Id.
TEST(CheckNames, MessagesShowIdsEscaped) {
  test::TempDir dir;
  dir.write("A.localize",
            "<L><Entries><S Id='a&#9;b&#10;c\\d'>1</S><S Id='a&#9;b&#10;c\\d'>2</S></Entries></L>");
  const std::string said = "Id \"a\\tb\\nc\\\\d\" repeats the entry at line 1";
  for (const CheckFormat format : {CheckFormat::Text, CheckFormat::Json}) {
    CheckOptions options;
    options.directory = dir.path();
    options.format = format;
    std::ostringstream out, err;
    EXPECT_EQ(runCheck(options, out, err), 1) << err.str();
    if (format == CheckFormat::Text) {
      EXPECT_NE(out.str().find(said), std::string::npos) << out.str();
    } else {
      const nlohmann::json problems =
          nlohmann::json::parse(out.str()).at("files").at(0).at("problems");
      ASSERT_EQ(problems.size(), 1u) << problems.dump();
      EXPECT_EQ(problems[0].at("message").get<std::string>().substr(0, said.size()), said);
      EXPECT_EQ(problems[0].at("id"), "a\tb\nc\\d");
    }
  }
}

// A file name with escape sequences and a line end is shown escaped, as
// Ids are: it neither drives the terminal nor forges a report line.
TEST(CheckNames, TextOutputEscapesFileNames) {
  test::TempDir dir;
  const std::string name = "a\x1b]0;title\x07\nchecked 9 files, 0 entries: 0 errors, 0 warnings";
  dir.write(name + ".localize", "<L><Entries><S Id=\"x\">x</S><S Id=\"x\">y</S></Entries></L>");
  CheckOptions options;
  options.directory = dir.path();
  std::ostringstream out, err;
  EXPECT_EQ(runCheck(options, out, err), 1);
  const std::string output = out.str();
  for (const char c : output) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << output;
  }
  EXPECT_NE(output.find("a\\x1b]0;title\\x07\\nchecked 9 files"), std::string::npos) << output;
  EXPECT_EQ(output.find("\nchecked 9"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv::tools
