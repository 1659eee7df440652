// What README promises of compare beyond the fixture tree's figures: which
// folders count as languages, and the completeness of a file that needs no
// entry.
#include "compare/Compare.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::tools {
namespace {

constexpr const char* kEnglish =
    "<L><Entries>\n<S Id=\"Ok\">OK</S>\n<S Id=\"Cancel\">Cancel</S>\n</Entries></L>\n";
constexpr const char* kGerman =
    "<L><Entries>\n<S Id=\"Ok\">OK</S>\n<S Id=\"Cancel\">Abbrechen</S>\n</Entries></L>\n";

// By default every other folder of the root that holds *.localize files is
// a language; one without them (notes, images) is not.
TEST(CompareLanguagesTest, AFolderWithoutLocalizationFilesIsNoLanguage) {
  test::TempDir root;
  root.write("en/Dialogs.localize", kEnglish);
  root.write("de/Dialogs.localize", kGerman);
  root.write("docs/README.txt", "notes");
  root.write("images/sub/logo.svg", "<svg/>");
  const Comparison comparison = compareLanguages(root.path(), "en", {});
  ASSERT_EQ(comparison.languages.size(), 1u);
  EXPECT_EQ(comparison.languages.front().language, "de");
  EXPECT_EQ(comparison.errors, 0u);
}

// A file only the language has needs nothing: it is complete (100 %), as
// the README's table shows for "Extra (extra)".
TEST(CompareLanguagesTest, AFileThatNeedsNoEntryIsComplete) {
  test::TempDir root;
  root.write("en/Dialogs.localize", kEnglish);
  root.write("de/Dialogs.localize", "<L><Entries>\n<S Id=\"Ok\">OK</S>\n</Entries></L>\n");
  root.write("de/Extra.localize", kGerman);
  const Comparison comparison = compareLanguages(root.path(), "en", {});
  ASSERT_EQ(comparison.languages.size(), 1u);
  const LanguageComparison& german = comparison.languages.front();
  ASSERT_EQ(german.files.size(), 2u);
  EXPECT_EQ(german.files[0].name, "Dialogs");
  EXPECT_DOUBLE_EQ(german.files[0].counts.completeness(), 50.0);
  EXPECT_EQ(german.files[1].name, "Extra");
  EXPECT_EQ(german.files[1].counts.needed, 0u);
  EXPECT_DOUBLE_EQ(german.files[1].counts.completeness(), 100.0);
  EXPECT_DOUBLE_EQ(german.counts.completeness(), 50.0);
}

}  // namespace
}  // namespace orv::tools
