/*
 * Parses XML documents held in memory through File and checks the resulting tree, the UTF-8 text
 * and the state the parse leaves behind. The helper parse feeds a string to File as a stream, and
 * firstText reduces the result to the value of the root's first child, so a table of inputs and
 * expected strings can drive a test. Another helper, outline, flattens a tree to lines so that
 * parses under different options can be compared, on fixed and on generated documents. Encoding,
 * replacement count and kept text belong to the File's latest parse, so tests read them before
 * parsing again. Small recorders and a failing stream buffer cover the callbacks and read errors.
 */
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace orv::xml {
namespace {

// Passes an empty source name and no ParseInterface. The stream is gone when this returns, so
// callers walk the Element without it, while the File stays alive in the caller.
std::optional<Element> parse(File& file, const std::string& bytes) {
  std::istringstream stream(bytes);
  return file.parse(stream, {}, nullptr);
}

// Failures come back as marker strings rather than by reading an empty optional, so a failed
// EXPECT_EQ prints which step went wrong. Only the first child is looked at: a document whose text
// is split into several nodes shows just its first piece.
std::string firstText(File& file, const std::string& bytes) {
  const std::optional<Element> root = parse(file, bytes);
  if (!root) return "<no root>";
  const std::optional<const_Node> child = root->FirstChildGet();
  return child ? child->getNodeValue() : "<no child>";
}

// A File built without arguments reports -1 for both levels, and levels given to the constructor
// come back unchanged.
TEST(XmlFileTest, StoresLevelsAndDefaults) {
  const File defaults;
  EXPECT_EQ(defaults.getVerboseLevel(), VerboseLevel{-1});
  EXPECT_EQ(defaults.getValidateLevel(), ValidateLevel{-1});
  const File chosen(nullptr, VerboseLevel{4}, ValidateLevel{1});
  EXPECT_EQ(chosen.getVerboseLevel(), VerboseLevel{4});
  EXPECT_EQ(chosen.getValidateLevel(), ValidateLevel{1});
}

TEST(XmlFileTest, ParseFailuresGiveNothing) {
  // The input with a NUL byte needs its length spelled out: 3 bytes of start tag, 1 NUL and 4
  // bytes of end tag make 8. Built from the bare literal, the string would stop at the NUL and
  // merely repeat the unclosed "<a>" case. Two root elements fail as well, as does CDATA beside
  // the root, although plain text there is tolerated by the next test.
  const std::vector<std::string> inputs = {"",
                                           "   \n",
                                           "plain text",
                                           "<a>",
                                           "<a></b>",
                                           "<?xml version=\"1.0\"?>",
                                           "<!-- only -->",
                                           "<a/><b/>",
                                           std::string("<a>\0</a>", 8),
                                           "<a/><![CDATA[x]]>"};
  for (const std::string& bytes : inputs) {
    File file;
    EXPECT_FALSE(parse(file, bytes)) << bytes;
  }
}

// Lenient where files in the field rely on it: text before or after the
// root element is dropped and the root still reads (check flags the file).
TEST(XmlFileTest, TextBesideTheRootElementIsDroppedAndTheRootReads) {
  for (const std::string bytes : {"<a>in</a>text", "text<a>in</a>"}) {
    File file;
    const auto root = parse(file, bytes);
    ASSERT_TRUE(root) << bytes;
    EXPECT_EQ(root->getTagName(), "a") << bytes;
  }
}

TEST(XmlFileTest, ReportsParseErrorsToItsInterface) {
  struct Recorder : ExceptionInterface {
    void parseErrorReport(std::string_view source, std::string_view description,
                          std::ptrdiff_t) override {
      // Copies both views into one string, so the record stays valid after the callback returns.
      reports.push_back(std::string(source) + ": " + std::string(description));
    }
    std::vector<std::string> reports;
  } recorder;
  File file(&recorder);
  std::istringstream stream("<a>");
  EXPECT_FALSE(file.parse(stream, "name.xml", nullptr));
  ASSERT_EQ(recorder.reports.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test: the source
  // name has to lead the report, whatever description follows it.
  EXPECT_EQ(recorder.reports[0].rfind("name.xml: ", 0), 0u) << recorder.reports[0];
}

TEST(XmlFileTest, ChildNodesOfEveryKindInDocumentOrder) {
  File file;
  const std::optional<Element> root =
      parse(file, "<r>\n  <a/>text<!--c--><![CDATA[d]]><?pi body?></r>");
  ASSERT_TRUE(root);
  std::vector<std::pair<NodeType, std::string>> seen;
  // With default options the blank text before the first element is a node of its own, so it is
  // the first item seen. An element's own value is empty, and a processing instruction's value is
  // its body without the target.
  for (auto node = root->ChildNodesGet().getFirstItem(); node; node = node->NextSiblingGet()) {
    seen.emplace_back(node->getNodeType(), node->getNodeValue());
  }
  const std::vector<std::pair<NodeType, std::string>> expected = {
      {NodeType::Text, "\n  "}, {NodeType::Element, ""}, {NodeType::Text, "text"},
      {NodeType::Comment, "c"}, {NodeType::CData, "d"},  {NodeType::ProcessingInstruction, "body"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(root->ChildNodesGet().getLength(), 6u);
}

// Every node of a tree in document order, as "depth type value" lines.
// `blankTextFirstOnly` parses with that option and lists the blanks it
// dropped before an element's first child where that child stands;
// `dropLaterBlanks` leaves out blank text that follows a sibling;
// `leadingTextInElement` parses with that option and lists the text an
// element kept as its first child.
std::vector<std::string> outline(const std::string& bytes, bool blankTextFirstOnly,
                                 bool dropLaterBlanks, bool leadingTextInElement = false) {
  File file;
  file.setBlankTextFirstOnly(blankTextFirstOnly);
  file.setLeadingTextInElement(leadingTextInElement);
  const std::optional<Element> root = parse(file, bytes);
  std::vector<std::string> lines;
  if (!root) return {"<no root>"};
  // An empty value counts as blank too, since find_first_not_of then also returns npos.
  const auto isBlank = [](std::string_view value) {
    return value.find_first_not_of(" \t\n\r") == std::string_view::npos;
  };
  const auto line = [&](int depth, NodeType type, std::string_view value) {
    // The type is written as its number, so two outlines differ if a node keeps its value but
    // changes its kind.
    lines.push_back(std::to_string(depth) + " " + std::to_string(static_cast<int>(type)) + " " +
                    std::string(value));
  };
  // A lambda cannot name itself, so walk receives itself as the argument self in order to recurse.
  // The root gets no line; its children stand at depth 0.
  const auto walk = [&](const auto& self, const const_Node& parent, int depth) -> void {
    bool first = true;
    if (const auto element = const_Element::toWrapper(parent)) {
      // Leading text held by the element is not among its child nodes, so it is listed here, ahead
      // of them. Clearing first afterwards makes a blank text node that follows it count as a
      // later one.
      if (const auto leading = file.getLeadingText(*element)) {
        line(depth, NodeType::Text, *leading);
        first = false;
      }
    }
    // Clearing first in the loop's increment means it also happens after the continue below, so a
    // skipped blank still counts as a sibling for the nodes after it.
    for (auto node = parent.FirstChildGet(); node; node = node->NextSiblingGet(), first = false) {
      // Asked twice: the second answer is the first.
      const std::string_view dropped = file.getDroppedBlanksBefore(*node);
      EXPECT_EQ(file.getDroppedBlanksBefore(*node), dropped) << bytes;
      // The dropped blanks get a text line just before the node they preceded, at the same depth,
      // which is the line an ordinary parse yields for its blank text node.
      if (!dropped.empty()) line(depth, NodeType::Text, dropped);
      const std::string value = node->getNodeValue();
      if (dropLaterBlanks && !first && node->getNodeType() == NodeType::Text && isBlank(value)) {
        continue;
      }
      line(depth, node->getNodeType(), value);
      self(self, *node, depth + 1);
    }
  };
  walk(walk, *root, 0);
  return lines;
}

// The option drops blank text beside other nodes: what it drops after a
// sibling is gone, and what it drops before an element's first node of
// markup comes back from getDroppedBlanksBefore as the parse without the
// option has it, before markup of every kind, line ends included.
TEST(XmlFileTest, BlankTextFirstOnlyGivesBackEveryElementsFirstChild) {
  // The documents mix line-end styles, blanks written as character references, empty comments and
  // CDATA, blanks inside tags, and blanks before markup of different kinds.
  const std::vector<std::string> named = {
      "<r>\n  <a Id=\"x\">t</a>\n  <b> </b>\n</r>",
      "<r><a> <b/>x</a><a>\r\n\t<!--c--> </a><a> <![CDATA[d]]></a><a>\r <?pi v?></a></r>",
      "<r><a>\r\n</a><a>\r</a><a> \r\n <!----></a><a> <![CDATA[]]></a><a>&#32;<b/></a></r>",
      "<r a=\"1\" >  <b/>  </r>",
      "<r\n>\n<b\n/></r>",
      "<r><a>&#0;x</a><a>&#0;<b/></a><a>t<b>u</b>v</a></r>"};
  for (const std::string& bytes : named) {
    // The left side parses with the option, the right side parses without it and filters the later
    // blanks in outline. For "<r>  <b/>  </r>" both give the two leading blanks and then the
    // element: on the left the blanks come from getDroppedBlanksBefore, on the right from a real
    // text node, and the trailing blanks appear on neither side.
    EXPECT_EQ(outline(bytes, true, false), outline(bytes, false, true)) << bytes;
    EXPECT_EQ(outline(bytes, true, false, true), outline(bytes, false, true)) << bytes;
  }
  // Generated documents of every piece beside every other.
  const std::vector<std::string> pieces = {" ", "\r\n", "\r", "\t\n ", "t", "<e/>", "<e Id='i'>",
                                           "</e>", "<!--c-->", "<![CDATA[d]]>", "<?p q?>", "&amp;",
                                           "<?xml version='1.0'?>", "<!DOCTYPE d>"};
  // The fixed seed makes each run build the same documents, so a failure can be reproduced.
  // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string body;
    int open = 0;
    // Between 1 and 12 pieces are drawn; the first round has 12345 % 12 = 9, so it draws 10. The
    // minimum of 1 matters: with no draw the seed would stand still and the remaining rounds would
    // repeat.
    const int length = 1 + static_cast<int>(seed % 12);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The upper half of the seed picks the piece, because the low bits of such a generator
      // repeat after short cycles.
      const std::string& piece = pieces[(seed >> 16) % pieces.size()];
      if (piece == "</e>") {
        // An end tag with nothing open would close the surrounding <r> and make the document
        // malformed, so it is left out. The body can therefore hold fewer pieces than length.
        if (open == 0) continue;
        --open;
      }
      if (piece == "<e Id='i'>") ++open;
      body += piece;
    }
    while (open-- > 0) body += "</e>";
    const std::string bytes = "<r>" + body + "</r>";
    // Markup the parser skips (a declaration, a document type) splits the
    // blanks around it into texts of their own: such a file is parsed with
    // every blank kept, and its first children must still come out right.
    const bool skipsMarkup = body.find("<?xml") != std::string::npos ||
                             body.find("<!DOCTYPE") != std::string::npos;
    // With skipped markup present the left parse still holds later blanks, so outline has to
    // filter them there as well; otherwise the left side is compared unfiltered, which proves that
    // the parser itself dropped them. ASSERT ends the test at the first mismatching document.
    ASSERT_EQ(outline(bytes, true, skipsMarkup), outline(bytes, false, true)) << bytes;
    ASSERT_EQ(outline(bytes, true, skipsMarkup, true), outline(bytes, false, true)) << bytes;
    // Used alone, the leading-text option may change where a text is stored but not what outline
    // lists, blanks included.
    ASSERT_EQ(outline(bytes, false, false, true), outline(bytes, false, false)) << bytes;
  }
}

TEST(XmlFileTest, EncodingsAreDeliveredAsUtf8) {
  const std::string eAcute = "\xC3\xA9";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Widens ASCII only, by adding a zero byte to each character. That is why the wide cases below
  // write the accented letter as the reference &#233; instead of as a raw byte.
  const auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  const auto utf16be = [](const std::string& ascii) {
    std::string out = "\xFE\xFF";
    for (char c : ascii) {
      out += '\0';
      out += c;
    }
    return out;
  };
  const auto utf32le = [](const std::string& ascii) {
    // The explicit length keeps the two zero bytes of the byte-order mark, which would otherwise
    // end the literal.
    std::string out("\xFF\xFE\0\0", 4);
    for (char c : ascii) {
      out += c;
      out.append(3, '\0');
    }
    return out;
  };
  // The expected result is the same in each case: code point 233 as the UTF-8 bytes C3 A9. The
  // last three entries cut off the byte-order mark, 2 bytes for UTF-16 and 4 for UTF-32, so only
  // the layout of the remaining bytes can tell the encoding.
  const Case cases[] = {
      {"utf-8", "<r>caf" + eAcute + "</r>"},
      {"utf-8 with BOM", "\xEF\xBB\xBF<r>caf" + eAcute + "</r>"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>"},
      {"utf-16le", utf16le("<r>caf&#233;</r>")},
      {"utf-16be", utf16be("<r>caf&#233;</r>")},
      {"utf-32le", utf32le("<r>caf&#233;</r>")},
      {"utf-16le without BOM", utf16le("<r>caf&#233;</r>").substr(2)},
      {"utf-16be without BOM", utf16be("<r>caf&#233;</r>").substr(2)},
      {"utf-32le without BOM", utf32le("<r>caf&#233;</r>").substr(4)},
  };
  for (const Case& c : cases) {
    File file;
    EXPECT_EQ(firstText(file, c.bytes), "caf" + eAcute) << c.name;
  }
}

TEST(XmlFileTest, ReferencesDecodedAndEntitiesNeverExpanded) {
  File file;
  // Since firstText reads a single node, this also shows that adjacent references join into one
  // text. The last one, 0x1F600, lies above 16 bits and takes four bytes of UTF-8.
  EXPECT_EQ(firstText(file, "<r>&lt;&gt;&amp;&apos;&quot;&#65;&#x1F600;</r>"),
            "<>&'\"A\xF0\x9F\x98\x80");
  // A document type with entity definitions is skipped: an internal
  // entity is not expanded, an external one never fetched. (Nested
  // entities, the billion laughs, are in HostileInputTest.)
  EXPECT_EQ(firstText(file,
                      "<!DOCTYPE r [<!ENTITY a \"expanded\">"
                      "<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&a;&x;</r>"),
            "&a;&x;");
}

TEST(XmlFileTest, ElementByTagNameGetFindsFirstDescendantNotSelf) {
  File file;
  // The nested n="1" comes before its uncle n="2" in document order, so a search that looked
  // through the direct children first would return the wrong element. The lower-case "entries"
  // does not match.
  const std::optional<Element> root = parse(
      file, "<Entries><x><Entries n=\"1\"/></x><Entries n=\"2\"/><entries n=\"3\"/></Entries>");
  ASSERT_TRUE(root);
  const auto found = root->ElementByTagNameGet("Entries");
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->AttributeNodeGet("n"));
  EXPECT_EQ(found->AttributeNodeGet("n")->getValue(), "1");
  EXPECT_FALSE(root->ElementByTagNameGet("Missing"));
  // The element found has no descendants, so a hit here could only be itself or the matching
  // sibling after it.
  EXPECT_FALSE(found->ElementByTagNameGet("Entries"));
  // A processing instruction whose target is the name is no element, and
  // the search stays inside the element it starts from.
  const std::optional<Element> other =
      parse(file, "<r><?Entries pi?><a><b/></a><Entries n=\"4\"/></r>");
  ASSERT_TRUE(other);
  const auto first = other->ElementByTagNameGet("Entries");
  ASSERT_TRUE(first && first->AttributeNodeGet("n"));
  EXPECT_EQ(first->AttributeNodeGet("n")->getValue(), "4");
  const auto a = other->ElementByTagNameGet("a");
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->ElementByTagNameGet("Entries"));
}

TEST(XmlFileTest, AttributesAreFoundByTheirWholeNameAndCounted) {
  File file;
  const std::optional<Element> root = parse(file, "<r n=\"1\" nn=\"2\" name=\"3\"><e/></r>");
  ASSERT_TRUE(root);
  // The names share prefixes on purpose: "na" begins "name" and "nnn" extends "nn", so a
  // comparison that stops at the shorter length would give false hits. The name made of "n" and a
  // NUL has length 2 and must not match "n", which a comparison of C strings would accept.
  const struct {
    std::string_view name;
    const char* value;  // null: no such attribute
  } cases[] = {
      {"n", "1"},
      {"nn", "2"},
      {"name", "3"},
      {"na", nullptr},
      {"nnn", nullptr},
      {"", nullptr},
      {std::string_view("n\0", 2), nullptr},
      {"N", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<const_Attr> found = root->AttributeNodeGet(c.name);
    EXPECT_EQ(found.has_value(), c.value != nullptr) << c.name;
    // EXPECT_EQ above does not stop the test, so the null check is repeated before the value is
    // compared as a string.
    if (found && c.value != nullptr) {
      EXPECT_EQ(found->getValue(), c.value) << c.name;
    }
  }
  EXPECT_EQ(root->getAttributeCount(), 3u);
  const auto empty = root->ElementByTagNameGet("e");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getAttributeCount(), 0u);
}

TEST(XmlFileTest, DeepNestingNeedsNoStack) {
  // Deep enough that a parse or search using one stack frame per level would be likely to
  // overflow. "Entries" sits at the innermost level and "Nothing" is absent, so both searches have
  // to go all the way down.
  constexpr int kDepth = 200000;
  std::string bytes;
  for (int i = 0; i < kDepth; ++i) bytes += "<a>";
  bytes += "<Entries/>";
  for (int i = 0; i < kDepth; ++i) bytes += "</a>";
  File file;
  const std::optional<Element> root = parse(file, bytes);
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->ElementByTagNameGet("Entries"));
  EXPECT_FALSE(root->ElementByTagNameGet("Nothing"));
}

TEST(XmlFileTest, AttributesAndWrappers) {
  File file;
  // The three attribute names differ only by case or by a suffix. A line feed written as &#10;
  // stays a line feed in the value, whereas a literal one would be normalized to a space.
  const std::optional<Element> root = parse(file, "<r Id=\"x&#10;y\" id=\"lower\" Id2=\"\">t</r>");
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->AttributeNodeGet("Id"));
  EXPECT_EQ(root->AttributeNodeGet("Id")->getValue(), "x\ny");
  EXPECT_EQ(root->AttributeNodeGet("Id")->getName(), "Id");
  EXPECT_FALSE(root->AttributeNodeGet("ID"));
  EXPECT_EQ(root->getTagName(), "r");
  EXPECT_EQ(root->getNodeValue(), "");
  const std::optional<const_Node> text = root->FirstChildGet();
  ASSERT_TRUE(text);
  EXPECT_FALSE(const_Element::toWrapper(*text));
  EXPECT_TRUE(const_Element::toWrapper(*root));
  // The parent is reached through the child and compares equal to the root, though the two
  // wrappers were obtained separately.
  EXPECT_EQ(text->ParentGet(), std::optional<const_Node>(*root));
}

}  // namespace
}  // namespace orv::xml

