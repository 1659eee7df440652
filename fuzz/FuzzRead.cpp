// Feeds arbitrary bytes to XmlDocument::read, with duplicate reporting on
// or off (the first byte decides), then checks the table against a plain
// reading of the same bytes (the entry rules into a std::map, first
// occurrence winning), counts the reports, and looks up every Id the input
// could name.
#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/format/localization/internal/EntryRules.h"
#include "orv/xml/File.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

int reports = 0;

void check(bool condition) {
  if (!condition) std::abort();
}

// The table that `read` should build, the simple way, and how many entries
// the rules accepted (so that the repeats among them are the difference).
std::map<std::string, std::string, std::less<>> expectedTable(const std::string& bytes,
                                                              std::size_t& accepted) {
  namespace l10n = orv::format::localization;
  std::map<std::string, std::string, std::less<>> table;
  accepted = 0;
  orv::xml::File file(nullptr, orv::xml::VerboseLevel{4}, orv::xml::ValidateLevel{1});
  std::istringstream stream(bytes);
  const auto root = file.parse(stream, {}, nullptr);
  if (!root) return table;
  const auto entries = l10n::detail::findEntries(*root);
  if (!entries) return table;
  l10n::detail::visitEntries(*entries, [&](const l10n::detail::EntryCandidate& entry) {
    if (entry.skip != l10n::detail::EntrySkip::None) return;
    ++accepted;
    table.emplace(std::string(entry.id), std::string(entry.firstChild->getNodeValueView()));
  });
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orv::assert::Assert::setHandler([](const orv::assert::AssertInfo& info) {
    ++reports;
    check(info.message.size() >= 36 && info.kind == 0);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool reporting = size > 0 && (data[0] & 1) != 0;
  orv::assert::Assert::setEnabled(reporting);
  reports = 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream stream(bytes);
  orv::format::localization::XmlDocument document;
  const bool found = document.read(stream);
  check(found || document.entries().empty());

  const auto entries = document.entries();
  check(entries.size() == document.size());
  std::size_t accepted = 0;
  const auto expected = expectedTable(bytes, accepted);
  check(entries.size() == expected.size());
  check(std::equal(entries.begin(), entries.end(), expected.begin(), expected.end(),
                   [](const auto& got, const auto& want) {
                     return got.first == want.first && got.second == want.second;
                   }));
  check(reports == (reporting ? static_cast<int>(accepted - expected.size()) : 0));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [id, text] = entries[i];
    check(!id.empty());
    check(i == 0 || entries[i - 1].first < id);  // strictly ordered, bytewise
    const auto answer = document.getString(id);
    check(answer && *answer == text);
  }
  // Every quoted run of the input is a key a caller might ask for.
  for (std::size_t open = bytes.find('"'); open != std::string::npos;) {
    const std::size_t close = bytes.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string_view key(bytes.data() + open + 1, close - open - 1);
    const auto answer = document.getString(key);
    const bool listed = std::any_of(entries.begin(), entries.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    check(answer.has_value() == listed);
    open = bytes.find('"', close + 1);
  }
  check(!document.getString(""));
  return 0;
}
