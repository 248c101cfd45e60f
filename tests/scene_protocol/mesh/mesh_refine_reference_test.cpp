// Seeded random meshes through `refine` and through the plain reference of refine_reference.h,
// compared corner by corner on what reaches the wire: positions, normals, tangents with w, the
// eight UV sets, colours, velocities, bone weights, blend-shape deltas and the material of each
// face.
//
// Meshes: 0 to 12 points (some no face uses, coordinates on and near the mirror planes), 0 to 6
// faces of 0 to 6 corners or a count-less triangle list (sometimes with a stray index), every
// attribute none, per point, per corner or of a size that fits neither, bones, blend shapes, a
// sheared and translated mirror basis. Seed n takes the n-th of the 16,384 combinations of the
// flag bits 0, 1, 6-15, 19 and 20 (a bijection mod 2^14), so 16,384 meshes cover each once.
//
// How the output is read back to the reference's corners:
// - no split (bit 0): the output's counts (none: triangles) give its faces, which must be the
//   reference's faces of at least one corner in order, and its indices the points, numbered as
//   the reference numbers them;
// - split: the output records no splits, only submeshes of split-local indices. A split is a run
//   of consecutive faces; for a run the reference knows its submeshes (triangle groups by
//   material key in first-appearance order, fans reversed with bit 6, then lines, then points,
//   these two of material 0) and the run's vertex count is its largest local index + 1 (every
//   vertex of a split is some corner's, so the local indices use each of 0 to that count - 1;
//   a run whose indices skip one is not the split). The matcher finds the runs that explain the submeshes
//   in order with vertex offsets adding up to the vertex count, each run within the split unit
//   unless it is one face, and closed only when the next face would overflow it. Each corner
//   then has its vertex: offset + local index.
// Values are compared at each corner's vertex, so the comparison does not depend on which corners
// the refiner lets share a vertex; it does check that corners sharing one come from one point.
// Tangents made afresh depend on that sharing (their sums run over the triangles at a vertex):
// the reference computes them over the output's own vertices (see makeTangents).
//
// Not compared: skin weights and influences (not sent), bake transforms (bits 2, 3; the
// hand-worked tests cover them), malformed input (mesh_refine_random_test.cpp), and values the
// reference marks undefined (ill-conditioned generated normals and tangents; their share is
// printed and must stay small). ZV_REFINE_RANDOM_MESHES sets the number of meshes (2,000 by
// default); ZV_REFINE_SEED=n runs mesh n alone.
#include "refine_reference.h"

#include "../memory/debug_capture.h"
#include "mesh/mesh.h"
#include "random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <type_traits>

namespace {

using namespace zv::test::reference;

constexpr int kCombinationBits[] = {0, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 20};
constexpr std::uint32_t kMirrorBasis = 1u << 19;

std::uint32_t flagsOf(std::uint32_t seed) {
  const std::uint32_t combination = (seed * 0x9E37u) % (1u << 14);
  std::uint32_t flags = 0;
  for (int i = 0; i < 14; ++i) {
    if ((combination >> i) & 1) flags |= 1u << kCombinationBits[i];
  }
  return flags;
}

// --- Meshes ---------------------------------------------------------------------------------

class ReferenceMeshes {
 public:
  explicit ReferenceMeshes(std::uint32_t seed) : random_(seed), flags_(flagsOf(seed)) {}

  std::shared_ptr<ms::Mesh> make() {
    auto m = ms::Mesh::create();
    m->path = "/Reference";
    settings(*m);
    const std::uint64_t pointCount = random_.below(13);
    for (std::uint64_t i = 0; i < pointCount; ++i) m->points.push_back(point(*m));
    faces(*m);
    attributes(*m);
    skin(*m);
    blendShapes(*m);
    return m;
  }

 private:
  void settings(ms::Mesh& m) {
    ms::MeshRefineSettings& s = m.refine_settings;
    s.flags = flags_;
    s.split_unit = static_cast<std::int32_t>(random_.below(10)) - 1;
    s.smooth_angle = random_.chance(10) ? 180.0f : random_.uniform(0, 200);
    s.max_bone_influence = random_.chance(10) ? 3 : (random_.chance(50) ? 4 : 255);
    s.mirror_basis = basis();
    if (random_.chance(30)) m.mesh_flags |= ms::Mesh::kPackedMaterialIds;
  }

