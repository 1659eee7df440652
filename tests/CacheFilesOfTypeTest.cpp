/*
 * Exercises a cache that turns a name into a `.localize` path, reads that file into a document on
 * the first `get` and answers later requests with the same object. An absent or special file is
 * filed as an empty document, while a rejected name, a shortage of descriptors or a throwing
 * `read` files nothing, so a later request tries again. The path tests touch no files; the others
 * write into a temporary directory and mostly judge the cache by content and by a process-wide
 * count of reads. That count is zeroed before each fixture test and is compared only after a
 * test's own threads are joined.
 */
#include "orv/utilities/CacheFilesOfType.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orv::utilities {
namespace {

// A document that keeps the bytes it read and counts its reads; content
// starting with "throw" makes `read` fail part-way.
struct CountingDocument {
  // Atomic because loads may run on several threads; static because the cache makes the documents
  // itself and a test sees them only through `get`.
  static inline std::atomic<int> reads{0};

  bool read(std::istream& stream) {
    // Counted before the content is looked at, so a read that throws counts as well.
    ++reads;
    content.assign(std::istreambuf_iterator<char>(stream), {});
    // Searching backwards from position 0 can match only at the start: "throw once" throws, "no
    // throw" would not.
    if (content.rfind("throw", 0) == 0) {
      throw std::runtime_error("read failed");
    }
    return true;
  }

  std::string content;
};

class CacheTest : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, but the static counter outlives it and would carry
  // over the reads of earlier tests.
  void SetUp() override { CountingDocument::reads = 0; }

  test::TempDir dir;
};

TEST(CacheMakePathTest, BuildsNameDotLocalizeInTheDirectory) {
  namespace fs = std::filesystem;
  struct Case {
    fs::path directory;
    std::string name;
    fs::path expected;
  };
  const fs::path sep(std::string(1, fs::path::preferred_separator));
  // The suffix is appended and replaces nothing: "Dialogs.xml" keeps its extension and "a." ends
  // up with two dots. An absolute name drops the directory, as `path::operator/` does.
  const Case cases[] = {
      {"dir", "Dialogs", fs::path("dir") / "Dialogs.localize"},
      {"dir", "", fs::path("dir") / ".localize"},
      {fs::path("dir") / "", "Dialogs", fs::path("dir") / "Dialogs.localize"},
      {"dir", "sub/Dialogs", fs::path("dir") / "sub/Dialogs.localize"},
      {"dir", "Dialogs.xml", fs::path("dir") / "Dialogs.xml.localize"},
      {"dir", "a.", fs::path("dir") / "a..localize"},
      {"dir", "dialogs", fs::path("dir") / "dialogs.localize"},
      {"", "Dialogs", "Dialogs.localize"},
      {"dir", "../up", fs::path("dir") / "../up.localize"},
      {"dir", "gr\xC3\xBC\xC3\x9F", fs::path("dir") / fs::path(u8"gr\u00FC\u00DF.localize")},
#ifndef _WIN32
      {"dir", "/abs/Dialogs", "/abs/Dialogs.localize"},
      {"/", "Dialogs", "/Dialogs.localize"},
#endif
  };
  for (const Case& c : cases) {
    const CacheFilesOfType<CountingDocument> cache(c.directory);
    // Compares the exact characters. `path` equality goes element by element, so it would let a
    // doubled separator such as "dir//Dialogs.localize" pass.
    EXPECT_EQ(cache.makePath(c.name).native(), c.expected.native())
        << "directory \"" << c.directory << "\", name \"" << c.name << "\"";
  }
}

