// orv-localize's export and import: the exchange formats, the in-place
// editor, the commands on fixtures, and the real translation tools reading
// what we write.
#include "common/Failure.h"
#include "common/Report.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"
#include "exchange/LocalizeEditor.h"

#include "ExchangeFixtures.h"
#include "TestSupport.h"

#include "orv/format/localization/XmlDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

// Import as the command line runs it: an error it throws is printed and
// becomes the exit status, by the tool's one mapping.
int importReporting(const ImportOptions& options, std::ostream& out, std::ostream& err) {
  // The call is wrapped in a lambda so that it runs inside runReportingErrors, where what it
  // throws is caught, printed to `err` and turned into a status; the tests below expect 2 for it.
  // Tests that want the exception itself call runImport directly.
  return runReportingErrors([&] { return runImport(options, out, err); }, err);
}

// Every file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
  // An ordered map keyed by relative path makes two snapshots comparable whatever order the
  // directory is walked in. A file too many, such as a temporary one left behind, shows as an
  // extra key. Directories are not entered in the map, so an empty folder goes unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).generic_string()] = test::readBytes(entry.path());
  }
  return files;
}

// The table the library holds for a file.
std::map<std::string, std::string> table(const fs::path& path) {
  return test::libraryTable(path);
}

// One line per unit, so that two lists of units compare as text and a failure shows the lines that
// differ. Dumping as JSON escapes line ends and control characters, which keeps a unit on its
// line, and it throws on invalid UTF-8. An empty target prints as "" and a missing one as none, so
// the two cannot be confused. Line, notes, fuzzy and previousSource take no part in the
// comparison.
std::string unitsText(const std::vector<TranslationUnit>& units) {
  std::ostringstream out;
  for (const TranslationUnit& unit : units) {
    out << unit.file << " | " << unit.id << " | " << nlohmann::json(unit.source).dump() << " | "
        << (unit.target ? nlohmann::json(*unit.target).dump() : "none") << '\n';
  }
  return out.str();
}

// Texts the formats treat specially, each as source and as target.
const std::vector<std::string> kAwkward = {
    "plain",
    "",
    "a & b < c > d",
    "]]> and <![CDATA[x]]>",
    "&amp; &lt; as written",
    "line\r\nends\rand\n",
    "\nleading line end",
    "trailing line end\n",
    "\n",
    "  leading and trailing blanks  ",
    "\ttab\t",
    " ",
    "Grüße, Привет, مرحبا, 日本語, 😀",
    "\"quotes\" and 'apostrophes'",
    "%1$s, {0}, %%",
    "\\n \\' as two characters",
    "\xC2\xA0no-break\xE2\x80\xAF",
};

// The common input of the round-trip tests: the awkward texts, plural messages and odd Ids, in two
// localization files. The units of a file stand together and the forms of a message follow each
// other, since the comparison after reading back also compares the order.
Catalog awkwardCatalog() {
  Catalog catalog{"en", "de", {}};
  long line = 3;
  // There are 17 texts, and 5 shares no factor with 17, so (i * 5 + 3) % 17 picks a different text
  // for every i: "plain" (0) is paired with index 3, the text that begins with "]]>". Where i % 4
  // is 1 (1, 5, 9 and 13) the unit goes without a target, so untranslated units stand among
  // translated ones.
  for (std::size_t i = 0; i < kAwkward.size(); ++i) {
    const std::string& target = kAwkward[(i * 5 + 3) % kAwkward.size()];
    catalog.units.push_back({"Dialogs", "text" + std::to_string(i), kAwkward[i],
                             i % 4 == 1 ? std::nullopt : std::optional<std::string>(target),
                             line++});
  }
  // A plural message has the forms of the language, as export gives them.
  catalog.units.push_back({"Dialogs", "Files#one", "%d file", "%d Datei", line});
  catalog.units.push_back({"Dialogs", "Files#other", "%d files", std::nullopt, line++});
  // Forms whose texts PO gives a meaning of their own: notes per msgstr[i].
  catalog.units.push_back({"Dialogs", "Lines#one", "%d line", "\nline\n", line});
  // An empty translation beside a source that ends in a line end: in PO an empty msgstr means
  // untranslated, so this form must be told apart from a missing one while it shares its message
  // with a translated form.
  catalog.units.push_back({"Dialogs", "Lines#other", "%d lines\n", "", line++});
  // A second file whose name has a folder, so a format that writes a document per file has to
  // write below a folder. The Id holds a blank, angle brackets, an ampersand and quotes, which
  // must be escaped in an attribute and cannot stand in an XML NMTOKEN.
  catalog.units.push_back({"sub/Menu", "a b<c>&\"d\"", "odd Id", std::nullopt, 1});
  catalog.units.push_back({"sub/Menu", "a_b_x3C_c", "Id like the mapped one", "x", 2});
  return catalog;
}

// Writes every document of `catalog` into `dir`; returns their paths.
std::vector<fs::path> writeDocuments(const Format& format, const Catalog& catalog,
                                     const test::TempDir& dir, const std::string& stem = "out") {
  // A document without a name is the format's only one and is called after the stem and the
  // format, such as "out.po" for a format named po. Documents with names go below a folder called
  // after the stem, which keeps the relative path they carry. The paths come back in the order the
  // format wrote them.
  std::vector<fs::path> paths;
  for (const ExchangeDocument& document : format.write(catalog)) {
    paths.push_back(dir.write(document.name.empty() ? stem + "." + std::string(format.name())
                                                    : stem + "/" + document.name,
                              document.bytes()));
  }
  return paths;
}

// Joins the units of several documents into one catalog, in the order of `paths`; with the order
// writeDocuments returns, the result can be compared with the catalog that was written. The
// languages are overwritten per document, so those of the last one stand, and an empty list leaves
// both empty.
Catalog readDocuments(const Format& format, const std::vector<fs::path>& paths) {
  Catalog all;
  for (const fs::path& path : paths) {
    Catalog catalog = format.read(path, test::readBytes(path));
    all.sourceLanguage = catalog.sourceLanguage;
    all.targetLanguage = catalog.targetLanguage;
    for (TranslationUnit& unit : catalog.units) all.units.push_back(std::move(unit));
  }
  return all;
}

// The parameter is the format's name as the command line takes it, a plain string that gtest can
// print. The tests look the format up when they run, so what they claim has to hold for XLIFF 1.2,
// XLIFF 2.0 and PO alike.
class FormatTest : public testing::TestWithParam<std::string> {
 protected:
  // formatNamed returns a pointer, which is dereferenced unchecked: a name put into the
  // instantiation below has to be one it knows.
  const Format& format() const { return *formatNamed(GetParam()); }
};

// The whole way out and back: write, recognise the format from the bytes, read, compare. The
// catalog holds empty, missing and blank texts, CRs, leading and trailing line ends and text that
// looks like markup, so a format that trims, normalises or escapes twice fails here.
TEST_P(FormatTest, GivesBackEveryUnitExactly) {
  const Catalog catalog = awkwardCatalog();
  test::TempDir dir;
  const std::vector<fs::path> paths = writeDocuments(format(), catalog, dir);
  for (const fs::path& path : paths) {
    // Compares addresses: a format is one shared object, so being the same format means being the
    // same pointer. The bytes are read back from the disk, so what is recognised is what was
    // really written.
    EXPECT_EQ(formatOf(test::readBytes(path)), &format()) << "told by content: " << path;
  }
  const Catalog back = readDocuments(format(), paths);
  EXPECT_EQ(back.sourceLanguage, "en");
  EXPECT_EQ(back.targetLanguage, "de");
  EXPECT_EQ(unitsText(back.units), unitsText(catalog.units));
}

// The plural forms stand in Dialogs, the catalog's first file. The first document therefore holds
// them in a format that writes a document per file as well as in one that writes a single
// document.
TEST_P(FormatTest, PluralFormsSayTheirMessageAndForm) {
  test::TempDir dir;
  const std::vector<fs::path> paths = writeDocuments(format(), awkwardCatalog(), dir);
  const std::string bytes = test::readBytes(paths.front());
  EXPECT_NE(bytes.find("Plural form \"one\" of the message \"Files\""), std::string::npos);
  // With the numbers the form stands for in the language.
  EXPECT_NE(bytes.find("Plural form \"one\" of the message \"Files\"; in de for 1"),
            std::string::npos)
      << bytes;
  // German has two forms: "one" stands for 1 and "other" for the rest, so the first numbers named
  // for "other" are 0, 2 and 3.
  EXPECT_NE(bytes.find("Plural form \"other\" of the message \"Files\"; in de for 0, 2, 3"),
            std::string::npos)
      << bytes;
}

// Only a translation is outdated: a unit without one goes out for
// translation, whatever its previous source.
TEST_P(FormatTest, OnlyATranslationIsMarkedForReview) {
  // The unit has a previous source, which would make a translation outdated, but no target. Its
  // texts contain none of the marks looked for below, so a mark that is found can only have come
  // from the writer.
  Catalog catalog{"en", "de", {{"Dialogs", "Cancel", "Cancel it", std::nullopt, 1}}};
  catalog.units[0].previousSource = "Cancel";
  const std::string bytes = format().write(catalog).front().bytes();
  // One list serves all formats: "fuzzy" and "#|" are PO's flag and its previous msgid,
  // "needs-review" begins an XLIFF 1.2 state. A mark that a format does not know is absent from
  // its output anyway.
  for (const char* mark : {"fuzzy", "#|", "needs-review", "made from"}) {
    EXPECT_EQ(bytes.find(mark), std::string::npos) << mark << " in " << bytes;
  }
}

// A plural message ends with its file, also where the next file starts
// with a message of the same name.
TEST_P(FormatTest, APluralMessageEndsWithItsFile) {
  // The last unit of Dialogs and the first of Menu are forms of messages that are both called
  // Files. A writer that closes a group only when the message name changes would run the two
  // together; comparing the file as well keeps them apart. Both files have both forms, with
  // different translations, so mixing them shows.
  const Catalog catalog{"en",
                        "de",
                        {{"Dialogs", "Files#one", "%d file", "%d Datei", 1},
                         {"Dialogs", "Files#other", "%d files", "%d Dateien", 2},
                         {"Menu", "Files#one", "%d file", "%d Akte", 1},
                         {"Menu", "Files#other", "%d files", "%d Akten", 2},
                         {"Menu", "Open", "Open", "Öffnen", 3}}};
  test::TempDir dir;
  EXPECT_EQ(unitsText(readDocuments(format(), writeDocuments(format(), catalog, dir)).units),
            unitsText(catalog.units));
}

// The forms of a plural message go out as one group named after the
// message, each form a unit of its own, in each format's way.
TEST(PluralGroupTest, EachXliffGroupsTheFormsOfAMessage) {
  // The expected text begins at the group and runs into its first unit, so it also proves that the
  // unit is inside the group. XLIFF 1.2 numbers the form as gettext does, Files[0], and keeps the
  // real Id in resname. XLIFF 2.0 wants an NMTOKEN as id, so '#' (hex 23) becomes _x23_ and the
  // real Id stands in name.
  const struct {
    const Format& format;
    std::string group;
  } cases[] = {
      {xliff12Format(),
       "<group id=\"Files\" resname=\"Files\" restype=\"x-gettext-plurals\">\n"
       "      <trans-unit id=\"Files[0]\" resname=\"Files#one\""},
      {xliff20Format(),
       "<group id=\"Files\" name=\"Files\" type=\"orv:plural\">\n"
       "    <unit id=\"Files_x23_one\" name=\"Files#one\">"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.format.write(awkwardCatalog()).front().bytes();
    EXPECT_NE(bytes.find(c.group), std::string::npos) << c.format.name() << bytes;
  }
}

// Two outcomes are accepted: a read that does not hand the raw byte on as text, or an
// ExchangeError that names the file. What fails is a target equal to "J\xFF", or an error that
// does not say which file it is about.
TEST_P(FormatTest, RefusesTextsThatAreNotUtf8AtReading) {
  Catalog catalog{"en", "de", {{"Dialogs", "Ok", "OK", "Ja", 1}}};
  test::TempDir dir;
  const fs::path path = writeDocuments(format(), catalog, dir).front();
  std::string bytes = test::readBytes(path);
  // Two bytes replace two, so nothing else in the file moves. The byte FF occurs in no valid UTF-8
  // sequence, so the text is broken whatever stands around it.
  bytes.replace(bytes.find("Ja"), 2, "J\xFF");
  // The damaged bytes also go over the file on disk, so a reader sees the same content from the
  // path and from the bytes handed to it. The name is made relative again because dir.write puts
  // it below its own folder.
  dir.write(path.lexically_relative(dir.path()), bytes);
  // XML parsers may take the byte for Latin-1; PO and our readers must not
  // pass it on as a text.
  try {
    const Catalog back = format().read(path, bytes);
    ASSERT_EQ(back.units.size(), 1u);
    EXPECT_NE(back.units[0].target, std::optional<std::string>("J\xFF"));
  } catch (const ExchangeError& error) {
    EXPECT_NE(std::string(error.what()).find(path.filename().string()), std::string::npos)
        << error.what();
  }
}

// "xliff" is XLIFF 1.2 and "xliff2" is XLIFF 2.0. Another format joins the shared tests by adding
// its name here; behaviour that belongs to a single format is tested in the suites of its own
// below.
INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, testing::Values("xliff", "xliff2", "po"));

TEST(Xliff12Test, RefusesCharactersXmlCannotCarryNamingFileLineAndId) {
  const Catalog catalog{"en", "de", {{"sub/Dialogs", "Beep", "bell \x07 here", std::nullopt, 42}}};
  try {
    xliff12Format().write(catalog);
    FAIL() << "a control character was written";
  } catch (const ExchangeError& error) {
    EXPECT_STREQ(error.what(),
                 "sub/Dialogs.localize:42: Id \"Beep\": the text holds U+0007, which this format "
                 "cannot carry");
  }
}

// The line is the reference's; the message says when the translation is
// what cannot be carried.
TEST(Xliff12Test, SaysWhenTheTranslationIsWhatCannotBeCarried) {
  // The source is fine here and the target holds the escape character U+001B. Without the
  // different wording the message would send the reader to the reference's text, since file and
  // line are the reference's in both cases.
  const Catalog catalog{"en", "de", {{"Dialogs", "Beep", "bell", "Glocke \x1B", 7}}};
  try {
    xliff12Format().write(catalog);
    FAIL() << "a control character was written";
  } catch (const ExchangeError& error) {
    EXPECT_STREQ(error.what(),
                 "Dialogs.localize:7: Id \"Beep\": the translation holds U+001B, "
                 "which this format cannot carry");
  }
}

