// Arbitrary bytes as an exchange file for `import --dry-run`, through the
// command's own code path: format detection, the reader, the checks of
// every unit against the reference, the in-place editor and its read-back.
// One target per reader (ORV_FUZZ_FORMAT: 0 XLIFF 1.2, 1 XLIFF 2.0, 2 PO):
// inputs another reader takes are passed over, so that each target's
// corpus grows inside its own format.
//
// What must hold: the command answers 0, 1 or 2, throws nothing, and a dry
// run changes no file of the tree.
#include "common/Failure.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#ifndef ORV_FUZZ_FORMAT
#error "ORV_FUZZ_FORMAT names the reader: 0 XLIFF 1.2, 1 XLIFF 2.0, 2 PO"
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReference =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
    "    <String Id=\"Ok\">OK</String>\n    <String Id=\"Cancel\">Cancel</String>\n"
    "    <Plural Id=\"Files#one\">%d file</Plural>\n"
    "    <Plural Id=\"Files#other\">%d files</Plural>\n  </Entries>\n</Localization>\n";
constexpr std::string_view kGerman =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
    "    <String Id=\"Ok\">OK</String>\n  </Entries>\n</Localization>\n";

void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tree of the reference en/ and the language de/, made once per process.
const fs::path& tree() {
  static const fs::path root = [] {
    fs::path made =
        fs::temp_directory_path() / ("orv-fuzz-exchange-" + std::to_string(std::random_device()()));
    write(made / "en/Dialogs.localize", kReference);
    write(made / "en/sub/Menu.localize", kGerman);
    write(made / "de/Dialogs.localize", kGerman);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(tree(), ignored);
    });
    return made;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const orv::tools::Format* format = orv::tools::allFormats()[ORV_FUZZ_FORMAT];
  if (orv::tools::formatOf(bytes) != format) return -1;  // another reader's input
  const fs::path& root = tree();
  const fs::path input = root / "input";
  write(input, bytes);
  orv::tools::ImportOptions options;
  options.root = root;
  options.language = "de";
  options.files = {input};
  options.dryRun = true;
  std::ostringstream out, err;
  // As the command line runs it: an input that is refused throws, and
  // becomes exit status 2 with its message.
  const int status = orv::tools::runReportingErrors(
      [&] { return orv::tools::runImport(options, out, err); }, err);
  if (status < 0 || status > 2) std::abort();
  if (read(root / "de/Dialogs.localize") != kGerman || fs::exists(root / "de/sub")) std::abort();
  return 0;
}
