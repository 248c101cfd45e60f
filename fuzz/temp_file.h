// A file of the fuzz target's own, in a temporary folder made for this process and removed with
// everything in it when the process ends normally (libFuzzer's time limit included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace zv::fuzz {

class TempFile {
 public:
  // `name` is the file's name, and with the process id the folder's too.
  explicit TempFile(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()))),
        path_(folder_ / name) {
    std::filesystem::create_directories(folder_);
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Replaces the file's content with the bytes.
  void write(const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

}  // namespace zv::fuzz