  // Sheared, scaled (possibly reflecting) and translated; far from singular.
  mu::float4x4 basis() {
    for (;;) {
      mu::float4x4 b = ms::kIdentity4x4;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
          b[4 * r + c] =
              r == c ? random_.sign() * random_.uniform(0.6f, 1.6f) : random_.uniform(-0.4f, 0.4f);
        b[12 + r] = random_.uniform(-1, 1);
      }
      const double det = b[0] * (b[5] * b[10] - b[6] * b[9]) - b[1] * (b[4] * b[10] - b[6] * b[8]) +
                         b[2] * (b[4] * b[9] - b[5] * b[8]);
      if (std::fabs(det) > 0.2) return b;
    }
  }

  // With a mirror basis, half the points are placed by their position in its space, so that
  // some lie on its planes.
  mu::float3 point(const ms::Mesh& m) {
    if (!(flags_ & kMirrorBasis) || random_.chance(50)) return random_.point();
    const mu::float3 q = random_.point();
    const Vec3 p = toObjectSpace(m.refine_settings.mirror_basis, {q.x, q.y, q.z});
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  }

  // Distinct points when there are enough, now and then any.
  void corners(ms::Mesh& m, std::uint64_t count) {
    const std::uint64_t pointCount = m.points.size();
    std::vector<std::int32_t> pool(pointCount);
    for (std::uint64_t i = 0; i < pointCount; ++i) pool[i] = static_cast<std::int32_t>(i);
    const bool distinct = count <= pointCount && random_.chance(90);
    for (std::uint64_t k = 0; k < count; ++k) {
      if (!distinct) {
        m.indices.push_back(static_cast<std::int32_t>(random_.below(pointCount)));
        continue;
      }
      std::swap(pool[k], pool[k + random_.below(pointCount - k)]);
      m.indices.push_back(pool[k]);
    }
  }

  void faces(ms::Mesh& m) {
    const bool countless = random_.chance(20);
    const std::uint64_t faceCount = m.points.empty() ? 0 : random_.below(7);
    for (std::uint64_t f = 0; f < faceCount; ++f) {
      const std::uint64_t c = countless ? 3 : random_.below(7);
      if (!countless) m.counts.push_back(static_cast<std::int32_t>(c));
      corners(m, c);
    }
    if (countless && !m.points.empty() && random_.chance(30)) corners(m, 1 + random_.below(2));
    if (!random_.chance(70)) return;
    const std::uint64_t ids = random_.chance(5) ? faceCount + 1 : faceCount;
    for (std::uint64_t f = 0; f < ids; ++f) {
      const std::int32_t id = static_cast<std::int32_t>(random_.below(5)) - 1;
      m.material_ids.push_back(
          random_.chance(20) ? (id << 16) | static_cast<std::int32_t>(random_.below(3)) : id);
    }
  }

  // None, per point, per corner, or a size that fits neither.
  std::uint64_t size(const ms::Mesh& m, bool perCorner = true) {
    switch (random_.below(perCorner ? 5 : 4)) {
      case 0:
      case 1:
        return 0;
      case 2:
        return m.points.size();
      case 3: {
        const std::uint64_t odd = 1 + random_.below(3);
        const std::uint64_t i = m.indices.size();
        return odd == m.points.size() || odd == i || odd == i - i % 3 ? 0 : odd;
      }
      default:
        return m.indices.size();
    }
  }

  template <class T, class Make>
  void fill(mu::AlignedArray<T>& values, std::uint64_t n, Make make) {
    for (std::uint64_t i = 0; i < n; ++i) values.push_back(make());
  }

  void attributes(ms::Mesh& m) {
    fill(m.normals, size(m), [this] { return random_.unit(); });
    fill(m.tangents, size(m), [this] {
      const mu::float3 t = random_.unit();
      return mu::float4{t.x, t.y, t.z, random_.sign()};
    });
    for (auto& uv : m.m_uv) fill(uv, size(m), [this] { return random_.uv(); });
    fill(m.colors, size(m), [this] { return random_.four(); });
    fill(m.velocities, size(m, false), [this] { return random_.point(); });
  }

