/*
 * Defines getaddrinfo for the whole program and sends each lookup either to a wait or to the next
 * definition in link order. The waiting lookups, the scope object and waitForLookups share one
 * process-wide state under one mutex and condition variable.
 */
#include "stalled_name_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <mutex>
#include <string_view>

namespace zv::test {
namespace {

struct Stall {
  std::mutex mutex;
  std::condition_variable changed;
  bool active = false;
  size_t begun = 0;  // lookups that began waiting while active
};

Stall& stall() {
  static Stall state;
  return state;
}

bool stalledName(const char* node) {
  return node != nullptr && std::string_view(node).ends_with(StalledNameLookups::stalledDomain);
}

// Waits while the stall is active, at most a minute, so a test that fails cannot hang for good.
int stalledLookup() {
  Stall& state = stall();
  std::unique_lock lock(state.mutex);
  if (state.active) {
    ++state.begun;
    // The same condition variable serves waitForLookups and the stalled lookups, so all are woken
    // and each checks its own predicate.
    state.changed.notify_all();
    state.changed.wait_for(lock, std::chrono::minutes(1), [&] { return !state.active; });
  }
  // Also reached at once when no stall is active, so a name under the domain never goes to the
  // real resolver.
  return EAI_AGAIN;
}

}  // namespace

StalledNameLookups::StalledNameLookups() {
  std::lock_guard lock(stall().mutex);
  stall().active = true;
  stall().begun = 0;
}

StalledNameLookups::~StalledNameLookups() {
  {
    std::lock_guard lock(stall().mutex);
    stall().active = false;
  }
  stall().changed.notify_all();
}

bool StalledNameLookups::waitForLookups(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(stall().mutex);
  return stall().changed.wait_for(lock, timeout, [&] { return stall().begun >= count; });
}

}  // namespace zv::test

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  if (zv::test::stalledName(node)) return zv::test::stalledLookup();
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT skips this definition; calling getaddrinfo by name would recurse.
  static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return next(node, service, hints, result);
}
