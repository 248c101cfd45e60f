#include "cache_buster.h"

#include <chrono>
#include <random>
#include <thread>

namespace Zv {
namespace {

// std::random_device reads the kernel's generator (getrandom or /dev/urandom) on Linux; it
// throws when the device cannot be opened or read.
std::uint32_t systemRandom() {
  std::random_device device;
  return device();
}

std::uint32_t clockSeededRandom() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  std::seed_seq seed{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32),
                     static_cast<std::uint32_t>(thread)};
  std::mt19937 engine(seed);
  return static_cast<std::uint32_t>(engine());
}

}  // namespace

std::uint32_t drawCacheBuster() { return drawCacheBuster(systemRandom); }

std::uint32_t drawCacheBuster(const std::function<std::uint32_t()>& primary) {
  std::uint32_t bits = 0;
  try {
    bits = primary();
  } catch (...) {
    bits = clockSeededRandom();
  }
  // The modulo bias (2^32 is not a multiple of 10001) is far below what a cache-buster cares about.
  return bits % (kCacheBusterMax + 1);
}

}  // namespace Zv
