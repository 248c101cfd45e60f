/*
 * Turns the body of one scene message into the JSON kept for it. Each of the four readers at the
 * end builds its own message object, fills it through `readWhole`, which also proves that writing
 * it back gives the same bytes, and starts the record from `header`; fences and queries must pass
 * a rule on their content in between. The set reader goes on through `assets`, `entities`,
 * `instanceInfos` and `propertyInfos`, which each return a JSON array. The code keeps no state
 * between calls, and a refused body leaves by exception before a record is returned.
 */
#include "scene_message_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "assets/material.h"
#include "entities/instance_info.h"
#include "mesh/mesh.h"
#include "mesh/property_info.h"
#include "scene/message.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

namespace zv::sim {

namespace {

using nlohmann::json;

std::string hexByte(unsigned char byte) {
  static constexpr char digits[] = "0123456789abcdef";
  return {digits[byte >> 4], digits[byte & 15]};
}

std::string hexBytes(const char* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += hexByte(static_cast<unsigned char>(bytes[i]));
  return text;
}

// Throws unless writing `message` back gives `body`: the readers pass over what the writer never
// puts (a boolean byte of 2, non-zero padding), and this names the first byte that differs.
void requireWriterForm(const std::string& body, const ms::Message& message) {
  std::ostringstream out;
  message.serialize(out);
  const std::string written = out.str();
  if (written == body) return;
  // The four-iterator form stops at the end of the shorter text, so a difference in length alone
  // is caught too. The offset then equals the shorter length: when a 5-byte body is written back
  // as just its first 4 bytes, it is 4, and `byteAt` gives "the end" for the written side instead
  // of indexing past it.
  const auto [at, _] = std::mismatch(body.begin(), body.end(), written.begin(), written.end());
  const size_t offset = static_cast<size_t>(at - body.begin());
  const auto byteAt = [offset](const std::string& bytes) {
    return offset < bytes.size() ? hexByte(static_cast<unsigned char>(bytes[offset])) : std::string("the end");
  };
  throw mu::ReadError("not as the scene protocol writes it: byte " + std::to_string(offset) + " is " + byteAt(body) +
                      ", written back " + byteAt(written));
}

// Reads `message` from the whole of `body` and checks its form. The stream views the body without
// copying it: the message's arrays borrow those bytes, and the body outlives the message.
template <class Message>
void readWhole(const std::string& body, Message& message) {
  // The aliasing constructor with an empty owner gives a pointer that frees nothing, so `body`
  // keeps its ownership. `body` must stay alive and unmodified while `message` is in use.
  mu::MemoryStream in(std::shared_ptr<const char>(std::shared_ptr<const char>(), body.data()), body.size());
  message.deserialize(in);
  // Tested before the comparison so that left-over bytes are reported by their count; the
  // comparison would fail as well, but name just an offset.
  if (in.remaining() != 0) throw mu::ReadError(std::to_string(in.remaining()) + " bytes after the message");
  requireWriterForm(body, message);
}

json header(const ms::Message& message) {
  return {{"messageId", message.messageId}, {"sessionId", message.sessionId}, {"timestamp", message.timestamp}};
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

template <class T>
T loaded(const char* bytes) {
  // memcpy instead of a cast, because a payload address need not be aligned for T. Nothing here
  // checks the length: the caller must have made sure of sizeof(T) bytes, as `propertyValue` does.
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// A material property's payload read by its type; throws when the payload does not fit the type.
json propertyValue(const ms::MaterialProperty& property) {
  using Type = ms::MaterialProperty::Type;
  const char* bytes = property.payload.cdata();
  const size_t size = property.payload.size();
  // Called before each typed read, since `loaded` would otherwise run past a short payload. Number
  // sizes must match exactly: a Float with 8 bytes is refused just like one with 2.
  const auto require = [&](bool fits, const char* what) {
    if (!fits) throw mu::ReadError("material property \"" + property.name + "\" of type " + std::to_string(property.type) +
                                   " with " + std::to_string(size) + " bytes: the type takes " + what);
  };
  switch (static_cast<Type>(property.type)) {
    case Type::Int: require(size == 4, "4"); return loaded<int32_t>(bytes);
    case Type::Float: require(size == 4, "4"); return loaded<float>(bytes);
    case Type::Vector:
      require(size == 16, "16");
      return {loaded<float>(bytes), loaded<float>(bytes + 4), loaded<float>(bytes + 8), loaded<float>(bytes + 12)};
    case Type::String:
      // The size test must come first: with an empty payload, size - 1 would wrap round to a huge
      // index. The 3 bytes 'a', 'b', 0 give "ab".
      require(size > 0 && bytes[size - 1] == 0, "text and a closing zero byte");
      return std::string(bytes, size - 1);
    default: return hexBytes(bytes, size);
  }
}

// The result has no name or id; `assets` merges it into the entry that holds them. One property
// with an ill-fitting payload throws out of here and so refuses the whole set message.
json material(const ms::Material& material) {
  json properties = json::array();
  for (const ms::MaterialProperty& property : material.properties)
    properties.push_back({{"name", property.name}, {"type", property.type}, {"value", propertyValue(property)}});
  json toggles = json::array();
  for (const ms::MaterialToggle& toggle : material.toggles) toggles.push_back({{"name", toggle.name}, {"value", toggle.value}});
  return {{"index", material.index}, {"label", material.label}, {"properties", properties}, {"toggles", toggles}};
}

json assets(const std::vector<std::shared_ptr<ms::Asset>>& list) {
  json described = json::array();
  for (const auto& asset : list) {
    json entry = {{"kind", assetKind(asset->getAssetType())}, {"name", asset->name}, {"id", asset->id}};
    if (const auto* found = dynamic_cast<const ms::Material*>(asset.get())) entry.update(material(*found));
    described.push_back(std::move(entry));
  }
  return described;
}

// What a transform part carries, as its flags say.
void addTransformPart(const ms::Transform& transform, json& entry) {
  const uint32_t flags = transform.dataFlags;
  // The unchanged mark wins over the other bits: with it set, a position flag beside it adds
  // nothing.
  if (flags & ms::Transform::kUnchanged) return;
  const auto& [px, py, pz] = transform.position;
  const auto& [rx, ry, rz, rw] = transform.rotation;
  const auto& [sx, sy, sz] = transform.scale;
  // A key is absent, not null, when its flag is clear, so a test can tell a part that was not sent
  // from a value of zero.
  if (flags & ms::Transform::kHasPosition) entry["position"] = {px, py, pz};
  if (flags & ms::Transform::kHasRotation) entry["rotation"] = {rx, ry, rz, rw};
  if (flags & ms::Transform::kHasScale) entry["scale"] = {sx, sy, sz};
  if (flags & ms::Transform::kHasVisibility) entry["visibility"] = transform.visibility;
  if (flags & ms::Transform::kHasReferencePath) entry["referencePath"] = transform.referencePath;
}

json flatValues(const mu::AlignedArray<mu::float3>& vectors) {
  json values = json::array();
  // The three numbers are appended one by one and not as an inner array: vectors (1, 2, 3) and (4,
  // 5, 6) give [1, 2, 3, 4, 5, 6].
  for (const auto& [x, y, z] : vectors) values.insert(values.end(), {x, y, z});
  return values;
}

json entities(const std::vector<ms::EntityPtr>& list, bool meshArrays) {
  json described = json::array();
  for (const ms::EntityPtr& entity : list) {
    json entry = {{"kind", entityKind(entity->getType())}, {"path", entity->path}, {"id", entity->id}};
    // The two casts are tested independently, so an object that is both a transform and a mesh
    // gets the keys of both, and a mesh's counts are written even when its transform part is
    // marked unchanged.
    if (const auto* transform = dynamic_cast<const ms::Transform*>(entity.get())) addTransformPart(*transform, entry);
    if (const auto* mesh = dynamic_cast<const ms::Mesh*>(entity.get())) {
      entry["points"] = mesh->points.size();
      entry["indices"] = mesh->indices.size();
      if (meshArrays) {
        entry["positions"] = flatValues(mesh->points);
        entry["normals"] = flatValues(mesh->normals);
      }
    }
    described.push_back(std::move(entry));
  }
  return described;
}

json instanceInfos(const std::vector<std::shared_ptr<ms::InstanceInfo>>& list) {
  json described = json::array();
  for (const auto& info : list) {
    json matrices = json::array();
    for (size_t i = 0; i < info->matrices.size(); ++i) matrices.push_back(info->matrices.cdata()[i]);
    described.push_back({{"path", info->path}, {"parentPath", info->parentPath}, {"matrices", matrices}});
  }
  return described;
}

json propertyInfos(const std::vector<std::shared_ptr<ms::PropertyInfo>>& list) {
  json described = json::array();
  for (const auto& info : list) {
    const char* bytes = reinterpret_cast<const char*>(info->value.cdata());
    const size_t size = info->value.size();
    // The text is built from pointer and size, so it needs no closing zero and keeps any zeros
    // inside.
    described.push_back({{"name", info->name},
                         {"sourceKind", info->source_kind},
                         {"type", info->type},
                         {"value", info->type == ms::PropertyInfo::kStringType ? json(std::string(bytes, size))
                                                                                 : json(hexBytes(bytes, size))}});
  }
  return described;
}

// Holds content rules that a correctly written fence can still break, so it runs after `readWhole`
// has filled the message.
void requireAllowedFence(const ms::FenceMessage& fence) {
  if (fence.type != ms::FenceMessage::kBegin && fence.type != ms::FenceMessage::kEnd)
    throw mu::ReadError("fence of type " + std::to_string(fence.type) + ": 1 (begin) or 2 (end) only");
  if (fence.type == ms::FenceMessage::kEnd && (!fence.tag.empty() || !fence.sceneName.empty() || fence.flag))
    throw mu::ReadError("an end fence with a tag, a scene name or the flag: only begin fences carry them");
}

}  // namespace

json readFenceRecord(const std::string& body) {
  ms::FenceMessage fence;
  readWhole(body, fence);
  requireAllowedFence(fence);
  json record = header(fence);
  record.update({{"type", fence.type}, {"tag", fence.tag}, {"sceneName", fence.sceneName}, {"flag", fence.flag}});
  return record;
}

json readSetRecord(const std::string& body, bool meshArrays) {
  ms::SetMessage set;
  readWhole(body, set);
  // `scene` refers into `set`, whose arrays borrow from `body`; what the record needs is copied
  // into the JSON before either goes away.
  const ms::Scene& scene = *set.scene;
  json record = header(set);
  record["settings"] = {{"coordinateSystem", scene.settings.coordinateSystem}, {"scaleFactor", scene.settings.scaleFactor}};
  record["assets"] = assets(scene.assets);
  record["entities"] = entities(scene.entities, meshArrays);
  record["extraEntities"] = entities(scene.extraEntities, meshArrays);
  record["instanceInfos"] = instanceInfos(scene.instanceInfos);
  record["propertyInfos"] = propertyInfos(scene.propertyInfos);
  record["constraints"] = scene.constraints.size();
  return record;
}

json readDeleteRecord(const std::string& body) {
  ms::DeleteMessage deletion;
  readWhole(body, deletion);
  json record = header(deletion);
  // Set up as an array first, so that a message without entities gives [] and not a missing key.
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
  if (query.type != ms::QueryMessage::kRenderState)
    throw mu::ReadError("query of type " + std::to_string(query.type) + ": only the render state (6) is answered");
  json record = header(query);
  record["type"] = query.type;
  return record;
}

}  // namespace zv::sim
