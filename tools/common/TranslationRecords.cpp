/*
 * Keeps the reference text behind each translation in a two-level map, file then Id, and converts
 * it to and from the lines of a records file. Reading goes from read through parse to set; bytes
 * walks the maps the other way, their order giving the order of the lines. Nothing here writes to
 * disk: the caller stores what bytes returns.
 */
#include "common/TranslationRecords.h"

#include "common/Escaping.h"
#include "common/LocalizationFiles.h"
#include "common/PluralForms.h"
#include "common/Report.h"

#include <optional>
#include <system_error>
#include <vector>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader =
    "# orv-localize: the reference text each translation was made from.\n"
    "# One line per entry: FILE<TAB>ID<TAB>TEXT (\\t \\n \\r \\\\ \\xHH escaped).\n";

}  // namespace

const std::string* translatedFrom(
    std::string_view id, const std::function<const std::string*(std::string_view)>& referenceText) {
  if (const std::string* text = referenceText(id)) return text;
  // Only a plural form gets a second chance: if its message is "files", the lookup is for
  // "files#other".
  const std::optional<PluralForm> form = pluralFormOf(id);
  if (!form) return nullptr;
  return referenceText(std::string(form->message) + "#other");
}

const char* TranslationRecords::fileName() {
  return "translated-from.tsv";
}

fs::path TranslationRecords::pathIn(const fs::path& languageDirectory) {
  return languageDirectory / fileName();
}

TranslationRecords TranslationRecords::read(const fs::path& languageDirectory) {
  const fs::path path = pathIn(languageDirectory);
  const std::optional<std::string> bytes = readRegularFile(path);
  if (!bytes) {
    std::error_code error;
    // A missing file means no records, but one that is there and cannot be read must throw, or its
    // records would pass for none. symlink_status does not follow links, so a dangling link counts
    // as there.
    if (fs::exists(fs::symlink_status(path, error))) {
      throw RecordsError(utf8Path(path) + ": cannot be read: " + whyNotRead(path));
    }
    return {};
  }
  return parse(*bytes, utf8Path(path));
}

TranslationRecords TranslationRecords::parse(std::string_view bytes, const std::string& name) {
  TranslationRecords records;
  long line = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    // Without a final newline this lands one past the end, which stops the loop after the last
    // line.
    start = end + 1;
    // Blank and comment lines are counted too, so the number in an error is the one an editor
    // shows.
    ++line;
    if (text.ends_with('\r')) text.remove_suffix(1);  // a checkout with CRLF line ends
    if (text.empty() || text.starts_with('#')) continue;
    const std::size_t first = text.find('\t');
    // Exactly two tabs are required. In "a.localize<TAB>greeting<TAB>Hello" they are at 10 and 19,
    // so the Id is the 8 bytes from 11 and the text starts at 20. A third tab leaves all three
    // fields unset and the line is refused.
    const std::size_t second = first == std::string_view::npos ? first : text.find('\t', first + 1);
    std::optional<std::string> file, id, reference;
    if (second != std::string_view::npos && text.find('\t', second + 1) == std::string_view::npos) {
      file = unescapeField(text.substr(0, first));
      id = unescapeField(text.substr(first + 1, second - first - 1));
      reference = unescapeField(text.substr(second + 1));
    }
    // The reference text may be empty; the file and the Id may not.
    if (!file || !id || !reference || file->empty() || id->empty()) {
      throw RecordsError(name + ":" + std::to_string(line) +
                         ": not a record (FILE<TAB>ID<TAB>TEXT, escaped as dump escapes TSV)");
    }
    records.set(*file, *id, *reference);
  }
  return records;
}

// The pointer leads into the map: it stays valid while other entries are added, but not once
// eraseFile drops its file, and set on the same entry changes the text behind it.
const std::string* TranslationRecords::find(std::string_view file, std::string_view id) const {
  const auto inFile = records_.find(file);
  if (inFile == records_.end()) return nullptr;
  const auto found = inFile->second.find(id);
  return found == inFile->second.end() ? nullptr : &found->second;
}

void TranslationRecords::set(const std::string& file, const std::string& id,
                             const std::string& referenceText) {
  // A second record for the same file and Id replaces the first, so in parse the last line wins.
  records_[file].insert_or_assign(id, referenceText);
}

void TranslationRecords::eraseFile(std::string_view file) {
  if (const auto found = records_.find(file); found != records_.end()) records_.erase(found);
}

std::size_t TranslationRecords::size() const {
  std::size_t count = 0;
  for (const auto& entry : records_) count += entry.second.size();
  return count;
}

std::string TranslationRecords::bytes() const {
  std::string out(kHeader);
  for (const auto& [file, texts] : records_) {
    for (const auto& [id, text] : texts) {
      out += escapeField(file) + '\t' + escapeField(id) + '\t' + escapeField(text) + '\n';
    }
  }
  return out;
}

}  // namespace orv::tools
