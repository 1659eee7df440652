// A plural message goes out in the target language's forms and comes back
// into the language file beside its siblings: for Polish, Russian, Arabic,
// Japanese, French and Welsh, through XLIFF 1.2, XLIFF 2.0 and PO, with
// gettext's tools and the translate-toolkit reading what export writes, and
// the Plural-Forms header held against ICU for every integer up to 10000.
#include "common/Failure.h"
#include "common/PluralRules.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"
#include "exchange/GettextPlurals.h"
#include "exchange/LocalizeEditor.h"

#include "ExternalTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

using test::quoted;
using test::run;

// ------------------------------------------------ the Plural-Forms header

// ICU's category for n, and our expression through Python's gettext, which
// evaluates a Plural-Forms expression as gettext does (gettext.c2py).
TEST(GettextPluralsTest, ChoosesTheFormIcuChoosesForEveryIntegerUpTo10000) {
  ASSERT_TRUE(fs::exists(ORV_PYTHON3)) << "python3 is missing: run scripts/setup.sh";
  const std::vector<std::string> languages = {
      "pl", "ru",    "ar", "ja", "fr", "cy", "en", "de", "uk", "cs", "sk", "lt", "lv",
      "ro", "sl",    "ga", "gd", "he", "br", "mt", "is", "mk", "be", "hr", "sr", "bs",
      "pt", "pt-PT", "es", "it", "ca", "kw", "gv", "da", "zh", "ko", "hi", "fil"};
  test::TempDir dir;
  std::string cases;
  for (const std::string& language : languages) {
    const PluralRules rules(language);
    ASSERT_TRUE(rules.known()) << language;
    const GettextPlurals plurals = gettextPlurals(rules);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::PluralRules> icu(
        icu::PluralRules::forLocale(icu::Locale::forLanguageTag(language, status), status));
    ASSERT_TRUE(U_SUCCESS(status)) << language;
    std::string expected;
    for (int n = 0; n <= 10000; ++n) {
      std::string category;
      icu->select(static_cast<int32_t>(n)).toUTF8String(category);
      std::size_t index = 0;
      while (index < plurals.categories.size() &&
             kPluralCategories[plurals.categories[index]] != category)
        ++index;
      expected += (n == 0 ? "" : ",") + std::to_string(index);
    }
    cases += language + "\t" + plurals.header + "\t" + expected + "\n";
  }
  const fs::path input = dir.write("cases.tsv", cases);
  const fs::path log = dir.path() / "check.log";
  EXPECT_EQ(
      run(std::string(ORV_PYTHON3) + " " + quoted(ORV_PLURAL_FORMS_CHECK) + " " + quoted(input),
          log),
      0)
      << test::readBytes(log);
}

TEST(GettextPluralsTest, WritesTheHeaderOfALanguageAsGettextsToolsKnowIt) {
  EXPECT_EQ(gettextPlurals(PluralRules("ja")).header, "nplurals=1; plural=0;");
  EXPECT_EQ(gettextPlurals(PluralRules("en")).header, "nplurals=2; plural=(n == 1 ? 0 : 1);");
  // Fraction operands are 0 for integers: "v = 0" holds, "v = 2" does not.
  EXPECT_EQ(integerCondition("i = 1 and v = 0"), "n == 1");
  EXPECT_EQ(integerCondition("v = 2 and f % 10 = 1"), "0");
  EXPECT_EQ(integerCondition("n % 10 = 3..4,9"), "((n % 10 >= 3 && n % 10 <= 4) || n % 10 == 9)");
  // "!=" negates the whole relation, which C's "!" binds tighter than "==".
  EXPECT_EQ(integerCondition("i % 100 != 11"), "!(n % 100 == 11)");
  EXPECT_EQ(integerCondition("n != 0..1,5"), "!(n <= 1 || n == 5)");
  // A form no integer takes (Czech and Lithuanian "many", for fractions)
  // has its msgstr[i] but no condition in the expression.
  EXPECT_EQ(gettextPlurals(PluralRules("cs")).header,
            "nplurals=4; plural=(n == 1 ? 0 : (n >= 2 && n <= 4) ? 1 : 3);");
  EXPECT_EQ(gettextPlurals(PluralRules("lt")).header,
            "nplurals=4; plural=((n % 10 == 1 && !(n % 100 >= 11 && n % 100 <= 19)) ? 0 : "
            "((n % 10 >= 2 && n % 10 <= 9) && !(n % 100 >= 11 && n % 100 <= 19)) ? 1 : 3);");
}

