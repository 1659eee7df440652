// Files the tool writes: whole or not at all.
//
// Each file is written to a new temporary file in the same folder, flushed
// to the disk, and only then renamed over the old one, so that a crash, a
// full disk or a kill part-way never leaves a half-written or empty file.
// A link is followed and stays a link; something that is not a regular file
// (a terminal, a pipe, /dev/stdout) is written to directly, never replaced.
#ifndef ORV_TOOLS_COMMON_OUTPUTFILE_H_
#define ORV_TOOLS_COMMON_OUTPUTFILE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::tools {

/// Writes `bytes` to `path` as one whole file. Throws std::system_error
/// naming the file and the cause when anything fails; `path` is then as it
/// was before.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// Writes several files so that either all of them change or none does, as
/// far as the file system allows: every temporary file is written and
/// flushed first, and the renames happen only when all of them are ready.
/// `beforeRename`, when set, runs between the two steps (tests use it to
/// inject a failure). Throws std::system_error naming the file and the cause.
void writeFilesAtomically(const std::vector<std::pair<std::filesystem::path, std::string>>& files,
                          const std::function<void()>& beforeRename = {});

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_OUTPUTFILE_H_
