// Materials and shaders as the material converters read them: channels, reflectance layers,
// link states, procedural patterns, the render preparation with its failures, per-worker render
// records, dirty counts, and the classic shader graph a material keeps in its branches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base_document.h"
#include "host_material.h"
#include "host_parallel.h"

namespace cinema {
namespace {

void expectColor(const Vec3& actual, const Vec3& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-12) << what;
}

// Prepares `shader`, samples it once at (u, v) and releases it.
Vec3 sampleOnce(HostShader& shader, double u, double v) {
  // Uses EXPECT because ASSERT cannot appear in a function that returns a value. The order
  // matters: the record gets its camera and the shader is prepared before sampling, and the
  // release afterwards lets callers pass the same shader in again, as the noise test does many
  // times.
  BaseDocument document;
  HostObject camera(objectCamera);
  RenderRecord record;
  EXPECT_TRUE(record.init(camera));
  EXPECT_TRUE(shader.prepare(document));
  const Vec3 color = shader.sample(u, v, record);
  shader.release();
  return color;
}

TEST(StandardMaterial, ChannelsHoldTheirStateAndShader) {
  HostMaterial material(String("Wood"));
  HostShader* bitmap = material.addShader(std::make_unique<HostShader>(shaderBitmap));
  HostShader* noise = material.addShader(std::make_unique<ProceduralShader>(ProceduralSettings{ProceduralKind::Noise}));
  material.setChannelState(channelColor, true);
  material.setChannelShader(channelColor, bitmap);
  material.setChannelState(channelLuminance, true);
  material.setChannelShader(channelBump, noise);  // a shader in a channel that is off
  material.setChannelState(channelAlpha, true);
  // Switched on and then off, so the later state has to win.
  material.setChannelState(channelAlpha, false);

  struct Case {
    int32_t channel;
    bool on;
    HostShader* shader;
  };
  // State and shader are independent: luminance is on without a shader, and bump keeps its shader
  // while off. Channels that were never touched read as off and empty.
  for (const Case& c : std::vector<Case>{{channelColor, true, bitmap},
                                         {channelLuminance, true, nullptr},
                                         {channelTransparency, false, nullptr},
                                         {channelReflectance, false, nullptr},
                                         {channelBump, false, noise},
                                         {channelAlpha, false, nullptr},
                                         {channelNormal, false, nullptr}}) {
    EXPECT_EQ(material.channelState(c.channel), c.on) << "channel " << c.channel;
    EXPECT_EQ(material.channelShader(c.channel), c.shader) << "channel " << c.channel;
  }
  // Both shaders belong to the material whether or not a channel uses them.
  EXPECT_EQ(material.shaders().size(), 2u);
}

TEST(StandardMaterial, LayerParametersLieAtTheLayersBasePlusTheirOffset) {
  struct Case {
    int32_t id;
    int32_t base;
  };
  // Each layer id takes a block of 512 ids starting at 524288, so id 3 begins at 524288 + 3 * 512
  // = 525824. The last row gives 65535 for maxLayerId: 524288 + 65535 * 512 = 34078208.
  for (const Case& c : std::vector<Case>{{0, 524288}, {1, 524800}, {3, 525824}, {maxLayerId, 34078208}}) {
    EXPECT_EQ(layerParameterBase(c.id), c.base) << "layer " << c.id;
    EXPECT_EQ(ReflectanceLayer{c.id}.base(), c.base) << "layer " << c.id;
  }

  HostMaterial material(String("Metal"));
  EXPECT_EQ(material.reflectanceLayer(0), nullptr);
  // Only the number is kept, so adding a second layer cannot leave it pointing at something that
  // moved. The layer with id 3 is added first on purpose, to tell position from id.
  const int32_t base = material.addReflectanceLayer(3).base();
  material.addReflectanceLayer(0);
  material.setParameter(base + 16, GeData(int32_t(2)));
  material.setParameter(base + 32, GeData(0.3));

  ASSERT_NE(material.reflectanceLayer(0), nullptr);
  EXPECT_EQ(material.reflectanceLayer(0)->id, 3);  // the first layer, whatever its id
  EXPECT_EQ(material.reflectanceLayer(1)->id, 0);
  EXPECT_EQ(material.reflectanceLayer(2), nullptr);
  EXPECT_EQ(material.reflectanceLayer(-1), nullptr);
  const int32_t read = material.reflectanceLayer(0)->base();
  EXPECT_EQ(material.parameter(read + 16).GetInt32(), 2);
  EXPECT_EQ(material.parameter(read + 32).GetFloat(), 0.3);
  // The values were stored at 525840 and 525856, inside the block of layer id 3. The same offset
  // in the block of id 0 is 524304, which was never set, so layers do not share parameters.
  EXPECT_EQ(material.parameter(material.reflectanceLayer(1)->base() + 16).GetType(), GeDataType::Nil);
}

TEST(MaterialLinks, TellNoRecordNowhereAndAShaderApart) {
  HostMaterial corona(String("Corona"), materialCorona);
  HostMaterial other(String("Other"));
  // An empty link is still stored as a record. That differs from an id that was never set, such as
  // 4802 below.
  corona.setParameter(4751, GeData(LinkValue{}));
  HostShader* shader = corona.linkShader(corona, 4301, std::make_unique<HostShader>(shaderBitmap));
  corona.setParameter(4512, GeData(LinkValue{&other}));

  struct Case {
    int32_t id;
    bool record;
    HostShader* shader;
  };
  for (const Case& c : std::vector<Case>{{4802, false, nullptr},  // no record
                                         {4751, true, nullptr},   // a record pointing nowhere
                                         {4301, true, shader},
                                         {4512, true, nullptr}}) {  // a record pointing to a non-shader
    const GeData value = corona.parameter(c.id);
    // linkedShader() gives null for three of the four cases, so only the value's type separates a
    // missing record from a link that leads nowhere or to a material.
    EXPECT_EQ(value.GetType() == GeDataType::Link, c.record) << c.id;
    EXPECT_EQ(linkedShader(value), c.shader) << c.id;
  }
}

TEST(MaterialLinks, AnImageTextureHandsOverOnlyAUvTransform) {
  HostMaterial material(String("Octane"));
  HostShader* texture = material.addShader(std::make_unique<HostShader>(shaderImageTexture));
  // The link is stored on the texture, not on the material, although the call goes through the
  // material. All five placement values differ, so any two swapped in the container would be
  // noticed.
  HostShader* transform = material.linkShader(*texture, imageTextureUv,
                                              std::make_unique<UvTransform>(UvPlacement{0.5, 2, 4, 0.25, 0.75}));
  EXPECT_EQ(asUvTransform(linkedShader(texture->parameter(imageTextureUv))), transform);
  // A shader of another type and a null pointer both give null, so callers can pass on the result
  // of linkedShader() unchecked.
  EXPECT_EQ(asUvTransform(texture), nullptr);
  EXPECT_EQ(asUvTransform(nullptr), nullptr);
  const auto& container = *transform->container();
  EXPECT_EQ(container.at(uvAngle).GetFloat(), 0.5);
  EXPECT_EQ(container.at(uvTilingU).GetFloat(), 2.0);
  EXPECT_EQ(container.at(uvTilingV).GetFloat(), 4.0);
  EXPECT_EQ(container.at(uvOffsetU).GetFloat(), 0.25);
  EXPECT_EQ(container.at(uvOffsetV).GetFloat(), 0.75);
}

TEST(ProceduralShader, PatternsSampleToHandComputedColours) {
  const Vec3 red{1, 0, 0}, blue{0, 0, 1}, orange{1, 0.5, 0}, black{0, 0, 0};
  struct Case {
    const char* what;
    ProceduralSettings settings;
    double u, v;
    Vec3 color;
  };
  // The cell indices are floor(u * cells) and floor(v * cells); an even sum gives a, an odd one b.
  // At u = 1.25 with two cells the index is 2, so red again. At u = -0.25 it is floor(-0.5) = -1,
  // so blue; truncating towards zero would wrongly give red.
  const ProceduralSettings checker{.kind = ProceduralKind::Checker, .a = red, .b = blue, .cells = 2};
  // Blends from a to b along u and ignores v: a quarter of the way from black to orange is {0.25,
  // 0.125, 0}. Outside 0..1 it holds the end colours, whereas the checker keeps repeating.
  const ProceduralSettings gradient{.kind = ProceduralKind::GradientU, .a = black, .b = orange};
  const ProceduralSettings solid{.kind = ProceduralKind::Solid, .a = orange};
  for (const Case& c : std::vector<Case>{
           {"checker cell (0, 0)", checker, 0.25, 0.25, red},
           {"checker cell (1, 0)", checker, 0.75, 0.25, blue},
           {"checker cell (0, 1)", checker, 0.25, 0.75, blue},
           {"checker cell (1, 1)", checker, 0.75, 0.75, red},
           {"checker at a cell's start", checker, 0.5, 0.0, blue},
           {"checker beyond 1 keeps counting", checker, 1.25, 0.25, red},
           {"checker below 0", checker, -0.25, 0.25, blue},
           {"checker of 4 cells", {.kind = ProceduralKind::Checker, .a = red, .b = blue, .cells = 4}, 0.3, 0.1, blue},
           {"gradient start", gradient, 0, 0.9, black},
           {"gradient quarter", gradient, 0.25, 0.1, {0.25, 0.125, 0}},
           {"gradient end", gradient, 1, 0, orange},
           {"gradient clamps below 0", gradient, -1, 0, black},
           {"gradient clamps above 1", gradient, 2, 0, orange},
           {"solid", solid, 0.3, 0.7, orange},
       }) {
    ProceduralShader shader(c.settings);
    expectColor(sampleOnce(shader, c.u, c.v), c.color, c.what);
  }
}

TEST(ProceduralShader, NoiseBlendsItsLatticeValuesBySmoothstepAndTiles) {
  const ProceduralSettings settings{.kind = ProceduralKind::Noise, .cells = 4, .seed = 7};
  ProceduralShader noise(settings);
  const auto at = [&](double u, double v) { return sampleOnce(noise, u, v).x; };  // a black, b white: grey
  const double v00 = ProceduralShader::latticeValue(7, 4, 0, 0);
  const double v10 = ProceduralShader::latticeValue(7, 4, 1, 0);
  const double v01 = ProceduralShader::latticeValue(7, 4, 0, 1);
  const double v11 = ProceduralShader::latticeValue(7, 4, 1, 1);

  // With four cells, lattice point i lies at i / 4. Coordinates 0 and 0.25 therefore fall exactly
  // on points (0, 0) and (1, 1), where no neighbour is blended in.
  EXPECT_NEAR(at(0, 0), v00, 1e-12);
  EXPECT_NEAR(at(0.25, 0.25), v11, 1e-12);
  // smoothstep(1/2) = 1/2: the cell's centre is the mean of its corners.
  EXPECT_NEAR(at(0.125, 0.125), (v00 + v10 + v01 + v11) / 4, 1e-12);
  // smoothstep(1/4) = 3/16 − 2/64 = 0.15625.
  EXPECT_NEAR(at(0.0625, 0), v00 + (v10 - v00) * 0.15625, 1e-12);
  // The lattice wraps: index 4 is index 0, and the pattern repeats past 1.
  EXPECT_EQ(ProceduralShader::latticeValue(7, 4, 4, -4), v00);
  // Shifting by whole units changes nothing: 1.3 - 1 = 0.3 and -0.6 + 1 = 0.4. The tolerance
  // covers the rounding of those decimals.
  EXPECT_NEAR(at(1.3, -0.6), at(0.3, 0.4), 1e-12);

  // The seed decides the values; all lie in 0..1.
  EXPECT_NE(ProceduralShader::latticeValue(8, 4, 0, 0), v00);
  for (const double value : {v00, v10, v01, v11}) {
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0);
  }
  // One cell: every lattice point is the same, so the noise is flat.
  ProceduralShader flat({.kind = ProceduralKind::Noise, .cells = 1, .seed = 7});
  EXPECT_EQ(sampleOnce(flat, 0.1, 0.9).x, sampleOnce(flat, 0.7, 0.2).x);
}

