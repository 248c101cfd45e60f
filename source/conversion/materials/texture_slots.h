// Texture slots: for one channel of a material record (diffuse, roughness, normal...), the file
// the renderer is to use and how it is placed (tiling, offset, rotation, inversion). A record
// makes its slots through createTexture (material_record.h), which picks the class by slot id
// and by the record's form:
//   V1 classes write the slot as one element of the material's XML, "<DiffuseTexture>" body
//   "</DiffuseTexture>" with no line feed after it, and nothing when the slot has no file;
//   V2 classes send the slot as properties of the connector material "materialName", each named
//   by the slot's suffix ("IsInverted_D", "Local_UV_D", ...), and write the V1 element too where
//   the slot has one that V2 keeps.
//
// Slot ids and names:
//   id  slot      V1 tag              V2 slot name     suffix  V2 writes the V1 element
//   0   diffuse   DiffuseTexture      Diffuse Map      _D      yes
//   1   specular  SpecularTexture     SpecularMap      _S      yes
//   2   roughness RoughnessTexture    Roughness Map    _R      yes
//   3   metallic  MetalTexture        MetallicMap      _M      yes
//   4   normal    BumpTexture         Normal Map One   _N      yes
//   5   ao        (none: unkonw_type) AOMap            _A      no
//   6   emissive  (none: unkonw_type) EmissiveMask     _EM     no
//   7   video     (none: unkonw_type) VideoTexture     (path only)  no
//   8   height    BumpTexture         Height Map       _       no
//   9   opacity   MaskTexture         OpacityMap       _T      yes
//
// Thread: whoever owns the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host_filename.h"
#include "sync_connector.h"

namespace Zv {

struct SyncSession;

// The slots' names as the renderer spells them ("unkonw_type" included): V1 element tags (_v1),
// V2 slot names (_v2) and V2 property suffixes (_s). g_null is the empty name: no element, or no
// suffix (the video slot sends its path only).
namespace texture_t {
inline constexpr char16_t g_null[] = u"";
inline constexpr char16_t g_unknown_v1[] = u"unkonw_type";

inline constexpr char16_t g_diffuse_v1[] = u"DiffuseTexture";
inline constexpr char16_t g_specular_v1[] = u"SpecularTexture";
inline constexpr char16_t g_roughness_v1[] = u"RoughnessTexture";
inline constexpr char16_t g_metallic_v1[] = u"MetalTexture";
inline constexpr char16_t g_normal_v1[] = u"BumpTexture";
inline constexpr char16_t g_height_v1[] = u"BumpTexture";
inline constexpr char16_t g_opacity_v1[] = u"MaskTexture";

inline constexpr char16_t g_diffuse_v2[] = u"Diffuse Map";
inline constexpr char16_t g_specular_v2[] = u"SpecularMap";
inline constexpr char16_t g_roughness_v2[] = u"Roughness Map";
inline constexpr char16_t g_metallic_v2[] = u"MetallicMap";
inline constexpr char16_t g_normal_v2[] = u"Normal Map One";
inline constexpr char16_t g_ao_v2[] = u"AOMap";
inline constexpr char16_t g_emissive_v2[] = u"EmissiveMask";
inline constexpr char16_t g_video_v2[] = u"VideoTexture";
inline constexpr char16_t g_height_v2[] = u"Height Map";
inline constexpr char16_t g_opacity_v2[] = u"OpacityMap";

inline constexpr char16_t g_diffuse_s[] = u"_D";
inline constexpr char16_t g_specular_s[] = u"_S";
inline constexpr char16_t g_roughness_s[] = u"_R";
inline constexpr char16_t g_metallic_s[] = u"_M";
inline constexpr char16_t g_normal_s[] = u"_N";
inline constexpr char16_t g_ao_s[] = u"_A";
inline constexpr char16_t g_emissive_s[] = u"_EM";
inline constexpr char16_t g_height_s[] = u"_";
inline constexpr char16_t g_opacity_s[] = u"_T";
}  // namespace texture_t

namespace conversion {

// A texture slot id: 0 diffuse, 1 specular, 2 roughness, 3 metallic, 4 normal, 5 ao, 6 emissive,
// 7 video, 8 height, 9 opacity.
using TextureSlotId = int32_t;

// One slot, owned by its record. Made empty by createTexture, filled once by a texture export
// strategy (which sets hasImage), then read when the record is sent.
class ZvTexture {
 public:
  // Precondition: `slotName` is one of the texture_t constants (it is kept, not copied).
  ZvTexture(std::u16string materialName, const char16_t* slotName);
  ZvTexture(const ZvTexture&) = delete;
  ZvTexture& operator=(const ZvTexture&) = delete;
  virtual ~ZvTexture() = default;

  // The base form, kept by the V1 classes: recordMapFormat of sourceFile in the global session,
  // when there is one. Neither record form calls it (V1 records write XML), so sending never
  // records "map_format". V2 classes send the slot's properties through `connector` instead.
  virtual void send(SyncConnector* connector) const;

  // The base form appends the element body, one element per line; the slot classes wrap it in
  // their V1 tag, or append nothing (no file, or no V1 element). Returns `xml`.
  virtual std::u16string& writeXml(std::u16string& xml) const;

  std::u16string materialName;  // keyName of the owning record
  cinema::Filename sourceFile;  // the slot's file (its copy in the session's cache folder)
  cinema::Filename derivedFile;  // sourceFile's name without folder
  const char16_t* slotName;      // V1 tag or V2 slot name of the class
  float brightness = 1.0f;
  float uTiling = 1.0f;
  float vTiling = 1.0f;
  float xMove = 0.0f;
  float yMove = 0.0f;
  float uvAngle = 0.0f;
  bool inverted = false;
  bool uvRepair = false;
  bool localUv = false;         // the slot has its own UV transform; UV fields go out only then
  bool useDerivedFile = false;  // V1 names derivedFile instead of sourceFile
  bool hasImage = false;        // without it V2 sends an empty path and V1 writes no element
  // Image adjustments, sent by the V2 diffuse slot only.
  int32_t contrastTex = 0;
  int32_t hueShiftTex = 0;
  int32_t saturationTex = 0;
  int32_t brightnessTex = 0;
};

// A new slot of `slot` on the record `materialName`, or null for an id outside 0 to 9. V1 makes
// the element-less "unkonw_type" slot for ids 5 to 7.
std::unique_ptr<ZvTexture> createTextureV1(TextureSlotId slot, std::u16string materialName);
std::unique_ptr<ZvTexture> createTextureV2(TextureSlotId slot, std::u16string materialName);

// Appends the suffix of `file` (UTF-8, possibly empty) to the session's "map_format" list; a
// value of another kind is replaced by a new list.
void recordMapFormat(SyncSession& session, const cinema::Filename& file);

}  // namespace conversion
}  // namespace Zv
