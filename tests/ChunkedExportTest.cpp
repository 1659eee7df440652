// A large catalog is written in chunks on several threads: what the chunks
// write together must be what each localization file gives written alone,
// where the whole file is one chunk, whatever falls on a chunk's edge (a
// file's start or end, a plural message's group, an id another chunk has
// already given). A text a format cannot carry is the error of the first
// such unit in unit order, and then nothing is written anywhere.
#include "exchange/Chunks.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t K = kUnitsPerChunk;

// Where the chunks of `largeCatalog` are cut: at a file's end (K), after a
// plural message that crossed the cut (2K + 4), and right before a message
// (3K + 4).
const std::vector<std::size_t> kCuts = {0, K, 2 * K + 4, 3 * K + 4};

// Five localization files of at most K units each, which together make four
// chunks (kCuts), in which:
// - sub/B ends exactly where the first chunk ends;
// - the forms of "Cut" cross the second cut (2K), so the second chunk runs
//   on to their end;
// - "Before" ends where the third chunk ends and "After" starts the fourth;
// - in D, "a b" and "a_x20_b" give one NMTOKEN in different chunks, as do
//   the group "Cut" and the unit "Cut"; E has "a b" too, in a file of its
//   own;
// - the other units have every part a unit may have, in turn.
Catalog largeCatalog() {
  struct FileRange {
    const char* name;
    std::size_t end;
  };
  const std::vector<FileRange> files = {
      {"A", K - 1096}, {"sub/B", K}, {"C", 2 * K - 192}, {"D", 3 * K - 1000}, {"E", 4 * K - 1000}};
  const std::map<std::size_t, std::string> named = {
      {2 * K - 100, "a b"}, {2 * K + 100, "a_x20_b"}, {2 * K + 200, "Cut"}, {3 * K + 50, "a b"}};
  // Plural messages: their first unit, name and forms.
  struct Message {
    std::size_t begin;
    const char* name;
    std::vector<const char*> forms;
  };
  const std::vector<Message> messages = {
      {K - 3, "EndOfB", {"one", "other"}},
      {2 * K - 2, "Cut", {"zero", "one", "two", "few", "many", "other"}},
      {3 * K + 1, "Before", {"one", "few", "other"}},
      {3 * K + 4, "After", {"one", "other"}},
      {3 * K + 500, "Later", {"one", "few", "many", "other"}}};

  Catalog catalog{"en", "pl", {}};
  std::size_t file = 0;
  for (std::size_t i = 0; i < files.back().end;) {
    while (i >= files[file].end) ++file;
    const auto message = std::find_if(messages.begin(), messages.end(),
                                      [&](const Message& m) { return m.begin == i; });
    if (message != messages.end()) {
      for (const char* form : message->forms) {
        catalog.units.push_back({files[file].name, std::string(message->name) + "#" + form,
                                 std::string("%d ") + form, std::nullopt,
                                 static_cast<long>(1000 + i)});
        if (i % 2 == 0) catalog.units.back().target = std::string("%d pl ") + form;
        ++i;
      }
      continue;
    }
    TranslationUnit unit{files[file].name, "id" + std::to_string(i), "Text " + std::to_string(i),
                         std::nullopt, static_cast<long>(1000 + i)};
    if (const auto name = named.find(i); name != named.end()) unit.id = name->second;
    if (i % 3 != 0) unit.target = "Tekst & <" + std::to_string(i) + ">";
    if (i % 7 == 0) unit.notes = {"note \"" + std::to_string(i) + "\"", "second note"};
    if (i % 11 == 0) unit.previousSource = "Old text " + std::to_string(i);
    if (i % 13 == 0) unit.source += "\r\n\twith line ends";
    catalog.units.push_back(std::move(unit));
    ++i;
  }
  return catalog;
}

