// What several exchange tests start from: a two-entry reference and its
// German translation, laid out as the library reads them, and the table the
// library holds for a file, to check a rewrite by what it answers.
#ifndef ORV_TESTS_EXCHANGEFIXTURES_H
#define ORV_TESTS_EXCHANGEFIXTURES_H

#include "orv/format/localization/XmlDocument.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace orv::test {

inline constexpr std::string_view kTwoEntryReference =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
    "    <String Id=\"Ok\">OK</String>\n    <String Id=\"Cancel\">Cancel</String>\n"
    "  </Entries>\n</Localization>\n";
inline constexpr std::string_view kTwoEntryGerman =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
    "    <String Id=\"Ok\">OK</String>\n    <String Id=\"Cancel\">Abbrechen</String>\n"
    "  </Entries>\n</Localization>\n";

/// The entries the library answers for the file at `path`, by Id.
inline std::map<std::string, std::string> libraryTable(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  format::localization::XmlDocument document;
  document.read(in);
  std::map<std::string, std::string> entries;
  for (const auto& [id, text] : document.entries()) entries.emplace(id, text);
  return entries;
}

}  // namespace orv::test

#endif  // ORV_TESTS_EXCHANGEFIXTURES_H
