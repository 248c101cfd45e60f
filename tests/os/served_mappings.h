// The mappings that the helper's serve-mappings command creates, in the manner of the renderer
// (status and port) and of the plug-in's data phase (bulk), and what it fills them with.
#pragma once

#include <string>
#include <string_view>

namespace zv::test::served {

inline constexpr std::string_view statusName = "E35404FC215ED0F65A4EC1CCBB898CC8";
inline constexpr std::string_view portName = "BD7A725E37C60EEFD473703CF7EC26DD";
inline constexpr std::string_view bulkName = "84FB12B2EBCB82AB1DEDE669D1309DB6";

// Status 1 (ready) and the cancel flag set, as two little-endian int16.
inline const std::string statusContents("\x01\x00\x01\x00", 4);
// Port 8080 as a little-endian int16.
inline const std::string portContents("\x90\x1F", 2);

// Three pages and a little more, so the bulk mapping spans pages.
inline std::string bulkContents() {
  std::string bytes(3 * 4096 + 100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

}  // namespace zv::test::served
