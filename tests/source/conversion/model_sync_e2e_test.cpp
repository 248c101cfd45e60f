// The model sync end to end: the geometry scene, read from its JSON file, synced into the
// renderer stand-in running as a real process. Each entry of the stand-in's record is the whole
// scene one sync delivered, so the record after a sync is what the renderer holds then: a removed
// object is an instance that is no longer there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "conversion/model_sync.h"
#include "conversion/object_ids.h"
#include "host_text.h"
#include "live_renderer.h"
#include "scene_file.h"
#include "session/session_tag.h"
#include "session/sync_session.h"

namespace {

using cinema::HostMatrix;
using cinema::HostObject;
using cinema::Vec3;
using nlohmann::json;

// One instance the renderer holds. Its label names the object and the group ("Cube/red"); a
// copy is one placed for an instance object, the others are the objects' own meshes.
struct Placed {
  std::string label;
  std::string name;
  bool copy = false;
  std::array<double, 16> matrix{};
};

// The triangle the connector places once per material, so that materials no mesh uses travel too.
constexpr const char* placeholderMesh = "@g@m@zv_";

// Label (with " copy" for copies) → how many of them the renderer holds.
using Summary = std::map<std::string, int>;

// Renderer coordinates of a host point: (x, y, z) as (z, x, y), in centimetres.
std::array<double, 3> rendererPoint(const Vec3& p, double centimetres) {
  return {p.z * centimetres, p.x * centimetres, p.y * centimetres};
}

// The copy's matrix carries the source's world frame (origin and axis tips) onto the instance's,
// so the source mesh, sent in world space, lands where the instance stands.
void expectCarries(const Placed& copy, const HostMatrix& source, const HostMatrix& instance, double centimetres) {
  const auto& m = copy.matrix;
  for (const Vec3& local : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
    const auto from = rendererPoint(source.apply(local), centimetres);
    const auto to = rendererPoint(instance.apply(local), centimetres);
    for (int c = 0; c < 3; ++c) {
      const double mapped = from[0] * m[c] + from[1] * m[4 + c] + from[2] * m[8 + c] + m[12 + c];
      EXPECT_NEAR(mapped, to[c], 1e-2) << copy.label << ", frame point " << local.x << local.y << local.z;
    }
  }
}

std::vector<double> numbers(const json& mesh, const char* array) { return mesh.at(array).get<std::vector<double>>(); }

class ModelSyncLiveTest : public zv::test::LiveRendererTest {
 protected:
  ModelSyncLiveTest() : document_(cinema::loadJsonScene(ZV_CONVERSION_SCENES "/geometry.json")) {
    // Saved, with a session tag, in the test's folder: the session opens without asking.
    dir_.write("scene \"one\".c4d", "c4d");
    document_->SetDocumentPath(cinema::Filename(cinema::String(dir_.str())));
    document_->SetDocumentName(cinema::Filename(cinema::String("scene \"one\".c4d")));
    document_->SetPluginData(Zv::kSessionTagPluginId, cinema::String("scene \"one\".c4d[AB12]"));
    visit(document_->firstObject(), [this](HostObject& object) {
      const std::string name = Zv::toUtf8String(object.name());
      objects_[name] = &object;
      names_[Zv::toUtf8(Zv::objectId(object.guid()))] = name;
    });
    install();
  }
  ~ModelSyncLiveTest() override { session_.closeSession(); }

  static void visit(HostObject* first, const std::function<void(HostObject&)>& each) {
    for (HostObject* object = first; object; object = object->next()) {
      each(*object);
      visit(object->firstChild(), each);
    }
  }

  HostObject& object(const std::string& name) const { return *objects_.at(name); }

  void setUnit(cinema::DocumentUnit unit) {
    document_->SetParameter(cinema::documentUnitScale, cinema::GeData(cinema::UnitScaleData{1.0, int32_t(unit)}));
  }

