// orv-localize's check and dump, on small fixtures.
#include "check/FileCheck.h"
#include "common/LocalizationFiles.h"
#include "common/OutputFile.h"
#include "common/Progress.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv::tools {
namespace {

using nlohmann::json;

constexpr std::string_view kProblems =
    "<?xml version=\"1.0\"?>\n"          // 1
    "<L>\n"                              // 2
    "  <Entries>\n"                      // 3
    "    <S Id=\"a\">first</S>\n"        // 4
    "    <S>no id</S>\n"                 // 5
    "    <S Id=\"\">empty id</S>\n"      // 6
    "    <S Id=\"b\"/>\n"                // 7
    "    <S Id=\"a\">second</S>\n"       // 8
    "    <S Id=\"c\"><!--note--></S>\n"  // 9
    "    <S Id=\"a\">third</S>\n"        // 10
    "  </Entries>\n"
    "</L>\n";

// The fixture is built anew for each test, so a test may add, replace or lock files in the folder
// without disturbing another.
class ToolTest : public testing::Test {
 protected:
  // Tests rely on exactly this set: five localization files, one of them nested, and a text file
  // that a walk must pass over. Another .localize file here would change the summary totals, the
  // positions in the files array and the number of names that later tests expect.
  ToolTest() {
    dir.write("Good.localize", "<L><Entries><S Id=\"Ok\">OK</S></Entries></L>");
    dir.write("Problems.localize", kProblems);
    dir.write("Broken.localize", "<L>\n<Entries>\n<S Id=\"x\">1</T>\n</Entries></L>");
    dir.write("NoEntries.localize", "<L><S Id=\"x\">1</S></L>");
    dir.write("sub/Nested.localize",
              "<L><Entries><S Id=\"n\">1</S><S Id=\"n\">2</S></Entries></L>");
    dir.write("notes.txt", "not a localization file");
  }

  // The options come by value, so a caller can go on changing its own copy between runs; directory
  // and format are overwritten whatever the caller set. A wrong status is recorded but does not
  // stop the helper, while output that is not JSON makes parse throw, which fails the test.
  json checkJson(CheckOptions options, int expectedStatus) {
    options.directory = dir.path();
    options.format = CheckFormat::Json;
    std::ostringstream out, err;
    EXPECT_EQ(runCheck(options, out, err), expectedStatus);
    return json::parse(out.str());
  }

  test::TempDir dir;
};

// The schema the README gives for `check --format json`.
void expectSchema(const json& document) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. Below, at() throws on a
  // missing key, so an absent field fails the test as an exception instead of being read as null.
  ASSERT_TRUE(document.is_object());
  EXPECT_TRUE(document.at("directory").is_string());
  for (const json& file : document.at("files")) {
    EXPECT_TRUE(file.at("name").is_string());
    EXPECT_TRUE(file.at("path").is_string());
    EXPECT_TRUE(file.at("entries").is_number_unsigned());
    for (const json& problem : file.at("problems")) {
      const std::string severity = problem.at("severity");
      const std::string kind = problem.at("kind");
      EXPECT_TRUE(severity == "error" || severity == "warning");
      // The two lists together are the closed set of kinds, and the severity has to follow from
      // the kind. A new kind must be entered in one of them, or the first expectation below fails
      // for each finding of that kind.
      const bool error = kind == "unreadable" || kind == "parse" || kind == "no-entries" ||
                         kind == "duplicate-id" || kind == "not-regular" || kind == "bad-name" ||
                         kind == "unreadable-folder";
      const bool warning = kind == "missing-id" || kind == "empty-id" || kind == "no-child" ||
                           kind == "not-text" || kind == "mixed-content" ||
                           kind == "second-entries" || kind == "unexpanded-entity" ||
                           kind == "nul-reference" || kind == "invalid-utf8" ||
                           kind == "replaced-bytes" || kind == "not-well-formed";
      EXPECT_TRUE(error || warning) << kind;
      EXPECT_EQ(severity, error ? "error" : "warning") << kind;
      EXPECT_TRUE(problem.at("line").is_number_integer());
      EXPECT_TRUE(problem.at("message").is_string());
      // This holds both ways: a repeated Id has to say where the winning entry is, and no other
      // kind may carry that key.
      EXPECT_EQ(problem.contains("firstLine"), kind == "duplicate-id");
      for (const auto& [key, value] : problem.items()) {
        // A key outside this list fails, so the output cannot grow a field unnoticed. The id and
        // column keys are optional, but a column that is present has to be at least 1; a finding
        // without one leaves the key out and does not write 0.
        EXPECT_TRUE(key == "severity" || key == "kind" || key == "line" || key == "message" ||
                    key == "id" || key == "firstLine" ||
                    (key == "column" && value.is_number_integer() && value > 0))
            << key;
      }
    }
  }
  const json& summary = document.at("summary");
  // The parser stores a whole number without a minus sign as unsigned, so this refuses negative,
  // fractional and quoted totals alike.
  for (const char* key : {"files", "entries", "errors", "warnings"}) {
    EXPECT_TRUE(summary.at(key).is_number_unsigned()) << key;
  }
}

