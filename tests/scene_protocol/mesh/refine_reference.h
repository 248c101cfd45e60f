// A plain reference of `ms::Mesh::refine` for small, well-formed meshes, to compare its output
// with corner by corner (mesh_refine_reference_test.cpp).
//
// Every attribute is held per corner, in double precision: a face owns its corners, and a corner
// holds its point (an index into the point list, original points first, then each mirror's
// copies in point order) and one value per attribute. Each step is written from its definition
// on that form, without splits or sharing:
// - the input: faces from the counts, or whole triangles of a count-less list (a stray index
//   past the last one goes, and per-corner arrays lose its value with it); faces of no corner go
//   with their material ids; an array is per point when it has as many values as points, else
//   per corner when as many as the indices, else dropped (velocities, bone weights and frame
//   points: per point only);
// - uv0 flips; mirrors across x, y, z = 0, in the space of `mirror_basis` with bit 19 (points
//   classified and reflected there; directions take the reflection's linear part, normals its
//   inverse transpose, renormalised; tangents' w negated); a point within 0.0001 of the plane is
//   not copied, so a per-point value at it is shared, unreflected, with the mirrored face;
// - bones dropped for a `max_bone_influence` other than 4 or 255;
// - smooth normals per point (sum of the faces' first-triangle normals at each point), angle
//   normals per corner (from the point's corners in the faces whose unit normals pass the
//   threshold); flip = bits 6 xor 11, also for a count-less list;
// - double-siding: faces of 3 or more corners appended reversed, normals, tangents (xyz) and
//   blend-shape normal and tangent deltas negated on them, those four then per corner;
// - the no-split path keeps per-point arrays only; the split path keeps every value at its
//   corner, tangents not made afresh included, and orders each shape's frames by weight.
// Values a step cannot give well defined in float are marked `undefined` and not compared (see
// `Corner`). Tangents made afresh and the finishing of non-finite values need the vertices of the
// real output, so they are separate calls.
#pragma once

#include "mesh/mesh.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::test::reference {

using Value = std::array<double, 4>;  // unused components 0
using Vec3 = std::array<double, 3>;

enum class Layout { None, PerPoint, PerCorner };

// What a mirror and double-siding do to an attribute's values.
enum class Kind {
  Copy,          // uv, colours, bone weights: copied
  Direction,     // velocities, frame point deltas: linear part of the reflection
  Normal,        // inverse transpose, renormalised; negated on back faces
  Tangent,       // linear part on xyz, w negated; xyz negated on back faces
  NormalDelta,   // inverse transpose, not renormalised; negated on back faces
  TangentDelta,  // linear part; negated on back faces
};

// The output array an attribute is compared with.
enum class Target {
  Normals,
  Tangents,
  Uv,
  Colors,
  Velocities,
  BoneWeights,
  FramePoints,
  FrameNormals,
  FrameTangents
};

struct Attribute {
  std::string name;
  Target target;
  Kind kind;
  int components;
  Layout layout = Layout::None;
  int set = 0;    // uv set, bone, or shape
  int frame = 0;  // frame of the shape, in input order
};

struct Corner {
  int point = 0;
  std::vector<Value> values;  // one per attribute
  // Generated normals (and the tangents made from them) whose float result the reference cannot
  // pin down: a face normal or a sum of them too small for its rounding, an angle test within
  // rounding of the threshold, a tangent that moves when its inputs move by their rounding.
  bool normalUndefined = false;
  bool tangentUndefined = false;
};

struct Face {
  std::vector<Corner> corners;
  std::int32_t material = 0;
};

struct Result {
  bool split = false;          // bit 0 clear
  bool flip = false;           // bit 6: fans reversed on the split path
  std::int32_t splitUnit = 0;  // vertices per split; 0 for no limit
  bool packed = false;         // material ids of two 16-bit halves
  bool hasMaterials = false;
  bool normalsGenerated = false;
  bool tangentsAfresh = false;
  // A point closer to a mirror plane's tolerance than float rounding can separate: not compared.
  bool borderline = false;
  std::vector<Vec3> points;
  std::vector<Face> faces;
  std::vector<Attribute> attributes;
  int normals = -1, tangents = -1, uv0 = -1;  // their attributes
  std::size_t bones = 0;                      // bones on the wire
  std::vector<std::vector<int>> frameOrder;   // per shape: output frame k is input frame [k]
};

// The point whose position in the space of `basis` (q = p * basis) is q.
Vec3 toObjectSpace(const mu::float4x4& basis, const Vec3& q);

// Runs every step but the tangents made afresh and the finishing. `input` is not changed.
Result refineReference(const ms::Mesh& input);

// Tangents made afresh (when `tangentsAfresh`), per vertex of the real output: `vertexOf[f][k]`
// is the vertex corner k of face f became. Each vertex takes the position, uv0 and normal of its
// first corner; the triangles are fans of the faces of 3 or more corners; the sums are those of
// mu::computeTangents, whose own tests pin its arithmetic. `seed` drives the nudged runs that mark
// ill-conditioned tangents undefined.
void makeTangents(Result& r, const std::vector<std::vector<int>>& vertexOf, std::uint32_t seed);

// Non-finite normals become (0, 1, 0) and tangents (1, 0, 0, 1), as they are sent.
void finish(Result& r);

}  // namespace zv::test::reference
