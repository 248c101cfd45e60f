// Fuzz target for the host stand-in's JSON scene-file reader.
//
// Input: the file's bytes, written as "scene.json" into the fuzzer's own temporary folder and
// opened as the host opens a file the user picks. A SceneFileError is the only failure allowed:
// the reader checks everything it reads, so nothing else may escape, crash or leak.
#include "scene_file.h"
#include "temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zv::test::TempDir folder;
  const std::string scene = folder.write("scene.json", std::string(reinterpret_cast<const char*>(data), size));
  try {
    cinema::loadSceneFile(scene);
  } catch (const cinema::SceneFileError&) {
  }
  return 0;
}
