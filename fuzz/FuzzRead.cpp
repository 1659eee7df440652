// Feeds arbitrary bytes to XmlDocument::read, with duplicate reporting on
// or off (the first byte decides), then looks up every Id the input could
// name and checks the answers against the table.
#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

int reports = 0;

void check(bool condition) {
  if (!condition) std::abort();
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
  check(reporting || reports == 0);

  const auto entries = document.entries();
  check(entries.size() == document.size());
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
