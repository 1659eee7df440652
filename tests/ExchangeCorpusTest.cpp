// The shared corpus's real projects pseudo-translated as translators'
// tools would: every language exported as PO, its translated messages
// rewritten by the translate-toolkit's podebug, and imported back. Only the
// texts' bytes may change: each file, with the content of its entries cut
// out, is byte for byte what it was. Skips without the corpus.
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"
#include "exchange/LocalizeEditor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// Takes each real project on a round trip in a temporary copy and compares the outcome with the
// untouched original. All languages of a project are exported first, each below its own directory
// in po; a single podebug run then writes the matching tree below debug, from which each exported
// language is imported into the copy. The helpers share one Figures, passed by reference, which
// adds up over all projects and supplies both the printed summary and the last two checks.
std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The bytes of a localization file outside its entries' content, each
// content cut out and marked.
std::string skeleton(const std::string& bytes) {
  // The ranges are byte offsets, end exclusive, and must come in ascending order without overlap,
  // since start - copied is unsigned. With one range 3 to 5, <S>ab</S> becomes <S>, the mark and
  // </S>.
  const LocalizeEditor editor("f", bytes);
  std::string out;
  std::size_t copied = 0;
  for (const auto& [start, end] : editor.contentRanges()) {
    out.append(bytes, copied, start - copied);
    out += "\x01";
    copied = end;
  }
  // The tail after the last content; without any range, copied is still 0 and the whole file comes
  // back unchanged.
  out.append(bytes, copied);
  return out;
}

// The search resumes one byte after each hit, so overlapping hits would count separately: "aa"
// occurs twice in "aaa". The strings searched for here cannot overlap themselves.
std::size_t occurrences(const std::string& bytes, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1))
    ++count;
  return count;
}

// otherBytes counts files whose skeleton changed, not bytes. The before and after pairs cover
// changed files only, so both sides describe the same set.
struct Figures {
  std::size_t languages = 0, files = 0, changedFiles = 0, changedTexts = 0, refusedExports = 0,
              refusedImports = 0, otherBytes = 0, cdataBefore = 0, cdataAfter = 0,
              referencesBefore = 0, referencesAfter = 0, crlfBefore = 0, crlfAfter = 0;
};

// Returns every directory of the project except the reference, whose name goes out through the
// pointer: "en" where that directory exists, otherwise "en-US" without a look at the disk.
std::vector<std::string> languagesOf(const fs::path& project, std::string* reference) {
  *reference = fs::is_directory(project / "en") ? "en" : "en-US";
  std::vector<std::string> languages;
  for (const fs::directory_entry& entry : fs::directory_iterator(project)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && name != *reference) languages.push_back(name);
  }
  // A directory_iterator gives no fixed order; sorting keeps runs and their printed lines
  // comparable.
  std::sort(languages.begin(), languages.end());
  return languages;
}

// Exports one language as PO below `po`, its translated messages alone
// (podebug would fill untranslated ones too); false when export refuses.
bool exportTranslated(const fs::path& root, const std::string& reference,
                      const std::string& language, const fs::path& po, Figures& figures) {
  std::ostringstream out, err;
  ExportOptions options{root, reference, language, &poFormat(), po};
  try {
    runExport(options, out, err);
  } catch (const std::exception& problem) {
    // A refusal is a figure, not a test failure; the caller leaves the language out of the import.
    ++figures.refusedExports;
    std::printf("  export refused: %s: %s\n", language.c_str(), problem.what());
    return false;
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(po)) {
    if (!entry.is_regular_file()) continue;
    // Input and output are the same file, so the filter works in place. --force-po has msgattrib
    // write the file even when no message is left in it.
    const std::string command = "msgattrib --force-po --translated --no-fuzzy -o " +
                                quoted(entry.path()) + " " + quoted(entry.path());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  return true;
}

bool importDebugged(const fs::path& root, const std::string& language, const fs::path& debugged,
                    Figures& figures) {
  ImportOptions options;
  options.root = root;
  options.language = language;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(debugged)) {
    if (entry.is_regular_file()) options.files.push_back(entry.path());
  }
  std::ostringstream out, err;
  // All files of the language go into one import, so a refusal counts once for the language and
  // its files are not compared.
  if (runImport(options, out, err) != 0) {
    ++figures.refusedImports;
    std::printf("  import refused: %s: %s\n", language.c_str(), err.str().c_str());
    return false;
  }
  return true;
}