TEST(CacheMakePathTest, RejectsNamesThatCannotBePaths) {
  struct Case {
    std::string name;
    int code;
  };
  // Malformed UTF-8 gives EILSEQ, and a lone "\xC3" is a lead byte without its continuation. An
  // embedded NUL is valid UTF-8 but cannot be in a path, hence EINVAL; its length of 3 is spelled
  // out because the literal would otherwise end at the NUL.
  const Case cases[] = {
      {"bad\xFF", EILSEQ},
      {"\xC3", EILSEQ},
      {"\xC0\xAF", EILSEQ},      // overlong '/'
      {"\xED\xA0\x80", EILSEQ},  // surrogate
      {std::string("a\0b", 3), EINVAL},
  };
  const CacheFilesOfType<CountingDocument> cache("dir");
  for (const Case& c : cases) {
    try {
      (void)cache.makePath(c.name);
      ADD_FAILURE() << "accepted " << testing::PrintToString(c.name);
    } catch (const std::system_error& error) {
      // Equality of error codes includes the category, so the same number in `generic_category`
      // would fail.
      EXPECT_EQ(error.code(), std::error_code(c.code, std::system_category()))
          << testing::PrintToString(c.name);
    }
  }
  // Only the length is looked at before rejecting, so no such buffer is needed.
  const char* bytes = "x";
  // One more than 2147483647, the largest 32-bit signed integer. The view claims this length over
  // a one-character buffer, so reading its bytes would run out of bounds.
  const std::string_view tooLong(bytes, std::size_t{2147483648u});
  try {
    (void)cache.makePath(tooLong);
    ADD_FAILURE() << "accepted an over-long name";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(EINVAL, std::system_category()));
  }
}

TEST_F(CacheTest, LoadsEachNameOnceAndHandsOutTheSameDocument) {
  dir.write("Dialogs.localize", "dialogs");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  const CountingDocument& first = cache.get("Dialogs");
  const CountingDocument& second = cache.get("Dialogs");
  // Addresses are compared, not contents: a second, equal copy would fail.
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.content, "dialogs");
  EXPECT_EQ(CountingDocument::reads, 1);
}

TEST_F(CacheTest, NamesDifferingInCaseAreSeparateEntries) {
  dir.write("Dialogs.localize", "dialogs");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  const CountingDocument& exact = cache.get("Dialogs");
  const CountingDocument& lower = cache.get("dialogs");
  // Only the addresses are compared for the lower-case name. Its content depends on the file
  // system: one that ignores case finds the same file, another finds none.
  EXPECT_NE(&exact, &lower);
  EXPECT_EQ(exact.content, "dialogs");
}

TEST_F(CacheTest, MissingFileStaysEmptyAndFiledFilesNeverChange) {
  CacheFilesOfType<CountingDocument> cache(dir.path());
  EXPECT_EQ(cache.get("Later").content, "");
  EXPECT_EQ(CountingDocument::reads, 0);  // nothing to read
  dir.write("Later.localize", "created");
  // The empty document was filed at the first request, so a file created afterwards is not seen by
  // this cache.
  EXPECT_EQ(cache.get("Later").content, "");

  dir.write("Kept.localize", "before");
  EXPECT_EQ(cache.get("Kept").content, "before");
  dir.write("Kept.localize", "after");
  EXPECT_EQ(cache.get("Kept").content, "before");
  std::filesystem::remove(dir.path() / "Kept.localize");
  EXPECT_EQ(cache.get("Kept").content, "before");
}

TEST_F(CacheTest, EmptyNameAndSubdirectoryNames) {
  dir.write(".localize", "hidden");
  dir.write("sub/Dialogs.localize", "nested");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  EXPECT_EQ(cache.get("").content, "hidden");
  EXPECT_EQ(cache.get("sub/Dialogs").content, "nested");
}

TEST_F(CacheTest, RelativeDirectoryFollowsTheCurrentDirectoryAtFirstRequest) {
  dir.write("a/Dialogs.localize", "in a");
  dir.write("b/Dialogs.localize", "in b");
  const std::filesystem::path previous = std::filesystem::current_path();
  CacheFilesOfType<CountingDocument> cache("");
  // Changed after the cache is built but before the first `get`: a directory resolved in the
  // constructor would miss "in b".
  std::filesystem::current_path(dir.path() / "b");
  const std::string seen = cache.get("Dialogs").content;
  // The current directory belongs to the whole process, so later tests would inherit it.
  std::filesystem::current_path(previous);
  EXPECT_EQ(seen, "in b");
}

TEST_F(CacheTest, SpecialFilesAreNotRead) {
  std::filesystem::create_directories(dir.path() / "Folder.localize");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  EXPECT_EQ(cache.get("Folder").content, "");
#ifndef _WIN32
  const std::string fifo = (dir.path() / "Pipe.localize").string();
  // Must stop the test on failure: a missing file also gives empty content, so the next check
  // would pass without any FIFO there.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(cache.get("Pipe").content, "");  // would block if opened
  std::error_code error;
  if (std::filesystem::exists("/dev/zero", error)) {
    // A link to a device that would feed the reader without end.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "Device.localize");
    EXPECT_EQ(cache.get("Device").content, "");
  }
  // A symbolic link to a regular file is followed.
  dir.write("Target.localize", "target");
  std::filesystem::create_symlink(dir.path() / "Target.localize", dir.path() / "Link.localize");
  EXPECT_EQ(cache.get("Link").content, "target");
#endif
  EXPECT_EQ(CountingDocument::reads, 1);
}

