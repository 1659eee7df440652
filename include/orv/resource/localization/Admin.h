// The provider that serves the localization files of one directory.
//
// An Admin answers the framework's lookups from "<directory>/<file>.localize":
// each file is read on the first lookup that names it and kept for the life
// of the Admin, so its answers never change, whatever happens to the file on
// disk. A missing or unreadable file answers like a file without the key.
//
// Threads: any thread may call the lookups, several at once. The only lock is
// the cache's, held while a file is found or loaded; searching a loaded file
// and copying its text run without it.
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
  /// Throws what the cache throws for a name that cannot be a path.
  ORV_LOCALIZATIONXML_API std::optional<std::string> getStringBase(
      std::string_view file, std::string_view key) const override;

 private:
  // Loading a file changes the cache but not the answers, so lookups stay
  // const.
  mutable utilities::CacheFilesOfType<format::localization::XmlDocument> cache_;
};

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_ADMIN_H_