// The <file>s of one XLIFF 1.2 document are for one pair of languages (case
// and '-' / '_' aside): a second <file> for another source or target
// language is bad input, named at that <file>.
TEST(Xliff12Test, EveryFileIsForTheLanguagesOfTheFirst) {
  const auto document = [](const std::string& second) {
    return "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
           "<file original=\"A.localize\" source-language=\"en\" target-language=\"pt-BR\">"
           "<body/></file>\n<file original=\"B.localize\" " +
           second + "><body/></file>\n</xliff>\n";
  };
  // The second row differs in case and separator alone and must pass; "pt" is a language other
  // than "pt-BR", not a looser spelling of it. The last three rows change the target, the source,
  // and both.
  const struct {
    std::string second;
    bool refused;
  } cases[] = {
      {"source-language=\"en\" target-language=\"pt-BR\"", false},
      {"source-language=\"EN\" target-language=\"pt_br\"", false},
      {"source-language=\"en\" target-language=\"pt\"", true},
      {"source-language=\"fr\" target-language=\"pt-BR\"", true},
      {"source-language=\"fr\" target-language=\"de\"", true},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const std::string bytes = document(c.second);
    const fs::path path = dir.write("x.xlf", bytes);
    try {
      const Catalog catalog = xliff12Format().read(path, bytes);
      EXPECT_FALSE(c.refused) << c.second;
      EXPECT_EQ(catalog.targetLanguage, "pt-BR");
    } catch (const ExchangeError& error) {
      EXPECT_TRUE(c.refused) << c.second << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find("x.xlf:3: <file> has other languages"),
                std::string::npos)
          << error.what();
    }
  }
}

// The counterpart of the refusal in XLIFF 1.2: version 2.0 has the <cp> element for such
// characters. The target here consists of nothing but one of them, which must come back as a
// translation and not as an empty text.
TEST(Xliff20Test, WritesCharactersXmlCannotCarryAsCp) {
  const Catalog catalog{"en", "de", {{"Dialogs", "Beep", "bell \x07\x1B!", "\x01", 1}}};
  const std::string bytes = xliff20Format().write(catalog).front().bytes();
  EXPECT_NE(bytes.find("bell <cp hex=\"0007\"/><cp hex=\"001B\"/>!"), std::string::npos) << bytes;
  test::TempDir dir;
  const fs::path path = dir.write("x.xlf", bytes);
  EXPECT_EQ(unitsText(xliff20Format().read(path, bytes).units), unitsText(catalog.units));
}

// <cp hex="..."/> names any Unicode scalar value but NUL: the ends of the
// range and of the surrogate gap decide, in either case of hex digit.
TEST(Xliff20Test, ReadsACpForEveryScalarValueButNulAndRefusesTheRest) {
  // D7FF and E000 are the neighbours of the surrogate gap, D800 and DFFF its ends, 10FFFF the last
  // code point and 110000 the first number past it. FFFE is no character XML allows, yet it is a
  // scalar value. "41G" and "-41" catch a parser that stops at the first bad digit or takes a
  // sign, and the empty string one that reads it as 0.
  const struct {
    const char* hex;
    std::optional<std::string> text;  // none: refused
  } cases[] = {
      {"1", "\x01"},
      {"d7ff", "\xED\x9F\xBF"},
      {"E000", "\xEE\x80\x80"},
      {"FFFE", "\xEF\xBF\xBE"},
      {"10FFFF", "\xF4\x8F\xBF\xBF"},
      {"0", std::nullopt},
      {"D800", std::nullopt},
      {"DFFF", std::nullopt},
      {"110000", std::nullopt},
      {"", std::nullopt},
      {"41G", std::nullopt},
      {"-41", std::nullopt},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const std::string bytes =
        std::string(
            "<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" version=\"2.0\" "
            "srcLang=\"en\" trgLang=\"de\"><file id=\"f1\" original=\"D.localize\">"
            "<unit id=\"S\"><segment state=\"translated\"><source>s</source><target>[") +
        "<cp hex=\"" + c.hex + "\"/>]</target></segment></unit></file></xliff>";
    // The brackets around <cp> in the target show that the character lands between the text pieces
    // and that neither piece is lost. The state is "translated", so the question of whether the
    // target counts does not come into it.
    const fs::path path = dir.write("x.xlf", bytes);
    try {
      const Catalog catalog = xliff20Format().read(path, bytes);
      ASSERT_EQ(catalog.units.size(), 1u);
      // If a value that should be refused is read after all, the target is compared with
      // "refused", which it cannot equal because it starts with a bracket. The failure then prints
      // what was read.
      EXPECT_EQ(catalog.units[0].target, c.text ? "[" + *c.text + "]" : "refused") << c.hex;
    } catch (const ExchangeError& error) {
      EXPECT_FALSE(c.text) << c.hex << ": " << error.what();
      EXPECT_NE(std::string(error.what()).find("<cp> has no valid hex code point"),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(Xliff20Test, MapsIdsThatAreNoNmtokenAndKeepsTheRealIdInName) {
  const Catalog catalog{"en",
                        "de",
                        {{"Dialogs", "a#b", "1", std::nullopt, 1},
                         {"Dialogs", "a_x23_b", "2", std::nullopt, 2},
                         {"Dialogs", "a b", "3", std::nullopt, 3}}};
  const std::string bytes = xliff20Format().write(catalog).front().bytes();
  EXPECT_NE(bytes.find("<unit id=\"a_x23_b\" name=\"a#b\">"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<unit id=\"a_x23_b-2\" name=\"a_x23_b\">"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<unit id=\"a_x20_b\" name=\"a b\">"), std::string::npos) << bytes;
}

// Translation tools lay out an empty target in units nobody has translated
// yet; importing it as the text would blank the entry. An empty target is a
// translation only where the state says the unit is translated.
struct EmptyTarget {
  // Becomes part of the test's name through the lambda at the instantiation, so it has to be
  // unique there and made of characters gtest allows in a name: letters, digits and underscores.
  const char* name;
  // A reference, so the struct does not own the format; the format has to outlive the registered
  // cases. Its address also tells the test which of the two document layouts to build.
  const Format& format;
  std::string state;   // the state attribute as written (on <target> or <segment>), or ""
  std::string target;  // the target element as written
  std::optional<std::string> expected;
};

// gtest finds this overload by the argument's type. Without it, the struct would be printed as raw
// bytes, which include addresses that can change from run to run.
void PrintTo(const EmptyTarget& c, std::ostream* out) {
  *out << c.name;
}

// A class of its own because its parameter is a whole case, where FormatTest takes a format name.
class EmptyTargetTest : public testing::TestWithParam<EmptyTarget> {};

TEST_P(EmptyTargetTest, CountsAsATranslationOnlyWhereTheStateSaysSo) {
  const EmptyTarget& c = GetParam();
  std::string target = c.target;
  std::string bytes;
  // The formats keep the state in different places: XLIFF 1.2 on <target>, XLIFF 2.0 on <segment>.
  // For 1.2 it is inserted after the 7 characters of "<target", which works for both spellings:
  // "<target/>" becomes "<target state="translated"/>", and "<target></target>" gets the attribute
  // in its start tag.
  if (&c.format == &xliff12Format()) {
    target.insert(std::string_view("<target").size(), c.state);
    bytes =
        "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"
        "<file original=\"D.localize\" source-language=\"en\" target-language=\"de\">"
        "<body><trans-unit id=\"S\"><source>Save</source>" +
        target + "</trans-unit></body></file></xliff>";
  } else {
    bytes =
        "<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" version=\"2.0\" "
        "srcLang=\"en\" trgLang=\"de\"><file id=\"f1\" original=\"D.localize\">"
        "<unit id=\"S\"><segment" +
        c.state + "><source>Save</source>" + target + "</segment></unit></file></xliff>";
  }
  test::TempDir dir;
  const fs::path path = dir.write("x.xlf", bytes);
  const Catalog catalog = c.format.read(path, bytes);
  ASSERT_EQ(catalog.units.size(), 1u);
  EXPECT_EQ(catalog.units[0].source, "Save");
  // An optional holding "" and an empty optional are different results: the first would blank the
  // entry on import, the second leaves it alone.
  EXPECT_EQ(catalog.units[0].target, c.expected) << bytes;
}

// The cases run over both formats: no state, an untranslated state and "translated", with
// <target/> and <target></target> as the two ways to write an empty element. A target with text
// counts without a state. In XLIFF 2.0 a segment without a state is "initial" by definition, so
// Xliff20InitialWithText writes no attribute.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyTargetTest,
    testing::Values(
        EmptyTarget{"Xliff12NoState", xliff12Format(), "", "<target/>", std::nullopt},
        EmptyTarget{"Xliff12New", xliff12Format(), " state=\"new\"", "<target></target>",
                    std::nullopt},
        EmptyTarget{"Xliff12Translated", xliff12Format(), " state=\"translated\"", "<target/>", ""},
        EmptyTarget{"Xliff12NoStateWithText", xliff12Format(), "", "<target>Sichern</target>",
                    "Sichern"},
        EmptyTarget{"Xliff20NoState", xliff20Format(), "", "<target/>", std::nullopt},
        EmptyTarget{"Xliff20Initial", xliff20Format(), " state=\"initial\"", "<target></target>",
                    std::nullopt},
        EmptyTarget{"Xliff20Translated", xliff20Format(), " state=\"translated\"", "<target/>", ""},
        EmptyTarget{"Xliff20InitialWithText", xliff20Format(), "", "<target>Sichern</target>",
                    "Sichern"}),
    [](const testing::TestParamInfo<EmptyTarget>& info) { return std::string(info.param.name); });

TEST(PoTest, EncodesTheCasesPoGivesAMeaningOfTheirOwn) {
  // An empty msgstr means untranslated in PO, so a real empty translation needs a note to be told
  // apart. gettext also wants msgid and msgstr to agree in their leading and trailing line ends.
  // For source "\nA" and target "B" a line end is therefore added to the msgstr, and a note says
  // so; reading takes it off again, or the comparison at the end would see "\nB".
  const Catalog catalog{"en",
                        "de",
                        {{"Dialogs", "emptySource", "", "leer", 1},
                         {"Dialogs", "emptyTarget", "full", "", 2},
                         {"Dialogs", "untranslated", "full", std::nullopt, 3},
                         {"Dialogs", "leadingAdded", "\nA", "B", 4},
                         {"Dialogs", "trailingRemoved", "A", "B\n", 5},
                         // Matched, it would be empty: it stays as it is.
                         {"Dialogs", "lineEndOnly", "A", "\n", 6},
                         {"Dialogs", "lineEndsOnly", "A\n", "\n\n", 7}}};
  const std::string bytes = poFormat().write(catalog).front().bytes();
  EXPECT_NE(
      bytes.find("#: Dialogs.localize:6\nmsgctxt \"lineEndOnly\"\nmsgid \"A\"\nmsgstr \"\\n\""),
      std::string::npos)
      << bytes;
  EXPECT_NE(
      bytes.find(
          "#. orv-localize: empty translation\n#: Dialogs.localize:2\nmsgctxt \"emptyTarget\""),
      std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("#. orv-localize: leading line end added\n"), std::string::npos) << bytes;
  // A message with an empty msgid and no context is the header of a PO file. The msgctxt is what
  // makes this an ordinary message whose source happens to be empty.
  EXPECT_NE(bytes.find("msgctxt \"emptySource\"\nmsgid \"\"\nmsgstr \"leer\""), std::string::npos)
      << bytes;
  // The header says which localization file the messages belong to, so reading does not depend on
  // the name of the PO file. The charset is declared too, because reading refuses a header that
  // does not say UTF-8.
  EXPECT_NE(bytes.find("\"X-Localization-File: Dialogs\\n\""), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\"Content-Type: text/plain; charset=UTF-8\\n\""), std::string::npos)
      << bytes;
  test::TempDir dir;
  const fs::path path = dir.write("Dialogs.po", bytes);
  EXPECT_EQ(unitsText(poFormat().read(path, bytes).units), unitsText(catalog.units));
}

// The PO format writes the messages that need no wrapping itself and
// leaves the others to libgettextpo: every file must be what libgettextpo
// alone writes, byte for byte (the revision date aside, which is the time).
std::string withoutRevisionDate(std::string bytes) {
  // Erases from the opening quote of the header line through its line end, so the neighbouring
  // lines join up without a gap. Two writes in different minutes would otherwise differ. Text
  // without such a line is returned as it is.
  const std::size_t start = bytes.find("\"PO-Revision-Date: ");
  if (start != std::string::npos) bytes.erase(start, bytes.find('\n', start) + 1 - start);
  return bytes;
}

// Writes the same catalog with the format's own writer and with libgettextpo alone and compares
// the documents. The catalog decides what is covered: messages that need no wrapping go the first
// way, the rest go to the library in both.
void expectWrittenAsLibgettextpoWrites(const Catalog& catalog) {
  const std::vector<ExchangeDocument> own = poFormat().write(catalog);
  const std::vector<ExchangeDocument> library = poFormatOfLibgettextpo().write(catalog);
  // Fatal, because the loop below indexes both lists by the same number.
  ASSERT_EQ(own.size(), library.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i].name, library[i].name);
    const std::string ours = withoutRevisionDate(own[i].bytes());
    const std::string theirs = withoutRevisionDate(library[i].bytes());
    if (ours == theirs) continue;
    // Where they part, with the message around it: the whole file is long.
    const std::size_t at = static_cast<std::size_t>(
        std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first - ours.begin());
    // Messages are set apart by an empty line, so the last one up to the difference is where the
    // message begins; a difference in the first block has none before it and is shown from the
    // start. The comparison stops at the end of the shorter text, so `at` lies within both and
    // neither substr can start out of range.
    const std::size_t from =
        ours.rfind("\n\n", at) == std::string::npos ? 0 : ours.rfind("\n\n", at);
    // Not fatal, so the documents after this one are compared too. Both excerpts start at the same
    // offset, which is right because the bytes before `at` are equal.
    ADD_FAILURE() << own[i].name << " differs at byte " << at << ":\nours:\n"
                  << ours.substr(from, at - from + 120) << "\nlibgettextpo's:\n"
                  << theirs.substr(from, at - from + 120);
  }
}

// Encodes a code point of up to U+FFFF in one, two or three bytes; there is no branch for four
// bytes, and the callers go no higher than U+4E2D. For U+00E9 the upper bits give C0 | 3 = C3 and
// the lower six 80 | 29 = A9; U+2026 becomes E2 80 A6.
std::string utf8Of(char32_t c) {
  std::string bytes;
  if (c < 0x80) {
    bytes += static_cast<char>(c);
  } else if (c < 0x800) {
    bytes += static_cast<char>(0xC0 | (c >> 6));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (c >> 12));
    bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (c & 0x3F));
  }
  return bytes;
}

