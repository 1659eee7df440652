// The translation tools of the trade read what export writes, with the same
// units, sources and targets: GNU gettext's msgfmt -c, the translate-toolkit
// (po2csv, xliff2po) and, for XLIFF 2.0, which the toolkit does not read,
// Python's own XML parser with the core rules checked. These tools are part
// of the test setup (scripts/setup.sh installs them): when one is missing
// the test fails, it does not skip.
#include "exchange/Exchange.h"

#include "ExternalTool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

using test::quoted;
using test::run;

// An empty path counts as missing, and is tested before the file system is asked. ASSERT_TRUE
// returns from this function only, which is why it must be void; the calling test's body goes on
// after it.
void requireTool(const char* path, const char* name) {
  ASSERT_TRUE(path[0] != '\0' && fs::exists(path))
      << name << " is missing: run scripts/setup.sh (it installs gettext and translate-toolkit)";
}

// The records of a CSV file as po2csv writes it: quoted fields, "" for a
// quote, line ends inside quotes, and its dialect's escape character "\".
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // One open row exists from the start, so rows.back() is valid for the first field and after each
  // line end.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The escape is looked at before the quotes, so \" inside a quoted field is a plain quote and
    // does not close it. A backslash that ends the text has nothing to escape and is kept as text.
    if (c == '\\' && i + 1 < text.size()) {
      field.push_back(text[++i]);
    } else if (quoted) {
      // The doubled quote must be tried before the closing one: "a ""b""" reads as a "b", with the
      // second quote of each pair skipped.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // gathered.
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      // Steps onto the line feed of a CR LF pair, so that the pair ends one row, not two. A lone
      // CR is text.
      if (c == '\r') ++i;
      rows.back().push_back(std::move(field));
      field.clear();
      rows.emplace_back();
    } else {
      field.push_back(c);
    }
  }
  // Text that ends without a line end still has a field open. After "a," that field is empty but
  // counts, because the row already holds one.
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  // A final line end has opened a row that nothing filled; empty text leaves one too. Without this
  // the row counts in the tests would be one too high.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Units that every format carries: awkward texts, no control characters
// beyond tab and line ends, Ids as the corpus has them.
Catalog toolCatalog() {
  const std::vector<std::string> texts = {"plain",
                                          "a & b < c > d",
                                          "]]> and <![CDATA[x]]>",
                                          "line\nends\n",
                                          "\nleading line end",
                                          "trailing line end\n",
                                          "  blanks  ",
                                          "\ttab\t",
                                          "Grüße, Привет, مرحبا, 日本語, 😀",
                                          "\"quotes\" and 'apostrophes'",
                                          "%1$s, {0}, %%",
                                          "\\n \\' as two characters",
                                          "",
                                          "cr\rhere"};
  Catalog catalog{"en", "de", {}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // 5 shares no factor with the 14 texts, so each text is picked as a target once, and never for
    // itself. Unit 0 gets text 3, unit 3 gets text 4, and unit 13 gets the empty text 12.
    const std::string& target = texts[(i * 5 + 3) % texts.size()];
    // Units 2, 7 and 12 have no target at all, which differs from unit 13, whose target is present
    // but empty.
    catalog.units.push_back({"strings", "text_" + std::to_string(i), texts[i],
                             i % 5 == 2 ? std::nullopt : std::optional<std::string>(target),
                             static_cast<long>(i + 3)});
  }
  // The two plural forms must stay last: the PO test cuts off the final two units.
  catalog.units.push_back({"strings", "files#one", "%d file", "%d Datei", 40});
  catalog.units.push_back({"strings", "files#other", "%d files", std::nullopt, 41});
  return catalog;
}

// What msgstr holds for a unit, as the PO unit documents its encoding.
std::string expectedMsgstr(const TranslationUnit& unit) {
  if (!unit.target) return {};
  std::string text = *unit.target;
  // An empty target stays empty even where the source begins or ends with a line end; adding one
  // would make it look translated.
  if (text.empty()) return text;
  std::string adjusted = text;
  // msgfmt -c demands that msgid and msgstr both begin with a line end or neither does, and the
  // same at the end. For unit 3, source "line\nends\n" and target "\nleading line end" give
  // "leading line end\n".
  const bool sourceLeads = unit.source.starts_with('\n');
  if (sourceLeads && !adjusted.starts_with('\n'))
    adjusted.insert(0, 1, '\n');
  else if (!sourceLeads && adjusted.starts_with('\n'))
    adjusted.erase(0, 1);
  const bool sourceEnds = unit.source.ends_with('\n');
  if (sourceEnds && !adjusted.ends_with('\n'))
    adjusted.push_back('\n');
  else if (!sourceEnds && adjusted.ends_with('\n'))
    adjusted.pop_back();
  // A target that is nothing but a line end can be trimmed away entirely; it is then expected
  // unchanged.
  return adjusted.empty() ? text : adjusted;
}

