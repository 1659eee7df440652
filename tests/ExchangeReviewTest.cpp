// What translators are told and what comes back: records of what each
// translation was made from, outdated translations in compare and export
// (read back by gettext and the translate-toolkit), review states on
// import, developer notes out and fragments left out.
#include "common/Failure.h"
#include "common/TranslationRecords.h"
#include "compare/Compare.h"
#include "compare/CompareReport.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// Single quotes keep the shell from splitting a path at blanks or expanding it. A path that holds
// a single quote itself would end the quoting early, so paths passed here must have none.
std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// The standard output of `command`, which must succeed.
std::string output(const std::string& command) {
  // Each call logs into a folder of its own, so one command's output cannot mix with another's.
  const test::TempDir scratch;
  const fs::path log = scratch.path() / "out";
  // A failing command is reported with its text, but the test goes on with whatever was written.
  // In a pipeline the redirections belong to the last command, and the status is that command's
  // too.
  EXPECT_EQ(std::system((command + " >" + quoted(log) + " 2>/dev/null").c_str()), 0) << command;
  return test::readBytes(log);
}

std::string withEntries(std::string_view entries) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n" +
         std::string(entries) + "  </Entries>\n</Localization>\n";
}

// Every test starts from an English reference and a German translation of one file, with no
// records yet. The helpers run the tool's own export, import, accept and compare code on that
// tree, so a test can follow one change through several commands. State passes between the helpers
// through the files on disk, which makes the order of the calls matter.
class ReviewTest : public testing::Test {
 protected:
  // "Ok" has the same text in both languages while "Cancel" differs, so a test can tell a
  // reference text from a translation by looking at "Cancel".
  ReviewTest() {
    root.write("en/Dialogs.localize", withEntries("    <String Id=\"Ok\">OK</String>\n"
                                                  "    <String Id=\"Cancel\">Cancel</String>\n"));
    root.write("de/Dialogs.localize",
               withEntries("    <String Id=\"Ok\">OK</String>\n"
                           "    <String Id=\"Cancel\">Abbrechen</String>\n"));
  }

  // Exports German against English and returns the bytes written. The export has to succeed; what
  // it wrote to standard error, such as warnings of entries left out, goes to `errors`.
  std::string exportAs(const std::string& format, std::string* errors = nullptr,
                       bool fragments = false) {
    // For PO the path names a folder that receives one file per localization file; the XLIFF
    // formats write a single file named after the format. A second export in the same format goes
    // to the same path, so a test that needs the earlier one has to move it first.
    const fs::path path = scratch.path() / (format == "po" ? "po" : "export." + format);
    ExportOptions options{root.path(), "en", "de", formatNamed(format), path};
    options.includeFragments = fragments;
    std::ostringstream out, err;
    EXPECT_EQ(runExport(options, out, err), 0) << err.str();
    // Assigned, not appended: a string used for two exports holds the warnings of the later one
    // alone.
    if (errors != nullptr) *errors = err.str();
    return test::readBytes(format == "po" ? path / "Dialogs.po" : path);
  }

  // Imports one file into German and hands back the status without judging it, since some tests
  // expect 2. `states` is what --accept-state would give; left empty, the default states apply.
  int import(const fs::path& file, std::string* out = nullptr, std::string* errors = nullptr,
             std::set<std::string> states = {}) {
    ImportOptions options;
    options.root = root.path();
    options.language = "de";
    options.files = {file};
    options.acceptStates = std::move(states);
    std::ostringstream o, e;
    // Bad input has to come back as a status with its message in `e`, as on the command line,
    // because the tests of unknown states check both.
    const int status = runReportingErrors([&] { return runImport(options, o, e); }, e);
    if (out != nullptr) *out = o.str();
    if (errors != nullptr) *errors = e.str();
    return status;
  }

  // Records today's English text for the German entries. Called before changeReference() it makes
  // "Cancel" outdated; called after, it would record the new text and nothing would be outdated.
  // The ASSERT leaves just this helper on failure, not the test that called it.
  void accept() {
    std::ostringstream out, err;
    ASSERT_EQ(runAccept({root.path(), "en", {"de"}}, out, err), 0);
  }

  // Compares afresh on each call and returns a reference into the `comparison` member. The next
  // call assigns that member again, so a reference kept from an earlier call must not be used
  // after it. at(0) throws if the language or the file is missing.
  const FileComparison& compared() {
    comparison = compareLanguages(root.path(), "en", {"de"});
    return comparison.languages.at(0).files.at(0);
  }

  // Changes the English text of "Cancel" and leaves "Ok" alone, so after accept() exactly one of
  // the two entries is outdated.
  void changeReference() {
    root.write("en/Dialogs.localize",
               withEntries("    <String Id=\"Ok\">OK</String>\n"
                           "    <String Id=\"Cancel\">Cancel it</String>\n"));
  }

  // Holds one folder per language and nothing else; exports and edited files go to `scratch`,
  // apart from the tree being compared.
  test::TempDir root;
  test::TempDir scratch;
  // Keeps the last result alive for the reference that compared() returns.
  Comparison comparison;
};

// The text output says the record figures only where a language keeps
// records, and an outdated entry is reported at its line.
TEST_F(ReviewTest, TextOutputGivesRecordFiguresOnlyWithRecords) {
  // Compares again each time it is called, so it sees the records and the reference as they are at
  // that moment.
  const auto text = [&] {
    std::ostringstream out;
    writeCompareText(compareLanguages(root.path(), "en", {"de"}), out);
    return out.str();
  };
  // Without a records file the summary leaves the figures out altogether, rather than counting
  // both entries as having no record.
  EXPECT_EQ(text().find("with no record"), std::string::npos) << text();
  accept();
  EXPECT_NE(text().find("; 0 outdated, 0 with no record\n"), std::string::npos) << text();
  changeReference();
  const std::string changed = text();
  EXPECT_NE(changed.find("; 1 outdated, 0 with no record\n"), std::string::npos) << changed;
  // Looks at the comparison itself as well as its text, so that a wrong line number can be traced
  // to the comparing or to the writing.
  const FileComparison& file = compared();
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0].problem.line, 5);
  // The path is printed with the platform's own separator, so the expected text is built with it
  // too.
  EXPECT_NE(changed.find("de" + std::string(1, fs::path::preferred_separator) +
                         "Dialogs.localize:5: warning: Id \"Cancel\" is outdated"),
            std::string::npos)
      << changed;
}

