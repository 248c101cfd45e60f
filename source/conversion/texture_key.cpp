/*
 * Builds the key that ties a texture tag to its exported material, and decides when two keys are
 * the same. The key string lives in the material itself: it is read back when present, otherwise
 * made from the name and stored.
 */
#include "conversion/texture_key.h"

#include <bit>
#include <cstdlib>
#include <functional>

#include "conversion/units.h"
#include "host_text.h"
#include "session/sync_session.h"

namespace Zv {

namespace {

// Within 7 units in the last place: the bit patterns, read as signed integers, differ by less
// than 8.
bool nearlyEqual(float a, float b) {
  // Widened to 64 bits because opposite signs can overflow 32: 1.0f and -1.0f lie 2147483648
  // apart, one more than int32_t holds.
  const int64_t difference = int64_t{std::bit_cast<int32_t>(a)} - int64_t{std::bit_cast<int32_t>(b)};
  return std::llabs(difference) < 8;
}

float placementValue(const std::map<int32_t, cinema::GeData>& container, int32_t id) {
  const auto found = container.find(id);
  return clampToFloat(found == container.end() ? 0.0 : found->second.GetFloat());
}

}  // namespace

bool TextureKey::operator==(const TextureKey& other) const {
  // A key without a material equals nothing, not even itself.
  if (!material || !other.material || !material->compare(*other.material)) return false;
  for (size_t i = 0; i < placement.size(); ++i) {
    if (!nearlyEqual(placement[i], other.placement[i])) return false;
  }
  return true;
}

size_t TextureKeyHash::operator()(const TextureKey& key) const { return std::hash<const void*>{}(key.material); }

std::optional<cinema::String> storedKeyString(const cinema::HostMaterial& material) {
  std::optional<std::string> bytes = material.uniqueData(pluginId);
  if (!bytes) return std::nullopt;
  // The empty test must come first, as back() on an empty string is undefined.
  if (!bytes->empty() && bytes->back() == '\0') bytes->pop_back();
  return cinema::String(*bytes);
}

bool textureKeyFromTag(const SyncSession& session, const cinema::TextureTag& tag, TextureKey& key) {
  cinema::HostMaterial* material = tag.material();
  if (!material) return false;
  key.material = material;
  key.materialName = material->name();
  // A stored string wins over the current name, so renaming a material keeps its key.
  if (const auto stored = storedKeyString(*material)) {
    key.keyString = *stored;
  } else {
    key.keyString = session.makeMaterialName(key.materialName);
    material->setUniqueData(pluginId, toUtf8String(key.keyString));
  }
  // Without a container the key keeps the placement it came with.
  if (const auto* container = tag.container()) {
    key.placement = {placementValue(*container, cinema::textureOffsetU), placementValue(*container, cinema::textureOffsetV),
                     placementValue(*container, cinema::textureTilesU), placementValue(*container, cinema::textureTilesV)};
  }
  return true;
}

}  // namespace Zv
