// The channel strategy chain and the strategies that give a slot its file: find the image, then
// copy it, mix it, derive its alpha or grey image, or bake. Naming and the session's record of
// written files live in texture_file_cache.cpp, pixel work in texture_mix.cpp and
// texture_bake.cpp.
#include "conversion/textures/texture_files.h"

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "conversion/textures/texture_file_cache.h"
#include "diagnostic_output.h"
#include "host_file_ops.h"
#include "host_material.h"
#include "host_text.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "texture_paths.h"

namespace Zv::conversion {
namespace {

// The constants below are parameter ids. exportBitmapShader reads the first from the material,
// exportImagePath the others from the channel's path node.
constexpr int32_t materialAlphaParameter = 1013;  // of the material, read by bitmap shaders
constexpr int32_t pathNodeFile = 1000;
constexpr int32_t pathNodeScale = 10011;   // vector: u and v tiling
constexpr int32_t pathNodeOffset = 10012;  // vector: u and v offset
constexpr int32_t pathNodeAngle = 10013;

// What every file of one slot is named and owned after: the material and the slot.
struct SlotContext {
  std::string material;  // M, the material's name
  std::string slot;      // S, the slot name
  std::string ownerBase;  // the material's identity and S
};

// S as a narrow string: every slot name is ASCII and shorter than 64 bytes.
std::optional<std::string> narrowSlotName(const ZvTexture& slot) {
  // Nothing is returned for a null name, a character above 127 or a 64th character. Callers then
  // give up on the slot, because both its file name and its owner text need this string.
  if (!slot.slotName) return std::nullopt;
  std::string narrow;
  for (const char16_t* c = slot.slotName; *c; ++c) {
    if (*c > 127 || narrow.size() >= 63) return std::nullopt;
    narrow += static_cast<char>(*c);
  }
  return narrow;
}

std::optional<SlotContext> slotContext(const ZvTexture& slot, const TextureChannel& channel) {
  std::optional<std::string> name = narrowSlotName(slot);
  if (!name) return std::nullopt;
  // The guid goes into the owner and the name into the file name, so two materials called "Wood"
  // ask for the same file but count as different owners. A channel without a material uses guid 0.
  // channel.source is read unchecked and must be set.
  const uint64_t guid = channel.source->material ? channel.source->material->guid() : 0;
  return SlotContext{toUtf8String(channel.source->materialName), *name, std::to_string(guid) + '|' + *name};
}

// Returns void so that writeDerivedImage can report and leave in one statement.
void report(const std::string& line) { cinema::printDiagnostic(cinema::String("Texture: " + line)); }

std::string utf8(const cinema::Filename& file) { return toUtf8String(file.GetString()); }

// The text after the last separator; the host's names may carry Windows separators.
std::string bareName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }
std::string folderOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}
// Cuts at the last dot only: "oak.v2.png" becomes "oak.v2", and a name without a dot stays whole.
std::string withoutSuffix(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool holdsForbiddenCharacter(const std::string& name) {
  std::string cleaned = name;
  sanitizeFileName(cleaned);
  return cleaned != name;
}

// The image file the host loads for `file`, or nothing (reported) when there is none.
std::optional<cinema::Filename> resolveImage(const SyncSession& session, const cinema::Filename& file,
                                             const SlotContext& context) {
  const std::string path = utf8(file);
  std::optional<cinema::Filename> found = cinema::resolveTexturePath(file, session.documentFolder);
  // The second attempt hands over the bare name and the folder separately, split at either kind of
  // separator: "tex\oak.png" becomes "oak.png" and "tex".
  if (!found) {
    found = cinema::resolveTexturePath(cinema::Filename(cinema::String(bareName(path))), session.documentFolder,
                                       cinema::Filename(cinema::String(folderOf(path))));
  }
  const std::string where = " (material " + context.material + ", " + context.slot + ")";
  if (!found) {
    // Forbidden characters only choose the message after both lookups failed; they do not stop a
    // file from being used. The bare name is tested because the separators of a full path would
    // themselves count as forbidden.
    report(holdsForbiddenCharacter(bareName(path)) ? "file name holds characters a file name cannot: \"" + path + "\"" + where
                                                   : "file not found: \"" + path + "\"" + where);
  } else if (!isImageFile(*found)) {
    report("not an image file: \"" + utf8(*found) + "\"" + where);
    found.reset();
  }
  return found;
}

// The file's identity and version: path, modification time and size.
std::string fileStamp(const cinema::Filename& file) {
  // A time or size the host cannot give becomes 0 or -1, so the stamp is always a complete text
  // that can be compared with the recorded one.
  const auto time = cinema::fileModificationTime(file);
  return utf8(file) + '|' + std::to_string(time ? time->time_since_epoch().count() : 0) + '|' +
         std::to_string(cinema::GeGetFileSize(file).value_or(-1));
}

std::string numberText(double value) {
  char text[32];
  // 17 significant digits keep any two different doubles apart in the recorded inputs. The longest
  // result, such as -1.7976931348623157e+308, has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A colour component as the host turns it into 0..255: clamped, scaled, truncated.
int32_t colorByte(double component) {
  // Written as a negated comparison so that NaN also ends here; converting NaN to an integer is
  // undefined. Otherwise 0.5 gives 127 (127.5 truncated) and 1.7 is clamped and gives 255.
  if (!(component > 0.0)) return 0;
  return static_cast<int32_t>(std::min(component, 1.0) * 255.0);
}

std::array<int32_t, 3> colorBytes(const TextureChannel& channel) {
  return {colorByte(channel.color[0]), colorByte(channel.color[1]), colorByte(channel.color[2])};
}

// Uses the bytes rather than the doubles, so a colour change too small to alter a pixel keeps the
// file current: 0.500 and 0.501 both give 127.
std::string colorText(const TextureChannel& channel) {
  const auto c = colorBytes(channel);
  return std::to_string(c[0]) + ',' + std::to_string(c[1]) + ',' + std::to_string(c[2]);
}

// The channel's source node, which tells apart two channels of one slot (bump and normal).
std::string nodeId(const TextureChannel& channel) {
  // Tests the shader before the path node, the same precedence as runChannelStrategies, so the
  // owner names the node that supplied the image.
  if (channel.shader) return std::to_string(channel.shader->guid());
  if (channel.pathNode) return std::to_string(channel.pathNode->guid());
  return "colour " + colorText(channel);
}

// M_S_F, the name of an image used unchanged, before sanitising.
std::string unchangedImageName(const SlotContext& context, const cinema::Filename& image) {
  return context.material + '_' + context.slot + '_' + bareName(utf8(image));
}

// Copies `image` unchanged to the slot's file M_S_F; skipped when the copy there is current.
bool copyImage(SyncSession& session, ZvTexture& slot, const TextureChannel& channel, const SlotContext& context,
               const cinema::Filename& image) {
  // The strategy word in the owner keeps files of one node apart when their names meet: copying
  // "oak_Alpha.png" and making the mask of "oak.png" both ask for M_S_oak_Alpha.png.
  const TextureFile file = claimTextureFile(session, unchangedImageName(context, image),
                                            context.ownerBase + "|copy|" + nodeId(channel), fileStamp(image));
  // Comes before the currency test because slot.sourceFile is the target of the copy below and the
  // slot needs it even when nothing is copied.
  pointSlotAt(session, slot, file);
  if (!isCurrent(session, file)) {
    if (!cinema::copyFile(image, slot.sourceFile)) {
      report("could not copy \"" + utf8(image) + "\" to \"" + utf8(slot.sourceFile) + "\"");
      slot.hasImage = false;
      return false;
    }
    // Reached only after a successful copy. After a failure the record keeps its earlier value,
    // which does not match these inputs, so the next conversion tries again.
    rememberWritten(session, file);
  }
  slot.hasImage = true;
  return true;
}

// How a loaded image becomes the file: saved whole, saved as its alpha channel, or not at all.
enum class Derived { image, alphaChannel, nothing };
using DeriveImage = std::function<Derived(cinema::HostBitmap&)>;

// Shared path of the mixed and the mask images: it skips the work when the file is current, else
// loads the source, lets derive change the bitmap in memory and saves the result. The source image
// itself is not written to.
void writeDerivedImage(SyncSession& session, ZvTexture& slot, const TextureFile& file, const cinema::Filename& image,
                       const DeriveImage& derive) {
  pointSlotAt(session, slot, file);
  // False from here on unless the file is current, so each early return below leaves the slot
  // without an image.
  slot.hasImage = isCurrent(session, file);
  if (slot.hasImage) return;
  cinema::HostBitmap bitmap;
  if (const cinema::BitmapStatus loaded = bitmap.load(image); !loaded) return report(loaded.message());
  const Derived derived = derive(bitmap);
  // An image with nothing to save is not recorded either, so the next conversion loads and tests
  // it again.
  if (derived == Derived::nothing) return;
  const cinema::BitmapStatus saved =
      derived == Derived::alphaChannel ? bitmap.saveAlphaPng(slot.sourceFile) : bitmap.savePng(slot.sourceFile);
  if (!saved) return report(saved.message());
  rememberWritten(session, file);
  slot.hasImage = true;
}

void writeMixedImage(SyncSession& session, ZvTexture& slot, const TextureChannel& channel, const SlotContext& context,
                     const cinema::Filename& image) {
  // Holds everything the blended pixels depend on, for example the stamp followed by "|mix 3 0.5
  // 255,127,0". A new setting that affects blendBitmap has to be added here, or old files would
  // pass as current.
  const std::string inputs = fileStamp(image) + "|mix " + std::to_string(channel.mixMode) + ' ' +
                             numberText(channel.mixStrength) + ' ' + colorText(channel);
  const TextureFile file =
      claimTextureFile(session, context.material + '_' + context.slot + '_' + withoutSuffix(bareName(utf8(image))) + "_Mix.png",
                       context.ownerBase + "|mix|" + nodeId(channel), inputs);
  writeDerivedImage(session, slot, file, image, [&](cinema::HostBitmap& bitmap) {
    // The result is saved as PNG whatever the source format was, which is why the file name drops
    // the old suffix and ends in "_Mix.png".
    blendBitmap(bitmap, channel.mixMode, channel.mixStrength, colorBytes(channel));
    return Derived::image;
  });
}

// The alpha or grey image M_S_B_Alpha.png.
void writeMaskImage(SyncSession& session, ZvTexture& slot, const TextureChannel& channel, const SlotContext& context,
                    const cinema::Filename& image, int32_t kind) {
  // The kind is part of the inputs, not of the name or owner, so a switch between alpha and grey
  // overwrites the same file instead of claiming a second one.
  const TextureFile file = claimTextureFile(
      session, context.material + '_' + context.slot + '_' + withoutSuffix(bareName(utf8(image))) + "_Alpha.png",
      context.ownerBase + "|mask|" + nodeId(channel), fileStamp(image) + "|kind " + std::to_string(kind));
  writeDerivedImage(session, slot, file, image, [kind](cinema::HostBitmap& bitmap) {
    if (kind == imageGrey) {
      greyBitmap(bitmap);
      return Derived::image;
    }
    // An image of alpha kind whose pixels are all opaque yields no file, and the slot ends with
    // hasImage false.
    return hasTransparency(bitmap) ? Derived::alphaChannel : Derived::nothing;
  });
}

bool hasAlphaSuffix(const cinema::Filename& file) {
  return file.CheckSuffix(cinema::String("png")) || file.CheckSuffix(cinema::String("tif")) ||
         file.CheckSuffix(cinema::String("tga"));
}

// A node without a container and a container without the id both give a default GeData, so callers
// can read a value without checking first.
cinema::GeData containerValue(const cinema::HostNode& node, int32_t id) {
  const auto* container = node.container();
  if (!container) return {};
  const auto value = container->find(id);
  return value == container->end() ? cinema::GeData() : value->second;
}

float toFloat(double value) {
  // The largest finite float. Converting a double beyond the range of float is undefined, so
  // larger values are cut to it first.
  constexpr double largest = 3.4028234663852886e38;
  return static_cast<float>(std::clamp(value, -largest, largest));
}

// A tiling of 0 would divide by zero; it places the image as a tiling of 1 does.
double divisorTiling(double tiling) { return tiling == 0.0 ? 1.0 : tiling; }

// Places the slot by an image texture's UV transform and the tag's offsets.
void placeByUvTransform(ZvTexture& slot, const cinema::UvTransform& transform, const TextureKey& source) {
  // The tilings are kept twice: as read for the slot, and with 0 replaced by 1 for the divisions
  // below.
  const double uTiling = containerValue(transform, cinema::uvTilingU).GetFloat();
  const double vTiling = containerValue(transform, cinema::uvTilingV).GetFloat();
  const double u = divisorTiling(uTiling);
  const double v = divisorTiling(vTiling);
  slot.localUv = true;
  slot.uTiling = toFloat(uTiling);
  slot.vTiling = toFloat(vTiling);
  slot.uvAngle = toFloat(containerValue(transform, cinema::uvAngle).GetFloat());
  // The offset is divided by the tiling, then shifted by half of what one tile leaves free, then
  // moved by the tag's offset. With tiling 4 and offset 0.2 that is 0.05 + 0.75 * 0.5 = 0.425 plus
  // placement[0]; at tiling 1 the middle term is 0.
  slot.xMove = toFloat(containerValue(transform, cinema::uvOffsetU).GetFloat() / u + (1 - 1 / u) * 0.5 + source.placement[0]);
  slot.yMove = toFloat(containerValue(transform, cinema::uvOffsetV).GetFloat() / v + (1 - 1 / v) * 0.5 + source.placement[1]);
}

}  // namespace

bool exportImageFile(SyncSession& session, ZvTexture& slot, const TextureChannel& channel, const cinema::Filename& file,
                     int32_t kind) {
  // Cleared first, so a slot whose name does not convert or whose image is not found reports no
  // file.
  slot.hasImage = false;
  const std::optional<SlotContext> context = slotContext(slot, channel);
  if (!context) return false;
  const std::optional<cinema::Filename> image = resolveImage(session, file, *context);
  // An unresolved image was already reported by resolveImage. The result is still true because the
  // slot itself is usable.
  if (!image) return true;
  if (!channel.mapOnly) {
    // Blending at full strength leaves the image as it is, so it is copied without being decoded.
    // Any other mode or strength goes through the mix, and kind plays no part on this branch.
    if (channel.mixMode != mixBlend || channel.mixStrength != 1.0f) writeMixedImage(session, slot, channel, *context, *image);
    else copyImage(session, slot, channel, *context, *image);
    return true;
  }
  cinema::StatusSetText(cinema::String("Export Texture: " + bareName(utf8(*image))));
  // Alpha kind on a format outside hasAlphaSuffix, such as jpg, falls through to the plain copy;
  // grey is derived from every format.
  if ((kind == imageAlpha && hasAlphaSuffix(*image)) || kind == imageGrey) {
    writeMaskImage(session, slot, channel, *context, *image, kind);
  } else {
    copyImage(session, slot, channel, *context, *image);
  }
  return true;
}

bool exportBitmapShader(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  const cinema::HostMaterial* material = channel.source->material;
  // Whether the bitmap counts as alpha is a setting of the material, not of the shader; without a
  // material the image is used as it is.
  const bool alpha = material && material->parameter(materialAlphaParameter).GetInt32() != 0;
  slot.inverted = channel.inverted;
  slot.localUv = false;
  return exportImageFile(session, slot, channel, channel.shader->parameter(cinema::bitmapFile).GetFilename(),
                         alpha ? imageAlpha : imageAsIs);
}

bool exportImageTextureShader(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  const cinema::HostShader& shader = *channel.shader;
  // Inversion comes from the shader's own container here, whereas the other strategies take it
  // from channel.inverted.
  slot.inverted = containerValue(shader, cinema::imageTextureInvert).GetInt32() != 0;
  const cinema::UvTransform* transform =
      cinema::asUvTransform(cinema::linkedShader(containerValue(shader, cinema::imageTextureUv)));
  if (transform) placeByUvTransform(slot, *transform, *channel.source);
  else slot.localUv = false;
  return exportImageFile(session, slot, channel, containerValue(shader, cinema::imageTextureFile).GetFilename(),
                         containerValue(shader, cinema::imageTextureKind).GetInt32());
}

bool exportSamplerShader(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  const cinema::Filename file = channel.shader->parameter(cinema::samplerFile).GetFilename();
  // An empty name is an ordinary state, so it returns before resolveImage could report a file that
  // was not found.
  if (!file.IsPopulated()) {
    slot.hasImage = false;
    return true;
  }
  slot.inverted = channel.inverted;
  slot.localUv = false;
  return exportImageFile(session, slot, channel, file, imageAlpha);
}

bool exportImagePath(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  slot.hasImage = false;
  const std::optional<SlotContext> context = slotContext(slot, channel);
  if (!context) return false;
  cinema::GeData path;
  // The type is checked as well as the result, because the parameter may exist and hold something
  // other than a file name.
  if (!channel.pathNode->parameter(pathNodeFile, path) || path.GetType() != cinema::GeDataType::Filename) {
    report("texture node of material " + context->material + " names no file");
    return true;
  }
  const std::optional<cinema::Filename> image = resolveImage(session, path.GetFilename(), *context);
  if (!image) return true;
  // The placement is read only once the image is found; on the earlier returns the slot keeps the
  // values it came with.
  slot.inverted = channel.inverted;
  const cinema::Vec3 offset = channel.pathNode->parameter(pathNodeOffset).GetVector();
  const cinema::Vec3 scale = channel.pathNode->parameter(pathNodeScale).GetVector();
  slot.xMove = toFloat(offset.x);
  slot.yMove = toFloat(offset.y);
  slot.uTiling = toFloat(scale.x);
  slot.vTiling = toFloat(scale.y);
  slot.uvAngle = toFloat(channel.pathNode->parameter(pathNodeAngle).GetFloat());
  return copyImage(session, slot, channel, *context, *image);  // localUv stays off: the values are not sent
}

bool bakeSlot(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  slot.inverted = channel.inverted;
  const std::optional<SlotContext> context = slotContext(slot, channel);
  if (!context) {
    slot.hasImage = false;
    return false;
  }
  // Read once, because another thread may change the setting: the recorded inputs and the bitmap's
  // size must come from the same value.
  const int32_t resolution = bakeResolution();
  const cinema::HostMaterial* material = channel.source->material;
  // A shader's pixels cannot be compared cheaply, so the dirty counts stand in for them: an edit
  // raises a count, the text differs and the bake runs again. An example is "bake 1024 0,0,0 12
  // 3"; an absent material or shader counts as 0.
  const std::string inputs = "bake " + std::to_string(resolution) + ' ' + colorText(channel) + ' ' +
                             std::to_string(material ? material->dirtyCountWithShaders(cinema::dirtyData) : 0) + ' ' +
                             std::to_string(channel.shader ? channel.shader->dirtyCount(cinema::dirtyData) : 0);
  const TextureFile file = claimTextureFile(session, context->material + '_' + context->slot + ".png",
                                            context->ownerBase + "|bake|" + nodeId(channel), inputs);
  pointSlotAt(session, slot, file);
  // Tested before the bitmap is allocated, so an unchanged shader costs neither the memory nor the
  // render.
  if (isCurrent(session, file)) {
    slot.hasImage = true;
    return true;
  }
  cinema::HostBitmap bitmap;
  if (const cinema::BitmapStatus allocated = bitmap.allocate(resolution, resolution); !allocated) {
    report(allocated.message().empty() ? "no memory for a " + std::to_string(resolution) + " pixel bake" : allocated.message());
    return false;
  }
  slot.hasImage = false;
  if (channel.shader) {
    // The document is tested first because bakeShader takes it by reference. A failed render
    // returns before the save, so a partly filled bitmap does not reach the cache folder.
    if (!session.document || !bakeShader(*session.document, *channel.shader, bitmap)) {
      report("could not render the shader of material " + context->material + ", " + context->slot);
      return true;
    }
  } else {
    const auto c = colorBytes(channel);
    // Alpha is 255, so the plain colour is fully opaque.
    bitmap.fill({static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]), 255});
  }
  if (const cinema::BitmapStatus saved = bitmap.savePng(slot.sourceFile); !saved) {
    report(saved.message());
    return true;
  }
  // Follows the save for the same reason as in copyImage: inputs recorded for a file that was not
  // written could make a later conversion skip it.
  rememberWritten(session, file);
  slot.hasImage = true;
  return true;
}