namespace orv::xml {
namespace {

// Records the reports of a File's parse failures.
struct ReportRecorder : ExceptionInterface {
  void parseErrorReport(std::string_view, std::string_view description,
                        std::ptrdiff_t offset) override {
    // Builds an owned string from the view. Both vectors grow together, so equal indexes belong to
    // the same report.
    descriptions.emplace_back(description);
    offsets.push_back(offset);
  }
  std::vector<std::string> descriptions;
  std::vector<std::ptrdiff_t> offsets;
};

// `ascii` in UTF-16 or UTF-32, each character widened, byte-order mark first.
std::string widened(const std::string& ascii, int width, bool bigEndian) {
  std::string out;
  const auto put = [&](char32_t c) {
    for (int i = 0; i < width; ++i) {
      // Picks the byte of c to write next. For 0xE9 at width 2, big-endian shifts by 8 and then 0,
      // giving 00 E9; little-endian shifts by 0 and then 8, giving E9 00.
      const int shift = 8 * (bigEndian ? width - 1 - i : i);
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  };
  // The mark goes through the same byte ordering as the text, so it comes out as FF FE, FE FF or
  // their four-byte forms without a table.
  put(0xFEFF);
  // The cast matters where char is signed: byte E9 would otherwise be extended to 0xFFFFFFE9 and
  // spoil the upper bytes. Each input byte thus stands for the code point of the same value.
  for (const char c : ascii) put(static_cast<unsigned char>(c));
  return out;
}

// The body is inserted byte for byte, so the caller must already have written it in the named
// encoding.
std::string declared(const std::string& encoding, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<r>" + body + "</r>";
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  std::string text;      // the root's first text, UTF-8
  std::string encoding;  // as File::getEncoding names it
};

TEST(XmlFileEncodingTest, EveryDeclaredEncodingIsDecodedToUtf8) {
  // 5000 input bytes become 15000 bytes of text, so the case fails if the output is limited to the
  // size of the input.
  std::string euros;  // three bytes of UTF-8 for each byte of windows-1252
  for (int i = 0; i < 5000; ++i) euros += "\xE2\x82\xAC";
  // Aliases come back from getEncoding as they were declared: "cp1252" is not turned into
  // "windows-1252". Byte A4 tells two close relatives apart, being the euro sign in ISO-8859-15
  // and the currency sign in ISO-8859-1. Where a byte-order mark overrides windows-1252, the bytes
  // E2 82 AC stay one euro sign instead of becoming three characters.
  const EncodingCase cases[] = {
      {"windows-1252 growing threefold", declared("windows-1252", std::string(5000, '\x80')), euros,
       "windows-1252"},
      {"windows-1252 euro and quotes", declared("windows-1252", "\x80 \x93q\x94"),
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D", "windows-1252"},
      {"cp1252 alias", declared("cp1252", "\x80"), "\xE2\x82\xAC", "cp1252"},
      {"ISO-8859-15 euro", declared("ISO-8859-15", "\xA4"), "\xE2\x82\xAC", "ISO-8859-15"},
      {"ISO-8859-1 currency sign", declared("ISO-8859-1", "\xA4\xE9"), "\xC2\xA4\xC3\xA9",
       "ISO-8859-1"},
      {"ISO_8859-1 alias", declared("ISO_8859-1", "caf\xE9"), "caf\xC3\xA9", "ISO_8859-1"},
      {"latin1 alias", declared("latin1", "caf\xE9"), "caf\xC3\xA9", "latin1"},
      {"Shift_JIS", declared("Shift_JIS", "\x93\xFA\x96\x7B"), "\xE6\x97\xA5\xE6\x9C\xAC",
       "Shift_JIS"},
      {"single quotes, blanks", "<?xml version='1.0'  encoding = 'windows-1252' ?><r>\x80</r>",
       "\xE2\x82\xAC", "windows-1252"},
      {"UTF-8 declared", declared("UTF-8", "caf\xC3\xA9"), "caf\xC3\xA9", "UTF-8"},
      {"no declaration", "<r>caf\xC3\xA9</r>", "caf\xC3\xA9", "UTF-8"},
      // A byte-order mark wins over the declaration.
      {"UTF-8 BOM over a declaration", "\xEF\xBB\xBF" + declared("windows-1252", "\xE2\x82\xAC"),
       "\xE2\x82\xAC", "UTF-8"},
      {"UTF-16LE", widened(declared("ISO-8859-1", "caf&#233;"), 2, false), "caf\xC3\xA9",
       "UTF-16LE"},
      {"UTF-16BE", widened("<r>\xE9</r>", 2, true), "\xC3\xA9", "UTF-16BE"},
      {"UTF-32LE", widened("<r>\xE9</r>", 4, false), "\xC3\xA9", "UTF-32LE"},
      {"UTF-32BE", widened("<r>\xE9</r>", 4, true), "\xC3\xA9", "UTF-32BE"},
      {"UTF-32BE without BOM", widened("<r>\xE9</r>", 4, true).substr(4), "\xC3\xA9", "UTF-32BE"},
      // A declaration readable as ASCII cannot be in UTF-16: the text is UTF-8.
      {"UTF-16 declared in ASCII", declared("UTF-16", "caf\xC3\xA9"), "caf\xC3\xA9", "UTF-8"},
      {"UCS-2 declared in ASCII", declared("UCS-2", "caf\xC3\xA9"), "caf\xC3\xA9", "UTF-8"},
      {"UTF-32 declared in ASCII", declared("utf_32", "caf\xC3\xA9"), "caf\xC3\xA9", "UTF-8"},
  };
  for (const EncodingCase& c : cases) {
    File file;
    EXPECT_EQ(firstText(file, c.bytes), c.text) << c.name;
    EXPECT_EQ(file.getEncoding(), c.encoding) << c.name;
    EXPECT_EQ(file.getReplacedSequences(), 0u) << c.name;
  }
}

TEST(XmlFileEncodingTest, AnUnknownEncodingDoesNotParseAndIsNamed) {
  for (const std::string name : {"x-no-such-encoding", "", "utf 8", "\xC3\xA9"}) {
    ReportRecorder recorder;
    File file(&recorder);
    EXPECT_FALSE(parse(file, declared(name, "text"))) << name;
    // Exactly one report is required, and the assertion also guards the indexing by 0 below.
    ASSERT_EQ(recorder.descriptions.size(), 1u) << name;
    // The name is searched for together with its quotes, so even the empty name has something to
    // match: a bare pair of quotes.
    EXPECT_NE(recorder.descriptions[0].find("\"" + name + "\""), std::string::npos)
        << recorder.descriptions[0];
    // The prefix written by declared gives the number: 6 characters for "<?xml ", 13 for the
    // version, 1 blank and 10 up to and including the opening quote make 30.
    EXPECT_EQ(recorder.offsets[0], 30) << name;  // where the name starts
  }
}

TEST(XmlFileEncodingTest, BytesNotValidInTheEncodingReadAsReplacementAndAreCounted) {
  // EF BF BD is U+FFFD in UTF-8. The Shift_JIS lead byte must not swallow the "<" after it, or the
  // element b would be lost. In the UTF-16 case the unit D800 is followed by "z" rather than a low
  // surrogate, so only the surrogate is replaced and "z" survives; the length of 20 counts the
  // mark and nine units of two bytes.
  const EncodingCase cases[] = {
      {"US-ASCII high byte", declared("US-ASCII", "a\xE9z"), "a\xEF\xBF\xBDz", "US-ASCII"},
      {"ISO-8859-8 unassigned byte", declared("ISO-8859-8", "a\xA1z"), "a\xEF\xBF\xBDz",
       "ISO-8859-8"},
      {"Shift_JIS lead byte at the end of a run", declared("Shift_JIS", "a\x81<b/>z"),
       "a\xEF\xBF\xBD", "Shift_JIS"},
      {"UTF-16LE lone surrogate", std::string("\xFF\xFE<\0r\0>\0\x00\xD8z\0<\0/\0r\0>\0", 20),
       "\xEF\xBF\xBDz", "UTF-16LE"},
  };
  for (const EncodingCase& c : cases) {
    File file;
    EXPECT_EQ(firstText(file, c.bytes), c.text) << c.name;
    EXPECT_EQ(file.getReplacedSequences(), 1u) << c.name;
  }
  // UTF-8 is parsed as it is: its bytes are neither checked nor replaced.
  File file;
  EXPECT_EQ(firstText(file, "<r>a\xFFz</r>"), "a\xFFz");
  EXPECT_EQ(file.getReplacedSequences(), 0u);
  // These spellings all have to be recognized as UTF-8 and left undecoded; a trip through a
  // decoder would replace the FF byte and raise the count.
  for (const char* name : {"UTF-8", "utf-8", "Utf_8", "UTF8"}) {
    EXPECT_EQ(firstText(file, declared(name, "a\xFFz")), "a\xFFz") << name;
    EXPECT_EQ(file.getReplacedSequences(), 0u) << name;
  }
}

TEST(XmlFileEncodingTest, DecodedFilesKeepTheLayersSafeguards) {
  // Entities stay unexpanded and nothing outside is loaded, in any encoding.
  const std::string bytes =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;\x80</r>";
  File file;
  // The text holds both the unexpanded reference and the decoded euro sign, so the input was
  // converted and still not expanded.
  EXPECT_EQ(firstText(file, bytes), "&x;\xE2\x82\xAC") << bytes;
  std::string deep = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_FALSE(parse(file, deep));  // never closed; no stack is exhausted
}

TEST(XmlFileTest, LineEndsReadAsLfInEveryKindOfNode) {
  // CR LF becomes one LF, and so does a lone CR. In the UTF-16 case the pair is stored as 0D 00 0A
  // 00, so the two characters are neighbours only once decoded.
  const std::pair<const char*, std::string> cases[] = {
      {"text", "<r>a\r\nb\rc</r>"},
      {"CDATA", "<r><![CDATA[a\r\nb\rc]]></r>"},
      {"comment", "<r><!--a\r\nb\rc--></r>"},
      {"processing instruction", "<r><?pi a\r\nb\rc?></r>"},
      {"processing instruction named xml-...", "<r><?xml-stylesheet a\r\nb\rc?></r>"},
      {"processing instruction, UTF-16", widened("<r><?pi a\r\nb\rc?></r>", 2, false)},
  };
  for (const auto& [name, bytes] : cases) {
    File file;
    EXPECT_EQ(firstText(file, bytes), "a\nb\nc") << name;
  }
}

TEST(XmlFileTest, ParsedTextIsWhatOffsetsIndexInEveryEncoding) {
  // Here \xE9 is a code point for widened to expand, not UTF-8. The element b stands after it, so
  // an offset counted in characters or in input bytes would miss b in the decoded text, where that
  // letter takes two bytes.
  const std::string fixture = "<?xml version=\"1.0\"?>\n<r>\r\n\r<a>\xE9</a>\n<b/></r>";
  const std::pair<const char*, std::string> cases[] = {
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\r\n\r<a>\xE9</a>\n<b/></r>"},
      {"UTF-16LE", widened(fixture, 2, false)},
      {"UTF-16BE", widened(fixture, 2, true)},
      {"UTF-32LE", widened(fixture, 4, false)},
  };
  for (const auto& [name, bytes] : cases) {
    File file;
    file.setKeepParsedText(true);
    const std::optional<Element> root = parse(file, bytes);
    ASSERT_TRUE(root) << name;
    const std::string_view text = file.getParsedText();
    const auto a = root->ElementByTagNameGet("a");
    const auto b = root->ElementByTagNameGet("b");
    ASSERT_TRUE(a && b) << name;
    // Offsets point at the element's name, one past its '<'.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(a->getSourceOffset()) - 1, 7), "<a>\xC3\xA9</")
        << name;
    EXPECT_EQ(text.substr(static_cast<std::size_t>(b->getSourceOffset()) - 1, 4), "<b/>") << name;
  }
  File file;
  // Passed unwidened, the fixture contains a lone E9 byte and is read as UTF-8, which still parses
  // because such bytes are not checked.
  ASSERT_TRUE(parse(file, fixture));
  EXPECT_TRUE(file.getParsedText().empty());  // kept only when asked for
}

// A seekable stream buffer that says it holds ten bytes, gives four and then
// fails, as a file does on a read error.
class FailingBuffer : public std::streambuf {
 public:
  // The readable range covers the four characters of the document and leaves out the array's
  // terminating NUL.
  FailingBuffer() { setg(bytes_, bytes_, bytes_ + 4); }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override {
    // Seeking from the beginning keeps base 0. Seeking to the end reports 10, so a caller that
    // measures the stream expects six bytes more than it will get. A tell is a seek by 0 from the
    // current position and returns at_, which moves by seeking and not by reading.
    off_type base = 0;
    if (direction == std::ios_base::cur) base = at_;
    if (direction == std::ios_base::end) base = 10;
    return seekpos(pos_type(base + offset), which);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode) override {
    at_ = off_type(position);
    // Any seek makes the same four bytes readable again, whatever the position, so they are still
    // there after the size has been measured.
    setg(bytes_, bytes_, bytes_ + 4);
    return position;
  }
  // Called once the four bytes are used up. The read functions of std::istream catch the exception
  // and set badbit, so the parser meets it as a failed stream.
  int_type underflow() override { throw std::runtime_error("read error"); }

 private:
  // A complete document on its own, so a parser that overlooked the failure would return a root
  // and the test would notice.
  char bytes_[5] = "<r/>";
  off_type at_ = 0;
};

TEST(XmlFileTest, ParsesTheRestOfTheStreamFromWhereItStands) {
  File file;
  std::istringstream seekable("skipped<r>rest</r>");
  // Steps over the seven characters of "skipped". Parsing from the start instead would still find
  // a root, so the check below compares the text inside it.
  seekable.ignore(7);
  const std::optional<Element> root = file.parse(seekable, {}, nullptr);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->FirstChildGet()->getNodeValue(), "rest");
  // A seekable stream that fails part-way gives nothing, not what it gave
  // before the failure.
  FailingBuffer buffer;
  std::istream failing(&buffer);
  EXPECT_FALSE(file.parse(failing, {}, nullptr));
  // The same File has just parsed a document successfully, so the empty name also shows that the
  // earlier encoding was cleared.
  EXPECT_EQ(file.getEncoding(), "");
  // A stream that failed before the parse gives nothing.
  std::istringstream failed("<r>text</r>");
  // The data itself is intact and readable; the state of the stream alone has to stop the parse.
  failed.setstate(std::ios::failbit);
  EXPECT_FALSE(file.parse(failed, {}, nullptr));
}

TEST(XmlFileTest, ParseInterfaceReceivesTheRootOfEachTreeThatParses) {
  struct Recorder : ParseInterface {
    void documentParsed(const Element& root) override { names.push_back(root.getTagName()); }
    std::vector<std::string> names;
  } recorder;
  File file;
  std::istringstream good("<r><a/></r>");
  EXPECT_TRUE(file.parse(good, {}, &recorder));
  std::istringstream bad("<r>");
  EXPECT_FALSE(file.parse(bad, {}, &recorder));
  // One entry means one call for the tree that parsed, none for the nested element and none for
  // the unclosed document.
  EXPECT_EQ(recorder.names, std::vector<std::string>{"r"});
}

TEST(XmlFileTest, EachParseStartsAfresh) {
  File file;
  file.setKeepParsedText(true);
  // Leaves a nonzero count and a named encoding behind, so the next parse has something to reset.
  EXPECT_EQ(firstText(file, declared("US-ASCII", "a\xE9z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(file.getReplacedSequences(), 1u);
  EXPECT_EQ(file.getEncoding(), "US-ASCII");
  EXPECT_EQ(firstText(file, "<r>b</r>"), "b");
  EXPECT_EQ(file.getReplacedSequences(), 0u);
  EXPECT_EQ(file.getEncoding(), "UTF-8");
  // The request to keep the text was made once, before the first parse, and still holds for this
  // one: settings last across parses while results are replaced.
  EXPECT_EQ(file.getParsedText(), "<r>b</r>");
  file.setKeepParsedText(false);
  EXPECT_EQ(firstText(file, "<r>c</r>"), "c");
  // The text kept from the previous parse must be gone too, not merely the new one withheld.
  EXPECT_TRUE(file.getParsedText().empty());
  // A stream that cannot be read names no encoding.
  std::istringstream failed("<r>d</r>");
  failed.setstate(std::ios::badbit);
  EXPECT_FALSE(file.parse(failed, {}, nullptr));
  EXPECT_EQ(file.getEncoding(), "");
}

}  // namespace
}  // namespace orv::xml