TEST_F(ToolTest, CheckFindsEveryKindWithLines) {
  const json document = checkJson({}, 1);
  expectSchema(document);
  std::vector<std::string> names;
  // The names come in byte order, capitals before small letters, which puts sub/Nested last. The
  // fixed positions used below, such as 3 for Problems, rest on this order.
  for (const json& file : document["files"]) names.push_back(file["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Broken", "Good", "NoEntries", "Problems", "sub/Nested"}));

  const json& problems = document["files"][3]["problems"];
  std::vector<std::tuple<std::string, long, long>> seen;  // kind, line, firstLine
  for (const json& p : problems) seen.emplace_back(p["kind"], p["line"], p.value("firstLine", 0L));
  const std::vector<std::tuple<std::string, long, long>> expected = {
      {"missing-id", 5, 0},   {"empty-id", 6, 0}, {"no-child", 7, 0},
      {"duplicate-id", 8, 4}, {"not-text", 9, 0}, {"duplicate-id", 10, 4}};
  EXPECT_EQ(seen, expected);
  // Of the eight S elements, the one without an Id, the one with an empty Id, the childless b and
  // the two repeats of a do not count.
  EXPECT_EQ(document["files"][3]["entries"], 2);  // a, c

  EXPECT_EQ(document["files"][0]["problems"][0]["kind"], "parse");
  // The closing tag that does not match stands on the third line, and the parse error has to name
  // that line, not the start of the file.
  EXPECT_EQ(document["files"][0]["problems"][0]["line"], 3);
  EXPECT_EQ(document["files"][2]["problems"][0]["kind"], "no-entries");
  EXPECT_EQ(document["files"][4]["problems"][0]["kind"], "duplicate-id");
  EXPECT_EQ(document["summary"]["files"], 5);
  // The five errors are one parse error in Broken, one missing Entries in NoEntries, two repeats
  // in Problems and one in sub/Nested. The four warnings all come from Problems: missing-id,
  // empty-id, no-child and not-text.
  EXPECT_EQ(document["summary"]["errors"], 5);
  EXPECT_EQ(document["summary"]["warnings"], 4);
}

TEST_F(ToolTest, CheckExitStatusAndNamedFiles) {
  CheckOptions options;
  // Names are given without the extension, as a walk reports them. With files set, only those are
  // checked, so the broken files beside Good do not affect the status.
  options.files = {"Good"};
  EXPECT_EQ(checkJson(options, 0)["summary"]["entries"], 1);

  // A named file that does not exist is a finding in the normal output with status 1, not an
  // exception, so the document can still be parsed.
  options.files = {"Missing"};
  const json missing = checkJson(options, 1);
  EXPECT_EQ(missing["files"][0]["problems"][0]["kind"], "unreadable");

  // Warnings alone pass unless strict.
  dir.write("Warn.localize", "<L><Entries><S Id=\"w\"/></Entries></L>");
  // The childless entry gives a warning and no error, so the same file yields 0 here and 1 once
  // strict is set.
  options.files = {"Warn"};
  checkJson(options, 0);
  options.strict = true;
  checkJson(options, 1);
}

