/*
 * Checks the assertion library's process-wide switch and handler, and the line its default handler
 * writes to standard error. A report goes from addAssert to the handler installed at that moment.
 * Tests that replace the handler keep the previous one and put it back, since later tests share
 * it.
 */
#include "orv/assert/Assert.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

namespace orv::assert {
namespace {

TEST(AssertTest, SwitchAndHandler) {
  test::ReportRecorder recorder(true);
  EXPECT_TRUE(Assert::isEnabled());
  Assert::addAssert(AssertInfo{7, "message", "function", "file.cpp", 12});
  Assert::setEnabled(false);
  EXPECT_FALSE(Assert::isEnabled());
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, 7);
  EXPECT_EQ(reports[0].message, "message");
  EXPECT_EQ(reports[0].line, 12);
}

TEST(AssertTest, SetHandlerReturnsThePreviousOne) {
  int first = 0;
  Assert::Handler original = Assert::setHandler([&](const AssertInfo&) { ++first; });
  // An empty handler selects the default one. The handler handed back is then called directly, so
  // the count shows it is the one installed above.
  Assert::Handler mine = Assert::setHandler({});
  ASSERT_TRUE(mine);
  mine(AssertInfo{0, "", "", "", 0});
  EXPECT_EQ(first, 1);
  Assert::setHandler(std::move(original));
}

TEST(AssertTest, HandlerRunsWithoutTheLibrarysLockAndMayCallBackIn) {
  int nested = 0;
  Assert::Handler outer;
  outer = [&](const AssertInfo& info) {
    if (info.kind != 1) {
      ++nested;
      return;
    }
    // Each of these takes the library's lock.
    const Assert::Handler mine = Assert::setHandler([&](const AssertInfo&) { ++nested; });
    // The kind 1 report runs outer, which installs a counter and sends kind 2 to it, so nested
    // ends at 1. If the lock were held around the handler, the calls here could not finish.
    Assert::addAssert(AssertInfo{2, "inner", "", "", 0});
    Assert::setHandler(mine);
  };
  const Assert::Handler previous = Assert::setHandler(outer);
  test::finishesWithin(std::chrono::seconds(60), "a handler calling back in", [] {
    Assert::addAssert(AssertInfo{1, "outer", "", "", 0});
  });
  Assert::setHandler(previous);
  EXPECT_EQ(nested, 1);
}

TEST(AssertTest, DefaultHandlerWritesOneEscapedLine) {
  const Assert::Handler previous = Assert::setHandler({});
  testing::internal::CaptureStderr();
  // The escape byte, the line feed and the backslash each become \x and two hex digits, while the
  // quotes stay, so the message cannot break the line.
  Assert::addAssert(AssertInfo{0, "Id \"a\x1b[2J\nb\\\" is duplicated", "fn", "dir/f.cpp", 42});
  const std::string written = testing::internal::GetCapturedStderr();
  Assert::setHandler(previous);
  EXPECT_EQ(written, "dir/f.cpp:42: fn: Id \"a\\x1b[2J\\x0ab\\x5c\" is duplicated\n");
}

TEST(AssertTest, DefaultHandlerEscapesControlBytesAndBackslashesOnly) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    std::string_view written;
  };
  // The pairs sit on the borders: 1f is escaped and the space after it is not, 7f is escaped and
  // the tilde before it is not. Bytes from 80 up pass even where they are not valid UTF-8. The
  // first case needs the sv suffix, as a plain literal would end at its zero byte.
  const Case cases[] = {
      {"\0"sv, "\\x00"},
      {"\x1f", "\\x1f"},
      {" ", " "},
      {"~", "~"},
      {"\x7f", "\\x7f"},
      {"\\", "\\x5c"},
      {"\x80\xff", "\x80\xff"},
      {"\xc3\xa9", "\xc3\xa9"},
  };
  const Assert::Handler previous = Assert::setHandler({});
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Assert::addAssert(AssertInfo{0, c.bytes, c.bytes, c.bytes, 1});
    const std::string written = testing::internal::GetCapturedStderr();
    const std::string e(c.written);
    EXPECT_EQ(written, e + ":1: " + e + ": " + e + "\n") << testing::PrintToString(c.bytes);
  }
  Assert::setHandler(previous);
}

}  // namespace
}  // namespace orv::assert
