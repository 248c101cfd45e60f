// Which texture tags apply to each polygon object, and the materials they bring into the walk's
// material set. A polygon object's list runs: the unrestricted tags inherited by the walked
// object, those inherited by the polygon object itself, its own tags, then the tags of the
// generator whose cache holds it. Later entries take precedence when meshes are grouped.
#pragma once

#include <unordered_map>

#include "conversion/document_walk.h"
#include "conversion/texture_key.h"

namespace Zv {

// Appends the unrestricted texture tags of `object`'s ancestors (through parents, and from a
// cache root through its generator), outermost first, and enters the key of every tag of `list`
// into `materialSet`.
void collectInheritedTextureTags(const SyncSession& session, MaterialSet& materialSet, const cinema::HostObject& object,
                                 TextureTagList& list);

// Builds the tag list of every polygon object of `polygonList` and enters their materials. A
// tag without a material raises the owner's dirty state, so the next model sync looks at the
// owner again. False only when memory runs out.
bool collectObjectMaterials(const SyncSession& session, cinema::HostObject& owner, const ObjectList& polygonList,
                            MaterialSet& materialSet,
                            std::unordered_map<const cinema::HostObject*, TextureTagList>& textureTagsByObject);

// The group name of the polygons `tag` covers: its material's stored key, else the owner's name.
std::u16string materialGroupName(const cinema::HostObject& owner, const cinema::TextureTag& tag);

// A texture tag is restricted when it names a polygon selection.
bool isRestricted(const cinema::TextureTag& tag);

}  // namespace Zv