  void start() { ASSERT_TRUE(session_.startSession(*document_, parameters_)); }

  // Runs a model sync; the renderer's record of it once the renderer has finished with it.
  json sync() {
    EXPECT_TRUE(Zv::syncDocumentModel(session_));
    return finishedSync(syncs_++);
  }

  // "mesh_number": mesh objects begun by the syncs so far.
  int32_t meshesSent() {
    const int32_t* count = std::get_if<int32_t>(&session_.statistics["mesh_number"]);
    return count ? *count : 0;
  }

  // "<object>/<group>" of a renderer mesh named "<object id>_<group>".
  std::string label(const std::string& mesh) const {
    const size_t cut = mesh.find('_');
    const auto object = names_.find(mesh.substr(0, cut));
    return (object == names_.end() ? mesh.substr(0, cut) : object->second) + "/" + mesh.substr(cut + 1);
  }

  // The instances the renderer holds after `sync`, in the order received, without the
  // placeholders that carry materials no mesh uses.
  std::vector<Placed> held(const json& sync) const {
    std::vector<Placed> placed;
    const json instances = sync.value("instances", json::array());
    const json paths = sync.value("instancePaths", json::object()).value("instance_paths", json::array());
    EXPECT_EQ(instances.size(), paths.size());
    for (size_t i = 0; i < instances.size() && i < paths.size(); ++i) {
      const std::string mesh = instances[i].at("mesh");
      if (mesh == placeholderMesh) continue;
      const std::string path = paths[i];
      Placed entry{label(mesh), path.substr(0, path.find('/'))};
      // An object's own mesh is placed under the object's id; a copy under a fresh name.
      entry.copy = entry.name != mesh.substr(0, mesh.find('_'));
      const auto matrix = instances[i].at("matrix").get<std::vector<double>>();
      std::copy_n(matrix.begin(), std::min<size_t>(16, matrix.size()), entry.matrix.begin());
      placed.push_back(entry);
    }
    return placed;
  }

  Summary summary(const json& sync) const {
    Summary counts;
    for (const Placed& entry : held(sync)) ++counts[entry.label + (entry.copy ? " copy" : "")];
    return counts;
  }

  std::vector<Placed> copiesOf(const json& sync, const std::string& label) const {
    std::vector<Placed> copies;
    for (const Placed& entry : held(sync)) {
      if (entry.copy && entry.label == label) copies.push_back(entry);
    }
    return copies;
  }

  // The labels of the objects' own meshes, in the order the renderer received them.
  std::vector<std::string> ownMeshOrder(const json& sync) const {
    std::vector<std::string> order;
    for (const Placed& entry : held(sync)) {
      if (!entry.copy) order.push_back(entry.label);
    }
    return order;
  }

  // The meshes of `sync` without the placeholder.
  static std::vector<json> meshes(const json& sync) {
    std::vector<json> found;
    for (const json& mesh : sync.value("meshes", json::array())) {
      if (mesh.at("name") != placeholderMesh) found.push_back(mesh);
    }
    return found;
  }

  // The mesh of `sync` labelled `wanted`; an empty one when there is none.
  json mesh(const json& sync, const std::string& wanted) const {
    for (const json& mesh : meshes(sync)) {
      if (label(mesh.at("name")) == wanted) return mesh;
    }
    ADD_FAILURE() << "no mesh " << wanted;
    return {{"positions", json::array()}, {"normals", json::array()}, {"uvs", json::array()}};
  }

  std::map<std::string, size_t> triangleCounts(const json& sync) const {
    std::map<std::string, size_t> counts;
    for (const json& mesh : meshes(sync)) {
      counts[label(mesh.at("name"))] = mesh.at("indices").size() / 3;
    }
    return counts;
  }

