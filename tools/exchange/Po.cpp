// gettext PO, read by GNU gettext's own library (libgettextpo) and written
// byte for byte as it writes (the messages that need no wrapping by the
// code below, the rest by libgettextpo itself): one PO file per
// localization file; `msgctxt` the Id, `msgid` the reference's text,
// `msgstr` the translation, `#:` the reference's file and line. The header
// names the language, the reference language and the localization file,
// charset UTF-8.
//
// PO gives some texts a meaning of their own, so three cases are written
// with a note among the extracted comments (`#.`) that import reads back:
// - an empty msgstr means "untranslated" to every PO tool: a translation
//   that is empty is written as "" with "orv-localize: empty translation";
// - `msgfmt -c` demands that msgid and msgstr agree on a leading and on a
//   trailing line end: where a translation differs, the line end is added
//   to or removed from msgstr and the note ("leading line end added", ...)
//   says so; import undoes exactly that;
// - msgid "" marks the header only without msgctxt, and every entry has
//   one, so an empty reference text is written as it is.
// A fuzzy message is read with `fuzzy` set; the command decides.
//
// A plural message of a language with known rules is one PO plural message
// (msgid_plural, msgstr[0] ... msgstr[N-1]) under a Plural-Forms header
// made from CLDR's rules for the language (GettextPlurals.h), so that PO
// editors show the language's forms; the notes above are then per form
// ("orv-localize: msgstr[1] trailing line end added").
#include "common/LocalizationFiles.h"
#include "common/NewFile.h"
#include "common/Parallel.h"
#include "common/PluralForms.h"
#include "common/Report.h"
#include "exchange/Chunks.h"
#include "exchange/Exchange.h"
#include "exchange/GettextPlurals.h"
#include "exchange/PluralUnits.h"

#include "orv/utilities/internal/Utf8.h"

#include <gettext-po.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNote = "orv-localize: ";
constexpr std::string_view kEmpty = "empty translation";
constexpr std::string_view kLeadingAdded = "leading line end added";
constexpr std::string_view kLeadingRemoved = "leading line end removed";
constexpr std::string_view kTrailingAdded = "trailing line end added";
constexpr std::string_view kTrailingRemoved = "trailing line end removed";
constexpr const char* kFileField = "X-Localization-File";
constexpr const char* kSourceField = "X-Source-Language";

// What libgettextpo reports while one call runs. Its handler is a plain
// function, so the report goes to the collector of the calling thread.
struct Problems {
  std::string first;
  int errors = 0;
  std::string scratch;  // a scratch file's name, which messages show as
  std::string shownAs;  // the name of the file it stands for
};
thread_local Problems* current = nullptr;

void record(int severity, const char* filename, size_t lineno, size_t column, const char* text) {
  if (current == nullptr || severity == PO_SEVERITY_WARNING) return;
  if (++current->errors > 1 || severity == PO_SEVERITY_FATAL_ERROR) return;
  std::string where;
  if (filename != nullptr) {
    where = (filename == current->scratch ? current->shownAs : std::string(filename)) + ":";
    if (lineno != static_cast<size_t>(-1)) {
      where += std::to_string(lineno) + ":";
      if (column != static_cast<size_t>(-1)) where += std::to_string(column) + ":";
    }
    where += " ";
  }
  std::string message = text != nullptr ? text : "error";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  current->first = where + message;
}

// A fatal error is documented as "must not return"; libgettextpo ends the
// call when it does, and the collected error is thrown after it.
void xerror(int severity, po_message_t, const char* filename, size_t lineno, size_t column, int,
            const char* text) {
  record(severity, filename, lineno, column, text);
}

void xerror2(int severity, po_message_t, const char* filename1, size_t lineno1, size_t column1, int,
             const char* text1, po_message_t, const char*, size_t, size_t, int, const char*) {
  record(severity, filename1, lineno1, column1, text1);
}

const po_xerror_handler kHandler = {xerror, xerror2};

class Collecting {
 public:
  Collecting() : previous_(current) { current = &problems_; }
  /// Messages about `scratch` name `shownAs` instead.
  Collecting(std::string scratch, std::string shownAs) : Collecting() {
    problems_.scratch = std::move(scratch);
    problems_.shownAs = std::move(shownAs);
  }
  ~Collecting() { current = previous_; }
  Collecting(const Collecting&) = delete;
  Collecting& operator=(const Collecting&) = delete;
  const Problems& problems() const { return problems_; }

 private:
  Problems problems_;
  Problems* previous_;
};

struct FileFree {
  void operator()(po_file_t file) const { po_file_free(file); }
};
using PoFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, FileFree>;