  void skin(ms::Mesh& m) {
    if (!random_.chance(25)) return;
    for (std::uint64_t b = 1 + random_.below(3); b > 0; --b) {
      auto bone = ms::BoneData::create();
      bone->path = "/root/b" + std::to_string(b);
      fill(bone->weights, m.points.size(),
           [this] { return random_.chance(50) ? 0.0f : random_.uniform(0, 1); });
      m.bones.push_back(bone);
    }
    m.root_bone_path = "/root";
  }

  void blendShapes(ms::Mesh& m) {
    if (!random_.chance(25)) return;
    for (std::uint64_t s = 1 + random_.below(2); s > 0; --s) {
      auto shape = ms::BlendShapeData::create();
      shape->name = "shape" + std::to_string(s);
      for (std::uint64_t f = 1 + random_.below(3); f > 0; --f) {
        auto frame = ms::BlendShapeFrameData::create();
        frame->weight = static_cast<float>(random_.below(3));
        fill(frame->points, size(m, false), [this] { return random_.point(); });
        fill(frame->normals, size(m), [this] { return random_.point(); });
        fill(frame->tangents, size(m), [this] { return random_.point(); });
        shape->frames.push_back(frame);
      }
      m.blend_shapes.push_back(shape);
    }
  }

  zv::test::RandomSource random_;
  std::uint32_t flags_;
};

// --- Reading the output back to the reference's corners ---------------------------------------

using VertexMap = std::vector<std::vector<int>>;  // [face][corner] -> output vertex

struct Primitive {
  int face;
  std::array<int, 3> corners;  // within the face; as many as the submesh's arity
};

struct ExpectedSubmesh {
  std::int32_t topology;
  std::int32_t material;
  int arity;
  std::vector<Primitive> primitives;
};

// The submeshes of one split holding faces [first, end), as the refiner builds them.
std::vector<ExpectedSubmesh> submeshesOf(const Result& r, int first, int end) {
  std::vector<ExpectedSubmesh> triangles;
  std::map<std::int32_t, std::size_t> groupOf;  // material key -> position in `triangles`
  ExpectedSubmesh lines{1, 0, 2, {}}, points{0, 0, 1, {}};
  const int f0 = r.flip ? 1 : 0;
  for (int f = first; f < end; ++f) {
    const Face& face = r.faces[f];
    const int c = static_cast<int>(face.corners.size());
    if (c == 1) points.primitives.push_back({f, {0, 0, 0}});
    if (c == 2) lines.primitives.push_back({f, {0, 1, 0}});
    if (c < 3) continue;
    const std::int32_t id = r.hasMaterials ? std::max(face.material, 0) : 0;
    const std::int32_t key = r.packed ? id >> 16 : id;
    const auto [it, added] = groupOf.emplace(key, triangles.size());
    if (added) triangles.push_back({2, 0, 3, {}});
    ExpectedSubmesh& group = triangles[it->second];
    group.material = r.packed ? id & 0xFFFF : id;  // the group's last face sets it
    for (int j = 0; j + 2 < c; ++j) group.primitives.push_back({f, {0, 1 + f0 + j, 2 - f0 + j}});
  }
  for (ExpectedSubmesh* s : {&lines, &points}) {
    if (!s->primitives.empty()) triangles.push_back(*s);
  }
  return triangles;
}

class SplitMatcher {
 public:
  SplitMatcher(const Result& r, const ms::Mesh& out) : r_(r), out_(out) {}

