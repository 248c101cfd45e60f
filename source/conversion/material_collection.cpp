/*
 * Builds the ordered texture tag list of each polygon object and enters the matching texture keys
 * into the material set. collectObjectMaterials gathers the owner's inherited tags once, copies
 * them to the front of each list, then adds what the polygon object inherits and what it carries
 * itself. The lists hold plain pointers to tags the host objects own, so they are good only while
 * those objects keep their tags.
 */
#include "conversion/material_collection.h"

#include <new>

#include "diagnostic_output.h"
#include "host_text.h"

namespace Zv {

using cinema::HostObject;
using cinema::TextureTag;

bool isRestricted(const TextureTag& tag) { return tag.restriction().GetCStringLen() > 0; }

namespace {

// The parent comes first; the generator is asked only where there is no parent. Null from both
// ends the climb.
const HostObject* ancestorOf(const HostObject& object) {
  return object.parent() ? object.parent() : object.cacheParent();
}

void appendTextureTags(const HostObject& object, bool unrestrictedOnly, TextureTagList& list) {
  for (const auto& tag : object.tags()) {
    const auto* texture = dynamic_cast<const TextureTag*>(tag.get());
    if (texture && !(unrestrictedOnly && isRestricted(*texture))) list.push_back(texture);
  }
}

void enterKey(const SyncSession& session, MaterialSet& materialSet, const TextureTag& tag) {
  TextureKey key;
  if (textureKeyFromTag(session, tag, key)) materialSet.insert(std::move(key));  // kept when an equal one is in
}

}  // namespace

void collectInheritedTextureTags(const SyncSession& session, MaterialSet& materialSet, const HostObject& object,
                                 TextureTagList& list) {
  try {
    std::vector<const HostObject*> ancestors;
    for (const HostObject* up = ancestorOf(object); up; up = ancestorOf(*up)) ancestors.push_back(up);
    // The climb stores the nearest ancestor first, so it is read backwards: for an object in B in
    // A, A's tags go in before B's and B's take precedence.
    for (auto outer = ancestors.rbegin(); outer != ancestors.rend(); ++outer) appendTextureTags(**outer, true, list);
    // Runs over the whole list, including tags the caller had put in before; a key that is already
    // in the set stays as it is.
    for (const TextureTag* tag : list) enterKey(session, materialSet, *tag);
  } catch (const std::bad_alloc&) {
    cinema::printDiagnostic(cinema::String("collectInheritedTextureTags: out of memory"));
  }
}

bool collectObjectMaterials(const SyncSession& session, HostObject& owner, const ObjectList& polygonList,
                            MaterialSet& materialSet,
                            std::unordered_map<const HostObject*, TextureTagList>& textureTagsByObject) {
  try {
    TextureTagList inherited;
    collectInheritedTextureTags(session, materialSet, owner, inherited);
    for (const HostObject* polygonObject : polygonList) {
      TextureTagList& entry = textureTagsByObject[polygonObject];
      entry.insert(entry.end(), inherited.begin(), inherited.end());
      collectInheritedTextureTags(session, materialSet, *polygonObject, entry);
      TextureTagList own;
      appendTextureTags(*polygonObject, false, own);
      // The generator's unrestricted tags may already be in the entry as inherited ones. Here they
      // come again with its restricted ones, at the end, where they take precedence.
      if (polygonObject->cacheParent()) appendTextureTags(*polygonObject->cacheParent(), false, own);
      entry.insert(entry.end(), own.begin(), own.end());
      for (const TextureTag* tag : own) {
        // Inherited tags without a material do not get here and leave the owner's dirty state
        // alone.
        if (!tag->material()) owner.raiseDirty(cinema::dirtyData);
        enterKey(session, materialSet, *tag);
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::u16string materialGroupName(const HostObject& owner, const TextureTag& tag) {
  if (const cinema::HostMaterial* material = tag.material()) {
    if (const auto key = storedKeyString(*material)) return toWide(*key);
  }
  return toWide(owner.name());
}

}  // namespace Zv
