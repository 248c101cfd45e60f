// The session's record of the texture files it wrote, for the strategies in texture_files.cpp.
//
// session.textureCache maps a file name in the cache folder to "<owner>\n<inputs>": the owner is
// who the name belongs to (material, slot, and the shader, node or colour of the channel), the
// inputs everything the file's content follows from. A name is claimed for its owner when first
// asked for, with empty inputs, and gets its inputs once the file is written.
//
// Example: material "Wood" (guid 7) bakes shader 9 into "Wood_Normal Map One.png"; another
// material named "Wood" (guid 8) asking for the same name is given "Wood_Normal Map One_2.png".
#pragma once

#include <string>

#include "conversion/materials/texture_slots.h"
#include "session/sync_session.h"

namespace Zv::conversion {

struct TextureFile {
  std::string name;    // file name in the cache folder, sanitised and owned by `owner`
  std::string owner;
  std::string inputs;
};

// The file for `owner`: `plainName` (sanitised) when free or already its own, else the first
// free name with "_2", "_3", ... before the suffix. Claims the name.
TextureFile claimTextureFile(SyncSession& session, std::string plainName, std::string owner, std::string inputs);

// Points the slot at the file: sourceFile in the cache folder, derivedFile its name.
void pointSlotAt(const SyncSession& session, ZvTexture& slot, const TextureFile& file);

// Whether the file exists and was written from exactly these inputs.
bool isCurrent(const SyncSession& session, const TextureFile& file);
// Records that the file now holds what its inputs give.
void rememberWritten(SyncSession& session, const TextureFile& file);

}  // namespace Zv::conversion