  // The runs of faces the output's submeshes are made of, or nothing when none explains them.
  std::optional<VertexMap> match() {
    runs_.clear();
    if (!search(0, 0, 0)) return std::nullopt;
    VertexMap vertexOf(r_.faces.size());
    for (std::size_t f = 0; f < r_.faces.size(); ++f)
      vertexOf[f].assign(r_.faces[f].corners.size(), -1);
    for (const Run& run : runs_) {
      const auto expected = submeshesOf(r_, run.first, run.end);
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const ms::SubmeshRecord& s = out_.submeshes.cdata()[run.submesh + k];
        const ExpectedSubmesh& e = expected[k];
        for (std::size_t p = 0; p < e.primitives.size(); ++p) {
          for (int i = 0; i < e.arity; ++i) {
            const int vertex =
                run.vertexOffset + out_.indices.cdata()[s.first_index + p * e.arity + i];
            int& slot = vertexOf[e.primitives[p].face][e.primitives[p].corners[i]];
            if (slot != -1 && slot != vertex) return std::nullopt;  // one corner, two vertices
            slot = vertex;
          }
        }
      }
    }
    return vertexOf;
  }

  // What the output holds against the reference's submeshes of all faces in one split.
  std::string describe() const {
    std::ostringstream text;
    text << "expected, unsplit:";
    for (const auto& e : submeshesOf(r_, 0, static_cast<int>(r_.faces.size())))
      text << " (topology " << e.topology << ", material " << e.material << ", "
           << e.primitives.size() * e.arity << " indices)";
    text << "; got:";
    for (const ms::SubmeshRecord& s : out_.submeshes)
      text << " (topology " << s.topology << ", material " << s.material_id << ", " << s.index_count
           << " indices from " << s.first_index << ")";
    text << "; " << out_.points.size() << " vertices, split unit " << r_.splitUnit;
    return text.str();
  }

 private:
  struct Run {
    int first, end, submesh, vertexOffset;
  };

  // The vertex count of faces [first, end) as submeshes from `submesh` on, or -1 when those
  // submeshes are not theirs (their local indices must use every vertex from 0 on).
  int runVertices(const std::vector<ExpectedSubmesh>& expected, int submesh) const {
    if (submesh + expected.size() > out_.submeshes.size()) return -1;
    std::vector<bool> used;
    std::size_t distinct = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const ms::SubmeshRecord& s = out_.submeshes.cdata()[submesh + k];
      const ExpectedSubmesh& e = expected[k];
      const auto count = static_cast<std::int32_t>(e.primitives.size() * e.arity);
      if (s.topology != e.topology || s.material_id != e.material || s.index_count != count ||
          s.first_index < 0 ||
          static_cast<std::uint64_t>(s.first_index) + count > out_.indices.size())
        return -1;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t local = out_.indices.cdata()[s.first_index + i];
        if (local < 0 || static_cast<std::uint64_t>(local) >= out_.points.size()) return -1;
        if (used.size() <= static_cast<std::size_t>(local)) used.resize(local + 1);
        distinct += used[local] ? 0 : 1;
        used[local] = true;
      }
    }
    return used.size() == distinct ? static_cast<int>(distinct) : -1;
  }

  bool search(int face, int submesh, int vertex) {
    const int faceCount = static_cast<int>(r_.faces.size());
    if (face == faceCount)
      return static_cast<std::uint64_t>(submesh) == out_.submeshes.size() &&
             static_cast<std::uint64_t>(vertex) == out_.points.size();
    if (failed_.count({face, submesh, vertex})) return false;
    // The run's points: each needs a vertex of its own in the split.
    std::vector<bool> seen(r_.points.size());
    int points = 0;
    for (int end = r_.splitUnit == 0 ? faceCount : face + 1; end <= faceCount; ++end) {
      for (int e = r_.splitUnit == 0 ? face : end - 1; e < end; ++e) {
        for (const Corner& c : r_.faces[e].corners) {
          points += seen[c.point] ? 0 : 1;
          seen[c.point] = true;
        }
      }
      if (r_.splitUnit > 0 && end - face > 1 && points > r_.splitUnit) break;
      const auto expected = submeshesOf(r_, face, end);
      const int vertices = runVertices(expected, submesh);
      if (vertices < 0 || static_cast<std::uint64_t>(vertex + vertices) > out_.points.size())
        continue;
      if (r_.splitUnit > 0) {
        if (vertices > r_.splitUnit && end - face > 1) continue;
        if (end < faceCount &&
            vertices + static_cast<int>(r_.faces[end].corners.size()) <= r_.splitUnit)
          continue;
      }
      runs_.push_back({face, end, submesh, vertex});
      if (search(end, submesh + static_cast<int>(expected.size()), vertex + vertices)) return true;
      runs_.pop_back();
    }
    failed_.insert({face, submesh, vertex});
    return false;
  }

  const Result& r_;
  const ms::Mesh& out_;
  std::vector<Run> runs_;
  std::set<std::tuple<int, int, int>> failed_;
};