struct IteratorFree {
  void operator()(po_message_iterator_t iterator) const { po_message_iterator_free(iterator); }
};
using PoIterator = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, IteratorFree>;

std::string headerField(const char* header, const char* field) {
  char* value = po_header_field(header, field);
  if (value == nullptr) return {};
  std::string result = value;
  std::free(value);
  return result;
}

bool hasNote(std::string_view comments, std::string_view note) {
  const std::string line = std::string(kNote) + std::string(note);
  for (std::size_t start = 0; start <= comments.size();) {
    std::size_t end = comments.find('\n', start);
    if (end == std::string_view::npos) end = comments.size();
    if (comments.substr(start, end - start) == line) return true;
    start = end + 1;
  }
  return false;
}

// A scratch file for libgettextpo, which writes and reads only by name:
// new and ours alone, in the system's temporary folder, empty or holding
// `bytes`.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view bytes = {}) {
    const NewFile created = createNewFile(fs::temp_directory_path() / "orv-localize-", ".po");
    if (created.file == nullptr) fail(errno);
    path_ = created.path;
    int error = 0;
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), created.file) != bytes.size()) {
      error = errno;
    }
    if (error == 0 && std::fflush(created.file) != 0) error = errno;
    if (std::fclose(created.file) != 0 && error == 0) error = errno;
    if (error != 0) {
      std::error_code ignored;
      fs::remove(path_, ignored);
      fail(error);
    }
  }
  ~ScratchFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  [[noreturn]] static void fail(int error) {
    throw std::system_error(error, std::generic_category(),
                            "cannot create a scratch file for the PO file");
  }

  fs::path path_;
};

// The 1-based line of each message's first keyword line, in file order,
// obsolete ones (#~) left out: libgettextpo does not tell where a message is.
std::vector<long> messageLines(std::string_view bytes) {
  std::vector<long> lines;
  long line = 0;
  long context = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view text = bytes.substr(start, end - start);
    ++line;
    if (text.starts_with("msgctxt")) context = line;
    if (text.starts_with("msgid ") || text.starts_with("msgid\t")) {
      lines.push_back(context != 0 ? context : line);
      context = 0;
    }
    start = end + 1;
  }
  return lines;
}

// The escape at `line[at]` (after its backslash) when it stands for a NUL
// character (\0, \000, \x0), else empty.
std::string_view nulEscapeAt(std::string_view line, std::size_t at) {
  std::size_t end = at;
  if (line[at] >= '0' && line[at] <= '7') {
    while (end < line.size() && end - at < 3 && line[end] >= '0' && line[end] <= '7') ++end;
  } else if (line[at] == 'x') {
    for (++end; end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]));) ++end;
    if (end == at + 1) return {};
  } else {
    return {};
  }
  const std::size_t first = line[at] == 'x' ? at + 1 : at;  // the first digit
  const std::string_view digits = line.substr(first, end - first);
  if (digits.find_first_not_of('0') != std::string_view::npos) return {};
  return line.substr(at - 1, end - at + 1);
}

// Refuses what libgettextpo would read otherwise than the file says: a NUL
// in a string (it ends the text there) and a `domain` line (the messages
// after it belong to another domain, which the file's catalog leaves out).
void refuseWhatWouldBeLost(const std::string& name, std::string_view bytes) {
  long number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const std::string where = name + ":" + std::to_string(number) + ": ";
    if (line.starts_with("domain") && line.size() > 6 &&
        (line[6] == ' ' || line[6] == '\t' || line[6] == '"')) {
      throw ExchangeError(where + "a domain line; the messages after it would not be read");
    }
    if (line.starts_with('#')) continue;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (!quoted || line[i] != '\\' || i + 1 >= line.size()) continue;
      if (const std::string_view nul = nulEscapeAt(line, i + 1); !nul.empty()) {
        throw ExchangeError(where + "the string holds " + std::string(nul) +
                            ", a NUL character, which no localization text can carry");
      }
      ++i;  // the escaped character
    }
  }
}

// Now, as PO headers give it: "2024-06-11 09:30+0000".
std::string revisionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &utc);
  return text;
}

// The translation a msgstr stands for, as the notes of the message (for
// the msgstr `prefix` names: "msgstr[2] ") say it was written.
std::optional<std::string> targetOf(std::string_view notes, std::string msgstr,
                                    const std::string& prefix = {}) {
  const auto noted = [&](std::string_view note) {
    return hasNote(notes, prefix + std::string(note));
  };
  if (msgstr.empty()) return noted(kEmpty) ? std::optional<std::string>("") : std::nullopt;
  if (noted(kLeadingAdded) && msgstr.starts_with('\n')) msgstr.erase(0, 1);
  if (noted(kTrailingAdded) && msgstr.ends_with('\n')) msgstr.pop_back();
  if (noted(kLeadingRemoved)) msgstr.insert(0, 1, '\n');
  if (noted(kTrailingRemoved)) msgstr.push_back('\n');
  return msgstr;
}