TEST(ExchangeToolsTest, MsgfmtChecksAndTheToolkitReadsOurPo) {
  requireTool(ORV_MSGFMT, "msgfmt");
  requireTool(ORV_PO2CSV, "po2csv");
  // Plural messages are PluralExchangeTest's.
  Catalog catalog = toolCatalog();
  catalog.units.resize(catalog.units.size() - 2);
  test::TempDir dir;
  const fs::path po = dir.write("strings.po", poFormat().write(catalog).front().bytes());
  // Only the verdict matters, so the compiled catalog is discarded. A failure here does not stop
  // the test, as po2csv reads the PO file and not msgfmt's result.
  EXPECT_EQ(
      run(std::string(ORV_MSGFMT) + " -c -o /dev/null " + quoted(po), dir.path() / "msgfmt.log"), 0)
      << test::readBytes(dir.path() / "msgfmt.log");
  ASSERT_EQ(run(std::string(ORV_PO2CSV) + " " + quoted(po) + " " + quoted(dir.path() / "out.csv"),
                dir.path() / "po2csv.log"),
            0)
      << test::readBytes(dir.path() / "po2csv.log");
  const auto rows = parseCsv(test::readBytes(dir.path() / "out.csv"));
  // The extra row is the CSV's header, hence rows[i + 1] below.
  ASSERT_EQ(rows.size(), catalog.units.size() + 1) << test::readBytes(dir.path() / "out.csv");
  for (std::size_t i = 0; i < catalog.units.size(); ++i) {
    const TranslationUnit& unit = catalog.units[i];
    ASSERT_EQ(rows[i + 1].size(), 3u);
    EXPECT_EQ(rows[i + 1][0], "strings.localize:" + std::to_string(unit.line));
    EXPECT_EQ(rows[i + 1][1], unit.source) << unit.id;
    EXPECT_EQ(rows[i + 1][2], expectedMsgstr(unit)) << unit.id;
  }
}

TEST(ExchangeToolsTest, TheToolkitReadsOurXliff12) {
  requireTool(ORV_XLIFF2PO, "xliff2po");
  requireTool(ORV_PO2CSV, "po2csv");
  const Catalog catalog = toolCatalog();
  test::TempDir dir;
  const fs::path xliff = dir.write("strings.xlf", xliff12Format().write(catalog).front().bytes());
  // Each conversion reads the file the one before it wrote, so a failed step ends the test.
  ASSERT_EQ(
      run(std::string(ORV_XLIFF2PO) + " " + quoted(xliff) + " " + quoted(dir.path() / "out.po"),
          dir.path() / "xliff2po.log"),
      0)
      << test::readBytes(dir.path() / "xliff2po.log");
  ASSERT_EQ(run(std::string(ORV_PO2CSV) + " " + quoted(dir.path() / "out.po") + " " +
                    quoted(dir.path() / "out.csv"),
                dir.path() / "po2csv.log"),
            0)
      << test::readBytes(dir.path() / "po2csv.log");
  const auto rows = parseCsv(test::readBytes(dir.path() / "out.csv"));
  ASSERT_EQ(rows.size(), catalog.units.size() + 1) << test::readBytes(dir.path() / "out.csv");
  for (std::size_t i = 0; i < catalog.units.size(); ++i) {
    const TranslationUnit& unit = catalog.units[i];
    ASSERT_EQ(rows[i + 1].size(), 3u);
    // The toolkit names a form of a plural group by the group and index.
    EXPECT_EQ(rows[i + 1][0], unit.id.starts_with("files#")
                                  ? "files[" + std::to_string(unit.id.ends_with("other")) + "]"
                                  : unit.id);
    EXPECT_EQ(rows[i + 1][1], unit.source) << unit.id;
    // The target is expected whole, without the line end adjustment of PO. A CSV field cannot tell
    // a missing target from an empty one.
    EXPECT_EQ(rows[i + 1][2], unit.target.value_or("")) << unit.id;
  }
}

TEST(ExchangeToolsTest, AConformingParserReadsOurXliff20) {
  requireTool(ORV_PYTHON3, "python3");
  Catalog catalog = toolCatalog();
  // XML 1.0 cannot hold U+0007 or U+001B, even as character references, so the format has to carry
  // them another way. The Id also has a blank, and the file name a slash.
  catalog.units.push_back({"sub/menu", "odd id#one", "bell \x07", "\x1B", 1});
  test::TempDir dir;
  const fs::path xliff = dir.write("strings.xlf", xliff20Format().write(catalog).front().bytes());
  const fs::path out = dir.path() / "units.jsonl";
  // The log is the data here: the script's output, one JSON object per line, is read back below.
  ASSERT_EQ(
      run(std::string(ORV_PYTHON3) + " " + quoted(ORV_XLIFF2_CHECK) + " " + quoted(xliff), out), 0)
      << test::readBytes(out);
  std::istringstream lines(test::readBytes(out));
  std::string line;
  std::size_t i = 0;
  while (std::getline(lines, line)) {
    // A surplus line stops the test before it indexes past the last unit.
    ASSERT_LT(i, catalog.units.size());
    const TranslationUnit& unit = catalog.units[i++];
    const nlohmann::json read = nlohmann::json::parse(line);
    EXPECT_EQ(read.at("file"), unit.file + ".localize");
    EXPECT_EQ(read.at("name"), unit.id);
    EXPECT_EQ(read.at("source"), unit.source) << unit.id;
    // JSON null keeps a missing target apart from an empty one, so both cases are checked.
    if (unit.target) {
      EXPECT_EQ(read.at("target"), *unit.target) << unit.id;
    } else {
      EXPECT_TRUE(read.at("target").is_null()) << unit.id;
    }
  }
  // Catches output that ends early; with no lines at all the loop would have checked nothing.
  EXPECT_EQ(i, catalog.units.size());
}

}  // namespace
}  // namespace orv::tools
