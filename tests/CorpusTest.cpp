// The real localization files of the shared corpus, read as the library
// reads them and compared with the corpus's own per-file counts.
#include "orv/format/localization/XmlDocument.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace orv::format::localization {
namespace {

// Checks XmlDocument against a shared corpus on disk, and skips when that corpus is absent. One
// test walks the rows of CHECK.txt and compares the number of entries read from each listed file
// with the row's figures. The other reads one German file and compares two texts byte for byte.
// Both open the files in binary mode, so that the reader gets their bytes unchanged.
TEST(CorpusTest, EveryFileGivesItsAcceptedEntries) {
  const auto corpus = test::corpusDirectory();
  if (!corpus) {
    GTEST_SKIP() << "the shared corpus is absent; set ORV_CORPUS_DIR to run this test";
  }
  std::ifstream check(*corpus / "CHECK.txt");
  ASSERT_TRUE(check) << "no CHECK.txt in " << *corpus;
  test::ReportRecorder recorder(true);
  std::string line;
  std::getline(check, line);  // header
  int files = 0;
  while (std::getline(check, line)) {
    std::istringstream fields(line);
    std::string name;
    long withId = 0, accepted = 0, noChild = 0, firstElement = 0, firstCdata = 0, firstOther = 0,
         mixed = 0, edgeBlank = 0, duplicates = 0;
    fields >> name >> withId >> accepted >> noChild >> firstElement >> firstCdata >> firstOther >>
        mixed >> edgeBlank >> duplicates;
    // A row that does not give a name and nine numbers leaves the stream failed and is passed over
    // like the TOTAL row.
    if (name == "TOTAL" || !fields) continue;
    std::ifstream file(*corpus / name, std::ios::binary);
    ASSERT_TRUE(file) << name;
    XmlDocument document;
    EXPECT_TRUE(document.read(file)) << name;
    // A repeated Id counts as accepted but is held once: 12 accepted with 2 duplicates leave 10.
    EXPECT_EQ(static_cast<long>(document.entries().size()), accepted - duplicates) << name;
    ++files;
  }
  EXPECT_GT(files, 100);
  EXPECT_TRUE(recorder.reports().empty());
}

TEST(CorpusTest, KnownTextsByteForByte) {
  const auto corpus = test::corpusDirectory();
  if (!corpus) {
    GTEST_SKIP() << "the shared corpus is absent; set ORV_CORPUS_DIR to run this test";
  }
  std::ifstream file(*corpus / "real/deskclock/de/strings.localize", std::ios::binary);
  if (!file) GTEST_SKIP() << "real/deskclock/de/strings.localize not in the corpus";
  XmlDocument document;
  ASSERT_TRUE(document.read(file));
  EXPECT_EQ(document.getString("app_label"), "\"Uhr\"");
  EXPECT_EQ(document.getString("delete"), "\"L\xC3\xB6schen\"");
}

}  // namespace
}  // namespace orv::format::localization