// -------------------------------------------------- export and import

constexpr std::string_view kReference =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- English texts -->\n"
    "<Localization>\n"
    "  <Entries>\n"
    "    <String Id=\"Title\">Files</String>\n"
    "    <Plural Id=\"Files#one\" quantity=\"one\">%d file</Plural>\n"
    "    <Plural Id=\"Files#other\" quantity=\"other\">%d files</Plural>\n"
    "    <String Id=\"End\">End</String>\n"
    "  </Entries>\n"
    "</Localization>\n";

// The language file before: "other" alone, on CRLF lines with tabs.
std::string languageFile(const std::string& formsAfterOther = {}) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<Localization>\r\n"
         "\t<Entries>\r\n"
         "\t\t<String Id=\"Title\">T</String>\r\n"
         "\t\t<Plural Id=\"Files#other\" quantity=\"other\">old</Plural>\r\n" +
         formsAfterOther +
         "\t\t<String Id=\"End\">E</String>\r\n"
         "\t</Entries>\r\n"
         "</Localization>\r\n";
}

struct Language {
  std::string tag;
  std::vector<std::string> forms;  // CLDR's categories
};

const std::vector<Language> kLanguages = {
    {"pl", {"one", "few", "many", "other"}},
    {"ru", {"one", "few", "many", "other"}},
    {"ar", {"zero", "one", "two", "few", "many", "other"}},
    {"ja", {"other"}},
    {"fr", {"one", "many", "other"}},
    {"cy", {"zero", "one", "two", "few", "many", "other"}},
};

class PluralExchangeTest : public testing::TestWithParam<std::string> {
 protected:
  std::vector<fs::path> exportAs(const Language& language) {
    ExportOptions options{root.path(), "en", language.tag, formatNamed(GetParam()),
                          scratch.path() / ("export." + GetParam())};
    if (GetParam() == "po") options.output = scratch.path() / "po";
    std::ostringstream out, err;
    EXPECT_EQ(runExport(options, out, err), 0) << err.str();
    if (GetParam() == "po") return {scratch.path() / "po/Dialogs.po"};
    return {*options.output};
  }

  Catalog read(const std::vector<fs::path>& paths) {
    return formatNamed(GetParam())->read(paths.front(), test::readBytes(paths.front()));
  }

  int import(const Language& language, const std::vector<fs::path>& files, std::string* errors) {
    ImportOptions options;
    options.root = root.path();
    options.language = language.tag;
    options.files = files;
    std::ostringstream out, err;
    // As the command line runs it: an error import throws becomes status 2.
    const int status = runReportingErrors([&] { return runImport(options, out, err); }, err);
    *errors = err.str();
    return status;
  }

  test::TempDir root;
  test::TempDir scratch;
};

class PluralExchangeTestPo : public PluralExchangeTest {};

