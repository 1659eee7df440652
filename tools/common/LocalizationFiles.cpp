/*
 * Finds localization files below a folder, explains why a path cannot be read, and matches
 * language names to folders. scanLocalizationFolder walks the tree and records problems next to
 * usable files, and localizationFilesBelow keeps the usable ones. The path rule comes from the
 * library's cache through localizationPath, from which localizationExtension derives the suffix
 * that the walk looks for. notRegular serves both the walk and whyNotRead, so an entry is
 * described in the same words in both.
 */
#include "common/LocalizationFiles.h"

#include "common/Report.h"

#include "orv/format/localization/XmlDocument.h"
#include "orv/utilities/CacheFilesOfType.h"
#include "orv/utilities/internal/RegularFile.h"
#include "orv/utilities/internal/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

namespace orv::tools {

namespace fs = std::filesystem;

namespace {

// The bytes of a relative name as it is on disk, '/'-separated. On POSIX a
// name is any bytes; on Windows one that cannot become UTF-8 comes back
// with U+FFFD in its place and is reported as a bad name all the same.
std::string rawName(const fs::path& relative, bool& valid) {
#ifdef _WIN32
  // The conversion to UTF-8 can throw for a name with unpaired surrogates, which Windows allows.
  try {
    const std::u8string text = relative.generic_u8string();
    std::string bytes(text.begin(), text.end());
    valid = utilities::detail::isValidUtf8(bytes);
    return bytes;
  } catch (const std::exception&) {
    valid = false;
    return "\xEF\xBF\xBD";
  }
#else
  std::string bytes = relative.generic_string();
  valid = utilities::detail::isValidUtf8(bytes);
  return bytes;
#endif
}

// What stands at `path` (whose own status is `own`) when it is not a
// regular file once links are followed; empty when it is one.
std::string notRegular(const fs::path& path, const fs::file_status& own) {
  std::error_code error;
  const fs::file_status target = fs::status(path, error);
  if (error) {
    if (!fs::is_symlink(own)) return "an entry that cannot be examined (" + error.message() + ")";
    if (error == std::errc::too_many_symbolic_link_levels) return "a link loop";
    // The second code arises when the link's target path runs through something that is a file,
    // not a folder.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
      return "a link to nothing";
    }
    return "a link that cannot be followed (" + error.message() + ")";
  }
  const std::string link = fs::is_symlink(own) ? "a link to " : "";
  switch (target.type()) {
    case fs::file_type::regular:
      return "";
    case fs::file_type::directory:
      return link + "a folder";
    case fs::file_type::fifo:
      return link + "a FIFO";
    case fs::file_type::block:
    case fs::file_type::character:
      return link + "a device";
    case fs::file_type::socket:
      return link + "a socket";
    default:
      return link + "something that is not a regular file";
  }
}

}  // namespace

const std::string& localizationExtension() {
  // The library's path for the empty name in no folder is the extension alone.
  static const std::string extension = [] {
    const std::u8string text = localizationPath({}, "").filename().u8string();
    return std::string(text.begin(), text.end());
  }();
  return extension;
}

fs::path localizationPath(const fs::path& directory, std::string_view name) {
  // The cache object is made just to ask for its path rule; no file is loaded through it here.
  return utilities::CacheFilesOfType<format::localization::XmlDocument>(directory).makePath(name);
}

