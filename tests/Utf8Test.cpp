// The UTF-8 check against a table of sequences at every edge of the
// encoding: the first and last code point of each length, and each way a
// sequence can be ill-formed.
#include "orv/utilities/internal/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orv::utilities::detail {
namespace {

struct Sequence {
  const char* what;
  std::string_view bytes;
  std::size_t length;  // of the well-formed sequence at the start; 0 for none
};

using namespace std::string_view_literals;

const Sequence kSequences[] = {
    {"U+0000", "\0"sv, 1},
    {"U+007F", "\x7f", 1},
    {"U+0080", "\xc2\x80", 2},
    {"U+07FF", "\xdf\xbf", 2},
    {"U+0800", "\xe0\xa0\x80", 3},
    {"U+D7FF, below the surrogates", "\xed\x9f\xbf", 3},
    {"U+E000, above the surrogates", "\xee\x80\x80", 3},
    {"U+FFFF", "\xef\xbf\xbf", 3},
    {"U+10000", "\xf0\x90\x80\x80", 4},
    {"U+10FFFF", "\xf4\x8f\xbf\xbf", 4},
    {"a continuation byte first", "\x80", 0},
    {"the last continuation byte first", "\xbf", 0},
    {"overlong 2-byte U+0000", "\xc0\x80", 0},
    {"overlong 2-byte U+007F", "\xc1\xbf", 0},
    {"overlong 3-byte U+0000", "\xe0\x80\x80", 0},
    {"overlong 3-byte U+07FF", "\xe0\x9f\xbf", 0},
    {"overlong 4-byte U+0000", "\xf0\x80\x80\x80", 0},
    {"overlong 4-byte U+FFFF", "\xf0\x8f\xbf\xbf", 0},
    {"surrogate U+D800", "\xed\xa0\x80", 0},
    {"surrogate U+DFFF", "\xed\xbf\xbf", 0},
    {"U+110000", "\xf4\x90\x80\x80", 0},
    {"U+13FFFF", "\xf4\xbf\xbf\xbf", 0},
    {"lead byte 0xF5", "\xf5\x80\x80\x80", 0},
    {"lead byte 0xF8", "\xf8\x88\x80\x80\x80", 0},
    {"lead byte 0xFE", "\xfe", 0},
    {"lead byte 0xFF", "\xff", 0},
    {"2-byte truncated", "\xc3", 0},
    {"3-byte truncated after 1", "\xe2", 0},
    {"3-byte truncated after 2", "\xe2\x82", 0},
    {"4-byte truncated after 3", "\xf0\x9f\x98", 0},
    // Views that end inside a sequence whose rest follows in memory.
    {"2-byte cut, its end beyond the view", std::string_view("\xc3\xa9", 1), 0},
    {"3-byte cut, its end beyond the view", std::string_view("\xe2\x82\xac", 2), 0},
    {"4-byte cut, its end beyond the view", std::string_view("\xf0\x9f\x98\x80", 3), 0},
    {"2-byte with ASCII second", "\xc3\x41", 0},
    {"3-byte with ASCII third", "\xe2\x82\x41", 0},
    {"4-byte with a lead as fourth", "\xf0\x9f\x98\xc3", 0},
};

TEST(Utf8Test, SequenceLengthAtEveryEdge) {
  for (const Sequence& s : kSequences) {
    EXPECT_EQ(utf8SequenceLength(s.bytes, 0), s.length) << s.what;
    EXPECT_EQ(isValidUtf8(s.bytes), s.length == s.bytes.size()) << s.what;
    // The same bytes after other text: the check starts where it is told
    // and reads nothing past the end.
    const std::string after = "ab" + std::string(s.bytes);
    EXPECT_EQ(utf8SequenceLength(after, 2), s.length) << s.what;
    EXPECT_EQ(isValidUtf8(after), s.length == s.bytes.size()) << s.what;
    // Followed by more text, a truncated sequence stays ill-formed.
    const std::string before = std::string(s.bytes) + "z";
    EXPECT_EQ(utf8SequenceLength(before, 0), s.length) << s.what;
  }
}

TEST(Utf8Test, WholeTexts) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80."));
  EXPECT_FALSE(isValidUtf8("caf\xc3\xa9 \xe6\x97"));  // cut in the last character
  EXPECT_FALSE(isValidUtf8("a\xc3\xa9\x80"));         // one continuation too many
}

}  // namespace
}  // namespace orv::utilities::detail
