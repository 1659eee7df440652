#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv::xml {
namespace {

std::optional<Element> parse(File& file, const std::string& bytes) {
  std::istringstream stream(bytes);
  return file.parse(stream, {}, nullptr);
}

std::string firstText(File& file, const std::string& bytes) {
  const std::optional<Element> root = parse(file, bytes);
  if (!root) return "<no root>";
  const std::optional<const_Node> child = root->FirstChildGet();
  return child ? child->getNodeValue() : "<no child>";
}

TEST(XmlFileTest, StoresLevelsAndDefaults) {
  const File defaults;
  EXPECT_EQ(defaults.getVerboseLevel(), VerboseLevel{-1});
  EXPECT_EQ(defaults.getValidateLevel(), ValidateLevel{-1});
  const File chosen(nullptr, VerboseLevel{4}, ValidateLevel{1});
  EXPECT_EQ(chosen.getVerboseLevel(), VerboseLevel{4});
  EXPECT_EQ(chosen.getValidateLevel(), ValidateLevel{1});
}

TEST(XmlFileTest, ParseFailuresGiveNothing) {
  const std::vector<std::string> inputs = {"", "   \n", "plain text", "<a>", "<a></b>", "<?xml version=\"1.0\"?>", "<!-- only -->",
        "<a/><b/>", std::string("<a>\0</a>", 8)};
  for (const std::string& bytes : inputs) {
    File file;
    EXPECT_FALSE(parse(file, bytes)) << bytes;
  }
}

TEST(XmlFileTest, ReportsParseErrorsToItsInterface) {
  struct Recorder : ExceptionInterface {
    void parseErrorReport(std::string_view source, std::string_view description,
                          std::ptrdiff_t) override {
      reports.push_back(std::string(source) + ": " + std::string(description));
    }
    std::vector<std::string> reports;
  } recorder;
  File file(&recorder);
  std::istringstream stream("<a>");
  EXPECT_FALSE(file.parse(stream, "name.xml", nullptr));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].rfind("name.xml: ", 0), 0u) << recorder.reports[0];
}

TEST(XmlFileTest, ChildNodesOfEveryKindInDocumentOrder) {
  File file;
  const std::optional<Element> root =
      parse(file, "<r>\n  <a/>text<!--c--><![CDATA[d]]><?pi body?></r>");
  ASSERT_TRUE(root);
  std::vector<std::pair<NodeType, std::string>> seen;
  for (auto node = root->ChildNodesGet().getFirstItem(); node; node = node->NextSiblingGet()) {
    seen.emplace_back(node->getNodeType(), node->getNodeValue());
  }
  const std::vector<std::pair<NodeType, std::string>> expected = {
      {NodeType::Text, "\n  "}, {NodeType::Element, ""},         {NodeType::Text, "text"},
      {NodeType::Comment, "c"}, {NodeType::CData, "d"}, {NodeType::ProcessingInstruction, "body"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(root->ChildNodesGet().getLength(), 6u);
}

TEST(XmlFileTest, EncodingsAreDeliveredAsUtf8) {
  const std::string eAcute = "\xC3\xA9";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const auto utf16le = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) { out += c; out += '\0'; }
    return out;
  };
  const auto utf16be = [](const std::string& ascii) {
    std::string out = "\xFE\xFF";
    for (char c : ascii) { out += '\0'; out += c; }
    return out;
  };
  const auto utf32le = [](const std::string& ascii) {
    std::string out("\xFF\xFE\0\0", 4);
    for (char c : ascii) { out += c; out.append(3, '\0'); }
    return out;
  };
  const Case cases[] = {
      {"utf-8", "<r>caf" + eAcute + "</r>"},
      {"utf-8 with BOM", "\xEF\xBB\xBF<r>caf" + eAcute + "</r>"},
      {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>"},
      {"utf-16le", utf16le("<r>caf&#233;</r>")},
      {"utf-16be", utf16be("<r>caf&#233;</r>")},
      {"utf-32le", utf32le("<r>caf&#233;</r>")},
  };
  for (const Case& c : cases) {
    File file;
    EXPECT_EQ(firstText(file, c.bytes), "caf" + eAcute) << c.name;
  }
}

TEST(XmlFileTest, ReferencesDecodedAndEntitiesNeverExpanded) {
  File file;
  EXPECT_EQ(firstText(file, "<r>&lt;&gt;&amp;&apos;&quot;&#65;&#x1F600;</r>"),
            "<>&'\"A\xF0\x9F\x98\x80");
  // A document type with entity definitions is skipped: an internal
  // entity is not expanded, an external one never fetched. (Nested
  // entities, the billion laughs, are in HostileInputTest.)
  EXPECT_EQ(firstText(file, "<!DOCTYPE r [<!ENTITY a \"expanded\">"
                            "<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&a;&x;</r>"),
            "&a;&x;");
}

TEST(XmlFileTest, ElementByTagNameGetFindsFirstDescendantNotSelf) {
  File file;
  const std::optional<Element> root = parse(
      file, "<Entries><x><Entries n=\"1\"/></x><Entries n=\"2\"/><entries n=\"3\"/></Entries>");
  ASSERT_TRUE(root);
  const auto found = root->ElementByTagNameGet("Entries");
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->AttributeNodeGet("n"));
  EXPECT_EQ(found->AttributeNodeGet("n")->getValue(), "1");
  EXPECT_FALSE(root->ElementByTagNameGet("Missing"));
  EXPECT_FALSE(found->ElementByTagNameGet("Entries"));
}

TEST(XmlFileTest, DeepNestingNeedsNoStack) {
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
  EXPECT_EQ(text->ParentGet(), std::optional<const_Node>(*root));
}

}  // namespace
}  // namespace orv::xml
