/*
 * Cuts and joins path text by plain string search, without touching the file system.
 */
#include "util/path_utils.h"

namespace Zv {

std::u16string fileNameOf(std::u16string_view path, char16_t separator) {
  const size_t last = path.rfind(separator);
  return std::u16string(last == std::u16string_view::npos ? path : path.substr(last + 1));
}

std::u16string parentFolderOf(std::u16string_view path, char16_t separator) {
  // Only one separator goes: with '/', "/a/b/" gives "/a", and "/a" gives an empty text.
  if (!path.empty() && path.back() == separator) path.remove_suffix(1);
  const size_t last = path.rfind(separator);
  return std::u16string(last == std::u16string_view::npos ? path : path.substr(0, last));
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name, char16_t separator) {
  std::u16string joined(folder);
  // An empty folder also gets the separator, so "" and "x" give "/x".
  if (joined.empty() || joined.back() != separator) joined += separator;
  joined += name;
  return joined;
}

}  // namespace Zv
