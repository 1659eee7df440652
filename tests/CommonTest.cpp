// What the tool's rooms share: places in a text, hexadecimal escapes, XML
// text, files created new, language folders, standard output, and how
// errors reach the user.
#include "common/Escaping.h"
#include "common/Failure.h"
#include "common/LineIndex.h"
#include "common/LocalizationFiles.h"
#include "common/NewFile.h"
#include "common/Report.h"
#include "common/StandardStreams.h"
#include "common/XmlText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

struct PlaceCase {
  const char* name;
  std::string_view text;
  std::ptrdiff_t offset;
  long line;
  long column;
};

TEST(LineIndexTest, CountsLinesByEveryLineEndAndColumnsByCharacter) {
  const PlaceCase cases[] = {
      {"the start", "ab", 0, 1, 1},
      {"after LF", "a\nbc", 3, 2, 2},
      {"the LF of a CRLF is still its line", "a\r\nb", 2, 1, 3},
      {"after CRLF", "a\r\nb", 3, 2, 1},
      {"after a CR alone", "a\rb", 2, 2, 1},
      {"a two-byte character is one column", "\xC3\xA9x", 2, 1, 2},
      {"a four-byte character is one column", "\xF0\x9F\x98\x80x", 4, 1, 2},
      {"a byte-order mark is no column", "\xEF\xBB\xBFx", 3, 1, 1},
      {"a mark counts only at the start", "\n\xEF\xBB\xBFx", 4, 2, 2},
      {"no place", "ab", -1, 0, 0},
      {"past the end: the end", "a\nbc", 99, 2, 3},
  };
  for (const PlaceCase& c : cases) {
    const LineIndex index(c.text);
    const Place place = index.place(c.offset);
    EXPECT_EQ(place.line, c.line) << c.name;
    EXPECT_EQ(place.column, c.column) << c.name;
    EXPECT_EQ(index.line(c.offset), c.line) << c.name;
    // Any guess of the line gives the same answer, a wrong one too.
    for (const long near : {0L, 1L, 2L, 3L, 7L}) {
      EXPECT_EQ(index.line(c.offset, near), c.line) << c.name << ", near " << near;
      EXPECT_EQ(index.place(c.offset, near).column, c.column) << c.name << ", near " << near;
    }
  }
}

TEST(EscapingTest, WritesHexadecimalOneWayEverywhere) {
  const auto hex = [](std::uint32_t value, std::size_t width, HexCase letters) {
    std::string out = "=";
    appendHex(out, value, width, letters);
    return out;
  };
  EXPECT_EQ(hex(0, 1, HexCase::Upper), "=0");
  EXPECT_EQ(hex(0xA, 2, HexCase::Lower), "=0a");
  EXPECT_EQ(hex(0x1F, 4, HexCase::Upper), "=001F");
  EXPECT_EQ(hex(0x1F600, 4, HexCase::Upper), "=1F600");
  EXPECT_EQ(hex(0xFFFFFFFF, 1, HexCase::Lower), "=ffffffff");

  EXPECT_EQ(escapeField("a\tb\n\\\x01\x7f\xC3\xA9"), "a\\tb\\n\\\\\\x01\\x7f\xC3\xA9");
  EXPECT_EQ(escapeInvalidUtf8("a\xff\xC3\xA9\xC3"), "a\\xff\xC3\xA9\\xc3");
  EXPECT_EQ(xmltext::nmtoken("a b\xC3\xA9"), "a_x20_b_xC3__xA9_");
  EXPECT_EQ(xmltext::codePointName(0x1), "U+0001");
  EXPECT_EQ(xmltext::codePointName(0x10FFFF), "U+10FFFF");
}

// The records file's fields read back as they were written, every byte of
// ASCII and text beyond it; an escape escapeField never writes is refused.
TEST(EscapingTest, AFieldReadsBackAsItWasWritten) {
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "\xC3\xA9";
    EXPECT_EQ(unescapeField(escapeField(text)), text) << byte;
  }
  for (const char* refused : {"\\x41", "\\x0a", "\\x1", "\\x1F", "\\q", "a\\", "a\tb"}) {
    EXPECT_EQ(unescapeField(refused), std::nullopt) << refused;
  }
}

