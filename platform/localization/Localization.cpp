#include "orv/resource/localization/Localization.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace orv::resource::localization {
namespace {

// Serialises the runs of the init callback and every read and write that
// the framework's calls make of the instance slot.
std::mutex& initialisationMutex() {
  static std::mutex mutex;
  return mutex;
}

// The instance slot, the one that getInstance hands out.
std::shared_ptr<AdminInterface>& instanceSlot() {
  static std::shared_ptr<AdminInterface> slot;
  return slot;
}

// True on the thread that is running the init callback for the framework.
thread_local bool insideInit = false;

class InsideInit {
 public:
  InsideInit() noexcept { insideInit = true; }
  ~InsideInit() { insideInit = false; }
  InsideInit(const InsideInit&) = delete;
  InsideInit& operator=(const InsideInit&) = delete;
};

// The provider as each thread last used it, so that a client call takes no
// lock and touches no shared count while the provider stays the same.
//
// A handle keeps one share of the provider and the generation it was taken
// at. Every change the framework may make to the instance slot (a run of the
// init callback, a hand-out of the slot's reference) bumps the generation,
// under the lock, and then releases the share of every handle that is not in
// a call; a handle in a call releases its stale share when the call ends. So
// a replaced provider lives exactly as long as the calls that use it, as it
// would with a shared owner taken per call.
//
// A handle's state says who may touch its share: its thread during a call
// (kBusy), the thread that bumps the generation while it releases shares
// (kHeld), nobody otherwise. A call that finds its handle not idle (a client
// call from a fallback, inside a call, or a release under way) takes the
// lock and a shared owner of its own, as every call once did.
enum HandleState : int { kIdle, kBusy, kHeld };

std::atomic<std::uint64_t> generation{1};

struct Handle;

// Every thread's handle, linked while its thread lives; guarded by the mutex.
Handle*& firstHandle() {
  static Handle* first = nullptr;
  return first;
}

struct Handle {
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    std::shared_ptr<AdminInterface> last;
    {
      const std::lock_guard lock(initialisationMutex());
      if (linked) {
        (previous != nullptr ? previous->next : firstHandle()) = next;
        if (next != nullptr) next->previous = previous;
      }
      last = std::move(provider);
    }
    // The provider's end, if this was its last share, runs without the lock.
  }

  // With the state kBusy or kHeld by the caller.
  void releaseIfTakenBefore(std::uint64_t now) noexcept {
    if (takenAt != now) {
      provider.reset();
      takenAt = 0;
    }
  }

  std::atomic<int> state{kIdle};
  std::shared_ptr<AdminInterface> provider;
  std::uint64_t takenAt = 0;  // the generation `provider` was taken at
  bool linked = false;
  Handle* previous = nullptr;
  Handle* next = nullptr;
};

thread_local Handle threadHandle;

// Marks the slot as changed, with the mutex held: later calls take the
// provider anew, and idle handles let go of the one they hold.
void slotChanged() {
  const std::uint64_t now = generation.fetch_add(1, std::memory_order_seq_cst) + 1;
  for (Handle* handle = firstHandle(); handle != nullptr; handle = handle->next) {
    int idle = kIdle;
    if (handle->state.compare_exchange_strong(idle, kHeld, std::memory_order_seq_cst)) {
      handle->releaseIfTakenBefore(now);
      handle->state.store(kIdle, std::memory_order_seq_cst);
    }
  }
}

// Runs the init callback, with the mutex held. A copy, so that a callback
// that re-registers cannot destroy itself while it runs.
void runInit() {
  if (const std::function<void()> callback = details::localizationInitCallback()) {
    {
      const InsideInit mark;
      callback();
    }
    slotChanged();
  }
}

// A shared owner of the provider, with the init callback run when none is
// installed; under the mutex.
std::shared_ptr<AdminInterface> installedOrBuilt() {
  const std::lock_guard lock(initialisationMutex());
  if (!instanceSlot()) runInit();
  return instanceSlot();
}

// Calls `call` with the provider (null when none is installed) for one
// client call, through this thread's handle when it is free.
template <typename Call>
auto withProvider(Call&& call) {
  Handle& handle = threadHandle;
  int idle = kIdle;
  if (!handle.state.compare_exchange_strong(idle, kBusy, std::memory_order_seq_cst)) {
    const std::shared_ptr<AdminInterface> provider = installedOrBuilt();
    return call(provider.get());
  }
  // Ends the call: a share that went stale meanwhile is let go, here or by
  // the thread that made it stale. Either this thread's last look at the
  // generation sees the change, or its handle was idle before the change and
  // the changing thread saw it so.
  struct EndCall {
    Handle& handle;
    ~EndCall() {
      handle.releaseIfTakenBefore(generation.load(std::memory_order_seq_cst));
      const std::uint64_t taken = handle.takenAt;
      handle.state.store(kIdle, std::memory_order_seq_cst);
      int idle = kIdle;
      if (taken != 0 && generation.load(std::memory_order_seq_cst) != taken &&
          handle.state.compare_exchange_strong(idle, kBusy, std::memory_order_seq_cst)) {
        handle.releaseIfTakenBefore(generation.load(std::memory_order_seq_cst));
        handle.state.store(kIdle, std::memory_order_seq_cst);
      }
    }
  } end{handle};
  if (!handle.provider || handle.takenAt != generation.load(std::memory_order_seq_cst)) {
    const std::lock_guard lock(initialisationMutex());
    if (!instanceSlot()) runInit();
    handle.provider = instanceSlot();
    handle.takenAt = generation.load(std::memory_order_seq_cst);
    if (!handle.linked) {
      handle.next = firstHandle();
      if (handle.next != nullptr) handle.next->previous = &handle;
      firstHandle() = &handle;
      handle.linked = true;
    }
  }
  return call(handle.provider.get());
}

}  // namespace

namespace details {

std::function<void()>& localizationInitCallback() {
  static std::function<void()> callback;
  return callback;
}

std::shared_ptr<AdminInterface>& getInstance(bool initialise) {
  std::shared_ptr<AdminInterface>& slot = instanceSlot();
  // Inside an init run the lock is held already, and the run marks the slot
  // changed when it ends: hand the slot back.
  if (!insideInit) {
    // The caller may write through the reference: every handle takes the
    // provider anew.
    const std::lock_guard lock(initialisationMutex());
    if (initialise && !slot) {
      runInit();
    } else {
      slotChanged();
    }
  }
  return slot;
}

}  // namespace details

std::shared_ptr<AdminInterface> instance() {
  if (insideInit) return nullptr;  // asked from inside the init callback
  return installedOrBuilt();
}

std::shared_ptr<AdminInterface> reinitialise() {
  if (insideInit) {
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                            "reinitialise called from inside the init callback");
  }
  const std::lock_guard lock(initialisationMutex());
  runInit();
  return instanceSlot();
}

std::string getString(std::string_view file, std::string_view key,
                      std::function<std::string()> fallback) {
  const auto answer = [&](const AdminInterface* provider) {
    if (provider != nullptr) {
      return provider->getString(file, key, std::move(fallback));
    }
    if (fallback) {
      return fallback();
    }
    return std::string(key);
  };
  if (insideInit) {
    return answer(nullptr);  // asked from inside the init callback
  }
  return withProvider(answer);
}

bool hasString(std::string_view file, std::string_view key) {
  if (insideInit) {
    return false;
  }
  return withProvider([&](const AdminInterface* provider) {
    return provider != nullptr && provider->hasString(file, key);
  });
}

}  // namespace orv::resource::localization
