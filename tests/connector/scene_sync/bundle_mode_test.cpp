// Bundle mode across several syncs, as the document conversion drives it: every sync puts the
// materials, removes and builds each object again and makes each copy again. The bundle must hold
// the objects' current instances only, keep every material an instance refers to (and drop the
// others once they went out), and stay whole for the package writer after any sync.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/zv_material.h"
#include "os/console.h"
#include "package/package_writer.h"
#include "recording_scene_sender.h"
#include "scene_sync/scene_sync_adapter.h"
#include "scene_sync/zv_scene_sync.h"
#include "temp_dir.h"
#include "util/string_utils.h"

namespace Zv {
namespace {

using zv::test::RecordingSceneSender;
using Strings = std::vector<std::string>;

// One entry of a zip archive; empty when the archive or the entry cannot be read.
std::string zipEntry(const std::string& archivePath, const char* name) {
  int error = 0;
  zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string content;
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) == 0) {
    content.resize(stat.size);
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file || zip_fread(file, content.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) content.clear();
    if (file) zip_fclose(file);
  }
  zip_close(archive);
  return content;
}

struct BundleSyncTest : ::testing::Test {
  RecordingSceneSender sender;
  ZvSceneSync engine{sender};
  SceneSyncAdapter adapter{engine};
  zv::test::TempDir dir;
  zv::os::ConsoleCapture console;  // the export reports the missing thumbnail

  BundleSyncTest() {
    engine.setRefineEnabled(true);
    engine.materialVersion = ZvSync::propertyMaterials;
  }

  // As the connector puts a property material: added when new, its properties set either way.
  void putMaterial(const std::u16string& name) {
    engine.bundle().addZvMaterial(name);
    dynamic_cast<ZvMaterial&>(*engine.bundle().getMaterial(name)).setFloat(u"roughness", 0.5f);
  }
  void build(const std::u16string& name, const std::u16string& material) {
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    adapter.removeObject(name);
    adapter.beginObject(name, identityMatrix, true);
    adapter.addMesh(material, 1, triangle, normals, nullptr, CoordOrder::ZXY);
    adapter.finishObject();
  }
  void copy(const std::u16string& source, const std::u16string& name) {
    const Matrix4 raised = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    adapter.removeObject(name);
    adapter.addObjectCopy(source, name, raised, 1);
  }

  // "instance/material" of each bundle instance, in bundle order.
  Strings instanceIds() const {
    Strings ids;
    for (const auto& instance : engine.bundle().instances) {
      ids.push_back(toUtf8(instance->name) + "/" + toUtf8(instance->material->name()));
    }
    return ids;
  }
  template <class Map>
  static Strings keysOf(const Map& map) {
    Strings keys;
    for (const auto& [key, value] : map) keys.push_back(toUtf8(key));
    return keys;
  }
  // True when every instance's material is the bundle's entry of its name.
  bool instancesPointIntoTheMaterialMap() const {
    for (const auto& instance : engine.bundle().instances) {
      const auto held = engine.bundle().getMaterial(instance->material->name());
      if (held.get() != instance->material) return false;
    }
    return true;
  }
  Strings exportedInstanceIds() {
    const std::string target = dir / "scene.zva";
    EXPECT_TRUE(exportPackage(engine, utf8ToWide(target)));
    const auto info = nlohmann::json::parse(zipEntry(target, "info.json"), nullptr, false);
    return info.is_object() ? info["instanceIdArray"].get<Strings>() : Strings{};
  }
};

// Rock is built once and copied on every sync, so its copies come from an instance placed syncs
// before; Gone (the only user of Clay) is deleted from the document at the second sync.
TEST_F(BundleSyncTest, EachSyncKeepsTheCurrentInstancesAndTheMaterialsTheyUse) {
  struct Expected {
    Strings instances, meshes, materials, sent;
  };
  const Expected first{{"/Rock/Wood", "/Gone/Clay", "/Cube/Wood", "/CubeCopy/Wood", "/RockCopy/Wood"},
                       {"/Cube_Wood", "/Gone_Clay", "/Rock_Wood"},
                       {"Clay", "Wood"},
                       {"No Material 0", "Wood 1", "Clay 2", "Spare 3"}};
  // Clay goes out once more with the send that finds Gone removed, then leaves the bundle.
  const Expected second{{"/Rock/Wood", "/Cube/Wood", "/CubeCopy/Wood", "/RockCopy/Wood"},
                        {"/Cube_Wood", "/Rock_Wood"},
                        {"Wood"},
                        {"Wood 1", "Clay 2", "Spare 3"}};
  Expected later = second;
  later.sent = {"Wood 1", "Spare 3"};

  for (int sync = 0; sync < 4; ++sync) {
    SCOPED_TRACE("sync " + std::to_string(sync));
    const Expected& expected = sync == 0 ? first : sync == 1 ? second : later;
    putMaterial(u"Wood");
    putMaterial(u"Spare");  // used by no object
    if (sync == 0) {
      build(u"Rock", u"Wood");
      putMaterial(u"Clay");
      build(u"Gone", u"Clay");
    } else {
      adapter.removeObject(u"Gone");
    }
    build(u"Cube", u"Wood");
    copy(u"Cube", u"CubeCopy");
    copy(u"Rock", u"RockCopy");
    ASSERT_TRUE(engine.syncRaw(false));

    EXPECT_TRUE(engine.removedInstances.empty());
    EXPECT_EQ(instanceIds(), expected.instances);
    EXPECT_TRUE(instancesPointIntoTheMaterialMap());
    EXPECT_EQ(keysOf(engine.bundle().meshes), expected.meshes);
    EXPECT_EQ(keysOf(engine.bundle().materials), expected.materials);
    ASSERT_EQ(sender.batches.size(), static_cast<size_t>(sync + 1));
    EXPECT_EQ(sender.batches.back().materialNames(), expected.sent);
    EXPECT_EQ(exportedInstanceIds(), expected.instances);
  }
}

// Between two sends the bundle keeps the instances the adapter withdrew; the package writer drops
// them as a send does, and the send after the export finds nothing more to drop.
TEST_F(BundleSyncTest, AnExportBetweenSendsShipsOnlyTheCurrentInstances) {
  putMaterial(u"Wood");
  build(u"Cube", u"Wood");
  copy(u"Cube", u"CubeCopy");
  ASSERT_TRUE(engine.syncRaw(false));
  build(u"Cube", u"Wood");
  copy(u"Cube", u"CubeCopy");
  EXPECT_EQ(engine.bundle().instances.size(), 4u);
  EXPECT_EQ(exportedInstanceIds(), (Strings{"/Cube/Wood", "/CubeCopy/Wood"}));
  ASSERT_TRUE(engine.syncRaw(false));
  EXPECT_EQ(instanceIds(), (Strings{"/Cube/Wood", "/CubeCopy/Wood"}));
  EXPECT_TRUE(instancesPointIntoTheMaterialMap());
}

}  // namespace
}  // namespace Zv