  std::unique_ptr<cinema::BaseDocument> document_;
  Zv::SyncSession session_;
  std::unordered_map<std::string, std::string> parameters_;
  std::map<std::string, HostObject*> objects_;  // by name
  std::map<std::string, std::string> names_;    // object id → name
  size_t syncs_ = 0;
};

TEST_F(ModelSyncLiveTest, GeometrySceneArrivesAsGroupedMeshesInRendererSpace) {
  start();
  const json synced = sync();
  ASSERT_EQ(synced.value("outcome", ""), "complete");

  // The restricted tags take their selections ("sides" reaches past the last polygon and is
  // clipped), the unrestricted one the rest; an object without texture tags is its own group.
  // The plank comes from its deform cache, the generator from its cache. The hidden marker is
  // sent only as the source of its instance; disabled, null and instance objects send nothing.
  EXPECT_EQ(triangleCounts(synced), (std::map<std::string, size_t>{{"Floor/wood", 2},
                                                                    {"Cube/wood", 2},
                                                                    {"Cube/red", 2},
                                                                    {"Cube/blue", 8},
                                                                    {"Gem/glass", 8},
                                                                    {"Plank/Plank", 4},
                                                                    {"Generator/red", 1},
                                                                    {"Pillar/wood", 2},
                                                                    {"Post/Post", 1},
                                                                    {"Hidden marker/Hidden marker", 1}}));
  // The cube's instance is reached by its own walk and as the inner link of the instance of the
  // instance, and places the cube once; that outer one places nothing, as its target holds no
  // geometry. The loop of instances places nothing either.
  EXPECT_EQ(summary(synced), (Summary{{"Floor/wood", 1},
                                      {"Cube/wood", 1},
                                      {"Cube/red", 1},
                                      {"Cube/blue", 1},
                                      {"Cube/wood copy", 1},
                                      {"Cube/red copy", 1},
                                      {"Cube/blue copy", 1},
                                      {"Gem/glass", 1},
                                      {"Plank/Plank", 1},
                                      {"Generator/red", 1},
                                      {"Pillar/wood", 1},
                                      {"Post/Post", 1},
                                      {"Hidden marker/Hidden marker", 1},
                                      {"Hidden marker/Hidden marker copy", 1}}));
  const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const Placed& entry : held(synced)) {
    if (!entry.copy) {
      EXPECT_EQ(entry.matrix, identity) << entry.label;
    }
  }
  for (const char* group : {"Cube/wood", "Cube/red", "Cube/blue"}) {
    for (const Placed& copy : copiesOf(synced, group)) {
      expectCarries(copy, object("Cube").globalMatrix(), object("Cube instance").globalMatrix(), 100);
    }
  }
  for (const Placed& copy : copiesOf(synced, "Hidden marker/Hidden marker")) {
    expectCarries(copy, object("Hidden marker").globalMatrix(), object("Marker instance").globalMatrix(), 100);
  }

  // The floor's quad (a, b, c, d) = points (0, 3, 2, 1) arrives as corners c, b, a, d, c, a, in
  // world space, metres as centimetres, host (x, y, z) as (z, x, y); its UVs in the same corner
  // order; without a normal or phong tag its normals are zero.
  const json floor = mesh(synced, "Floor/wood");
  EXPECT_EQ(numbers(floor, "positions"), (std::vector<double>{300, 150, -25, 300, -50, -25, 100, -50, -25,
                                                              100, 150, -25, 300, 150, -25, 100, -50, -25}));
  EXPECT_EQ(numbers(floor, "uvs"), (std::vector<double>{1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0}));
  EXPECT_EQ(numbers(floor, "normals"), std::vector<double>(18, 0));
  EXPECT_EQ(floor.at("indices"), json({0, 1, 2, 3, 4, 5}));
  // The cube's top face carries its normal tag's (0, 1, 0): the renderer's (0, 0, 1).
  const auto top = numbers(mesh(synced, "Cube/red"), "normals");
  ASSERT_EQ(top.size(), 18u);
  for (size_t v = 0; v < 6; ++v) {
    EXPECT_EQ((std::vector<double>(top.begin() + 3 * v, top.begin() + 3 * v + 3)), (std::vector<double>{0, 0, 1}));
  }
  // The gem's phong normals, turned by its rotation, stay of unit length.
  const auto gem = numbers(mesh(synced, "Gem/glass"), "normals");
  ASSERT_EQ(gem.size(), 72u);
  for (size_t v = 0; v < 24; ++v) {
    EXPECT_NEAR(std::hypot(gem[3 * v], gem[3 * v + 1], gem[3 * v + 2]), 1.0, 1e-5) << "vertex " << v;
  }
}

