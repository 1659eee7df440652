// What the tool's rooms share: places in a text, hexadecimal escapes, and
// files created new.
#include "common/Escaping.h"
#include "common/LineIndex.h"
#include "common/NewFile.h"
#include "common/XmlText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

struct PlaceCase {
  const char* name;
  std::string_view text;
  std::ptrdiff_t offset;
  long line;
  long column;
};

TEST(LineIndexTest, CountsLinesByEveryLineEndAndColumnsByCharacter) {
  const PlaceCase cases[] = {
      {"the start", "ab", 0, 1, 1},
      {"after LF", "a\nbc", 3, 2, 2},
      {"the LF of a CRLF is still its line", "a\r\nb", 2, 1, 3},
      {"after CRLF", "a\r\nb", 3, 2, 1},
      {"after a CR alone", "a\rb", 2, 2, 1},
      {"a two-byte character is one column", "\xC3\xA9x", 2, 1, 2},
      {"a four-byte character is one column", "\xF0\x9F\x98\x80x", 4, 1, 2},
      {"a byte-order mark is no column", "\xEF\xBB\xBFx", 3, 1, 1},
      {"a mark counts only at the start", "\n\xEF\xBB\xBFx", 4, 2, 2},
      {"no place", "ab", -1, 0, 0},
      {"past the end: the end", "a\nbc", 99, 2, 3},
  };
  for (const PlaceCase& c : cases) {
    const LineIndex index(c.text);
    const Place place = index.place(c.offset);
    EXPECT_EQ(place.line, c.line) << c.name;
    EXPECT_EQ(place.column, c.column) << c.name;
    EXPECT_EQ(index.line(c.offset), c.line) << c.name;
  }
}

TEST(EscapingTest, WritesHexadecimalOneWayEverywhere) {
  const auto hex = [](std::uint32_t value, std::size_t width, HexCase letters) {
    std::string out = "=";
    appendHex(out, value, width, letters);
    return out;
  };
  EXPECT_EQ(hex(0, 1, HexCase::Upper), "=0");
  EXPECT_EQ(hex(0xA, 2, HexCase::Lower), "=0a");
  EXPECT_EQ(hex(0x1F, 4, HexCase::Upper), "=001F");
  EXPECT_EQ(hex(0x1F600, 4, HexCase::Upper), "=1F600");
  EXPECT_EQ(hex(0xFFFFFFFF, 1, HexCase::Lower), "=ffffffff");

  EXPECT_EQ(escapeField("a\tb\n\\\x01\x7f\xC3\xA9"), "a\\tb\\n\\\\\\x01\\x7f\xC3\xA9");
  EXPECT_EQ(escapeInvalidUtf8("a\xff\xC3\xA9\xC3"), "a\\xff\xC3\xA9\\xc3");
  EXPECT_EQ(xmltext::nmtoken("a b\xC3\xA9"), "a_x20_b_xC3__xA9_");
  EXPECT_EQ(xmltext::codePointName(0x1), "U+0001");
  EXPECT_EQ(xmltext::codePointName(0x10FFFF), "U+10FFFF");
}

TEST(NewFileTest, CreatesAFileOfItsOwnEachTime) {
  test::TempDir dir;
  const NewFile first = createNewFile(dir.path() / "out.tmp-", ".po");
  const NewFile second = createNewFile(dir.path() / "out.tmp-", ".po");
  ASSERT_NE(first.file, nullptr);
  ASSERT_NE(second.file, nullptr);
  EXPECT_EQ(std::fclose(first.file), 0);
  EXPECT_EQ(std::fclose(second.file), 0);
  EXPECT_NE(first.path, second.path);
  for (const fs::path& path : {first.path, second.path}) {
    const std::string name = path.filename().string();
    EXPECT_TRUE(name.starts_with("out.tmp-") && name.ends_with(".po")) << name;
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_EQ(fs::file_size(path), 0u);
  }
}

TEST(NewFileTest, SaysWhyWhenNoneCanBeCreated) {
  test::TempDir dir;
  errno = 0;
  const NewFile file = createNewFile(dir.path() / "missing" / "out-", "");
  EXPECT_EQ(file.file, nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace orv::tools