TEST_P(PluralExchangeTest, GivesEveryFormOfTheLanguageAndTakesItBackBesideItsSiblings) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.tag);
    root.write("en/Dialogs.localize", kReference);
    root.write(language.tag + "/Dialogs.localize", languageFile());
    const std::vector<fs::path> paths = exportAs(language);
    const Catalog exported = read(paths);
    std::vector<std::string> forms;
    for (const TranslationUnit& unit : exported.units) {
      if (!unit.id.starts_with("Files#")) continue;
      forms.push_back(unit.id.substr(6));
      // The source is the reference's form of the category, else its "other".
      EXPECT_EQ(unit.source, unit.id == "Files#one" ? "%d file" : "%d files") << unit.id;
      EXPECT_EQ(unit.target,
                unit.id == "Files#other" ? std::optional<std::string>("old") : std::nullopt);
    }
    EXPECT_EQ(forms, language.forms);

    // Every form translated, the existing one changed.
    Catalog edited = exported;
    for (TranslationUnit& unit : edited.units) {
      if (unit.id.starts_with("Files#")) unit.target = language.tag + " " + unit.id.substr(6);
    }
    const std::vector<ExchangeDocument> documents = formatNamed(GetParam())->write(edited);
    scratch.write(paths.front().lexically_relative(scratch.path()), documents.front().bytes());
    std::string errors;
    ASSERT_EQ(import(language, paths, &errors), 0) << errors;
    std::string added;
    for (const std::string& form : language.forms) {
      if (form == "other") continue;
      added += "\t\t<Plural Id=\"Files#" + form + "\" quantity=\"" + form + "\">" + language.tag +
               " " + form + "</Plural>\r\n";
    }
    std::string expected = languageFile(added);
    expected.replace(expected.find(">old<"), 5, ">" + language.tag + " other<");
    EXPECT_EQ(test::readBytes(root.path() / language.tag / "Dialogs.localize"), expected);

    // Exported again, every form is what was imported, byte for byte.
    const Catalog again = read(exportAs(language));
    for (std::size_t i = 0; i < again.units.size(); ++i) {
      EXPECT_EQ(again.units[i].target, edited.units[i].target) << again.units[i].id;
    }
    fs::remove_all(root.path() / language.tag);
  }
}

TEST_P(PluralExchangeTest, RefusesAFormTheLanguageDoesNotHaveNamingItsForms) {
  if (GetParam() == "po") GTEST_SKIP() << "msgstr[i] can only name a form the language has";
  const Language& polish = kLanguages.front();
  root.write("en/Dialogs.localize", kReference);
  root.write("pl/Dialogs.localize", languageFile());
  const std::vector<fs::path> paths = exportAs(polish);
  Catalog catalog = read(paths);
  for (TranslationUnit& unit : catalog.units) {
    if (unit.id == "Files#few") {
      unit.id = "Files#two";
      unit.target = "dwa";
    }
  }
  scratch.write(paths.front().lexically_relative(scratch.path()),
                formatNamed(GetParam())->write(catalog).front().bytes());
  const std::string before = test::readBytes(root.path() / "pl/Dialogs.localize");
  std::string errors;
  EXPECT_EQ(import(polish, paths, &errors), 2);
  EXPECT_NE(errors.find("Id \"Files#two\": the language pl has no plural form \"two\"; its "
                        "forms are one, few, many, other"),
            std::string::npos)
      << errors;
  EXPECT_EQ(test::readBytes(root.path() / "pl/Dialogs.localize"), before);
}

// Nobody can say which forms a language without known rules needs: it
// gets the reference's, each a unit of its own (in PO a message of its own,
// under no Plural-Forms header), and takes them back.
TEST_P(PluralExchangeTest, ALanguageWithoutKnownRulesGetsTheReferencesForms) {
  const Language unknown{"qaa", {"one", "other"}};
  ASSERT_FALSE(PluralRules(unknown.tag).known());
  root.write("en/Dialogs.localize", kReference);
  root.write(unknown.tag + "/Dialogs.localize", languageFile());
  const std::vector<fs::path> paths = exportAs(unknown);
  if (GetParam() == "po") {
    const std::string po = test::readBytes(paths.front());
    EXPECT_EQ(po.find("Plural-Forms"), std::string::npos) << po;
    EXPECT_NE(po.find("msgctxt \"Files#one\"\nmsgid \"%d file\"\nmsgstr \"\"\n"), std::string::npos)
        << po;
  }
  Catalog catalog = read(paths);
  std::vector<std::string> ids;
  for (TranslationUnit& unit : catalog.units) {
    ids.push_back(unit.id);
    if (unit.id == "Files#one") unit.target = "qaa one";
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"Title", "Files#one", "Files#other", "End"}));
  scratch.write(paths.front().lexically_relative(scratch.path()),
                formatNamed(GetParam())->write(catalog).front().bytes());
  std::string errors;
  ASSERT_EQ(import(unknown, paths, &errors), 0) << errors;
  EXPECT_EQ(test::readBytes(root.path() / "qaa/Dialogs.localize"),
            languageFile("\t\t<Plural Id=\"Files#one\" quantity=\"one\">qaa one</Plural>\r\n"));
}