TEST(ShaderRendering, PreparationRecordsTheDocumentAndCanBeMadeToFail) {
  BaseDocument document;
  document.setTime(HostTime{3, 2});
  HostShader shader(shaderBitmap);
  EXPECT_TRUE(shader.prepare(document));
  EXPECT_TRUE(shader.isPrepared());
  EXPECT_EQ(shader.preparedFor(), &document);
  EXPECT_EQ(shader.preparedTime(), (HostTime{3, 2}));
  shader.release();
  EXPECT_FALSE(shader.isPrepared());

  shader.setFailPrepare(true);
  EXPECT_FALSE(shader.prepare(document));
  EXPECT_FALSE(shader.isPrepared());
  // The failed attempt counts as a preparation but needs no release, so the two counts differ by
  // one here.
  EXPECT_EQ(shader.prepareCount(), 2);
  EXPECT_EQ(shader.releaseCount(), 1);
}

TEST(ShaderRendering, APlannedRecordFailureFallsOnTheNthInit) {
  HostObject camera(objectCamera);
  planRenderRecordFailure(3);
  std::vector<bool> results;
  // Each pass creates a new record, so the countdown is shared by all records rather than kept in
  // one. It fires once, on the third init, and the later ones succeed.
  for (int i = 0; i < 5; ++i) results.push_back(RenderRecord().init(camera));
  EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));

  planRenderRecordFailure(1);
  // A new plan replaces the pending one, and 0 means that no init fails.
  planRenderRecordFailure(0);  // cancelled
  RenderRecord record;
  EXPECT_TRUE(record.init(camera));
  EXPECT_EQ(record.camera(), &camera);
}

