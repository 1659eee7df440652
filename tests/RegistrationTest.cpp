// Registration as a host sees it: only the shared library's exported
// surface and the framework.
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orv::resource::localization {
namespace {

using details::getInstance;
using details::localizationInitCallback;
using details::localizationPathCallback;
using details::localizationPathCallbackSet;

// Drives registration through three slots that outlive a single test: the directory callback, the
// init callback and the installed instance. Setting a directory callback also fills the init slot,
// and setting an empty one clears both. The init asks for the directory only when it runs, then
// installs a provider for it. Early tests run the init by hand through runInit; later ones let
// getString, hasString, instance and reinitialise run it. Both directories hold the same Id with
// the texts A and B, so an answer shows which one served it.
class RegistrationTest : public testing::Test {
 protected:
  RegistrationTest() {
    dirA.write("Dialogs.localize", "<L><Entries><S Id=\"Ok\">A</S></Entries></L>");
    dirB.write("Dialogs.localize", "<L><Entries><S Id=\"Ok\">B</S></Entries></L>");
  }
  // The callbacks capture this fixture and locals of the tests, so they must not stay behind for
  // the next test. The body runs before the members are destroyed, so the slot also lets go of its
  // provider while the directories still exist.
  ~RegistrationTest() override {
    localizationPathCallbackSet({});
    getInstance(false).reset();
  }

  // Does by hand what the framework does on demand. With an empty slot the assertion returns
  // before the call.
  static void runInit() {
    std::function<void()> init = localizationInitCallback();
    ASSERT_TRUE(init);
    init();
  }

  test::TempDir dirA;
  test::TempDir dirB;
};

TEST_F(RegistrationTest, StoredCallbackIsOneObjectEmptyAtFirst) {
  // A reference to the slot itself, so the callback set below shows through it without asking
  // again.
  std::function<std::filesystem::path()>& stored = localizationPathCallback();
  EXPECT_FALSE(stored);
  EXPECT_EQ(&stored, &localizationPathCallback());
  localizationPathCallbackSet([] { return std::filesystem::path("x"); });
  EXPECT_EQ(&stored, &localizationPathCallback());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored(), "x");
}

TEST_F(RegistrationTest, EmptyCallbackEmptiesTheInitSlotWhateverItHeld) {
  // An init that the setter did not put there; an empty set must clear it all the same.
  localizationInitCallback() = [] {};
  localizationPathCallbackSet({});
  EXPECT_FALSE(localizationPathCallback());
  EXPECT_FALSE(localizationInitCallback());
}

TEST_F(RegistrationTest, StoresACopyOfTheCallback) {
  std::filesystem::path directory = dirA.path();
  // The directory is captured by value, so the stored copy depends on neither local variable.
  std::function<std::filesystem::path()> callback = [directory] { return directory; };
  localizationPathCallbackSet(callback);
  callback = [] { return std::filesystem::path("elsewhere"); };
  EXPECT_EQ(localizationPathCallback()(), dirA.path());
}

TEST_F(RegistrationTest, FailedCopyChangesNothing) {
  // Copies once into the parameter, then throws on the copy made inside the
  // setter: the one that must leave everything as it was.
  struct CopiesOnce {
    // Shared by all copies, so the count covers the whole chain and not one object.
    std::shared_ptr<int> copies = std::make_shared<int>(0);
    CopiesOnce() = default;
    // Moves do not count. This lets the callable get into its std::function below with the count
    // still at 0.
    CopiesOnce(CopiesOnce&&) noexcept = default;
    CopiesOnce(const CopiesOnce& other) : copies(other.copies) {
      // The first copy brings the count to 1 and passes; the second brings it to 2 and throws.
      if (++*copies > 1) throw std::runtime_error("copy");
    }
    std::filesystem::path operator()() const { return "never"; }
  };
  // Both slots are filled directly, so the state before the failing call is known and each can be
  // recognised afterwards.
  localizationPathCallback() = [this] { return dirA.path(); };
  int marker = 0;
  localizationInitCallback() = [&marker] { ++marker; };
  CopiesOnce callable;
  // Taken before the move, which leaves callable without its counter.
  const std::shared_ptr<int> copies = callable.copies;
  const std::function<std::filesystem::path()> throwing(std::move(callable));
  ASSERT_EQ(*copies, 0);
  EXPECT_THROW(localizationPathCallbackSet(throwing), std::runtime_error);
  EXPECT_EQ(*copies, 2);  // the copy into the parameter succeeded
  ASSERT_TRUE(localizationPathCallback());
  // A setter that stored anything before its copy succeeded would fail here or at the marker
  // below.
  EXPECT_EQ(localizationPathCallback()(), dirA.path());
  ASSERT_TRUE(localizationInitCallback());
  localizationInitCallback()();
  EXPECT_EQ(marker, 1);  // still the callback that was there
}

TEST_F(RegistrationTest, SettingTwiceLeavesOneInitAndTheSecondCallback) {
  localizationPathCallbackSet([this] { return dirA.path(); });
  // The init is held as a plain function pointer, so target can reach it, and comparing the two
  // values shows that the second set left the same function in place.
  const auto first = *localizationInitCallback().target<void (*)()>();
  localizationPathCallbackSet([this] { return dirB.path(); });
  ASSERT_NE(localizationInitCallback().target<void (*)()>(), nullptr);
  EXPECT_EQ(*localizationInitCallback().target<void (*)()>(), first);
  runInit();
  // The init reads the stored callback when it runs, so the later directory wins.
  EXPECT_EQ(getInstance(false)->getString("Dialogs", "Ok"), "B");
}

TEST_F(RegistrationTest, InitWithEmptyStoredCallbackThrowsAndKeepsTheInstance) {
  localizationPathCallbackSet([this] { return dirA.path(); });
  runInit();
  const std::shared_ptr<AdminInterface> installed = getInstance(false);
  // Copied first, then only the path slot is emptied. The setter does not leave such a pair
  // behind, as it clears both slots together.
  std::function<void()> init = localizationInitCallback();
  localizationPathCallback() = nullptr;
  // Calling the empty std::function throws before a new provider exists, so the installed one is
  // never touched.
  EXPECT_THROW(init(), std::bad_function_call);
  EXPECT_EQ(getInstance(false), installed);
}

TEST_F(RegistrationTest, ThrowingDirectoryCallbackKeepsTheInstance) {
  localizationPathCallbackSet(
      []() -> std::filesystem::path { throw std::runtime_error("no dir"); });
  EXPECT_THROW(runInit(), std::runtime_error);
  // No instance was there before, so keeping it means that the slot stays empty.
  EXPECT_FALSE(getInstance(false));
}

TEST_F(RegistrationTest, EachInitAsksAgainAndReplacesTheInstance) {
  int calls = 0;
  localizationPathCallbackSet(
      [&]() -> std::filesystem::path { return ++calls == 1 ? dirA.path() : dirB.path(); });
  EXPECT_FALSE(getInstance(false));  // nothing runs before the framework asks
  EXPECT_EQ(calls, 0);
  runInit();
  std::shared_ptr<AdminInterface> first = getInstance(false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.use_count(), 2);  // the slot and this copy
  runInit();
  // A reference to the slot, not a copy, so it adds no owner.
  const std::shared_ptr<AdminInterface>& second = getInstance(false);
  EXPECT_EQ(calls, 2);
  EXPECT_NE(second, first);
  // The first lives on for its other owner and keeps its directory.
  EXPECT_EQ(first->getString("Dialogs", "Ok"), "A");
  EXPECT_EQ(second->getString("Dialogs", "Ok"), "B");
  // The slot now holds the second provider, which leaves first as the only owner of the old one;
  // its reset must destroy it.
  std::weak_ptr<AdminInterface> watch = first;
  first.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(RegistrationTest, InstalledAdminKeepsServingAfterAnEmptySet) {
  localizationPathCallbackSet([this] { return dirA.path(); });
  runInit();
  // Clears the two callbacks only; the instance slot is separate and keeps its provider.
  localizationPathCallbackSet({});
  ASSERT_TRUE(getInstance(false));
  EXPECT_EQ(getInstance(false)->getString("Dialogs", "Ok"), "A");
}

TEST_F(RegistrationTest, EmptyOrMissingDirectoryStillInstallsAnAdmin) {
  // A missing directory is no error for the init. It shows later, when a lookup finds no file and
  // answers with the Id.
  localizationPathCallbackSet([this] { return dirA.path() / "missing"; });
  runInit();
  ASSERT_TRUE(getInstance(false));
  EXPECT_EQ(getInstance(false)->getString("Dialogs", "Ok"), "Ok");
  localizationPathCallbackSet([] { return std::filesystem::path(); });
  runInit();
  ASSERT_TRUE(getInstance(false));
}

TEST_F(RegistrationTest, FrameworkClientBuildsTheProviderOnDemand) {
  EXPECT_EQ(getString("Dialogs", "Ok"), "Ok");  // no provider, no callback
  EXPECT_EQ(getString("Dialogs", "Ok", [] { return std::string("fb"); }), "fb");
  localizationPathCallbackSet([this] { return dirA.path(); });
  // The first request after the set finds no provider and runs the init itself.
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");
  EXPECT_TRUE(hasString("Dialogs", "Ok"));
  EXPECT_FALSE(hasString("Dialogs", "Cancel"));
  EXPECT_EQ(getInstance(false), instance());
  // With a provider, the fallback goes to it: called only for a missing text.
  int fallbacks = 0;
  // Counts its calls: the missing Cancel needs it once, while Ok is found and must not call it.
  const auto fallback = [&] {
    ++fallbacks;
    return std::string("fb");
  };
  EXPECT_EQ(getString("Dialogs", "Cancel", fallback), "fb");
  EXPECT_EQ(getString("Dialogs", "Ok", fallback), "A");
  EXPECT_EQ(fallbacks, 1);
}

// The live copies of the callback below; a static, so that the callback
// reads it without touching its own captures.
int liveInitCopies = 0;
// Written by the callback after it has emptied its own slot, so it too lives outside the captures.
bool initSawItselfAlive = false;

// The constructors count up and the destructor counts down, so the total is the number of living
// objects. No move constructor exists, so moving makes a counted copy as well; assignment creates
// no object and leaves the count alone.
struct CountedCopy {
  CountedCopy() { ++liveInitCopies; }
  CountedCopy(const CountedCopy&) { ++liveInitCopies; }
  CountedCopy& operator=(const CountedCopy&) = default;
  ~CountedCopy() { --liveInitCopies; }
};

TEST_F(RegistrationTest, InitThatReplacesItselfRunsOnToItsEnd) {
  localizationInitCallback() = [counted = CountedCopy()] {
    localizationInitCallback() = nullptr;  // destroys the callback in the slot
    // Above 0 only if the caller runs a copy of its own; a callback run straight from the slot
    // would be gone by now.
    initSawItselfAlive = liveInitCopies > 0;
  };
  // Runs the init, which installs nothing, so the answer is empty.
  EXPECT_FALSE(instance());
  EXPECT_TRUE(initSawItselfAlive) << "the running callback was destroyed under it";
  EXPECT_FALSE(localizationInitCallback());
  // The copy that was running is released too once the call is over.
  EXPECT_EQ(liveInitCopies, 0);
}

TEST_F(RegistrationTest, InitRunsOnceForAllRequests) {
  int calls = 0;
  localizationPathCallbackSet([&] {
    ++calls;
    return dirA.path();
  });
  // Each round makes three different requests, and only the very first of the sixty finds no
  // provider.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(getString("Dialogs", "Ok"), "A");
    EXPECT_TRUE(hasString("Dialogs", "Ok"));
    EXPECT_TRUE(instance());
  }
  EXPECT_EQ(calls, 1);
  // Nor does asking for the slot with initialisation.
  EXPECT_TRUE(getInstance(true));
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");
  EXPECT_EQ(calls, 1);
}

TEST_F(RegistrationTest, ResetSlotIsSeenByTheNextRequest) {
  int calls = 0;
  localizationPathCallbackSet([&] { return ++calls == 1 ? dirA.path() : dirB.path(); });
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");
  // Held weakly, so the test is not an owner itself and expiry depends on the slot alone.
  std::weak_ptr<AdminInterface> first = instance();
  getInstance(false).reset();
  EXPECT_TRUE(first.expired());                // the framework keeps no other owner
  EXPECT_EQ(getString("Dialogs", "Ok"), "B");  // built again, once
  EXPECT_EQ(calls, 2);
  // With the callbacks gone as well as the instance, nothing can be rebuilt and the Id is the
  // answer again.
  localizationPathCallbackSet({});
  getInstance(false).reset();
  EXPECT_EQ(getString("Dialogs", "Ok"), "Ok");
  EXPECT_FALSE(instance());
}

TEST_F(RegistrationTest, RequestsFromInsideTheInitAnswerAsWithoutAProvider) {
  std::vector<std::string> answers;
  // This flag and the next start as true, so the false expected below must come from inside the
  // callback.
  bool had = true;
  bool instanceInside = true;
  std::error_code reinitialised;
  localizationPathCallbackSet([&] {
    // Runs while the init is still in progress on this thread. The requests must answer at once,
    // as starting the init again would recurse or wait for itself.
    answers.push_back(getString("Dialogs", "Ok"));
    answers.push_back(getString("Dialogs", "Ok", [] { return std::string("fb"); }));
    had = hasString("Dialogs", "Ok");
    // Both ways to the instance are tried: the second is called only when the first gives nothing,
    // which is the expected case.
    instanceInside = static_cast<bool>(instance()) || static_cast<bool>(getInstance(true));
    // Asking for a rebuild from inside one is refused with an error. It is caught here so that the
    // init can go on and return its directory.
    try {
      (void)reinitialise();
    } catch (const std::system_error& error) {
      reinitialised = error.code();
    }
    return dirA.path();
  });
  std::string outside;
  // The time limit turns a deadlock into a failure instead of a hanging test run.
  test::finishesWithin(std::chrono::seconds(60), "a request from inside the init callback",
                       [&] { outside = getString("Dialogs", "Ok"); });
  EXPECT_EQ(outside, "A");
  EXPECT_EQ(answers, (std::vector<std::string>{"Ok", "fb"}));
  EXPECT_FALSE(had);
  EXPECT_FALSE(instanceInside);
  EXPECT_EQ(reinitialised, std::errc::resource_deadlock_would_occur);
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");  // the thread is itself again
  // So too while a provider is installed, as when reinitialise runs the init.
  answers.clear();
  had = true;
  (void)reinitialise();
  // The installed provider would have said "A", yet the thread that runs the init is answered as
  // if there were none.
  EXPECT_EQ(answers, (std::vector<std::string>{"Ok", "fb"}));
  EXPECT_FALSE(had);
}

TEST_F(RegistrationTest, ReinitialiseInstallsANewProviderForLaterRequests) {
  EXPECT_FALSE(reinitialise());  // no callback, no provider
  std::filesystem::path language = dirA.path();
  // Captured by reference, so the assignment below changes what the next init gets but nothing
  // that is already built.
  localizationPathCallbackSet([&] { return language; });
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");
  const std::shared_ptr<AdminInterface> held = instance();
  language = dirB.path();
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");  // nothing rebuilds on its own
  const std::shared_ptr<AdminInterface> fresh = reinitialise();
  EXPECT_NE(fresh, held);
  EXPECT_EQ(instance(), fresh);
  EXPECT_EQ(getString("Dialogs", "Ok"), "B");
  EXPECT_EQ(held->getString("Dialogs", "Ok"), "A");  // a held provider keeps its language
  // A failing run leaves the provider serving.
  localizationPathCallbackSet([]() -> std::filesystem::path { throw std::runtime_error("no"); });
  // The exception reaches the caller, and the slot is left as it was.
  EXPECT_THROW(reinitialise(), std::runtime_error);
  EXPECT_EQ(instance(), fresh);
  EXPECT_EQ(getString("Dialogs", "Ok"), "B");
}

TEST_F(RegistrationTest, SwitchingLanguageWhileLookupsRun) {
  // The host's own record of its language, read by its directory callback.
  std::mutex languageMutex;
  std::filesystem::path language = dirA.path();
  localizationPathCallbackSet([&] {
    const std::lock_guard lock(languageMutex);
    return language;
  });
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");
  std::atomic<bool> stop{false};
  std::atomic<long> lookups{0};
  std::atomic<long> wrong{0};
  std::vector<std::thread> readers;
  readers.reserve(8);
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      while (!stop) {
        const std::string answer =
            (t % 2 == 0) ? getString("Dialogs", "Ok") : (hasString("Dialogs", "Ok") ? "A" : "none");
        if (answer != "A" && answer != "B") ++wrong;
        ++lookups;
      }
    });
  }
  for (int i = 1; i <= 1000; ++i) {
    const bool toB = i % 2 == 1;
    {
      const std::lock_guard lock(languageMutex);
      language = toB ? dirB.path() : dirA.path();
    }
    (void)reinitialise();
    if (getString("Dialogs", "Ok") != (toB ? "B" : "A")) ++wrong;  // the next request
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lookups, 0);
}

