#include "scene_message_record.h"

#include "assets/material.h"
#include "mesh/mesh.h"
#include "scene/message.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

namespace zv::sim {

namespace {

using nlohmann::json;

// Reads `message` from the whole of `body`.
template <class Message>
void readWhole(const std::string& body, Message& message) {
  mu::MemoryStream in(body);
  message.deserialize(in);
  if (in.remaining() != 0) throw mu::ReadError(std::to_string(in.remaining()) + " bytes after the message");
}

json header(const ms::Message& message) {
  return {{"messageId", message.messageId}, {"sessionId", message.sessionId}};
}

const char* entityKind(ms::EntityType type) {
  switch (type) {
    case ms::EntityType::Transform: return "transform";
    case ms::EntityType::Camera: return "camera";
    case ms::EntityType::Light: return "light";
    case ms::EntityType::Mesh: return "mesh";
    case ms::EntityType::Points: return "points";
    case ms::EntityType::Curve: return "curve";
    default: return "entity";
  }
}

const char* assetKind(ms::AssetType type) {
  switch (type) {
    case ms::AssetType::File: return "file";
    case ms::AssetType::Animation: return "animation";
    case ms::AssetType::Texture: return "texture";
    case ms::AssetType::Material: return "material";
    case ms::AssetType::Audio: return "audio";
    default: return "unknown";
  }
}

json entities(const std::vector<ms::EntityPtr>& list) {
  json described = json::array();
  for (const ms::EntityPtr& entity : list) {
    json entry = {{"kind", entityKind(entity->getType())}, {"path", entity->path}, {"id", entity->id}};
    if (const auto* mesh = dynamic_cast<const ms::Mesh*>(entity.get())) {
      entry["points"] = mesh->points.size();
      entry["indices"] = mesh->indices.size();
    }
    described.push_back(std::move(entry));
  }
  return described;
}

json assets(const std::vector<std::shared_ptr<ms::Asset>>& list) {
  json described = json::array();
  for (const auto& asset : list) {
    json entry = {{"kind", assetKind(asset->getAssetType())}, {"name", asset->name}, {"id", asset->id}};
    if (const auto* material = dynamic_cast<const ms::Material*>(asset.get())) {
      entry["properties"] = json::array();
      for (const ms::MaterialProperty& property : material->properties) entry["properties"].push_back(property.name);
    }
    described.push_back(std::move(entry));
  }
  return described;
}

}  // namespace

json readFenceRecord(const std::string& body) {
  ms::FenceMessage fence;
  readWhole(body, fence);
  json record = header(fence);
  record.update({{"type", fence.type}, {"tag", fence.tag}, {"sceneName", fence.sceneName}, {"flag", fence.flag}});
  return record;
}

json readSetRecord(const std::string& body) {
  ms::SetMessage set;
  readWhole(body, set);
  const ms::Scene& scene = *set.scene;
  json record = header(set);
  record["settings"] = {{"coordinateSystem", scene.settings.coordinateSystem}, {"scaleFactor", scene.settings.scaleFactor}};
  record["assets"] = assets(scene.assets);
  record["entities"] = entities(scene.entities);
  record["extraEntities"] = entities(scene.extraEntities);
  record["instanceInfos"] = json::array();
  for (const auto& info : scene.instanceInfos)
    record["instanceInfos"].push_back({{"path", info->path}, {"parentPath", info->parentPath}, {"matrices", info->matrices.size()}});
  record["propertyInfos"] = json::array();
  for (const auto& info : scene.propertyInfos) record["propertyInfos"].push_back({{"name", info->name}});
  record["constraints"] = scene.constraints.size();
  return record;
}

json readDeleteRecord(const std::string& body) {
  ms::DeleteMessage deletion;
  readWhole(body, deletion);
  json record = header(deletion);
  record["entities"] = json::array();
  for (const ms::Identifier& identifier : deletion.entities)
    record["entities"].push_back({{"path", identifier.path}, {"id", identifier.id}});
  record["secondList"] = deletion.secondList.size();
  record["thirdList"] = deletion.thirdList.size();
  return record;
}

json readQueryRecord(const std::string& body) {
  ms::QueryMessage query;
  readWhole(body, query);
  json record = header(query);
  record["type"] = query.type;
  return record;
}

}  // namespace zv::sim