// A bake as the conversion runs it: columns in parallel, each worker with the record at its index.
TEST(ShaderRendering, PerWorkerRecordsServeAParallelBakeWithoutSharing) {
  setWorkerCount(4);
  // Read back after setting, because the worker index handed to the loop body selects an element
  // in the vectors sized from it.
  const int32_t n = workerCount();
  BaseDocument document;
  HostObject camera(objectCamera);
  std::vector<RenderRecord> records(static_cast<size_t>(n));
  for (int32_t worker = 0; worker < n; ++worker) {
    // Each record learns its own index before the loop starts. The loop body compares that with
    // the worker number it is given, which reveals a record used by the wrong worker.
    records[worker].setSetting(renderWorkerIndex, GeData(worker));
    records[worker].setSetting(renderWorkerCount, GeData(n));
    ASSERT_TRUE(records[worker].init(camera));
  }
  ProceduralShader shader({.kind = ProceduralKind::Checker, .a = {1, 1, 1}, .b = {0, 0, 0}, .cells = 8});
  ASSERT_TRUE(shader.prepare(document));

  constexpr int32_t size = 64;
  // The checker yields only 0 or 1, so a pixel that no worker reached keeps -1 and fails the final
  // comparison.
  std::vector<double> pixels(size * size, -1);
  std::vector<int32_t> misplaced(static_cast<size_t>(n), 0);
  parallelLoop(size, 16, [&](int32_t begin, int32_t end, int32_t worker) {
    RenderRecord& record = records[worker];
    // Adds 1 on a mismatch. Each worker has its own counter and the checks wait until the loop has
    // ended, so threads do not write to a shared one.
    misplaced[worker] += record.setting(renderWorkerIndex).GetInt32() != worker;
    for (int32_t x = begin; x < end; ++x) {
      for (int32_t y = 0; y < size; ++y) {
        // A column x fills its own stretch of the array starting at x * size, so workers with
        // different column ranges write different elements and need no lock. The record is per
        // worker for the same reason, since sampling updates its count.
        pixels[x * size + y] = shader.sample(double(x) / size, double(y) / size, record).x;
      }
    }
  });
  shader.release();
  setWorkerCount(0);

  int64_t samples = 0;
  for (int32_t worker = 0; worker < n; ++worker) {
    samples += records[worker].sampleCount();
    EXPECT_EQ(misplaced[worker], 0);
  }
  // 64 * 64 = 4096: each pixel was sampled once, however the columns were spread over the workers.
  EXPECT_EQ(samples, size * size);
  // Cells of 8 pixels: white where the cell indices x/8 + y/8 are even.
  for (int32_t x = 0; x < size; ++x) {
    // Sampling at x / 64 with 8 cells gives cell x / 8, so x = 8, y = 0 has indices 1 and 0 and
    // must be black.
    for (int32_t y = 0; y < size; ++y) ASSERT_EQ(pixels[x * size + y], (x / 8 + y / 8) % 2 == 0 ? 1.0 : 0.0);
  }
}

