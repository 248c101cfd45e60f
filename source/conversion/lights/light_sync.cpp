#include "conversion/lights/light_sync.h"

#include <array>
#include <cassert>
#include <deque>
#include <new>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "conversion/document_walk.h"
#include "conversion/object_ids.h"
#include "conversion/ordered_map.h"
#include "conversion/units.h"
#include "diagnostic_output.h"
#include "host_text.h"
#include "session/renderer_version.h"
#include "session/session_statistics.h"
#include "session/sync_session.h"
#include "util/string_utils.h"
#include "sync_connector.h"

namespace Zv {

using cinema::HostObject;

namespace {

constexpr int32_t kRootGroup = 0;
constexpr int32_t kFirstGroup = 10000;
// A tag whose parameter 1151 sets the brightness of the host light that carries it.
constexpr int32_t kPowerTag = 1029526;
constexpr int32_t kPowerTagBrightness = 1151;

// Where one family keeps the parameters a record reads. `typeValues` are the host values of its
// type parameter that give the renderer types 0, 1 and 3.
struct LightFamily {
  int32_t objectType;
  int32_t typeParameter;
  std::array<int32_t, 3> typeValues;
  int32_t sizeXParameter;
  int32_t sizeYParameter;
  int32_t colourParameter;
};

constexpr LightFamily kFamilies[] = {
    {cinema::objectLight, 90002, {0, 1, 8}, 100010, 100011, 90000},
    {objectCoronaLight, 6010, {2, 1, 0}, 6032, 6033, 6111},
    {objectRedshiftLight, 10000, {1, 2, 3}, 11016, 11017, 11000},
};

const LightFamily* familyOf(const HostObject& object) {
  for (const LightFamily& family : kFamilies) {
    if (object.isOfType(family.objectType)) return &family;
  }
  return nullptr;
}

bool isLight(const HostObject& object) { return familyOf(object) != nullptr; }

int32_t rendererLightType(const LightFamily& family, int32_t hostValue) {
  constexpr int32_t kRendererTypes[] = {0, 1, 3};
  for (size_t i = 0; i < family.typeValues.size(); ++i) {
    if (family.typeValues[i] == hostValue) return kRendererTypes[i];
  }
  return 0;
}

double brightnessOf(const HostObject& light) {
  switch (light.type()) {
    case cinema::objectLight:
      if (const cinema::HostTag* tag = light.findTag(kPowerTag)) return tag->parameter(kPowerTagBrightness).GetFloat() * 3;
      return light.parameter(90001).GetFloat() * 300;
    case objectCoronaLight: return light.parameter(6127).GetFloat();
    default: return 300;  // Redshift lights: the renderer's fixed intensity, whatever their settings
  }
}

// Type, sizes, brightness and colour from `source`. Every family's sizes are read as floats, so
// a fractional host area size is not cut to a whole number. The colour of a host light with a
// power tag is its colour parameter too: the tag changes the brightness, not the colour.
void readParameters(ZvLight& light, const HostObject& source, double sizeScale) {
  const LightFamily* family = familyOf(source);
  if (!family) return;
  light.lightType = rendererLightType(*family, source.parameter(family->typeParameter).GetInt32());
  if (light.lightType == 3) {
    light.sizeX = source.parameter(family->sizeXParameter).GetFloat() * sizeScale;
    light.sizeY = source.parameter(family->sizeYParameter).GetFloat() * sizeScale;
  }
  light.brightness = brightnessOf(source);
  const cinema::Vec3 colour = source.parameter(family->colourParameter).GetVector();
  light.color = {clampToFloat(colour.x * 255), clampToFloat(colour.y * 255), clampToFloat(colour.z * 255)};
}

HostObject* linkedObject(const HostObject& instance) {
  return dynamic_cast<HostObject*>(instance.parameter(cinema::instanceLink).GetLink().target);
}

bool isLightOrLinksToOne(const HostObject& object) {
  if (isLight(object)) return true;
  const HostObject* target = object.isOfType(cinema::objectInstance) ? linkedObject(object) : nullptr;
  return target && isLight(*target);
}

// What one walk gathers: the lights found directly, in walk order, and the grouping map: a
// light → the instances linking to it, a cloner → the lights of its cache.
struct LightWalk {
  ObjectList directLights;
  OrderedMap<HostObject*, ObjectList> groups;
};

// A cloner's lights of all three families, family by family. Its own children are control
// objects and stay out; they are the originals of what the cache holds.
void collectClonerLights(HostObject& cloner, ObjectList& lights) {
  for (const LightFamily& family : kFamilies) collectPolygonObjects(cloner, family.objectType, lights, {}, false);
}

void visitObject(const SyncSession& session, LightWalk& walk, HostObject& object) {
  if (!isObjectVisible(*session.document, object) || !isObjectEnabled(object)) return;
  if (isLight(object)) {
    walk.directLights.push_back(&object);
  } else if (object.isOfType(cinema::objectInstance)) {
    // An instance of an instance is not followed.
    HostObject* target = linkedObject(object);
    if (target && isLight(*target)) walk.groups[target].push_back(&object);
  } else if (object.isOfType(cinema::objectCloner)) {
    bool holdsLights = false;
    for (const HostObject* child = object.firstChild(); child && !holdsLights; child = child->next()) {
      holdsLights = isLightOrLinksToOne(*child);
    }
    if (holdsLights) collectClonerLights(object, walk.groups[&object]);
  }
}

// Breadth first by sibling chains: each chain head taken from the queue is walked along its
// siblings, and the first child of every object on it queues up as a new chain head.
void walkDocument(const SyncSession& session, LightWalk& walk) {
  std::deque<HostObject*> chains;
  if (HostObject* first = session.document->firstObject()) chains.push_back(first);
  while (!chains.empty()) {
    HostObject* head = chains.front();
    chains.pop_front();
    for (HostObject* object = head; object; object = object->next()) {
      visitObject(session, walk, *object);
      if (HostObject* child = object->firstChild()) chains.push_back(child);
    }
  }
}

// One group per key of the grouping map, numbered from 10000 in the map's order (first met
// first). A light that instances link to goes out in its group even when it is itself hidden.
void makeGroups(SyncSession& session, LightWalk& walk) {
  int32_t groupId = kFirstGroup;
  for (auto& [key, members] : walk.groups) {
    makeLightGroup(session, groupId, kRootGroup, toWide(key->name()));
    if (key->isOfType(cinema::objectCloner)) {
      for (const HostObject* child = key->firstChild(); child; child = child->next()) {
        if (isLight(*child)) std::erase(walk.directLights, child);
      }
      for (const HostObject* light : members) makeLight(session, groupId, *light, *light);
    } else {
      std::erase(walk.directLights, key);
      makeLight(session, groupId, *key, *key);
      for (const HostObject* instance : members) makeLight(session, groupId, *instance, *key);
    }
    ++groupId;
  }
}

// The diagnostic names this unit's file and line, without the build's folders.
void reportOutOfMemory(std::source_location where = std::source_location::current()) {
  std::string_view file = where.file_name();
  file.remove_prefix(file.find_last_of('/') + 1);  // npos + 1 keeps the whole name
  cinema::printDiagnostic(
      cinema::String(std::string(file) + ":" + std::to_string(where.line()) + ": out of memory, no lights sent"));
}

}  // namespace

int32_t syncLights(SyncSession& session) {
  assert(session.document && session.connector && "the light sync needs an open session");
  try {
    const int32_t rootParent = session.rendererVersionNumber >= firstJsonLightsVersion ? 0 : -1;
    makeLightGroup(session, kRootGroup, rootParent, filenameToWide(session.document->GetDocumentName()));
    LightWalk walk;
    walkDocument(session, walk);
    makeGroups(session, walk);
    for (const HostObject* light : walk.directLights) makeLight(session, kRootGroup, *light, *light);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
    session.lights.clear();  // nothing half-built waits for the next call
    session.lightGroups.clear();
    return 0;
  }
  const auto sent = static_cast<int32_t>(session.lights.size());
  sendLights(session);
  return sent;
}

std::shared_ptr<ZvLight> makeLight(SyncSession& session, int32_t groupId, const HostObject& placed,
                                   const HostObject& source) {
  std::shared_ptr<ZvLight> light;
  if (session.lightsAsJson) {
    light = std::make_shared<ZvLightJSON>(groupId);
  } else {
    light = std::make_shared<ZvLightXML>(groupId);
  }
  const double unit = unitScaleToCentimeters(session.document);
  const cinema::HostMatrix m = scaleMatrix(placed.globalMatrix(), unit);
  light->transform = {m.off.x, m.off.y, m.off.z, m.x.x, m.x.y, m.x.z, m.y.x, m.y.y, m.y.z, m.z.x, m.z.y, m.z.z};
  // Copies a cloner made repeat their original's GUID, and get new addresses whenever it rebuilds
  // its cache: their place in the cache keeps them apart and their ids the same from sync to sync.
  light->lightId = toHex16(cacheStableKey(placed));
  light->lightName = toWide(source.name());
  light->lightPath = u"Lights/" + light->lightId;
  const bool rendererSizes = session.rendererVersionNumber >= firstJsonLightsVersion;
  readParameters(*light, source, rendererSizes ? unit * 10 : 1.0);
  session.lights.push_back(light);
  return light;
}

std::shared_ptr<ZvLightGroup> makeLightGroup(SyncSession& session, int32_t groupId, int32_t parentGroupId,
                                             const std::u16string& name) {
  auto [slot, inserted] = session.lightGroups.try_emplace(groupId);
  if (inserted) {
    if (session.lightsAsJson) {
      slot->second = std::make_shared<ZvLightGroupJSON>(groupId, parentGroupId, name);
    } else {
      slot->second = std::make_shared<ZvLightGroupXML>(groupId, parentGroupId, name);
    }
  }
  return slot->second;
}

void sendLights(SyncSession& session) {
  SyncConnector* connector = session.connector;
  assert(connector && "sending lights needs an open connector");
  clearLightEntities(connector);
  clearLightGroups(connector);
  std::u16string xml = u"<Root>";
  for (const auto& [id, group] : session.lightGroups) group->write(xml, session);
  for (const auto& light : session.lights) light->write(xml, session);
  if (session.lightsAsJson) {
    sendLightsJson(connector);
  } else {
    xml += u"</Root>";
    sendLightsXml(connector, session.documentPath.c_str(), xml.c_str());
  }
  session.lights.clear();
  session.lightGroups.clear();
}

void recordLightType(SyncSession& session, int32_t lightType) {
  listStatistic(session, "dcclight_type", std::to_string(lightType));
}

}  // namespace Zv
