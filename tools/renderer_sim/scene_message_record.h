// The scene messages the stand-in's scene server receives, decoded into the record's JSON, so
// tests assert on what arrived rather than on bytes:
//
//   fence   {"messageId", "sessionId", "type", "tag", "sceneName", "flag"}
//   set     {"messageId", "sessionId", "settings": {"coordinateSystem", "scaleFactor"},
//            "assets": [{"kind", "name", "id", "properties": [names] (materials)}],
//            "entities" and "extraEntities": [{"kind", "path", "id", "points", "indices" (meshes)}],
//            "instanceInfos": [{"path", "parentPath", "matrices": n}], "propertyInfos": [{"name"}],
//            "constraints": n}
//   delete  {"messageId", "sessionId", "entities": [{"path", "id"}], "secondList": n, "thirdList": n}
//   query   {"messageId", "sessionId", "type"}
//
// Each reader takes the whole body and uses the scene protocol's own readers (version and scene
// hash checked); mu::ReadError when the body does not read or has bytes left over.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zv::sim {

nlohmann::json readFenceRecord(const std::string& body);
nlohmann::json readSetRecord(const std::string& body);
nlohmann::json readDeleteRecord(const std::string& body);
nlohmann::json readQueryRecord(const std::string& body);

}  // namespace zv::sim
