// The Redshift material (host type 1036224) as a material record: its classic shader graph, in
// the material's branch "Node", is walked level by level until the first node of class
// "Material" or "StandardMaterial"; that node's parameters and textured input ports fill the
// record. Textures come from "TextureSampler" nodes (their file and placement), bump textures
// from a sampler behind a "BumpMap" node.
//
// Thread: the host's main thread, inside a material export.
#pragma once

#include "conversion/materials/material_record.h"
#include "shader_graph.h"

namespace Zv::conversion {

// Fills `record` from the Redshift material of context.source and records "redshift 3.0" in the
// session's "dccmaterial_type" list. False when the key has no host material (the slots are
// emptied and the names stay), else true; a material without a graph, or whose graph holds no
// material node, keeps the record's defaults under the key's names. Fields the converted node
// does not name keep what the record held; slots are rebuilt, in the order of the node's ports.
// Precondition: context.session is set.
bool convertRedshift(ZvMaterial& record, const ConverterContext& context);

// The first element of the material's branch named "Node" (the last such branch among the first
// 20), or null when there is none, or its list is missing or empty.
const cinema::ShaderGraphNode* findNodeBranch(const cinema::HostMaterial& material);

// Map one "Material" or "StandardMaterial" node into the record: its fixed parameters, then its
// connected input ports in index order (a "TextureSampler" source adds a slot with the sampler's
// file and placement; the bump port takes the sampler behind a "BumpMap" node). Both return
// false once a node was read (which ends the walk), true for a null node.
bool readRsMaterialNode(ZvMaterial& record, const ConverterContext& context, const cinema::ShaderGraphNode* node);
bool readRsStandardMaterialNode(ZvMaterial& record, const ConverterContext& context,
                                const cinema::ShaderGraphNode* node);

}  // namespace Zv::conversion
