// The classic Redshift material converter on the host stand-in's shader graph: where the graph is
// found, which node the level-by-level walk converts, each material class's parameters and ports,
// bump textures behind a "BumpMap" node, and the files the sampler slots get.
#include "conversion/materials/redshift_material.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter_summary.h"
#include "conversion/materials/material_record.h"
#include "host_bitmap.h"
#include "host_material.h"
#include "host_text.h"
#include "session/sync_session.h"
#include "shader_graph.h"
#include "util/string_utils.h"
#include "temp_dir.h"

namespace {

using namespace converter_test;

using cinema::Filename;
using cinema::GeData;
using cinema::HostMaterial;
using cinema::ShaderGraphNode;
using cinema::String;
using cinema::Vec3;
using Zv::conversion::ConverterContext;
using Zv::conversion::ZvMaterial;
using Zv::conversion::ZvMaterialV2;

constexpr int32_t otherType = 5000;  // a node of the branch that is not a shader graph node

// The parent takes ownership, and the raw pointer handed back is for building further. Passing
// another type gives a node whose class name looks right but which the converter must not accept.
ShaderGraphNode* add(ShaderGraphNode& parent, const std::string& className,
                     int32_t type = cinema::shaderGraphNodeType) {
  return parent.appendChild(std::make_unique<ShaderGraphNode>(type, String(className)));
}

void param(ShaderGraphNode& node, int32_t id, double value) { node.setParameter(id, GeData(value)); }
// The overload chosen fixes the type of the stored value, so an argument's C++ type matters: 10012
// is written as an integer mode on a "Material" and as a colour on a "StandardMaterial".
void param(ShaderGraphNode& node, int32_t id, int32_t value) { node.setParameter(id, GeData(value)); }
void param(ShaderGraphNode& node, int32_t id, Vec3 value) { node.setParameter(id, GeData(value)); }

// A node of `className` under `parent` whose diffuse is `color` at full weight, so the record's
// diffuseColor tells which node was converted.
ShaderGraphNode* colored(ShaderGraphNode& parent, const std::string& className, Vec3 color) {
  ShaderGraphNode* node = add(parent, className);
  param(*node, 10000, color);
  // An unset weight reads as 0 and would turn the diffuse black for every node, hiding which one
  // was converted.
  param(*node, 10001, 1.0);
  return node;
}

// An element appended to a new branch `name` of the material.
ShaderGraphNode* branch(HostMaterial& material, const std::string& name) {
  // The element is a bare node that only serves as the root; the converter looks at its children,
  // not at the element itself.
  return material.addBranch(String(name))->append(std::make_unique<ShaderGraphNode>());
}

// A Redshift material "Paint" whose "Node" branch holds the graph; its nodes go under `root`.
struct Graph {
  // `material` has to be declared before `root`, whose initialiser uses it. `root` points into the
  // material's own graph, so a Graph is handed around by reference.
  HostMaterial material{String("Paint"), cinema::materialRedshift};
  ShaderGraphNode* root = branch(material, "Node");

  // Connects input `port` of `target` to a new top-level node of `className` and hands it back.
  ShaderGraphNode* feed(ShaderGraphNode& target, int32_t port, const std::string& className,
                        int32_t type = cinema::shaderGraphNodeType) {
    // The source becomes a later sibling of the target, not its child; just the input ties them
    // together. As the material node was added first, the walk still meets it before its sources.
    ShaderGraphNode* source = add(*root, className, type);
    target.addInput(port, source);
    return source;
  }
};

// What a bare node of each class gives: its unset parameters read as 0.
Summary bare(const std::string& className) {
  // Starts from the default Summary and sets the fields the converter writes even for an untouched
  // node, so the rows further down state just their own differences.
  Summary s;
  s.diffuse = u"#000000";
  s.emissive = u"#000000";
  s.roughness = 0;
  s.specular = 0;
  // "Material" writes metallic according to its mode 10012, and an unset mode leaves it alone;
  // "StandardMaterial" reads it directly and gets 0.
  if (className == "StandardMaterial") s.metallic = 0;
  return s;
}

class RedshiftMaterialTest : public testing::Test {
 protected:
  RedshiftMaterialTest() {
    std::filesystem::create_directories(dir_ / "cache");
    session_.cacheFolder = Filename(String(dir_ / "cache"));
    session_.documentFolder = Filename(String(dir_.str()));
  }