// Follows one entry through its whole round: no record, accepted, outdated by a new reference
// text, exported in three formats, imported untouched, then imported re-translated. The steps
// build on each other's files, so their order matters.
TEST_F(ReviewTest, AnOutdatedTranslationIsReportedExportedForReviewAndGoneOnceRetranslated) {
  EXPECT_EQ(compared().counts.unknown, 2u);  // no records yet: unknown, not outdated
  EXPECT_EQ(compared().counts.outdated, 0u);
  accept();
  // Cutting at the first "Dialogs" drops the comment lines at the head. What is left shows that a
  // record holds the English text, "Cancel" and not "Abbrechen", and that records are sorted by
  // Id.
  EXPECT_EQ(
      test::readBytes(TranslationRecords::pathIn(root.path() / "de"))
          .substr(test::readBytes(TranslationRecords::pathIn(root.path() / "de")).find("Dialogs")),
      "Dialogs\tCancel\tCancel\nDialogs\tOk\tOK\n");
  changeReference();
  // This reference is good up to the next compared() call, which comes in the loop over the
  // untouched files; it is not used from there on.
  const FileComparison& file = compared();
  EXPECT_EQ(file.counts.outdated, 1u);
  EXPECT_EQ(file.counts.unknown, 0u);
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0].problem.kind, ProblemKind::Outdated);
  EXPECT_NE(
      file.problems[0].problem.message.find("from \"Cancel\", the reference now has \"Cancel it\""),
      std::string::npos);

  // PO: fuzzy with the previous source, as gettext reads it.
  exportAs("po");
  const fs::path po = scratch.path() / "po/Dialogs.po";
  const std::string fuzzy = output("msgattrib --only-fuzzy --no-location " + quoted(po));
  // The "#|" lines carry the text the translation was made from and msgid the text of today, so a
  // translator sees what changed. The old translation stays in msgstr as a starting point.
  EXPECT_NE(fuzzy.find("#, fuzzy\n#| msgctxt \"Cancel\"\n#| msgid \"Cancel\"\nmsgctxt \"Cancel\"\n"
                       "msgid \"Cancel it\"\nmsgstr \"Abbrechen\""),
            std::string::npos)
      << fuzzy;
  // The reference text of "Ok" did not change, so its message must not be flagged along with its
  // neighbour.
  EXPECT_EQ(fuzzy.find("\"Ok\""), std::string::npos) << fuzzy;
  // The translate-toolkit counts it fuzzy (pocount: 1 translated, 1 fuzzy), and
  // its po2xliff sees a translation that is not done.
  const std::string counts = output("pocount --csv " + quoted(po));
  // After the file name come messages, source words and target words of the translated part (1, 1,
  // 1), then messages and source words of the fuzzy part: 1 and 2, for "Cancel it". Nothing is
  // untranslated, and the total is 2 messages.
  EXPECT_NE(counts.find(",  1, 1, 1, 1, 2, 0, 0, 2,"), std::string::npos) << counts;
  // Each tool writes a file of its own: run as root, a tool that renames
  // its result into place would replace /dev/stdout itself.
  const fs::path converted = scratch.path() / "po2xliff.xlf";
  output("po2xliff --progress=none -i " + quoted(po) + " -o " + quoted(converted));
  const std::string xliff = test::readBytes(converted);
  EXPECT_NE(xliff.find("approved=\"no\"><source>Cancel it</source>"), std::string::npos) << xliff;

  // XLIFF 1.2: needs review, not approved, the previous source in a note;
  // xliff2po makes it fuzzy.
  const std::string xliff12 = exportAs("xliff");
  // The old translation goes out as the target, marked by its state, so the translator revises it
  // instead of starting from nothing.
  EXPECT_NE(xliff12.find("<trans-unit id=\"Cancel\" resname=\"Cancel\" xml:space=\"preserve\">\n"
                         "        <source>Cancel it</source>\n"
                         "        <target state=\"needs-review-translation\">Abbrechen</target>"),
            std::string::npos)
      << xliff12;
  EXPECT_NE(xliff12.find("translation was made from: Cancel</note>"), std::string::npos);
  const fs::path convertedBack = scratch.path() / "xliff2po.po";
  // Reads the file that the XLIFF 1.2 export just above left in `scratch`, so it has to come after
  // that export.
  output("xliff2po --progress=none -i " + quoted(scratch.path() / "export.xliff") + " -o " +
         quoted(convertedBack));
  const std::string back = test::readBytes(convertedBack);
  // Here msgid follows the flag directly: the converted message is expected to carry the fuzzy
  // flag, without the "#|" lines of our own PO export.
  EXPECT_NE(back.find("#, fuzzy\nmsgid \"Cancel it\"\nmsgstr \"Abbrechen\""), std::string::npos)
      << back;
  // XLIFF 2.0: initial, the previous source in a note.
  const std::string xliff20 = exportAs("xliff2");
  // In XLIFF 2.0 the notes stand before the segments of their unit and the state belongs to the
  // segment, so the two are checked together in that order.
  EXPECT_NE(xliff20.find("<note category=\"previous-source\">The reference text changed; the "
                         "translation was made from: Cancel</note>\n      </notes>\n"
                         "      <segment state=\"initial\">"),
            std::string::npos)
      << xliff20;

  // Untouched, the unit for review does not come in, in any format;
  // re-translated, it does.
  std::string out;
  // These are the files the exports above wrote, one per format, each with the word its summary
  // uses for the outdated unit.
  const std::pair<fs::path, const char*> untouched[] = {
      {scratch.path() / "export.xliff", "1 needs-review-translation (skipped)"},
      {scratch.path() / "export.xliff2", "1 initial (skipped)"},
      {po, "1 fuzzy (skipped)"}};
  for (const auto& [file, skipped] : untouched) {
    EXPECT_EQ(import(file, &out), 0);
    EXPECT_NE(out.find(skipped), std::string::npos) << out;
    // Still outdated after the import: a skipped unit must not renew the record either, or the
    // entry would pass for up to date with its old translation.
    EXPECT_EQ(compared().counts.outdated, 1u) << file;
  }
  std::string done = test::readBytes(po);
  // Taking out the flag line, 9 characters with its line feed, is what marks the message as done.
  // The "#|" lines stay in the file and must not keep it from coming in.
  done.replace(done.find("#, fuzzy\n"), 9, "");
  // The 18 characters are msgstr, the blank and the quoted word. The new text differs from the old
  // one, as a real re-translation would.
  done.replace(done.find("msgstr \"Abbrechen\""), 18, "msgstr \"Abbrechen!\"");
  EXPECT_EQ(import(scratch.write("done.po", done), &out), 0) << out;
  // No accept() was called since the reference changed, so the import itself must have recorded
  // "Cancel it" as the text this translation was made from.
  EXPECT_EQ(compared().counts.outdated, 0u);
  EXPECT_TRUE(compared().problems.empty());
}