// A new language file: the reference's layout without its comments, every
// entry's element and attributes as the reference has them.
TEST_P(PluralExchangeTest, ANewLanguageFileStartsNeutralAndKeepsTheEntriesElements) {
  const Language& french = kLanguages[4];
  root.write("en/Dialogs.localize", kReference);
  const std::vector<fs::path> paths = exportAs(french);
  Catalog catalog = read(paths);
  for (TranslationUnit& unit : catalog.units) unit.target = "fr " + unit.id;
  scratch.write(paths.front().lexically_relative(scratch.path()),
                formatNamed(GetParam())->write(catalog).front().bytes());
  std::string errors;
  ASSERT_EQ(import(french, paths, &errors), 0) << errors;
  EXPECT_EQ(test::readBytes(root.path() / "fr/Dialogs.localize"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Localization>\n"
            "  <Entries>\n"
            "    <String Id=\"Title\">fr Title</String>\n"
            "    <Plural Id=\"Files#one\" quantity=\"one\">fr Files#one</Plural>\n"
            "    <Plural Id=\"Files#many\" quantity=\"many\">fr Files#many</Plural>\n"
            "    <Plural Id=\"Files#other\" quantity=\"other\">fr Files#other</Plural>\n"
            "    <String Id=\"End\">fr End</String>\n"
            "  </Entries>\n"
            "</Localization>\n");
}

// A header a PO editor replaced numbers the forms otherwise: msgstr[i]
// would go to the wrong form, so the file is refused.
TEST_P(PluralExchangeTestPo, RefusesAPluralFormsHeaderOtherThanCldrs) {
  root.write("en/Dialogs.localize", kReference);
  root.write("pl/Dialogs.localize", languageFile());
  const std::vector<fs::path> paths = exportAs(kLanguages.front());
  std::string po = test::readBytes(paths.front());
  const std::size_t start = po.find("\"Plural-Forms:");
  const std::size_t end =
      po.find("\"X-", start) != std::string::npos && po.find("\"X-", start) < po.find("\n\n", start)
          ? po.find("\"X-", start)
          : po.find("\n\n", start) + 1;
  po.replace(start, end - start,
             "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
             "n%100>=20) ? 1 : 2);\\n\"\n");
  scratch.write("po/Dialogs.po", po);
  std::string errors;
  EXPECT_EQ(import(kLanguages.front(), paths, &errors), 2);
  EXPECT_NE(errors.find("is not CLDR's for pl"), std::string::npos) << errors;
}

// Blanks do not count in the header: a PO editor that spaces it otherwise
// keeps the forms numbered as they were.
TEST_P(PluralExchangeTestPo, TakesCldrsPluralFormsHeaderHoweverItIsSpaced) {
  root.write("en/Dialogs.localize", kReference);
  root.write("pl/Dialogs.localize", languageFile());
  const std::vector<fs::path> paths = exportAs(kLanguages.front());
  const std::string exported = test::readBytes(paths.front());
  for (const char* blank : {"\t", "  ", ""}) {
    SCOPED_TRACE(testing::Message() << "blank " << testing::PrintToString(std::string(blank)));
    std::string po = exported;
    const std::size_t header = po.find("nplurals=4; plural=");
    ASSERT_NE(header, std::string::npos) << po;
    po.replace(header, 19, std::string("nplurals=4;") + blank + "plural=");
    const std::string spaced = std::string(blank) + "?" + blank;
    for (std::size_t at = po.find(" ? ", header);
         at != std::string::npos && at < po.find('\n', header);
         at = po.find(" ? ", at + spaced.size())) {
      po.replace(at, 3, spaced);
    }
    po.replace(po.find("msgstr[1] \"\""), 12, "msgstr[1] \"kilka\"");
    scratch.write("po/Dialogs.po", po);
    root.write("pl/Dialogs.localize", languageFile());
    std::string errors;
    ASSERT_EQ(import(kLanguages.front(), paths, &errors), 0) << errors << po;
    EXPECT_NE(test::readBytes(root.path() / "pl/Dialogs.localize")
                  .find("<Plural Id=\"Files#few\" quantity=\"few\">kilka</Plural>"),
              std::string::npos);
  }
}

// msgstr[i] beyond the language's forms names no form: the file is refused.
TEST_P(PluralExchangeTestPo, RefusesAMsgstrBeyondTheLanguagesForms) {
  root.write("en/Dialogs.localize", kReference);
  root.write("pl/Dialogs.localize", languageFile());
  const std::vector<fs::path> paths = exportAs(kLanguages.front());
  std::string po = test::readBytes(paths.front());
  const std::size_t last = po.find("msgstr[3] \"old\"\n");
  ASSERT_NE(last, std::string::npos) << po;
  po.insert(last + 16, "msgstr[4] \"more\"\n");
  scratch.write("po/Dialogs.po", po);
  const std::string before = test::readBytes(root.path() / "pl/Dialogs.localize");
  std::string errors;
  EXPECT_EQ(import(kLanguages.front(), paths, &errors), 2);
  EXPECT_NE(errors.find("Id \"Files\": msgstr[4], and the language has 4 forms"), std::string::npos)
      << errors;
  EXPECT_EQ(test::readBytes(root.path() / "pl/Dialogs.localize"), before);
}

INSTANTIATE_TEST_SUITE_P(Formats, PluralExchangeTest, testing::Values("xliff", "xliff2", "po"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Po, PluralExchangeTestPo, testing::Values("po"));

// A new form goes right after its message's last form, as an element like
// it; two new forms in the order they come.
TEST(PluralEditorTest, PutsANewFormAfterItsSiblingsAsAnElementLikeThem) {
  const std::string reference =
      "<L><Entries><P Id=\"F#one\" quantity=\"one\">1</P><P Id=\"F#other\" "
      "quantity=\"other\">n</P><S Id=\"After\">a</S></Entries></L>";
  const LocalizeEditor referenceFile("en", reference);
  LocalizeEditor editor("pl",
                        "<L>\n <Entries>\n  <P Id=\"F#one\" x:q='one' quantity=\"one\">j</P>\n"
                        "  <S Id=\"After\">a</S>\n </Entries>\n</L>\n");
  editor.setLike("F#few", "k", referenceFile);
  editor.setLike("F#many", "m", referenceFile);
  editor.setLike("After", "b", referenceFile);
  EXPECT_EQ(editor.result(),
            "<L>\n <Entries>\n  <P Id=\"F#one\" x:q='one' quantity=\"one\">j</P>\n"
            "  <P Id=\"F#few\" x:q='few' quantity=\"few\">k</P>\n"
            "  <P Id=\"F#many\" x:q='many' quantity=\"many\">m</P>\n"
            "  <S Id=\"After\">b</S>\n </Entries>\n</L>\n");
  // A form of a message the file does not have yet is made like the
  // reference's "other", at the end.
  LocalizeEditor empty("pl", "<L><Entries><S Id=\"After\">a</S></Entries></L>");
  empty.setLike("F#few", "k", referenceFile);
  EXPECT_EQ(
      empty.result(),
      "<L><Entries><S Id=\"After\">a</S><P Id=\"F#few\" quantity=\"few\">k</P></Entries></L>");
}

// ------------------------------------------- the tools of the trade read it

class PluralToolsTest : public PluralExchangeTest {};

TEST_F(PluralToolsTest, GettextAndTheToolkitReadEveryLanguagesForms) {
  ASSERT_TRUE(fs::exists(ORV_MSGFMT) && fs::exists(ORV_MSGATTRIB) && fs::exists(ORV_XLIFF2PO) &&
              fs::exists(ORV_PO2XLIFF) && fs::exists(ORV_TOOLKIT_PYTHON3))
      << "gettext or the translate-toolkit is missing: run scripts/setup.sh";
  root.write("en/Dialogs.localize", kReference);
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.tag);
    root.write(language.tag + "/Dialogs.localize", languageFile());
    const fs::path log = scratch.path() / "log";
    ExportOptions po{root.path(), "en", language.tag, &poFormat(), scratch.path() / "po"};
    ExportOptions xliff{root.path(), "en", language.tag, &xliff12Format(),
                        scratch.path() / "x.xlf"};
    ExportOptions xliff2{root.path(), "en", language.tag, &xliff20Format(),
                         scratch.path() / "x2.xlf"};
    std::ostringstream out, err;
    ASSERT_EQ(runExport(po, out, err) + runExport(xliff, out, err) + runExport(xliff2, out, err), 0)
        << err.str();
    const fs::path file = scratch.path() / "po/Dialogs.po";
    EXPECT_EQ(run(std::string(ORV_MSGFMT) + " -c --statistics -o /dev/null " + quoted(file), log),
              0)
        << test::readBytes(log);
    // Title and End, and the plural message where its one form, "other", is
    // there (Japanese); else the message lacks forms.
    const bool complete = language.forms.size() == 1;
    EXPECT_NE(test::readBytes(log).find(complete ? "3 translated messages."
                                                 : "2 translated messages, 1 untranslated message"),
              std::string::npos)
        << test::readBytes(log);
    EXPECT_EQ(run(std::string(ORV_MSGATTRIB) + (complete ? " --translated " : " --untranslated ") +
                      quoted(file),
                  log),
              0)
        << test::readBytes(log);
    const std::string last = "msgstr[" + std::to_string(language.forms.size() - 1) + "] \"old\"";
    // msgid is the reference's "one" where the language has that form.
    const std::string msgid = complete ? "%d files" : "%d file";
    EXPECT_NE(test::readBytes(log).find("msgctxt \"Files#\"\nmsgid \"" + msgid +
                                        "\"\nmsgid_plural \"%d files\"\n"),
              std::string::npos)
        << test::readBytes(log);
    EXPECT_NE(test::readBytes(log).find(last), std::string::npos) << test::readBytes(log);
    // The toolkit's PO-XLIFF reader sees one plural unit with the forms.
    EXPECT_EQ(run(std::string(ORV_TOOLKIT_PYTHON3) + " " + quoted(ORV_POXLIFF_CHECK) + " " +
                      quoted(*xliff.output),
                  log),
              0)
        << test::readBytes(log);
    const nlohmann::json plural = nlohmann::json::parse(test::readBytes(log));
    EXPECT_EQ(plural.at("targets").size(), language.forms.size());
    EXPECT_EQ(plural.at("targets").back(), "old");
    EXPECT_EQ(run(std::string(ORV_XLIFF2PO) + " " + quoted(*xliff.output) + " " +
                      quoted(scratch.path() / "x.po"),
                  log),
              0)
        << test::readBytes(log);
    // Our PO through the toolkit's po2xliff: one plural group of the forms.
    EXPECT_EQ(run(std::string(ORV_PO2XLIFF) + " " + quoted(file) + " " +
                      quoted(scratch.path() / "po.xlf"),
                  log),
              0)
        << test::readBytes(log);
    EXPECT_EQ(run(std::string(ORV_TOOLKIT_PYTHON3) + " " + quoted(ORV_POXLIFF_CHECK) + " " +
                      quoted(scratch.path() / "po.xlf"),
                  log),
              0)
        << test::readBytes(log);
    // The toolkit lays out at least msgid and msgid_plural (two units for
    // Japanese's one form); ours are the first.
    const nlohmann::json fromPo = nlohmann::json::parse(test::readBytes(log));
    EXPECT_EQ(fromPo.at("targets").size(), std::max<std::size_t>(language.forms.size(), 2));
    EXPECT_EQ(fromPo.at("targets").at(language.forms.size() - 1), "old");
    EXPECT_EQ(run(std::string(ORV_PYTHON3) + " " + quoted(ORV_XLIFF2_CHECK) + " " +
                      quoted(*xliff2.output),
                  log),
              0)
        << test::readBytes(log);
    fs::remove_all(root.path() / language.tag);
  }
}

}  // namespace
}  // namespace orv::tools
