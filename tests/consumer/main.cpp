// A host in miniature: registers a directory and asks the framework.
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: consumer DIR\n", stderr);
    return 2;
  }
  namespace localization = orv::resource::localization;
  const std::filesystem::path directory = argv[1];
  // The lambda holds its own copy of directory, so the callback does not depend on a variable of
  // main.
  localization::details::localizationPathCallbackSet([directory] { return directory; });
  const std::string ok = localization::getString("Dialogs", "Ok");
  const std::string missing = localization::getString("Dialogs", "NoSuchKey");
  std::printf("Ok=%s NoSuchKey=%s\n", ok.c_str(), missing.c_str());
  localization::details::localizationPathCallbackSet({});
  localization::details::getInstance(false).reset();
  // A key that is not found comes back as its own name, so both lookups have an exact expected
  // text. A difference in either gives status 1, wrong usage 2.
  return ok != "OK" || missing != "NoSuchKey";
}
