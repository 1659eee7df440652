// Where reporting starts: run once per build of the assertion library (with
// and without NDEBUG) and per value of ORV_ASSERT, each in a process of its
// own since the variable is read once. ctest says what to expect through
// ORV_ASSERT_EXPECTED.
#include "orv/assert/Assert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace orv::assert {
namespace {

TEST(AssertStartTest, ReportingStartsAsTheBuildAndOrvAssertSay) {
  const char* expected = std::getenv("ORV_ASSERT_EXPECTED");
  ASSERT_NE(expected, nullptr) << "run through ctest, which sets ORV_ASSERT_EXPECTED";
  const char* setting = std::getenv("ORV_ASSERT");
  EXPECT_EQ(Assert::isEnabled(), std::string_view(expected) == "1")
      << "ORV_ASSERT " << (setting ? setting : "unset");
}

}  // namespace
}  // namespace orv::assert
