/*
 * Looks up strings through Admin in real files that a fixture writes to a temporary directory, so
 * loading, parsing and caching are exercised together. The first tests pin down what counts as
 * present and what a missing key returns. The later ones check that a loaded file is kept, that
 * exceptions pass through, and that lookups from fallbacks, from many threads and from inside a
 * load behave as promised. A file is read at its first lookup, so the order of writes and lookups
 * within a test matters.
 */
#include "orv/resource/localization/Admin.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orv::resource::localization {
namespace {

// Reaches the protected lookup for the tests.
class TestAdmin : public Admin {
 public:
  using Admin::Admin;
  using Admin::getStringBase;
};

// "Empty" holds only an XML comment, so the entry exists with no text; that separates an empty
// string from an absent one.
constexpr std::string_view kDialogs = R"(<?xml version="1.0" encoding="utf-8"?>
<Localization>
  <Entries>
    <String Id="Ok">OK</String>
    <String Id="Empty"><!----></String>
    <String Id="Cancel">Abbrechen</String>
  </Entries>
</Localization>
)";

class AdminTest : public testing::Test {
 protected:
  // The members are built before this body runs, so the directory exists and the file is in place
  // before a test makes its Admin.
  AdminTest() { dir.write("Dialogs.localize", kDialogs); }

  test::TempDir dir;
  test::ReportRecorder recorder{false};
};

TEST_F(AdminTest, PresentKey) {
  const TestAdmin admin(dir.path());
  int calls = 0;
  EXPECT_EQ(admin.getStringBase("Dialogs", "Ok"), "OK");
  EXPECT_TRUE(admin.hasString("Dialogs", "Ok"));
  EXPECT_EQ(admin.getString("Dialogs", "Ok",
                            [&] {
                              ++calls;
                              return std::string("fb");
                            }),
            "OK");
  EXPECT_EQ(calls, 0);
}

TEST_F(AdminTest, PresentEmptyText) {
  const TestAdmin admin(dir.path());
  int calls = 0;
  EXPECT_EQ(admin.getStringBase("Dialogs", "Empty"), std::string());
  EXPECT_TRUE(admin.hasString("Dialogs", "Empty"));
  // Presence decides, not length: an empty text is still an answer, so the fallback must not run.
  EXPECT_EQ(admin.getString("Dialogs", "Empty",
                            [&] {
                              ++calls;
                              return std::string("fb");
                            }),
            "");
  EXPECT_EQ(admin.getString("Dialogs", "Empty"), "");
  EXPECT_EQ(calls, 0);
}

TEST_F(AdminTest, AbsentKeyFallsBackOnceThenToTheKey) {
  const TestAdmin admin(dir.path());
  int calls = 0;
  EXPECT_EQ(admin.getStringBase("Dialogs", "Missing"), std::nullopt);
  EXPECT_FALSE(admin.hasString("Dialogs", "Missing"));
  EXPECT_EQ(admin.getString("Dialogs", "Missing",
                            [&] {
                              ++calls;
                              return std::string("fb");
                            }),
            "fb");
  EXPECT_EQ(calls, 1);
  // An empty result from the fallback is returned as it is; the key stands in only when no
  // fallback is given.
  EXPECT_EQ(admin.getString("Dialogs", "Missing",
                            [&] {
                              ++calls;
                              return std::string();
                            }),
            "");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(admin.getString("Dialogs", "Missing"), "Missing");
  EXPECT_EQ(admin.getString("Dialogs", ""), "");
  EXPECT_EQ(admin.getString("NoSuchFile", "Key\xC3\xA9"), "Key\xC3\xA9");
}

TEST_F(AdminTest, AnswersNeverChangeOnceAFileIsLoaded) {
  const TestAdmin admin(dir.path());
  EXPECT_FALSE(admin.hasString("Later", "Ok"));  // loads the missing file
  // The miss is already cached, so a file that appears now must stay unseen by this Admin.
  dir.write("Later.localize", kDialogs);
  EXPECT_FALSE(admin.hasString("Later", "Ok"));
  EXPECT_EQ(admin.getString("Dialogs", "Cancel"), "Abbrechen");
  dir.write("Dialogs.localize", "<L><Entries><S Id=\"Cancel\">changed</S></Entries></L>");
  EXPECT_EQ(admin.getString("Dialogs", "Cancel"), "Abbrechen");
  // A new Admin reads afresh.
  EXPECT_EQ(TestAdmin(dir.path()).getString("Dialogs", "Cancel"), "changed");
}

