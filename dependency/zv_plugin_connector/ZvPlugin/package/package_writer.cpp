#include "package/package_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <spdlog/spdlog.h>

#include "util/file_utils.h"
#include "os/console.h"
#include "util/path_utils.h"
#include "util/string_utils.h"
#include "engine/wire_encoding.h"
#include "engine/zv_sync.h"

namespace Zv {
namespace {

constexpr std::u16string_view tempFolderName = u"__zv_export_temp";
constexpr int maxTempFolderAttempts = 1000;

// The folder the target lies in, as the file system resolves it ("a/sub/.." is "a"); empty when it
// does not exist. Deleting the temporary folder later needs a path without ".." parts.
std::optional<std::u16string> targetFolderOf(const std::u16string& targetPath) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(nativePath(parentFolderOf(targetPath)), error);
  if (error) return std::nullopt;
  return utf8ToWide(folder.string());
}

// Creates a folder of our own beside the target: the plain name when free, else the first free
// numbered variant. Empty when none could be created.
std::optional<std::u16string> createTempFolder(const std::u16string& parent) {
  for (int attempt = 0; attempt < maxTempFolderAttempts; ++attempt) {
    std::u16string name(tempFolderName);
    if (attempt > 0) name.append(u"_").append(utf8ToWide(std::to_string(attempt)));
    const std::u16string folder = joinPath(parent, name);
    if (::mkdir(nativePath(folder).c_str(), 0777) == 0) return folder;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Writes `text` as UTF-8 with every line feed as CR LF; false unless every byte was written.
bool writeTextFile(const std::u16string& path, std::u16string_view text) {
  std::string bytes;
  for (char c : toUtf8(text)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

std::u16string materialsXml(const ZvSync& engine) {
  const bool wrapped = engine.materialVersion == ZvSync::propertyMaterials;
  std::u16string xml = wrapped ? u"<ZvMaterials_2>\n" : u"";
  for (const auto& [name, material] : engine.bundle().materials) xml += material->toXml();
  if (wrapped) xml += u"</ZvMaterials_2>\n";
  return xml;
}

std::u16string infoJson(const SceneBundle& bundle) {
  nlohmann::json info;
  for (const auto& instance : bundle.instances) {
    info["instanceIdArray"].push_back(toUtf8(instance->name) + "/" + toUtf8(instance->material->name()));
  }
  info["productID"] = newGuidString();
  return jsonText(info);
}

bool fail(const char* text) {
  zv::os::consoleErr(text);
  return false;
}

// The icon goes into the folder with the rest, so the archive is written once. A package without
// icon is still complete: a missing one is only reported.
void addThumbnail(const ZvSync& engine, const std::u16string& folder) {
  if (engine.thumbnailPath.empty()) {
    zv::os::consoleErr("thumbnail path is empty!");
    return;
  }
  const std::u16string icon = joinPath(folder, u"icon.png");
  if (copyFile(engine.thumbnailPath, icon)) return;
  std::remove(nativePath(icon).c_str());  // no empty or partial icon ships
  zv::os::consoleErr("copy thumbnail fail!");
}

// Zips the folder into a temporary archive beside the target, then moves it over the target.
bool zipIntoTarget(const std::u16string& folder, const std::u16string& targetPath) {
  const std::u16string partial = targetPath + u".partial";
  if (!zipFolder(folder, partial)) {
    std::remove(nativePath(partial).c_str());
    return false;
  }
  if (std::rename(nativePath(partial).c_str(), nativePath(targetPath).c_str()) != 0) {
    std::remove(nativePath(partial).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool exportPackage(ZvSync& engine, const std::u16string& targetPath) {
  // As a sync cycle does first: the instances of objects sent again do not ship beside their
  // replacements.
  engine.dropStaleInstances();
  const auto folder = targetFolderOf(targetPath);
  const auto temp = folder ? createTempFolder(*folder) : std::nullopt;
  if (!temp) return fail("create texture dir fail!");
  const std::u16string textures = joinPath(*temp, u"textures");
  if (!createDirectories(textures)) return fail("create texture dir fail!");
  if (!engine.copyTextures(textures)) return fail("copy texture fail!");

  if (!engine.writeFile(joinPath(*temp, u"1.zvmesh"))) return fail("write mesh file fail!");
  if (!writeTextFile(joinPath(*temp, u"zvmaterial.xml"), materialsXml(engine))) return fail("write material file fail!");
  if (!writeTextFile(joinPath(*temp, u"info.json"), infoJson(engine.bundle()))) return fail("write info file fail!");
  addThumbnail(engine, *temp);

  if (!zipIntoTarget(*temp, targetPath)) return fail("compress file fail!");
  if (!deleteFolder(*temp)) spdlog::warn("export temp folder not removed");
  return true;
}

}  // namespace Zv
