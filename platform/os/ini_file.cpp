// An INI reader in the manner of the Windows private-profile functions, the same on every
// platform: the file is decoded to UTF-8 by its byte order mark, then scanned line by line for the
// first line of the wanted key inside a section of the wanted name.
#include <algorithm>
#include <optional>

#include "ascii_case.h"
#include "code_page.h"
#include "ini_file.h"
#include "whole_file.h"

namespace zv::os {
namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view withoutQuotes(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

// UTF-16 code units from bytes in the given byte order; an odd last byte is dropped.
std::u16string utf16Units(std::string_view bytes, bool littleEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(littleEndian ? first | second << 8 : first << 8 | second);
  }
  return units;
}

// The file's text as UTF-8 without its byte order mark; empty when the file cannot be read.
// Without a mark the bytes are taken as UTF-8, on Windows too (where the private-profile
// functions would take the ANSI code page).
std::optional<std::string> readText(const std::string& path) {
  auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  const std::string_view view = *bytes;
  if (view.starts_with("\xEF\xBB\xBF")) return bytes->substr(3);
  if (view.starts_with("\xFF\xFE")) return wideToMultiByte(utf16Units(view.substr(2), true));
  if (view.starts_with("\xFE\xFF")) return wideToMultiByte(utf16Units(view.substr(2), false));
  return bytes;
}

std::optional<std::string_view> findValue(std::string_view text, std::string_view section, std::string_view key) {
  bool inSection = false;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      inSection = equalIgnoringAsciiCase(trimmed(line.substr(1, line.find(']') - 1)), section);
      continue;
    }
    const size_t equals = line.find('=');
    if (inSection && equals != std::string_view::npos && equalIgnoringAsciiCase(trimmed(line.substr(0, equals)), key)) {
      return withoutQuotes(trimmed(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace

std::string readPrivateProfileString(const std::string& path, std::string_view section, std::string_view key,
                                     std::string_view defaultValue) {
  const auto text = readText(path);
  const auto value = text ? findValue(*text, section, key) : std::nullopt;
  return std::string(value ? *value : defaultValue);
}

}  // namespace zv::os