// Holds our fuzzy marking against gettext's own: msgmerge updates the old export to the new
// reference, and the fuzzy messages it gets must be the ones we export, character for character.
TEST_F(ReviewTest, MsgmergeSeesTheOutdatedMessageAsWeDo) {
  accept();
  exportAs("po");
  const fs::path old = scratch.path() / "old.po";
  // Both exports write po/Dialogs.po, so the first has to be moved away before the second is made.
  fs::rename(scratch.path() / "po/Dialogs.po", old);
  changeReference();
  exportAs("po");
  const fs::path ours = scratch.path() / "po/Dialogs.po";
  // The new export without translations is the template msgmerge updates the old one with.
  const std::string pot = output("msgfilter --keep-header -i " + quoted(ours) + " sed -e d");
  const fs::path potPath = scratch.write("new.pot", pot);
  // --previous makes msgmerge write the "#|" lines with the old source text, which our export has
  // too. Without it the two could not be equal.
  const std::string merged =
      output("msgmerge --previous --quiet --no-location " + quoted(old) + " " + quoted(potPath) +
             " | msgattrib --only-fuzzy --no-location");
  const std::string fuzzy = output("msgattrib --only-fuzzy --no-location " + quoted(ours));
  // Drops everything up to the first blank line, that is the header entry, so just the messages
  // are compared; the 2 skips the two line feeds.
  const auto body = [](const std::string& po) { return po.substr(po.find("\n\n") + 2); };
  EXPECT_EQ(body(merged), body(fuzzy));
}

// Only a translation can be outdated: an entry the language no longer has
// goes out untranslated, though its record names an older reference text.
TEST_F(ReviewTest, AnUntranslatedMessageIsNotMarkedForReviewWhateverItsRecordSays) {
  // The order sets up the case: the record of "Cancel" is written while German still has the
  // entry, then the reference changes, then the entry goes. What stays is a record with an old
  // text and no translation.
  accept();
  changeReference();
  root.write("de/Dialogs.localize", withEntries("    <String Id=\"Ok\">OK</String>\n"));
  const std::string po = exportAs("po");
  EXPECT_EQ(po.find("fuzzy"), std::string::npos) << po;
  EXPECT_EQ(po.find("#|"), std::string::npos) << po;
  // The message still goes out, with the new source and an empty msgstr, so that it gets
  // translated.
  EXPECT_NE(po.find("msgctxt \"Cancel\"\nmsgid \"Cancel it\"\nmsgstr \"\"\n"), std::string::npos)
      << po;
  // The same must hold in both XLIFF versions: no note about a previous source and no review state
  // where there is no translation to review.
  for (const char* format : {"xliff", "xliff2"}) {
    const std::string xliff = exportAs(format);
    EXPECT_EQ(xliff.find("made from"), std::string::npos) << xliff;
    EXPECT_EQ(xliff.find("needs-review"), std::string::npos) << xliff;
  }
}

// Records are kept per form, but a PO message has one flag for all its forms. One outdated form is
// therefore enough to mark the whole message, and the previous text of every form is given,
// changed or not.
TEST_F(ReviewTest, APluralMessageWithAnOutdatedFormIsFuzzyWithBothPreviousSources) {
  root.write("en/Dialogs.localize",
             withEntries("    <Plural Id=\"Files#one\" quantity=\"one\">%d file</Plural>\n"
                         "    <Plural Id=\"Files#other\" quantity=\"other\">%d files</Plural>\n"));
  root.write(
      "de/Dialogs.localize",
      withEntries("    <Plural Id=\"Files#one\" quantity=\"one\">%d Datei</Plural>\n"
                  "    <Plural Id=\"Files#other\" quantity=\"other\">%d Dateien</Plural>\n"));
  // Has to come after the plural files are written and before the reference changes, so that the
  // records hold "%d file" and "%d files".
  accept();
  root.write(
      "en/Dialogs.localize",
      withEntries("    <Plural Id=\"Files#one\" quantity=\"one\">%d file</Plural>\n"
                  "    <Plural Id=\"Files#other\" quantity=\"other\">%d files found</Plural>\n"));
  // Two forms are recorded and one text changed, "%d files" to "%d files found", so the count is
  // of entries and not of messages.
  EXPECT_EQ(compared().counts.outdated, 1u);
  exportAs("po");
  const fs::path po = scratch.path() / "po/Dialogs.po";
  const std::string fuzzy = output("msgattrib --only-fuzzy --no-location " + quoted(po));
  // "%d file" appears as previous and as current text alike: it did not change but is given
  // because the other form did. The context "Files#" is the part of the Ids the two forms share.
  EXPECT_NE(fuzzy.find("#| msgctxt \"Files#\"\n#| msgid \"%d file\"\n#| msgid_plural \"%d files\"\n"
                       "msgctxt \"Files#\"\nmsgid \"%d file\"\nmsgid_plural \"%d files found\"\n"),
            std::string::npos)
      << fuzzy;
  std::string done = test::readBytes(po);
  // The one flag stands for both forms, so removing it lets the whole message in.
  done.replace(done.find("#, fuzzy\n"), 9, "");
  done.replace(done.find("\"%d Dateien\""), 13, "\"%d Dateien gefunden\"");
  std::string out;
  EXPECT_EQ(import(scratch.write("done.po", done), &out), 0) << out;
  EXPECT_EQ(compared().counts.outdated, 0u) << out;
}

// accept records, for each language named, today's reference text of every
// entry the language has: in its own folder, in every file and subfolder,
// and nothing for an entry the reference lacks or the language lacks.
TEST_F(ReviewTest, AcceptRecordsEachLanguagesOwnEntries) {
  // A file in a subfolder shows that records name a file by its path below the language folder,
  // with "/" and without the extension: "sub/Help".
  root.write("en/sub/Help.localize", withEntries("    <String Id=\"Intro\">Read me</String>\n"));
  // The reference has no "Stale", so there is no text to record for it, and it must not appear in
  // the German records.
  root.write("de/sub/Help.localize", withEntries("    <String Id=\"Intro\">Lies mich</String>\n"
                                                 "    <String Id=\"Stale\">Alt</String>\n"));
  // French has one of the two entries of Dialogs and no sub/Help at all, so a single record is
  // expected for it.
  root.write("fr/Dialogs.localize", withEntries("    <String Id=\"Ok\">D'accord</String>\n"));
  std::ostringstream out, err;
  ASSERT_EQ(runAccept({root.path(), "en", {"de", "fr"}}, out, err), 0) << err.str();
  const std::string header =
      "# orv-localize: the reference text each translation was made from.\n"
      "# One line per entry: FILE<TAB>ID<TAB>TEXT (\\t \\n \\r \\\\ \\xHH escaped).\n";
  EXPECT_EQ(test::readBytes(root.path() / "de/translated-from.tsv"),
            header + "Dialogs\tCancel\tCancel\nDialogs\tOk\tOK\nsub/Help\tIntro\tRead me\n");
  EXPECT_EQ(test::readBytes(root.path() / "fr/translated-from.tsv"), header + "Dialogs\tOk\tOK\n");
  // The reference is not a translation of anything, so its folder gets no records file.
  EXPECT_FALSE(fs::exists(root.path() / "en/translated-from.tsv"));
}