TEST_F(ToolTest, CheckTextNamesFileAndLine) {
  CheckOptions options;
  options.directory = dir.path();
  options.files = {"Problems"};
  std::ostringstream out, err;
  EXPECT_EQ(runCheck(options, out, err), 1);
  const std::string text = out.str();
  const std::string path = (dir.path() / "Problems.localize").string();
  EXPECT_NE(text.find(path + ":8:5: error: Id \"a\" repeats the entry at line 4, which wins\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(path + ":7:5: warning: "), std::string::npos) << text;
  // The closing line adapts its nouns to the numbers, hence "1 file" beside "2 entries".
  EXPECT_NE(text.find("checked 1 file, 2 entries: 2 errors, 4 warnings\n"), std::string::npos)
      << text;
}

// The entries stand in an order that differs from the sorted one, so that the dump tests can tell
// table order from file order. The values cover what an output format has to escape: a tab and a
// bell given as character references, both kinds of line end, quotes, a backslash, and non-ASCII
// bytes in an Id and a value.
constexpr std::string_view kAwkward =
    "<L><Entries>"
    "<S Id=\"tab\">a&#9;b</S>"
    "<S Id=\"lines\">one\ntwo\r\nthree</S>"
    "<S Id=\"quote\">say \"hi\" \\ back</S>"
    "<S Id=\"gr\xC3\xBC\xC3\x9F\">\xE6\x97\xA5\xE6\x9C\xAC</S>"
    "<S Id=\"ctl\">bell&#x7;</S>"
    "</Entries></L>";

TEST_F(ToolTest, DumpJsonReadsBackEqual) {
  dir.write("Awkward.localize", kAwkward);
  std::ostringstream out, err;
  EXPECT_EQ(runDump(dir.path(), "Awkward", DumpFormat::Json, out, err), 0);
  const json table = json::parse(out.str());
  // The CR LF in the source is expected as a single LF, since XML parsing normalises line ends
  // before the library sees the value.
  const json expected = {{"ctl", "bell\x07"},
                         {"gr\xC3\xBC\xC3\x9F", "\xE6\x97\xA5\xE6\x9C\xAC"},
                         {"lines", "one\ntwo\nthree"},
                         {"quote", "say \"hi\" \\ back"},
                         {"tab", "a\tb"}};
  EXPECT_EQ(table, expected);
  // A plain json object sorts its keys on parsing, so the comparison above cannot see the order
  // written. ordered_json keeps the order of the text and makes it visible.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(out.str());
  std::vector<std::string> order;
  for (const auto& [key, value] : ordered.items()) order.push_back(key);
  EXPECT_EQ(order,
            (std::vector<std::string>{"ctl", "gr\xC3\xBC\xC3\x9F", "lines", "quote", "tab"}));
  // Valid UTF-8 needs no replacement, so a clean dump writes nothing to the error stream.
  EXPECT_TRUE(err.str().empty()) << err.str();
}

TEST_F(ToolTest, DumpTsvEscapesAndKeepsTableOrder) {
  dir.write("Awkward.localize", kAwkward);
  std::ostringstream out, err;
  EXPECT_EQ(runDump(dir.path(), "Awkward", DumpFormat::Tsv, out, err), 0);
  // One row per entry, Id and value parted by the only raw tab. The tab, line ends and backslash
  // inside values become two-character escapes and the bell becomes \x07, while quotes and UTF-8
  // pass unchanged, so a row can be split at its tab and line end.
  EXPECT_EQ(out.str(),
            "ctl\tbell\\x07\n"
            "gr\xC3\xBC\xC3\x9F\t\xE6\x97\xA5\xE6\x9C\xAC\n"
            "lines\tone\\ntwo\\nthree\n"
            "quote\tsay \"hi\" \\\\ back\n"
            "tab\ta\\tb\n");
}

TEST_F(ToolTest, DumpOfMissingFileIsEmptyWithANote) {
  std::ostringstream out, err;
  // A missing file is not a failure of the dump: the status is 0 and the output is still a valid,
  // empty JSON object, with the reason on the error stream only.
  EXPECT_EQ(runDump(dir.path(), "Missing", DumpFormat::Json, out, err), 0);
  EXPECT_EQ(out.str(), "{}\n");
  EXPECT_NE(err.str().find("no regular file"), std::string::npos);
}

// Where there is no regular file for FILE the note says why: nothing there
// (no file, or a file where a folder on the way should be), or something
// else; a regular file gets no note.
TEST_F(ToolTest, DumpSaysWhyThereIsNoRegularFile) {
  // The folder carries the extension, so the path built for "Folder" exists but is no regular
  // file. This is the case that must not be described as "no such file".
  std::filesystem::create_directory(dir.path() / "Folder.localize");
  const struct {
    const char* file;
    const char* why;  // nullptr: no note
  } cases[] = {
      {"Missing", "(no such file)"},
      {"notes.txt/Inner", "(no such file)"},
      {"Good.localize/Inner", "(no such file)"},
      {"Folder", "(something else is there)"},
      {"Good", nullptr},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(runDump(dir.path(), c.file, DumpFormat::Tsv, out, err), 0) << c.file;
    if (c.why == nullptr) {
      EXPECT_EQ(err.str(), "") << c.file;
      continue;
    }
    EXPECT_NE(err.str().find("orv-localize: no regular file "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(std::string(c.why) + "; the library answers as for an empty file\n"),
              std::string::npos)
        << c.file << ": " << err.str();
  }
}

TEST_F(ToolTest, DumpJsonReplacesInvalidUtf8AndSaysSo) {
  // The literal is split after \xFF because b is a hex digit: written together, the compiler would
  // read \xFFb as one escape too large for a char. The same split is needed in the expected value.
  dir.write("Bad.localize",
            "<L><Entries><S Id=\"k\">a\xFF"
            "b</S></Entries></L>");
  std::ostringstream out, err;
  // Replacing a byte does not change the status. The one bad byte becomes the three bytes of
  // U+FFFD between a and b, and the note is what tells the user that the output differs from the
  // file.
  EXPECT_EQ(runDump(dir.path(), "Bad", DumpFormat::Json, out, err), 0);
  EXPECT_EQ(json::parse(out.str())["k"],
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_NE(err.str().find("U+FFFD"), std::string::npos);
}

TEST(EscapeFieldTest, EscapesWhatWouldBreakALine) {
  // The input is split after \x7f since the f that follows is a hex digit. Control bytes without a
  // short form, DEL among them, become \x and two small hex digits; the two bytes of the accented
  // letter are not controls and stay.
  EXPECT_EQ(escapeField("a\tb\nc\rd\\e\x01\x7f"
                        "f\xC3\xA9"),
            "a\\tb\\nc\\rd\\\\e\\x01\\x7ff\xC3\xA9");
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string, so an expectation of empty content needs another check that the file is there.
std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OutputFileTest, WritesWholeFilesOrLeavesTheOldOnes) {
  test::TempDir dir;
  const auto a = dir.write("a.txt", "old a");
  const auto b = dir.path() / "b.txt";
  writeFileAtomically(a, "new a");
  EXPECT_EQ(contentOf(a), "new a");

  // A failure after the temporary files are written changes no file and
  // leaves no temporary file behind.
  EXPECT_THROW(writeFilesAtomically({{a, "newer a"}, {b, "b"}},
                                    [] { throw std::runtime_error("injected"); }),
               std::runtime_error);
  EXPECT_EQ(contentOf(a), "new a");
  EXPECT_FALSE(std::filesystem::exists(b));
  // Only a.txt may remain in the folder; a temporary file left by the injected failure would raise
  // the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  writeFilesAtomically({{a, "newer a"}, {b, ""}});
  EXPECT_EQ(contentOf(a), "newer a");
  EXPECT_EQ(contentOf(b), "");

  // A folder where a file is to go: refused before any file changes.
  const auto folder = dir.path() / "c.txt";
  std::filesystem::create_directory(folder);
  // A try block is used since both the error code and the message are checked. The message must
  // name the target that was refused, as the call was given two.
  try {
    writeFilesAtomically({{a, "newest a"}, {folder, "c"}});
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EISDIR) << error.what();
    EXPECT_NE(std::string(error.what()).find("c.txt"), std::string::npos) << error.what();
  }
  // The first file of the call could have been written, yet it keeps its content: one bad target
  // holds back the whole set.
  EXPECT_EQ(contentOf(a), "newer a");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // The three entries are a.txt, the empty b.txt and the folder c.txt, so b.txt exists and no
  // temporary file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

#ifndef _WIN32
// While a write is under way, each staging file stands beside the file it
// replaces, named ".NAME.orv-staging-PID-N" with this process's id: no walk
// takes it for a localization file, and a later import can tell whether its
// writer is still running.
TEST(OutputFileTest, StagingFilesAreNamedForTheirWriterAndNoWalkTakesThem) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const auto dialogs = dir.write("Dialogs.localize", "old");
  const auto menu = dir.path() / "sub" / "Menu.localize";
  fs::create_directory(dir.path() / "sub");
  // The process id is part of the pattern, so a staging name that carried another number in its
  // place would not match. The final number is left open.
  const std::regex staging("\\.(Dialogs|Menu)\\.localize\\.orv-staging-" +
                           std::to_string(::getpid()) + "-[0-9]+");
  std::vector<std::string> staged;
  // The hook runs when the staging files are complete but the targets are not yet replaced, which
  // is the only moment at which they can be observed.
  writeFilesAtomically({{dialogs, "new"}, {menu, "menu"}}, [&] {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      // The folder sub and the old Dialogs.localize are expected here; any other regular file must
      // be a staging file.
      if (!entry.is_regular_file() || name == "Dialogs.localize") continue;
      staged.push_back(name);
      EXPECT_TRUE(std::regex_match(name, staging)) << name;
      EXPECT_TRUE(isStagingName(name)) << name;
    }
    // Menu is not listed yet, because at this point it exists only under its staging name. After
    // the call returns, both names appear.
    EXPECT_EQ(localizationFilesBelow(dir.path()), std::vector<std::string>{"Dialogs"});
  });
  // This shows that the hook ran and found one staging file for each target, including Menu, which
  // had no old file to replace. Without it, an empty loop would pass.
  EXPECT_EQ(staged.size(), 2u);
  EXPECT_EQ(localizationFilesBelow(dir.path()), (std::vector<std::string>{"Dialogs", "sub/Menu"}));
  // Each name misses the pattern in one respect: no final number, a process id that is not a
  // number, a wrong separator, no leading dot, a letter after the number, or no staging suffix at
  // all.
  for (const char* name : {".Dialogs.localize.orv-staging-12-", ".Dialogs.localize.orv-staging-x-1",
                           ".Dialogs.localize.orv-staging-12_1", "Dialogs.localize.orv-staging-1-2",
                           ".Dialogs.localize.orv-staging-12-3a", ".Dialogs.localize"}) {
    EXPECT_FALSE(isStagingName(name)) << name;
  }
}
#endif

TEST(OutputFileTest, AFailedWriteNamesTheFile) {
  test::TempDir dir;
  const auto inMissingFolder = dir.path() / "no" / "such.txt";
  try {
    writeFileAtomically(inMissingFolder, "x");
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("such.txt"), std::string::npos) << error.what();
  }
#ifndef _WIN32
  // A device is written to, not replaced by a regular file: the write fails
  // and says so, and the device is still there.
  EXPECT_THROW(writeFileAtomically("/dev/full", "x"), std::system_error);
  EXPECT_FALSE(std::filesystem::is_regular_file("/dev/full"));
  // A link stays a link and its target gets the bytes.
  const auto target = dir.write("target.txt", "old");
  std::filesystem::create_symlink(target, dir.path() / "link.txt");
  writeFileAtomically(dir.path() / "link.txt", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(contentOf(target), "new");
#endif
}

// What a walk finds that the library cannot read: each is a problem of its
// own, and the walk goes on past it.
TEST_F(ToolTest, CheckReportsEntriesTheLibraryCannotRead) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.path() / "Folder.localize");
#ifndef _WIN32
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "Dangling.localize");
  // The link points to itself, so resolving it fails with a loop error, which has to be told apart
  // from a target that is not there.
  fs::create_symlink(dir.path() / "Loop.localize", dir.path() / "Loop.localize");
  fs::create_symlink(dir.path() / "Good.localize", dir.path() / "Linked.localize");
  // An ordinary open of a FIFO for reading waits until a writer appears. The check therefore has
  // to recognise it by its type; opening it that way would hang this test.
  ASSERT_EQ(mkfifo((dir.path() / "Fifo.localize").c_str(), 0600), 0);
  // The literal is split after \xFF because the d that follows is a hex digit. The file's content
  // is valid, so the name alone is the reason for the finding.
  dir.write(
      "sub/b\xFF"
      "d.localize",
      "<L><Entries><S Id=\"x\">1</S></Entries></L>");
