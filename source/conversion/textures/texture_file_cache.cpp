/*
 * Stores owner and inputs of a file name as one map value split by a line break, so a single
 * lookup tells who holds the name and whether its file is up to date. Callers claim a name, test
 * isCurrent, write the file and call rememberWritten last; recording earlier would make a failed
 * write look finished.
 */
#include "conversion/textures/texture_file_cache.h"

#include <string_view>

#include "conversion/textures/texture_files.h"
#include "host_file_ops.h"

namespace Zv::conversion {
namespace {

std::string_view ownerOf(std::string_view value) { return value.substr(0, value.find('\n')); }

std::string cacheValue(const TextureFile& file) { return file.owner + '\n' + file.inputs; }

cinema::Filename pathOf(const SyncSession& session, const std::string& name) {
  return session.cacheFolder + cinema::Filename(cinema::String(name));
}

}  // namespace

TextureFile claimTextureFile(SyncSession& session, std::string plainName, std::string owner, std::string inputs) {
  sanitizeFileName(plainName);
  // Without a dot the stem is the whole name and the suffix is empty, so "Wood" is followed by
  // "Wood_2".
  const size_t dot = plainName.rfind('.');
  const std::string stem = plainName.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? std::string() : plainName.substr(dot);
  for (int n = 1;; ++n) {
    std::string candidate = n == 1 ? plainName : stem + "_" + std::to_string(n) + suffix;
    // try_emplace leaves an existing entry alone, so inputs recorded for an earlier write survive
    // a repeated claim.
    const auto [entry, claimed] = session.textureCache.try_emplace(candidate, owner + '\n');
    if (claimed || ownerOf(entry->second) == owner) return {std::move(candidate), std::move(owner), std::move(inputs)};
  }
}

void pointSlotAt(const SyncSession& session, ZvTexture& slot, const TextureFile& file) {
  slot.derivedFile = cinema::Filename(cinema::String(file.name));
  slot.sourceFile = pathOf(session, file.name);
  slot.useDerivedFile = false;
}

bool isCurrent(const SyncSession& session, const TextureFile& file) {
  const auto entry = session.textureCache.find(file.name);
  return entry != session.textureCache.end() && entry->second == cacheValue(file) &&
         cinema::GeFExist(pathOf(session, file.name));
}

void rememberWritten(SyncSession& session, const TextureFile& file) {
  session.textureCache[file.name] = cacheValue(file);
}

}  // namespace Zv::conversion