// Polish has the forms few and many, which English lacks. Their source is the English "other"
// form, so they have to be recorded with its text and go out of date with it.
TEST_F(ReviewTest, AFormTheReferenceLacksIsOutdatedWhenItsMessagesOtherChanges) {
  // Rewrites the reference with another text for the "other" form while "one" stays the same, so a
  // change touches just what depends on "other".
  const auto english = [&](std::string_view other) {
    root.write("en/Dialogs.localize", withEntries("    <Plural Id=\"Files#one\">%d file</Plural>\n"
                                                  "    <Plural Id=\"Files#other\">" +
                                                  std::string(other) + "</Plural>\n"));
  };
  english("%d files");
  root.write("pl/Dialogs.localize",
             withEntries("    <Plural Id=\"Files#one\">%d plik</Plural>\n"
                         "    <Plural Id=\"Files#few\">%d pliki</Plural>\n"
                         "    <Plural Id=\"Files#many\">%d plików</Plural>\n"
                         "    <Plural Id=\"Files#other\">%d pliku</Plural>\n"));
  std::ostringstream out, err;
  ASSERT_EQ(runAccept({root.path(), "en", {"pl"}}, out, err), 0) << err.str();
  english("%d files found");
  // compared() looks at German alone, so Polish needs a comparison of its own. It is kept in a
  // variable because `counts` refers into it.
  const Comparison result = compareLanguages(root.path(), "en", {"pl"});
  const CompareCounts& counts = result.languages.at(0).counts;
  EXPECT_EQ(counts.outdated, 3u);  // few, many and other come from "%d files"
  // The forms few and many do have records, although the reference has no entry with their Ids.
  EXPECT_EQ(counts.unknown, 0u);
}

// Each format's review states: whether the translation comes in by default,
// and with --accept-state.
struct StateCase {
  // The format as exportAs() names it; here it also serves as the extension of the file imported.
  const char* format;
  std::string document;  // with the unit of Id "Cancel"
  // May carry a part in parentheses after the state, as in "reviewed (acme:checked)"; what
  // --accept-state takes is the word before the blank.
  std::string state;     // as the summary counts it
  bool byDefault;
};

// The attributes go in as they are, right after the element name, so each has to begin with a
// blank. The target "Weg" occurs in none of the language files, so finding ">Weg<" there later
// proves that the unit came in.
std::string xliff12Unit(std::string_view targetAttributes, std::string_view unitAttributes = "") {
  return "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\" "
         "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file original=\"Dialogs.localize\" "
         "source-language=\"en\" target-language=\"de\"><body><trans-unit id=\"Cancel\"" +
         std::string(unitAttributes) + "><source>Cancel</source><target" +
         std::string(targetAttributes) + ">Weg</target></trans-unit></body></file></xliff>\n";
}

// The same unit in XLIFF 2.0, where the state is an attribute of the segment and not of the
// target.
std::string xliff20Unit(std::string_view segmentAttributes) {
  return "<?xml version=\"1.0\"?>\n<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" "
         "version=\"2.0\" srcLang=\"en\" trgLang=\"de\"><file id=\"f\" "
         "original=\"Dialogs.localize\"><unit id=\"Cancel\"><segment" +
         std::string(segmentAttributes) +
         "><source>Cancel</source><target>Weg</target></segment></unit></file></xliff>\n";
}

// `flags` is either empty or whole lines with their line feeds, since it is put straight before
// msgctxt. The X-Localization-File header names the file the message belongs to.
std::string poUnit(std::string_view flags) {
  return "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"Content-Type: text/plain; "
         "charset=UTF-8\\n\"\n\"X-Localization-File: Dialogs\\n\"\n\"X-Source-Language: "
         "en\\n\"\n\n" +
         std::string(flags) + "msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"Weg\"\n";
}

// A PO plural message is fuzzy for all its forms alike: none comes in by
// default, all do with --accept-state fuzzy.
TEST_F(ReviewTest, AFuzzyPluralMessageComesInOnlyWhenFuzzyIsAccepted) {
  // Plain String entries whose Ids end in "#one" and "#other" are exported as one plural message
  // too, so the case does not depend on the Plural element.
  const std::string english = withEntries(
      "    <String Id=\"Files#one\">One file</String>\n"
      "    <String Id=\"Files#other\">%d files</String>\n");
  const std::string german = withEntries(
      "    <String Id=\"Files#one\">Eine Datei</String>\n"
      "    <String Id=\"Files#other\">%d Dateien</String>\n");
  root.write("en/Dialogs.localize", english);
  root.write("de/Dialogs.localize", german);
  std::string po = exportAs("po");
  const std::size_t message = po.find("msgctxt \"Files#\"");
  ASSERT_NE(message, std::string::npos) << po;
  // A flag belongs to the message whose lines follow it, so it goes directly before msgctxt. The
  // text to replace is searched for afterwards, because the insertion moves everything behind it.
  po.insert(message, "#, fuzzy\n");
  po.replace(po.find("Eine Datei"), 10, "Genau eine Datei");
  const fs::path file = scratch.write("fuzzy.po", po);
  for (const bool accepted : {false, true}) {
    // German is put back before each round, so that neither round can see what the other imported.
    root.write("de/Dialogs.localize", german);
    std::string out, errors;
    ASSERT_EQ(import(file, &out, &errors,
                     accepted ? std::set<std::string>{"fuzzy"} : std::set<std::string>{}),
              0)
        << errors;
    const std::string now = test::readBytes(root.path() / "de/Dialogs.localize");
    // One comparison covers both rounds: the new text must be absent without the accepted state
    // and present with it.
    EXPECT_EQ(now.find("Genau eine Datei") != std::string::npos, accepted) << now << out;
  }
}