// The widths follow from lines of 79 columns: msgctxt with its blank and two quotes takes 10 and
// leaves 69, msgstr takes 9 and leaves 70, msgid takes 8 and leaves 71. Lengths of 69 to 72
// therefore lie on both sides of each limit. A writer that takes a character for one column too
// many or too few breaks a line where libgettextpo does not.
TEST(PoWriterTest, WritesEveryCharacterNearTheWrapAsLibgettextpoDoes) {
  // Each character from U+00A0 to U+07FF and a few wider ones, alternating
  // with blanks (where a line may break), as texts of 69 to 72 code points:
  // the widest that msgctxt, msgstr and msgid leave on their line, and one
  // more. Characters PO escapes take two columns for one: their texts run
  // from 30 code points, and with a line end at the end.
  Catalog catalog{"en", "de", {}};
  long line = 1;
  // Remembers what was added, because U+00E9 comes from two loops: first with 69 to 72 code
  // points, then from 30 up. Without the set its four longest texts would come twice, with the
  // same Ids.
  std::set<std::tuple<char32_t, std::size_t, std::string>> added;
  const auto add = [&](char32_t c, std::size_t shortest, std::string_view end) {
    // The length counts code points, not bytes or columns, and leaves out the `end` that is
    // appended. With 69, the character stands at the 35 even places and a blank at the 34 odd
    // ones.
    for (std::size_t length = shortest; length <= 72; ++length) {
      // Each text once: it is an Id too.
      if (!added.insert({c, length, std::string(end)}).second) continue;
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += i % 2 == 0 ? utf8Of(c) : " ";
      text += end;
      // The Id is built from the code point in decimal, the length and a mark for the line end,
      // for instance "c233-30-n". It is short and ASCII, so in the first unit just msgid and
      // msgstr are near the wrap.
      const std::string id = "c" + std::to_string(static_cast<unsigned long>(c)) + "-" +
                             std::to_string(length) + (end.empty() ? "" : "-n");
      catalog.units.push_back({"Chars", id, text, text, line++});
      // The same text once more as an Id, which puts it into msgctxt, the keyword that leaves the
      // least room. The source "id" is short and there is no target, so nothing else in this
      // message can wrap.
      catalog.units.push_back({"Chars", text, "id", std::nullopt, line++});
    }
  };
  // 1888 characters at four lengths with two units each make 15104 units. This is the range of
  // two-byte UTF-8 sequences from the no-break space on, without the C1 controls before it.
  for (char32_t c = 0xA0; c < 0x800; ++c) add(c, 69, "");
  // Characters of three bytes with different widths: U+4E2D takes two columns and U+200B none, so
  // a count by bytes or by code points gives a different break than the library's.
  for (const char32_t c : {U'\u2026', U'\u4E2D', U'\u200B', U'\u20AC'}) add(c, 69, "");
  // The quote, the backslash and the tab are escaped, while '~' and U+00E9 are not and show the
  // same lengths without escaping. In a text of 46 code points, 23 are the character; escaped,
  // they make 46 + 23 = 69 columns, so the limit is crossed well after the start at 30.
  for (const char32_t c : {U'"', U'\\', U'\t', U'~', U'\u00E9'}) {
    add(c, 30, "");
    add(c, 30, "\n");
  }
  expectWrittenAsLibgettextpoWrites(catalog);
}

TEST(PoWriterTest, WritesMessagesOfEveryShapeAsLibgettextpoDoes) {
  // Texts made of pieces that PO escapes, wraps at, or that only
  // libgettextpo writes (line ends inside, control characters, wide
  // characters), around the width where lines wrap; with notes, outdated
  // translations, plural forms, and file names libgettextpo may quote.
  std::mt19937 random(20270102);
  // The seed is fixed, so a failure comes again on the next run. The numbers of mt19937 are laid
  // down by the standard but those of uniform_int_distribution are not, so another standard
  // library may build other texts.
  const std::vector<std::string> pieces = {
      "Word",     "a",        " ",        "  ",       "\"",       "\\",           "\t",
      "\xC3\xA9", "\xCE\xA9", "\xD0\x96", "-",        "/",        "%1$s",         "{0}",
      "\n",       "\r",       "\x01",     "\xC2\xA0", "\xC2\xAD", "\xE4\xB8\xAD", "\xE2\x80\xA6",
      "x.y",      "'"};
  // Makes a text of pieces up to a length drawn from 0 to `most`, counted in bytes. The loop stops
  // once the length is reached, and the longest piece has 4 bytes, so text(90) can be up to 93
  // bytes long. Pieces are added whole, which keeps the text valid UTF-8. A drawn 0 gives the
  // empty text.
  const auto text = [&](std::size_t most) {
    std::string made;
    const std::size_t wanted = std::uniform_int_distribution<std::size_t>(0, most)(random);
    while (made.size() < wanted) made += pieces[random() % pieces.size()];
    return made;
  };
  // Notes become comment lines in PO. These have a line end with an indented second line, an empty
  // line in between, a tab, a blank at the end and characters beyond ASCII, which a writer could
  // join, trim or wrap differently.
  const std::vector<std::string> notes = {
      "Shown on the button", "line one\n  line two", "a\n\nb",
      "tab\there",           "ends in a blank ",     "caf\xC3\xA9 \xE4\xB8\xAD"};
  // The names go into the reference comments and the header. A blank or a colon could be taken for
  // the end of the name or the start of the line number.
  const std::vector<std::string> files = {"Dialogs", "sub/Menus", "with blank", "colon:name",
                                          "d\xC3\xA9j\xC3\xA0"};
  // One time in six the target stays as it was, one time in six it is empty, and otherwise it is a
  // random text. One time in five there is a previous source, also beside a missing or an empty
  // target, where the writer has to decide whether the translation counts as outdated.
  const auto translate = [&](TranslationUnit& unit) {
    switch (random() % 6) {
      case 0:
        break;
      case 1:
        unit.target = "";
        break;
      default:
        unit.target = text(90);
    }
    if (random() % 5 == 0) unit.previousSource = text(90);
  };
  // Languages with two and with four plural forms, and one without rules,
  // whose forms are messages of their own.
  const std::map<std::string, std::vector<std::string>> languages = {
      {"de", {"one", "other"}}, {"ru", {"one", "few", "many", "other"}}, {"qq", {"one", "other"}}};
  // A catalog has one target language, and the forms of a plural message depend on it, so each
  // language gets its own catalog and its own comparison.
  for (const auto& [language, forms] : languages) {
    Catalog catalog{"en", language, {}};
    for (const std::string& file : files) {
      for (long line = 1; line <= 1000; ++line) {  // more than one chunk of units
        // The Id starts with the line number and no piece starts with a digit, so the random tail
        // cannot turn one Id into another: the Ids of a file are distinct. Plural messages start
        // with "m" where these start with "k".
        TranslationUnit unit{file, "k" + std::to_string(line) + text(12), text(90), std::nullopt,
                             line};
        // None, one or two notes; the same note may come twice.
        for (int n = static_cast<int>(random() % 3); n > 0; --n)
          unit.notes.push_back(notes[random() % notes.size()]);
        // Five of six units are single messages, finished here. `unit` has been moved from after
        // the push, so the loop has to go on to the next line number without touching it.
        if (random() % 6 != 0) {
          translate(unit);
          catalog.units.push_back(std::move(unit));
          continue;
        }
        // A plural message, some of its forms left out.
        for (const std::string& form : forms) {
          // Forms are left out one time in four, but "other" stays, so a plural message has at
          // least one unit and its last form is present.
          if (form != "other" && random() % 4 == 0) continue;
          // The copy keeps the file, the line and the notes, so the forms of a message agree in
          // them as they do after an export. `unit` has not been through `translate` on this path,
          // so the copy starts without a target.
          TranslationUnit formUnit = unit;
          formUnit.id = "m" + std::to_string(line) + "#" + form;
          formUnit.source = text(90);
          translate(formUnit);
          catalog.units.push_back(std::move(formUnit));
        }
      }
    }
    // Names the language in a failure, since the three comparisons report from the same lines.
    SCOPED_TRACE(language);
    expectWrittenAsLibgettextpoWrites(catalog);
  }
}

TEST(PoTest, WritesAnOutdatedOtherFormBesideAnUntranslatedOne) {
  // PO has no previous msgid_plural without a previous msgid: the
  // untranslated "one" stands for itself there, and the file reads back.
  Catalog catalog{"en", "de", {{"Dialogs", "apples#one", "an apple", std::nullopt, 3},
                               {"Dialogs", "apples#other", "%d apples", "%d Äpfel", 4}}};
  // The previous source belongs to "other" alone. It goes out as the previous msgid_plural, and
  // the missing previous msgid is filled with the current source of "one", as the expected lines
  // below show.
  catalog.units[1].previousSource = "%d old apples";
  const std::string bytes = poFormat().write(catalog).front().bytes();
  EXPECT_NE(bytes.find("#| msgctxt \"apples#\"\n#| msgid \"an apple\"\n"
                       "#| msgid_plural \"%d old apples\"\n"),
            std::string::npos)
      << bytes;
  test::TempDir dir;
  // Reads back two units: "one" must still have no target although its message carries a
  // translation and a fuzzy history. The previous source itself is not part of unitsText.
  EXPECT_EQ(unitsText(poFormat().read(dir.write("Dialogs.po", bytes), bytes).units),
            unitsText(catalog.units));
}

TEST(PoTest, ReadsFuzzyAsFuzzy) {
  test::TempDir dir;
  // The smallest header that reading accepts, with the language, the charset and the localization
  // file, followed by one message. Reading keeps a fuzzy message and marks the unit; leaving it
  // out is up to the import, which another test below covers.
  const fs::path path = dir.write(
      "f.po",
      "msgid \"\"\nmsgstr \"Language: de\\nContent-Type: text/plain; charset=UTF-8\\n"
      "X-Localization-File: D\\n\"\n\n#, fuzzy\nmsgctxt \"a\"\nmsgid \"A\"\nmsgstr \"B\"\n");
  const Catalog catalog = poFormat().read(path, test::readBytes(path));
  ASSERT_EQ(catalog.units.size(), 1u);
  EXPECT_TRUE(catalog.units[0].fuzzy);
  EXPECT_EQ(catalog.units[0].file, "D");
}

// An XLIFF file in the encoding it declares, with one unit whose target
// is `target` (bytes in that encoding), `blank` lines before the unit.
std::string xliffIn(const std::string& encoding, const std::string& target, int blank = 0) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding +
         "\"?>\n<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
         "<file original=\"Dialogs.localize\" source-language=\"en\" target-language=\"de\">"
         "<body>" +
         std::string(static_cast<std::size_t>(blank), '\n') +
         "\n<trans-unit id=\"Ok\"><source>OK</source><target state=\"translated\">" + target +
         "</target></trans-unit></body></file></xliff>\n";
}

// Puts the byte-order mark FF FE in front and a zero byte after each byte, which is correct UTF-16
// little-endian for ASCII input; other bytes would come out as wrong characters.
std::string utf16le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Declared encodings are honoured, and lines are the file's lines in each.
TEST(ExchangeReadingTest, ReadsTheEncodingAFileDeclares) {
  test::TempDir dir;
  // Uses EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has one to
  // return. A catalog without units gives "", so the comparison fails instead of the access to the
  // first unit.
  const auto target = [&](const std::string& bytes) {
    const fs::path path = dir.write("in.xlf", bytes);
    const Catalog catalog = xliff12Format().read(path, bytes);
    EXPECT_EQ(catalog.units.size(), 1u);
    return catalog.units.empty() ? std::string() : *catalog.units.front().target;
  };
  // The same character sits at different bytes: the euro sign is 80 in windows-1252 and A4 in
  // ISO-8859-15, while é is E9 in both. Taking either file for plain Latin-1 would give a wrong
  // euro sign.
  EXPECT_EQ(target(xliffIn("windows-1252", "caf\xE9 \x80")), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(target(xliffIn("ISO-8859-15", "\xA4 \xE9")), "\xE2\x82\xAC \xC3\xA9");
  EXPECT_EQ(target(utf16le(xliffIn("UTF-16", "plain"))), "plain");
  for (const char* utf8 : {"UTF-8", "utf-8", "UTF8", "utf8"})
    EXPECT_EQ(target(xliffIn(utf8, "caf\xC3\xA9")), "caf\xC3\xA9") << utf8;
  const std::string utf16 = utf16le(xliffIn("UTF-16", "a & b", 36));
  const fs::path path = dir.write("in16.xlf", utf16);
  try {
    xliff12Format().read(path, utf16);
    ADD_FAILURE() << "a bare & read";
  } catch (const ExchangeError& error) {
    EXPECT_NE(std::string(error.what()).find("in16.xlf:40:"), std::string::npos) << error.what();
  }
  // An encoding nobody knows has to be refused; reading on as if it were UTF-8 would guess at the
  // texts.
  const std::string unknown = xliffIn("x-no-such-encoding", "a");
  EXPECT_THROW(xliff12Format().read(dir.write("unknown.xlf", unknown), unknown), ExchangeError);
}

// A byte-order mark says no more than the UTF-8 a PO header declares.
TEST(ExchangeReadingTest, ReadsAPoFileWithAByteOrderMark) {
  // The mark is put before the bytes that export writes. It comes before the first keyword, so
  // both recognising the format and reading must step over it, and the line numbers must not
  // shift.
  Catalog catalog{"en", "de", {{"Dialogs", "Ok", "OK", "Gut", 1}}};
  test::TempDir dir;
  const std::string bytes = "\xEF\xBB\xBF" + poFormat().write(catalog).front().bytes();
  EXPECT_EQ(formatOf(bytes), &poFormat());
  const fs::path path = dir.write("bom.po", bytes);
  const Catalog back = poFormat().read(path, bytes);
  ASSERT_EQ(back.units.size(), 1u);
  EXPECT_EQ(back.units.front().target, "Gut");
  EXPECT_EQ(back.units.front().line, 16);  // its msgctxt, after the 15 lines of the header
}

// The bytes read are the bytes the format was recognised by: a file that
// changed since (or a path that names nothing) is not read again, and a
// message names the file as given.
TEST(PoTest, ReadsTheBytesItIsGivenAndNamesTheFileAsGiven) {
  // The file on disk holds something that is no PO at all, so a reader that opened the path would
  // fail. Only the bytes can give back the unit.
  const Catalog catalog{"en", "de", {{"Dialogs", "a", "A", "B", 1}}};
  const std::string bytes = poFormat().write(catalog).front().bytes();
  test::TempDir dir;
  const fs::path path = dir.write("Dialogs.po", "changed since");
  EXPECT_EQ(unitsText(poFormat().read(path, bytes).units), unitsText(catalog.units));
  EXPECT_EQ(unitsText(poFormat().read(dir.path() / "gone.po", bytes).units),
            unitsText(catalog.units));
  try {
    // The appended message has a string without its closing quote. The error must begin with the
    // path exactly as it was passed in, not with some internal name for a buffer in memory.
    poFormat().read(path, bytes + "msgctxt \"b\"\nmsgid \"B\"\nmsgstr \"broken\n");
    ADD_FAILURE() << "a broken PO file was read";
  } catch (const ExchangeError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with(utf8Path(path) + ":")) << error.what();
  }
}