bool runChannelStrategies(SyncSession& session, ZvTexture& slot, const TextureChannel& channel) {
  if (channel.shader) {
    // The results of the strategies are dropped on purpose of the contract: once something is
    // linked the slot is kept, and hasImage alone tells whether it has a file. Shader types
    // without a case of their own are baked.
    switch (channel.shader->type()) {
      case cinema::shaderBitmap: exportBitmapShader(session, slot, channel); break;
      case cinema::shaderImageTexture: exportImageTextureShader(session, slot, channel); break;
      case cinema::shaderSampler: exportSamplerShader(session, slot, channel); break;
      default: bakeSlot(session, slot, channel); break;
    }
  } else if (channel.pathNode) {
    exportImagePath(session, slot, channel);
  } else if (channel.samplerNode) {
    // The slot starts without an image, so a sampler node that comes without an export function
    // still gives a defined, empty slot.
    slot.hasImage = false;
    if (channel.exportSampler) channel.exportSampler(session, slot, channel);
  } else if (channel.mapOnly) {
    bakeSlot(session, slot, channel);
  } else {
    return false;
  }
  return true;
}

bool appendChannelTexture(SyncSession& session, ZvMaterial& record, TextureSlotId slotId, const TextureChannel& channel) {
  std::unique_ptr<ZvTexture> slot = record.createTexture(slotId);
  // On false the unique_ptr destroys the slot here; the record's textures change only once the
  // chain has kept it.
  if (!slot || !runChannelStrategies(session, *slot, channel)) return false;
  record.textures.push_back(std::move(slot));
  return true;
}

std::optional<std::string> unchangedImageFileName(const ZvTexture& slot, const TextureChannel& channel,
                                                  const cinema::Filename& image) {
  const std::optional<SlotContext> context = slotContext(slot, channel);
  if (!context) return std::nullopt;
  // Builds the name with the same helper as copyImage but claims nothing, so the session's record
  // is untouched and the name may equal one already in use.
  std::string name = unchangedImageName(*context, image);
  sanitizeFileName(name);
  return name;
}

bool isImageFile(const cinema::Filename& file) {
  for (const char* suffix : {"png", "jpg", "jpeg", "bmp", "tga", "tif", "tiff"}) {
    if (file.CheckSuffix(cinema::String(suffix))) return true;
  }
  return false;
}

void sanitizeFileName(std::string& name) {
  std::erase_if(name, [](char c) {
    // char may be signed, and then the bytes of a UTF-8 sequence, all 128 or above, would be
    // negative, pass the test for below 32 and be removed. As unsigned values they stay, so
    // "Bäume:1" becomes "Bäume1".
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
  });
}

}  // namespace Zv::conversion