#endif
  const json document = checkJson({}, 1);
  expectSchema(document);
  // Files are looked up by name here, because the entries added above shift the positions in the
  // array.
  std::map<std::string, std::string> kinds;  // name -> first problem's kind, or ""
  for (const json& file : document["files"]) {
    kinds[file["name"]] = file["problems"].empty() ? "" : file["problems"][0]["kind"];
  }
  EXPECT_EQ(kinds["Folder"], "not-regular");
  EXPECT_EQ(kinds["Good"], "");
  EXPECT_EQ(kinds["Problems"], "missing-id");
#ifndef _WIN32
  EXPECT_EQ(kinds["Dangling"], "not-regular");
  EXPECT_EQ(kinds["Loop"], "not-regular");
  EXPECT_EQ(kinds["Fifo"], "not-regular");
  EXPECT_EQ(kinds["Linked"], "");  // a link to a regular file is read
  EXPECT_EQ(kinds["sub/b\\xffd"], "bad-name");
  // Five files come from the fixture and six were added here: Folder, Dangling, Loop, Fifo, Linked
  // and the one with the bad name. The text file notes.txt is not among them.
  EXPECT_EQ(kinds.size(), 11u);
  // A name that is not UTF-8 is shown escaped in its path too, as in text.
  for (const json& file : document["files"]) {
    if (file["name"] != "sub/b\\xffd") continue;
    EXPECT_TRUE(file["path"].get<std::string>().ends_with("sub/b\\xffd.localize")) << file["path"];
  }

  CheckOptions options;
  options.directory = dir.path();
  std::ostringstream out, err;
  EXPECT_EQ(runCheck(options, out, err), 1);
  const std::string text = out.str();
  // These findings concern the file itself and not a place in it, so the message follows the path
  // directly, without line or column.
  for (const char* line : {"Dangling.localize: error: is a link to nothing, not a regular file",
                           "Loop.localize: error: is a link loop, not a regular file",
                           "Fifo.localize: error: is a FIFO, not a regular file",
                           "Folder.localize: error: is a folder, not a regular file",
                           "sub/b\\xffd.localize: error: has a name that is not valid UTF-8"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // This list leaves out what cannot be read by name, but keeps Broken and NoEntries: the walk
  // judges a file by its name and type, not by its content.
  EXPECT_EQ(localizationFilesBelow(dir.path()),
            (std::vector<std::string>{"Broken", "Good", "Linked", "NoEntries", "Problems",
                                      "sub/Nested"}));
#endif
}

// A walk takes every NAME.localize below the folder, hidden or nested,
// and nothing else: not a file named only ".localize" (it has no NAME), nor
// one whose name goes on after the extension.
TEST(LocalizationFolderTest, AWalkTakesEachNameEndingInTheExtensionAndOnlyThose) {
  test::TempDir dir;
  for (const char* file : {"A.localize", ".Hidden.localize", "sub/deeper/B.localize", ".localize",
                           "sub/.localize", "notes.localize.txt", "C.localizer", "localize"}) {
    dir.write(file, "<L><Entries><S Id=\"x\">1</S></Entries></L>");
  }
  // Names lose the extension but keep their folders and a leading dot. The dot sorts before
  // capital letters, hence .Hidden first.
  EXPECT_EQ(localizationFilesBelow(dir.path()),
            (std::vector<std::string>{".Hidden", "A", "sub/deeper/B"}));
  std::vector<std::string> names;
  // Both ways to walk the folder have to agree. The scan also returns what cannot be read, so the
  // kind is checked to show that each of the three is an ordinary file.
  for (const FoundFile& file : scanLocalizationFolder(dir.path())) {
    EXPECT_EQ(file.kind, FoundFile::Kind::File) << file.name << ": " << file.what;
    names.push_back(file.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".Hidden", "A", "sub/deeper/B"}));
}

