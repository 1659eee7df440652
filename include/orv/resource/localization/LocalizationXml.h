// Registration of this library with the localization framework.
//
// A host hands over a directory callback; the library keeps a copy and puts
// its own init function into the framework's init-callback slot. When the
// framework runs that callback, the library asks the directory callback for
// the directory once, builds a provider (an Admin) for it and installs it as
// the framework's instance, replacing any earlier one.
//
// Threads: the calls below and writes through the returned reference must
// not overlap one another, nor a client call of the framework that may run
// the init callback. To switch language while lookups run, keep one
// directory callback whose answer the host changes (safely for threads),
// and call the framework's `reinitialise`. Before this library is unloaded,
// its init callback and its provider must be gone from the framework's
// slots: set an empty callback and reset the instance.
//
// The directory callback runs inside the framework's init callback, under
// the framework's lock. It may call the framework's client calls, which
// answer there as if no provider were installed (the fallback, then the
// key); it must not call `localizationPathCallbackSet`, assign through
// `localizationPathCallback`, nor wait for another thread's lookups.
#ifndef ORV_RESOURCE_LOCALIZATION_LOCALIZATIONXML_H_
#define ORV_RESOURCE_LOCALIZATION_LOCALIZATIONXML_H_

#include "orv/LocalizationXmlExport.h"

#include <filesystem>
#include <functional>

namespace orv::resource::localization::details {

/// Returns the stored directory callback, one for the whole library, empty
/// until set. Assigning through the reference touches no framework slot.
ORV_LOCALIZATIONXML_API std::function<std::filesystem::path()>& localizationPathCallback();

/// Stores a copy of `callback` and registers the library's init function
/// with the framework; an empty `callback` empties the framework's
/// init-callback slot instead. A provider already installed stays, with its
/// directory. When the copy fails, nothing changes.
ORV_LOCALIZATIONXML_API void localizationPathCallbackSet(
    std::function<std::filesystem::path()> callback);

}  // namespace orv::resource::localization::details

#endif  // ORV_RESOURCE_LOCALIZATION_LOCALIZATIONXML_H_
