// Exchange files as other tools write them and names nobody expects: the
// states and CDATA of translation tools, UTF-16, a byte-order mark,
// characters of every width, a file name with blanks, '#' and non-ASCII
// letters. Each goes through import as the command line runs it.
#include "common/Escaping.h"
#include "common/Failure.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"

#include "ExchangeFixtures.h"
#include "TestSupport.h"

#include "orv/format/localization/XmlDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// Feeds hand-built XLIFF and PO bytes to import, sends awkward file names and ids through every
// format and back, and checks the text that export writes. Each test builds a small project in a
// temporary directory, with en as the reference and de as the language. The builder functions wrap
// one message in a complete file, so that a case shows only the part it is about. The round trips
// export, read the result with the same format, fill in targets, write it again and import that;
// textOf then reads the entry from the localization file on disk.
constexpr std::string_view kReference = test::kTwoEntryReference;
// The import cases count on Cancel being "Abbrechen" and Ok being "OK" here: those are the values
// expected when an import leaves an entry alone.
constexpr std::string_view kGerman = test::kTwoEntryGerman;

// Gives the text of the first entry with this id, or nullopt when there is none, which keeps a
// missing entry apart from one whose text is empty.
std::optional<std::string> textOf(const fs::path& path, const std::string& id) {
  // Binary mode hands the parser the line ends as they are on disk.
  std::ifstream in(path, std::ios::binary);
  format::localization::XmlDocument document;
  document.read(in);
  for (const auto& [key, text] : document.entries()) {
    if (key == id) return std::string(text);
  }
  return std::nullopt;
}

// An XLIFF 1.2 file for de with the unit of Cancel, whose target is `target`.
std::string xliff12(const std::string& target) {
  // The target is pasted in as markup, so a case can pass a state, a CDATA section or, with an
  // empty string, a unit that has no target at all.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
         "  <file original=\"Dialogs.localize\" source-language=\"en\" target-language=\"de\""
         " datatype=\"plaintext\">\n    <body>\n      <group id=\"g\">\n"
         "      <trans-unit id=\"Cancel\" resname=\"Cancel\" xml:space=\"preserve\">\n"
         "        <source>Cancel</source>\n        " +
         target + "\n      </trans-unit>\n      </group>\n    </body>\n  </file>\n</xliff>\n";
}

// The segment is pasted into the unit as markup and may be several elements in a row, such as a
// <segment> followed by an <ignorable>.
std::string xliff20(const std::string& segment) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<xliff version=\"2.0\" xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" srcLang=\"en\""
         " trgLang=\"de\">\n  <file id=\"f1\" original=\"Dialogs.localize\">\n"
         "    <unit id=\"Cancel\" name=\"Cancel\">\n      " +
         segment + "\n    </unit>\n  </file>\n</xliff>\n";
}

// The message with the empty msgid is the PO header, and the blank line ends it. It names the file
// as Dialogs, without the extension that the XLIFF builders put in original.
std::string po(const std::string& message) {
  return "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"X-Source-Language: en\\n\"\n"
         "\"X-Localization-File: Dialogs\\n\"\n"
         "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" +
         message;
}

// UTF-16 with a byte-order mark, as Windows tools save XML.
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    // Right for ASCII only, where the high byte of each unit is zero: 'N' becomes 00 4E in
    // big-endian order and 4E 00 in little-endian order. The braces build a string of two
    // characters, NUL included; a literal converted from a C string would end at the NUL.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