TEST(MaterialDirtyCounts, ShaderChangesShowInTheCountWithShadersAlone) {
  HostMaterial material(String("Wood"));
  HostShader* shader = material.addShader(std::make_unique<ProceduralShader>(ProceduralSettings{}));
  const uint32_t own = material.dirtyCount(dirtyData);
  const uint32_t all = material.dirtyCountWithShaders(dirtyData);

  // Two changes to the shader raise only the combined count, by one each. Code that watches
  // dirtyCount() alone would miss them.
  static_cast<ProceduralShader*>(shader)->setSettings({.a = {1, 0, 0}});
  shader->setParameter(1, GeData(2.0));
  EXPECT_EQ(material.dirtyCount(dirtyData), own);
  EXPECT_EQ(material.dirtyCountWithShaders(dirtyData), all + 2);

  // Three changes to the material itself raise its own count by 3. The combined count includes
  // them on top of the shader's two, hence 5.
  material.setChannelShader(channelColor, shader);
  material.setChannelState(channelColor, true);
  material.addReflectanceLayer(0);
  EXPECT_EQ(material.dirtyCount(dirtyData), own + 3);
  EXPECT_EQ(material.dirtyCountWithShaders(dirtyData), all + 5);
}

TEST(ShaderGraph, TreeRunsInHostOrderAndInputsAreBoundsChecked) {
  // Builds two top-level nodes, root and second; root has the children a and b, and a has the
  // child a1. Siblings are chained in the order they were added, and next() ends at the last
  // sibling instead of moving up to the parent's level.
  ShaderGraphList list;
  ShaderGraphNode* root = list.append(std::make_unique<ShaderGraphNode>());
  ShaderGraphNode* second = list.append(std::make_unique<ShaderGraphNode>());
  ShaderGraphNode* a = root->appendChild(std::make_unique<ShaderGraphNode>(shaderGraphNodeType, String("Material")));
  ShaderGraphNode* b = root->appendChild(std::make_unique<ShaderGraphNode>());
  ShaderGraphNode* a1 = a->appendChild(std::make_unique<ShaderGraphNode>());

  EXPECT_EQ(list.first(), root);
  EXPECT_EQ(root->next(), second);
  EXPECT_EQ(second->next(), nullptr);
  EXPECT_EQ(root->down(), a);
  EXPECT_EQ(a->next(), b);
  EXPECT_EQ(b->next(), nullptr);
  EXPECT_EQ(a->down(), a1);
  EXPECT_EQ(b->down(), nullptr);
  EXPECT_EQ(a1->up(), a);
  EXPECT_EQ(a->up(), root);
  EXPECT_EQ(root->up(), nullptr);
  EXPECT_EQ(a->parameter(shaderGraphClass).GetString(), String("Material"));
  EXPECT_EQ(b->parameter(shaderGraphClass).GetType(), GeDataType::Nil);  // no class given, none set

  a->addInput(10000, a1);
  // An input may be added without a source; it still counts and reads back with a null source.
  a->addInput(10005);
  ASSERT_EQ(a->inputCount(), 2);
  EXPECT_EQ(a->input(0)->mainId, 10000);
  EXPECT_EQ(a->input(0)->source, a1);
  EXPECT_EQ(a->input(1)->source, nullptr);
  EXPECT_EQ(a->input(-1), nullptr);
  EXPECT_EQ(a->input(2), nullptr);
}

