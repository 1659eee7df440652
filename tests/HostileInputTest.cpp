// Files and names that a translator, a broken disk or an attacker may
// produce: each ends in a defined answer, without a crash or a hang.
#include "orv/format/localization/XmlDocument.h"
#include "orv/resource/localization/Admin.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace orv::format::localization {
namespace {

// Feeds damaged, huge and oddly named input to the localization reader and checks the exact
// answer, including that a refused document keeps no entries. Most tests build their bytes in
// memory, often with wrap supplying the declaration and the root, and hand them to XmlDocument
// through readInto before looking texts up. The last two write real files and ask Admin for the
// texts instead. Where reports matter, a ReportRecorder is created before the reading starts, so
// that it sees them all.
std::string wrap(std::string_view entries) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<L><Entries>" + std::string(entries) +
         "</Entries></L>\n";
}

bool readInto(XmlDocument& document, const std::string& bytes) {
  std::istringstream stream(bytes);
  return document.read(stream);
}

TEST(HostileInputTest, BrokenFilesGiveNothing) {
  // The fixed seed gives the same garbage on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  // The case with a second root is the subtle one: its entry is complete before the error appears,
  // so the reader has to drop what it already collected.
  const std::string cases[] = {
      "",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
      garbage,
      "\xEF\xBB\xBF",
      "<L><Entries><S Id=\"a\">1</S></Entries></L><Second/>",
      "<L><Entries><S Id=\"a>1</S></Entries></L>",
  };
  test::ReportRecorder recorder(true);
  for (const std::string& bytes : cases) {
    XmlDocument document;
    EXPECT_FALSE(readInto(document, bytes)) << testing::PrintToString(bytes.substr(0, 60));
    EXPECT_TRUE(document.entries().empty());
  }
  // A broken file is answered by the return value alone; nothing is reported.
  EXPECT_TRUE(recorder.reports().empty());
}

TEST(HostileInputTest, EveryTruncationOfAValidFileIsSafe) {
  const std::string full = wrap(
      "\n  <S Id=\"a\">one</S>\n  <!-- c -->\n  <S Id=\"b\"><![CDATA[two]]></S>\n  <S "
      "Id=\"c\">th&amp;ree</S>\n");
  XmlDocument complete;
  ASSERT_TRUE(readInto(complete, full));
  // One past the closing root tag, whose length is 4. Only the line end follows it, so the single
  // cut in the loop that may still succeed is the one that loses just that line end.
  const std::size_t rootEnd = full.rfind("</L>") + 4;
  for (std::size_t length = 0; length < full.size(); ++length) {
    XmlDocument document;
    const bool found = readInto(document, full.substr(0, length));
    EXPECT_EQ(found, length >= rootEnd) << "length " << length;
    if (!found) {
      EXPECT_TRUE(document.entries().empty()) << "length " << length;
    } else {
      EXPECT_EQ(document.entries(), complete.entries());
    }
  }
}

TEST(HostileInputTest, InvalidUtf8BytesPassThroughUnchanged) {
  XmlDocument document;
  // C0 80 is an overlong form, ED A0 80 an encoded surrogate, and FF and FE never occur in UTF-8.
  // They must come back byte for byte, in Ids as well as in texts, with no replacement characters.
  ASSERT_TRUE(
      readInto(document, wrap("<S Id=\"a\xFF\">\xC0\x80\xED\xA0\x80 x</S><S Id=\"\xFE\">t</S>")));
  EXPECT_EQ(document.getString("a\xFF"), "\xC0\x80\xED\xA0\x80 x");
  EXPECT_EQ(document.getString("\xFE"), "t");
}

TEST(HostileInputTest, Utf16WithAndWithoutByteOrderMark) {
  const std::u16string text = u"<L><Entries><S Id=\"k\">caf\u00E9 \u65E5</S></Entries></L>";
  std::string littleEndian;
  for (const char16_t unit : text) {
    // Low byte first, whatever the byte order of the machine running the test.
    littleEndian += static_cast<char>(unit & 0xff);
    littleEndian += static_cast<char>(unit >> 8);
  }
  // The second round has no mark, so the encoding must be recognised from the content. Both rounds
  // expect UTF-8: U+00E9 becomes C3 A9 and U+65E5 becomes E6 97 A5.
  for (const std::string& bytes : {"\xFF\xFE" + littleEndian, littleEndian}) {
    XmlDocument document;
    ASSERT_TRUE(readInto(document, bytes));
    EXPECT_EQ(document.getString("k"), "caf\xC3\xA9 \xE6\x97\xA5");
  }
}