TEST_F(ReviewTest, ATranslationComesInOnlyInATranslatedStateUnlessOneIsAccepted) {
  // Three defaults are hidden in the table. An XLIFF 1.2 target without a state counts as
  // translated, or as approved if the unit says so; a state that is given wins over
  // approved="yes"; and an XLIFF 2.0 segment without a state is initial, so it is skipped.
  const StateCase cases[] = {
      {"xliff", xliff12Unit(""), "translated", true},
      {"xliff", xliff12Unit(" state=\"translated\""), "translated", true},
      {"xliff", xliff12Unit(" state=\"final\""), "final", true},
      {"xliff", xliff12Unit(" state=\"signed-off\""), "signed-off", true},
      {"xliff", xliff12Unit(" state=\"needs-review-translation\""), "needs-review-translation",
       false},
      {"xliff", xliff12Unit(" state=\"new\""), "new", false},
      {"xliff", xliff12Unit(" state=\"needs-translation\""), "needs-translation", false},
      {"xliff", xliff12Unit("", " approved=\"yes\""), "approved", true},
      {"xliff", xliff12Unit(" state=\"needs-review-l10n\"", " approved=\"yes\""),
       "needs-review-l10n", false},
      {"xliff2", xliff20Unit(" state=\"translated\""), "translated", true},
      {"xliff2", xliff20Unit(" state=\"reviewed\" subState=\"acme:checked\""),
       "reviewed (acme:checked)", true},
      {"xliff2", xliff20Unit(" state=\"final\""), "final", true},
      {"xliff2", xliff20Unit(" state=\"initial\""), "initial", false},
      {"xliff2", xliff20Unit(""), "initial", false},
      {"po", poUnit(""), "translated", true},
      {"po", poUnit("#, fuzzy\n"), "fuzzy", false},
  };
  for (const StateCase& c : cases) {
    // Every case runs twice, with the default states and with its own state accepted as well. For
    // a state that comes in by default, the second run shows that accepting it changes nothing.
    for (const bool widened : {false, true}) {
      // The round before may have brought "Weg" in, so the old translation is restored first.
      root.write("de/Dialogs.localize",
                 withEntries("    <String Id=\"Ok\">OK</String>\n"
                             "    <String Id=\"Cancel\">Abbrechen</String>\n"));
      const fs::path file = scratch.write(std::string("unit.") + c.format, c.document);
      // Cuts the state at its first blank: "reviewed (acme:checked)" gives "reviewed". Without a
      // blank, find() returns npos and the whole state is taken.
      const std::string name = c.state.substr(0, c.state.find(' '));
      std::set<std::string> states;
      if (widened) states.insert(name);
      std::string out, errors;
      ASSERT_EQ(import(file, &out, &errors, states), 0) << c.format << " " << c.state << errors;
      const bool in = c.byDefault || widened;
      // The summary has to count the unit under the full state, sub-state included, and say
      // whether it was skipped.
      EXPECT_NE(out.find(", 1 " + c.state + (in ? "\n" : " (skipped)\n")), std::string::npos)
          << c.format << " " << c.state << ": " << out;
      const std::string now = test::readBytes(root.path() / "de/Dialogs.localize");
      // The file is read as well, so a summary that says one thing while the import does another
      // is caught.
      EXPECT_EQ(now.find(">Weg<") != std::string::npos, in) << c.format << " " << c.state;
    }
  }
}

// An XLIFF 2.0 unit of several segments is in the lowest of their states,
// in whichever order they come.
TEST_F(ReviewTest, AnXliff2UnitIsInItsLowestSegmentsState) {
  // The segments split both texts, "Can" + "cel" and "We" + "g". When the unit comes in, the parts
  // must be joined in order to give "Weg".
  const auto unit = [](const char* first, const char* second) {
    return "<?xml version=\"1.0\"?>\n<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" "
           "version=\"2.0\" srcLang=\"en\" trgLang=\"de\"><file id=\"f\" "
           "original=\"Dialogs.localize\"><unit id=\"Cancel\"><segment state=\"" +
           std::string(first) + "\"><source>Can</source><target>We</target></segment><segment state=\"" +
           second + "\"><source>cel</source><target>g</target></segment></unit></file></xliff>\n";
  };
  // Together the cases fix the order initial, translated, reviewed, final from lowest to highest.
  // The first two differ just in which segment comes first.
  const struct {
    const char* first;
    const char* second;
    const char* said;
    bool in;
  } cases[] = {
      {"final", "initial", ", 1 initial (skipped)\n", false},
      {"initial", "final", ", 1 initial (skipped)\n", false},
      {"reviewed", "translated", ", 1 translated\n", true},
      {"final", "reviewed", ", 1 reviewed\n", true},
  };
  for (const auto& c : cases) {
    root.write("de/Dialogs.localize", withEntries("    <String Id=\"Ok\">OK</String>\n"
                                                  "    <String Id=\"Cancel\">Abbrechen</String>\n"));
    std::string out, errors;
    ASSERT_EQ(import(scratch.write("unit.xlf", unit(c.first, c.second)), &out, &errors), 0)
        << c.first << " " << c.second << ": " << errors;
    // The unit is counted once, under its lowest state, and not once per segment.
    EXPECT_NE(out.find(c.said), std::string::npos) << c.first << " " << c.second << ": " << out;
    EXPECT_EQ(test::readBytes(root.path() / "de/Dialogs.localize").find(">Weg<") != std::string::npos,
              c.in)
        << c.first << " " << c.second;
  }
}

// A misspelt state must stop the import with status 2 instead of being skipped or let in. That
// goes for a state in the file, in either XLIFF version, and for one given to --accept-state.
TEST_F(ReviewTest, AnUnknownStateIsAnErrorNamingIt) {
  std::string errors;
  EXPECT_EQ(import(scratch.write("u.xlf", xliff12Unit(" state=\"x-half-done\"")), nullptr, &errors),
            2);
  EXPECT_NE(errors.find("the state \"x-half-done\""), std::string::npos) << errors;
  EXPECT_EQ(import(scratch.write("u2.xlf", xliff20Unit(" state=\"done\"")), nullptr, &errors), 2);
  EXPECT_NE(errors.find("the state \"done\""), std::string::npos) << errors;
  // This file would come in by itself; it is the accepted state "almost" that no format has. The
  // message names the option and lists the states of all the formats, so a user can pick the right
  // one.
  EXPECT_EQ(import(scratch.write("u3.xlf", xliff12Unit("")), nullptr, &errors, {"almost"}), 2);
  EXPECT_NE(
      errors.find("--accept-state: no format has the state \"almost\" (states: new, "
                  "needs-translation, needs-l10n, needs-adaptation, needs-review-translation, "
                  "needs-review-l10n, needs-review-adaptation, translated, final, signed-off, "
                  "initial, reviewed, approved, fuzzy)"),
      std::string::npos)
      << errors;
}