// Replaces the first occurrence only. The text must contain it: otherwise find gives npos and
// replace throws std::out_of_range, so a changed XML declaration in a builder cannot go unnoticed.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// One case of the suite. In cancel, nullopt and "" are different expectations: the first leaves
// the German text standing, the second replaces it with an empty one.
struct ForeignFile {
  const char* what;
  std::string bytes;
  std::optional<std::string> cancel;  // the text Cancel gets; none: left as it was
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's contents.
void PrintTo(const ForeignFile& file, std::ostream* out) {
  *out << file.what;
}

// GoogleTest constructs the fixture anew for each case, so each import starts from the same two
// files and cannot see what another case imported.
class ForeignFileTest : public testing::TestWithParam<ForeignFile> {
 protected:
  ForeignFileTest() {
    root.write("en/Dialogs.localize", kReference);
    root.write("de/Dialogs.localize", kGerman);
  }
  test::TempDir root;
  // Holds the file to import, which stays outside the project tree that import works on.
  test::TempDir scratch;
};

TEST_P(ForeignFileTest, ImportsWhatTheToolMeant) {
  const ForeignFile& file = GetParam();
  ImportOptions options;
  options.root = root.path();
  options.language = "de";
  // The name has no extension and the options name no format, so import must tell XLIFF from PO,
  // and UTF-16 from UTF-8, by the bytes alone.
  options.files = {scratch.write("translated", file.bytes)};
  std::ostringstream out, err;
  EXPECT_EQ(runReportingErrors([&] { return runImport(options, out, err); }, err), 0) << err.str();
  // A case without an expected text falls back to the German one written by the fixture.
  EXPECT_EQ(textOf(root.path() / "de/Dialogs.localize", "Cancel"),
            file.cancel.value_or("Abbrechen"));
  // None of the files translates Ok, apart from an obsolete message that must not count, so its
  // text has to survive every case.
  EXPECT_EQ(textOf(root.path() / "de/Dialogs.localize", "Ok"), "OK");
}

// Inside CDATA, & and < stand for themselves, so the imported text is the section's content,
// without its delimiters and with nothing unescaped.
const std::string kCdata = "<target state=\"translated\"><![CDATA[Ab & <brechen>]]></target>";

// An empty target is a translation only where the file says so: state "translated" in XLIFF 1.2 or
// the note in PO gives "", while "new", "needs-translation", a missing state or a bare empty
// msgstr leaves "Abbrechen". Fuzzy messages are left out too, although they have a text. Character
// references are decoded: a&#13;b&#x9;&#x1F600; gives a, CR, b, tab and the four bytes F0 9F 98
// 80. The last argument makes what part of the test's name, so it must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tools, ForeignFileTest,
    testing::Values(
        ForeignFile{"Xliff12Cdata", xliff12(kCdata), "Ab & <brechen>"},
        ForeignFile{"Xliff12CdataAndText",
                    xliff12("<target state=\"final\">Ab<![CDATA[<b>]]>bruch</target>"),
                    "Ab<b>bruch"},
        ForeignFile{"Xliff12Final", xliff12("<target state=\"final\">Stopp</target>"), "Stopp"},
        ForeignFile{"Xliff12SignedOff", xliff12("<target state=\"signed-off\">Halt</target>"),
                    "Halt"},
        ForeignFile{"Xliff12EmptyNew", xliff12("<target state=\"new\"></target>"), std::nullopt},
        ForeignFile{"Xliff12EmptyNeedsTranslation",
                    xliff12("<target state=\"needs-translation\"/>"), std::nullopt},
        ForeignFile{"Xliff12EmptyWithoutState", xliff12("<target/>"), std::nullopt},
        ForeignFile{"Xliff12EmptyTranslated", xliff12("<target state=\"translated\"/>"), ""},
        ForeignFile{"Xliff12NoTarget", xliff12(""), std::nullopt},
        ForeignFile{"Xliff12CharacterReferences",
                    xliff12("<target state=\"translated\">a&#13;b&#x9;&#x1F600;</target>"),
                    "a\rb\t\xF0\x9F\x98\x80"},
        ForeignFile{"Xliff12EveryWidth",
                    xliff12("<target state=\"translated\">\x41\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98"
                            "\x80</target>"),
                    "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
        ForeignFile{"Xliff12Utf16LittleEndian",
                    utf16(replaced(xliff12("<target state=\"translated\">Nein</target>"),
                                   "encoding=\"UTF-8\"", "encoding=\"UTF-16\""),
                          false),
                    "Nein"},
        ForeignFile{"Xliff12Utf16BigEndian",
                    utf16(replaced(xliff12("<target state=\"translated\">Nein</target>"),
                                   "encoding=\"UTF-8\"", "encoding=\"UTF-16\""),
                          true),
                    "Nein"},
        ForeignFile{"Xliff12ByteOrderMark",
                    "\xEF\xBB\xBF" + xliff12("<target state=\"translated\">Nein</target>"), "Nein"},
        ForeignFile{"Xliff20Final",
                    xliff20("<segment state=\"final\"><source>Cancel</source>"
                            "<target>Stopp</target></segment>"),
                    "Stopp"},
        ForeignFile{"Xliff20InitialEmpty",
                    xliff20("<segment><source>Cancel</source><target/></segment>"), std::nullopt},
        // An <ignorable> between segments stands as it is where it has no
        // target, and as its target where it has one.
        ForeignFile{"Xliff20IgnorableWithoutTarget",
                    xliff20("<segment state=\"translated\"><source>Can</source><target>Ab"
                            "</target></segment><ignorable><source>cel</source></ignorable>"),
                    "Abcel"},
        ForeignFile{"Xliff20IgnorableWithTarget",
                    xliff20("<segment state=\"translated\"><source>Can</source><target>Ab"
                            "</target></segment><ignorable><source>cel</source><target>brechen"
                            "</target></ignorable>"),
                    "Abbrechen"},
        ForeignFile{"Xliff20Cdata",
                    xliff20("<segment state=\"translated\"><source>Cancel</source>"
                            "<target><![CDATA[<x> & y]]></target></segment>"),
                    "<x> & y"},
        ForeignFile{"Xliff20Utf16",
                    utf16(replaced(xliff20("<segment state=\"translated\"><source>Cancel</source>"
                                           "<target>Nein</target></segment>"),
                                   "encoding=\"UTF-8\"", "encoding=\"UTF-16\""),
                          false),
                    "Nein"},
        ForeignFile{"PoByteOrderMark",
                    "\xEF\xBB\xBF" + po("msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"Nein\"\n"),
                    "Nein"},
        ForeignFile{"PoFuzzy",
                    po("#, fuzzy\nmsgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"Nein\"\n"),
                    std::nullopt},
        ForeignFile{"PoEmptyWithoutNote", po("msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"\"\n"),
                    std::nullopt},
        ForeignFile{"PoEmptyWithNote",
                    po("#. orv-localize: empty translation\nmsgctxt \"Cancel\"\nmsgid "
                       "\"Cancel\"\nmsgstr \"\"\n"),
                    ""},
        ForeignFile{"PoTrailingLineEndAdded",
                    po("#. orv-localize: trailing line end added\nmsgctxt \"Cancel\"\n"
                       "msgid \"Cancel\"\nmsgstr \"Nein\\n\"\n"),
                    "Nein"},
        // A backslash escaped before a digit is no NUL escape; what a
        // comment holds is no string, whatever it quotes.
        ForeignFile{"PoEscapedBackslashBeforeADigit",
                    po("msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"C:\\\\0 \\\\x0 \\\\000\"\n"),
                    "C:\\0 \\x0 \\000"},
        ForeignFile{"PoCommentsQuotingANulEscape",
                    po("# translator: not \"\\0\"\n#. ends at \"\\000\" or \"\\x0\"\n"
                       "msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"Nein\"\n"),
                    "Nein"},
        // An obsolete message (#~) is history a PO editor keeps, not a
        // translation: Ok's does not come in, nor does it shift the line
        // the message after it is read at.
        ForeignFile{"PoObsoleteMessage",
                    po("#~ msgctxt \"Ok\"\n#~ msgid \"OK\"\n#~ msgstr \"Alt\"\n\n"
                       "msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"Nein\"\n"),
                    "Nein"},
        ForeignFile{"PoControlAndWideCharacters",
                    po("msgctxt \"Cancel\"\nmsgid \"Cancel\"\nmsgstr \"\\tN\xC3\xA9in "
                       "\xF0\x9F\x98\x80\"\n"),
                    "\tN\xC3\xA9in \xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<ForeignFile>& info) { return std::string(info.param.what); });

// A localization file whose name has blanks, '#', non-ASCII letters and a
// folder: every format carries it out and back to the same file.
TEST(UnusualNameTest, EveryFormatTakesTheFileOutAndBack) {
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the b and e of "ber" would become part of \x9C.
  const std::string name =
      "sub dir/\xC3\x9C"
      "ber #1 (neu)";
  for (const Format* format : allFormats()) {
    // A new project for each format, so that one format's import cannot satisfy the check of the
    // next.
    test::TempDir root;
    test::TempDir scratch;
    // Only the reference is written. The German file and its folder do not exist yet and have to
    // come from the import.
    root.write("en/" + name + ".localize", kReference);
    ExportOptions exported{root.path(), "en", "de", format, scratch.path() / "out"};
    std::ostringstream out, err;
    ASSERT_EQ(runExport(exported, out, err), 0) << format->name();
    std::vector<fs::path> files;
    // Searches the whole tree, as the name and depth of the exported file are the format's affair;
    // one localization file must give exactly one.
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u) << format->name();
    Catalog catalog = format->read(files.front(), test::readBytes(files.front()));
    ASSERT_EQ(catalog.units.size(), 2u) << format->name();
    // Units keep the order of the reference, so index 1 is Cancel. Its file is the path below the
    // language directory without ".localize".
    EXPECT_EQ(catalog.units[1].file, name) << format->name();
    catalog.units[1].target = "Abbrechen";
    const std::vector<ExchangeDocument> documents = format->write(catalog);
    ImportOptions import;
    import.root = root.path();
    import.language = "de";
    import.files = {scratch.write("back", documents.front().bytes())};
    // The imported file is called "back", so the place to write to can come only from the name
    // carried inside it.
    ASSERT_EQ(runReportingErrors([&] { return runImport(import, out, err); }, err), 0)
        << format->name() << ": " << err.str();
    // The name is UTF-8; u8path says so, where a plain conversion would read the bytes in the
    // platform's own narrow encoding.
    EXPECT_EQ(textOf(root.path() / "de" / fs::u8path(name + ".localize"), "Cancel"), "Abbrechen")
        << format->name();
  }
}

// Ids with characters an attribute changes unless they are escaped (a tab
// or a line end is read as a blank), quotes and markup characters: every
// format carries them out and back to the same entry.
TEST(UnusualIdTest, EveryFormatTakesTheIdOutAndBack) {
  const std::vector<std::string> ids = {"Tab\tId", "Line\nId", "Cr\rId", "Quote\"'Id", "<&>Id"};
  std::string reference = "<L><Entries>\n";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::string escaped;
    for (const char c : ids[i]) {
      // Escapes by hand what cannot stand raw in a double-quoted attribute: "Tab\tId" becomes
      // Tab&#9;Id and "<&>Id" becomes &lt;&amp;>Id. The apostrophe and > are allowed there and
      // pass through.
      switch (c) {
        case '\t': escaped += "&#9;"; break;
        case '\n': escaped += "&#10;"; break;
        case '\r': escaped += "&#13;"; break;
        case '"': escaped += "&quot;"; break;
        case '<': escaped += "&lt;"; break;
        case '&': escaped += "&amp;"; break;
        default: escaped += c;
      }
    }
    // The number ties each text to its id's index, so that the last loop notices texts that came
    // back under the wrong id.
    reference += "<S Id=\"" + escaped + "\">Text " + std::to_string(i) + "</S>\n";
  }
  reference += "</Entries></L>\n";
  for (const Format* format : allFormats()) {
    test::TempDir root;
    test::TempDir scratch;
    root.write("en/Dialogs.localize", reference);
    ExportOptions exported{root.path(), "en", "de", format, scratch.path() / "out"};
    std::ostringstream out, err;
    ASSERT_EQ(runExport(exported, out, err), 0) << format->name() << ": " << err.str();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u) << format->name();
    Catalog catalog = format->read(files.front(), test::readBytes(files.front()));
    std::vector<std::string> read;
    read.reserve(catalog.units.size());
    for (TranslationUnit& unit : catalog.units) {
      read.push_back(unit.id);
      // The target is derived from the unit's own source, "Neu Text 1" for the id with the line
      // feed, so the order in which the units are read does not matter.
      unit.target = "Neu " + unit.source;
    }
    std::vector<std::string> expected = ids;
    // Sorting both sides compares the ids without regard to order. It works on a copy because the
    // loop below still needs ids in the order that gave the texts their numbers.
    std::sort(expected.begin(), expected.end());
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected) << format->name();
    ImportOptions import;
    import.root = root.path();
    import.language = "de";
    import.files = {scratch.write("back", format->write(catalog).front().bytes())};
    ASSERT_EQ(runReportingErrors([&] { return runImport(import, out, err); }, err), 0)
        << format->name() << ": " << err.str();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Looks the entry up by the unescaped id: an id whose tab had turned into a blank on the way
      // would give nullopt here.
      EXPECT_EQ(textOf(root.path() / "de/Dialogs.localize", ids[i]),
                "Neu Text " + std::to_string(i))
          << format->name() << ": " << escapeField(ids[i]);
    }
  }
}