// The no-split output's faces: its counts, or triangles without them; faces of no corner skipped
// with their material ids.
std::optional<VertexMap> matchNoSplit(const Result& r, const ms::Mesh& out, std::ostream& fault) {
  std::vector<std::int32_t> counts(out.counts.cbegin(), out.counts.cend());
  if (counts.empty()) counts.assign(out.indices.size() / 3, 3);
  VertexMap vertexOf;
  std::uint64_t o = 0;
  for (std::size_t f = 0; f < counts.size(); ++f) {
    if (counts[f] == 0) continue;
    const std::size_t face = vertexOf.size();
    if (face >= r.faces.size() ||
        r.faces[face].corners.size() != static_cast<std::size_t>(counts[f]) ||
        o + counts[f] > out.indices.size()) {
      fault << "face " << face << ": " << counts[f] << " corners, expected "
            << (face < r.faces.size() ? r.faces[face].corners.size() : 0) << "\n";
      return std::nullopt;
    }
    if (r.hasMaterials) {
      const std::int32_t got = f < out.material_ids.size() ? out.material_ids.cdata()[f] : -999;
      if (out.material_ids.size() != counts.size() || got != r.faces[face].material)
        fault << "face " << face << ": material " << got << " (" << out.material_ids.size()
              << " ids), expected " << r.faces[face].material << "\n";
    }
    vertexOf.emplace_back(out.indices.cdata() + o, out.indices.cdata() + o + counts[f]);
    o += counts[f];
  }
  if (vertexOf.size() != r.faces.size()) {
    fault << vertexOf.size() << " faces, expected " << r.faces.size() << "\n";
    return std::nullopt;
  }
  if (!r.hasMaterials && !out.material_ids.empty())
    fault << out.material_ids.size() << " material ids, expected none\n";
  if (out.points.size() != r.points.size())
    fault << out.points.size() << " points, expected " << r.points.size() << "\n";
  return vertexOf;
}

// --- Comparing values -------------------------------------------------------------------------

struct Stats {
  std::uint64_t meshes = 0, failed = 0, borderline = 0, values = 0;
  std::uint64_t generated = 0, undefined = 0;  // generated normals and tangents, and those skipped
};

struct OutArray {
  const float* data = nullptr;
  std::uint64_t size = 0;
  int stride = 0;
};

template <class T>
OutArray arrayOf(const mu::AlignedArray<T>& a) {
  return {reinterpret_cast<const float*>(a.cdata()), a.size(), static_cast<int>(sizeof(T) / 4)};
}

OutArray outArray(const Result& r, const ms::Mesh& out, const Attribute& a) {
  const auto frame = [&]() -> const ms::BlendShapeFrameData* {
    if (static_cast<std::size_t>(a.set) >= out.blend_shapes.size()) return nullptr;
    const auto& order = r.frameOrder[a.set];
    const auto& frames = out.blend_shapes[a.set]->frames;
    for (std::size_t k = 0; k < order.size() && k < frames.size(); ++k)
      if (order[k] == a.frame) return frames[k].get();
    return nullptr;
  };
  switch (a.target) {
    case Target::Normals:
      return arrayOf(out.normals);
    case Target::Tangents:
      return arrayOf(out.tangents);
    case Target::Uv:
      return arrayOf(out.m_uv[a.set]);
    case Target::Colors:
      return arrayOf(out.colors);
    case Target::Velocities:
      return arrayOf(out.velocities);
    case Target::BoneWeights:
      return static_cast<std::size_t>(a.set) < out.bones.size() ? arrayOf(out.bones[a.set]->weights)
                                                                : OutArray{};
    case Target::FramePoints:
      return frame() ? arrayOf(frame()->points) : OutArray{};
    case Target::FrameNormals:
      return frame() ? arrayOf(frame()->normals) : OutArray{};
    case Target::FrameTangents:
      return frame() ? arrayOf(frame()->tangents) : OutArray{};
  }
  return {};
}

std::string text(const double* v, int n) {
  std::ostringstream s;
  s << "(";
  for (int i = 0; i < n; ++i) s << (i ? ", " : "") << v[i];
  s << ")";
  return s.str();
}

bool near(const double* got, const double* expected, int n, double tolerance) {
  for (int i = 0; i < n; ++i) {
    if (!(std::fabs(got[i] - expected[i]) <= tolerance * std::max(1.0, std::fabs(expected[i]))))
      return false;
  }
  return true;
}

class Comparison {
 public:
  Comparison(const Result& r, const ms::Mesh& out, const VertexMap& vertexOf, Stats& stats,
             std::ostream& fault)
      : r_(r), out_(out), vertexOf_(vertexOf), stats_(stats), fault_(fault) {}