// A named file the library cannot read: the line says why.
TEST_F(ToolTest, CheckSaysWhyANamedFileCannotBeRead) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.path() / "Folder.localize");
#ifndef _WIN32
  ASSERT_EQ(mkfifo((dir.path() / "Fifo.localize").c_str(), 0600), 0);
  // If the link were simply followed and read, the null device would look like an empty file. The
  // expected line names both the link and what it leads to.
  fs::create_symlink("/dev/null", dir.path() / "Device.localize");
#endif
  const std::map<std::string, std::string> cases = {
      {"Missing", "Missing.localize: error: no regular file can be read here (no such file)"},
      {"Folder", "Folder.localize: error: no regular file can be read here (a folder)"},
#ifndef _WIN32
      {"Fifo", "Fifo.localize: error: no regular file can be read here (a FIFO)"},
      {"Device", "Device.localize: error: no regular file can be read here (a link to a device)"},
#endif
  };
  // Each name is checked in a run of its own, so the status of 1 is due to that one file and not
  // to another.
  for (const auto& [name, line] : cases) {
    CheckOptions options;
    options.directory = dir.path();
    options.files = {name};
    std::ostringstream out, err;
    EXPECT_EQ(runCheck(options, out, err), 1) << name;
    EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
  }
}

#ifndef _WIN32
TEST_F(ToolTest, CheckReportsAFolderItCannotList) {
  const auto locked = dir.path() / "locked";
  dir.write("locked/Hidden.localize", "<L><Entries><S Id=\"x\">1</S></Entries></L>");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::error_code error;
  // Removing the permissions has no effect for a user such as root, who may list the folder all
  // the same. The probe finds this out by trying, and the test is then skipped, since there would
  // be nothing to report.
  std::filesystem::directory_iterator probe(locked, error);
  if (!error) {
    // The permissions are put back before the skip, which returns from the test at once; otherwise
    // the folder would stay locked when the fixture is taken down.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "this user lists a folder without permissions (root?)";
  }
  const json document = checkJson({}, 1);
  // The permissions are restored right after the run, before any expectation, so that a failed one
  // cannot leave the folder locked.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  bool found = false;
  for (const json& file : document["files"]) {
    // The finding stands under the folder's own name, as the file inside cannot be seen.
    if (file["name"] != "locked") continue;
    found = true;
    EXPECT_EQ(file["problems"][0]["kind"], "unreadable-folder");
  }
  EXPECT_TRUE(found) << document.dump(2);
}

