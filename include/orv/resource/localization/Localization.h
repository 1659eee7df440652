// The localization framework's two slots and its client calls.
//
// The framework holds one provider (an AdminInterface) in its instance slot
// and one init callback that builds a provider on demand. A provider
// library puts its init callback into the slot; the first client request
// that finds no provider runs it, once: later requests use the provider it
// installed. `reinitialise` runs it again on purpose, for instance when the
// host switches language:
//
//   hostLanguage.set("lang/fr");  // what the directory callback returns next
//   l10n::reinitialise();         // lookups from now on answer in French
//
// Threads: `instance`, `getString`, `hasString`, `reinitialise` and
// `getInstance(true)` may be called from any thread at once. They share one
// lock. Each thread keeps a share of the provider its last client call used;
// `getString` and `hasString` take the lock only when the provider may have
// changed since (after a run of the init callback or a call of
// `getInstance`), or when none is installed and the init callback must run,
// and look the text up without it. The init callback runs under that lock,
// one run at a time. `reinitialise` swaps the provider for the one its run
// installs: calls already under way finish with the old provider (their
// share keeps it alive), calls that start after it returns use the new one,
// and each call uses one provider from start to end. The threads' shares of
// a replaced provider go when the calls that use it end, so it lives no
// longer than it would with an owner taken per call.
//
// Writes to either slot through the references below (registration,
// replacing or clearing the provider) must not overlap one another nor the
// calls above; a write to the instance slot goes through a reference that
// `getInstance` has just returned (not one kept from an earlier call), since
// that call is what tells every thread to take the provider anew. To replace the provider while lookups run, use
// `reinitialise`.
//
// Calling back in: a client call made from inside the init callback, on the
// thread that runs it, answers as if no provider were installed (the
// fallback, then the key) instead of waiting for its own lock;
// `getInstance` there hands back the slot without running the callback, and
// `reinitialise` there raises std::system_error
// (std::errc::resource_deadlock_would_occur). The init callback must not
// wait for another thread's client calls: they may be waiting for it.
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
/// as the callback left it. From inside the init callback, only returns the
/// slot.
ORV_LOCALIZATION_API std::shared_ptr<AdminInterface>& getInstance(bool initialise);

}  // namespace details

/// Returns a shared owner of the provider, building it first when none is
/// installed; empty when none is installed and no init callback is set.
/// Holding the owner keeps the provider alive if the slot is replaced.
ORV_LOCALIZATION_API std::shared_ptr<AdminInterface> instance();

/// Runs the init callback now, whether or not a provider is installed, and
/// makes what it installed the provider of every client call that starts
/// after this returns; returns that provider. Without an init callback,
/// only returns the installed provider. Exceptions from the callback reach
/// the caller; the slot stays as the callback left it (for the library's
/// init, the previous provider) and keeps serving.
ORV_LOCALIZATION_API std::shared_ptr<AdminInterface> reinitialise();

/// Asks the provider for the text of `key` in `file`, as
/// AdminInterface::getString does. Without a provider the answer is the
/// fallback's result, or `key` when the fallback is empty.
ORV_LOCALIZATION_API std::string getString(std::string_view file, std::string_view key,
                                           std::function<std::string()> fallback = {});

/// Returns whether the provider has a text for `key` in `file`; false
/// without a provider.
ORV_LOCALIZATION_API bool hasString(std::string_view file, std::string_view key);

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_LOCALIZATION_H_
