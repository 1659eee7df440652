// The localization framework's two slots and its client calls.
//
// The framework holds one provider (an AdminInterface) in its instance slot
// and one init callback that builds a provider on demand. A provider
// library puts its init callback into the slot; the first client request
// that finds no provider runs it.
//
// Threads: `instance`, `getString`, `hasString` and `getInstance(true)` may
// be called from any thread at once; they share one lock, under which the
// init callback runs at most once at a time. Writes to either slot through
// the references below (registration, replacing or clearing the provider)
// must not overlap one another nor those calls.
#ifndef ORV_RESOURCE_LOCALIZATION_LOCALIZATION_H_
#define ORV_RESOURCE_LOCALIZATION_LOCALIZATION_H_

#include "orv/resource/localization/AdminInterface.h"
#include "orv/resource/localization/LocalizationExport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv::resource::localization {
namespace details {

/// Returns the init-callback slot: one library-wide function, empty until a
/// provider library registers one.
ORV_LOCALIZATION_API std::function<void()>& localizationInitCallback();

/// Returns the instance slot. With `initialise` false, only that. With it
/// true, first runs the init callback when the slot is empty and a callback
/// is set; exceptions from the callback reach the caller and leave the slot
/// as the callback left it.
ORV_LOCALIZATION_API std::shared_ptr<AdminInterface>& getInstance(
    bool initialise);

}  // namespace details

/// Returns a shared owner of the provider, building it first when none is
/// installed; empty when none is installed and no init callback is set.
/// Holding the owner keeps the provider alive if the slot is replaced.
ORV_LOCALIZATION_API std::shared_ptr<AdminInterface> instance();

/// Asks the provider for the text of `key` in `file`, as
/// AdminInterface::getString does. Without a provider the answer is the
/// fallback's result, or `key` when the fallback is empty.
ORV_LOCALIZATION_API std::string getString(
    std::string_view file, std::string_view key,
    std::function<std::string()> fallback = {});

/// Returns whether the provider has a text for `key` in `file`; false
/// without a provider.
ORV_LOCALIZATION_API bool hasString(std::string_view file,
                                    std::string_view key);

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_LOCALIZATION_H_
