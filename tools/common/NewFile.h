// Files that did not exist before: temporary files beside an output file,
// scratch files for libraries that read and write only by name. Each is
// created exclusively, so that nothing that stands under the name (a file,
// a link planted in a shared folder) is ever opened or overwritten.
#ifndef ORV_TOOLS_COMMON_NEWFILE_H_
#define ORV_TOOLS_COMMON_NEWFILE_H_

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace orv::tools {

struct NewFile {
  std::FILE* file = nullptr;  // open for writing, binary; the caller closes it
  std::filesystem::path path;
};

/// Creates a file named `prefix`, random digits, then `suffix`
/// ("Dialogs.localize.tmp-" "3141592653" ""), opened for writing; a name
/// that is taken is passed over for another. Returns a NewFile without a
/// file, errno telling why, when none can be created.
NewFile createNewFile(const std::filesystem::path& prefix, std::string_view suffix);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_NEWFILE_H_
