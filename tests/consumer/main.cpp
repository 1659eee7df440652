// A host in miniature: registers a directory and asks the framework, then
// registers a chain of two languages and asks for plural forms.
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"
#include "orv/resource/localization/Runtime.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
  return ok != "OK" || missing != "NoSuchKey" || about != "About " || one == "FilesSelected#one" ||
         one == decimal;
}