void compareFiles(const fs::path& before, const fs::path& after, Figures& figures) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(before)) {
    if (entry.path().extension() != ".localize") continue;
    const std::string old = test::readBytes(entry.path());
    const std::string now = test::readBytes(after / fs::relative(entry.path(), before));
    ++figures.files;
    // An identical file adds to files alone.
    if (old == now) continue;
    ++figures.changedFiles;
    figures.cdataBefore += occurrences(old, "<![CDATA[");
    figures.cdataAfter += occurrences(now, "<![CDATA[");
    // "&#" catches decimal and hexadecimal references alike.
    for (const std::string_view reference : {"&apos;", "&quot;", "&#"}) {
      figures.referencesBefore += occurrences(old, reference);
      figures.referencesAfter += occurrences(now, reference);
    }
    figures.crlfBefore += occurrences(old, "\r\n");
    figures.crlfAfter += occurrences(now, "\r\n");
    const std::string oldSkeleton = skeleton(old);
    const std::string newSkeleton = skeleton(now);
    EXPECT_EQ(oldSkeleton, newSkeleton) << entry.path() << ": bytes outside the texts changed";
    if (oldSkeleton != newSkeleton) ++figures.otherBytes;
    const LocalizeEditor oldFile("old", old);
    const LocalizeEditor newFile("new", now);
    const auto oldRanges = oldFile.contentRanges();
    const auto newRanges = newFile.contentRanges();
    // Stops at the shorter list; a differing number of ranges already shows in the skeletons
    // through their marks.
    for (std::size_t i = 0; i < oldRanges.size() && i < newRanges.size(); ++i) {
      // compare gives 0 for equal contents, so the comparison adds 1 for each text that differs.
      figures.changedTexts +=
          old.compare(oldRanges[i].first, oldRanges[i].second - oldRanges[i].first, now,
                      newRanges[i].first, newRanges[i].second - newRanges[i].first) != 0;
    }
  }
}

TEST(ExchangeCorpusTest, PseudoTranslationChangesOnlyTheTexts) {
  const auto corpus = test::corpusDirectory();
  if (!corpus) GTEST_SKIP() << "the shared corpus is absent; set ORV_CORPUS_DIR to run this test";
  Figures figures;
  for (const fs::directory_entry& project : fs::directory_iterator(*corpus / "real")) {
    if (!project.is_directory()) continue;
    const test::TempDir work;
    const fs::path root = work.path() / "root";
    // Import writes into this copy, which leaves the corpus itself as the state to compare with.
    fs::copy(project.path(), root, fs::copy_options::recursive);
    std::string reference;
    const std::vector<std::string> languages = languagesOf(project.path(), &reference);
    std::vector<std::string> exported;
    for (const std::string& language : languages) {
      ++figures.languages;
      if (exportTranslated(root, reference, language, work.path() / "po" / language, figures))
        exported.push_back(language);
    }
    // One podebug run for the project: it starts slowly.
    const std::string command = "podebug --rewrite=unicode -i " + quoted(work.path() / "po") +
                                " -o " + quoted(work.path() / "debug") + " >/dev/null 2>&1";
    // Fatal, unlike the refusals: without podebug's output there is nothing to import.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& language : exported) {
      if (importDebugged(root, language, work.path() / "debug" / language, figures))
        compareFiles(project.path() / language, root / language, figures);
    }
  }
  std::printf(
      "%zu languages: %zu files, %zu changed, %zu texts changed; bytes outside the texts changed "
      "in %zu files; in the changed files: CDATA sections %zu before, %zu after; &apos; &quot; "
      "&# references %zu before, %zu after; CRLF %zu before, %zu after; %zu exports and %zu "
      "imports refused\n",
      figures.languages, figures.files, figures.changedFiles, figures.changedTexts,
      figures.otherBytes, figures.cdataBefore, figures.cdataAfter, figures.referencesBefore,
      figures.referencesAfter, figures.crlfBefore, figures.crlfAfter, figures.refusedExports,
      figures.refusedImports);
  EXPECT_EQ(figures.otherBytes, 0u);
  // Keeps the test from passing on nothing: had every export been refused, otherBytes would be 0
  // as well.
  EXPECT_GT(figures.changedTexts, 0u);
}

}  // namespace
}  // namespace orv::tools