// Of several problems, the first is the one told, at its line and, where
// gettext knows it, its column.
TEST(PoTest, TellsTheFirstProblemAtItsLineAndColumn) {
  const std::string header =
      "msgid \"\"\nmsgstr \"Language: de\\nContent-Type: text/plain; charset=UTF-8\\n"
      "X-Localization-File: D\\n\"\n\n";
  const struct {
    std::string messages;
    std::string error;
  } cases[] = {
      {"msgctxt \"a\"\nmsgid \"A\"\nmsgstr \"broken\n\nmsgctxt \"b\"\nmsgid \"B\"\nmsgstr \"also\n",
       ":7: end-of-line within string"},
      {"msgctxt \"a\"\nmsgid \"A\"\nmsgstr \"ok\"\nmsgstr \"again\"\n\nmsgctxt \"b\"\nmsgid "
       "\"B\"\nmsgstr \"x\" y\n",
       ":7:7: syntax error"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    const fs::path path = dir.write("broken.po", header + c.messages);
    try {
      poFormat().read(path, header + c.messages);
      ADD_FAILURE() << "read: " << c.messages;
    } catch (const ExchangeError& error) {
      EXPECT_EQ(std::string(error.what()), utf8Path(path) + c.error);
    }
  }
}

TEST(FormatDetectionTest, TellsFormatsByContentAlone) {
  // These inputs are beginnings, not complete documents: the start tag of the root is enough to
  // tell, so recognising a file does not need it to be well-formed to its end.
  EXPECT_EQ(formatOf("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<xliff version=\"1.2\" "
                     "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"),
            &xliff12Format());
  EXPECT_EQ(formatOf("<xliff xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" version=\"2.0\">"),
            &xliff20Format());
  // Without a namespace, the version tells.
  EXPECT_EQ(formatOf("<xliff version=\"1.2\">"), &xliff12Format());
  EXPECT_EQ(formatOf("<xliff version=\"2.0\">"), &xliff20Format());
  // The root alone is not enough: a version that neither format stands for gives a null pointer
  // and not the nearest format.
  EXPECT_EQ(formatOf("<xliff version=\"2.1\">"), nullptr);
  // Attributes apart by any blank XML allows, or by none but the quote.
  const struct {
    // The last row has attributes whose names merely end in "version". The name has to match as a
    // whole, so neither counts and nothing is told.
    const char* root;
    const Format* format;
  } blanks[] = {
      {"<xliff\tversion=\"2.0\"\txmlns=\"urn:oasis:names:tc:xliff:document:2.0\">",
       &xliff20Format()},
      {"<xliff\nxmlns = 'urn:oasis:names:tc:xliff:document:2.0'\r\nversion='2.0'>",
       &xliff20Format()},
      {"<xliff\r\n\tversion=\"1.2\">", &xliff12Format()},
      {"<xliff\rversion=\"2.0\"\rxmlns=\"urn:oasis:names:tc:xliff:document:2.0\">",
       &xliff20Format()},
      {"<xliff xml:version=\"1.2\" myversion=\"2.0\">", nullptr},
  };
  for (const auto& c : blanks) EXPECT_EQ(formatOf(c.root), c.format) << c.root;
  EXPECT_EQ(formatOf("# comment\n\nmsgid \"\"\nmsgstr \"\"\n"), &poFormat());
  EXPECT_EQ(formatOf("msgctxt \"a\"\nmsgid \"b\"\n"), &poFormat());
  // Blank lines before it may have a CR or blanks.
  EXPECT_EQ(formatOf("\r\n# comment\r\n\r\nmsgid \"\"\r\nmsgstr \"\"\r\n"), &poFormat());
  EXPECT_EQ(formatOf(" \t\n\t# comment\n  msgid \"\"\n"), &poFormat());
  // A msgstr cannot open a PO message, so it does not make the text one, while msgid and msgctxt
  // do.
  EXPECT_EQ(formatOf("\r\nmsgstr \"\"\n"), nullptr);
  // The project's own localization files are XML too, but they are not an exchange format and must
  // not be taken for one.
  EXPECT_EQ(formatOf("<Localization><Entries/></Localization>"), nullptr);
  EXPECT_EQ(formatOf("hello"), nullptr);
  EXPECT_EQ(formatOf(""), nullptr);
}

// What may stand before the root is skipped, whatever '>' it holds: the
// declaration, comments, processing instructions, a document type with an
// internal subset. The namespace, where there is one, tells over the
// version; an unknown one tells nothing.
TEST(FormatDetectionTest, TheRootIsFoundPastTheProlog) {
  const std::string v12 = "<xliff version=\"1.2\">";
  const struct {
    const char* what;
    // The UTF-16 text is given with its length because it contains zero bytes, where a plain
    // literal would end: 2 bytes for the mark and 21 characters of 2 bytes make 44. The digits are
    // written as \x32 and \x30, since a digit right after \0 would be read as part of an octal
    // escape.
    std::string bytes;
    // The comment in the first row holds a complete start tag of version 2.0, so a search for
    // "<xliff" would give the wrong format. A comment that is not closed swallows the root, and
    // with another element in front the xliff element is not the root at all; both give null.
    const Format* format;
  } cases[] = {
      {"a comment holding '>' and '<xliff'", "<!-- a > b <xliff version=\"2.0\"> -->\n" + v12,
       &xliff12Format()},
      {"a processing instruction", "<?xml version=\"1.0\"?><?pi a > b?>\r\n" + v12,
       &xliff12Format()},
      {"a document type with an internal subset",
       "<!DOCTYPE xliff [\n<!ENTITY a \"x > y\">\n]>\n" + v12, &xliff12Format()},
      {"a document type without one", "<!DOCTYPE xliff>\t" + v12, &xliff12Format()},
      {"a comment never closed", "<!-- " + v12, nullptr},
      {"another element first", "<x/>" + v12, nullptr},
      {"the namespace over the version",
       "<xliff version=\"2.0\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">",
       &xliff12Format()},
      {"an unknown namespace", "<xliff xmlns=\"urn:example\" version=\"1.2\">", nullptr},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0x\0l\0i\0f\0f\0 \0v\0e\0r\0s\0i\0o\0n\0="
                                        "\0\"\0\x32\0.\0\x30\0\"\0>", 44),
       &xliff20Format()},
  };
  for (const auto& c : cases) EXPECT_EQ(formatOf(c.bytes), c.format) << c.what;
}

// ---------------------------------------------------------------- editor

struct EditCase {
  // Part of the test's name and what PrintTo prints, so unique and without blanks.
  const char* name;
  std::string before;
  // Where `before` has no entry with this Id, the case is about adding one.
  std::string id;
  std::string text;
  // The complete file, compared byte for byte, so a change outside the entry fails as much as a
  // wrong one inside.
  std::string after;
};

void PrintTo(const EditCase& edit, std::ostream* out) {
  *out << edit.name;
}

class EditorTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditorTest, ChangesOnlyTheBytesOfTheText) {
  const EditCase& edit = GetParam();
  // The first argument is the name used in messages; nothing is read from a file of that name. The
  // content comes from the second.
  LocalizeEditor editor("f.localize", edit.before);
  // "S" is the element to create when the Id is not there. For an entry that exists, the element
  // in the file stays, so the argument matters in the cases that add.
  editor.set(edit.id, edit.text, "S");
  EXPECT_EQ(editor.result(), edit.after);
  // A second editor parses the result from scratch. The comparison before shows that the bytes are
  // the expected ones, this one that they mean the text that was set.
  LocalizeEditor again("f.localize", editor.result());
  EXPECT_EQ(again.text(edit.id), edit.text);
}