// Every thread keeps the provider it last used; a lookup that starts after
// reinitialise returned, on any thread, still answers in the new language,
// and no thread keeps a replaced provider once its lookups are done.
TEST_F(RegistrationTest, LookupsThatStartAfterReinitialiseAnswerInTheNewLanguage) {
  test::TempDir dirC;
  dirC.write("Dialogs.localize", "<L><Entries><S Id=\"Ok\">C</S></Entries></L>");
  const std::filesystem::path languages[] = {dirA.path(), dirB.path(), dirC.path()};
  const std::string answers[] = {"A", "B", "C"};
  std::atomic<int> round{0};
  localizationPathCallbackSet([&] { return languages[round.load() % 3]; });
  EXPECT_EQ(getString("Dialogs", "Ok"), "A");
  constexpr int kReaders = 6;
  constexpr int kRounds = 200;
  std::atomic<int> published{0};  // the last round whose reinitialise returned
  std::atomic<int> acknowledged{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  readers.reserve(kReaders);
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&, t] {
      for (int seen = 0; seen < kRounds;) {
        const int now = published.load(std::memory_order_acquire);
        // Started after round `now`'s reinitialise returned, before the next
        // round starts (which waits for this thread's acknowledgement).
        const bool has = hasString("Dialogs", "Ok");
        const std::string answer = getString("Dialogs", "Ok");
        if (now > seen) {
          if (!has || answer != answers[now % 3]) ++wrong;
          seen = now;
          acknowledged.fetch_add(1);
        } else if (t % 2 == 0) {
          std::this_thread::yield();
        }
      }
    });
  }
  std::weak_ptr<AdminInterface> replaced = instance();
  for (int i = 1; i <= kRounds; ++i) {
    round.store(i);
    (void)reinitialise();
    published.store(i, std::memory_order_release);
    while (acknowledged.load() < kReaders * i) std::this_thread::yield();
    if (i == 1) {
      // Threads idle or past their lookups hold no share of the old one.
      EXPECT_TRUE(replaced.expired());
    }
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(getInstance(false).use_count(), 1);
}