void requireUtf8(const std::string& where, const TranslationUnit& unit) {
  const std::string_view target = unit.target ? std::string_view(*unit.target) : std::string_view();
  for (const std::string_view text :
       {std::string_view(unit.id), std::string_view(unit.source), target}) {
    if (!utilities::detail::isValidUtf8(text)) {
      throw ExchangeError(where + "Id " + quotedId(unit.id) + ": not valid UTF-8");
    }
  }
}

// "nplurals=2;  plural=(n != 1);" and "nplurals=2; plural=(n != 1);" are
// one header: blanks do not count.
std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') result.push_back(c);
  }
  return result;
}

// The forms of the language as msgstr[i] numbers them: the header must be
// the one export writes for the language, or msgstr[i] would not say which
// form it is.
std::vector<std::size_t> headerForms(const char* header, const std::string& where) {
  const std::string language = headerField(header, "Language");
  const GettextPlurals plurals = gettextPlurals(PluralRules(language));
  const std::string found = headerField(header, "Plural-Forms");
  if (withoutBlanks(found) != withoutBlanks(plurals.header)) {
    throw ExchangeError(where + "a plural message, and the header's Plural-Forms \"" + found +
                        "\" is not CLDR's for " + language + " (\"" + plurals.header +
                        "\"), so msgstr[i] cannot be told which form it is");
  }
  return plurals.categories;
}

// One unit per msgstr[i] of a plural message, whose msgctxt is the
// message and a '#' (which keeps it apart from an entry whose Id is the
// message's name): msgstr[0] of "M#" is the form "one" of "M" (Id "M#one")
// where the header's first form is "one". The source of a form "one" is msgid, of
// every other form msgid_plural.
void readPluralMessage(po_message_t message, const char* header, Catalog& catalog,
                       const std::string& where, long line) {
  const std::vector<std::size_t> forms = headerForms(header, where);
  std::string context = po_message_msgctxt(message);
  if (context.ends_with('#')) context.pop_back();
  const std::string_view notes = po_message_extracted_comments(message);
  for (std::size_t index = 0;; ++index) {
    const char* msgstr = po_message_msgstr_plural(message, static_cast<int>(index));
    if (msgstr == nullptr) break;
    if (index >= forms.size()) {
      throw ExchangeError(where + "Id " + quotedId(context) + ": msgstr[" + std::to_string(index) +
                          "], and the language has " + std::to_string(forms.size()) + " forms");
    }
    const std::size_t category = forms[index];
    TranslationUnit unit;
    unit.id = context + "#" + std::string(kPluralCategories[category]);
    unit.source = kPluralCategories[category] == "one" ? po_message_msgid(message)
                                                       : po_message_msgid_plural(message);
    unit.line = line;
    unit.fuzzy = po_message_is_fuzzy(message) != 0;
    unit.state = unit.fuzzy ? "fuzzy" : "translated";
    unit.target = targetOf(notes, msgstr, "msgstr[" + std::to_string(index) + "] ");
    requireUtf8(where, unit);
    catalog.units.push_back(std::move(unit));
  }
}

// --- Messages written without libgettextpo --------------------------------
//
// libgettextpo's writer converts every string through iconv and finds its
// line breaks by Unicode's rules, some ten microseconds a message. Most
// messages need neither: each of their strings fits on its line as it is.
// Those are written here, byte for byte as libgettextpo writes them (a test
// holds the two together over every character this writer takes); the
// others, plural messages and the header stay libgettextpo's.

// The widest line libgettextpo leaves whole.
constexpr std::size_t kPageWidth = 79;

// Whether libgettextpo writes the code point `c` into a string as it is,
// one column wide. Only two-byte UTF-8 is taken: the spacing letters of
// Latin, Greek and Cyrillic (no combining marks, no soft hyphen, no
// no-break space, no code point Unicode leaves unassigned).
bool isOneColumn(char32_t c) {
  return (c >= 0xA1 && c <= 0x24F && c != 0xAD) || (c >= 0x370 && c <= 0x377) ||
         (c >= 0x37A && c <= 0x37F) || (c >= 0x384 && c <= 0x38A) || c == 0x38C ||
         (c >= 0x38E && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3FF) || (c >= 0x400 && c <= 0x482) ||
         (c >= 0x48A && c <= 0x52F);
}

