// Every way a write of an output file can fail, made to happen: a sync, a
// close or a rename that fails, a full disk. The file is then as it was,
// no temporary file is left beside it, the error names the file and the
// cause, and a command ends with exit status 2 without claiming success.
//
// On Linux without a sanitizer (whose runtimes intercept these calls
// themselves) this binary has its own `fsync`, `close`, `rename` and
// `renameat`, which the tool's code calls: a test makes the Nth next call
// fail. A full
// disk is a file size limit (RLIMIT_FSIZE): the write fails as on a full
// disk, with EFBIG instead of ENOSPC.
#include "common/Failure.h"
#include "common/OutputFile.h"
#include "compare/CompareCommand.h"
#include "exchange/ExportImport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "FailsSystemCalls.h"

#ifdef ORV_TEST_FAILS_SYSTEM_CALLS
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
namespace {

// The call fails with `error` after `pass` more calls went through.
struct Injection {
  std::atomic<int> error{0};
  std::atomic<int> pass{0};

  bool fire() {
    if (error.load() == 0) return false;
    if (pass.fetch_sub(1) > 0) return false;
    errno = error.exchange(0);
    return true;
  }
};

Injection syncFailure;
Injection closeFailure;
Injection renameFailure;

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Seen by the shared C++ runtime too, whatever the visibility the build gives.
#define ORV_TEST_EXPORT __attribute__((visibility("default")))

// The descriptor last synced: a written file's, whose close is the one a
// close failure is meant for (folders are opened and closed around it).
std::atomic<int> lastSynced{-1};

extern "C" ORV_TEST_EXPORT int fsync(int descriptor) {
  lastSynced = descriptor;
  if (syncFailure.fire()) return -1;
  static const auto real = next<int (*)(int)>("fsync");
  return real(descriptor);
}

// Closes the descriptor all the same, as a failed close does.
extern "C" ORV_TEST_EXPORT int close(int descriptor) {
  static const auto real = next<int (*)(int)>("close");
  if (descriptor == lastSynced.exchange(-1) && closeFailure.fire()) {
    const int error = errno;
    real(descriptor);
    errno = error;
    return -1;
  }
  return real(descriptor);
}

extern "C" ORV_TEST_EXPORT int rename(const char* from, const char* to) {
  if (renameFailure.fire()) return -1;
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" ORV_TEST_EXPORT int renameat(int fromFolder, const char* from, int toFolder,
                                        const char* to) {
  if (renameFailure.fire()) return -1;
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return real(fromFolder, from, toFolder, to);
}
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

#ifdef ORV_TEST_FAILS_SYSTEM_CALLS

// A file size limit for as long as it lives: writes past `bytes` fail with
// EFBIG, as they fail with ENOSPC on a full disk.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

class WriteFailureTest : public testing::Test {
 protected:
  void TearDown() override {
    for (Injection* injection : {&syncFailure, &closeFailure, &renameFailure}) {
      injection->error = 0;
      injection->pass = 0;
    }
  }

  // What the folder holds: a temporary file left behind shows here.
  static std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      names.insert(fs::relative(entry.path(), folder).generic_string());
    }
    return names;
  }

  test::TempDir dir;
};

// Bytes that do not fit below the full disk's limit.
const std::string kLarge(1 << 16, 'x');

TEST_F(WriteFailureTest, EachFailedStepKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* what;
    Injection* injection;  // null: the full disk
    int error;
    const char* cause;
  };
  const std::vector<Case> cases = {
      {"a failed sync", &syncFailure, EIO, "Input/output error"},
      {"a failed close (a full disk, as NFS reports it)", &closeFailure, ENOSPC,
       "No space left on device"},
      {"a failed rename", &renameFailure, EACCES, "Permission denied"},
      {"a full disk", nullptr, 0, "File too large"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir.write("out.txt", "old");
    try {
      if (c.injection != nullptr) {
        c.injection->error = c.error;
        writeFileAtomically(path, kLarge);
      } else {
        const FullDisk full(4096);
        writeFileAtomically(path, kLarge);
      }
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::system_error& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("out.txt"), std::string::npos) << c.what << ": " << what;
      EXPECT_NE(what.find(c.cause), std::string::npos) << c.what << ": " << what;
    }
    EXPECT_EQ(test::readBytes(path), "old") << c.what;
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.txt"}) << c.what;
  }
}

// Several files: a failure before the renames changes none of them; one
// while renaming leaves the rest as they were. No temporary file is left.
TEST_F(WriteFailureTest, SeveralFilesChangeAllOrNoneAsFarAsTheRenamesAllow) {
  const fs::path a = dir.write("a.txt", "old a");
  const fs::path b = dir.write("b.txt", "old b");
  syncFailure.error = EIO;
  syncFailure.pass = 1;  // the second file's sync fails
  EXPECT_THROW(writeFilesAtomically({{a, "new a"}, {b, "new b"}}), std::system_error);
  EXPECT_EQ(test::readBytes(a), "old a");
  EXPECT_EQ(test::readBytes(b), "old b");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.txt", "b.txt"}));

  renameFailure.error = EACCES;
  renameFailure.pass = 1;  // the second rename fails
  try {
    writeFilesAtomically({{a, "new a"}, {b, "new b"}});
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("b.txt"), std::string::npos) << error.what();
  }
  EXPECT_EQ(test::readBytes(a), "new a");
  EXPECT_EQ(test::readBytes(b), "old b");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.txt", "b.txt"}));
}