TEST_F(AdminTest, ExceptionsReachTheCallerAndTheAdminStaysUsable) {
  const TestAdmin admin(dir.path());
  // The byte 0xFF never occurs in UTF-8. A name that fails this way throws even with a fallback at
  // hand, so the error isn't hidden as a missing string.
  EXPECT_THROW(admin.getString("bad\xFF", "Ok", [] { return std::string("fb"); }),
               std::system_error);
  EXPECT_THROW(admin.hasString("bad\xFF", "Ok"), std::system_error);
  EXPECT_THROW(
      admin.getString("Dialogs", "Missing", []() -> std::string { throw std::logic_error("fb"); }),
      std::logic_error);
  EXPECT_EQ(admin.getString("Dialogs", "Ok"), "OK");
}

TEST_F(AdminTest, FallbackMayCallTheAdminAgain) {
  const TestAdmin admin(dir.path());
  EXPECT_EQ(admin.getString("Dialogs", "Missing", [&] { return admin.getString("Dialogs", "Ok"); }),
            "OK");
}

TEST_F(AdminTest, ThreadsAskingAtOnceGetOneLoadAndTheSameAnswers) {
  // Each load of this file reports its repeated Id once: the reports count
  // the loads.
  dir.write("Twice.localize",
            "<L><Entries><S Id=\"Ok\">first</S><S Id=\"Ok\">second</S></Entries></L>");
  // The fixture's recorder has reporting off, so the repeated Id needs this one to be counted.
  const test::ReportRecorder counting(true);
  const TestAdmin admin(dir.path());
  constexpr int kThreads = 8;
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    // Threads spin until all eight exist, so that their first lookups compete for the load.
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int n = 0; n < 200; ++n) {
        if (admin.getString("Twice", "Ok") != "first") ++wrong;
        if (admin.getString("Twice", "Missing", [] { return std::string("fb"); }) != "fb") ++wrong;
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // A second load would report the repeated Id again and make this 2.
  EXPECT_EQ(counting.reports().size(), 1u);
}

TEST_F(AdminTest, HandlerLookingUpInTheLoadingAdminRaisesAndFilesNothing) {
  dir.write("Twice.localize",
            "<L><Entries><S Id=\"Ok\">first</S><S Id=\"Ok\">second</S></Entries></L>");
  const TestAdmin admin(dir.path());
  const TestAdmin other(dir.path());
  std::string fromOther;
  std::error_code fromSame;
  const bool wasEnabled = assert::Assert::isEnabled();
  assert::Assert::setEnabled(true);
  const assert::Assert::Handler previous =
      assert::Assert::setHandler([&](const assert::AssertInfo&) {
        fromOther = other.getString("Dialogs", "Ok");  // another cache, another lock
        try {
          (void)admin.getString("Dialogs", "Ok");
        } catch (const std::system_error& error) {
          // Caught inside the handler, so the refused lookup doesn't cut short the load of "Twice"
          // that is still running.
          fromSame = error.code();
        }
      });
  // The time limit turns a deadlock into a failure instead of a hang.
  test::finishesWithin(std::chrono::seconds(60), "a handler looking up in the loading Admin",
                       [&] { EXPECT_EQ(admin.getString("Twice", "Ok"), "first"); });
  // The handler refers to this test's locals, so it is replaced before they go.
  assert::Assert::setHandler(previous);
  assert::Assert::setEnabled(wasEnabled);
  EXPECT_EQ(fromOther, "OK");
  EXPECT_EQ(fromSame, std::errc::resource_deadlock_would_occur);
  // Had the refused lookup filed an empty "Dialogs", this would return the key "Ok", not the text
  // "OK".
  EXPECT_EQ(admin.getString("Dialogs", "Ok"), "OK");  // and afterwards it answers
}

}  // namespace
}  // namespace orv::resource::localization