TEST(MaterialBranches, BranchInfoFillsAtMostMaxEntriesInOrder) {
  HostMaterial material(String("Paint"), materialRedshift);
  const ShaderGraphList* node = material.addBranch(String("Node"));
  // A branch without a head returns null here but is still recorded, so it takes up its place in
  // the order and in the count.
  EXPECT_EQ(material.addBranch(String("Headless"), false), nullptr);
  material.addBranch(String("Third"));

  BranchInfo all[4];
  ASSERT_EQ(material.branchInfo(all, 4), 3);
  EXPECT_EQ(all[0].name, String("Node"));
  EXPECT_EQ(all[0].head, node);
  EXPECT_EQ(all[1].name, String("Headless"));
  EXPECT_EQ(all[1].head, nullptr);
  EXPECT_EQ(all[2].name, String("Third"));

  BranchInfo two[2];
  // The result is the number of entries filled in, not the number of branches, so a caller whose
  // array is full cannot conclude that it has seen them all.
  EXPECT_EQ(material.branchInfo(two, 2), 2);
  EXPECT_EQ(two[1].name, String("Headless"));
  // With room for no entries a null array is accepted and the count is 0.
  EXPECT_EQ(material.branchInfo(nullptr, 0), 0);
}

}  // namespace
}  // namespace cinema
