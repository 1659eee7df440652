// Every allocation of a read and of a first cache request is made to fail
// in turn: each failure must leave the document consistent (earlier entries
// kept, the one in progress absent), the cache without the name and its
// mutex free, and a retry must succeed.
//
// This binary replaces the global allocation functions, and pugixml's, with
// ones that fail on request, so it links nothing else that allocates on its
// own schedule.
#include "orv/format/localization/XmlDocument.h"
#include "orv/format/localization/internal/EntryTable.h"
#include "orv/resource/localization/Admin.h"
#include "orv/utilities/CacheFilesOfType.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Allocations counted since `arm`; the one numbered `failAt` fails.
std::atomic<long> allocations{0};
std::atomic<long> failAt{0};  // 0: never
std::atomic<bool> failed{false};

bool shouldFail() noexcept {
  const long failing = failAt.load(std::memory_order_relaxed);
  if (failing == 0) return false;
  if (allocations.fetch_add(1, std::memory_order_relaxed) + 1 != failing) return false;
  failed = true;
  return true;
}

void* allocate(std::size_t size) {
  if (shouldFail()) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (shouldFail()) throw std::bad_alloc();
  const auto align = static_cast<std::size_t>(alignment);
  if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) return memory;
  throw std::bad_alloc();
}

void* pugiAllocate(std::size_t size) {
  return shouldFail() ? nullptr : std::malloc(size);
}
void pugiDeallocate(void* memory) {
  std::free(memory);
}

void arm(long n) {
  allocations = 0;
  failed = false;
  failAt = n;
}
void disarm() {
  failAt = 0;
}