// The catalog written file by file, each file alone (one chunk, on this
// thread), spliced into one document: the head of the first, every
// document's <file> elements in order, numbered as in one document, and the
// tail.
std::string writtenFileByFile(const Format& format, const Catalog& catalog) {
  std::string head;
  std::string body;
  std::size_t number = 0;
  for (std::size_t begin = 0; begin < catalog.units.size();) {
    Catalog alone{catalog.sourceLanguage, catalog.targetLanguage, {}};
    std::size_t end = begin;
    while (end < catalog.units.size() && catalog.units[end].file == catalog.units[begin].file)
      alone.units.push_back(catalog.units[end++]);
    const std::string bytes = format.write(alone).front().bytes();
    const std::size_t start = bytes.find("\n  <file ") + 1;
    const std::size_t tail = bytes.rfind("</xliff>\n");
    if (head.empty()) head = bytes.substr(0, start);
    std::string files = bytes.substr(start, tail - start);
    const std::string first = "<file id=\"f1\"";
    if (files.starts_with("  " + first))
      files.replace(2, first.size(), "<file id=\"f" + std::to_string(++number) + "\"");
    body += files;
    begin = end;
  }
  return head + body + "</xliff>\n";
}

class ChunkedWriteTest : public testing::TestWithParam<const char*> {
 protected:
  const Format& format() const { return *formatNamed(GetParam()); }
};

TEST(ChunksTest, CutWhereMessagesStartNeverInsideAPluralGroup) {
  const Catalog catalog = largeCatalog();
  std::vector<std::size_t> begins;
  for (const UnitChunk& chunk : chunksOf(catalog.units)) begins.push_back(chunk.begin);
  EXPECT_EQ(begins, kCuts);
  const std::vector<UnitChunk> chunks = chunksOf(catalog.units);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks.back().end, catalog.units.size());
  // The file of each chunk's first unit, counted from 1: sub/B ends where
  // the second chunk starts with C; D and E go on into the next chunk.
  EXPECT_EQ(chunks[1].file, 3u);
  EXPECT_EQ(chunks[2].file, 4u);
  EXPECT_EQ(chunks[3].file, 5u);
  EXPECT_EQ(chunksOf(std::vector<TranslationUnit>(K, catalog.units.front())).size(), 1u);
  EXPECT_TRUE(chunksOf({}).empty());
}

TEST_P(ChunkedWriteTest, WritesWhatEachFileWrittenAloneGives) {
  const Catalog catalog = largeCatalog();
  const std::vector<ExchangeDocument> documents = format().write(catalog);
  ASSERT_EQ(documents.size(), 1u);
  const std::string bytes = documents.front().bytes();
  const std::string expected = writtenFileByFile(format(), catalog);
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected)
      << "first difference at byte "
      << std::mismatch(bytes.begin(), bytes.end(), expected.begin()).first - bytes.begin();
  // And it is read back as the units it was written from.
  const Catalog back = format().read("large.xlf", bytes);
  ASSERT_EQ(back.units.size(), catalog.units.size());
  for (std::size_t i = 0; i < back.units.size(); i += 97) {
    EXPECT_EQ(back.units[i].file, catalog.units[i].file) << i;
    EXPECT_EQ(back.units[i].id, catalog.units[i].id) << i;
    EXPECT_EQ(back.units[i].source, catalog.units[i].source) << i;
  }
}

// Ids that give one NMTOKEN are numbered in unit order within their file
// alone, also when the two are written by different chunks.
TEST(ChunkedWriteTest, Xliff20NumbersAnIdAnotherChunkOfItsFileHas) {
  const std::string bytes = xliff20Format().write(largeCatalog()).front().bytes();
  const auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<unit id=\"a_x20_b\" name=\"a b\">"), 2u);  // in D and in E
  EXPECT_EQ(count("<unit id=\"a_x20_b-2\" name=\"a_x20_b\">"), 1u);
  EXPECT_EQ(count("<group id=\"Cut\" name=\"Cut\""), 1u);
  EXPECT_EQ(count("<unit id=\"Cut-2\" name=\"Cut\">"), 1u);
}