// XLIFF 1.2's other states below translated are skipped as well; a state
// of the other XLIFF version, or of none, is bad input naming it.
TEST_F(ReviewTest, EachFormatHasItsOwnStatesOnly) {
  // A status of 0 means the state is known and the unit skipped, a status of 2 that the format
  // does not have the state.
  const struct {
    const char* what;
    std::string document;
    int status;
    const char* said;  // on standard output for 0, else on standard error
  } cases[] = {
      {"needs-l10n", xliff12Unit(" state=\"needs-l10n\""), 0, ", 1 needs-l10n (skipped)\n"},
      {"needs-adaptation", xliff12Unit(" state=\"needs-adaptation\""), 0,
       ", 1 needs-adaptation (skipped)\n"},
      {"needs-review-adaptation", xliff12Unit(" state=\"needs-review-adaptation\""), 0,
       ", 1 needs-review-adaptation (skipped)\n"},
      {"XLIFF 2.0's reviewed in 1.2", xliff12Unit(" state=\"reviewed\""), 2,
       "the state \"reviewed\""},
      {"XLIFF 2.0's initial in 1.2", xliff12Unit(" state=\"initial\""), 2,
       "the state \"initial\""},
      {"XLIFF 1.2's signed-off in 2.0", xliff20Unit(" state=\"signed-off\""), 2,
       "the state \"signed-off\""},
      {"XLIFF 1.2's new in 2.0", xliff20Unit(" state=\"new\""), 2, "the state \"new\""},
      {"PO's fuzzy in 2.0", xliff20Unit(" state=\"fuzzy\""), 2, "the state \"fuzzy\""},
  };
  for (const auto& c : cases) {
    root.write("de/Dialogs.localize", withEntries("    <String Id=\"Ok\">OK</String>\n"
                                                  "    <String Id=\"Cancel\">Abbrechen</String>\n"));
    std::string out, errors;
    EXPECT_EQ(import(scratch.write("unit.xlf", c.document), &out, &errors), c.status)
        << c.what << ": " << errors;
    // The stream to search depends on the expected status: the summary for 0, the error message
    // for 2.
    EXPECT_NE((c.status == 0 ? out : errors).find(c.said), std::string::npos)
        << c.what << ": " << out << errors;
    // In no case may "Weg" get into the German file, whether its unit was skipped or the import
    // failed.
    EXPECT_EQ(test::readBytes(root.path() / "de/Dialogs.localize").find(">Weg<"),
              std::string::npos)
        << c.what;
  }
}

TEST_F(ReviewTest, DeveloperNotesGoOutAndFragmentsStayOutUnlessAskedFor) {
  root.write("en/Dialogs.localize",
             withEntries("    <!-- Shown on the button that closes the dialog -->\n"
                         "    <String Id=\"Ok\" instruction=\"Keep it short\">OK</String>\n"
                         "    <String Id=\"Cancel\">Cancel</String>\n"
                         "    <String Id=\"Load\">Load up\n    to <b>5</b> files</String>\n"
                         "    <String Id=\"Empty\"><![CDATA[]]></String>\n"
                         "    <Plural Id=\"N#one\">one <b>x</b></Plural>\n"
                         "    <Plural Id=\"N#other\">%d x</Plural>\n"));
  std::string errors;
  const std::string po = exportAs("po", &errors);
  // Both sources of notes are used for "Ok", the comment first and then the attribute, each on a
  // line of its own.
  EXPECT_NE(po.find("#. Shown on the button that closes the dialog\n#. Keep it short\n"),
            std::string::npos)
      << po;
  EXPECT_NE(exportAs("xliff").find("<note from=\"developer\">Keep it short</note>"),
            std::string::npos);
  EXPECT_NE(exportAs("xliff2").find("<note category=\"description\">Keep it short</note>"),
            std::string::npos);
  EXPECT_EQ(po.find("\"Load\""), std::string::npos) << po;
  EXPECT_EQ(po.find("\"Empty\""), std::string::npos) << po;
  // The text of "Load" ends for the library where the <b> element begins. The warning quotes that
  // part, with its line feed escaped, so that the message stays on one line.
  EXPECT_NE(errors.find(":7: warning: Id \"Load\" left out: the library answers only its first "
                        "node, \"Load up\\n    to \""),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find(":9: warning: Id \"Empty\" left out: its content is empty"),
            std::string::npos)
      << errors;
  // A message's forms go out together or not at all.
  EXPECT_EQ(po.find("\"N#"), std::string::npos) << po;
  EXPECT_NE(
      errors.find(":11: warning: Id \"N#other\" left out with the other forms of its message"),
      std::string::npos)
      << errors;
  // With fragments asked for, the same entries do go out, and there is nothing left to warn about.
  const std::string all = exportAs("po", &errors, true);
  EXPECT_NE(all.find("msgctxt \"Load\""), std::string::npos);
  EXPECT_NE(all.find("msgctxt \"Empty\""), std::string::npos);
  EXPECT_TRUE(errors.empty()) << errors;
}

// A note is the comment right before its entry, blanks aside: a comment
// further up heads the entries after it and is no note of theirs.
TEST_F(ReviewTest, ANoteIsOnlyTheCommentRightBeforeItsEntry) {
  // The empty line between the comment and "Ok" is deliberate: blanks do not part a note from its
  // entry. "Cancel" has another entry between it and the comment.
  root.write("en/Dialogs.localize",
             withEntries("    <!-- Buttons -->\n\n"
                         "    <String Id=\"Ok\">OK</String>\n"
                         "    <String Id=\"Cancel\">Cancel</String>\n"));
  const struct {
    const char* format;
    const char* note;
  } cases[] = {{"po", "#. Buttons\n"},
               {"xliff", "<note from=\"developer\">Buttons</note>"},
               {"xliff2", "<note category=\"description\">Buttons</note>"}};
  for (const auto& c : cases) {
    const std::string bytes = exportAs(c.format);
    const std::size_t first = bytes.find(c.note);
    EXPECT_NE(first, std::string::npos) << c.format << bytes;
    // Searches on from just behind the first hit, so a second note, such as one on "Cancel", would
    // be found.
    EXPECT_EQ(bytes.find(c.note, first + 1), std::string::npos) << c.format << bytes;
  }
}

