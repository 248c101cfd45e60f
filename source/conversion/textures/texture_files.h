// Texture files: gives each texture slot of a material record the file the renderer reads. A
// converter describes one channel with a TextureChannel and runs the strategy chain on a new slot
// (runChannelStrategies, or appendChannelTexture which also makes and keeps the slot). The
// strategies find the image a shader or node points to and copy it into the session's cache
// folder, derive its alpha or grey image, mix it with the channel colour, or bake a shader or a
// plain colour into a square PNG. They set the slot's sourceFile (full path in the cache folder),
// derivedFile (its bare name) and hasImage; useDerivedFile stays false.
//
// File names in the cache folder, with M the material's name, S the slot name, F the image's
// file name and B F without its suffix (each name sanitised):
//   baked shader or colour    M_S.png
//   image used unchanged      M_S_F
//   image mixed with colour   M_S_B_Mix.png
//   alpha or grey image       M_S_B_Alpha.png
// The first user of a name keeps it; a different user (another material of the same name, the
// bump and the normal channel on one slot, another image of the same name) gets "_2", "_3", ...
// before the suffix, stable for the session.
//
// Cache: session.textureCache maps each file written to the inputs it was made from (source
// file and its modification time and size, the material's dirty count with its shaders, mode,
// strength, colour, bake resolution). A file whose inputs are unchanged and which still exists is
// neither copied nor made again; an edit redoes exactly the files it touches, in the same session.
//
// Failures (missing or unreadable image, a name a file cannot hold, a failed bake or save) print
// one line on the host's diagnostic output and leave the slot without a file (hasImage false);
// the slot itself is still sent.
//
// Thread: the thread that runs the conversion (it owns the session); the pixel loops run on the
// host's parallel loop inside the calls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "conversion/materials/material_record.h"
#include "conversion/materials/texture_slots.h"
#include "conversion/texture_key.h"
#include "host_bitmap.h"
#include "host_filename.h"
#include "host_node.h"
#include "host_shader.h"

namespace cinema {
class BaseDocument;
namespace nodes {
class Node;
}
}  // namespace cinema