TEST(HostileInputTest, EntitiesNeitherExpandNorLoad) {
  // The billion laughs: each entity is ten of the one before, ten levels
  // deep (10^9 copies of "lol" if expanded); and an external entity.
  std::string bomb = "<!DOCTYPE L [<!ENTITY a0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) bomb += "&a" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>";
  XmlDocument document;
  // The 39 characters cut off are the XML declaration and its line end, since a declaration may
  // stand only at the very start of a document, not after the DOCTYPE.
  ASSERT_TRUE(
      readInto(document, bomb + wrap("<S Id=\"bomb\">&a9;</S><S Id=\"ext\">&ext;</S>").substr(39)));
  // Both references stay in the text as written, which shows that nothing was expanded and no file
  // was opened.
  EXPECT_EQ(document.getString("bomb"), "&a9;");
  EXPECT_EQ(document.getString("ext"), "&ext;");
}

TEST(HostileInputTest, MillionDeepNestingBeforeAndInsideEntries) {
  constexpr int kDepth = 1000000;
  std::string before;
  // Each level takes 7 bytes, 3 for the opening tag and 4 for the closing one; the 100 leave room
  // for the entry.
  before.reserve(kDepth * 7 + 100);
  for (int i = 0; i < kDepth; ++i) before += "<a>";
  before += "<Entries><S Id=\"x\">1</S></Entries>";
  for (int i = 0; i < kDepth; ++i) before += "</a>";
  XmlDocument outer;
  // A reader that called itself once a level would run out of stack here. Entries must be found
  // although it lies a million levels down.
  ASSERT_TRUE(readInto(outer, before));
  EXPECT_EQ(outer.getString("x"), "1");

  std::string inside = "<L><Entries><S Id=\"deep\">";
  for (int i = 0; i < kDepth; ++i) inside += "<b>";
  for (int i = 0; i < kDepth; ++i) inside += "</b>";
  inside += "</S><S Id=\"after\">2</S></Entries></L>";
  XmlDocument inner;
  // Here the depth lies inside an entry, and the reader must get past all of it to reach the next
  // one.
  ASSERT_TRUE(readInto(inner, inside));
  EXPECT_EQ(inner.getString("deep"), "");  // its first child is an element
  EXPECT_EQ(inner.getString("after"), "2");
}

TEST(HostileInputTest, HundredThousandEntriesSharingOneId) {
  constexpr int kCount = 100000;
  std::string entries;
  for (int i = 0; i < kCount; ++i) entries += "<S Id=\"same\">" + std::to_string(i) + "</S>";
  test::ReportRecorder recorder(true);
  XmlDocument document;
  ASSERT_TRUE(readInto(document, wrap(entries)));
  // The first entry with an Id wins, so the text is "0".
  EXPECT_EQ(document.getString("same"), "0");
  // Each of the 99,999 later entries is reported once.
  EXPECT_EQ(recorder.reports().size(), std::size_t{kCount - 1});
}

TEST(HostileInputTest, TwoHundredMegabyteFileIsRead) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "Big.localize";
  // 209,715,200 bytes.
  constexpr std::size_t kTarget = 200u << 20;
  const std::string text(1000, 'x');
  std::size_t entries = 0;
  {
    // The inner scope closes the stream, so everything is flushed to disk before Admin opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out << "<L><Entries>\n";
    // The length of the opening line just written, its line end included.
    std::size_t written = 13;
    while (written < kTarget) {
      const std::string line = "<S Id=\"k" + std::to_string(entries++) + "\">" + text + "</S>\n";
      out << line;
      written += line.size();
    }
    out << "</Entries></L>\n";
  }
  resource::localization::Admin admin(dir.path());
  EXPECT_TRUE(admin.hasString("Big", "k0"));
  // The last entry shows that the file was read to its end; the Id after it was never written and
  // must be absent.
  EXPECT_EQ(admin.getString("Big", "k" + std::to_string(entries - 1)), text);
  EXPECT_FALSE(admin.hasString("Big", "k" + std::to_string(entries)));
}

TEST(HostileInputTest, AwkwardNamesGiveDefinedAnswers) {
  test::TempDir dir;
  dir.write("Dialogs.localize", wrap("<S Id=\"Ok\">OK</S>"));
  dir.write("sub/Inner.localize", wrap("<S Id=\"Ok\">inner</S>"));
  const resource::localization::Admin admin(dir.path() / "sub");
  // The directory is sub, so this name climbs out of it; the next one is absolute and does not
  // depend on the directory.
  EXPECT_EQ(admin.getString("../Dialogs", "Ok"), "OK");
  EXPECT_EQ(admin.getString((dir.path() / "Dialogs").string(), "Ok"), "OK");
  EXPECT_EQ(admin.getString("Inner", "Ok"), "inner");
  // With no file to read, the Id itself is the answer.
  EXPECT_EQ(admin.getString("", "Ok"), "Ok");
  EXPECT_EQ(admin.getString(std::string(100000, 'n'), "Ok"), "Ok");  // too long to open
  EXPECT_THROW(admin.getString("\x80", "Ok"), std::system_error);
  // The explicit length of 8 keeps the zero byte as part of the name. Without it the view would
  // end at the zero and name a file that exists.
  EXPECT_THROW(admin.getString(std::string_view("Dialogs\0", 8), "Ok"), std::system_error);
}

}  // namespace
}  // namespace orv::format::localization
