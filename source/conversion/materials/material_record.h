// The material record: one renderer-neutral description per material key (colours, factors, UV
// settings, texture slots), filled by a converter per material family and sent to the connector
// in one of two forms, fixed when the record is made by the session's material version:
//   V1 (ZvMaterialV1): one XML text handed to setMaterialXml;
//   V2 (ZvMaterialV2): typed properties on a connector material, then each slot's own.
//
// The record types sit in Zv::conversion because the connector already defines Zv::ZvMaterial
// (its property-bag material) and both are linked into one module. The export entry points take
// the session and the material set and stay in Zv.
//
// Thread: whoever owns the session (the main thread, or an export pass's worker).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/materials/texture_slots.h"
#include "conversion/texture_key.h"
#include "sync_connector.h"

namespace Zv {

struct SyncSession;

namespace conversion {

struct TextureChannel;

// The record with the defaults every converter starts from. Sending it sends nothing: only the
// V1 and V2 forms reach the connector.
class ZvMaterial {
 public:
  ZvMaterial() = default;
  ZvMaterial(const ZvMaterial&) = delete;
  ZvMaterial& operator=(const ZvMaterial&) = delete;
  virtual ~ZvMaterial() = default;

  // Precondition: `connector` is not null.
  virtual void send(SyncConnector* connector) const;
  // A new, unowned, empty slot of `slot` for this record's form, its materialName a copy of
  // keyName; null for an id the form has no class for (every id on the base record, ids outside
  // 0 to 9 on V1 and V2).
  virtual std::unique_ptr<ZvTexture> createTexture(TextureSlotId slot) const;
  // Destroys every slot; converters call it first, so a re-run rebuilds the list.
  void clearTextures() { textures.clear(); }
  // A slot of `slot` for the channel, given its file by the channel strategies and appended to
  // textures, also when no image was found; dropped when nothing is linked and the channel is not
  // map-only. The converters' one way to add a slot.
  void addChannelTexture(SyncSession& session, TextureSlotId slot, const TextureChannel& channel);

  std::u16string keyName = u"Default material";  // the connector's key ("/" becomes "@" there)
  std::u16string displayName = u"Default material";
  int32_t materialType = 0;                    // the renderer's material kind (0, 1, 3 or 6)
  std::u16string diffuseColor = u"#FFFFFF";    // colour texts: "#RRGGBB", upper-case hex
  std::u16string emissiveColor = u"#FFFFFF";
  float opacity = 1.0f;
  float emissiveStrength = 0.0f;
  float roughness = 0.4f;
  float aoIntensity = 0.0f;
  float bumpStrength = 0.1f;
  float metallic = 0.0f;
  float specular = 0.3f;
  float ior = 1.52f;
  float uTiling = 1.0f;
  float vTiling = 1.0f;
  float xMove = 0.0f;
  float yMove = 0.0f;
  bool emissiveOn = false;
  bool globalUv = true;
  bool uvRepair = false;
  std::vector<std::unique_ptr<ZvTexture>> textures;  // in the order the converter read the channels
};

// Sends writeMaterialXml's text under keyName.
class ZvMaterialV1 final : public ZvMaterial {
 public:
  void send(SyncConnector* connector) const override;
  std::unique_ptr<ZvTexture> createTexture(TextureSlotId slot) const override;
};

// Empties the connector material keyName (creating it when missing), sets its type and the
// record's properties, then sends every slot in list order.
class ZvMaterialV2 final : public ZvMaterial {
 public:
  void send(SyncConnector* connector) const override;
  std::unique_ptr<ZvTexture> createTexture(TextureSlotId slot) const override;
};

// What the dispatcher hands a converter with the record: the set entry being exported, and the
// session the export runs on (its cache folder and statistics).
struct ConverterContext {
  const TextureKey* source = nullptr;
  SyncSession* session = nullptr;
};

// Appends `text` with &, < and > escaped, so names, colours and paths cannot break the V1 XML.
void appendXmlText(std::u16string& xml, std::u16string_view text);

// The V1 XML's element lines, for the record and its slots: "<tag>" content "</tag>" and a line
// feed; texts escaped, numbers as printf's "%g" (six significant digits, shortest form) of the
// value widened to double, in every locale.
void appendTextElement(std::u16string& xml, std::u16string_view tag, std::u16string_view text);
void appendNumberElement(std::u16string& xml, std::u16string_view tag, float value);

// Appends the record's V1 XML, its slots' elements included: one element per line, numbers as
// printf's "%g" (six significant digits, shortest form) in every locale.
std::u16string& writeMaterialXml(std::u16string& xml, const ZvMaterial& record);

// The converters' common start: empties the slots; false when the context's key has no host
// material (the names stay), else copies the key's material name into displayName and its key
// string into keyName.
bool prepareMaterialRecord(ZvMaterial& record, const ConverterContext& context);

// Appends `text` to the session's "dccmaterial_type" list, once per converted material.
void recordMaterialType(SyncSession& session, std::string_view text);

}  // namespace conversion

// Rebuilds session.materialMap from `materials`: empties it, then makes or reuses one record per
// distinct key string and converts every entry into it, showing "Export Material: <name>" in the
// status bar. The record's form follows session.materialVersion (0: V1, 1: V2); any other
// version returns false at once, keeping the records made so far. True otherwise, an empty set
// included. Takes the session by reference so an export pass can run it on its own session.
bool exportMaterials(SyncSession& session, const MaterialSet& materials);

// exportMaterials, then send of every record of session.materialMap; false (and nothing sent)
// when exportMaterials fails. Precondition: the session has a connector.
bool sendMaterials(SyncSession& session, const MaterialSet& materials);

}  // namespace Zv