// A subfolder nested deeper than PATH_MAX cannot be examined by its path:
// it is reported as a folder that cannot be listed, never passed over.
TEST_F(ToolTest, CheckReportsAFolderNestedDeeperThanPathMax) {
  // The tree is built from folder descriptors, each step relative to the last, because a single
  // path to the bottom would be refused as too long. 25 levels of 200 characters and a slash make
  // 5025 bytes, above Linux's PATH_MAX of 4096, while each name stays below the limit of 255.
  int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  const std::string name(200, 'd');
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
    const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(folder);
    // The parent is closed before this assignment, so only one folder descriptor is held at a time
    // however deep the tree gets.
    ASSERT_GE(folder = next, 0);
  }
  const int file = ::openat(folder, "Deep.localize", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(folder);
  const json document = checkJson({}, 1);
  // Exactly one finding is expected: the first folder whose path is too long is reported, and the
  // walk cannot go below it, so neither the deeper folders nor Deep.localize are reported.
  std::size_t unreadable = 0;
  for (const json& file : document["files"]) {
    if (file["problems"].empty() || file["problems"][0]["kind"] != "unreadable-folder") continue;
    ++unreadable;
    EXPECT_NE(file["problems"][0]["message"].get<std::string>().find("File name too long"),
              std::string::npos)
        << document.dump(2);
  }
  EXPECT_EQ(unreadable, 1u) << document.dump(2);
  std::error_code ignored;
  std::filesystem::remove_all(dir.path(), ignored);  // too deep for the fixture's own removal
  while (std::filesystem::exists(dir.path(), ignored)) {
    // remove_all stops at the depth it cannot reach: take the tree apart from the top.
    const std::filesystem::path top = dir.path() / name;
    const std::filesystem::path moved = dir.path() / "up";
    // Each pass shortens the tree by one level using short paths only: the second folder is moved
    // up beside the first, the emptied first one is removed, and the moved one takes its name.
    // Once no folder of that name is nested inside, remove_all can finish the rest.
    if (std::filesystem::exists(top / name, ignored)) {
      std::filesystem::rename(top / name, moved, ignored);
      std::filesystem::remove_all(top, ignored);
      std::filesystem::rename(moved, top, ignored);
    } else {
      std::filesystem::remove_all(dir.path(), ignored);
    }
  }
}
#endif

