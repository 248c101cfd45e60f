// A name server that never answers, for tests that must end requests whose name lookup hangs
// (a name server that drops queries keeps the system's resolver waiting for seconds).
//
// While a StalledNameLookups lives, every lookup of a name under `stalledDomain` in this process
// waits until it is destroyed (at most a minute), then fails. Other names are looked up as usual.
// It works by defining getaddrinfo in the test program, which the libraries' lookups reach first,
// so stalled_name_lookup.cpp must be compiled into the test program itself (not a library).
#pragma once

#include <chrono>
#include <cstddef>

namespace zv::test {

class StalledNameLookups {
 public:
  static constexpr const char* stalledDomain = ".stalled.invalid";

  StalledNameLookups();
  // Releases every lookup still waiting.
  ~StalledNameLookups();
  StalledNameLookups(const StalledNameLookups&) = delete;
  StalledNameLookups& operator=(const StalledNameLookups&) = delete;

  // True once `count` lookups have begun waiting since construction, waiting up to `timeout`.
  bool waitForLookups(size_t count, std::chrono::milliseconds timeout) const;
};

}  // namespace zv::test