// \xHH in a field is only for the bytes escapeField writes so (controls
// other than tab and line ends, and DEL): any other is refused, so that a
// field reads back one way.
TEST(EscapingTest, AFieldsHexEscapeIsOnlyForWhatIsWrittenSo) {
  const struct {
    const char* field;
    std::optional<std::string> read;
  } cases[] = {
      {"\\x00", std::string(1, '\0')}, {"\\x1f", "\x1f"},        {"\\x7f", "\x7f"},
      {"\\x20", std::nullopt},         {"\\x7e", std::nullopt},   {"\\x80", std::nullopt},
      {"\\x09", std::nullopt},         {"\\x0d", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unescapeField(c.field), c.read) << c.field;
}

// What text output sends to a terminal: every C0 and C1 control, DEL and
// bytes that are not UTF-8 as \xHH, so that no name or text can move the
// cursor, clear the screen or start an escape sequence (CSI is U+009B as
// well as ESC [); printable characters of every width as they are.
TEST(EscapingTest, SendsNoControlCharacterToTheTerminal) {
  struct Case {
    const char* what;
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"plain text", "Save as...", "Save as..."},
      {"ESC", "a\x1b[2Jb", "a\\x1b[2Jb"},
      {"a line end", "a\nb", "a\\x0ab"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"the first C1 control", "\xC2\x80", "\\xc2\\x80"},
      {"CSI", "\xC2\x9B" "2J", "\\xc2\\x9b2J"},
      {"the last C1 control", "\xC2\x9F", "\\xc2\\x9f"},
      {"no-break space, the first character after them", "\xC2\xA0", "\xC2\xA0"},
      {"other two-byte characters", "\xC3\xA9", "\xC3\xA9"},
      {"three and four bytes", "\xE6\x97\xA5\xF0\x9F\x98\x80", "\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"a byte that is not UTF-8", "a\xff", "a\\xff"},
      {"a cut sequence", "\xE6\x97", "\\xe6\\x97"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalSafe(c.text), c.shown) << c.what;
}

// A problem as a gcc-style line: the line only where it has a place, the
// column only with its line; the severity's word; path and message escaped.
TEST(ReportTest, AProblemLineNamesOnlyThePlaceItHas) {
  struct Case {
    const char* what;
    Severity severity;
    long line, column;
    const char* message;
    const char* said;
  };
  const Case cases[] = {
      {"a line and a column", Severity::Error, 3, 7, "m", "d/a\\tb:3:7: error: m\n"},
      {"a line alone", Severity::Warning, 3, 0, "m", "d/a\\tb:3: warning: m\n"},
      {"a column without a line", Severity::Note, 0, 5, "m", "d/a\\tb: note: m\n"},
      {"no place", Severity::Error, 0, 0, "a\nb", "d/a\\tb: error: a\\x0ab\n"},
  };
  for (const Case& c : cases) {
    Problem problem{c.severity, ProblemKind::Parse, c.line, c.message, std::nullopt};
    problem.column = c.column;
    std::ostringstream out;
    writeProblemLine(out, "d/a\tb", problem);
    EXPECT_EQ(out.str(), c.said) << c.what;
  }
}

// A problem as JSON: severity, kind, line (0 without a place) and message
// always; column, id and firstLine only where known; missing and extra
// together wherever either has a placeholder.
TEST(ReportTest, AProblemsJsonHasOnlyTheMembersItKnows) {
  using Json = nlohmann::ordered_json;
  struct Case {
    const char* what;
    Problem problem;
    Json json;
  };
  const auto with = [](Problem problem, long column, long firstLine,
                       std::vector<std::string> missing, std::vector<std::string> extra) {
    problem.column = column;
    problem.firstLine = firstLine;
    problem.missing = std::move(missing);
    problem.extra = std::move(extra);
    return problem;
  };
  const Problem bare{Severity::Note, ProblemKind::UnknownLocale, 0, "m", std::nullopt};
  const Problem entry{Severity::Warning, ProblemKind::DuplicateId, 4, "m", "a"};
  const Case cases[] = {
      {"no place", bare,
       Json{{"severity", "note"}, {"kind", "unknown-locale"}, {"line", 0}, {"message", "m"}}},
      {"a column and the entry that wins", with(entry, 2, 1, {}, {}),
       Json{{"severity", "warning"}, {"kind", "duplicate-id"}, {"line", 4}, {"column", 2},
            {"message", "m"}, {"id", "a"}, {"firstLine", 1}}},
      {"a placeholder missing", with(entry, 0, 0, {"%s"}, {}),
       Json{{"severity", "warning"}, {"kind", "duplicate-id"}, {"line", 4}, {"message", "m"},
            {"id", "a"}, {"missing", {"%s"}}, {"extra", Json::array()}}},
      {"a placeholder in excess", with(entry, 0, 0, {}, {"%d"}),
       Json{{"severity", "warning"}, {"kind", "duplicate-id"}, {"line", 4}, {"message", "m"},
            {"id", "a"}, {"missing", Json::array()}, {"extra", {"%d"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(toJson(c.problem).dump(), c.json.dump()) << c.what;
}

// Errors fail a run; warnings fail it under --strict; notes never do.
TEST(ReportTest, TheStatusIsOneForErrorsAndForWarningsUnderStrict) {
  const struct {
    std::vector<Severity> found;
    int status, strict;
  } cases[] = {
      {{}, 0, 0},
      {{Severity::Note, Severity::Note}, 0, 0},
      {{Severity::Warning}, 0, 1},
      {{Severity::Error}, 1, 1},
      {{Severity::Error, Severity::Error, Severity::Warning}, 1, 1},
  };
  for (const auto& c : cases) {
    FileReport report;
    report.entries = 2;
    for (const Severity severity : c.found)
      report.problems.push_back(Problem{severity, ProblemKind::Parse, 1, "m", std::nullopt});
    Totals totals;
    totals.add(report);
    totals.add(FileReport{"B", "B.localize", 3, {}});  // a clean file changes no status
    EXPECT_EQ(totals.files, 2u);
    EXPECT_EQ(totals.entries, 5u);
    EXPECT_EQ(totals.status(false), c.status) << c.found.size();
    EXPECT_EQ(totals.status(true), c.strict) << c.found.size();
  }
}

// Which characters XML 1.0 carries, at each end of each range: tab, LF and
// CR of the controls, then up to U+D7FF, U+E000 to U+FFFD, U+10000 to
// U+10FFFF; surrogates, U+FFFE and U+FFFF never.
TEST(XmlTextTest, CarriesEveryXmlCharacterAndNoOther) {
  const std::pair<char32_t, bool> cases[] = {
      {0x0, false},      {0x8, false},    {0x9, true},     {0xA, true},     {0xB, false},
      {0xC, false},      {0xD, true},     {0xE, false},    {0x1F, false},   {0x20, true},
      {0x7F, true},      {0xD7FF, true},  {0xD800, false}, {0xDFFF, false}, {0xE000, true},
      {0xFFFD, true},    {0xFFFE, false}, {0xFFFF, false}, {0x10000, true}, {0x10FFFF, true},
      {0x110000, false},
  };
  for (const auto& [c, carried] : cases) {
    EXPECT_EQ(xmltext::isXmlChar(c), carried) << xmltext::codePointName(c);
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 for a surrogate
    if (c > 0x10FFFF) continue;
    std::string utf8;
    xmltext::appendUtf8(utf8, c);
    char32_t bad = 0;
    const std::optional<std::string> text = xmltext::escapeText(utf8, &bad);
    const std::optional<std::string> attribute = xmltext::escapeAttribute(utf8, &bad);
    EXPECT_EQ(text.has_value(), carried) << xmltext::codePointName(c);
    EXPECT_EQ(attribute.has_value(), carried) << xmltext::codePointName(c);
    if (!carried) {
      EXPECT_EQ(bad, c) << xmltext::codePointName(c);
    }
  }
}

// UTF-8 both ways at each sequence length's first and last code point.
TEST(XmlTextTest, EncodesAndDecodesEverySequenceLength) {
  const std::pair<char32_t, std::string_view> cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [c, bytes] : cases) {
    std::string out = "=";
    xmltext::appendUtf8(out, c);
    EXPECT_EQ(out, "=" + std::string(bytes)) << xmltext::codePointName(c);
    EXPECT_EQ(xmltext::decode(bytes), std::u32string(1, c)) << xmltext::codePointName(c);
    EXPECT_EQ(xmltext::codePointAt(out, 1, bytes.size()), c) << xmltext::codePointName(c);
  }
  EXPECT_EQ(xmltext::decode("a\xC3\xA9\xF0\x9F\x98\x80z"), U"a\u00E9\U0001F600z");
}

// Character data and attribute values as a reader gives them back: the
// markup's characters escaped, CR as &#13; (a raw CR reads as a line end),
// and in an attribute also the quote, tab and LF (normalisation would turn
// them into spaces); the first character XML cannot carry is refused.
TEST(XmlTextTest, EscapesTextAndAttributesSoThatTheyReadBackTheSame) {
  struct Case {
    std::string_view in;
    std::optional<std::string> text;
    std::optional<std::string> attribute;
  };
  const Case cases[] = {
      {"plain 'quoted' text", "plain 'quoted' text", "plain 'quoted' text"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
      {"]]>", "]]&gt;", "]]&gt;"},
      {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
      {"a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
      {"\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80", "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80",
       "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"a\x1F", std::nullopt, std::nullopt},
      {std::string_view("a\0b", 3), std::nullopt, std::nullopt},
      {"\x7F", "\x7F", "\x7F"},
      {"x\xEF\xBF\xBE", std::nullopt, std::nullopt},
      {"x\xEF\xBF\xBF", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xmltext::escapeText(c.in), c.text) << c.in;
    EXPECT_EQ(xmltext::escapeAttribute(c.in), c.attribute) << c.in;
  }
  // The place and length of the character refused, for the message.
  std::string out;
  std::size_t length = 0;
  EXPECT_EQ(xmltext::appendEscaped(out, "ab\xEF\xBF\xBF", false, &length), 2u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(xmltext::appendEscaped(out, "c\x01", true, &length), 1u);
  EXPECT_EQ(length, 1u);
}

// A name made an NMTOKEN keeps letters, digits, '.', '-' and '_' and spells
// every other byte as _xHH_; an empty name is "_" (a token is never empty).
TEST(XmlTextTest, MakesAnyNameAToken) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Dialogs.Ok-2_b", "Dialogs.Ok-2_b"},
      {"a/b c", "a_x2F_b_x20_c"},
      {"\x01:\xFF", "_x01__x3A__xFF_"},
      {"", "_"},
  };
  for (const auto& [name, token] : cases) EXPECT_EQ(xmltext::nmtoken(name), token) << name;
  EXPECT_EQ(xmltext::codePointName(0xFFFE), "U+FFFE");
  EXPECT_EQ(xmltext::codePointName(0x1F600), "U+1F600");
}

TEST(NewFileTest, CreatesAFileOfItsOwnEachTime) {
  test::TempDir dir;
  const NewFile first = createNewFile(dir.path() / "out.tmp-", ".po");
  const NewFile second = createNewFile(dir.path() / "out.tmp-", ".po");
  ASSERT_NE(first.file, nullptr);
  ASSERT_NE(second.file, nullptr);
  EXPECT_EQ(std::fclose(first.file), 0);
  EXPECT_EQ(std::fclose(second.file), 0);
  EXPECT_NE(first.path, second.path);
  for (const fs::path& path : {first.path, second.path}) {
    const std::string name = path.filename().string();
    EXPECT_TRUE(name.starts_with("out.tmp-") && name.ends_with(".po")) << name;
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_EQ(fs::file_size(path), 0u);
  }
}

TEST(NewFileTest, SaysWhyWhenNoneCanBeCreated) {
  test::TempDir dir;
  errno = 0;
  const NewFile file = createNewFile(dir.path() / "missing" / "out-", "");
  EXPECT_EQ(file.file, nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// One rule for every command: a trailing '/' dropped, case and '-' / '_'
// aside, the folder's own name reported.
TEST(LanguageFolderTest, FindsTheFolderOfALanguageByOneRule) {
  test::TempDir root;
  for (const char* folder : {"en", "pt-BR", "zh_Hans", "sr-Latn", "sr-latn"}) {
    fs::create_directories(root.path() / folder);
  }
  struct Case {
    const char* asked;
    const char* name;  // the folder's name; empty: none there
    const char* askedAs;
  };
  const Case cases[] = {
      {"en", "en", "en"},
      {"en/", "en", "en"},
      {"EN", "en", "EN"},
      {"En//", "en", "En"},
      {"pt_BR", "pt-BR", "pt_BR"},
      {"PT-br", "pt-BR", "PT-br"},
      {"zh-hans", "zh_Hans", "zh-hans"},
      {"sr-Latn", "sr-Latn", "sr-Latn"},
      {"de", "", "de"},
      {"de/", "", "de"},
  };
  for (const Case& c : cases) {
    const LanguageFolder folder = findLanguageFolder(root.path(), c.asked, "the language");
    EXPECT_EQ(folder.exists, *c.name != '\0') << c.asked;
    EXPECT_EQ(folder.name, *c.name != '\0' ? c.name : c.askedAs) << c.asked;
    EXPECT_EQ(folder.asked, c.askedAs) << c.asked;
    EXPECT_EQ(folder.path, root.path() / (*c.name != '\0' ? c.name : c.askedAs)) << c.asked;
  }
  for (const char* notAName : {"", "/", ".", "..", "./en", "../en", "a/b", "a\\b", "en/.."}) {
    try {
      findLanguageFolder(root.path(), notAName, "the reference language");
      ADD_FAILURE() << notAName << ": no error";
    } catch (const ToolError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("the reference language \"") + notAName +
                                               "\" is not the name of one folder right below "
                                               "the root (no /, \\, . or ..)");
    }
  }
  // Two folders of one language: which is meant cannot be told.
  try {
    findLanguageFolder(root.path(), "SR-LATN", "the language");
    ADD_FAILURE() << "no error";
  } catch (const ToolError& error) {
    EXPECT_NE(std::string(error.what()).find("the language \"SR-LATN\" has several folders: "),
              std::string::npos)
        << error.what();
  }
}

#ifndef _WIN32
// What a descriptor's pipe holds, read without waiting once it is empty.
std::string drain(int descriptor) {
  std::string bytes;
  char chunk[4096];
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  for (ssize_t got; (got = ::read(descriptor, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Standard output sends every byte in order, whatever the sizes of the
// writes (below, at and beyond its buffer), also what is left when it goes.
TEST(StandardStreamsTest, SendsEveryByteInOrder) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string sent;
  {
    DescriptorBuffer buffer(ends[1]);
    std::ostream out(&buffer);
    for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{8192},
                                   std::size_t{8191}, std::size_t{10000}, std::size_t{3}}) {
      const std::string part(size, static_cast<char>('a' + sent.size() % 26));
      out << part;
      sent += part;
      out.put('|');
      sent += '|';
    }
    out << "left";
    sent += "left";
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.error(), 0);
  }
  ::close(ends[1]);
  EXPECT_EQ(drain(ends[0]), sent);
  ::close(ends[0]);
}

// A write that fails is seen by the stream at once, keeps the system's
// code, and what follows is dropped: a small write at the flush, a large
// one when it is made.
TEST(StandardStreamsTest, KeepsTheCauseOfTheFirstFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  for (const std::size_t size : {std::size_t{5}, std::size_t{20000}}) {
    DescriptorBuffer buffer(full);
    std::ostream out(&buffer);
    out << std::string(size, 'x');
    out.flush();
    EXPECT_TRUE(out.bad()) << size;
    EXPECT_EQ(buffer.error(), ENOSPC) << size;
  }
  {
    DescriptorBuffer buffer(full);
    std::ostream out(&buffer);
    out.write(std::string(20000, 'x').data(), 20000);
    EXPECT_TRUE(out.bad()) << "a large write";
  }
  ::close(full);

  // A pipe without a reader, SIGPIPE ignored: EPIPE, the broken pipe.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  {
    DescriptorBuffer buffer(ends[1]);
    std::ostream out(&buffer);
    out << "a" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.error(), brokenPipeError());
    EXPECT_EQ(brokenPipeError(), EPIPE);
  }
  std::signal(SIGPIPE, previous);
  ::close(ends[1]);
}
#endif

TEST(FailureTest, EveryErrorIsOneLineInTheToolsNameAndStatusTwo) {
  struct Case {
    const char* what;
    std::function<int()> command;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a success", [] { return 0; }, 0, ""},
      {"a no", [] { return 1; }, 1, ""},
      {"bad use", []() -> int { throw ToolError("the language \"x\" is named twice"); }, 2,
       "orv-localize: the language \"x\" is named twice\n"},
      {"a failed write",
       []() -> int {
         throw std::system_error(ENOSPC, std::generic_category(), "cannot write out.txt");
       },
       2, "orv-localize: cannot write out.txt: No space left on device\n"},
      {"memory", []() -> int { throw std::bad_alloc(); }, 2, "orv-localize: out of memory\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(runReportingErrors(c.command, err), c.status) << c.what;
    EXPECT_EQ(err.str(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace orv::tools