#ifndef _WIN32
TEST_F(CacheTest, FifoSwappedInWhileLoadingNeverBlocks) {
  // A FIFO without a writer takes turns with a regular file at the path;
  // one opened by name would block the load for ever, with the mutex held.
  const std::filesystem::path path = dir.path() / "Swapped.localize";
  const std::filesystem::path fifo = dir.path() / "fifo";
  const std::filesystem::path file = dir.path() / "file";
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::mkfifo(fifo.c_str(), 0600);
      // A rename replaces the target in one step, and the regular file is written in full under
      // another name first. The path therefore never shows a half-written file, and a load gets
      // either nothing or all of "regular".
      std::filesystem::rename(fifo, path);
      dir.write("file", "regular");
      std::filesystem::rename(file, path);
    }
  });
  int regular = 0;
  test::finishesWithin(std::chrono::seconds(60), "loading a FIFO swapped in", [&] {
    for (int i = 0; i < 3000; ++i) {
      // A new cache each round, since one cache would file its first answer and not look at the
      // path again.
      CacheFilesOfType<CountingDocument> cache(dir.path());
      const std::string& content = cache.get("Swapped").content;
      EXPECT_TRUE(content.empty() || content == "regular") << content;
      if (!content.empty()) ++regular;
    }
  });
  // Must come before the join, which would otherwise wait for ever on the swapping loop.
  stop = true;
  swapper.join();
  // Reading a FIFO as an empty stream would raise the counter but not `regular`, so equality shows
  // that none reached `read`.
  EXPECT_EQ(CountingDocument::reads, regular);  // only regular files are read
}

TEST_F(CacheTest, ShortageOfDescriptorsFilesNothingAndALaterRequestReads) {
  dir.write("Dialogs.localize", "dialogs");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  // UndefinedBehaviorSanitizer checks an object's type once, with a
  // descriptor of its own: let it check the cache's while one is left.
  (void)CacheFilesOfType<CountingDocument>(dir.path()).get("None");
  // Unlike an absent file, a failed open for want of a descriptor must throw. An empty document
  // filed here would be the answer for as long as the cache lives.
  const std::exception_ptr failure =
      test::failureWithNoDescriptorLeft([&] { (void)cache.get("Dialogs"); });
  EXPECT_EQ(test::systemErrorCode(failure), std::error_code(EMFILE, std::system_category()));
  EXPECT_EQ(CountingDocument::reads, 0);
  EXPECT_EQ(cache.get("Dialogs").content, "dialogs");  // not filed as empty
  EXPECT_EQ(CountingDocument::reads, 1);
}