  // The record comes from the caller, so a test can preset a field, convert twice into the same
  // record, or pass a null material, which gives a key with an empty name.
  bool convertInto(ZvMaterial& record, HostMaterial* material) {
    const Zv::TextureKey key{material, material ? material->name() : String(), String("Paint[1]"), {0, 0, 1, 1}};
    return Zv::conversion::convertRedshift(record, ConverterContext{&key, &session_});
  }

  std::unique_ptr<ZvMaterialV2> convert(HostMaterial& material) {
    auto record = std::make_unique<ZvMaterialV2>();
    EXPECT_TRUE(convertInto(*record, &material));
    return record;
  }

  // Returns a copy, and an empty list while nothing has been recorded, so it can be called before
  // the first conversion.
  std::vector<std::string> recordedTypes() const {
    const auto found = session_.statistics.find("dccmaterial_type");
    if (found == session_.statistics.end()) return {};
    return std::get<std::vector<std::string>>(found->second);
  }

  // The size is a small 2 by 1, as the caller needs a file that loads, not particular pixels.
  // Returns the full path to put into a sampler's file parameter.
  std::string writePng(const std::string& name) {
    cinema::HostBitmap bitmap;
    EXPECT_TRUE(bitmap.allocate(2, 1, false).ok());
    bitmap.setPixel(0, 0, {10, 20, 30, 255});
    const std::string path = dir_ / name;
    EXPECT_TRUE(bitmap.savePng(Filename(String(path))).ok());
    return path;
  }