TEST(ToolFolderTest, CheckOfAFolderWithoutFilesSaysSoAndFailsWhenStrict) {
  test::TempDir dir;
  // The second round adds a file of another type, which must not count: a folder with only such
  // files is treated like an empty one.
  for (const bool withOtherFile : {false, true}) {
    if (withOtherFile) dir.write("notes.txt", "not a localization file");
    CheckOptions options;
    options.directory = dir.path();
    std::ostringstream out, err;
    EXPECT_EQ(runCheck(options, out, err), 0);
    EXPECT_NE(err.str().find("no .localize file below"), std::string::npos) << err.str();
    options.strict = true;
    EXPECT_EQ(runCheck(options, out, err), 1);
  }
  CheckOptions missing;
  missing.directory = dir.path() / "none";
  std::ostringstream out, err;
  // A folder that does not exist is not the same as one without files: runCheck throws here and
  // returns no status, so a caller has to catch it.
  EXPECT_THROW(runCheck(missing, out, err), std::filesystem::filesystem_error);
}

TEST_F(ToolTest, CheckTakesPathsAndNamesAndGoesOnPastABadName) {
  CheckOptions options;
  // The list mixes a full path with extension, a plain name, a name that is not UTF-8 and a nested
  // name. The bad one stands before the last, so the result for sub/Nested shows that the run went
  // on.
  options.files = {(dir.path() / "Good.localize").string(), "Problems", "\xFF", "sub/Nested"};
  const json document = checkJson(options, 1);
  // The size is asserted before the fixed positions are used. Results follow the order of the
  // arguments and are not sorted, and a file given by path is named by that path without its
  // extension.
  ASSERT_EQ(document["files"].size(), 4u);
  EXPECT_EQ(document["files"][0]["name"], (dir.path() / "Good").string());
  EXPECT_EQ(document["files"][0]["entries"], 1);
  EXPECT_TRUE(document["files"][0]["problems"].empty());
  EXPECT_EQ(document["files"][1]["entries"], 2);
  EXPECT_EQ(document["files"][2]["name"], "\\xff");
  EXPECT_EQ(document["files"][2]["problems"][0]["kind"], "bad-name");
  EXPECT_EQ(document["files"][3]["problems"][0]["kind"], "duplicate-id");

  EXPECT_TRUE(isPathArgument("anything.localize"));
  EXPECT_TRUE(isPathArgument((dir.path() / "notes.txt").string()));
  EXPECT_FALSE(isPathArgument("Dialogs"));
  EXPECT_FALSE(isPathArgument(dir.path().string()));  // a folder is not a file
}

TEST_F(ToolTest, DumpLeavesReportingAsItWas) {
  for (const bool enabled : {true, false}) {
    // The recorder sets whether reporting is enabled for one round. Running both settings shows
    // that the dump preserves the caller's state and does not merely leave it at a fixed value.
    const test::ReportRecorder recorder(enabled);
    std::ostringstream out, err;
    EXPECT_EQ(runDump(dir.path(), "Problems", DumpFormat::Tsv, out, err), 0);
    // The first entry for a wins over its two repeats, b has no child and is absent, and c has the
    // text of its comment as value.
    EXPECT_EQ(out.str(), "a\tfirst\nc\tnote\n");
    EXPECT_EQ(assert::Assert::isEnabled(), enabled);
    EXPECT_TRUE(recorder.reports().empty());  // the table alone, no repeats reported
  }
}

TEST_F(ToolTest, DumpJsonNeverRepeatsAKey) {
  // Both Ids become "a\uFFFD" in JSON; so does a real U+FFFD.
  dir.write("Lossy.localize",
            "<L><Entries><S Id=\"a\xFF\">1</S><S Id=\"a\xFE\">2</S>"
            "<S Id=\"a\xEF\xBF\xBD\">3</S><S Id=\"b\xFF\">4</S><S Id=\"c\">5</S></Entries></L>");
  std::ostringstream out, err;
  // Status 2 comes with an empty output stream: the collision is found before anything is written,
  // so no partial JSON reaches a reader.
  EXPECT_EQ(runDump(dir.path(), "Lossy", DumpFormat::Json, out, err), 2);
  EXPECT_EQ(out.str(), "");
  const std::string message = err.str();
  // The colliding Ids are listed in byte order, EF before FE before FF. The real U+FFFD appears as
  // itself and the invalid bytes as escapes, so the three can be told apart in the message.
  EXPECT_NE(message.find(": \"a\xEF\xBF\xBD\" \"a\\xfe\" \"a\\xff\"\n"), std::string::npos)
      << message;
  EXPECT_EQ(message.find("b\\xff"), std::string::npos) << message;  // no partner: no collision
  EXPECT_NE(message.find("--format tsv"), std::string::npos) << message;

  // The TSV form keeps every byte.
  std::ostringstream tsv;
  EXPECT_EQ(runDump(dir.path(), "Lossy", DumpFormat::Tsv, tsv, err), 0);
  // The rows follow the bytes of the Ids, so FE with value 2 comes before FF with value 1,
  // although the file has them the other way round.
  EXPECT_NE(tsv.str().find("a\xFE\t2\na\xFF\t1\n"), std::string::npos);
}