constexpr const char* kReference =
    "<L><Entries>\n<S Id=\"Ok\">OK</S>\n<S Id=\"Cancel\">Cancel</S>\n</Entries></L>\n";
constexpr const char* kGerman = "<L><Entries>\n<S Id=\"Ok\">Gut</S>\n</Entries></L>\n";

// The commands: a failed write is exit status 2 with the cause said, and
// nothing on standard output claims that it was written.
TEST_F(WriteFailureTest, ACommandWhoseWriteFailsEndsWithStatusTwo) {
  dir.write("root/en/Dialogs.localize", kReference);
  dir.write("root/de/Dialogs.localize", kGerman);
  const fs::path root = dir.path() / "root";

  CompareOptions compare;
  compare.reference = "en";
  compare.output = dir.path() / "status.txt";
  std::ostringstream out, err;
  renameFailure.error = EACCES;
  EXPECT_EQ(runReportingErrors([&] { return runCompare(compare, root, out, err); }, err), 2);
  EXPECT_TRUE(out.str().empty()) << out.str();
  EXPECT_TRUE(err.str().starts_with("orv-localize: cannot replace ")) << err.str();
  EXPECT_NE(err.str().find("status.txt"), std::string::npos) << err.str();
  EXPECT_FALSE(fs::exists(compare.output));

  ExportOptions exported{root, "en", "de", &poFormat(), dir.path() / "po"};
  err.str("");
  {
    const FullDisk full(16);
    EXPECT_EQ(runReportingErrors([&] { return runExport(exported, out, err); }, err), 2);
  }
  // PO goes through a scratch file first, whose cut-off copy must not
  // become the export.
  EXPECT_TRUE(err.str().starts_with("orv-localize: cannot write the PO file for Dialogs"))
      << err.str();
  EXPECT_TRUE(!fs::exists(dir.path() / "po") || fs::is_empty(dir.path() / "po"));

  // An import that is all ready but cannot sync writes nothing and prints
  // no counts.
  exported.output = dir.path() / "de.xlf";
  exported.format = &xliff12Format();
  ASSERT_EQ(runExport(exported, out, err), 0) << err.str();
  std::string xliff = test::readBytes(dir.path() / "de.xlf");
  const std::string untranslated = "<target state=\"needs-translation\"></target>";
  xliff.replace(xliff.find(untranslated), untranslated.size(),
                "<target state=\"translated\">Abbrechen</target>");
  dir.write("de-done.xlf", xliff);
  ImportOptions import;
  import.root = root;
  import.language = "de";
  import.files = {dir.path() / "de-done.xlf"};
  out.str("");
  err.str("");
  syncFailure.error = EIO;
  EXPECT_EQ(runReportingErrors([&] { return runImport(import, out, err); }, err), 2);
  EXPECT_TRUE(out.str().empty()) << out.str();
  EXPECT_NE(err.str().find("Input/output error"), std::string::npos) << err.str();
  EXPECT_EQ(test::readBytes(root / "de/Dialogs.localize"), kGerman);
  EXPECT_EQ(namesIn(root / "de"), std::set<std::string>{"Dialogs.localize"});
}

// A full disk may cut the PO scratch file anywhere, also right after a
// message, where what is left still reads as a PO file: at no size short
// of the whole is there an export.
TEST_F(WriteFailureTest, APoExportCutOffAnywhereIsNoExport) {
  dir.write("root/en/Dialogs.localize", kReference);
  dir.write("root/de/Dialogs.localize", kGerman);
  const fs::path root = dir.path() / "root";
  ExportOptions exported{root, "en", "de", &poFormat(), dir.path() / "whole"};
  std::ostringstream out, err;
  ASSERT_EQ(runExport(exported, out, err), 0) << err.str();
  const std::size_t whole = test::readBytes(dir.path() / "whole/Dialogs.po").size();
  for (std::size_t limit = 16; limit < whole; ++limit) {
    exported.output = dir.path() / "cut";
    err.str("");
    int status = 0;
    {
      const FullDisk full(limit);
      status = runReportingErrors([&] { return runExport(exported, out, err); }, err);
    }
    EXPECT_EQ(status, 2) << "cut at " << limit << " of " << whole << " bytes";
    EXPECT_TRUE(!fs::exists(*exported.output) || fs::is_empty(*exported.output))
        << "cut at " << limit;
    fs::remove_all(*exported.output);
    if (status != 2) break;
  }
}

#else

TEST(WriteFailureTest, NeedsLinuxWithoutASanitizer) {
  GTEST_SKIP() << "failures are injected only on Linux without a sanitizer";
}

#endif

}  // namespace
}  // namespace orv::tools