  zv::test::TempDir dir_;
  Zv::SyncSession session_;
};

// Calls the lookup directly and compares pointers, so finding an equal-looking element in the
// wrong branch would not pass.
TEST_F(RedshiftMaterialTest, GraphIsTheFirstElementOfTheLastNodeBranchAmongTheFirstTwenty) {
  struct Case {
    const char* what;
    std::function<const ShaderGraphNode*(HostMaterial&)> build;  // hands back the expected element
  };
  // Fills the leading entries, to place a "Node" branch at an exact position.
  const auto others = [](HostMaterial& m, int count) {
    for (int i = 0; i < count; ++i) branch(m, "Other");
  };
  const std::vector<Case> cases = {
      {"no branches", [](HostMaterial&) { return nullptr; }},
      {"other names only, case counts",
       [](HostMaterial& m) {
         branch(m, "Other");
         // The match is case-sensitive: "node" is not "Node".
         branch(m, "node");
         return nullptr;
       }},
      {"a Node branch after another",
       [](HostMaterial& m) {
         branch(m, "Other");
         return branch(m, "Node");
       }},
      {"first of several elements",
       [](HostMaterial& m) {
         cinema::ShaderGraphList* list = m.addBranch(String("Node"));
         // The second element is there as a decoy; the pointer to the first is the one that must
         // come back.
         ShaderGraphNode* first = list->append(std::make_unique<ShaderGraphNode>());
         list->append(std::make_unique<ShaderGraphNode>());
         return first;
       }},
      {"no list head", [](HostMaterial& m) { m.addBranch(String("Node"), false); return nullptr; }},
      {"empty list", [](HostMaterial& m) { m.addBranch(String("Node")); return nullptr; }},
      {"the last Node branch counts",
       [](HostMaterial& m) {
         branch(m, "Node");
         return branch(m, "Node");
       }},
      {"a later empty Node branch hides a full one",
       [](HostMaterial& m) {
         branch(m, "Node");
         // The search does not fall back to the earlier, filled branch: the last match counts even
         // when it is empty, so the result is null.
         m.addBranch(String("Node"));
         return nullptr;
       }},
      {"twentieth entry is read",
       [&](HostMaterial& m) {
         // Nineteen others put "Node" at position 20, the last one read; the next row, with
         // twenty, pushes it to 21 and out of reach.
         others(m, 19);
         return branch(m, "Node");
       }},
      {"twenty-first entry is not",
       [&](HostMaterial& m) {
         others(m, 20);
         branch(m, "Node");
         return nullptr;
       }},
  };
  for (const Case& c : cases) {
    HostMaterial material(String("Paint"), cinema::materialRedshift);
    // The expected pointer belongs to this row's material, which therefore has to live until the
    // comparison.
    const ShaderGraphNode* expected = c.build(material);
    EXPECT_EQ(Zv::conversion::findNodeBranch(material), expected) << c.what;
  }
}

TEST_F(RedshiftMaterialTest, WithoutAMaterialNodeTheRecordKeepsItsDefaultsUnderTheKeysNames) {
  struct Case {
    const char* what;
    std::function<void(HostMaterial&)> build;
  };
  const std::vector<Case> cases = {
      {"no Node branch", [](HostMaterial& m) { branch(m, "Other"); }},
      {"empty graph", [](HostMaterial& m) { branch(m, "Node"); }},
      {"other classes only",
       [](HostMaterial& m) {
         ShaderGraphNode* root = branch(m, "Node");
         // Nests a sampler under a colour correction, so the walk has to go through a second level
         // and still find nothing to convert.
         add(*add(*root, "ColorCorrection"), "TextureSampler");
         add(*root, "BumpMap");
       }},
      {"material class on a node of another type",
       [](HostMaterial& m) { add(*branch(m, "Node"), "Material", otherType); }},
      {"the element itself is no graph node",
       [](HostMaterial& m) {
         // The element has both the right type and the right class, yet it must be ignored,
         // because the walk starts with its children.
         m.addBranch(String("Node"))->append(std::make_unique<ShaderGraphNode>(cinema::shaderGraphNodeType,
                                                                               String("Material")));
       }},
  };
  for (const Case& c : cases) {
    HostMaterial material(String("Paint"), cinema::materialRedshift);
    c.build(material);
    // The session is shared by the rows, so the check is for growth by one entry, not for a total.
    const size_t typesBefore = recordedTypes().size();
    const auto record = convert(material);
    // Matches the plain default Summary, not `bare`: with no material node found, not even the
    // zeros of unset parameters are written. The conversion still succeeds.
    EXPECT_EQ(summarise(*record), Summary{}) << c.what;
    EXPECT_EQ(record->displayName, u"Paint") << c.what;
    EXPECT_EQ(record->keyName, u"Paint[1]") << c.what;
    EXPECT_EQ(recordedTypes().size(), typesBefore + 1) << c.what;
    EXPECT_EQ(recordedTypes().back(), "redshift 3.0") << c.what;
  }
}

TEST_F(RedshiftMaterialTest, WithoutAHostMaterialItFailsButStillCountsTheType) {
  ZvMaterialV2 record;
  EXPECT_FALSE(convertInto(record, nullptr));
  // The key carried "Paint[1]", but without a host material the record's key name becomes the
  // default text. The type is counted although the call fails.
  EXPECT_EQ(record.keyName, u"Default material");
  EXPECT_EQ(recordedTypes(), std::vector<std::string>{"redshift 3.0"});
}

// The colour in the record tells which node won. The rows together pin a breadth-first walk that
// stops at the first node having both a material class and the graph node type.
TEST_F(RedshiftMaterialTest, WalkConvertsOnlyTheFirstMaterialNodeLevelByLevel) {
  const Vec3 red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
  struct Case {
    const char* what;
    std::function<void(Graph&)> build;
    std::u16string diffuse;
  };
  const std::vector<Case> cases = {
      {"a top-level StandardMaterial before a Material one level deeper, though first in tree order",
       [&](Graph& g) {
         // A depth-first walk would go down into the colour correction and reach red first. Level
         // by level, green is found one step below the root, before red at two.
         colored(*add(*g.root, "ColorCorrection"), "Material", red);
         colored(*g.root, "StandardMaterial", green);
       },
       u"#00FF00"},
      {"two on one level: Material first",
       [&](Graph& g) {
         colored(*g.root, "Material", red);
         colored(*g.root, "StandardMaterial", green);
       },
       u"#FF0000"},
      {"two on one level: StandardMaterial first",
       [&](Graph& g) {
         colored(*g.root, "StandardMaterial", green);
         colored(*g.root, "Material", red);
       },
       u"#00FF00"},
      {"the runs of a level in queue order, then the next level",
       [&](Graph& g) {
         // Red lies two levels below the root and blue three, so red is reached before the walk
         // gets to the children of "B1".
         colored(*add(*g.root, "A"), "Material", red);
         colored(*add(*add(*g.root, "B"), "B1"), "Material", blue);
       },
       u"#FF0000"},
      {"no depth limit",
       [&](Graph& g) {
         ShaderGraphNode* node = g.root;
         // Twelve nested nodes put the material on the thirteenth level below the root.
         for (int depth = 0; depth < 12; ++depth) node = add(*node, "ColorCorrection");
         colored(*node, "Material", blue);
       },
       u"#0000FF"},
      {"a material class on a node of another type is passed over, its children are not",
       [&](Graph& g) {
         ShaderGraphNode* other = add(*g.root, "Material", otherType);
         // The wrongly typed node gets a full red of its own, so converting it by mistake would
         // show up as FF0000 instead of passing as black.
         param(*other, 10000, red);
         param(*other, 10001, 1.0);
         colored(*other, "StandardMaterial", blue);
       },
       u"#0000FF"},
  };
  for (const Case& c : cases) {
    Graph graph;
    c.build(graph);
    EXPECT_EQ(convert(graph.material)->diffuseColor, c.diffuse) << c.what;
  }
}

TEST_F(RedshiftMaterialTest, FixedParametersOfEachClassFillTheRecord) {
  struct Case {
    const char* what;
    const char* className;
    std::function<void(ShaderGraphNode&)> build;
    std::function<void(Summary&)> expect;
  };
  // Parameters both classes read under the same ids.
  const auto surface = [](ShaderGraphNode& n) {
    // Colour times weight, cut to bytes: 1 × 0.5 × 255 = 127.5 gives 7F, 0.5 × 0.5 × 255 = 63.75
    // gives 3F, and 0 stays 00.
    param(n, 10000, Vec3{1, 0.5, 0});
    param(n, 10001, 0.5);
    param(n, 10007, 0.3);
    // Specular is the mean of the colour times its weight: (0.9 + 0.6 + 0.3) / 3 = 0.6, and 0.6 ×
    // 0.25 = 0.15.
    param(n, 10005, Vec3{0.9, 0.6, 0.3});
    param(n, 10006, 0.25);
  };
  const auto expectSurface = [](Summary& s) {
    s.diffuse = u"#7F3F00";
    s.roughness = 0.3f;
    s.specular = 0.15f;
  };
  const std::vector<Case> cases = {
      {"Material: nothing set reads as 0", "Material", [](ShaderGraphNode&) {}, [](Summary&) {}},
      {"Material: every fixed parameter", "Material",
       [&](ShaderGraphNode& n) {
         surface(n);
         param(n, 10060, Vec3{0, 1, 0});
         // The weight is halved on the way into the record, so 0.4 gives strength 0.2. Above 0 it
         // also switches the emission on; the row with no weight keeps the colour but stays off.
         param(n, 10061, 0.4);
         // White refraction at weight 0.5 leaves opacity 1 − 0.5 = 0.5 and makes the material type
         // 1.
         param(n, 10019, Vec3{1, 1, 1});
         param(n, 10020, 0.5);
       },
       [&](Summary& s) {
         expectSurface(s);
         s.emissive = u"#00FF00";
         s.emissiveStrength = 0.2f;
         s.emissiveOn = true;
         s.opacity = 0.5f;
         s.materialType = 1;
       }},
      {"Material: emission weight 0 is off", "Material",
       [](ShaderGraphNode& n) { param(n, 10060, Vec3{0, 1, 0}); },
       [](Summary& s) { s.emissive = u"#00FF00"; }},
      {"StandardMaterial: nothing set reads as 0", "StandardMaterial", [](ShaderGraphNode&) {}, [](Summary&) {}},
      {"StandardMaterial: every fixed parameter", "StandardMaterial",
       [&](ShaderGraphNode& n) {
         surface(n);
         // The results match those of "Material", but emission and refraction sit under different
         // ids here, and 10012, the metalness mode there, is the refraction colour here.
         param(n, 10042, Vec3{0, 0, 1});
         param(n, 10043, 0.4);
         param(n, 10012, Vec3{1, 1, 1});
         param(n, 10013, 0.5);
         // Metallic is a plain float in this class, with no mode to choose its source.
         param(n, 10004, 0.8);
       },
       [&](Summary& s) {
         expectSurface(s);
         s.emissive = u"#0000FF";
         s.emissiveStrength = 0.2f;
         s.emissiveOn = true;
         s.opacity = 0.5f;
         s.materialType = 1;
         s.metallic = 0.8f;
       }},
      {"StandardMaterial: emission weight 0 is off", "StandardMaterial",
       [](ShaderGraphNode& n) { param(n, 10042, Vec3{0, 0, 1}); },
       [](Summary& s) { s.emissive = u"#0000FF"; }},
  };
  for (const Case& c : cases) {
    Graph graph;
    c.build(*add(*graph.root, c.className));
    // The row's edits go on top of the class's zeros, so the order is fixed: `bare` first, then
    // `expect`.
    Summary expected = bare(c.className);
    c.expect(expected);
    EXPECT_EQ(summarise(*convert(graph.material)), expected) << c.what;
  }
}

TEST_F(RedshiftMaterialTest, MaterialMetalnessFollowsItsMode) {
  struct Case {
    const char* what;
    std::function<void(Graph&, ShaderGraphNode&)> build;
    float metallic;
    // Red is what `colored` gives the node, so rows that do not touch the diffuse can leave this
    // out.
    std::u16string diffuse = u"#FF0000";
  };
  const auto mode = [](ShaderGraphNode& n, int32_t value) { param(n, 10012, value); };
  const auto ior = [&](double value) {
    // `value` is captured by copy because the parameter of `ior` is gone by the time the row runs;
    // `mode` outlives the table and can be held by reference.
    return [&, value](Graph&, ShaderGraphNode& n) {
      mode(n, 3);
      // The rows put 1.0, 2.0 and 3.0 at metallic 0 and the values outside, 0.5 and 4.0, at
      // metallic 1, so both ends of the range 1 to 3 count as inside.
      param(n, 10018, value);
    };
  };
  const std::vector<Case> cases = {
      {"mode 0 keeps the record's value", [&](Graph&, ShaderGraphNode& n) { mode(n, 0); }, 0.25f},
      {"mode 4 keeps the record's value", [&](Graph&, ShaderGraphNode& n) { mode(n, 4); }, 0.25f},
      {"mode 1: colour 10013 as diffuse and its mean",
       [&](Graph&, ShaderGraphNode& n) {
         mode(n, 1);
         // Metallic is the mean, (0.2 + 0.4 + 0.6) / 3 = 0.4. The same colour replaces the red
         // diffuse: 51, 102 and 153 are 33, 66 and 99.
         param(n, 10013, Vec3{0.2, 0.4, 0.6});
       },
       0.4f, u"#336699"},
      {"mode 1, diffuse port connected afterwards: weight grey",
       [&](Graph& g, ShaderGraphNode& n) {
         mode(n, 1);
         param(n, 10013, Vec3{0.2, 0.4, 0.6});
         // Ports are handled after the fixed parameters, so the connected diffuse overwrites the
         // colour from mode 1 with the weight as grey, 0.5 giving 7F. Metallic keeps its 0.4.
         param(n, 10001, 0.5);
         g.feed(n, 10000, "ColorCorrection");
       },
       0.4f, u"#7F7F7F"},
      {"mode 2: float 10017",
       [&](Graph&, ShaderGraphNode& n) {
         mode(n, 2);
         param(n, 10017, 0.7);
       },
       0.7f},
      {"mode 3 at 1.0", ior(1.0), 0.0f},
      {"mode 3 at 2.0", ior(2.0), 0.0f},
      {"mode 3 at 3.0", ior(3.0), 0.0f},
      {"mode 3 at 0.5", ior(0.5), 1.0f},
      {"mode 3 at 4.0", ior(4.0), 1.0f},
  };
  for (const Case& c : cases) {
    Graph graph;
    c.build(graph, *colored(*graph.root, "Material", {1, 0, 0}));
    ZvMaterialV2 record;
    // Starts from a value no other row expects, so "keeps the record's value" can be told apart
    // from metallic being written as 0 or 1.
    record.metallic = 0.25f;
    EXPECT_TRUE(convertInto(record, &graph.material));
    EXPECT_FLOAT_EQ(record.metallic, c.metallic) << c.what;
    EXPECT_EQ(record.diffuseColor, c.diffuse) << c.what;
  }
}

// A connected port changes its field whatever graph node feeds it in some cases, such as diffuse,
// but the slot needs a "TextureSampler" as source. The rows use one helper for each kind of source
// to separate the two effects.
TEST_F(RedshiftMaterialTest, ConnectedPortsSetTheirFieldsAndAddSamplerSlotsInPortOrder) {
  struct Case {
    const char* what;
    const char* className;
    std::function<void(Graph&, ShaderGraphNode&)> build;
    std::function<void(Summary&)> expect;
  };
  const auto sampler = [](Graph& g, ShaderGraphNode& n, int32_t port) { g.feed(n, port, "TextureSampler"); };
  const auto other = [](Graph& g, ShaderGraphNode& n, int32_t port) { g.feed(n, port, "ColorCorrection"); };
  // A "BumpMap" node on `port` whose input 10000 comes from a node of `className`.
  const auto bumpMap = [](Graph& g, ShaderGraphNode& n, int32_t port, const char* className) {
    // Reads from the inside out: the inner call puts the "BumpMap" node on the material's port,
    // and the outer one connects a node to input 10000 of that "BumpMap".
    g.feed(*g.feed(n, port, "BumpMap"), 10000, className);
  };
  const std::vector<Case> cases = {
      // "Material"
      {"diffuse fed by a colour correction: weight grey, no slot", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         // The connected colour is not evaluated. The weight alone sets a grey, 0.5 × 255 cut to
         // 7F, and a source that is no sampler adds no slot.
         param(n, 10001, 0.5);
         other(g, n, 10000);
       },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; }},
      {"diffuse fed by a sampler", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         param(n, 10001, 1.0);
         sampler(g, n, 10000);
       },
       [](Summary& s) { s.diffuse = u"#FFFFFF"; s.slots = {0}; }},
      {"specular", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         // Specular takes the weight 0.5 by itself; the unset colour 10005, which would make it 0,
         // no longer counts once the port is connected.
         param(n, 10006, 0.5);
         sampler(g, n, 10005);
       },
       [](Summary& s) { s.specular = 0.5f; s.slots = {1}; }},
      {"roughness", "Material", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10007); },
       [](Summary& s) { s.roughness = 1; s.slots = {2}; }},
      {"metalness", "Material", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10017); },
       [](Summary& s) { s.metallic = 1; s.slots = {3}; }},
      {"refraction fed by a colour correction", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         // The port acts as a full refraction colour: opacity is 1 − 0.25 = 0.75 and the type
         // becomes 1 even without a sampler.
         param(n, 10020, 0.25);
         other(g, n, 10019);
       },
       [](Summary& s) { s.opacity = 0.75f; s.materialType = 1; }},
      {"refraction fed by a sampler", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         param(n, 10020, 0.25);
         sampler(g, n, 10019);
       },
       [](Summary& s) { s.opacity = 0.75f; s.materialType = 1; s.slots = {9}; }},
      {"cut-out opacity fed by a sampler", "Material", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10059); },
       [](Summary& s) { s.materialType = 6; s.slots = {9}; }},
      {"cut-out opacity fed by a colour correction", "Material",
       [&](Graph& g, ShaderGraphNode& n) { other(g, n, 10059); }, [](Summary&) {}},
      {"refraction (1, 1, 1) at 0.5 overrides the cut-out type", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         // The cut-out port alone would set type 6, but for "Material" the refraction has the last
         // word and sets type 1. Slot 9 stays.
         param(n, 10019, Vec3{1, 1, 1});
         param(n, 10020, 0.5);
         sampler(g, n, 10059);
       },
       [](Summary& s) { s.opacity = 0.5f; s.materialType = 1; s.slots = {9}; }},
      {"emission", "Material", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10060); },
       [](Summary& s) { s.slots = {6}; }},
      {"a port without a connection", "Material",
       [](Graph&, ShaderGraphNode& n) {
         // With weight 1 a port wrongly taken as connected would turn the diffuse white. It has to
         // stay black, as an input without a source is the same as none.
         param(n, 10001, 1.0);
         n.addInput(10000);
       },
       [](Summary&) {}},
      {"a source that is no graph node", "Material",
       [](Graph& g, ShaderGraphNode& n) {
         param(n, 10001, 1.0);
         // The class name says sampler but the type is not that of a graph node, so the connection
         // is ignored completely: no white diffuse and no slot.
         g.feed(n, 10000, "TextureSampler", otherType);
       },
       [](Summary&) {}},
      {"a port no row names", "Material", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10001); },
       [](Summary&) {}},
      {"slots in port order", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         // The ports are deliberately not in numeric order, so the expected slots 6, 0, 9, 1, 4
         // show that slots follow the order of the connections.
         for (const int32_t port : {10060, 10000, 10059, 10005, 10062}) {
           // Bump needs the "BumpMap" node in between; a sampler placed straight on 10062 would
           // add no slot.
           if (port == 10062) bumpMap(g, n, port, "TextureSampler");
           else sampler(g, n, port);
         }
       },
       [](Summary& s) { s.materialType = 6; s.bump = 1; s.slots = {6, 0, 9, 1, 4}; }},
      {"bump through a BumpMap node", "Material",
       [&](Graph& g, ShaderGraphNode& n) { bumpMap(g, n, 10062, "TextureSampler"); },
       [](Summary& s) { s.bump = 1; s.slots = {4}; }},
      {"sampler straight on the bump port", "Material", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10062); },
       [](Summary&) {}},
      {"BumpMap fed by a colour correction, or by a sampler on another input", "Material",
       [&](Graph& g, ShaderGraphNode& n) {
         ShaderGraphNode* bump = g.feed(n, 10062, "BumpMap");
         g.feed(*bump, 10000, "ColorCorrection");
         // A sampler is present but on the wrong input. Input 10000 alone is followed, and it
         // leads to a colour correction, so neither bump nor slot 4 is set.
         g.feed(*bump, 10001, "TextureSampler");
       },
       [](Summary&) {}},
      // "StandardMaterial"
      {"diffuse fed by a colour correction", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) {
         param(n, 10001, 0.5);
         other(g, n, 10000);
       },
       [](Summary& s) { s.diffuse = u"#7F7F7F"; }},
      {"metalness", "StandardMaterial", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10004); },
       [](Summary& s) { s.metallic = 1; s.slots = {3}; }},
      {"specular", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) {
         param(n, 10006, 0.5);
         sampler(g, n, 10005);
       },
       [](Summary& s) { s.specular = 0.5f; s.slots = {1}; }},
      {"roughness", "StandardMaterial", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10007); },
       [](Summary& s) { s.roughness = 1; s.slots = {2}; }},
      {"refraction fed by a colour correction: opacity 0, type unchanged", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) { other(g, n, 10012); }, [](Summary& s) { s.opacity = 0; }},
      {"refraction fed by a sampler", "StandardMaterial", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10012); },
       [](Summary& s) { s.opacity = 0; s.materialType = 1; s.slots = {9}; }},
      {"emission", "StandardMaterial", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10042); },
       [](Summary& s) { s.slots = {6}; }},
      {"cut-out opacity", "StandardMaterial", [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10044); },
       [](Summary& s) { s.materialType = 6; s.slots = {9}; }},
      {"refraction then cut-out: the last type stands", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) {
         // Both ports set the type, and the later one wins: 1 from refraction, then 6 from the
         // cut-out. The next row swaps them and ends at 1. Opacity 0 and two slots 9 result either
         // way.
         sampler(g, n, 10012);
         sampler(g, n, 10044);
       },
       [](Summary& s) { s.opacity = 0; s.materialType = 6; s.slots = {9, 9}; }},
      {"cut-out then refraction: the last type stands", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) {
         sampler(g, n, 10044);
         sampler(g, n, 10012);
       },
       [](Summary& s) { s.opacity = 0; s.materialType = 1; s.slots = {9, 9}; }},
      {"transparent fixed parameters, then cut-out: no check after the ports", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) {
         // The fixed parameters make the type 1 with opacity 0.5, then the port changes it to 6.
         // Here this class differs from "Material", where refraction takes the type back.
         param(n, 10012, Vec3{1, 1, 1});
         param(n, 10013, 0.5);
         sampler(g, n, 10044);
       },
       [](Summary& s) { s.opacity = 0.5f; s.materialType = 6; s.slots = {9}; }},
      {"bump through a BumpMap node", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) { bumpMap(g, n, 10046, "TextureSampler"); },
       [](Summary& s) { s.bump = 1; s.slots = {4}; }},
      {"sampler straight on the bump port", "StandardMaterial",
       [&](Graph& g, ShaderGraphNode& n) { sampler(g, n, 10046); }, [](Summary&) {}},
  };
  for (const Case& c : cases) {
    Graph graph;
    // The material node is added before the row connects anything, so it comes ahead of its
    // sources under the root.
    c.build(graph, *add(*graph.root, c.className));
    Summary expected = bare(c.className);
    c.expect(expected);
    EXPECT_EQ(summarise(*convert(graph.material)), expected) << c.className << ": " << c.what;
  }
}

