// A benchmark program's own folder under the system's temporary folder: made on first use, removed
// at exit with everything in it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zv::bench {

// The folder "<temp>/<program>_<pid>"; every call of one program must pass the same name.
inline const std::filesystem::path& scratchFolder(const char* program) {
  struct Folder {
    explicit Folder(const char* program)
        : path(std::filesystem::temp_directory_path() / (std::string(program) + '_' + std::to_string(getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  };
  static const Folder folder(program);
  return folder.path;
}

}  // namespace zv::bench