// Appends the line `keyword "text"` as libgettextpo writes it when the
// string needs no wrapping: it fits in kPageWidth columns, escaped, and
// holds no line end but a last one and only characters whose escape and
// width are known here. Returns false, with `out` as it was, otherwise.
bool appendStringLine(std::string& out, std::string_view keyword, std::string_view text) {
  const std::size_t before = out.size();
  out += keyword;
  out += " \"";
  std::size_t columns = keyword.size() + 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '"' || c == '\\') {
        out += '\\';
        ++columns;
      }
      out += static_cast<char>(c);
      ++columns;
    } else if (c == '\t' || (c == '\n' && i + 1 == text.size())) {
      out += c == '\t' ? "\\t" : "\\n";
      columns += 2;
    } else if (c >= 0xC2 && c <= 0xDF && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
               isOneColumn(static_cast<char32_t>(
                   ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)))) {
      out += text.substr(i, 2);
      ++columns;
      ++i;
    } else {
      out.resize(before);
      return false;
    }
  }
  out += "\"\n";
  if (columns + 1 > kPageWidth) {
    out.resize(before);
    return false;
  }
  return true;
}

// Appends the extracted comments `notes` (lines joined by line ends) as
// libgettextpo writes them, "#. LINE" and "#." for an empty line; false
// when a line holds a control character other than a tab, or the notes end
// with a line end.
bool appendNotes(std::string& out, std::string_view notes) {
  if (notes.empty()) return true;
  if (notes.ends_with('\n')) return false;
  for (const char c : notes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) return false;
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(notes.find('\n', start), notes.size());
    out += end == start ? "#." : "#. ";
    out += notes.substr(start, end - start);
    out += '\n';
    if (end == notes.size()) return true;
    start = end + 1;
  }
}

// Appends the reference "#: ORIGINAL:LINE"; false for a name with a blank,
// a control character or a colon, which libgettextpo may write otherwise.
bool appendReference(std::string& out, std::string_view original, long line) {
  for (const char c : original) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == ':') return false;
  }
  out += "#: ";
  out += original;
  out += ':';
  out += std::to_string(line);
  out += '\n';
  return true;
}

// One message as it goes into the PO file.
struct PoMessage {
  std::string context;  // msgctxt
  std::string msgid;
  std::optional<std::string> msgidPlural;  // a plural message's
  std::vector<std::string> msgstrs;        // msgstr, or msgstr[0] ... msgstr[N-1]
  std::string notes;                       // lines joined by line ends, none at the end
  long line = 0;                           // in the reference: the #: reference's
  // A translation made from another reference text: fuzzy, with what it
  // was made from.
  bool outdated = false;
  std::optional<std::string> previousMsgid{};
  std::optional<std::string> previousMsgidPlural{};
};

// Appends the message as libgettextpo writes it, without the blank line
// that parts it from the next; false, with `out` as it was, when
// libgettextpo must write it.
bool appendOwnMessage(std::string& out, const PoMessage& message, const std::string& original) {
  const std::size_t before = out.size();
  const auto line = [&out](std::string_view keyword, const std::optional<std::string>& text) {
    return !text || appendStringLine(out, keyword, *text);
  };
  const auto written = [&] {
    if (!appendNotes(out, message.notes) || !appendReference(out, original, message.line))
      return false;
    if (message.outdated) {
      // libgettextpo marks no message fuzzy whose (first) msgstr is empty.
      if (!message.msgstrs.front().empty()) out += "#, fuzzy\n";
      if (!appendStringLine(out, "#| msgctxt", message.context) ||
          !line("#| msgid", message.previousMsgid) ||
          !line("#| msgid_plural", message.previousMsgidPlural))
        return false;
    }
    if (!appendStringLine(out, "msgctxt", message.context) ||
        !appendStringLine(out, "msgid", message.msgid) ||
        !line("msgid_plural", message.msgidPlural))
      return false;
    if (!message.msgidPlural) return appendStringLine(out, "msgstr", message.msgstrs.front());
    for (std::size_t index = 0; index < message.msgstrs.size(); ++index) {
      if (!appendStringLine(out, "msgstr[" + std::to_string(index) + "]", message.msgstrs[index]))
        return false;
    }
    return true;
  };
  if (!written()) {
    out.resize(before);
    return false;
  }
  out.pop_back();
  return true;
}

class Po final : public Format {
 public:
  /// `ownMessages`: whether the messages that need no wrapping are written
  /// here rather than by libgettextpo (the bytes are the same).
  explicit Po(bool ownMessages) : ownMessages_(ownMessages) {}
  std::string_view name() const override { return "po"; }
  bool writesFilePerLocalizationFile() const override { return true; }