// As for the text, the first entry of an Id is the one: what a later one of
// that Id holds (a note, a fragment) is not the unit's.
TEST_F(ReviewTest, TheFirstEntryOfAnIdGivesItsNotesAndWhetherItIsWhole) {
  // The second "Ok" carries a comment, a note attribute and a <b> element, so each thing that
  // could leak from it into the first is there.
  root.write("en/Dialogs.localize",
             withEntries("    <String Id=\"Ok\">OK</String>\n"
                         "    <String Id=\"Cancel\">Cancel</String>\n"
                         "    <!-- the second Ok -->\n"
                         "    <String Id=\"Ok\" note=\"second\">O<b>K</b></String>\n"));
  std::string errors;
  const std::string po = exportAs("po", &errors);
  EXPECT_NE(po.find("msgctxt \"Ok\"\nmsgid \"OK\""), std::string::npos) << po;
  // One word covers the comment and the attribute, since both contain "second".
  EXPECT_EQ(po.find("second"), std::string::npos) << po;
  // The <b> element in the later entry must not cause a warning, because that entry is not the one
  // exported.
  EXPECT_EQ(errors, "");
}

// The developer notes ("#." lines) of the PO unit of `id`, one a line.
std::string poNotes(const std::string& po, const std::string& id) {
  // The closing quote and the line feed make the match exact: looking for "a" does not stop at a
  // longer Id that begins with it.
  const std::size_t unit = po.find("msgctxt \"" + id + "\"\n");
  // Differs from every expected value, the empty one included, so a missing unit cannot pass for a
  // unit without notes.
  if (unit == std::string::npos) return "(no unit)";
  // A blank line separates PO messages, so the last one before msgctxt marks where this unit's
  // comment lines begin.
  const std::size_t start = po.rfind("\n\n", unit);
  std::istringstream lines(po.substr(start, unit - start));
  std::string notes;
  for (std::string line; std::getline(lines, line);) {
    // Keeps the developer notes and drops other lines such as "#:" locations; the 3 cuts off the
    // marker and its blank.
    if (line.starts_with("#. ")) notes += line.substr(3) + "\n";
  }
  return notes;
}

// The comment before an entry is its note whatever the Entries element
// holds before it: the Entries element's first node, after an entry that is
// skipped or repeats an Id, after a second comment, with blanks between
// that are given as references. Any other node between them, an element
// without Id too, leaves the entry without it.
TEST_F(ReviewTest, TheCommentBeforeAnEntryIsItsNoteWhateverComesBefore) {
  // Expected notes are written as poNotes() returns them, with a line feed after each. In the
  // third case, "c" belongs to the repeated "a" and is lost with it, while "b" gets "d" from its
  // comment and "n" from its attribute. In the case with references, "&#32;&#10;" is blank and
  // keeps the note, but "&amp;" is text and cuts it off.
  const struct {
    const char* what;
    const char* entries;
    const char* notesOfA;
    const char* notesOfB;
  } cases[] = {
      {"first node", "<!-- first --><S Id=\"a\">A</S>\n<S Id=\"b\">B</S>", "first\n", ""},
      {"after a repeated Id", "<S Id=\"a\">A</S>\n<!-- c --><S Id=\"a\">A2</S>\n<S Id=\"b\">B</S>",
       "", ""},
      {"repeated Id, then a note of its own",
       "<S Id=\"a\">A</S><!-- c --><S Id=\"a\">A2</S><!-- d --><S Id=\"b\" note=\"n\">B</S>", "",
       "d\nn\n"},
      {"after an empty Id", "<S Id=\"\">x</S><!-- c -->\n<S Id=\"a\">A</S><S Id=\"b\">B</S>", "c\n",
       ""},
      {"after an empty entry", "<S Id=\"n\"/>\n<!-- c --><S Id=\"a\">A</S><S Id=\"b\">B</S>", "c\n",
       ""},
      {"the later of two", "<!-- one -->\n<!-- two -->\n<S Id=\"a\">A</S><S Id=\"b\">B</S>",
       "two\n", ""},
      {"blanks given as references between",
       "<!-- c -->&#32;&#10;<S Id=\"a\">A</S><!-- d -->&amp;<S Id=\"b\">B</S>", "c\n", ""},
      {"an element without Id between", "<!-- c -->\n<S>x</S>\n<S Id=\"a\">A</S><S Id=\"b\">B</S>",
       "", ""},
      {"text between", "<!-- c -->text<S Id=\"a\">A</S><S Id=\"b\">B</S>", "", ""},
      {"a blank CDATA section between", "<!-- c --><![CDATA[ ]]><S Id=\"a\">A</S><S Id=\"b\">B</S>",
       "", ""},
      {"a processing instruction between", "<!-- c --><?pi x?><S Id=\"a\">A</S><S Id=\"b\">B</S>",
       "", ""},
  };
  for (const auto& c : cases) {
    // Written without withEntries(), which would put a line feed after <Entries>: here the comment
    // can be the very first node.
    root.write("en/Dialogs.localize",
               std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<L><Entries>") + c.entries +
                   "</Entries></L>\n");
    const std::string po = exportAs("po");
    EXPECT_EQ(poNotes(po, "a"), c.notesOfA) << c.what << "\n" << po;
    EXPECT_EQ(poNotes(po, "b"), c.notesOfB) << c.what << "\n" << po;
  }
}

// A note is trimmed of blanks of every kind (also CR and line feed given
// as references); a comment or a note attribute that holds only blanks
// says nothing: it is no note, in any format.
TEST_F(ReviewTest, NotesAreTrimmedAndABlankOneIsNoNote) {
  root.write(
      "en/Dialogs.localize",
      withEntries("    <!--   -->\n"
                  "    <String Id=\"Ok\">OK</String>\n"
                  "    <!---->\n"
                  "    <String Id=\"Cancel\" comment=\" \" description=\"&#13;&#10;\" "
                  "note=\"\t\">Cancel</String>\n"
                  "    <String Id=\"Save\" instruction=\"&#13;&#9; Keep it short &#10;&#13;\">"
                  "Save</String>\n"));
  const struct {
    const char* format;
    const char* marker;
    const char* note;
  } cases[] = {
      {"po", "#.", "#. Keep it short\n#: Dialogs.localize:8\n"},
      {"xliff", "<note from=\"developer\"", "<note from=\"developer\">Keep it short</note>"},
      {"xliff2", "<note category=\"description\"",
       "<note category=\"description\">Keep it short</note>"}};
  for (const auto& c : cases) {
    const std::string bytes = exportAs(c.format);
    const std::size_t first = bytes.find(c.marker);
    // The first marker in the file has to be the one of the real note. An empty note on "Ok" or
    // "Cancel" would come earlier and shift it.
    EXPECT_EQ(first, bytes.find(c.note)) << c.format << bytes;
    // Nor may another note follow, so "Keep it short" is the only one in the file.
    EXPECT_EQ(bytes.find(c.marker, first + 1), std::string::npos) << c.format << bytes;
  }
}