TEST_F(ModelSyncLiveTest, LaterSyncsSendOnlyWhatChanged) {
  setUnit(cinema::DocumentUnit::Centimetre);
  start();
  json before = sync();
  Summary expected = summary(before);
  ASSERT_EQ(expected.size(), 14u);

  struct Step {
    const char* name;
    std::function<void()> change;
    // Mesh objects begun: the changed objects, and on every sync the five instance sources
    // (the cube or the gem, the cube's instance, both loop objects, the hidden marker).
    int32_t meshesSent;
    Summary gone, added;
    std::function<void(const json& before, const json& after)> check;
  };
  const Step steps[] = {
      {"a second sync without change", [] {}, 5, {}, {},
       [&](const json& previous, const json& now) {
         EXPECT_EQ(now.at("meshes"), previous.at("meshes"));
         // Every copy is made anew under a new name.
         for (const Placed& copy : held(now)) {
           if (!copy.copy) continue;
           for (const Placed& old : held(previous)) EXPECT_NE(copy.name, old.name) << copy.label;
         }
       }},
      {"move the pillar",
       [&] { object("Pillar").setLocalMatrix({{3, 0, 0.5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}); },
       // The pillar, once for itself and once more as the start of its level's walk, and the post
       // after it on its level.
       8, {}, {},
       [&](const json& previous, const json& now) {
         auto moved = numbers(mesh(previous, "Pillar/wood"), "positions");
         for (size_t v = 0; v < moved.size(); v += 3) moved[v] += 0.5;
         const auto positions = numbers(mesh(now, "Pillar/wood"), "positions");
         ASSERT_EQ(positions.size(), moved.size());
         for (size_t i = 0; i < moved.size(); ++i) EXPECT_NEAR(positions[i], moved[i], 1e-5) << i;
         // Sent again, the pillar and the post come after the objects that were kept; the
         // instance sources are sent on every sync.
         EXPECT_EQ(ownMeshOrder(previous),
                   (std::vector<std::string>{"Floor/wood", "Pillar/wood", "Post/Post", "Gem/glass", "Plank/Plank",
                                             "Generator/red", "Cube/blue", "Cube/red", "Cube/wood",
                                             "Hidden marker/Hidden marker"}));
         EXPECT_EQ(ownMeshOrder(now),
                   (std::vector<std::string>{"Floor/wood", "Gem/glass", "Plank/Plank", "Generator/red", "Pillar/wood",
                                             "Post/Post", "Cube/blue", "Cube/red", "Cube/wood",
                                             "Hidden marker/Hidden marker"}));
       }},
      {"re-point the cube's instance at the gem",
       [&] {
         object("Cube instance").setParameter(cinema::instanceLink, cinema::GeData(cinema::LinkValue{&object("Gem")}));
       },
       5, {{"Cube/wood copy", 1}, {"Cube/red copy", 1}, {"Cube/blue copy", 1}}, {{"Gem/glass copy", 1}},
       [&](const json&, const json& now) {
         for (const Placed& copy : copiesOf(now, "Gem/glass")) {
           expectCarries(copy, object("Gem").globalMatrix(), object("Cube instance").globalMatrix(), 1);
         }
       }},
      {"hide the post", [&] { object("Post").setRenderMode(cinema::RenderMode::Off); }, 5, {{"Post/Post", 1}}, {},
       nullptr},
      {"delete the floor", [&] { object("Floor").remove(); }, 5, {{"Floor/wood", 1}}, {}, nullptr},
      {"change the unit from centimetres to metres", [&] { setUnit(cinema::DocumentUnit::Metre); },
       // Each of the five objects with geometry once, the plank once more for its deformer, and
       // the sources.
       11, {}, {},
       [&](const json& previous, const json& now) {
         ASSERT_EQ(meshes(now).size(), meshes(previous).size());
         for (const json& old : meshes(previous)) {
           const auto was = numbers(old, "positions");
           const auto is = numbers(mesh(now, label(old.at("name"))), "positions");
           ASSERT_EQ(is.size(), was.size()) << label(old.at("name"));
           for (size_t i = 0; i < was.size(); ++i) EXPECT_NEAR(is[i], 100 * was[i], 1e-3) << label(old.at("name"));
         }
         for (const Placed& copy : copiesOf(now, "Gem/glass")) {
           expectCarries(copy, object("Gem").globalMatrix(), object("Cube instance").globalMatrix(), 100);
         }
       }},
      // The hidden marker was sent only as its instance's source: that mesh goes with the instance.
      {"delete the hidden marker's instance", [&] { object("Marker instance").remove(); }, 4,
       {{"Hidden marker/Hidden marker", 1}, {"Hidden marker/Hidden marker copy", 1}}, {}, nullptr},
  };

  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int32_t sentBefore = meshesSent();
    step.change();
    const json after = sync();
    ASSERT_EQ(after.value("outcome", ""), "complete");
    EXPECT_EQ(meshesSent() - sentBefore, step.meshesSent);
    for (const auto& [name, count] : step.gone) {
      if ((expected[name] -= count) == 0) expected.erase(name);
    }
    for (const auto& [name, count] : step.added) expected[name] += count;
    EXPECT_EQ(summary(after), expected);
    if (step.check) step.check(before, after);
    before = after;
  }
}