// What export promises of every unit: the language's text read by the
// library's rules (its first entry of an Id wins), XLIFF 1.2's approved
// flag on translated units only, and no character XML 1.0 cannot hold.
class ExportPromiseTest : public testing::Test {
 protected:
  // Exports de and returns the bytes. With nullopt as the output path, the export goes to the
  // stream instead of a directory. The check is EXPECT because a fatal assertion cannot be used in
  // a function that returns a value.
  std::string exported(const Format& format) {
    ExportOptions options{root.path(), "en", "de", &format, std::nullopt};
    std::ostringstream out, err;
    EXPECT_EQ(runExport(options, out, err), 0) << err.str();
    return out.str();
  }
  test::TempDir root;
};

// The German file holds Cancel twice. The second text must be missing from the whole export, not
// just from the target, so a format that put it in a note would fail as well.
TEST_F(ExportPromiseTest, TheLanguagesFirstEntryOfAnIdIsItsText) {
  root.write("en/Dialogs.localize", kReference);
  root.write("de/Dialogs.localize",
             "<L><Entries>\n<S Id=\"Cancel\">Abbrechen</S>\n<S Id=\"Cancel\">Zweiter</S>\n"
             "</Entries></L>\n");
  for (const Format* format : allFormats()) {
    const std::string bytes = exported(*format);
    EXPECT_NE(bytes.find("Abbrechen"), std::string::npos) << format->name() << bytes;
    EXPECT_EQ(bytes.find("Zweiter"), std::string::npos) << format->name() << bytes;
  }
}