  bool recognises(std::string_view bytes) const override {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // The first line that is neither blank nor a comment starts a message.
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string_view::npos) end = bytes.size();
      std::string_view line = bytes.substr(start, end - start);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      if (!line.empty() && line != "\r" && line.front() != '#') {
        return line.starts_with("msgid") || line.starts_with("msgctxt");
      }
      start = end + 1;
    }
    return false;
  }

  std::vector<ExchangeDocument> write(const Catalog& catalog) const override {
    // Chunks start where messages start, and so does every file.
    const std::vector<UnitChunk> chunks = chunksOf(catalog.units);
    std::vector<ExchangeDocument> documents;
    std::size_t chunk = 0;  // the first that reaches into the file
    for (std::size_t i = 0; i < catalog.units.size();) {
      const std::string& file = catalog.units[i].file;
      std::size_t end = i;
      while (end < catalog.units.size() && catalog.units[end].file == file) ++end;
      std::vector<Part> parts;
      for (; chunk < chunks.size() && chunks[chunk].begin < end; ++chunk) {
        parts.push_back({std::max(chunks[chunk].begin, i), std::min(chunks[chunk].end, end)});
        if (chunks[chunk].end > end) break;  // it reaches into the next file too
      }
      documents.emplace_back(file + ".po", writeFile(catalog, parts));
      i = end;
    }
    return documents;
  }

  Catalog read(const fs::path& path, std::string_view bytes) const override {
    const std::string name = utf8Path(path);
    refuseWhatWouldBeLost(name, bytes);
    // What is parsed is exactly the bytes the format was told by, not what
    // the path holds by now; without a byte-order mark, which libgettextpo
    // refuses and which says no more than the UTF-8 the header declares.
    const ScratchFile input(withoutBom(bytes));
    Collecting collecting(input.path().string(), name);
    PoFile file(po_file_read(input.path().string().c_str(), &kHandler));
    if (collecting.problems().errors > 0 || !file) {
      throw ExchangeError(collecting.problems().first.empty() ? name + ": not a readable PO file"
                                                              : collecting.problems().first);
    }
    const char* header = po_file_domain_header(file.get(), nullptr);
    if (header == nullptr) throw ExchangeError(name + ":1: no header entry (msgid \"\")");
    const std::string contentType = headerField(header, "Content-Type");
    const std::size_t charset = contentType.find("charset=");
    if (charset == std::string::npos || !sameLanguage(contentType.substr(charset + 8), "UTF-8")) {
      throw ExchangeError(name + ":1: the header's charset is not UTF-8: \"" + contentType + "\"");
    }
    Catalog catalog;
    catalog.targetLanguage = headerField(header, "Language");
    catalog.sourceLanguage = headerField(header, kSourceField);
    if (catalog.targetLanguage.empty())
      throw ExchangeError(name + ":1: the header has no Language");
    std::string localizationFile = headerField(header, kFileField);
    const std::vector<long> lines = messageLines(withoutBom(bytes));
    std::size_t index = 0;
    PoIterator iterator(po_message_iterator(file.get(), nullptr));
    for (po_message_t message = po_next_message(iterator.get()); message != nullptr;
         message = po_next_message(iterator.get())) {
      if (po_message_is_obsolete(message)) continue;
      const long line = index < lines.size() ? lines[index] : 0;
      ++index;
      const char* context = po_message_msgctxt(message);
      const std::string_view msgid = po_message_msgid(message);
      if (context == nullptr && msgid.empty()) continue;  // the header
      const std::string where = name + ":" + std::to_string(line) + ": ";
      if (context == nullptr || *context == '\0') {
        throw ExchangeError(where + "the message has no msgctxt, which holds the Id");
      }
      if (localizationFile.empty()) {
        if (po_filepos_t position = po_message_filepos(message, 0)) {
          localizationFile = fileOfOriginal(po_filepos_file(position));
        }
      }
      if (po_message_msgid_plural(message) != nullptr) {
        readPluralMessage(message, header, catalog, where, line);
        continue;
      }
      TranslationUnit unit;
      unit.id = context;
      unit.source = msgid;
      unit.line = line;
      unit.fuzzy = po_message_is_fuzzy(message) != 0;
      unit.state = unit.fuzzy ? "fuzzy" : "translated";
      unit.target = targetOf(po_message_extracted_comments(message), po_message_msgstr(message));
      requireUtf8(where, unit);
      catalog.units.push_back(std::move(unit));
    }
    if (localizationFile.empty()) {
      throw ExchangeError(name + ":1: the header has no " + std::string(kFileField) +
                          " and no message a #: reference");
    }
    for (TranslationUnit& unit : catalog.units) unit.file = localizationFile;
    return catalog;
  }

 private:
  static std::string_view withoutBom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  }

  // Units [begin, end) of one file, and their messages, each after a blank
  // line: in `text` as written here, or, where libgettextpo writes one, in
  // `library` and at its place in `text`, `places`.
  struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text{};
    std::vector<PoMessage> library{};
    std::vector<std::size_t> places{};
  };

  // The PO file of the units `parts` cover, one file's all, in its pieces.
  // Each part's messages are made and written on a thread of their own;
  // libgettextpo writes those that need it, one after another.
  std::vector<std::string> writeFile(const Catalog& catalog, std::vector<Part>& parts) const {
    const std::string& file = catalog.units[parts.front().begin].file;
    const std::string original = originalOf(file);
    const PluralRules rules(catalog.targetLanguage);
    const GettextPlurals plurals = gettextPlurals(rules);
    PoFile po(po_file_create());
    PoIterator iterator(po_message_iterator(po.get(), nullptr));
    const std::string header =
        "Project-Id-Version: " + file + "\n" + "PO-Revision-Date: " + revisionDate() + "\n" +
        "Last-Translator: \n"
        "Language-Team: " +
        catalog.targetLanguage + "\n" + "Language: " + catalog.targetLanguage + "\n" +
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: 8bit\n" +
        kFileField + ": " + file + "\n" + kSourceField + ": " + catalog.sourceLanguage + "\n" +
        (rules.known() ? "Plural-Forms: " + plurals.header + "\n" : std::string());
    po_message_t headerMessage = po_message_create();
    po_message_set_msgid(headerMessage, "");
    po_message_set_msgstr(headerMessage, header.c_str());
    po_message_insert(iterator.get(), headerMessage);
    forEachIndex(parts.size(), [&](std::size_t index) {
      Part& part = parts[index];
      for (std::size_t i = part.begin; i < part.end; ++i) {
        const TranslationUnit& unit = catalog.units[i];
        // A language with known rules gets a message's forms as one plural
        // message; else each form is a message of its own.
        PoMessage message;
        if (rules.known() && pluralFormOf(unit.id)) {
          const std::size_t next = std::min(pluralMessageEnd(catalog.units, i), part.end);
          message = pluralMessage(catalog.units, i, next, plurals, rules);
          i = next - 1;
        } else {
          message = singularMessage(unit, rules);
        }
        part.text += "\n\n";
        if (!ownMessages_ || !appendOwnMessage(part.text, message, original)) {
          part.places.push_back(part.text.size());
          part.library.push_back(std::move(message));
        }
      }
    });
    std::size_t libraryCount = 0;
    for (const Part& part : parts) {
      for (const PoMessage& message : part.library)
        po_message_insert(iterator.get(), libraryMessage(message, original));
      libraryCount += part.library.size();
    }
    iterator.reset();
    const ScratchFile scratch;
    Collecting collecting;
    po_file_write(po.get(), scratch.path().string().c_str(), &kHandler);
    // Read in one piece, not through a stream iterator's call per byte.
    std::optional<std::string> bytes = readRegularFile(scratch.path());
    // What libgettextpo writes ends with a line end; cut right before it,
    // the file still reads back as the same messages.
    if (collecting.problems().errors > 0 || !bytes || !bytes->ends_with('\n') ||
        !readsBackAs(scratch.path(), po.get())) {
      throw ExchangeError("cannot write the PO file for " + file + ": " +
                          (collecting.problems().first.empty()
                               ? "the scratch file " + utf8Path(scratch.path()) +
                                     " does not read back as written (a full disk?)"
                               : collecting.problems().first));
    }
    return joined(*bytes, libraryCount, parts, file);
  }

  // The message of `unit`, an entry of its own or one form of a message
  // written as one message per form.
  static PoMessage singularMessage(const TranslationUnit& unit, const PluralRules& rules) {
    PoMessage message;
    message.context = unit.id;
    message.msgid = unit.source;
    std::string& msgstr = message.msgstrs.emplace_back(unit.target ? *unit.target : std::string());
    std::string& notes = message.notes;
    for (const std::string& note : unit.notes) notes += note + "\n";
    if (const auto plural = pluralFormOf(unit.id)) notes += pluralNote(*plural, rules) + "\n";
    if (unit.target && unit.target->empty()) {
      notes += std::string(kNote) + std::string(kEmpty) + "\n";
    } else if (unit.target) {
      notes += matchLineEnds(unit.source, msgstr);
    }
    if (!notes.empty()) notes.pop_back();
    message.line = unit.line;
    // A translation made from another reference text needs review: fuzzy,
    // with the previous source as msgmerge keeps it (#| msgctxt, #| msgid).
    message.outdated = unit.previousSource && unit.target;
    if (message.outdated) message.previousMsgid = unit.previousSource;
    return message;
  }

  static po_message_t libraryMessage(const PoMessage& written, const std::string& original) {
    po_message_t message = po_message_create();
    po_message_set_msgctxt(message, written.context.c_str());
    po_message_set_msgid(message, written.msgid.c_str());
    if (!written.notes.empty()) po_message_set_extracted_comments(message, written.notes.c_str());
    if (written.msgidPlural) {
      po_message_set_msgid_plural(message, written.msgidPlural->c_str());
      for (std::size_t index = 0; index < written.msgstrs.size(); ++index) {
        po_message_set_msgstr_plural(message, static_cast<int>(index),
                                     written.msgstrs[index].c_str());
      }
    } else {
      po_message_set_msgstr(message, written.msgstrs.front().c_str());
    }
    po_message_add_filepos(message, original.c_str(), static_cast<size_t>(written.line));
    if (written.outdated) {
      po_message_set_fuzzy(message, 1);
      po_message_set_prev_msgctxt(message, written.context.c_str());
      if (written.previousMsgid) po_message_set_prev_msgid(message, written.previousMsgid->c_str());
      if (written.previousMsgidPlural)
        po_message_set_prev_msgid_plural(message, written.previousMsgidPlural->c_str());
    }
    return message;
  }

  // The PO file: what libgettextpo wrote (`written`: the header, then
  // `count` messages) with the messages written here put in their places,
  // a piece for the header and one for each part (joined on the parts'
  // threads). libgettextpo parts messages by one blank line and ends the
  // file with a line end, and no message it writes holds a blank line.
  static std::vector<std::string> joined(std::string_view written, std::size_t count,
                                         std::vector<Part>& parts, const std::string& file) {
    std::vector<std::string_view> messages;
    messages.reserve(count + 1);
    std::string_view rest = written.substr(0, written.size() - 1);
    for (;;) {
      const std::size_t blank = rest.find("\n\n");
      messages.push_back(rest.substr(0, blank));
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 2);
    }
    if (messages.size() != count + 1) {
      throw ExchangeError("cannot write the PO file for " + file + ": libgettextpo wrote " +
                          std::to_string(messages.size() - 1) + " messages where it was given " +
                          std::to_string(count));
    }
    std::vector<std::size_t> firsts;  // each part's first message of libgettextpo's
    for (std::size_t first = 1; const Part& part : parts) {
      firsts.push_back(first);
      first += part.library.size();
    }
    forEachIndex(parts.size(), [&](std::size_t index) {
      Part& part = parts[index];
      if (part.places.empty()) return;
      std::size_t size = part.text.size();
      for (std::size_t k = 0; k < part.places.size(); ++k)
        size += messages[firsts[index] + k].size();
      std::string text;
      text.reserve(size);
      std::size_t from = 0;
      for (std::size_t k = 0; k < part.places.size(); ++k) {
        text.append(part.text, from, part.places[k] - from);
        text += messages[firsts[index] + k];
        from = part.places[k];
      }
      text.append(part.text, from);
      part.text = std::move(text);
    });
    std::vector<std::string> pieces;
    pieces.reserve(parts.size() + 2);
    pieces.emplace_back(messages.front());
    for (Part& part : parts) pieces.push_back(std::move(part.text));
    pieces.emplace_back("\n");
    return pieces;
  }

  // Whether the file at `path` holds exactly the messages of `written`.
  // libgettextpo does not report every failed write: on a full disk it
  // leaves a cut-off file without a word, which must not become an export.
  static bool readsBackAs(const fs::path& path, po_file_t written) {
    const Collecting quiet;
    const PoFile read(po_file_read(path.string().c_str(), &kHandler));
    if (!read || quiet.problems().errors > 0) return false;
    PoIterator expected(po_message_iterator(written, nullptr));
    PoIterator actual(po_message_iterator(read.get(), nullptr));
    const auto same = [](const char* a, const char* b) {
      return (a == nullptr) == (b == nullptr) && (a == nullptr || std::strcmp(a, b) == 0);
    };
    for (;;) {
      po_message_t a = po_next_message(expected.get());
      po_message_t b = po_next_message(actual.get());
      if (a == nullptr || b == nullptr) return a == b;
      if (!same(po_message_msgctxt(a), po_message_msgctxt(b)) ||
          !same(po_message_msgid(a), po_message_msgid(b)) ||
          !same(po_message_msgstr(a), po_message_msgstr(b))) {
        return false;
      }
    }
  }

  // Makes `msgstr` agree with `msgid` on a leading and a trailing line end,
  // as `msgfmt -c` demands, and returns the notes that undo it. A text that
  // would become empty stays as it is: an empty msgstr means untranslated.
  static std::string matchLineEnds(std::string_view msgid, std::string& msgstr,
                                   const std::string& prefix = {}) {
    std::string adjusted = msgstr;
    std::string notes;
    const auto note = [&](std::string_view what) {
      notes += std::string(kNote) + prefix + std::string(what) + "\n";
    };
    if (msgid.starts_with('\n') && !adjusted.starts_with('\n')) {
      adjusted.insert(0, 1, '\n');
      note(kLeadingAdded);
    } else if (!msgid.starts_with('\n') && adjusted.starts_with('\n')) {
      adjusted.erase(0, 1);
      note(kLeadingRemoved);
    }
    if (msgid.ends_with('\n') && !adjusted.ends_with('\n')) {
      adjusted.push_back('\n');
      note(kTrailingAdded);
    } else if (!msgid.ends_with('\n') && adjusted.ends_with('\n')) {
      adjusted.pop_back();
      note(kTrailingRemoved);
    }
    if (adjusted.empty()) return {};
    msgstr = std::move(adjusted);
    return notes;
  }

  // The forms units[begin, end) of one message as a PO plural message:
  // msgctxt the message and '#', msgid the reference's "one" (else its "other"),
  // msgid_plural its "other", msgstr[i] the form the header numbers i
  // (empty where the language has no text for it), and a note per form.
  static PoMessage pluralMessage(const std::vector<TranslationUnit>& units, std::size_t begin,
                                 std::size_t end, const GettextPlurals& plurals,
                                 const PluralRules& rules) {
    const auto sourceOf = [&](std::string_view category) -> const TranslationUnit* {
      for (std::size_t i = begin; i < end; ++i) {
        if (pluralFormOf(units[i].id)->category == *pluralCategoryIndex(category)) return &units[i];
      }
      return nullptr;
    };
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t category = pluralFormOf(units[i].id)->category;
      if (std::find(plurals.categories.begin(), plurals.categories.end(), category) ==
          plurals.categories.end()) {
        throw ExchangeError(originalOf(units[i].file) + ":" + std::to_string(units[i].line) +
                            ": Id " + quotedId(units[i].id) + ": the language " + rules.locale() +
                            " has no such plural form; its forms are " + rules.categoryList());
      }
    }
    const TranslationUnit* other = sourceOf("other");
    const TranslationUnit* one = sourceOf("one");
    const TranslationUnit& first = units[begin];
    PoMessage message;
    message.context = std::string(pluralFormOf(first.id)->message) + "#";
    message.msgidPlural = (other != nullptr ? other : &units[end - 1])->source;
    message.msgid = one != nullptr ? one->source : *message.msgidPlural;
    std::string& notes = message.notes;
    for (const std::string& note : first.notes) notes += note + "\n";
    for (std::size_t index = 0; index < plurals.categories.size(); ++index) {
      const std::string prefix = "msgstr[" + std::to_string(index) + "] ";
      const TranslationUnit* unit = sourceOf(kPluralCategories[plurals.categories[index]]);
      std::string& msgstr = message.msgstrs.emplace_back(
          unit != nullptr && unit->target ? *unit->target : std::string());
      if (unit != nullptr) notes += prefix + pluralNote(*pluralFormOf(unit->id), rules) + "\n";
      if (unit != nullptr && unit->target && unit->target->empty()) {
        notes += std::string(kNote) + prefix + std::string(kEmpty) + "\n";
      } else if (unit != nullptr && unit->target) {
        notes += matchLineEnds(message.msgid, msgstr, prefix);
      }
    }
    notes.pop_back();
    message.line = first.line;
    markOutdatedPlural(message, one, other);
    return message;
  }

  bool ownMessages_;

  // A plural message whose one or other form was translated from another
  // reference text needs review, with the previous sources.
  static void markOutdatedPlural(PoMessage& message, const TranslationUnit* one,
                                 const TranslationUnit* other) {
    const auto previous = [](const TranslationUnit* unit) -> std::optional<std::string> {
      if (unit == nullptr || !unit->target) return std::nullopt;
      return unit->previousSource ? *unit->previousSource : unit->source;
    };
    message.outdated = (one != nullptr && one->target && one->previousSource) ||
                       (other != nullptr && other->target && other->previousSource);
    if (!message.outdated) return;
    const TranslationUnit* singular = one != nullptr ? one : other;
    message.previousMsgid = previous(singular);
    message.previousMsgidPlural = previous(other);
    // PO has no previous msgid_plural without a previous msgid: an
    // untranslated "one" beside an outdated "other" was made from nothing,
    // and its text stands as it is.
    if (!message.previousMsgid && message.previousMsgidPlural)
      message.previousMsgid = singular->source;
  }
};

}  // namespace

const Format& poFormat() {
  static const Po format(true);
  return format;
}

const Format& poFormatOfLibgettextpo() {
  static const Po format(false);
  return format;
}

}  // namespace orv::tools
