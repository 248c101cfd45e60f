#include "engine/zv_model_entity.h"

#include "util/string_utils.h"

namespace Zv {

nlohmann::json ZvModelEntity::toJson() const {
  nlohmann::json object;  // null until a first member is written
  writeMembers(object);
  if (!modelFilePath.empty()) object["model_file_path"] = toUtf8(modelFilePath);
  return object;
}

}  // namespace Zv
