// Helpers shared by the JSON scene loader tests: reading names back, the message a load fails
// with, a file around one object, and the fixture that writes files into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_utf8.h"
#include "scene_file.h"
#include "temp_dir.h"

namespace cinema::scene_json_fixture {

inline std::string text(const String& value) { return utf8Of(value); }
inline std::string text(const Filename& value) { return utf8Of(value.GetString()); }

inline std::vector<std::string> names(const HostObject* first) {
  std::vector<std::string> result;
  for (const HostObject* object = first; object; object = object->next()) result.push_back(text(object->name()));
  return result;
}

inline std::string messageOf(const std::filesystem::path& path) {
  try {
    loadSceneFile(path);
  } catch (const SceneFileError& error) {
    return error.what();
  }
  return "(loaded)";
}

// A file with the material "red", the object "cube" and then `object` (JSON text), objects[1].
inline std::string withObject(const std::string& object) {
  return R"({"format": "zv-scene/1", "materials": [{"ref": "red"}],
             "objects": [{"ref": "cube", "type": "polygon"}, )" +
         object + "]}";
}

class JsonScene : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& content, const std::string& name = "scene.json") {
    return folder.write(name, content);
  }
  std::unique_ptr<BaseDocument> load(const std::string& content) { return loadSceneFile(write(content)); }

  zv::test::TempDir folder;
};

}  // namespace cinema::scene_json_fixture