  void run() {
    if (out_.bones.size() != r_.bones)
      fault_ << out_.bones.size() << " bones, expected " << r_.bones << "\n";
    for (const Attribute& a : r_.attributes) presence(a);
    std::vector<int> pointOf(out_.points.size(), -1);  // of each vertex
    for (std::size_t f = 0; f < r_.faces.size(); ++f) {
      for (std::size_t k = 0; k < r_.faces[f].corners.size() && lines_ < kMaxLines; ++k) {
        const Corner& c = r_.faces[f].corners[k];
        const int v = vertexOf_[f][k];
        at_ = {f, k, c.point, v};
        if (v < 0 || static_cast<std::uint64_t>(v) >= out_.points.size()) {
          report(where() + ": vertex outside the " + std::to_string(out_.points.size()) +
                 " points");
          continue;
        }
        if (pointOf[v] == -1) pointOf[v] = c.point;
        if (pointOf[v] != c.point || (!r_.split && v != c.point))
          report(where() + ": vertex shared with point " + std::to_string(pointOf[v]));
        const mu::float3& p = out_.points.cdata()[v];
        const double got[3] = {p.x, p.y, p.z};
        compare("position", got, r_.points[c.point].data(), 3, 1e-4);
        for (std::size_t a = 0; a < r_.attributes.size(); ++a) corner(c, v, r_.attributes[a], a);
      }
    }
  }

 private:
  static constexpr int kMaxLines = 8;

  void report(const std::string& line) {
    if (lines_++ < kMaxLines) fault_ << line << "\n";
  }

  void presence(const Attribute& a) {
    const std::uint64_t size = outArray(r_, out_, a).size;
    const std::uint64_t expected = a.layout == Layout::None ? 0 : out_.points.size();
    if (size != expected)
      report(a.name + ": " + std::to_string(size) + " values, expected " +
             std::to_string(expected));
  }

  void corner(const Corner& c, int v, const Attribute& a, std::size_t index) {
    const OutArray out = outArray(r_, out_, a);
    if (a.layout == Layout::None || out.size != out_.points.size()) return;
    const bool isNormal = a.target == Target::Normals;
    const bool isTangent = a.target == Target::Tangents;
    const bool generated = (isNormal && r_.normalsGenerated) || (isTangent && r_.tangentsAfresh);
    if (generated) {
      ++stats_.generated;
      if ((isNormal && c.normalUndefined) || (isTangent && c.tangentUndefined)) {
        ++stats_.undefined;
        return;
      }
    }
    double got[4] = {};
    for (int i = 0; i < a.components; ++i) got[i] = out.data[v * out.stride + i];
    compare(a.name, got, c.values[index].data(), a.components, generated ? 1e-3 : 1e-4);
  }

  // The corner being compared.
  std::string where() const {
    return "face " + std::to_string(at_.face) + " corner " + std::to_string(at_.corner) +
           " (point " + std::to_string(at_.point) + ", vertex " + std::to_string(at_.vertex) + ")";
  }

  void compare(const std::string& name, const double* got, const double* expected, int n,
               double tolerance) {
    ++stats_.values;
    if (!near(got, expected, n, tolerance))
      report(where() + " " + name + ": got " + text(got, n) + ", expected " + text(expected, n));
  }

  const Result& r_;
  const ms::Mesh& out_;
  const VertexMap& vertexOf_;
  Stats& stats_;
  std::ostream& fault_;
  int lines_ = 0;
  struct {
    std::size_t face, corner;
    int point, vertex;
  } at_{};
};

std::string flagText(std::uint32_t flags) {
  std::ostringstream s;
  s << "0x" << std::hex << flags << std::dec << " (bits";
  for (int b = 0; b < 32; ++b)
    if ((flags >> b) & 1) s << " " << b;
  s << ")";
  return s.str();
}

template <class T>
void dumpArray(std::ostream& out, const char* name, const mu::AlignedArray<T>& a) {
  if (a.empty()) return;
  out << "  " << name << " [" << a.size() << "]:";
  const float* f = reinterpret_cast<const float*>(a.cdata());
  for (std::uint64_t i = 0; i < a.size(); ++i) {
    out << " ";
    if constexpr (std::is_integral_v<T>) {
      out << a.cdata()[i];
    } else {
      std::vector<double> v(f + i * sizeof(T) / 4, f + (i + 1) * sizeof(T) / 4);
      out << text(v.data(), static_cast<int>(v.size()));
    }
  }
  out << "\n";
}