TEST_F(RedshiftMaterialTest, SamplerSlotsCarryTheFileAndPlacementOrStayWithoutAnImage) {
  Graph graph;
  ShaderGraphNode* material = add(*graph.root, "Material");
  ShaderGraphNode* found = graph.feed(*material, 10000, "TextureSampler");
  // The sampler's file is stored as a Filename, not as text. This one exists, while the second
  // sampler names a file that was never written.
  found->setParameter(1000, GeData(Filename(String(writePng("wood.png")))));
  // The first two components become the tiling in u and v; 10012 below gives the offset in the
  // same way and 10013 the angle.
  param(*found, 10011, Vec3{2, 3, 0});
  param(*found, 10012, Vec3{0.25, 0.5, 0});
  param(*found, 10013, 0.75);
  // Roughness is connected after the diffuse, so its slot 2 comes second in the list.
  ShaderGraphNode* missing = graph.feed(*material, 10007, "TextureSampler");
  missing->setParameter(1000, GeData(Filename(String(dir_ / "missing.png"))));

  ZvMaterialV2 record;
  for (int pass = 0; pass < 2; ++pass) {  // a second pass rebuilds the slots, not adds to them
    ASSERT_TRUE(convertInto(record, &graph.material));
    // The textures are indexed below, so a wrong count has to end the test here. A second pass
    // that added to the old slots would give 4.
    ASSERT_EQ(record.textures.size(), 2u);
    const Zv::conversion::ZvTexture& image = *record.textures[0];
    EXPECT_EQ(slotIdOf(image), 0);
    EXPECT_TRUE(image.hasImage);
    // Checks the disk as well as the flag: the path in the record has to lead to a real file.
    EXPECT_TRUE(std::filesystem::exists(Zv::toUtf8String(image.sourceFile.GetString())));
    // These values are exact in binary floating point, so they can be compared with EXPECT_EQ
    // after the change from double to float.
    EXPECT_EQ(image.uTiling, 2.0f);
    EXPECT_EQ(image.vTiling, 3.0f);
    EXPECT_EQ(image.xMove, 0.25f);
    EXPECT_EQ(image.yMove, 0.5f);
    EXPECT_EQ(image.uvAngle, 0.75f);
    EXPECT_EQ(slotIdOf(*record.textures[1]), 2);
    // A file that cannot be found does not remove the slot: it stays in the list, marked as having
    // no image.
    EXPECT_FALSE(record.textures[1]->hasImage);
  }
}

}  // namespace
