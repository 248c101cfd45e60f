// The 32-step size scale on which the legacy analytics report file sizes: a size in MiB is
// labelled with the first threshold that is not smaller than it, or "inf" above the last one.
// The first 31 thresholds are five times the Fibonacci numbers 1, 2, 3, 5, 8, ...; the 32nd is
// 16337315 (not the 17622890 the rule would give), kept as the dashboards know it.
// Examples: 0 -> "5", 5 -> "5", 6 -> "10", 16337316 -> "inf".
//
// Thread: any.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Zv {

inline constexpr std::array<std::uint64_t, 32> kFileSizeThresholdsMiB = {
    5,       10,      15,      25,       40,       65,       105,      170,
    275,     445,     720,     1165,     1885,     3050,     4935,     7985,
    12920,   20905,   33825,   54730,    88555,    143285,   231840,   375125,
    606965,  982090,  1589055, 2571145,  4160200,  6731345,  10891545, 16337315};

std::string fileSizeLabel(std::uint64_t sizeMiB);

// A size as the GA4 events report it: whole KiB (bytes / 2^10, rounded down) as decimal text.
// Examples: 1023 -> "0", 2047 -> "1", 2048 -> "2".
std::string kibibytesText(std::uint64_t bytes);

// The size of a regular file in whole MiB (bytes / 2^20, rounded down); nothing when the path
// does not name a regular file or its size cannot be read.
std::optional<std::uint64_t> fileSizeMiB(const std::filesystem::path& path);

}  // namespace Zv
