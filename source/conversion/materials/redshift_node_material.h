// A Redshift node material (a host node material of type 5703 with a graph in the Redshift node
// space) as a material record. Only in builds with node materials (host_version.h).
//
// The graph's output node is found by the prefix of its id ("standardmaterial@", "material@",
// "incandescent@", "carpaint@"; car paint wins over incandescent over material over standard
// material); a fixed set of its input ports per kind fills the record, and a port fed by a texture
// sampler node (directly or through colour-invert nodes, which mark the slot inverted) adds a
// slot whose file is the sampler's, resolved where it lies.
//
// Thread: the host's main thread, inside a material export.
#pragma once

#include <optional>
#include <string_view>

#include "conversion/materials/material_record.h"
#include "conversion/textures/texture_files.h"
#include "node_space.h"

namespace Zv::conversion {

// The Redshift port ids the readers compare against, interned on first use and kept for the
// module's life. Named by the last two parts of their id ("standardmaterial.base_color"); path is
// the sampler's file port "path".
struct RedshiftPortIds {
  cinema::nodes::Id incandescentAlpha, carpaintBaseColor, standardBaseColor, standardBaseColorWeight;
  cinema::nodes::Id carpaintBumpInput, materialBumpInput, standardBumpInput, incandescentColor;
  cinema::nodes::Id incandescentColormode, materialDiffuseColor, materialDiffuseWeight, materialEmissionColor;
  cinema::nodes::Id standardEmissionColor, materialEmissionWeight, standardEmissionWeight, invertInput;
  cinema::nodes::Id incandescentIntensity, standardMetalness, samplerOffset, materialOpacityColor;
  cinema::nodes::Id standardOpacityColor, invertOutcolor, samplerOutcolor, path;
  cinema::nodes::Id materialReflColor, standardReflColor, materialReflIor, standardReflIor;
  cinema::nodes::Id materialReflMetalness, materialReflRoughness, standardReflRoughness, materialReflWeight;
  cinema::nodes::Id standardReflWeight, materialRefrColor, standardRefrColor, materialRefrIor;
  cinema::nodes::Id materialRefrWeight, standardRefrWeight, samplerRotate, samplerScale;
  cinema::nodes::Id carpaintSpecColor, carpaintSpecGloss, carpaintSpecWeight, incandescentTemperature;
};
const RedshiftPortIds& redshiftPortIds();

// Whether the dispatcher sends `material` here: a node material, the host's active node space is
// the Redshift one, and the material has a graph there.
bool isRedshiftNodeMaterial(const cinema::HostMaterial& material);

// Fills `record` from the node material of context.source and records "redshift 3.5". False when
// the key has no host material, else true; a graph that cannot be fetched, has no root or no node
// of the four kinds leaves the record's defaults under the key's names.
bool convertRedshiftNodes(ZvMaterial& record, const ConverterContext& context);

// Finds the output node of `graph` and runs its kind's readers; nothing when the graph has no
// valid root or no node of the four kinds.
void readRedshiftGraph(ZvMaterial& record, const ConverterContext& context, const cinema::nodes::Graph& graph);

// The reader sets of the four kinds, each over the output node `node`: they run their port
// readers in order and stop at the first that fails (a weight port whose read fails). True when
// every reader ran. The car paint set marks the record type 3 only then.
bool readStandardMaterialKind(ZvMaterial& record, const ConverterContext& context, const cinema::nodes::Node& node);
bool readMaterialKind(ZvMaterial& record, const ConverterContext& context, const cinema::nodes::Node& node);
bool readIncandescentKind(ZvMaterial& record, const ConverterContext& context, const cinema::nodes::Node& node);
bool readCarPaintKind(ZvMaterial& record, const ConverterContext& context, const cinema::nodes::Node& node);

// The walks below keep the set of what they visited, so they end on a graph that loops back.
//
// The first node, depth first from `node` through child nodes, whose id starts with `prefix`.
// Prints "Id: <id>" on the host's diagnostic output for every node it visits (with the source
// position "redshift_material_adapter(625)" in the builds for S24 and 2023).
const cinema::nodes::Node* findNodeByIdPrefix(const cinema::nodes::Node& node, std::string_view prefix);
// The first port, depth first through the node's whole port tree, with the id `id`.
const cinema::nodes::Port* findPortById(const cinema::nodes::Node& node, cinema::nodes::Id id);
// The texture sampler node that feeds `input`, directly or through colour-invert nodes; sets
// *inverted (when given) when the path runs through one; a second invert does not clear it. Null
// when none does, also when invert nodes feed each other in a loop.
const cinema::nodes::Node* followTextureConnection(const cinema::nodes::Port& input, bool* inverted);

// The port's value as a float or a pair, read through this build's value attribute ("constant"
// for S24 and 2023, "effectivevalue" for 2025 and 2026); a missing value, or one of another type,
// reads 0; nullopt when the read fails.
std::optional<double> readFloatPort(const cinema::nodes::Port& port);
std::optional<cinema::nodes::Vector2> readVector2Port(const cinema::nodes::Port& port);

// The channel strategy for a node-graph texture sampler (channel.samplerNode): the sampler's
// "path" resolved against the document's folder, named M_S_F, not copied; its scale, offset and
// rotation placed on the slot. A file that does not resolve leaves the slot without an image and
// its placement unread. False only when the slot's name does not convert.
bool exportNodeSampler(SyncSession& session, ZvTexture& slot, const TextureChannel& channel);

}  // namespace Zv::conversion
