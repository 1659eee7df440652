// What import and export may do to the files they write: nothing outside
// the root through links, the old file's mode, owner and extended
// attributes kept, hard links never split, one import at a time per
// language, and no staging file left behind by an import that was killed.
#include "common/Failure.h"
#include "common/LocalizationFiles.h"
#include "common/OutputFile.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"

#include "ExchangeFixtures.h"
#include "TestSupport.h"

#include "orv/format/localization/XmlDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReference = test::kTwoEntryReference;
constexpr std::string_view kGerman = test::kTwoEntryGerman;
constexpr std::string_view kMenu =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
    "    <Item Id=\"Quit\">Quit</Item>\n  </Entries>\n</Localization>\n";

std::map<std::string, std::string> table(const fs::path& path) {
  return test::libraryTable(path);
}

struct stat statOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

class WriteSafetyTest : public testing::Test {
 protected:
  WriteSafetyTest() {
    root.write("en/Dialogs.localize", kReference);
    root.write("en/sub/Menu.localize", kMenu);
    root.write("de/Dialogs.localize", kGerman);
  }

  // An XLIFF file for de with the given targets (Id -> text) set.
  fs::path exchangeFile(const std::map<std::string, std::string>& targets,
                        const std::string& name = "de.xlf") {
    const fs::path exported = scratch.path() / ("export-" + name);
    std::ostringstream out, err;
    EXPECT_EQ(runExport({root.path(), "en", "de", &xliff12Format(), exported}, out, err), 0)
        << err.str();
    const Catalog all = xliff12Format().read(exported, test::readBytes(exported));
    // Only the units changed: another import's change is not undone.
    Catalog catalog{all.sourceLanguage, all.targetLanguage, {}};
    for (const TranslationUnit& unit : all.units) {
      if (const auto found = targets.find(unit.id); found != targets.end()) {
        catalog.units.push_back(unit);
        catalog.units.back().target = found->second;
      }
    }
    return scratch.write(name, xliff12Format().write(catalog).front().bytes());
  }

  int import(const fs::path& file, std::string* errors = nullptr) {
    ImportOptions options;
    options.root = root.path();
    options.language = "de";
    options.files = {file};
    std::ostringstream out, err;
    const int status = runReportingErrors([&] { return runImport(options, out, err); }, err);
    if (errors != nullptr) *errors = err.str();
    return status;
  }

  fs::path german() const { return root.path() / "de/Dialogs.localize"; }

  test::TempDir root;
  test::TempDir scratch;
  test::TempDir outside;
};

// A folder or a file of the language that is a link out of the root is
// refused, and nothing is written anywhere, in the root or outside it.
TEST_F(WriteSafetyTest, NothingIsWrittenOutsideTheRootThroughLinks) {
  fs::create_directory_symlink(outside.path(), root.path() / "de/sub");
  const fs::path file = exchangeFile({{"Quit", "Beenden"}, {"Cancel", "Nein"}});
  std::string errors;
  EXPECT_EQ(import(file, &errors), 2);
  EXPECT_NE(errors.find("is a link to " + outside.path().string() + ", outside"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("nothing written"), std::string::npos) << errors;
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(table(german()).at("Cancel"), "Abbrechen");

  // The file itself a link out of the root.
  fs::remove(root.path() / "de/sub");
  const fs::path elsewhere = outside.write("Dialogs.localize", kGerman);
  fs::remove(german());
  fs::create_symlink(elsewhere, german());
  EXPECT_EQ(import(exchangeFile({{"Cancel", "Nein"}}), &errors), 2);
  EXPECT_NE(errors.find("Dialogs.localize: refused to write: the file is a link to"),
            std::string::npos)
      << errors;
  EXPECT_EQ(test::readBytes(elsewhere), kGerman);
}

// A link that stays inside the root is followed, and stays a link.
TEST_F(WriteSafetyTest, ALinkInsideTheRootIsFollowedAndStaysALink) {
  root.write("shared/Dialogs.localize", kGerman);
  fs::remove(german());
  fs::create_symlink("../shared/Dialogs.localize", german());
  EXPECT_EQ(import(exchangeFile({{"Cancel", "Nein"}})), 0);
  EXPECT_TRUE(fs::is_symlink(german()));
  EXPECT_EQ(table(root.path() / "shared/Dialogs.localize").at("Cancel"), "Nein");
}

TEST_F(WriteSafetyTest, AnEditedFileKeepsItsModeOwnerAndExtendedAttributes) {
  ASSERT_EQ(::chmod(german().c_str(), 0600), 0);
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown(german().c_str(), 4321, 4322), 0);
  }
  bool attributes = false;