// The mesh's faces and per-vertex arrays, for replaying one mesh.
std::string dump(const ms::Mesh& m) {
  std::ostringstream out;
  dumpArray(out, "points", m.points);
  dumpArray(out, "counts", m.counts);
  dumpArray(out, "indices", m.indices);
  dumpArray(out, "material ids", m.material_ids);
  std::vector<std::int32_t> submeshes;
  for (const ms::SubmeshRecord& s : m.submeshes)
    submeshes.insert(submeshes.end(), {s.index_count, s.first_index, s.topology, s.material_id});
  mu::AlignedArray<std::int32_t> records;
  records.assign(submeshes.data(), submeshes.size());
  dumpArray(out, "submeshes (count, first, topology, material)", records);
  dumpArray(out, "normals", m.normals);
  dumpArray(out, "tangents", m.tangents);
  for (int i = 0; i < ms::Mesh::kUvCount; ++i)
    dumpArray(out, ("uv" + std::to_string(i)).c_str(), m.m_uv[i]);
  dumpArray(out, "colors", m.colors);
  dumpArray(out, "velocities", m.velocities);
  return out.str();
}

// Runs mesh `seed` through both; returns what differs, empty when nothing does. With `verbose`
// the input and the output are printed.
std::string check(std::uint32_t seed, Stats& stats, bool verbose) {
  auto mesh = ReferenceMeshes(seed).make();
  if (verbose) std::printf("input:\n%s", dump(*mesh).c_str());
  const std::uint32_t flags = mesh->refine_settings.flags;
  const std::int32_t splitUnit = mesh->refine_settings.split_unit;
  Result r = refineReference(*mesh);
  if (r.borderline) {
    ++stats.borderline;
    return {};
  }
  ++stats.meshes;
  mesh->refine();
  if (verbose) std::printf("output:\n%s", dump(*mesh).c_str());
  std::ostringstream fault;
  std::optional<VertexMap> vertexOf;
  if (r.split) {
    SplitMatcher matcher(r, *mesh);
    vertexOf = matcher.match();
    if (!vertexOf) fault << "submeshes match no split of the faces: " << matcher.describe() << "\n";
  } else {
    vertexOf = matchNoSplit(r, *mesh, fault);
  }
  if (vertexOf) {
    makeTangents(r, *vertexOf, seed);
    finish(r);
    Comparison(r, *mesh, *vertexOf, stats, fault).run();
  }
  if (fault.str().empty()) return {};
  std::ostringstream head;
  head << "mesh ZV_REFINE_SEED=" << seed << ", flags " << flagText(flags) << ", split unit "
       << splitUnit << ", " << r.faces.size() << " faces:\n"
       << fault.str();
  return head.str();
}

std::uint64_t environment(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST(MeshRefineReference, EveryCornerCarriesTheReferenceValues) {
  zv::test::DebugCapture quiet;  // the repairs' warnings
  Stats stats;
  std::uint64_t first = 0, count = environment("ZV_REFINE_RANDOM_MESHES", 2000);
  const bool one = std::getenv("ZV_REFINE_SEED") != nullptr;
  if (one) {
    first = environment("ZV_REFINE_SEED", 0);
    count = 1;
  }
  for (std::uint64_t seed = first; seed < first + count; ++seed) {
    const std::string fault = check(static_cast<std::uint32_t>(seed), stats, one);
    if (fault.empty()) continue;
    if (++stats.failed <= 10) ADD_FAILURE() << fault;
  }
  std::printf(
      "%llu meshes compared (%llu differ, %llu skipped as borderline), %llu values; "
      "%llu of %llu generated normals and tangents ill-conditioned, not compared\n",
      static_cast<unsigned long long>(stats.meshes), static_cast<unsigned long long>(stats.failed),
      static_cast<unsigned long long>(stats.borderline),
      static_cast<unsigned long long>(stats.values),
      static_cast<unsigned long long>(stats.undefined),
      static_cast<unsigned long long>(stats.generated));
  EXPECT_EQ(stats.failed, 0u);
  EXPECT_LE(stats.undefined * 20, stats.generated)
      << "more than 5% of the generated values skipped";
}

}  // namespace
