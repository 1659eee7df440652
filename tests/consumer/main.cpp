// A host in miniature: registers a directory and asks the framework, then
// registers a chain of two languages and asks for plural forms, reads a
// document itself, and keeps files of a type of its own in the library's
// document cache.
#include "orv/format/localization/XmlDocument.h"
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"
#include "orv/resource/localization/Runtime.h"
#include "orv/utilities/CacheFilesOfType.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The consumer's own document type: a file's bytes.
struct Bytes {
  std::string text;
  void read(std::istream& stream) {
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: consumer DIR\n", stderr);
    return 2;
  }
  namespace localization = orv::resource::localization;
  const std::filesystem::path directory = argv[1];
  localization::details::localizationPathCallbackSet([directory] { return directory; });
  const std::string ok = localization::getString("Dialogs", "Ok");
  const std::string missing = localization::getString("Dialogs", "NoSuchKey");
  std::printf("Ok=%s NoSuchKey=%s\n", ok.c_str(), missing.c_str());

  // DIR's language first, then English beside it.
  const std::filesystem::path english = directory.parent_path() / "en";
  localization::details::localizationLanguagesCallbackSet([directory, english] {
    return std::vector<localization::Language>{directory, english};
  });
  (void)localization::reinitialise();
  const std::string about = localization::getString("Menu", "About");  // English alone has it
  const std::string one = localization::getPluralString("Dialogs", "FilesSelected", 1);
  const std::string decimal =
      localization::getPluralString("Dialogs", "FilesSelected", localization::PluralNumber(1.0, 1));
  std::printf("About=%s one=%s 1.0=%s\n", about.c_str(), one.c_str(), decimal.c_str());

  localization::details::localizationLanguagesCallbackSet({});
  localization::details::getInstance(false).reset();

  // The cache instantiated here, with a type the library never saw.
  orv::utilities::CacheFilesOfType<Bytes> cache(directory);
  const Bytes& bytes = cache.get("Dialogs");
  const bool filedOnce = &cache.get("Dialogs") == &bytes && cache.get("NoSuchFile").text.empty();
  std::printf("Dialogs.localize: %zu bytes\n", bytes.text.size());

  // The document's members, all out of line in the shared library.
  orv::format::localization::XmlDocument document;
  std::ifstream stream(cache.makePath("Dialogs"), std::ios::binary);
  const bool read = document.read(stream);
  bool listed = document.size() == document.entries().size() && document.size() > 0;
  for (const auto& [id, text] : document.entries()) {
    listed = listed && document.getString(id) == std::string(text);
  }
  std::printf("Dialogs: %zu entries\n", document.size());

  const bool answered = ok == "OK" && missing == "NoSuchKey" && about == "About " &&
                        one != "FilesSelected#one" && one != decimal;
  return !(answered && filedOnce && bytes.text.find("<Entries>") != std::string::npos && read &&
           listed);
}