// Each unit names the localization file and the reference's line of its
// entry, in each format's own place for them.
TEST_F(ExportPromiseTest, EveryFormatNamesTheFileAndTheReferencesLine) {
  root.write("en/Dialogs.localize", kReference);  // Ok on line 4, Cancel on line 5
  // The expected pieces are matched as verbatim text across several lines, so indentation,
  // attribute order and the order of the elements are part of the check. There is no German file,
  // which is why the XLIFF 1.2 target is empty and marked "needs-translation".
  const struct {
    const Format& format;
    std::string location;
  } cases[] = {
      {xliff12Format(),
       "<trans-unit id=\"Cancel\" resname=\"Cancel\" xml:space=\"preserve\">\n"
       "        <source>Cancel</source>\n"
       "        <target state=\"needs-translation\"></target>\n"
       "        <context-group purpose=\"location\">\n"
       "          <context context-type=\"sourcefile\">Dialogs.localize</context>\n"
       "          <context context-type=\"linenumber\">5</context>\n"},
      {xliff20Format(),
       "<unit id=\"Cancel\" name=\"Cancel\">\n      <notes>\n"
       "        <note category=\"location\">Dialogs.localize:5</note>\n"},
      {poFormat(), "#: Dialogs.localize:5\nmsgctxt \"Cancel\"\n"},
  };
  for (const auto& c : cases) {
    const std::string bytes = exported(c.format);
    EXPECT_NE(bytes.find(c.location), std::string::npos) << c.format.name() << bytes;
  }
}