// Where a finding has a place, text and GitHub output give its line and
// column, the first column too; where it has none, neither.
TEST_F(ToolTest, TextAndGithubGiveThePlaceOfAFinding) {
  // A folder of its own is used, so that the fixture's broken files add no findings to this
  // output.
  test::TempDir files;
  files.write("Columns.localize", "<L><Entries>\n<S>no id</S>\n</Entries></L>\n");
  std::filesystem::create_directories(files.path() / "Folder.localize");
  const std::string columns = (files.path() / "Columns.localize").string();
  const std::string folder = (files.path() / "Folder.localize").string();
  struct Case {
    CheckFormat format;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {CheckFormat::Text,
       {columns + ":2:1: warning: <S> has no Id attribute and is skipped\n",
        folder + ": error: is a folder"}},
      {CheckFormat::Github,
       {"::warning file=" + columns + ",line=2,col=1,title=missing-id::<S> has no Id attribute",
        "::error file=" + folder + ",title=not-regular::is a folder"}},
  };
  for (const Case& c : cases) {
    CheckOptions options;
    options.directory = files.path();
    options.format = c.format;
    std::ostringstream out, err;
    // The status comes from the folder, which is an error; the skipped element alone would be a
    // warning and give 0.
    EXPECT_EQ(runCheck(options, out, err), 1);
    for (const std::string& line : c.lines) {
      EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
    }
  }
}

// Any two Ids that JSON would show as one key stop dump --format json, as
// many as there are; Ids that stay apart do not.
TEST_F(ToolTest, DumpJsonRefusesEveryPairThatWouldBeOneKey) {
  struct Case {
    const char* what;
    std::vector<std::string> ids;
    int status;
  };
  const Case cases[] = {
      {"two bytes that are not UTF-8", {"a\xFF", "a\xFE"}, 2},
      {"a byte that is not UTF-8 and a real U+FFFD", {"a\xFF", "a\xEF\xBF\xBD"}, 2},
      {"three of them", {"a\xFF", "a\xFE", "a\xEF\xBF\xBD"}, 2},
      {"apart in their other bytes", {"a\xFF", "b\xFF"}, 0},
  };
  for (const Case& c : cases) {
    std::string file = "<L><Entries>";
    for (const std::string& id : c.ids) file += "<S Id=\"" + id + "\">x</S>";
    // Each case overwrites the same file, so only its own Ids are in the table. They go into the
    // XML as raw bytes, invalid ones included.
    dir.write("Lossy.localize", file + "</Entries></L>");
    std::ostringstream out, err;
    EXPECT_EQ(runDump(dir.path(), "Lossy", DumpFormat::Json, out, err), c.status) << c.what;
    if (c.status == 0) {
      // Parsing merges equal keys, so a size equal to the number of Ids shows that none was lost.
      // For a\xFF and b\xFF that is 2, since the letters before the replaced byte differ.
      EXPECT_EQ(json::parse(out.str()).size(), c.ids.size()) << c.what;
    } else {
      EXPECT_EQ(out.str(), "") << c.what;
      EXPECT_NE(err.str().find("nothing written"), std::string::npos) << c.what << err.str();
    }
  }
}

TEST(EscapeInvalidUtf8Test, ShowsOnlyBytesThatAreNotUtf8) {
  // C3 begins a two-byte sequence but a space follows, so it is escaped alone. ED A0 80 would
  // encode a surrogate, which UTF-8 forbids, so each of its bytes is escaped. The backslash is not
  // doubled, unlike in escapeField: the result is for display and cannot be turned back without
  // doubt.
  EXPECT_EQ(escapeInvalidUtf8("ok \xC3\xA9 \xFF \xC3 \xED\xA0\x80 \\"),
            "ok \xC3\xA9 \\xff \\xc3 \\xed\\xa0\\x80 \\");
}

TEST(ProgressLineTest, WritesAFewTimesASecondAndAlwaysTheEnd) {
  using namespace std::chrono_literals;
  // The clock is a variable that the lambda reads by reference, so the test moves time by hand and
  // depends neither on sleeping nor on the speed of the machine.
  ProgressLine::Clock::time_point now{};
  std::ostringstream out;
  ProgressLine progress(
      out, 5, [&] { return now; }, 200ms);
  progress.update(1);  // the first state
  now += 100ms;
  progress.update(2);  // too soon
  now += 150ms;
  progress.update(3);  // 250 ms after the last one written
  now += 10ms;
  // Only 10 ms have passed since 3/5 was written, so this state is dropped. The next call comes at
  // the same instant but is written, because 5 is the total.
  progress.update(4);
  progress.update(5);  // the end, however soon
  progress.clear();
  // Each state starts with a carriage return and overwrites the one before, with no line feed.
  // clear() returns to the start of the line and sends ESC [K, which erases to its end.
  EXPECT_EQ(out.str(), "\rchecking 1/5 files\rchecking 3/5 files\rchecking 5/5 files\r\x1b[K");
}

}  // namespace
}  // namespace orv::tools
