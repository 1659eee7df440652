// The localization framework's provider interface.
//
// A provider supplies one lookup, `getStringBase`; the two client
// operations are written once on top of it and reach it through the
// virtual table, so they answer from whatever lookup the provider gives.
// Whether the operations may be called from several threads at once is the
// provider's promise; the bodies here add no state of their own.
#ifndef ORV_RESOURCE_LOCALIZATION_ADMININTERFACE_H_
#define ORV_RESOURCE_LOCALIZATION_ADMININTERFACE_H_

#include "orv/resource/localization/LocalizationExport.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::resource::localization {

class ORV_LOCALIZATION_API AdminInterface {
 public:
  virtual ~AdminInterface();

 protected:
  /// Returns the text of `key` in the localization file `file`, or an empty
  /// optional when the provider has none. A present empty text is an answer.
  virtual std::optional<std::string> getStringBase(std::string_view file,
                                                   std::string_view key) const = 0;

 public:
  /// Returns whether `getStringBase` yields a text, an empty one included.
  virtual bool hasString(std::string_view file, std::string_view key) const;

  /// Returns the text of `key` in `file`; when there is none, what
  /// `fallback` returns (called once, only then); when `fallback` is empty
  /// too, `key` itself. Exceptions from the lookup and the fallback reach
  /// the caller.
  virtual std::string getString(std::string_view file, std::string_view key,
                                std::function<std::string()> fallback = {}) const;

 protected:
  AdminInterface() = default;
  AdminInterface(const AdminInterface&) = default;
  AdminInterface& operator=(const AdminInterface&) = default;
};

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_ADMININTERFACE_H_
