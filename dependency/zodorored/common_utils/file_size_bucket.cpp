#include "file_size_bucket.h"

#include <algorithm>
#include <system_error>

namespace Zv {

std::string fileSizeLabel(std::uint64_t sizeMiB) {
  const auto* bucket = std::lower_bound(kFileSizeThresholdsMiB.begin(), kFileSizeThresholdsMiB.end(), sizeMiB);
  return bucket == kFileSizeThresholdsMiB.end() ? "inf" : std::to_string(*bucket);
}

std::string kibibytesText(std::uint64_t bytes) { return std::to_string(bytes >> 10); }

std::optional<std::uint64_t> fileSizeMiB(const std::filesystem::path& path) {
  // A missing or unreadable file must not be reported as a giant one, so every failure is "no size".
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return bytes >> 20;
}

}  // namespace Zv