namespace Zv {

struct SyncSession;

namespace conversion {

struct TextureChannel;

// The node-graph sampler strategy (exportNodeSampler), supplied by the node-material converter
// that fills samplerNode; the chain calls it with the session, the slot and the channel.
using NodeSamplerExport = bool (*)(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);

// Colour mix modes of a colour channel's image.
enum MixMode : int32_t { mixBlend = 0, mixAdd = 1, mixSubtract = 2, mixMultiply = 3 };

// Image kinds of exportImageFile on a map-only channel.
enum ImageKind : int32_t { imageAsIs = 0, imageAlpha = 1, imageGrey = 2 };

// What a converter says about one channel.
struct TextureChannel {
  const TextureKey* source = nullptr;         // the material and its name, key string and offsets
  cinema::HostShader* shader = nullptr;       // the shader linked in the channel, may be null
  const cinema::HostNode* pathNode = nullptr;  // a shader-graph texture node with a file path
  const cinema::nodes::Node* samplerNode = nullptr;  // a node-graph texture sampler
  NodeSamplerExport exportSampler = nullptr;      // how to export samplerNode
  // The image is used unchanged (or as its alpha or grey image), and a channel with nothing
  // linked is baked as a plain colour. When false the image is mixed with `color` and a channel
  // with nothing linked gets no slot.
  bool mapOnly = false;
  bool inverted = false;
  std::array<double, 3> color{1, 1, 1};  // r, g, b in 0..1
  float mixStrength = 1.0f;              // weight of the image in the mix
  int32_t mixMode = mixBlend;            // MixMode; other values leave the image unchanged
};

// A channel of `shader` for the material of `source` with the neutral mix: no colour, full
// strength, mode 0. The converters start most channels from it.
inline TextureChannel neutralChannel(const TextureKey* source, cinema::HostShader* shader) {
  TextureChannel channel;
  channel.source = source;
  channel.shader = shader;
  channel.color = {0, 0, 0};
  return channel;
}

// Edge length in pixels of baked images, module-wide: 1024 until the settings dialog sets 256,
// 512, 1024, 2048 or 4096. Not stored between runs. Any thread may call.
int32_t bakeResolution();
void setBakeResolution(int32_t pixels);

// The strategy chain on a slot just made by createTexture: by shader type (bitmap,
// image texture, sampler, else bake), else the path node, else the node sampler, else a
// plain-colour bake when mapOnly. Returns whether the converter keeps the slot: false only for
// a colour channel with nothing linked (the slot is dropped); a kept slot may have no image.
bool runChannelStrategies(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);

// createTexture(slotId) on `record`, the chain on it, and the slot appended to the record's
// textures when kept. False when the record's form has no slot for `slotId` or it was dropped.
bool appendChannelTexture(SyncSession& session, ZvMaterial& record, TextureSlotId slotId,
                          const TextureChannel& channel);

// The strategies. Each returns false when the slot could not be prepared at all (its name does
// not convert, a bitmap cannot be allocated, a path node's copy failed); whether the slot has a
// file is its hasImage. Precondition for all: channel.source is set.
//
// Bitmap shader (5833): parameter 1000; alpha when the material's parameter 1013 is non-zero.
bool exportBitmapShader(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);
// Image texture shader (1029508): file, kind and inversion from its container; its linked UV
// transform (1110) turns localUv on and places the slot (a tiling of 0 divides as 1).
bool exportImageTextureShader(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);
// Sampler shader (1036473): parameter 11520, alpha kind; an empty name gives no image.
bool exportSamplerShader(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);
// A shader-graph texture node: its file path (parameter 1000), copied; its UV values are read
// into the slot with localUv left off.
bool exportImagePath(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);
// Bakes channel.shader, or without one fills with channel.color, into a bakeResolution square.
bool bakeSlot(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);
// Resolves `file` against the document's folder and gives the slot its copy, mix, alpha or grey
// image by the channel's mapOnly and `kind`.
bool exportImageFile(SyncSession& session, ZvTexture& slot, const TextureChannel& channel,
                     const cinema::Filename& file, int32_t kind);

// Renders `shader` into every pixel of `bitmap` (u = x / width, v = y / height, v downwards),
// components clamped to 0..1 and scaled by 255.99. One render record per worker index of the
// host's parallel loop, the caller included. False (bitmap unspecified) when a render record or
// the shader's preparation fails. Precondition: bitmap not empty.
bool bakeShader(const cinema::BaseDocument& document, cinema::HostShader& shader, cinema::HostBitmap& bitmap);

// Mixes `color` (0..255 each) into the bitmap in place by `mode` and `strength`, every result
// clamped to 0..255; other modes leave it unchanged.
void blendBitmap(cinema::HostBitmap& bitmap, int32_t mode, float strength, const std::array<int32_t, 3>& color);
// Whether any alpha value of the bitmap is below 255 (false without an alpha channel).
bool hasTransparency(const cinema::HostBitmap& bitmap);
// Every pixel's r, g and b become (r + g + b) / 3.
void greyBitmap(cinema::HostBitmap& bitmap);

// M_S_F for `image` used unchanged in `slot` (sanitised, without the "_2" of a claimed name): the
// name a strategy that leaves the image where it lies gives the slot's derivedFile. Nothing when
// the slot's name does not convert. Precondition: channel.source is set.
std::optional<std::string> unchangedImageFileName(const ZvTexture& slot, const TextureChannel& channel,
                                                  const cinema::Filename& image);

// Whether the suffix is one of png, jpg, jpeg, bmp, tga, tif, tiff (any case).
bool isImageFile(const cinema::Filename& file);
// Removes characters below 32, 127 and / \ : * ? " < > | from a file name, in place.
void sanitizeFileName(std::string& name);

}  // namespace conversion
}  // namespace Zv