// In the first case the '>' inside an attribute value must not be taken for the end of the start
// tag. A new text goes out in the old one's manner where it can: "it&apos;s&#10;ok" set to
// "it's\nfine" keeps both references and changes "ok" alone. When entries are added, the line end
// and the indentation come from the neighbours, and "<Entries />" loses just its slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTest,
    testing::Values(
        EditCase{
            "Text", "<L><Entries><S Id=\"a\" x='>'>old</S><S Id=\"b\">b</S></Entries></L>", "a",
            "new & <b>",
            "<L><Entries><S Id=\"a\" x='>'>new &amp; &lt;b&gt;</S><S Id=\"b\">b</S></Entries></L>"},
        EditCase{"CData", "<L><Entries><S Id=\"a\"><![CDATA[<b>x</b>]]><i/></S></Entries></L>", "a",
                 "]]>\r", "<L><Entries><S Id=\"a\">]]&gt;&#13;</S></Entries></L>"},
        EditCase{"CDataBeforeText",
                 "<L><Entries><S Id=\"a\"><![CDATA[<b>x</b>]]> tail</S></Entries></L>", "a",
                 "<i>y</i>", "<L><Entries><S Id=\"a\"><![CDATA[<i>y</i>]]></S></Entries></L>"},
        EditCase{"CDataBeforeTextNoCData",
                 "<L><Entries><S Id=\"a\"><![CDATA[x]]> tail</S></Entries></L>", "a", "]]>",
                 "<L><Entries><S Id=\"a\">]]&gt;</S></Entries></L>"},
        EditCase{"Entities", "<L><Entries><S Id=\"a\">&#8230;&amp;</S></Entries></L>", "a",
                 "\xE2\x80\xA6&", "<L><Entries><S Id=\"a\">&#8230;&amp;</S></Entries></L>"},
        EditCase{"FirstChildElement",
                 "<L><Entries><S Id=\"a\"><g id=\"1\">x</g> y</S></Entries></L>", "a", "z ",
                 "<L><Entries><S Id=\"a\">z </S></Entries></L>"},
        EditCase{"FirstChildComment", "<L><Entries><S Id=\"a\"><!--note--></S></Entries></L>", "a",
                 "t", "<L><Entries><S Id=\"a\">t</S></Entries></L>"},
        // Only the text's bytes change: references, line ends and CDATA
        // stay as the old text wrote them where the new text allows.
        EditCase{"KeepsReferences", "<L><Entries><S Id=\"a\">it&apos;s&#10;ok</S></Entries></L>",
                 "a", "it's\nfine", "<L><Entries><S Id=\"a\">it&apos;s&#10;fine</S></Entries></L>"},
        EditCase{"KeepsShortestReferences",
                 "<L><Entries><S Id=\"a\">a&#9;b&#x41;c</S></Entries></L>", "a", "a\tbAC",
                 "<L><Entries><S Id=\"a\">a&#9;b&#x41;C</S></Entries></L>"},
        EditCase{"KeepsAReferenceToTheLastCodePoint",
                 "<L><Entries><S Id=\"a\">&#x10FFFF;a</S></Entries></L>", "a",
                 "\xF4\x8F\xBF\xBF"
                 "b",
                 "<L><Entries><S Id=\"a\">&#x10FFFF;b</S></Entries></L>"},
        // A reference the library reads as it stands is characters, and
        // its '&' written afresh.
        EditCase{"AnUnknownReferenceIsText", "<L><Entries><S Id=\"a\">a&nbsp;b</S></Entries></L>",
                 "a", "a&nbsp;b!", "<L><Entries><S Id=\"a\">a&amp;nbsp;b!</S></Entries></L>"},
        // Characters added to a run of equal ones are the new ones: the
        // old ones keep their bytes.
        EditCase{"AddedToARunOfEqualCharacters",
                 "<L><Entries><S Id=\"a\">&quot;\"</S></Entries></L>", "a", "\"\"\"",
                 "<L><Entries><S Id=\"a\">&quot;\"\"</S></Entries></L>"},
        EditCase{"KeepsCData", "<L><Entries><S Id=\"a\"><![CDATA[<b>old</b>]]></S></Entries></L>",
                 "a", "<b>new</b> & more",
                 "<L><Entries><S Id=\"a\"><![CDATA[<b>new</b> & more]]></S></Entries></L>"},
        EditCase{"CDataThatCannotStay", "<L><Entries><S Id=\"a\"><![CDATA[<b>]]></S></Entries></L>",
                 "a", "<b>]]>", "<L><Entries><S Id=\"a\">&lt;b&gt;]]&gt;</S></Entries></L>"},
        // A CR in CDATA would read as a line end.
        EditCase{"CDataCannotHoldACr",
                 "<L><Entries><S Id=\"a\"><![CDATA[<b>old</b>]]></S></Entries></L>", "a",
                 "<b>a\rb</b>",
                 "<L><Entries><S Id=\"a\">&lt;b&gt;a&#13;b&lt;/b&gt;</S></Entries></L>"},
        // A '>' kept from the old text must not end "]]" in text: "]]>"
        // may not stand in content.
        EditCase{"KeptGreaterThanAfterBrackets", "<L><Entries><S Id=\"a\">x></S></Entries></L>",
                 "a", "x]]>", "<L><Entries><S Id=\"a\">x]]&gt;</S></Entries></L>"},
        EditCase{"KeptGreaterThanAfterOneBracket", "<L><Entries><S Id=\"a\">x></S></Entries></L>",
                 "a", "x]>", "<L><Entries><S Id=\"a\">x]></S></Entries></L>"},
        EditCase{"LineEndsOfACrLfFile",
                 "<L>\r\n<Entries>\r\n<S Id=\"a\">one\r\ntwo</S>\r\n</Entries>\r\n</L>\r\n", "a",
                 "one\ntwo\nthree\r",
                 "<L>\r\n<Entries>\r\n<S "
                 "Id=\"a\">one\r\ntwo\r\nthree&#13;</S>\r\n</Entries>\r\n</L>\r\n"},
        EditCase{"KeepsACrLfOfAnLfFile",
                 "<L>\n<Entries>\n<S Id=\"a\">one\r\ntwo</S>\n</Entries>\n</L>\n", "a",
                 "one\ntwo\nthree",
                 "<L>\n<Entries>\n<S Id=\"a\">one\r\ntwo\nthree</S>\n</Entries>\n</L>\n"},
        EditCase{"ChangedMiddle",
                 "<L><Entries><S Id=\"a\">&quot;Save&quot; &amp; close</S></Entries></L>", "a",
                 "\"Sichern\" & schließen",
                 "<L><Entries><S Id=\"a\">&quot;Sichern&quot; &amp; schließen</S></Entries></L>"},
        EditCase{"ToEmpty", "<L><Entries><S Id=\"a\">x</S></Entries></L>", "a", "",
                 "<L><Entries><S Id=\"a\"><![CDATA[]]></S></Entries></L>"},
        EditCase{"ControlCharacter", "<L><Entries><S Id=\"a\">x</S></Entries></L>", "a", "\x01\t",
                 "<L><Entries><S Id=\"a\">&#x1;\t</S></Entries></L>"},
        EditCase{"FirstOccurrenceWins",
                 "<L><Entries><S Id=\"a\">1</S><S Id=\"a\">2</S></Entries></L>", "a", "3",
                 "<L><Entries><S Id=\"a\">3</S><S Id=\"a\">2</S></Entries></L>"},
        EditCase{"AddIndentedCrLf",
                 "<L>\r\n\t<Entries>\r\n\t\t<S Id=\"a\">1</S>\r\n\t\t<!-- end "
                 "-->\r\n\t</Entries>\r\n</L>\r\n",
                 "n", "new\n",
                 "<L>\r\n\t<Entries>\r\n\t\t<S Id=\"a\">1</S>\r\n\t\t<S "
                 "Id=\"n\">new\r\n</S>\r\n\t\t<!-- end -->\r\n"
                 "\t</Entries>\r\n</L>\r\n"},
        EditCase{"AddOnOneLine", "<L><Entries><S Id=\"a\">1</S></Entries></L>", "n\"", "2",
                 "<L><Entries><S Id=\"a\">1</S><S Id=\"n&quot;\">2</S></Entries></L>"},
        EditCase{"AddAfterNestedEntry",
                 "<L>\n  <Entries>\n    <S Id=\"a\"><b><b/></b>1</S>\n  </Entries>\n</L>", "n", "2",
                 "<L>\n  <Entries>\n    <S Id=\"a\"><b><b/></b>1</S>\n    <S Id=\"n\">2</S>\n  "
                 "</Entries>\n</L>"},
        EditCase{"AddToEmptyEntries", "<L>\n  <Entries>\n  </Entries>\n</L>\n", "n", "2",
                 "<L>\n  <Entries>\n    <S Id=\"n\">2</S>\n  </Entries>\n</L>\n"},
        EditCase{"AddToSelfClosingEntries", "<L>\n  <Entries />\n</L>\n", "n", "2",
                 "<L>\n  <Entries >\n    <S Id=\"n\">2</S>\n  </Entries>\n</L>\n"}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(EditorTest, LeavesAnUnchangedFileAsItWas) {
  const std::string bytes =
      "<?xml version=\"1.0\"?>\r\n<L><Entries><S Id=\"a\"> x </S></Entries></L>";
  LocalizeEditor editor("f", bytes);
  // Setting the text an entry already has is no edit: it is not counted, and the result is the
  // input, with the CRLF after the declaration and the blanks around the text.
  editor.set("a", " x ", "S");
  EXPECT_EQ(editor.changed(), 0u);
  EXPECT_EQ(editor.result(), bytes);
}

TEST(EditorTest, RefusesToEditFilesInOtherEncodings) {
  // Reading follows the declared encoding, so the byte FC is ü. Writing would put UTF-8 into a
  // Latin-1 file, so the refusal comes from result(), and only once a text really differs: setting
  // the same ü keeps the file usable.
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><L><Entries><S "
      "Id=\"a\">\xFC</S></Entries></L>";
  LocalizeEditor editor("f.localize", latin1);
  EXPECT_EQ(editor.text("a"), "\xC3\xBC");
  editor.set("a", "\xC3\xBC", "S");
  EXPECT_EQ(editor.result(), latin1);  // nothing to change: fine
  editor.set("a", "x", "S");
  EXPECT_THROW(editor.result(), EditError);
  std::string utf16 = std::string("\xFF\xFE", 2);
  for (const char c : std::string("<L><Entries><S Id=\"a\">1</S></Entries></L>")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  // The same rule without a declaration: here the byte-order mark tells the encoding. The text can
  // be read, and the change is refused when the result is asked for.
  LocalizeEditor wide("w.localize", utf16);
  EXPECT_EQ(wide.text("a"), "1");
  wide.set("a", "2", "S");
  EXPECT_THROW(wide.result(), EditError);
}

// A file that is UTF-8 is edited whatever name its declaration gives that
// encoding ("utf-8", "UTF8", none), also after a byte-order mark.
TEST(EditorTest, EditsAFileDeclaredUtf8UnderAnyOfItsNames) {
  for (const std::string prolog :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<?xml version=\"1.0\" encoding='UTF8'?>", "<?xml version=\"1.0\" encoding=\"utf8\"?>",
        "<?xml version=\"1.0\"?>", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF8\"?>", ""}) {
    const std::string bytes = prolog + "\n<L><Entries><S Id=\"a\">\xC3\xBC</S></Entries></L>\n";
    LocalizeEditor editor("f.localize", bytes);
    EXPECT_EQ(editor.text("a"), "\xC3\xBC") << prolog;
    editor.set("a", "\xC3\xA4", "S");
    // The expected bytes come from the input by exchanging the two bytes of ü for those of ä.
    // Whatever the prolog is, including a byte-order mark or nothing at all, it must come out as
    // it went in.
    std::string after = bytes;
    after.replace(after.find("\xC3\xBC"), 2, "\xC3\xA4");
    // Catches the refusal inside the loop so that the failure names the prolog and the remaining
    // ones still run.
    try {
      EXPECT_EQ(editor.result(), after) << prolog;
    } catch (const EditError& error) {
      ADD_FAILURE() << prolog << ": " << error.what();
    }
  }
}

TEST(EditorTest, RefusesTextsNoFileCanCarry) {
  // These texts are refused by set itself, unlike a foreign encoding, which shows at result(). The
  // NUL is built with an explicit length because a plain "\0" would be the empty text, which is
  // allowed. The constructor throws for a file without Entries and for one that is not
  // well-formed.
  LocalizeEditor editor("f", "<L><Entries><S Id=\"a\">1</S></Entries></L>");
  EXPECT_THROW(editor.set("a", std::string("\0", 1), "S"), EditError);
  EXPECT_THROW(editor.set("a", "\xFF", "S"), EditError);
  EXPECT_THROW(LocalizeEditor("f", "<L><S/></L>"), EditError);
  EXPECT_THROW(LocalizeEditor("f", "<L><Entries>"), EditError);
}

// What an entry element holds so that the library reads the text back
// exactly: markup characters escaped, a CR and what XML 1.0 has no place
// for as references, the empty text as an empty CDATA section (an entry
// without content is skipped).
TEST(EditorTest, EntryContentIsWhatReadsBackAsTheText) {
  // A raw CR would be read back as a line end, so it becomes &#13; while the line feed after it
  // stays. Quotes need no escaping in element content. U+FFFE goes out as a reference although its
  // UTF-8 bytes are in order, because XML 1.0 has no such character.
  const struct {
    std::string text;
    std::string content;
  } cases[] = {
      {"", "<![CDATA[]]>"},
      {"a & <b> \"c\" 'd'", "a &amp; &lt;b&gt; \"c\" 'd'"},
      {"line\r\nend", "line&#13;\nend"},
      {"\x01\t\x1F", "&#x1;\t&#x1F;"},
      {"\xEF\xBF\xBE", "&#xFFFE;"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entryContent(c.text), c.content) << c.text;
    const std::string file =
        "<L><Entries><S Id=\"a\">" + entryContent(c.text) + "</S></Entries></L>";
    EXPECT_EQ(LocalizeEditor("f", file).text("a"), c.text) << file;
  }
  EXPECT_THROW(entryContent(std::string("a\0b", 3)), EditError);
  EXPECT_THROW(entryContent("a\xFF"), EditError);
}

TEST(EditorTest, MakesANewFileLikeItsReference) {
  const std::string reference =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- header -->\n<Localization xmlns:x=\"u\">\n"
      "  <Entries>\n    <!-- group -->\n    <String Id=\"a\">A</String>\n    <String "
      "Id=\"b\">B</String>\n"
      "  </Entries>\n</Localization>\n";
  // Takes over the declaration, the root element with its namespace and the layout of the
  // reference, but none of its entries or comments. The first entry that is set then gets the
  // reference's indentation.
  LocalizeEditor editor = LocalizeEditor::emptyLike("de.localize", reference);
  EXPECT_EQ(editor.text("a"), std::nullopt);
  editor.set("b", "Be", "String");
  // No comment of the reference comes along: they speak its language.
  EXPECT_EQ(editor.result(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization xmlns:x=\"u\">\n"
            "  <Entries>\n    <String Id=\"b\">Be</String>\n  </Entries>\n</Localization>\n");
}

// ---------------------------------------------------------------- commands

constexpr std::string_view kReference =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Localization>\n"
    "  <Entries>\n"
    "    <String Id=\"Ok\">OK</String>\n"
    "    <String Id=\"Cancel\">Cancel</String>\n"
    "    <Plural Id=\"Files#one\" quantity=\"one\">%d file</Plural>\n"
    "    <Plural Id=\"Files#other\" quantity=\"other\">%d files</Plural>\n"
    "  </Entries>\n"
    "</Localization>\n";

// Holds what an import must leave alone: CRLF line ends, tabs, comments, an attribute and an entry
// that the reference lacks. The plural forms are missing, so a translation for them is an
// addition, while one for Ok or Cancel is a change. The layout differs from the reference on
// purpose of the comparison: text copied from there would show.
constexpr std::string_view kGerman =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!-- Translators: A. Person -->\r\n"
    "<Localization>\r\n"
    "\t<Entries>\r\n"
    "\t\t<String Id=\"Ok\" note=\"kept\">OK</String>\r\n"
    "\t\t<!-- kept -->\r\n"
    "\t\t<String Id=\"Cancel\">Abbrechen</String>\r\n"
    "\t\t<String Id=\"Extra\">only here</String>\r\n"
    "\t</Entries>\r\n"
    "</Localization>\r\n";

// There is no German counterpart of this file, so importing a translation for it has to create
// one. Its entries are called Item and it opens with a comment, and both matter for what the new
// file looks like.
constexpr std::string_view kMenu =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- menu -->\n<Localization>\n  <Entries>\n"
    "    <Item Id=\"Open\">Open</Item>\n    <Item Id=\"Quit\">Quit</Item>\n  "
    "</Entries>\n</Localization>\n";

// Every test starts from an `en` folder with two files and a `de` folder with one. An export has
// six units, which the tests address by index: Ok, Cancel, Files#one and Files#other of Dialogs (0
// to 3), then Open and Quit of sub/Menu (4 and 5). Changing the reference texts or their order
// moves these numbers.
class CommandTest : public testing::Test {
 protected:
  CommandTest() {
    root.write("en/Dialogs.localize", kReference);
    root.write("en/sub/Menu.localize", kMenu);
    root.write("de/Dialogs.localize", kGerman);
  }

  // Exports de against en in `format` and returns what was written.
  Catalog exported(const std::string& format) {
    // The members are, in order, the root, the reference language, the target language, the format
    // and the output.
    ExportOptions options{root.path(), "en", "de", formatNamed(format),
                          scratch.path() / ("export." + format)};
    // PO writes one file per localization file, so its output is a folder and not a file.
    if (format == "po") options.output = scratch.path() / "po";
    std::ostringstream out, err;
    EXPECT_EQ(runExport(options, out, err), 0) << err.str();
    // The units come from reading the written files again, not from the exporter, so a test sees
    // what a translator's tool would get.
    return readDocuments(*formatNamed(format), exportedPaths(format));
  }

  // The list for PO is written out and not searched for. It fits as long as the reference has
  // exactly Dialogs and sub/Menu, and it puts Dialogs first, which the unit indexes rely on.
  std::vector<fs::path> exportedPaths(const std::string& format) {
    if (format != "po") return {scratch.path() / ("export." + format)};
    return {scratch.path() / "po/Dialogs.po", scratch.path() / "po/sub/Menu.po"};
  }

  // Root, language and files are set here and replace what the caller put there; the remaining
  // options, such as dryRun, acceptStale, reference and beforeRename, pass through. A null pointer
  // means the caller does not want that stream. The options are taken by value, so the caller's
  // copy stays as it was.
  int import(const std::vector<fs::path>& files, std::string* output = nullptr,
             std::string* errors = nullptr, ImportOptions options = {}) {
    options.root = root.path();
    options.language = "de";
    options.files = files;
    std::ostringstream out, err;
    const int status = importReporting(options, out, err);
    if (output != nullptr) *output = out.str();
    if (errors != nullptr) *errors = err.str();
    return status;
  }

  // Two folders, because tests compare tree(root) before and after: exchange files written below
  // `root` would count as changes.
  test::TempDir root;
  test::TempDir scratch;
};

// translatable="false", translate="no" and a {Locked} comment: nothing for
// translators.
TEST_F(CommandTest, ExportLeavesOutEntriesNotToBeTranslated) {
  // Replaces the menu with one ordinary entry and one for each way to mark an entry as not for
  // translation. The file stays in the reference, so PO still writes the two documents that
  // exportedPaths names.
  root.write("en/sub/Menu.localize",
             "<L><Entries>\n<I Id=\"Open\">Open</I>\n<I Id=\"App\" translatable=\"false\">Orv</I>\n"
             "<I Id=\"Key\" translate=\"no\">Ctrl</I>\n"
             "<I Id=\"Plus\" comment=\"{Locked}The key\">+</I>\n</Entries></L>\n");
  for (const std::string format : {"xliff", "po"}) {
    std::vector<std::string> ids;
    for (const TranslationUnit& unit : exported(format).units) {
      if (unit.file == "sub/Menu") ids.push_back(unit.id);
    }
    EXPECT_EQ(ids, std::vector<std::string>{"Open"}) << format;
  }
}

// A reference with nothing to send is an error, not an empty exchange file:
// no entries at all, or only entries not to be translated.
TEST_F(CommandTest, ExportOfAReferenceWithoutUnitsIsAnError) {
  for (const char* entries : {"", "<S Id=\"App\" translatable=\"false\">Orv</S>"}) {
    // The whole folder goes, because the menu's entries would otherwise give the export something
    // to send.
    fs::remove_all(root.path() / "en");
    root.write("en/Dialogs.localize", std::string("<L><Entries>") + entries + "</Entries></L>\n");
    // Without an output the document would go to standard output; the check that `out` is empty
    // then shows that not even an empty document was begun.
    ExportOptions options{root.path(), "en", "de", &xliff12Format(), std::nullopt};
    std::ostringstream out, err;
    EXPECT_EQ(runReportingErrors([&] { return runExport(options, out, err); }, err), 2) << entries;
    EXPECT_NE(err.str().find("orv-localize: the reference has no entries: "), std::string::npos)
        << err.str();
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(CommandTest, AnUnmodifiedExportChangesNoByte) {
  for (const std::string format : {"xliff", "xliff2", "po"}) {
    // The snapshot covers the whole root, so it also shows that no German menu file and no records
    // file appeared for an import that had nothing new.
    const auto before = tree(root.path());
    const Catalog catalog = exported(format);
    ASSERT_EQ(catalog.units.size(), 6u);
    EXPECT_EQ(catalog.units[1].target, "Abbrechen");
    // The German file lacks this form, so the unit goes out without a target, and importing it
    // unchanged must not add an entry.
    EXPECT_EQ(catalog.units[2].target, std::nullopt);
    std::string output;
    EXPECT_EQ(import(exportedPaths(format), &output), 0) << format;
    EXPECT_EQ(tree(root.path()), before) << format;
    EXPECT_NE(output.find("Dialogs.localize: 0 changed, 0 added, 0 stale"), std::string::npos)
        << output;
  }
}

TEST_F(CommandTest, WritesChangedAndAddedTextsAndNothingElse) {
  for (const std::string format : {"xliff", "xliff2", "po"}) {
    // The formats share one root, so the German file is put back and the created menu removed
    // before the next round. Otherwise the second format would find its changes already made and
    // count none.
    root.write("de/Dialogs.localize", kGerman);
    fs::remove_all(root.path() / "de/sub");
    Catalog catalog = exported(format);
    // One change, one addition to an existing file and one new file. The text has characters that
    // need escaping and a CR, which the German file must hold as a reference because its line ends
    // are CRLF.
    catalog.units[1].target = "Abbrechen & <Zurück>\r";
    catalog.units[2].target = "%d Datei";
    catalog.units[5].target = "Beenden";
    test::TempDir edited;
    const std::vector<fs::path> paths = writeDocuments(*formatNamed(format), catalog, edited);
    std::string output;
    ASSERT_EQ(import(paths, &output), 0) << format;
    EXPECT_EQ(test::readBytes(root.path() / "de/Dialogs.localize"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<!-- Translators: A. Person -->\r\n"
              "<Localization>\r\n"
              "\t<Entries>\r\n"
              "\t\t<String Id=\"Ok\" note=\"kept\">OK</String>\r\n"
              "\t\t<!-- kept -->\r\n"
              "\t\t<String Id=\"Cancel\">Abbrechen &amp; &lt;Zurück&gt;&#13;</String>\r\n"
              "\t\t<String Id=\"Extra\">only here</String>\r\n"
              // The element as the reference has it: its name and attributes.
              "\t\t<Plural Id=\"Files#one\" quantity=\"one\">%d Datei</Plural>\r\n"
              "\t</Entries>\r\n"
              "</Localization>\r\n")
        << format;
    // The file is modelled on the reference, without its comment. Open has no translation and is
    // left out; it is not filled with the English text.
    EXPECT_EQ(test::readBytes(root.path() / "de/sub/Menu.localize"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
              "    <Item Id=\"Quit\">Beenden</Item>\n  </Entries>\n</Localization>\n")
        << format;
    // The library reads back the very text that was set, CR included, so the escaped bytes above
    // are not just expected but also right.
    EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Cancel"), "Abbrechen & <Zurück>\r");
    EXPECT_NE(output.find("Dialogs.localize: 1 changed, 1 added, 0 stale"), std::string::npos)
        << output;
  }
}

// An Id is an entry of one file: the same Id in two files is two units,
// and each comes into its own file.
TEST_F(CommandTest, TheSameIdInTwoFilesIsTwoUnits) {
  // Now Ok exists in both files. The translation is made from the file name, so a unit that lands
  // in the wrong file shows in its text.
  root.write("en/sub/Menu.localize", "<L><Entries>\n<I Id=\"Ok\">OK</I>\n</Entries></L>\n");
  for (const std::string format : {"xliff", "xliff2", "po"}) {
    Catalog catalog = exported(format);
    for (TranslationUnit& unit : catalog.units) {
      if (unit.id == "Ok") unit.target = "Gut in " + unit.file;
    }
    test::TempDir edited;
    std::string output, errors;
    ASSERT_EQ(import(writeDocuments(*formatNamed(format), catalog, edited), &output, &errors), 0)
        << format << ": " << errors;
    EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Ok"), "Gut in Dialogs") << format;
    EXPECT_EQ(table(root.path() / "de/sub/Menu.localize").at("Ok"), "Gut in sub/Menu") << format;
  }
}

// The records line says that the records changed: importing the same file
// again changes no record and says none.
TEST_F(CommandTest, SaysRecordsOnlyWhereTheyChange) {
  Catalog catalog = exported("xliff");
  catalog.units[1].target = "Nein";
  test::TempDir edited;
  const std::vector<fs::path> paths = writeDocuments(xliff12Format(), catalog, edited);
  std::string first, second;
  ASSERT_EQ(import(paths, &first), 0);
  // One text changed, so one record is written, although other units in the file have translations
  // too.
  EXPECT_NE(first.find("translated-from.tsv: 1 recorded\n"), std::string::npos) << first;
  const auto before = tree(root.path());
  // The second import finds the text already there. Status 0 and an unchanged tree show that
  // repeating an import does no harm and leaves the records' bytes as they are.
  ASSERT_EQ(import(paths, &second), 0);
  EXPECT_EQ(second.find("translated-from.tsv"), std::string::npos) << second;
  EXPECT_EQ(tree(root.path()), before);
}

// Languages match whatever the case and '-' or '_': a language named so
// goes to the folder the language has, never to a second one.
TEST_F(CommandTest, ALanguageNamedOtherwiseGoesToItsFolder) {
  // The languages are given in capitals while the folders are `en` and `de`. The German text in
  // the units shows that the folder was found; a failed match would look like a language without
  // translations.
  ExportOptions exportOptions{root.path(), "EN", "DE", &xliff12Format(), scratch.path() / "de.xlf"};
  std::ostringstream out, err;
  ASSERT_EQ(runExport(exportOptions, out, err), 0);
  Catalog catalog =
      xliff12Format().read(*exportOptions.output, test::readBytes(*exportOptions.output));
  ASSERT_EQ(catalog.units.size(), 6u);
  EXPECT_EQ(catalog.units[1].target, "Abbrechen");  // de's text, read from de/
  catalog.units[1].target = "Nein";
  test::TempDir edited;
  ImportOptions options;
  options.root = root.path();
  options.language = "De";
  options.reference = "en";
  options.files = writeDocuments(xliff12Format(), catalog, edited);
  ASSERT_EQ(runImport(options, out, err), 0) << err.str();
  EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Cancel"), "Nein");
  EXPECT_FALSE(fs::exists(root.path() / "De"));
  EXPECT_FALSE(fs::exists(root.path() / "DE"));

  // With `de`, `De` and `dE` side by side, "DE" fits all of them. Importing must refuse, since
  // picking one could write into the wrong folder.
  fs::create_directories(root.path() / "De");
  fs::create_directories(root.path() / "dE");
  options.language = "DE";
  EXPECT_EQ(importReporting(options, out, err), 2);
  EXPECT_NE(err.str().find("has several folders"), std::string::npos) << err.str();
}

// The reference is --reference, else the one the first file names; every
// file that names one must name that one (case and '-' / '_' aside).
TEST_F(CommandTest, EveryFileIsForTheReferenceGivenOrTheFirstFilesOne) {
  Catalog catalog = exported("xliff");
  // The units are divided over two catalogs with the same languages, so that each of the two files
  // names a reference of its own and the second can disagree.
  Catalog dialogs{catalog.sourceLanguage, catalog.targetLanguage, {}};
  Catalog menu = dialogs;
  for (TranslationUnit& unit : catalog.units) {
    unit.target = "Neu";
    (unit.file == "Dialogs" ? dialogs : menu).units.push_back(unit);
  }
  // Without --reference the first file decides, so the second is the one at fault. With
  // --reference "fr" the first file already disagrees, and it is named even though the second
  // would fit.
  const struct {
    std::optional<std::string> reference;  // --reference
    std::string menuReference;             // the reference the second file names
    const char* error;                     // none: imported
  } cases[] = {
      {std::nullopt, "en", nullptr},
      {std::nullopt, "EN", nullptr},
      {"En", "en", nullptr},
      {std::nullopt, "fr", "menu.xlf: the file's reference language is \"fr\", not \"en\""},
      {"fr", "fr", "dialogs.xlf: the file's reference language is \"en\", not \"fr\""},
  };
  for (const auto& c : cases) {
    // Restores the German files, since the rows that succeed write into them and the rows that
    // fail compare the tree.
    root.write("de/Dialogs.localize", kGerman);
    fs::remove_all(root.path() / "de/sub");
    menu.sourceLanguage = c.menuReference;
    const fs::path first =
        scratch.write("dialogs.xlf", xliff12Format().write(dialogs).front().bytes());
    const fs::path second = scratch.write("menu.xlf", xliff12Format().write(menu).front().bytes());
    const auto before = tree(root.path());
    ImportOptions options;
    options.reference = c.reference;
    std::string errors;
    const int status = import({first, second}, nullptr, &errors, options);
    if (c.error == nullptr) {
      EXPECT_EQ(status, 0) << c.menuReference << ": " << errors;
      EXPECT_EQ(table(root.path() / "de/sub/Menu.localize").at("Quit"), "Neu");
    } else {
      EXPECT_EQ(status, 2) << c.menuReference;
      EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
      // The first file was in order, yet none of its units may have been written: all files are
      // checked before the first write.
      EXPECT_EQ(tree(root.path()), before);
    }
  }
}

TEST_F(CommandTest, SkipsAndReportsStaleUnitsUnlessAccepted) {
  // The export is taken first and the reference changed afterwards, which is what makes the unit
  // stale: it was translated from "Cancel", and the reference now says "Cancel!".
  Catalog catalog = exported("xliff");
  catalog.units[0].target = "Jawohl";
  catalog.units[1].target = "Abbruch";
  test::TempDir edited;
  const std::vector<fs::path> paths = writeDocuments(xliff12Format(), catalog, edited);
  std::string reference(kReference);
  // The angle brackets keep the search from finding the Id of the same name. The pattern has 8
  // characters.
  reference.replace(reference.find(">Cancel<"), 8, ">Cancel!<");
  root.write("en/Dialogs.localize", reference);
  std::string output, errors;
  // Status 1 stands between success and refusal: the stale unit is left out with a warning, while
  // the unit for Ok is written. An error would give 2 and write nothing.
  EXPECT_EQ(import(paths, &output, &errors), 1);
  EXPECT_NE(errors.find("warning: Id \"Cancel\" is stale"), std::string::npos) << errors;
  EXPECT_NE(output.find("Dialogs.localize: 1 changed, 0 added, 1 stale"), std::string::npos)
      << output;
  EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Cancel"), "Abbrechen");
  EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Ok"), "Jawohl");
  ImportOptions accept;
  accept.acceptStale = true;
  // The same files once more, now with the stale unit accepted: its text is written, and nothing
  // is left to warn about.
  EXPECT_EQ(import(paths, nullptr, nullptr, accept), 0);
  EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Cancel"), "Abbruch");
}

TEST_F(CommandTest, DryRunTellsAndWritesNothing) {
  Catalog catalog = exported("po");
  // One change to an entry the German file has and one addition of a form it lacks. With Cancel
  // these are three units of Dialogs with a target, which is the "3 translated" expected below.
  catalog.units[0].target = "Gut";
  catalog.units[3].target = "%d Dateien";
  test::TempDir edited;
  const auto before = tree(root.path());
  ImportOptions options;
  options.dryRun = true;
  std::string output;
  EXPECT_EQ(import(writeDocuments(poFormat(), catalog, edited), &output, nullptr, options), 0);
  EXPECT_EQ(tree(root.path()), before);
  EXPECT_NE(output.find("Dialogs.localize: 1 changed, 1 added, 0 stale, 3 translated\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("dry run: nothing written"), std::string::npos) << output;
}

TEST_F(CommandTest, SkipsFuzzyPoMessages) {
  exported("po");
  std::string po = test::readBytes(scratch.path() / "po/Dialogs.po");
  po.replace(po.find("msgstr \"Abbrechen\""), 18, "msgstr \"Nicht sicher\"");
  po.replace(po.find("#: Dialogs.localize:5"), 21, "#: Dialogs.localize:5\n#, fuzzy");
  const fs::path path = scratch.write("fuzzy.po", po);
  std::string output;
  // A skipped fuzzy message is counted but is no failure: the status stays 0, where a stale unit
  // gives 1.
  EXPECT_EQ(import({path}, &output), 0);
  EXPECT_EQ(table(root.path() / "de/Dialogs.localize").at("Cancel"), "Abbrechen");
  EXPECT_NE(output.find("1 fuzzy (skipped)"), std::string::npos) << output;
}

// An original names its localization file with the extension or without
// it, as tools that drop it write; any other ending is part of the name.
TEST_F(CommandTest, AnOriginalNamesItsFileWithOrWithoutTheExtension) {
  Catalog catalog = exported("xliff");
  for (TranslationUnit& unit : catalog.units) {
    if (unit.id == "Quit") unit.target = "Beenden";
  }
  const std::string bytes = xliff12Format().write(catalog).front().bytes();
  // One extension is taken off, not more: "sub/Menu.localize.localize" names the file
  // "sub/Menu.localize", which is not there. "sub/Menu.xml" keeps its ending and is looked up
  // under that name.
  const struct {
    const char* original;
    const char* error;  // none: imported into de/sub/Menu.localize
  } cases[] = {
      {"sub/Menu.localize", nullptr},
      {"sub/Menu", nullptr},
      {"sub/Menu.xml", "a unit for the file \"sub/Menu.xml\", which the reference does not have"},
      {"sub/Menu.localize.localize",
       "a unit for the file \"sub/Menu.localize\", which the reference does not have"},
  };
  for (const auto& c : cases) {
    // Starts each row without a German menu, so finding the text afterwards proves that this row
    // wrote it.
    fs::remove_all(root.path() / "de/sub");
    std::string edited = bytes;
    const std::string from = "original=\"sub/Menu.localize\"";
    edited.replace(edited.find(from), from.size(), std::string("original=\"") + c.original + "\"");
    std::string errors;
    const int status = import({scratch.write("menu.xlf", edited)}, nullptr, &errors);
    if (c.error == nullptr) {
      EXPECT_EQ(status, 0) << c.original << ": " << errors;
      EXPECT_EQ(table(root.path() / "de/sub/Menu.localize").at("Quit"), "Beenden") << c.original;
    } else {
      EXPECT_EQ(status, 2) << c.original;
      EXPECT_NE(errors.find(c.error), std::string::npos) << c.original << ": " << errors;
    }
  }
}

// Two spellings of one file name are one file: a unit in each for the same
// Id is a second unit, not two edits of which the last silently wins.
TEST_F(CommandTest, TwoSpellingsOfAFileNameAreOneFile) {
  exported("po");
  const std::string po = test::readBytes(scratch.path() / "po/Dialogs.po");
  std::string second = po;
  // "./Dialogs" and "Dialogs" lead to the same file. Compared as plain strings they would count as
  // two, and the duplicate would go unnoticed.
  second.replace(second.find("X-Localization-File: Dialogs"), 28, "X-Localization-File: ./Dialogs");
  second.replace(second.find("msgid \"OK\"\nmsgstr \"OK\""), 23, "msgid \"OK\"\nmsgstr \"Gut\"");
  const fs::path a = scratch.write("a.po", po);
  const fs::path b = scratch.write("b.po", second);
  const auto before = tree(root.path());
  std::string errors;
  EXPECT_EQ(import({a, b}, nullptr, &errors), 2);
  EXPECT_NE(errors.find("b.po:16: a second unit for Id \"Ok\" of Dialogs"), std::string::npos)
      << errors;
  EXPECT_EQ(tree(root.path()), before);
}

TEST_F(CommandTest, AFailureBeforeTheRenameLeavesEveryFileAsItWas) {
  Catalog catalog = exported("xliff2");
  // One unit changes a file that exists and the other needs a new one, so the failure is met with
  // both kinds of write pending.
  catalog.units[1].target = "Nein";
  catalog.units[5].target = "Ende";
  test::TempDir edited;
  const auto before = tree(root.path());
  ImportOptions options;
  // The hook runs before files are renamed into place, which is the last moment at which an import
  // can still be given up without a trace.
  options.beforeRename = [] { throw std::runtime_error("injected"); };
  std::string errors;
  EXPECT_EQ(import(writeDocuments(xliff20Format(), catalog, edited), nullptr, &errors, options), 2);
  EXPECT_EQ(errors, "orv-localize: injected\n");
  auto after = tree(root.path());
  EXPECT_EQ(after, before);  // no temporary file left either
}

// The counts say what was written: none are printed when the write fails.
TEST_F(CommandTest, AFailedWritePrintsNoCounts) {
  Catalog catalog = exported("xliff2");
  catalog.units[1].target = "Nein";
  test::TempDir edited;
  ImportOptions options;
  options.root = root.path();
  options.language = "de";
  options.files = writeDocuments(xliff20Format(), catalog, edited);
  // Stands in for a full disk. runImport is called directly here, so the exception reaches the
  // test and `out` holds just what was printed before it.
  options.beforeRename = [] {
    throw std::system_error(ENOSPC, std::generic_category(), "injected");
  };
  std::ostringstream out, err;
  EXPECT_THROW(runImport(options, out, err), std::system_error);
  EXPECT_EQ(out.str(), "");
}

struct BadInput {
  const char* name;
  // With a format, the input is an export of the fixture with one text replaced; with "", `bytes`
  // is the whole input and `with` is not used.
  std::string format;  // "" for bytes as they are
  std::string bytes;   // the exchange file, or a replacement in the export
  // What is put in place of `bytes`, at each place where it occurs; "" removes it.
  std::string with;
  std::string message;  // expected in the error
};

void PrintTo(const BadInput& bad, std::ostream* out) {
  *out << bad.name;
}

// Combines the folders and helpers of CommandTest with a parameter, which is why it derives from
// WithParamInterface and not from TestWithParam: that would bring in testing::Test a second time.
class BadInputTest : public CommandTest, public testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsAnErrorWithItsPlaceAndWritesNothing) {
  const BadInput& bad = GetParam();
  std::string bytes = bad.bytes;
  if (!bad.format.empty()) {
    Catalog catalog = exported(bad.format);
    // A valid change that would be written if the bad part were overlooked. The word also marks
    // the spot that many cases replace.
    catalog.units[1].target = "changed";  // a change that must not be written
    test::TempDir edited;
    bytes = test::readBytes(writeDocuments(*formatNamed(bad.format), catalog, edited).front());
    std::size_t at = bytes.find(bad.bytes);
    // A pattern that no longer occurs fails here, with the document shown. Without this check the
    // case would import a sound file.
    ASSERT_NE(at, std::string::npos) << bytes;
    // The search goes on after the inserted text. Several replacements contain their own pattern,
    // such as a second <source> after "</source>", and would otherwise be found again without end.
    for (; at != std::string::npos; at = bytes.find(bad.bytes, at + bad.with.size())) {
      bytes.replace(at, bad.bytes.size(), bad.with);
    }
  }
  const fs::path path = scratch.write("input", bytes);
  const auto before = tree(root.path());
  std::string errors;
  // Status 2, a message with the place, the words "nothing written" and an unchanged tree belong
  // together: a bad spot in the file stops the import of its good units as well.
  EXPECT_EQ(import({path}, nullptr, &errors), 2);
  EXPECT_NE(errors.find(bad.message), std::string::npos) << errors;
  EXPECT_NE(errors.find("nothing written"), std::string::npos) << errors;
  EXPECT_EQ(tree(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        BadInput{"NeitherFormat", "", "Id,Text\nOk,Gut\n", "",
                 "input:1: neither XLIFF 1.2, XLIFF 2.0 nor PO"},
        BadInput{"BrokenXliff", "xliff", "changed</target>", "changed</source>", "input:15:"},
        BadInput{"BrokenPo", "po", "msgstr \"changed\"", "msgstr \"changed", "input:24:"},
        // Columns count characters, as check's do: 51, not the 55th byte.
        BadInput{"ColumnsCountCharacters", "",
                 "<?xml version=\"1.0\"?>\n"
                 "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
                 "<file original=\"Dialogs.localize\" source-language=\"en\" "
                 "target-language=\"de\" datatype=\"plaintext\"><body>\n"
                 "<trans-unit id=\"\xC3\xA9\"><source>\xC3\xA9\xC3\xA9\xC3\xA9</source>"
                 "<target>x</targt></trans-unit>\n</body></file></xliff>\n",
                 // libxml2 points just past the end tag: 57 characters, 60 bytes.
                 "", "input:4:57: not well-formed XML"},
        BadInput{"UnknownFile", "xliff", "original=\"sub/Menu.localize\"",
                 "original=\"Nope.localize\"",
                 "a unit for the file \"Nope\", which the reference does not have"},
        BadInput{"UnknownId", "xliff2", "name=\"Cancel\"", "name=\"Gone\"",
                 "input:13: Id \"Gone\" is not in the reference's"},
        BadInput{"OtherLanguage", "xliff", "target-language=\"de\"", "target-language=\"fr\"",
                 "the file is for the language \"fr\", not \"de\""},
        BadInput{"OtherReference", "xliff2", "srcLang=\"en\"", "srcLang=\"fr\"",
                 "fr/Dialogs.localize"},
        BadInput{"InlineMarkup", "xliff2", ">changed<", "><ph id=\"1\"/><",
                 "holds the inline element <ph>, which a localization text cannot carry"},
        BadInput{"BadCodePoint", "xliff2", ">changed<", "><cp hex=\"D800\"/><",
                 "<cp> has no valid hex code point"},
        BadInput{
            "PoPlural", "po", "msgid \"Cancel\"\nmsgstr \"changed\"",
            "msgid \"Cancel\"\nmsgid_plural \"Cancels\"\nmsgstr[0] \"changed\"\nmsgstr[1] \"x\"",
            "Id \"Cancel#one\" is not in the reference's"},
        BadInput{"PoWithoutContext", "po", "msgctxt \"Cancel\"\n", "",
                 "the message has no msgctxt"},
        BadInput{"PoEmptyContext", "po", "msgctxt \"Cancel\"", "msgctxt \"\"",
                 "input:21: the message has no msgctxt, which holds the Id"},
        // The header must say what the texts are: UTF-8, and the language.
        BadInput{"PoWithoutCharset", "po", "; charset=UTF-8", "",
                 "input:1: the header's charset is not UTF-8: \"text/plain\""},
        BadInput{"PoOtherCharset", "po", "charset=UTF-8", "charset=ISO-8859-1",
                 "input:1: the header's charset is not UTF-8: \"text/plain; charset=ISO-8859-1\""},
        BadInput{"PoWithoutLanguage", "po", "\"Language: de\\n\"\n", "",
                 "input:1: the header has no Language"},
        BadInput{"TwiceTheSameId", "xliff", "resname=\"Cancel\"", "resname=\"Ok\"",
                 "a second unit for Id \"Ok\" of Dialogs"},
        // A file name from the exchange file reaches no file outside the
        // language's folder: "../en/sub/Menu" would be the reference itself.
        BadInput{"FileOutsideTheFolder", "xliff", "original=\"sub/Menu.localize\"",
                 "original=\"../en/sub/Menu.localize\"",
                 "the file name \"../en/sub/Menu\" is not a path inside the language's folder"},
        BadInput{"ReferenceOutsideTheRoot", "xliff2", "srcLang=\"en\"", "srcLang=\"../en\"",
                 "the reference language \"../en\" is not the name of one folder"},
        BadInput{"FileWithoutOriginal", "xliff", " original=\"sub/Menu.localize\"", "",
                 "<file> has no original"},
        BadInput{"FileWithoutOriginal2", "xliff2", " original=\"sub/Menu.localize\"", "",
                 "<file> has no original"},
        BadInput{"AbsoluteFile", "xliff2", "original=\"sub/Menu.localize\"",
                 "original=\"/elsewhere/Menu.localize\"",
                 "the file name \"/elsewhere/Menu\" is not a path inside the language's folder"},
        BadInput{"NulReference12", "xliff", ">changed<", ">abc&#0;def<", "input:15:"},
        BadInput{"WrappingHexReference12", "xliff", ">changed<", ">&#x100000041;<", "input:15:"},
        BadInput{"WrappingDecimalReference12", "xliff", ">changed<", ">&#4294967361;<",
                 "input:15:"},
        BadInput{"UndeclaredEntity12", "xliff", ">changed<", ">&app;<", "Entity 'app' not defined"},
        BadInput{"ControlReference12", "xliff", ">changed<", ">&#x1;<", "input:15:"},
        BadInput{"NoCharacterReference12", "xliff", ">changed<", ">&#xFFFE;<", "input:15:"},
        BadInput{"RawControlByte12", "xliff", ">changed<",
                 ">a\x01"
                 "b<",
                 "input:15:"},
        BadInput{"BareAmpersand12", "xliff", ">changed<", ">a & b<", "input:15:"},
        BadInput{"LessThanInAttribute12", "xliff", "resname=\"Cancel\"", "resname=\"Cancel<x\"",
                 "not well-formed XML: Unescaped '<' not allowed in attributes values"},
        BadInput{"TextAfterTheRoot12", "xliff", "</xliff>\n", "</xliff>\ntext\n",
                 "Extra content at the end of the document"},
        BadInput{"SecondRoot12", "xliff", "</xliff>\n",
                 "</xliff>\n<xliff version=\"2.0\"><file original=\"Dialogs.localize\"/></xliff>\n",
                 "Extra content at the end of the document"},
        BadInput{"RepeatedAttribute12", "xliff", "resname=\"Cancel\"",
                 "resname=\"Cancel\" resname=\"Cancel\"", "redefined"},
        BadInput{"SecondSource12", "xliff", "</source>", "</source><source>other</source>",
                 "a second <source> in the unit of Id \"Ok\""},
        BadInput{"SecondSource20", "xliff2", "</source>", "</source><source>other</source>",
                 "a second <source> in the unit of Id \"Ok\""},
        BadInput{"SecondTarget12", "xliff", "changed</target>",
                 "changed</target><target>other</target>", "input:15: a second <target>"},
        BadInput{
            "InternalSubset12", "xliff", "?>\n<xliff",
            "?>\n<!DOCTYPE xliff [<!ENTITY app \"x\">]>\n<xliff",
            "input:2:17: not well-formed XML: a document type declaration with an internal subset"},
        BadInput{"NulReference20", "xliff2", ">changed<", ">abc&#0;def<", "input:19:"},
        BadInput{"WrappingHexReference20", "xliff2", ">changed<", ">&#x100000041;<", "input:19:"},
        BadInput{"WrappingDecimalReference20", "xliff2", ">changed<", ">&#4294967361;<",
                 "input:19:"},
        BadInput{"UndeclaredEntity20", "xliff2", ">changed<", ">&app;<",
                 "Entity 'app' not defined"},
        BadInput{"ControlReference20", "xliff2", ">changed<", ">&#x1;<", "input:19:"},
        BadInput{"NoCharacterReference20", "xliff2", ">changed<", ">&#xFFFE;<", "input:19:"},
        BadInput{"RawControlByte20", "xliff2", ">changed<",
                 ">a\x01"
                 "b<",
                 "input:19:"},
        BadInput{"BareAmpersand20", "xliff2", ">changed<", ">a & b<", "input:19:"},
        BadInput{"LessThanInAttribute20", "xliff2", "name=\"Cancel\"", "name=\"Cancel<x\"",
                 "not well-formed XML: Unescaped '<' not allowed in attributes values"},
        BadInput{"TextAfterTheRoot20", "xliff2", "</xliff>\n", "</xliff>\ntext\n",
                 "Extra content at the end of the document"},
        BadInput{"SecondRoot20", "xliff2", "</xliff>\n",
                 "</xliff>\n<xliff version=\"2.0\"><file original=\"Dialogs.localize\"/></xliff>\n",
                 "Extra content at the end of the document"},
        BadInput{"RepeatedAttribute20", "xliff2", "name=\"Cancel\"",
                 "name=\"Cancel\" name=\"Cancel\"", "redefined"},
        BadInput{"SecondTarget20", "xliff2", "changed</target>",
                 "changed</target><target>other</target>", "input:19: a second <target>"},
        BadInput{
            "InternalSubset20", "xliff2", "?>\n<xliff",
            "?>\n<!DOCTYPE xliff [<!ENTITY app \"x\">]>\n<xliff",
            "input:2:17: not well-formed XML: a document type declaration with an internal subset"},
        BadInput{"CpWithContent", "xliff2", ">changed<", "><cp hex=\"41\">inner</cp><",
                 "input:19: <cp> has content"},
        BadInput{"PoNul", "po", "msgstr \"changed\"", "msgstr \"abc\\0def\"",
                 "input:23: the string holds \\0"},
        BadInput{"PoNulOctal", "po", "msgstr \"changed\"", "msgstr \"\"\n\"abc\\000def\"",
                 "input:24: the string holds \\000"},
        BadInput{"PoNulHex", "po", "msgstr \"changed\"", "msgstr \"abc\\x00\"",
                 "input:23: the string holds \\x00"},
        // An octal escape has three digits at most: a fourth is a character.
        BadInput{"PoNulOctalBeforeADigit", "po", "msgstr \"changed\"", "msgstr \"abc\\0001\"",
                 "input:23: the string holds \\000, a NUL character"},
        // Found by fuzzing: a file name that is no path at all.
        BadInput{"FileNameNotUtf8", "po", "X-Localization-File: Dialogs",
                 "X-Localization-File: Dia\xFFlogs",
                 "the file name \"Dia\\xfflogs\" is not valid UTF-8"},
        BadInput{"PoDomain", "po", "msgctxt \"Cancel\"", "domain \"other\"\nmsgctxt \"Cancel\"",
                 "input:21: a domain line"},
        BadInput{"PoDomainAfterATab", "po", "msgctxt \"Cancel\"",
                 "domain\t\"other\"\nmsgctxt \"Cancel\"", "input:21: a domain line"},
        BadInput{"PoDomainWithoutABlank", "po", "msgctxt \"Cancel\"",
                 "domain\"other\"\nmsgctxt \"Cancel\"", "input:21: a domain line"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// --language names a folder of the root too, also when the file agrees.
TEST_F(CommandTest, ImportRefusesALanguageOutsideTheRoot) {
  Catalog catalog = exported("xliff2");
  // The file and --language say the same, so the check that the file is for the right language is
  // satisfied and cannot be what refuses it.
  catalog.targetLanguage = "../de";
  catalog.units[1].target = "changed";
  test::TempDir edited;
  const std::vector<fs::path> paths = writeDocuments(xliff20Format(), catalog, edited);
  const auto before = tree(root.path());
  // Taken as the root, en/ has "../de" beside it: a real folder to reach.
  ImportOptions options;
  // With `en` as the root, "../de" leads to the German folder of the fixture, so a missing check
  // would really write there, and the comparison of the whole tree would show it.
  options.root = root.path() / "en";
  options.language = "../de";
  options.files = paths;
  std::ostringstream out, err;
  EXPECT_EQ(importReporting(options, out, err), 2);
  EXPECT_NE(err.str().find("the language \"../de\" is not the name of one folder"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(tree(root.path()), before);
}

// PO writes a file per localization file: to standard output only when
// there is one, else it asks for a folder and writes nothing. The XLIFF
// formats write their one document there whatever the number of files.
TEST_F(CommandTest, ExportWritesToStandardOutputOnlyWhatIsOneDocument) {
  // Joins both streams into one string. The exact comparison for PO then shows that nothing went
  // to standard output besides the message.
  const auto run = [&](const Format& format, std::string& out) {
    ExportOptions options{root.path(), "en", "de", &format, std::nullopt};
    std::ostringstream o, e;
    const int status = runReportingErrors([&] { return runExport(options, o, e); }, e);
    out = o.str() + e.str();
    return status;
  };
  std::string said;
  EXPECT_EQ(run(poFormat(), said), 2);
  EXPECT_EQ(said, "orv-localize: po writes one file per localization file: give -o FOLDER\n");
  for (const Format* format : {&xliff12Format(), &xliff20Format()}) {
    ASSERT_EQ(run(*format, said), 0) << format->name();
    EXPECT_NE(said.find("original=\"Dialogs.localize\""), std::string::npos) << said;
    EXPECT_NE(said.find("original=\"sub/Menu.localize\""), std::string::npos) << said;
  }
  // With one localization file left, PO has one document, and the same call that was refused
  // before now writes it.
  fs::remove_all(root.path() / "en/sub");
  ASSERT_EQ(run(poFormat(), said), 0);
  EXPECT_NE(said.find("\"X-Localization-File: Dialogs\\n\"\n"), std::string::npos) << said;
  EXPECT_NE(said.find("msgstr \"Abbrechen\""), std::string::npos) << said;
}

TEST_F(CommandTest, ExportRefusesTextsNoFormatCarriesNamingFileLineAndId) {
  root.write("de/Dialogs.localize",
             "<L>\n<Entries>\n<S Id=\"Cancel\">Abbr\xFF</S>\n</Entries></L>");
  ExportOptions options{root.path(), "en", "de", &poFormat(), scratch.path() / "po"};
  std::ostringstream out, err;
  try {
    runExport(options, out, err);
    FAIL() << "exported";
  } catch (const ExchangeError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("Dialogs.localize:3: Id \"Cancel\": the text is not valid UTF-8"),
              std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "po"));
}

// The language's file is read beside the reference's units: what export
// says keeps the order of a read of one after the other. A language file
// that does not parse is said before a reference text no format carries,
// and the reference's warnings come only once the language's file is read.
TEST_F(CommandTest, ExportSaysTheLanguagesFailureBeforeTheReferencesTexts) {
  root.write("en/Dialogs.localize",
             "<L>\n<Entries>\n<S Id=\"Part\">a<b/>c</S>\n<S Id=\"Bad\">x\xFF</S>\n</Entries></L>");
  // Returns the message of the refusal and leaves in `said` what was printed before it. If the
  // export succeeds, "exported" comes back, which none of the expected messages is part of, and
  // `said` stays as it was.
  const auto refusal = [&](std::string& said) {
    ExportOptions options{root.path(), "en", "de", &xliff12Format(), std::nullopt};
    std::ostringstream out, err;
    try {
      runExport(options, out, err);
    } catch (const ExchangeError& error) {
      said = err.str();
      return std::string(error.what());
    }
    return std::string("exported");
  };
  std::string said;
  root.write("de/Dialogs.localize", "<L>\n<Entries>\n<S Id=\"Part\">x</T>\n</Entries></L>");
  EXPECT_NE(refusal(said).find("de/Dialogs.localize:3: does not parse"), std::string::npos);
  // Not even the warning about the reference may have been printed, because the language's file
  // failed first.
  EXPECT_EQ(said, "");
  root.write("de/Dialogs.localize", "<L>\n<Entries>\n<S Id=\"Part\">x</S>\n</Entries></L>");
  EXPECT_NE(refusal(said).find("en/Dialogs.localize:4: Id \"Bad\": the text is not valid UTF-8"),
            std::string::npos);
  EXPECT_NE(said.find("Dialogs.localize:3: warning: Id \"Part\" left out"), std::string::npos)
      << said;
}

// The language's texts are those of the entries the library takes, the
// first of an Id winning; a language file the library cannot read, or a
// text no format carries, is refused at its line, past entries it skipped.
TEST_F(CommandTest, ExportTakesTheLanguagesTextsAsTheLibraryTakesThem) {
  const struct {
    const char* what;
    const char* german;
    // A null `cancel` marks the row as a refusal and turns `ok` into a part of the expected
    // message.
    const char* ok;      // the targets, or what the refusal says
    const char* cancel;  // (null for a refusal)
  } cases[] = {
      {"a repeated Id",
       "<L>\n<Entries>\n<S Id=\"Ok\">Gut</S>\n<S Id=\"Ok\">Schlecht</S>\n<S Id=\"Cancel\">Nein</S>\n"
       "</Entries>\n</L>\n",
       "Gut", "Nein"},
      {"skipped entries",
       "<L><Entries><S>no Id</S><S Id=\"\">empty</S><S Id=\"Ok\"/><S Id=\"Ok\">Gut</S>"
       "<S Id=\"Cancel\">Nein<b>!</b></S></Entries></L>",
       "Gut", "Nein"},
      {"not valid UTF-8 after a repeated Id",
       "<L>\n<Entries>\n<S Id=\"Cancel\">Nein</S>\n<S Id=\"Cancel\">\xFF</S>\n<S Id=\"Ok\">G\xFF</S>\n"
       "</Entries>\n</L>\n",
       "Dialogs.localize:5: Id \"Ok\": the text is not valid UTF-8", nullptr},
      {"no parse", "<L>\n<Entries>\n<S Id=\"Ok\">Gut</T>\n</Entries>\n</L>\n",
       "Dialogs.localize:3: does not parse: Start-end tags mismatch: </T> closes <S> (line 3)",
       nullptr},
      {"no Entries", "<L>\n<S Id=\"Ok\">Gut</S>\n</L>\n",
       "Dialogs.localize:1: has no Entries element", nullptr},
  };
  for (const auto& c : cases) {
    root.write("de/Dialogs.localize", c.german);
    if (c.cancel == nullptr) {
      ExportOptions options{root.path(), "en", "de", &xliff12Format(), std::nullopt};
      std::ostringstream out, err;
      try {
        runExport(options, out, err);
        ADD_FAILURE() << c.what << ": exported";
      } catch (const ExchangeError& error) {
        EXPECT_NE(std::string(error.what()).find(c.ok), std::string::npos)
            << c.what << ": " << error.what();
      }
      continue;
    }
    std::map<std::string, std::optional<std::string>> targets;
    // Collected by Id alone, which is enough because the fixture's two reference files share none.
    for (const TranslationUnit& unit : exported("xliff").units) targets[unit.id] = unit.target;
    EXPECT_EQ(targets["Ok"], std::optional<std::string>(c.ok)) << c.what;
    EXPECT_EQ(targets["Cancel"], std::optional<std::string>(c.cancel)) << c.what;
  }
}

// A problem without a line names the file alone, not "FILE:0:".
TEST_F(CommandTest, ExportRefusesALanguageFileItCannotReadNamingTheFile) {
  // A folder with the name of a localization file: the path exists, so the language seems to have
  // the file, but there are no bytes to read and no line to name.
  fs::create_directories(root.path() / "de/sub/Menu.localize");
  ExportOptions options{root.path(), "en", "de", &xliff12Format(), scratch.path() / "export.xliff"};
  std::ostringstream out, err;
  try {
    runExport(options, out, err);
    FAIL() << "exported";
  } catch (const ExchangeError& error) {
    EXPECT_NE(std::string(error.what()).find("Menu.localize: no regular file can be read here"),
              std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "export.xliff"));
}

// ---------------------------------------------------------------- corpus

// Every target changed: awkward texts around the old one, rotating.
std::string transformed(const TranslationUnit& unit, std::size_t i, const std::string& format) {
  // Puts one awkward text before and another after the old one, or after the source where there is
  // no translation. For i = 0 these are "plain" and "", for i = 3 the indexes 3 and 22 % 17 = 5.
  // Line ends, blanks and markup thus meet real texts at both ends.
  std::string text = kAwkward[i % kAwkward.size()] + (unit.target ? *unit.target : unit.source) +
                     kAwkward[(i * 7 + 1) % kAwkward.size()];
  if (format == "xliff2" && i % 11 == 0) text += "\x01\x1B";  // only XLIFF 2.0 carries these
  return text;
}

TEST(CorpusExchangeTest, EveryLanguageRoundTripsByteForByteAndTakesEveryChange) {
  const auto corpus = test::corpusDirectory();
  if (!corpus) GTEST_SKIP() << "the shared corpus is absent; set ORV_CORPUS_DIR to run this test";
  const std::vector<std::string> formats = {"xliff", "xliff2", "po"};
  std::size_t languages = 0;
  std::size_t units = 0;
  for (const std::string project : {"wikipedia", "deskclock"}) {
    const fs::path source = *corpus / "real" / project;
    if (!fs::is_directory(source / "en")) continue;
    // Imports write in place, so they work on a copy, and the corpus itself stays as the original
    // to compare with.
    test::TempDir copy;
    fs::copy(source, copy.path(), fs::copy_options::recursive);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(copy.path())) {
      if (entry.is_directory() && entry.path().filename() != "en")
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order. Sorting fixes which language goes through
    // which format, so a failure can be repeated.
    std::sort(names.begin(), names.end());
    for (const std::string& language : names) {
      // The counter runs on across projects, so the formats take turns over all languages: the
      // first gets xliff, the second xliff2, the third po, the fourth xliff again. A language is
      // tested with one format per run.
      const std::string& format = formats[languages++ % formats.size()];
      SCOPED_TRACE(project + "/" + language + " as " + format);
      const Format& exchange = *formatNamed(format);
      test::TempDir out;
      ExportOptions options{copy.path(), "en", language, formatNamed(format),
                            out.path() / "export"};
      std::ostringstream output, errors;
      ASSERT_EQ(runExport(options, output, errors), 0) << errors.str();
      std::vector<fs::path> paths;
      // Such a format has written a folder with files in it, which are gathered whatever their
      // depth; the others have written "export" as a single file.
      if (exchange.writesFilePerLocalizationFile()) {
        for (const auto& entry : fs::recursive_directory_iterator(out.path() / "export")) {
          if (entry.is_regular_file()) paths.push_back(entry.path());
        }
      } else {
        paths.push_back(out.path() / "export");
      }
      ImportOptions import;
      import.root = copy.path();
      import.language = language;
      import.files = paths;
      // The first import brings back what was exported without a change, and the files of the
      // language must equal the corpus byte for byte.
      ASSERT_EQ(runImport(import, output, errors), 0) << errors.str();
      for (const auto& entry : fs::directory_iterator(copy.path() / language)) {
        EXPECT_EQ(test::readBytes(entry.path()),
                  test::readBytes(source / language / entry.path().filename()))
            << entry.path().filename();
      }

      Catalog catalog = readDocuments(exchange, paths);
      // Starts from what the library reads in the language's files and puts the changed texts over
      // it. Entries that the reference lacks thus stay in the expectation, and a file the import
      // has to create gets its own table.
      std::map<std::string, std::map<std::string, std::string>> expected;
      for (const auto& entry : fs::directory_iterator(copy.path() / language)) {
        std::string name = entry.path().stem().string();
        expected[name] = table(entry.path());
      }
      for (std::size_t i = 0; i < catalog.units.size(); ++i) {
        TranslationUnit& unit = catalog.units[i];
        unit.target = transformed(unit, i, format);
        expected[unit.file][unit.id] = *unit.target;
      }
      units += catalog.units.size();
      test::TempDir edited;
      import.files = writeDocuments(exchange, catalog, edited);
      // The second import changes the text of every exported unit. The comparison is by the
      // library's table and not by bytes, since it is the texts that have to arrive.
      ASSERT_EQ(runImport(import, output, errors), 0) << errors.str();
      for (const auto& [name, entries] : expected) {
        EXPECT_EQ(table(copy.path() / language / (name + ".localize")), entries) << name;
      }
    }
  }
  // If no project had an `en` folder the loops did nothing, and reporting a pass would claim a
  // check that did not take place.
  if (languages == 0) GTEST_SKIP() << "no corpus project with an en folder";
  std::cout << "[          ] " << languages << " languages, " << units << " units changed\n";
}

}  // namespace
}  // namespace orv::tools
