// The light records the light sync builds and sends, in the two wire forms the session chooses
// between by its `lightsAsJson` flag:
//   XML (ZvLightXML, ZvLightGroupXML): elements appended to the one lights text of message 6;
//   JSON (ZvLightJSON, ZvLightGroupJSON): a light entity or a group entry on the connector,
//   sent by message 14.
//
// A light's XML element is one run of text, no spaces or line breaks:
//   <LightSource><UpdateMode>0</UpdateMode><LightId>0123456789ABCDEF</LightId>
//   <ParentGroupId>0</ParentGroupId><LightName>Key &amp; fill</LightName>
//   <Transform>0,1,0,0.0,0,0,1,0.0,-1,-0,-0,0.0,0,0,0,1.0</Transform><type>3</type>
//   <SizeX>200</SizeX><SizeY>100</SizeY><Brightness>300</Brightness></LightSource>
// Real numbers are printf's "%g" (six significant digits, shortest form, a point as separator)
// whatever locale the host has set; names are XML character data (&, < and > escaped).
//
// No clash with the connector's own classes, so the records sit in Zv beside them.
//
// Thread: whoever owns the session (the host's main thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace Zv {

struct SyncSession;

// The renderer's light record. `transform` holds the placed object's global matrix in
// centimetres: offset x, y, z, then the axes X, Y, Z, each x, y, z.
class ZvLight {
 public:
  explicit ZvLight(int32_t groupId) : groupId(groupId) {}
  ZvLight(const ZvLight&) = delete;
  ZvLight& operator=(const ZvLight&) = delete;
  virtual ~ZvLight() = default;

  // Records the light type in the statistics, then appends the XML element to `xml` (XML form)
  // or creates the light's entity on the session's connector (JSON form, `xml` untouched).
  // Precondition for the JSON form: the session has a connector.
  virtual void write(std::u16string& xml, SyncSession& session) const = 0;

  int32_t groupId;
  int32_t lightType = 0;  // 0, 1 or 3; only type 3 carries sizes
  double sizeX = 0;
  double sizeY = 0;
  double brightness = 0;
  std::array<double, 12> transform{};
  std::u16string lightId;    // the placed object's cacheStableKey (its GUID outside caches), 16 hex digits
  std::u16string lightName;  // the source light's name
  std::u16string lightPath;  // "Lights/" + lightId
  std::array<float, 3> color{1.0f, 1.0f, 1.0f};
};

class ZvLightXML final : public ZvLight {
 public:
  using ZvLight::ZvLight;
  void write(std::u16string& xml, SyncSession& session) const override;
};

class ZvLightJSON final : public ZvLight {
 public:
  using ZvLight::ZvLight;
  // The entity key is lightId followed by groupId; also counts "light_number".
  void write(std::u16string& xml, SyncSession& session) const override;
};

// A group of lights; parentGroupId -1 means no parent.
class ZvLightGroup {
 public:
  ZvLightGroup(int32_t groupId, int32_t parentGroupId, std::u16string groupName)
      : groupId(groupId), parentGroupId(parentGroupId), groupName(std::move(groupName)) {}
  ZvLightGroup(const ZvLightGroup&) = delete;
  ZvLightGroup& operator=(const ZvLightGroup&) = delete;
  virtual ~ZvLightGroup() = default;

  // Appends the group's XML element (XML form) or sets the connector's group entry (JSON form,
  // which carries no parent).
  virtual void write(std::u16string& xml, SyncSession& session) const = 0;

  int32_t groupId;
  int32_t parentGroupId;
  std::u16string groupName;
};

class ZvLightGroupXML final : public ZvLightGroup {
 public:
  using ZvLightGroup::ZvLightGroup;
  void write(std::u16string& xml, SyncSession& session) const override;
};

class ZvLightGroupJSON final : public ZvLightGroup {
 public:
  using ZvLightGroup::ZvLightGroup;
  void write(std::u16string& xml, SyncSession& session) const override;
};

// The transform as the renderer's sixteen numbers, row by row: each vector in the host's
// (z, x, y) order and the third axis negated:
//   X.z X.x X.y 0 | Y.z Y.x Y.y 0 | -Z.z -Z.x -Z.y 0 | O.z O.x O.y 1
std::array<double, 16> rendererTransform(const ZvLight& light);

// Appends `value` as printf's "%g" does in the classic locale (1, 0.25, 1.23457e+06, -0).
void appendLightNumber(std::u16string& xml, double value);

}  // namespace Zv