// Writes records, parses the bytes and looks them up again, with characters that would otherwise
// break the layout of one line per record and tabs between fields. Then it feeds in broken lines
// and checks the line number in the error.
TEST(TranslationRecordsTest, ReadBackWhatIsWrittenAndNameTheLineOfABrokenRecord) {
  TranslationRecords records;
  records.set("sub/Help", "a\tb", "line\none\\two\r\x01");
  records.set("Dialogs", "Ok", "OK");
  const std::string bytes = records.bytes();
  // The record set last comes first, since the output is sorted by file. The control character
  // 0x01 has no short escape and is written as \x01.
  EXPECT_NE(bytes.find("Dialogs\tOk\tOK\nsub/Help\ta\\tb\tline\\none\\\\two\\r\\x01\n"),
            std::string::npos)
      << bytes;
  const TranslationRecords back = TranslationRecords::parse(bytes, "r.tsv");
  // Checked with ASSERT because the next line dereferences the pointer, and find() gives null for
  // an entry without a record.
  ASSERT_NE(back.find("sub/Help", "a\tb"), nullptr);
  EXPECT_EQ(*back.find("sub/Help", "a\tb"), "line\none\\two\r\x01");
  EXPECT_EQ(back.size(), 2u);
  // The file's field is escaped as the others are.
  TranslationRecords named;
  named.set("a\\b\tc\nd", "Ok", "OK");
  EXPECT_TRUE(named.bytes().ends_with("\na\\\\b\\tc\\nd\tOk\tOK\n")) << named.bytes();
  const TranslationRecords namedBack = TranslationRecords::parse(named.bytes(), "r.tsv");
  ASSERT_NE(namedBack.find("a\\b\tc\nd", "Ok"), nullptr);
  // One record has a field too few, one a field too many, and one an escape that does not exist,
  // \q.
  for (const std::string broken : {"Dialogs\tOk\n", "Dialogs\tOk\tA\tB\n", "D\tOk\t\\q\n"}) {
    try {
      TranslationRecords::parse("# comment\n" + broken, "r.tsv");
      // Reached only if parse() did not throw, so a broken record that is accepted fails the test.
      ADD_FAILURE() << broken;
    } catch (const RecordsError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, 8), "r.tsv:2:") << error.what();
    }
  }
}

// A language without a records file has no records; one whose records file
// is there but cannot be read (a folder, a link to nothing) is an error
// naming the file, never taken for no records.
TEST(TranslationRecordsTest, ARecordsFileThatCannotBeReadIsAnErrorNotNoRecords) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "none");
  // The folder is there and the file is not: that is the ordinary state of a language before its
  // first accept.
  EXPECT_EQ(TranslationRecords::read(dir.path() / "none").size(), 0u);
  dir.write("ok/translated-from.tsv", "Dialogs\tOk\tOK\n");
  EXPECT_EQ(TranslationRecords::read(dir.path() / "ok").size(), 1u);
  // A folder under the file's name: it exists, but there are no bytes to read from it.
  fs::create_directories(dir.path() / "folder/translated-from.tsv");
  fs::create_directories(dir.path() / "dangling");
  // The link points to a name that does not exist. A check that follows links would report no file
  // here, which is how it could be mistaken for a language without records.
  fs::create_symlink("gone.tsv", dir.path() / "dangling/translated-from.tsv");
  for (const char* language : {"folder", "dangling"}) {
    const fs::path file = TranslationRecords::pathIn(dir.path() / language);
    try {
      TranslationRecords::read(dir.path() / language);
      ADD_FAILURE() << language << ": no error";
    } catch (const RecordsError& error) {
      // The text after the last colon is left open; the path and "cannot be read" are what the
      // test fixes.
      EXPECT_TRUE(std::string(error.what()).starts_with(file.string() + ": cannot be read: "))
          << error.what();
    }
  }
}

// The records file as README.md shows it: its two comment lines, then one
// line per entry sorted bytewise by file and Id ("B" before "a", "Z"
// before "é"). Read back as a checkout may leave it: CRLF line ends, blank
// lines and comments; a record without a file or an Id names its line.
TEST(TranslationRecordsTest, SortedBytewiseUnderTheHeaderAndReadAsCheckedOut) {
  // Set in an order unlike the expected one, so the sorting cannot come about by chance.
  TranslationRecords records;
  records.set("sub/Help", "Intro", "Read this first.\nThen the rest.");
  // The two UTF-8 bytes of "é". Its first byte, 0xC3, sorts after "a" (0x61) only when bytes are
  // compared as unsigned.
  records.set("Dialogs", "\xC3\xA9", "e");
  records.set("Dialogs", "a", "a");
  records.set("Dialogs", "DontSave", "Don't Save");
  records.set("Dialogs", "Z", "z");
  records.set("Dialogs", "Cancel", "Cancel before");
  records.set("Dialogs", "Cancel", "Cancel");  // the later text is the record
  EXPECT_EQ(records.bytes(),
            "# orv-localize: the reference text each translation was made from.\n"
            "# One line per entry: FILE<TAB>ID<TAB>TEXT (\\t \\n \\r \\\\ \\xHH escaped).\n"
            "Dialogs\tCancel\tCancel\nDialogs\tDontSave\tDon't Save\nDialogs\tZ\tz\n"
            "Dialogs\ta\ta\nDialogs\t\xC3\xA9\te\nsub/Help\tIntro\tRead this first.\\nThen the rest.\n");

  // The third line ends in an escaped \r and then a real CR LF. The escape is part of the text and
  // the real CR belongs to the line end, so the text read is "OK" with one CR.
  const TranslationRecords crlf =
      TranslationRecords::parse("# c\r\n\r\nDialogs\tOk\tOK\\r\r\n\nD\tx\ty\r\n", "r.tsv");
  EXPECT_EQ(crlf.size(), 2u);
  ASSERT_NE(crlf.find("Dialogs", "Ok"), nullptr);
  EXPECT_EQ(*crlf.find("Dialogs", "Ok"), "OK\r");
  // The Id "x" is recorded for the file "D"; a lookup has to match the file as well as the Id.
  EXPECT_EQ(crlf.find("Dialogs", "x"), nullptr);
  // An empty file field, an empty Id, and blanks where tabs belong, which makes the whole line a
  // single field.
  for (const std::string broken : {"\tOk\tA\n", "Dialogs\t\tA\n", "Dialogs Ok A\n"}) {
    try {
      TranslationRecords::parse("Dialogs\tOk\tOK\n" + broken, "r.tsv");
      ADD_FAILURE() << broken;
    } catch (const RecordsError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, 8), "r.tsv:2:") << error.what();
    }
  }
}

}  // namespace
}  // namespace orv::tools
