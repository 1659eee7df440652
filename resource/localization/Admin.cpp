#include "orv/resource/localization/Admin.h"

#include <utility>

namespace orv::resource::localization {

Admin::Admin(std::filesystem::path directory) : cache_(std::move(directory)) {}

Admin::~Admin() = default;

std::optional<std::string> Admin::getStringBase(std::string_view file, std::string_view key) const {
  // The cache's lock covers `get` alone; the search and the copy run after it.
  const format::localization::XmlDocument& document = cache_.get(file);
  return document.getString(key);
}

}  // namespace orv::resource::localization
