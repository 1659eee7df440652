// The provider that serves the localization files of one directory.
//
// An Admin answers the framework's lookups from "<directory>/<file>.localize":
// each file is read on the first lookup that names it and kept for the life
// of the Admin, so its answers never change, whatever happens to the file on
// disk.
//
// Threads: any thread may call the lookups, several at once. The only lock is
// the cache's, held while a file is found or loaded; searching a loaded file
// and copying its text run without it. While one file loads, every lookup of
// this Admin waits for that load to end, also lookups in files already
// loaded (a lookup waited 1.6 s behind a 300 MB file).
//
// Calling back in: a fallback runs without any lock and may call anything.
// An assertion handler that receives a repeated-Id report runs inside the
// load, with the cache locked, on the loading thread: it may call the
// assertion library, the framework and other providers, but a lookup on
// this Admin raises std::system_error
// (std::errc::resource_deadlock_would_occur) there, which ends the load
// with nothing filed unless the handler catches it; and it must not wait for
// another thread that looks a text up in this Admin.
//
// A file that is missing, is not a regular file or may not be read answers
// as an empty file, for the life of the Admin. When the system is short of
// open files or memory, the lookup raises std::system_error with the
// system's code and files nothing: a later lookup reads the file.
#ifndef ORV_RESOURCE_LOCALIZATION_ADMIN_H_
#define ORV_RESOURCE_LOCALIZATION_ADMIN_H_

#include "orv/LocalizationXmlExport.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/resource/localization/AdminInterface.h"
#include "orv/utilities/CacheFilesOfType.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::resource::localization {

class Admin : public AdminInterface {
 public:
  /// Serves the files of `directory`, kept as given; no file is touched yet.
  explicit Admin(std::filesystem::path directory);
  ~Admin() override;

 protected:
  /// Returns a copy of the text of `key` in the file named `file`, or an
  /// empty optional when that file has no such entry (or is missing).
  /// Throws what the cache throws: for a name that cannot be a path, for a
  /// shortage of open files or memory, for a lookup from inside this
  /// Admin's own load.
  ORV_LOCALIZATIONXML_API std::optional<std::string> getStringBase(
      std::string_view file, std::string_view key) const override;

 private:
  // Loading a file changes the cache but not the answers, so lookups stay
  // const.
  mutable utilities::CacheFilesOfType<format::localization::XmlDocument> cache_;
};

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_ADMIN_H_
