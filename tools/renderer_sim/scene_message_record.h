// The scene messages the stand-in's scene server receives, decoded into the record's JSON, so
// tests assert on what arrived rather than on bytes. Every message carries its header:
//
//   header  {"messageId", "sessionId", "timestamp"}
//   fence   header + {"type", "tag", "sceneName", "flag"}
//   set     header + {"settings": {"coordinateSystem", "scaleFactor"}, "assets", "entities",
//            "extraEntities", "instanceInfos", "propertyInfos", "constraints": n}
//   delete  header + {"entities": [{"path", "id"}], "secondList": n, "thirdList": n}
//   query   header + {"type"}
//
//   asset         {"kind", "name", "id"}; a material adds "index", "label",
//                 "properties": [{"name", "type", "value"}] and "toggles": [{"name", "value"}]
//   entity        {"kind", "path", "id"}; a transform part that is not marked unchanged adds what
//                 its flags say is there: "position" [x, y, z], "rotation" [x, y, z, w], "scale"
//                 [x, y, z], "visibility", "referencePath"; a mesh adds "points" and "indices"
//                 (counts), and with `meshArrays` "positions" and "normals" ([x, y, z, ...])
//   instance info {"path", "parentPath", "matrices": [[16 numbers, row by row], ...]}
//   property info {"name", "sourceKind", "type", "value"}
//
// A material property's "value" is its payload read by its type: 1 an integer, 2 a number, 3
// [x, y, z, w], 6 the text without its closing zero byte; any other type gives the payload bytes
// as lower-case hex. A property info's "value" is its text for type 4, else hex as well.
//
// Each reader takes the whole body with the scene protocol's own readers (version and scene hash
// checked), and takes it only as the scene protocol writes it: written back, what was read must
// give the body's very bytes. That refuses what the readers let pass (a boolean byte other than 0
// or 1, padding that is not zero, flag bits that disagree with what follows). On top, a fence's
// type is 1 (begin) or 2 (end), an end fence carries no tag, scene name or flag, a query asks for
// the render state (type 6), and a material property of type 1, 2, 3 or 6 has the payload that
// type takes. mu::ReadError for anything else, and for bytes left over.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zv::sim {

nlohmann::json readFenceRecord(const std::string& body);
// `meshArrays`: each mesh's points and normals too, not only their counts.
nlohmann::json readSetRecord(const std::string& body, bool meshArrays = false);
nlohmann::json readDeleteRecord(const std::string& body);
nlohmann::json readQueryRecord(const std::string& body);

}  // namespace zv::sim
