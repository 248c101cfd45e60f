// Reads a whole file into memory, for the small files the OS services parse (INI files, /proc
// entries).
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zv::os {

// The file's bytes; empty when it cannot be opened or a read fails (a folder, or a /proc entry
// whose process is gone). istream::read turns read errors into badbit, where an
// istreambuf_iterator would let the library's exception through. The path is UTF-8 on every
// platform: taken as a plain string, Windows would read it in the ANSI code page.
inline std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace zv::os