#if defined(__linux__)
  attributes = ::setxattr(german().c_str(), "user.orv-test", "kept", 4, 0) == 0;
#endif
  ASSERT_EQ(import(exchangeFile({{"Cancel", "Nein"}})), 0);
  ASSERT_EQ(table(german()).at("Cancel"), "Nein");
  const struct stat after = statOf(german());
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  if (root_user) {
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 4322u);
  }
#if defined(__linux__)
  if (attributes) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(german().c_str(), "user.orv-test", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
  }
#endif
  if (!root_user || !attributes) {
    std::printf("owner kept: %s, extended attributes kept: %s\n",
                root_user ? "checked" : "not checked (not root)",
                attributes ? "checked" : "not checked (no user attributes here)");
  }
}

// The written file takes the old one's mode bit for bit, for its owner,
// group and others alike, set-user-id, set-group-id and sticky bits too, by
// import and by export -o.
TEST_F(WriteSafetyTest, EveryModeOfTheOldFileIsKept) {
  const mode_t modes[] = {0600, 0640, 0644, 0664, 0755, 0444, 04755, 02755, 01644};
  for (const mode_t mode : modes) {
    fs::remove(german());
    root.write("de/Dialogs.localize", kGerman);
    ASSERT_EQ(::chmod(german().c_str(), mode), 0);
    if ((statOf(german()).st_mode & 07777) != mode) {
      std::printf("mode %o not checked: this system does not keep it\n",
                  static_cast<unsigned>(mode));
      continue;
    }
    ASSERT_EQ(import(exchangeFile({{"Cancel", "Nein"}})), 0) << std::oct << mode;
    EXPECT_EQ(table(german()).at("Cancel"), "Nein") << std::oct << mode;
    EXPECT_EQ(statOf(german()).st_mode & 07777, mode) << std::oct << mode;

    const fs::path output = scratch.path() / "out.xlf";
    fs::remove(output);
    scratch.write("out.xlf", "old");
    ASSERT_EQ(::chmod(output.c_str(), mode), 0);
    std::ostringstream out, err;
    ASSERT_EQ(runExport({root.path(), "en", "de", &xliff12Format(), output}, out, err), 0)
        << std::oct << mode << ": " << err.str();
    EXPECT_EQ(statOf(output).st_mode & 07777, mode) << std::oct << mode;
  }
}

// A file that was not there is made as any program makes one: readable and
// writable as the umask lets it, by export -o and by import (with the
// folders it needs, searchable as the umask lets them) alike, under the
// umask's usual settings.
TEST_F(WriteSafetyTest, ANewFileTakesTheUmasksMode) {
  const mode_t saved = ::umask(022);
  for (const mode_t umask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    ::umask(umask);
    const mode_t expected = 0666 & ~umask;
    const fs::path output = scratch.path() / "new.xlf";
    fs::remove(output);
    std::ostringstream out, err;
    ASSERT_EQ(runExport({root.path(), "en", "de", &xliff12Format(), output}, out, err), 0)
        << err.str();
    EXPECT_EQ(statOf(output).st_mode & 07777, expected) << std::oct << umask;

    fs::remove_all(root.path() / "de/sub");
    ASSERT_EQ(import(exchangeFile({{"Quit", "Beenden"}})), 0);
    const fs::path menu = root.path() / "de/sub/Menu.localize";
    ASSERT_TRUE(fs::is_regular_file(menu));
    EXPECT_EQ(table(menu).at("Quit"), "Beenden");
    EXPECT_EQ(statOf(menu).st_mode & 07777, expected) << std::oct << umask;
    EXPECT_EQ(statOf(root.path() / "de/sub").st_mode & 07777, 0777 & ~umask) << std::oct << umask;
  }
  ::umask(saved);
}

// Replacing a file with several hard links would split them: refused,
// nothing written, by import and by export -o alike.
TEST_F(WriteSafetyTest, AFileWithSeveralHardLinksIsRefused) {
  const fs::path alias = scratch.path() / "alias.localize";
  fs::create_hard_link(german(), alias);
  std::string errors;
  EXPECT_EQ(import(exchangeFile({{"Cancel", "Nein"}}), &errors), 2);
  EXPECT_NE(errors.find("the file has 2 hard links"), std::string::npos) << errors;
  EXPECT_EQ(test::readBytes(german()), kGerman);
  EXPECT_EQ(statOf(german()).st_ino, statOf(alias).st_ino);

  const fs::path output = scratch.write("out.xlf", "old");
  fs::create_hard_link(output, scratch.path() / "out-alias.xlf");
  std::ostringstream out, err;
  EXPECT_THROW(runExport({root.path(), "en", "de", &xliff12Format(), output}, out, err),
               WriteRefused);
  EXPECT_EQ(test::readBytes(output), "old");
}