// Bad texts in several chunks: the error is the first unit's (or the first
// file's) in order, as one thread writing from the start would meet it.
TEST_P(ChunkedWriteTest, TheErrorIsTheFirstInUnitOrder) {
  struct Case {
    const char* what;
    std::function<void(Catalog&)> spoil;
    std::string expected;  // in the message
  };
  const auto badId = [](std::size_t i, char c) {
    return [i, c](Catalog& catalog) { catalog.units[i].id = std::string("bad") + c; };
  };
  const auto both = [](const std::function<void(Catalog&)>& a,
                       const std::function<void(Catalog&)>& b) {
    return [a, b](Catalog& catalog) {
      a(catalog);
      b(catalog);
    };
  };
  const auto renameE = [](Catalog& catalog) {
    for (TranslationUnit& unit : catalog.units)
      if (unit.file == "E") unit.file = "E\x03";
  };
  const std::vector<Case> cases = {
      {"second chunk before fourth", both(badId(3 * K + 10, '\x02'), badId(K + 10, '\x01')),
       "C.localize:" + std::to_string(1000 + K + 10) + ": "},
      {"first chunk before the last unit", both(badId(4 * K - 1001, '\x02'), badId(10, '\x01')),
       "A.localize:1010: "},
      {"a file's name before a later unit", both(badId(3 * K + 10, '\x02'), renameE),
       "the attribute original holds U+0003"},
      {"a unit before a later file's name", both(renameE, badId(K + 50, '\x01')),
       "C.localize:" + std::to_string(1000 + K + 50) + ": "},
  };
  for (const Case& c : cases) {
    Catalog catalog = largeCatalog();
    c.spoil(catalog);
    try {
      format().write(catalog);
      ADD_FAILURE() << c.what << ": written";
    } catch (const ExchangeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Xliff, ChunkedWriteTest, testing::Values("xliff", "xliff2"));

// A localization file of `count` entries.
std::string localizeFile(std::size_t count) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n";
  for (std::size_t i = 0; i < count; ++i)
    text += "    <Item Id=\"e" + std::to_string(i) + "\">Text " + std::to_string(i) + "</Item>\n";
  return text + "  </Entries>\n</Localization>\n";
}

// The -o file holds every piece of the document, in order, as standard
// output does.
TEST_P(ChunkedWriteTest, ExportsToAFileWhatItWritesToStandardOutput) {
  test::TempDir root;
  root.write("en/Big.localize", localizeFile(2 * K + 500));
  root.write("en/sub/Small.localize", localizeFile(3));
  root.write("de/Big.localize", localizeFile(10));
  test::TempDir scratch;
  const fs::path output = scratch.write("out.xlf", "old");
  std::ostringstream out, toFile, err;
  ASSERT_EQ(runExport({root.path(), "en", "de", &format(), std::nullopt}, out, err), 0);
  ASSERT_EQ(runExport({root.path(), "en", "de", &format(), output}, toFile, err), 0);
  EXPECT_EQ(toFile.str(), "");
  EXPECT_GT(out.str().size(), 2 * K * 100);
  EXPECT_TRUE(test::readBytes(output) == out.str());
  EXPECT_EQ(format().read(output, out.str()).units.size(), 2 * K + 503);
}

// An export whose document fails in a later chunk writes nothing: not to
// standard output, not to the -o file (an old one stays as it was), and
// leaves no staging file.
TEST_P(ChunkedWriteTest, AFailingChunkWritesNothing) {
  test::TempDir root;
  root.write("en/Big.localize", localizeFile(K + 500));
  root.write("en/Z\x01.localize", localizeFile(3));  // after Big: a <file> of the second chunk
  root.write("de/Big.localize", localizeFile(1));
  test::TempDir scratch;
  const fs::path output = scratch.write("out.xlf", "old");
  for (const bool toFile : {false, true}) {
    ExportOptions options{root.path(), "en", "de", &format(), std::nullopt};
    if (toFile) options.output = output;
    std::ostringstream out, err;
    try {
      runExport(options, out, err);
      ADD_FAILURE() << "exported";
    } catch (const ExchangeError& error) {
      EXPECT_NE(std::string(error.what()).find("U+0001"), std::string::npos) << error.what();
    }
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_EQ(test::readBytes(output), "old");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"out.xlf"});
}

}  // namespace
}  // namespace orv::tools
