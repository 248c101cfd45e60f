// The "z" value of a legacy analytics form: a number from 0 to 10000 that keeps proxies from
// answering a post out of their cache. It is drawn from the system's cryptographic generator;
// it only has to differ between posts, so when that generator fails the draw falls back to a
// Mersenne Twister seeded from the clock instead of failing.
//
// Thread: any.
#pragma once

#include <cstdint>
#include <functional>

namespace Zv {

inline constexpr std::uint32_t kCacheBusterMax = 10000;

// A draw in [0, kCacheBusterMax]; never fails.
std::uint32_t drawCacheBuster();

// The same with the first source given: `primary` returns raw random bits or throws when it
// cannot. Lets the fallback be exercised.
std::uint32_t drawCacheBuster(const std::function<std::uint32_t()>& primary);

}  // namespace Zv