TEST_F(WriteSafetyTest, ExportOverAnExistingFileKeepsItsMode) {
  const fs::path output = scratch.write("out.xlf", "old");
  ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
  std::ostringstream out, err;
  ASSERT_EQ(runExport({root.path(), "en", "de", &xliff12Format(), output}, out, err), 0)
      << err.str();
  EXPECT_NE(test::readBytes(output), "old");
  EXPECT_EQ(statOf(output).st_mode & 07777, 0600u);
}

// Two imports into one language, each changing another entry: the second
// waits for the first and reads what it wrote, so that both changes stay.
TEST_F(WriteSafetyTest, TwoImportsAtOnceKeepBothChanges) {
  const fs::path ok = exchangeFile({{"Ok", "Gut"}}, "ok.xlf");
  const fs::path cancel = exchangeFile({{"Cancel", "Nein"}}, "cancel.xlf");
  test::finishesWithin(std::chrono::seconds(120), "two imports racing", [&] {
    for (int round = 0; round < 20; ++round) {
      root.write("de/Dialogs.localize", kGerman);
      int first = -1;
      int second = -1;
      std::thread other([&] { first = import(ok); });
      second = import(cancel);
      other.join();
      ASSERT_EQ(first, 0);
      ASSERT_EQ(second, 0);
      const auto entries = table(german());
      ASSERT_EQ(entries.at("Ok"), "Gut") << "round " << round;
      ASSERT_EQ(entries.at("Cancel"), "Nein") << "round " << round;
    }
  });
}

TEST_F(WriteSafetyTest, AnImportWaitsWhileTheLanguageIsLocked) {
  const fs::path file = exchangeFile({{"Cancel", "Nein"}});
  std::optional<FolderLock> held;
  held.emplace(root.path() / "de");
  std::string errors;
  std::thread importing([&] { EXPECT_EQ(import(file, &errors), 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(table(german()).at("Cancel"), "Abbrechen");  // not yet
  held.reset();
  test::finishesWithin(std::chrono::seconds(60), "an import after the lock went",
                       [&] { importing.join(); });
  EXPECT_EQ(table(german()).at("Cancel"), "Nein");
  EXPECT_NE(errors.find("another import is writing into"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(root.path() / "de" / FolderLock::fileName()));
}

// The id of a process that has ended.
long endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

// A kill part-way leaves staging files: the walk never takes them for
// data, and the next import of the folder removes those of ended imports.
TEST_F(WriteSafetyTest, TheNextImportRemovesStagingFilesOfKilledImports) {
  const std::string dead = std::to_string(endedProcess());
  const std::string alive = std::to_string(::getppid());
  const fs::path stale = root.write("de/.Dialogs.localize.orv-staging-" + dead + "-17", "half");
  const fs::path staleSub = root.write("de/sub/.Menu.localize.orv-staging-" + dead + "-3", "");
  const fs::path running = root.write("de/.Dialogs.localize.orv-staging-" + alive + "-4", "");
  const fs::path other = root.write("de/notes.orv-staging-" + dead + "-5", "");
  // A link named as one is no staging file of ours: neither it nor what it
  // names is removed.
  const fs::path named = outside.write("kept.txt", "kept");
  const fs::path link = root.path() / ("de/.Menu.localize.orv-staging-" + dead + "-6");
  fs::create_symlink(named, link);
  EXPECT_EQ(localizationFilesBelow(root.path() / "de"), std::vector<std::string>{"Dialogs"});
  EXPECT_EQ(import(exchangeFile({{"Cancel", "Nein"}})), 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleSub));
  EXPECT_TRUE(fs::exists(running));  // its writer may still be at work
  EXPECT_TRUE(fs::exists(other));    // not one of our names
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::readBytes(named), "kept");
  EXPECT_TRUE(isStagingName(running.filename().string()));
  EXPECT_FALSE(isStagingName("Dialogs.localize"));
}

}  // namespace
}  // namespace orv::tools

#endif  // _WIN32
