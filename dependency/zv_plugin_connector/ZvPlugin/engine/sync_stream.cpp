/*
 * Turns the engine's bundle into the texts and records of the sync stream. The record writers emit
 * items without a count, so a caller has to write the count first, as writeBundle does. The bundle
 * must not change during the call, or the counts and the header's triangle total would no longer
 * match the items.
 */
#include "engine/sync_stream.h"

#include <nlohmann/json.hpp>

#include "util/plugin_info.h"
#include "util/string_utils.h"
#include "engine/zv_sync.h"

namespace Zv {

std::u16string writeSceneHeader(const ZvSync& engine, uint64_t triangleCount) {
  nlohmann::json header = engine.headerBag.toJson();
  // Set after the bag is converted, so these four keys replace entries of the same name in it.
  header["triangleCount"] = triangleCount;
  header["textureFolder"] = toUtf8(engine.bundle().textureFolder);
  header["materialVersion"] = static_cast<uint32_t>(engine.materialVersion + 1);
  header["dccPluginInfo"] = pluginInfo();
  return jsonText(header);
}

std::u16string instancePathsJson(const SceneBundle& bundle) {
  // Starts as JSON null and becomes an object holding an array on the first push, which is why an
  // empty scene yields "null". An instance named "/" with material m gives "//m".
  nlohmann::json paths;
  for (const auto& instance : bundle.instances) {
    paths["instance_paths"].push_back(toUtf8(instance->name) + "/" + toUtf8(instance->material->name()));
  }
  return jsonText(paths);
}

std::vector<MaterialText> materialTexts(const SceneBundle& bundle) {
  std::vector<MaterialText> texts;
  texts.reserve(bundle.materials.size());
  for (const auto& [name, material] : bundle.materials) texts.push_back({material->name(), material->toXml()});
  return texts;
}

void writeMaterialRecords(ByteSink& sink, const std::vector<MaterialText>& materials) {
  for (const auto& material : materials) {
    writeWideString(sink, material.name);
    writeWideString(sink, material.xml);
  }
}

void writeInstanceRecords(ByteSink& sink, const SceneBundle& bundle) {
  for (const auto& instance : bundle.instances) {
    writeWideString(sink, instance->mesh->name);
    writeWideString(sink, instance->material->name());
    writeMatrix(sink, instance->matrix);
  }
}

void writeBundle(const ZvSync& engine, ByteSink& sink) {
  const SceneBundle& bundle = engine.bundle();
  writeInt32(sink, bundle.formatVersion);
  // The triangle total follows the instances, so a mesh placed by none adds nothing here although
  // its arrays are still written below.
  writeWideString(sink, writeSceneHeader(engine, bundle.instancedTriangleCount()));
  writeInt32(sink, checkedCount(bundle.materials.size()));
  writeMaterialRecords(sink, materialTexts(bundle));
  writeInt32(sink, checkedCount(bundle.instances.size()));
  writeInstanceRecords(sink, bundle);
  writeInt32(sink, checkedCount(bundle.meshes.size()));
  for (const auto& [name, mesh] : bundle.meshes) {
    writeWideString(sink, mesh->name);
    writeFloatArray(sink, mesh->positions);
    writeFloatArray(sink, mesh->normals);
    writeFloatArray(sink, mesh->uvs);
    writeByteArray(sink, mesh->extraBytes);
    writeInt32Array(sink, mesh->indices);
  }
}

}  // namespace Zv