// Runs `step` with allocation `n` failing; returns whether std::bad_alloc
// left it. `failed` then tells whether allocation `n` was reached at all.
template <typename Step>
bool throwsWhenAllocationFails(long n, Step&& step) {
  arm(n);
  bool threw = false;
  try {
    step();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  disarm();
  return threw;
}

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  return allocate(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return allocate(size);
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a) {
  return allocateAligned(size, a);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a) {
  return allocateAligned(size, a);
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace orv {
namespace {

const std::string kFile =
    "<L><Entries><S Id=\"alpha\">first text, long enough to leave the small buffer</S>"
    "<S Id=\"beta\">second</S><S Id=\"alpha\">dup</S>"
    "<S Id=\"gamma\">a third text that also needs its own allocation</S></Entries></L>";

const format::localization::XmlDocument& complete() {
  static const format::localization::XmlDocument document = [] {
    const test::ReportRecorder quiet(false);
    format::localization::XmlDocument d;
    std::istringstream stream(kFile);
    d.read(stream);
    return d;
  }();
  return document;
}

class AllocationFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    (void)complete();
    pugi::set_memory_management_functions(pugiAllocate, pugiDeallocate);
  }
  void TearDown() override {
    disarm();
    pugi::set_memory_management_functions(std::malloc, std::free);
  }
  void readWithEachAllocationFailing(bool reporting);
};

TEST_F(AllocationFailureTest, ReadKeepsEarlierEntriesAndDropsTheOneInProgress) {
  // With reporting on, repeats are caught (and reported, which allocates)
  // during the walk; with it off, at the end of the read.
  for (const bool reporting : {true, false}) {
    SCOPED_TRACE(reporting ? "reporting on" : "reporting off");
    readWithEachAllocationFailing(reporting);
  }
}

void AllocationFailureTest::readWithEachAllocationFailing(bool reporting) {
  test::ReportRecorder recorder(reporting);
  long n = 1;
  int keptThroughAFailure = 0;
  for (;; ++n) {
    format::localization::XmlDocument document;
    std::istringstream stream(kFile);
    const bool threw = throwsWhenAllocationFails(n, [&] { document.read(stream); });
    if (!failed) {
      EXPECT_FALSE(threw);
      EXPECT_EQ(document.entries(), complete().entries());
      break;
    }
    // Whatever failed, the table holds a prefix of the entries, each whole.
    for (const auto& [id, text] : document.entries()) {
      EXPECT_EQ(complete().getString(id), text) << "allocation " << n;
    }
    if (document.getString("gamma")) {
      EXPECT_TRUE(document.getString("alpha") && document.getString("beta")) << "allocation " << n;
      // The repeat before it was reported, before the read went on.
      EXPECT_EQ(recorder.reports().size(), reporting ? 1u : 0u) << "allocation " << n;
    }
    // A failure that did not reach the caller was the parser's, which then
    // gave no tree.
    if (!threw) {
      EXPECT_TRUE(document.entries().empty()) << "allocation " << n;
    }
    if (threw && !document.entries().empty()) ++keptThroughAFailure;
    ASSERT_LT(n, 100000) << "the read never completed";
  }
  EXPECT_GT(n, 5);  // the hooks did count the read's allocations
  // Some failures come after entries were taken (the list of them grows
  // as the walk goes): those entries stay.
  EXPECT_GT(keptThroughAFailure, 0);
}

TEST_F(AllocationFailureTest, FirstGetLeavesTheNameAbsentAndTheMutexFree) {
  test::TempDir dir;
  dir.write("Dialogs.localize", kFile);
  test::ReportRecorder recorder(false);
  long n = 1;
  for (;; ++n) {
    utilities::CacheFilesOfType<format::localization::XmlDocument> cache(dir.path());
    const format::localization::XmlDocument* first = nullptr;
    const bool threw = throwsWhenAllocationFails(n, [&] { first = &cache.get("Dialogs"); });
    if (!failed) {
      ASSERT_FALSE(threw);
      EXPECT_EQ(first->entries(), complete().entries());
      break;
    }
    // A later request, bounded in time so that a held mutex shows as a
    // failure rather than a hang, loads the file afresh. (A failure inside
    // the parser makes the file read as empty and is filed as such.)
    // The thread is detached if it does not finish, so that a stuck lock
    // fails the test instead of blocking it in a join.
    auto task = std::make_shared<std::packaged_task<const format::localization::XmlDocument*()>>(
        [&cache] { return &cache.get("Dialogs"); });
    std::future<const format::localization::XmlDocument*> retry = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (retry.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the cache's mutex stayed locked after allocation " << n << " failed";
      std::abort();  // the detached thread still refers to `cache`: end here
    }
    const format::localization::XmlDocument* again = retry.get();
    if (threw) {
      EXPECT_EQ(again->entries(), complete().entries()) << "allocation " << n;
    } else {
      EXPECT_EQ(again, first);
    }
    ASSERT_LT(n, 100000) << "the load never completed";
  }
  EXPECT_GT(n, 10);
}

TEST_F(AllocationFailureTest, ProviderLookupFailureChangesNothing) {
  test::TempDir dir;
  dir.write("Dialogs.localize", kFile);
  test::ReportRecorder recorder(false);
  const resource::localization::Admin admin(dir.path());
  ASSERT_EQ(admin.getString("Dialogs", "alpha"), *complete().getString("alpha"));
  long n = 1;
  for (;; ++n) {
    const bool threw =
        throwsWhenAllocationFails(n, [&] { (void)admin.getString("Dialogs", "gamma"); });
    if (!failed) {
      EXPECT_FALSE(threw);
      break;
    }
    EXPECT_TRUE(threw) << "allocation " << n;
    EXPECT_EQ(admin.getString("Dialogs", "gamma"), *complete().getString("gamma"));
    ASSERT_LT(n, 1000) << "the lookup never completed";
  }
  EXPECT_GT(n, 1);  // at least the copy of the text failed once
}

TEST_F(AllocationFailureTest, EntryTableAddFailureChangesNothing) {
  // A table with entries, and a list that repeats some of them and itself:
  // every allocation of preparing and adding it fails in turn, with the
  // sizes in the slots and in the buffer. The table stays as it was until
  // the add succeeds.
  using format::localization::detail::EntryTable;
  using format::localization::detail::EntryText;
  const std::string longText(100, 'x');
  const std::vector<EntryText> first = {{"m", "1"}, {"c", longText}, {"x", "3"}};
  const std::vector<EntryText> second = {{"x", "no"}, {"a", "4"}, {"a", "no"}, {"z", longText}};
  const auto contents = [](const EntryTable& table) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const EntryTable::Slot& slot : table.slots()) {
      all.emplace_back(table.idOf(slot), table.textOf(slot));
    }
    return all;
  };
  for (const std::size_t slotLimit : {std::size_t{EntryTable::kSizesInBuffer}, std::size_t{2}}) {
    SCOPED_TRACE(slotLimit);
    long n = 1;
    for (;; ++n) {
      EntryTable table;
      table.add(table.prepare(first, slotLimit));
      const auto before = contents(table);
      const bool threw = throwsWhenAllocationFails(n, [&] {
        EntryTable::Batch batch = table.prepare(second, slotLimit);
        table.add(std::move(batch));
      });
      if (!failed) {
        EXPECT_FALSE(threw);
        EXPECT_EQ(table.size(), 5u);
        break;
      }
      EXPECT_TRUE(threw) << "allocation " << n;
      EXPECT_EQ(contents(table), before) << "allocation " << n;
      ASSERT_LT(n, 1000);
    }
    EXPECT_GT(n, 3);  // the batch's list and buffer, and the new table's
  }
}

}  // namespace
}  // namespace orv