std::vector<FoundFile> scanLocalizationFolder(const fs::path& directory) {
  const std::string& extension = localizationExtension();
  std::vector<FoundFile> found;
  std::vector<fs::path> folders{fs::path()};  // still to list, relative to `directory`
  while (!folders.empty()) {
    const fs::path relative = std::move(folders.back());
    folders.pop_back();
    const fs::path folder = relative.empty() ? directory : directory / relative;
    const auto unreadable = [&](const std::error_code& error,
                                const char* what = "a folder that cannot be listed") {
      bool valid = true;
      const std::string name = rawName(relative, valid);
      found.push_back({FoundFile::Kind::UnreadableFolder, escapeInvalidUtf8(name), folder,
                       std::string(what) + " (" + error.message() + ")"});
    };
    // An entry that cannot be examined (below PATH_MAX, say) may be a
    // folder: the folder it is in is reported once, never passed over.
    bool unexamined = false;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
      // The walked folder itself has to be listable, so this throws; a subfolder that fails
      // becomes an entry and the walk goes on.
      if (relative.empty()) throw fs::filesystem_error("cannot list the folder", directory, error);
      unreadable(error);
      continue;
    }
    // On a failed step the iterator becomes the end and `error` says why.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
      const fs::directory_entry& entry = *it;
      const fs::path child = relative / entry.path().filename();
      std::error_code statusError;
      // The status of the entry itself, links not followed: a link to a folder is not descended
      // into, so links cannot make the walk go round in circles.
      const fs::file_status own = entry.symlink_status(statusError);
      // A folder whose own name ends in the extension is walked like others and is also reported
      // below as not regular.
      if (fs::is_directory(own)) folders.push_back(child);
      const std::string filename = entry.path().filename().generic_string();
      // The name needs something before the extension: "Dialogs.localize" passes, a file called
      // just ".localize" does not.
      if (filename.size() <= extension.size() || !filename.ends_with(extension)) {
        // An entry with the extension gets its own report further down; for others the first
        // failure reports the folder and later ones stay quiet.
        if (statusError && !std::exchange(unexamined, true))
          unreadable(statusError, "a folder whose entries cannot be examined");
        continue;
      }

      bool valid = true;
      std::string name = rawName(child, valid);
      name.resize(name.size() - extension.size());
      FoundFile file{FoundFile::Kind::File, std::move(name), entry.path(), {}};
      // A bad name is reported as that, whatever the entry is; notRegular is asked about valid
      // names.
      if (!valid) {
        file.kind = FoundFile::Kind::BadName;
        file.name = escapeInvalidUtf8(file.name);
        file.what = "a name that is not valid UTF-8";
      } else if (std::string what = notRegular(entry.path(), own); !what.empty()) {
        file.kind = FoundFile::Kind::NotRegular;
        file.what = std::move(what);
      }
      found.push_back(std::move(file));
    }
    // A listing that breaks off midway keeps the entries found so far and adds the folder as
    // unreadable.
    if (error) unreadable(error);
  }
  // Folders are taken from the end of a stack and listed in no set order, so sorting is what makes
  // the result repeatable. Entries with equal names may come in either order.
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

std::vector<std::string> localizationFilesBelow(const fs::path& directory) {
  std::vector<std::string> names;
  for (FoundFile& file : scanLocalizationFolder(directory)) {
    if (file.kind == FoundFile::Kind::File) names.push_back(std::move(file.name));
  }
  return names;
}

std::optional<std::string> readRegularFile(const fs::path& path) {
  return utilities::detail::readRegularFile(path);
}

std::string whyNotRead(const fs::path& path) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(path, error);
  // This looks at the link, not its target, so a dangling link exists here and is described by
  // notRegular as "a link to nothing". Depending on the library, a missing file may or may not set
  // the error.
  if (!fs::exists(own)) {
    const bool missing = !error || error == std::errc::no_such_file_or_directory ||
                         error == std::errc::not_a_directory;
    return missing ? "no such file" : error.message();
  }
  if (std::string what = notRegular(path, own); !what.empty()) return what;
  // Opened just to learn the reason from errno. This must follow the check above, as opening a
  // FIFO for reading can block until a writer appears.
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return std::generic_category().message(errno);
  std::fclose(file);
  return "a read that failed";
}

bool sameLanguage(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) {
      // std::tolower is undefined for negative values other than EOF, hence the cast for bytes
      // above 127.
      return c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

LanguageFolder findLanguageFolder(const fs::path& root, std::string_view language,
                                  std::string_view what) {
  std::string name(language);
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // The loop above turns "en//" into "en" but leaves a lone "/", which is refused here for its
  // slash.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos) {
    throw ToolError(std::string(what) + " \"" + std::string(language) +
                    "\" is not the name of one folder right below the root (no /, \\, . or ..)");
  }
  const fs::path named = root / fs::u8path(name);
  std::error_code error;
  // An exact match wins before similar names are looked at, so "pt_BR" is not ambiguous when
  // "pt-BR" stands beside it.
  if (fs::is_directory(named, error)) return {name, name, named, true};
  std::vector<fs::path> same;
  // If the root cannot be listed the loop does not run, and the language comes back as a folder
  // that does not exist.
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && sameLanguage(utf8Path(it->path().filename()), name)) {
      same.push_back(it->path());
    }
  }
  if (same.size() > 1) {
    // Directory order is unspecified; sorting makes the message name the same two folders each
    // time.
    std::sort(same.begin(), same.end());
    throw ToolError(std::string(what) + " \"" + name +
                    "\" has several folders: " + utf8Path(same[0]) + ", " + utf8Path(same[1]));
  }
  if (same.empty()) return {name, name, named, false};
  // For "DE" with a folder "de", the name is "de" and the asked name stays "DE".
  return {utf8Path(same.front().filename()), name, same.front(), true};
}

}  // namespace orv::tools
