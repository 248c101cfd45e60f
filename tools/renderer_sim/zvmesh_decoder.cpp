#include "zvmesh_decoder.h"

namespace zv::sim {

namespace {

// Reads an int32 count, then that many records. The vector grows with the records actually read,
// so a count larger than the file allocates nothing beyond the file's own size.
template <typename Record>
std::vector<Record> readRecords(WireReader& reader, const char* of, Record (*readOne)(WireReader&)) {
  const int32_t count = reader.readCount(of);
  std::vector<Record> records;
  for (int32_t i = 0; i < count; ++i) records.push_back(readOne(reader));
  return records;
}

}  // namespace

ZvmeshFile decodeZvmesh(std::span<const uint8_t> bytes) {
  WireReader reader(bytes, "1.zvmesh");
  ZvmeshFile file;
  file.formatVersion = reader.readInt32();
  file.headerText = reader.readText();
  file.materials = readRecords(reader, "material", readMaterialRecord);
  file.instances = readRecords(reader, "instance", readInstanceRecord);
  file.meshes = readRecords(reader, "mesh", readMeshRecord);
  reader.expectEnd();
  return file;
}

nlohmann::json toJson(const ZvmeshFile& file, ArrayDetail detail) {
  nlohmann::json out = {{"formatVersion", file.formatVersion},
                        {"materials", nlohmann::json::array()},
                        {"instances", nlohmann::json::array()},
                        {"meshes", nlohmann::json::array()}};
  if (auto header = parseJsonText(file.headerText)) out["header"] = std::move(*header);
  else out["headerText"] = file.headerText;
  for (const auto& material : file.materials) out["materials"].push_back(toJson(material));
  for (const auto& instance : file.instances) out["instances"].push_back(toJson(instance));
  for (const auto& mesh : file.meshes) out["meshes"].push_back(toJson(mesh, detail));
  return out;
}

}  // namespace zv::sim