TEST_F(CacheTest, FileLongerThanItsSizeAtOpenIsReadToThatSize) {
  // Files of /proc report size 0 and still yield text, as a file growing
  // while it is read would: only the size at open is read.
  struct stat status;
  // The file has to count as regular, or empty content would show only that special files are
  // skipped.
  if (::stat("/proc/self/status", &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size != 0) {
    GTEST_SKIP() << "no /proc file of size 0 here";
  }
  std::filesystem::create_symlink("/proc/self/status", dir.path() / "Grown.localize");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  EXPECT_EQ(cache.get("Grown").content, "");
}
#endif

// A document whose read asks its own cache for another name, as an
// assertion handler that looks a text up during a load would.
struct ReenteringDocument {
  // `read` is given only the stream, so it reaches the cache through this static. The test sets it
  // before the first `get` and clears it at the end, because it points to a local.
  static inline CacheFilesOfType<ReenteringDocument>* cache = nullptr;
  // Keeps the code of the inner failure, since the outer check looks only at the exception's type.
  static inline std::error_code seen;

  bool read(std::istream& stream) {
    content.assign(std::istreambuf_iterator<char>(stream), {});
    if (content == "reenter") {
      try {
        (void)cache->get("Other");
      } catch (const std::system_error& error) {
        seen = error.code();
        // Passed on so that the outer load fails too; swallowed, it would let "Reenter" be filed.
        throw;
      }
    }
    return true;
  }

  std::string content;
};

TEST_F(CacheTest, GetFromInsideItsOwnLoadRaisesInsteadOfDeadlocking) {
  dir.write("Reenter.localize", "reenter");
  dir.write("Other.localize", "other");
  CacheFilesOfType<ReenteringDocument> cache(dir.path());
  ReenteringDocument::cache = &cache;
  test::finishesWithin(std::chrono::seconds(60), "a get from inside a load",
                       [&] { EXPECT_THROW(cache.get("Reenter"), std::system_error); });
  // The inner request was for "Other", not the name being loaded, so the refusal does not depend
  // on asking for the same name.
  EXPECT_EQ(ReenteringDocument::seen, std::errc::resource_deadlock_would_occur);
  // Nothing was filed, the mutex is free and the thread may ask again.
  EXPECT_EQ(cache.get("Other").content, "other");
  dir.write("Reenter.localize", "fine now");
  EXPECT_EQ(cache.get("Reenter").content, "fine now");
  ReenteringDocument::cache = nullptr;
}

TEST_F(CacheTest, RejectedNameIsNotFiledAndLeavesTheCacheUsable) {
  dir.write("Dialogs.localize", "dialogs");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  EXPECT_THROW(cache.get("bad\xFF"), std::system_error);
  // Asked twice: had the first refusal filed an empty document, this call would return it instead
  // of throwing.
  EXPECT_THROW(cache.get("bad\xFF"), std::system_error);
  // Nine characters: the seven of "Dialogs", a NUL and an 'x'. Cut at the NUL, the name would
  // match the existing file and nothing would throw.
  EXPECT_THROW(cache.get(std::string_view("Dialogs\0x", 9)), std::system_error);
  EXPECT_EQ(cache.get("Dialogs").content, "dialogs");  // the mutex is free
}

TEST_F(CacheTest, ThrowingReadLeavesTheNameAbsentSoTheNextGetReloads) {
  dir.write("Flaky.localize", "throw once");
  CacheFilesOfType<CountingDocument> cache(dir.path());
  EXPECT_THROW(cache.get("Flaky"), std::runtime_error);
  dir.write("Flaky.localize", "fine now");
  EXPECT_EQ(cache.get("Flaky").content, "fine now");
  // One read that threw and one that succeeded.
  EXPECT_EQ(CountingDocument::reads, 2);
}

TEST_F(CacheTest, ManyThreadsAskingAtOnceLoadOnce) {
  dir.write("Shared.localize", std::string(1 << 16, 'x'));
  CacheFilesOfType<CountingDocument> cache(dir.path());
  constexpr int kThreads = 16;
  // Sized before the threads start; each writes only its own slot, so no lock is needed.
  std::vector<const CountingDocument*> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &cache.get("Shared");
      // For even `i`, `i % 4` is 0 or 2, so eight threads also ask for "Other0" or "Other2".
      // Neither has a file, so the count of reads stays at 1.
      if (i % 2 == 0) (void)cache.get("Other" + std::to_string(i % 4));
    });
  }
  // Opens the gate once all threads exist, so that their requests overlap instead of following one
  // another.
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(CountingDocument::reads, 1);
  for (const CountingDocument* document : seen) {
    EXPECT_EQ(document, seen[0]);
  }
  EXPECT_EQ(seen[0]->content.size(), std::size_t{1} << 16);
}

TEST_F(CacheTest, ManyThreadsManyFilesEachReadOnce) {
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i)
    dir.write("f" + std::to_string(i) + ".localize", std::to_string(i));
  CacheFilesOfType<CountingDocument> cache(dir.path());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < kFiles; ++i) {
          // 7 and 40 share no factor, so each round visits all 40 files once. Thread 0 begins with
          // 0, 7, 14 and thread 1 with 3, 10, 17, so different names are loaded at the same time.
          const int file = (i * 7 + t * 3 + round) % kFiles;
          if (cache.get("f" + std::to_string(file)).content != std::to_string(file)) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  // 8 threads, 5 rounds and 40 files make 1600 requests, yet only 40 reads.
  EXPECT_EQ(CountingDocument::reads, kFiles);
}

}  // namespace
}  // namespace orv::utilities
