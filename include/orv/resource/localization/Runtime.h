// The runtime's registration with the localization framework, and its
// plural client call.
//
// A host hands over a languages callback that names the chain of language
// folders to answer from, first preferred; the library keeps a copy and
// puts its own init function into the framework's init-callback slot. When
// the framework runs that callback, the library asks the languages callback
// once, builds a LanguageChain for what it returns and installs it as the
// framework's instance, replacing any earlier one. The framework's
// `getString` and `hasString` then answer from the chain, and
// `getPluralString` below picks plural forms by its languages' rules.
//
// One init callback fills the framework's slot: registering here replaces
// a single-folder registration (LocalizationXml.h) and the other way round.
//
// Threads, as for the single-folder registration: the calls in `details`
// and writes through the returned reference must not overlap one another,
// nor a client call of the framework that may run the init callback. To
// switch language while lookups run, keep one languages callback whose
// answer the host changes (safely for threads) and call the framework's
// `reinitialise`: lookups under way finish with the old chain, those that
// start after it returns use the new one. Before this library is unloaded,
// its init callback and its provider must be gone from the framework's
// slots: set an empty callback and reset the instance.
//
// The languages callback runs inside the framework's init callback, under
// the framework's lock: client calls made there answer as if no provider
// were installed (the fallback, then the key); it must not register, nor
// wait for another thread's lookups.
#ifndef ORV_RESOURCE_LOCALIZATION_RUNTIME_H_
#define ORV_RESOURCE_LOCALIZATION_RUNTIME_H_

#include "orv/resource/localization/LanguageChain.h"
#include "orv/resource/localization/Plural.h"
#include "orv/resource/localization/RuntimeExport.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::resource::localization {
namespace details {

/// Returns the stored languages callback, one for the whole library, empty
/// until set. Assigning through the reference touches no framework slot.
ORV_LOCALIZATIONRUNTIME_API std::function<std::vector<Language>()>& localizationLanguagesCallback();

/// Stores a copy of `callback` and registers the library's init function
/// with the framework; an empty `callback` empties the framework's
/// init-callback slot instead. A provider already installed stays. When
/// the copy fails, nothing changes.
ORV_LOCALIZATIONRUNTIME_API void localizationLanguagesCallbackSet(
    std::function<std::vector<Language>()> callback);

}  // namespace details

/// Asks the framework's provider for the form of message `base` that `n`
/// takes, as LanguageChain::getPluralString does. A provider that is not a
/// LanguageChain has no language: it is asked for `base#other` alone (the
/// root rules). Without a provider the answer is the fallback's result, or
/// `base#other` when the fallback is empty. Takes the framework's lock once,
/// as its `getString` does.
ORV_LOCALIZATIONRUNTIME_API std::string getPluralString(std::string_view file,
                                                        std::string_view base, PluralNumber n,
                                                        std::function<std::string()> fallback = {});

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_RUNTIME_H_
