// TextureKey: one material as a texture tag places it. The document walk gathers one key per
// material and placement (offset and tiling) into its material set; the material export
// converts the set, and mesh groups are named after the keys' key strings so every mesh finds
// its material in the renderer.
//
// Two keys are equal when their materials compare equal and each placement value lies within
// 7 units in the last place of the other's. The hash covers only the material, the one thing
// equality compares exactly, so equal keys always hash alike.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <unordered_set>

#include "host_material.h"
#include "host_string.h"
#include "host_tags.h"

namespace Zv {

struct SyncSession;

// The application id under which the plug-in keeps its data in documents and materials.
inline constexpr int32_t pluginId = 1055557;

struct TextureKey {
  cinema::HostMaterial* material = nullptr;
  cinema::String materialName;
  cinema::String keyString;
  std::array<float, 4> placement{0, 0, 1, 1};  // offset u, v; tiling u, v

  bool operator==(const TextureKey& other) const;
};

struct TextureKeyHash {
  size_t operator()(const TextureKey& key) const;
};

using MaterialSet = std::unordered_set<TextureKey, TextureKeyHash>;

// Fills `key` from a texture tag; false when the tag has no material. A material without a
// stored key gets one now (session.makeMaterialName of its name), stored in the material.
bool textureKeyFromTag(const SyncSession& session, const cinema::TextureTag& tag, TextureKey& key);

// The key string stored in `material`, if any (UTF-8, a trailing NUL dropped).
std::optional<cinema::String> storedKeyString(const cinema::HostMaterial& material);

}  // namespace Zv