TEST_F(ModelSyncLiveTest, SelectionRangesBeforeTheFirstPolygonAreClippedAway) {
  // Ranges the host hands over with negative indices: the cube's "sides" (polygons 2 to 5, and
  // indices past the end) gains two, one wholly negative and one reaching into the polygons.
  for (const auto& tag : object("Cube").tags()) {
    if (auto* selection = dynamic_cast<cinema::SelectionTag*>(tag.get()); selection && selection->name() == cinema::String("sides")) {
      selection->selection.selectRange(-20, -10);
      selection->selection.selectRange(-1, 0);
    }
  }
  start();
  const json synced = sync();
  ASSERT_EQ(synced.value("outcome", ""), "complete");
  // Polygon 0 joins the sides; the top stays red and nothing is left for the unrestricted wood.
  const auto counts = triangleCounts(synced);
  EXPECT_EQ(counts.at("Cube/blue"), 10u);
  EXPECT_EQ(counts.at("Cube/red"), 2u);
  EXPECT_FALSE(counts.contains("Cube/wood"));
}

TEST_F(ModelSyncLiveTest, EmptiedDocumentTakesEverythingFromTheRenderer) {
  start();
  ASSERT_FALSE(held(sync()).empty());
  while (HostObject* first = document_->firstObject()) first->remove();

  // The cycle still runs: the renderer accepts the handshake and, with no instance left in the
  // scene, receives no data.
  EXPECT_EQ(sync().value("outcome", ""), "no data");
  EXPECT_TRUE(session_.sentObjects.empty());
  EXPECT_TRUE(session_.instancesByObject.empty());
  EXPECT_TRUE(session_.sentSourceMeshes.empty());
  EXPECT_TRUE(session_.connector->engine.bundle().instances.empty());
}

}  // namespace
