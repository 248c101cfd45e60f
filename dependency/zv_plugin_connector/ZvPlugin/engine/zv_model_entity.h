// A property bag with a model file path: the sync engine's header, scene and spare bags and each
// light entity. Its JSON goes into the sync header, the lights message and the scene protocol.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/zv_entity.h"

namespace Zv {

class ZvModelEntity : public ZvEntity {
 public:
  // Empty when the record is made; the sync engine writes the sync name here.
  std::u16string modelFilePath;

  // The bag's members sorted by name, plus "model_file_path" (the UTF-8 path) when the path is
  // not empty; that member replaces a property of the same name. Null when nothing is written.
  nlohmann::json toJson() const;
};

}  // namespace Zv