TEST_F(RegistrationTest, ReinstallingWhileSharedOwnersServeLookups) {
  // Appended, not "F" + ...: GCC 12 warns falsely (-Wrestrict) on that at -O3.
  const auto fileName = [](int i) {
    std::string name = "F";
    name += std::to_string(i);
    return name;
  };
  // File F0 holds "0", F1 holds "1" and so on, so an answer proves which file it came from.
  for (int i = 0; i < 20; ++i) {
    dirA.write(fileName(i) + ".localize",
               "<L><Entries><S Id=\"k\">" + std::to_string(i) + "</S></Entries></L>");
  }
  localizationPathCallbackSet([this] { return dirA.path(); });
  runInit();
  // Readers take their shared owners before the slot starts changing; only
  // the writer touches the slot from then on.
  std::vector<std::shared_ptr<AdminInterface>> owners(6, getInstance(false));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < owners.size(); ++t) {
    readers.emplace_back([&, t] {
      // Moved out, so the vector keeps no owner and each share ends with its thread. Each thread
      // touches only its own element.
      const std::shared_ptr<AdminInterface> admin = std::move(owners[t]);
      // At least 50 rounds run even if the writer finishes before this thread gets started.
      for (int round = 0; !stop || round < 50; ++round) {
        // 7 and 20 share no factor, so a reader passes through all 20 files before repeating;
        // reader 1 begins with 1, 8, 15, 2. The offset t sends the readers to different files at
        // first.
        const int file = static_cast<int>((static_cast<std::size_t>(round) * 7 + t) % 20);
        if (admin->getString(fileName(file), "k") != std::to_string(file)) ++wrong;
      }
    });
  }
  // The slot drops the first provider on the first pass, while the readers go on using it through
  // their own shares.
  for (int i = 0; i < 50; ++i) runInit();
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, 0);
  // Only the slot owns the provider installed last; nothing else has kept a copy.
  EXPECT_EQ(getInstance(false).use_count(), 1);
}

}  // namespace
}  // namespace orv::resource::localization