// The German file has Cancel but not Ok, which gives one translated and one untranslated unit in
// the same export.
TEST_F(ExportPromiseTest, Xliff12ApprovesTranslatedUnitsOnly) {
  root.write("en/Dialogs.localize", kReference);
  root.write("de/Dialogs.localize", "<L><Entries>\n<S Id=\"Cancel\">Abbrechen</S>\n</Entries></L>");
  const std::string bytes = exported(xliff12Format());
  EXPECT_NE(bytes.find("<trans-unit id=\"Cancel\" resname=\"Cancel\" approved=\"yes\""),
            std::string::npos)
      << bytes;
  // resname and xml:space stand side by side in this text, so an approved attribute between them,
  // with whatever value, would break the match.
  EXPECT_NE(bytes.find("<trans-unit id=\"Ok\" resname=\"Ok\" xml:space=\"preserve\">"),
            std::string::npos)
      << bytes;
}

TEST_F(ExportPromiseTest, Xliff12RefusesNoncharactersXmlCannotHold) {
  // The bytes of U+FFFE and U+FFFF. Both are well-formed UTF-8, but XML 1.0 admits neither, not
  // even as a character reference, so escaping is no way out.
  for (const char* character : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    root.write("en/Dialogs.localize",
               std::string("<L><Entries>\n<S Id=\"Odd\">a") + character + "b</S>\n</Entries></L>");
    ExportOptions options{root.path(), "en", "de", &xliff12Format(), std::nullopt};
    std::ostringstream out, err;
    // Calls export directly because the fixture's helper expects 0, while a refusal has to come
    // back as 2.
    EXPECT_EQ(runReportingErrors([&] { return runExport(options, out, err); }, err), 2);
    // The message must name the file, the line of the entry and its Id. The code point is cut off
    // after "U+FFF" so that one text fits both characters.
    EXPECT_NE(err.str().find("Dialogs.localize:2: Id \"Odd\": the text holds U+FFF"),
              std::string::npos)
        << err.str();
    // A refused export leaves its output empty; a reader of the stream never gets the beginning of
    // a document that breaks off.
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace orv::tools
