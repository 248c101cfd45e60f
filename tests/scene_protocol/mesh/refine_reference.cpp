/*
 * Computes what refining a mesh should give, in plain double-precision steps over faces whose
 * corners carry their attribute values along. refineReference reads the mesh into a Result, flips
 * uvs, mirrors, makes normals and doubles the sides, in that order, and then settles the layout of
 * the arrays. makeTangents comes afterwards, as it needs to be told which output vertex each
 * corner became, and finish comes last to replace values that aren't finite. Corners whose normal
 * or tangent hangs on float rounding are marked as undefined on the way.
 */
#include "refine_reference.h"

#include "simd/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <type_traits>

namespace zv::test::reference {
namespace {

// The flag bits refine acts on (bits 2 and 3, the baked transforms, are left out).
enum Bit : int {
  // The values are bit positions for has(), not masks. kMirrorX + axis gives 13, 14 and 15 for x,
  // y and z.
  kNoSplit = 0,
  kUseSplitUnit = 1,
  kFlipFaces = 6,
  kFlipU = 7,
  kFlipV = 8,
  kSmoothNormals = 9,
  kAngleNormals = 10,
  kFlipNormals = 11,
  kTangents = 12,
  kMirrorX = 13,  // then y and z
  kMirrorBasis = 19,
  kDoubleSided = 20,
};

bool has(const ms::MeshRefineSettings& s, int bit) { return (s.flags >> bit) & 1u; }

constexpr double kPlaneTolerance = 0.0001;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A face normal or a sum of them shorter than this share of the lengths that made it carries
// float rounding of more than about 1e-4 in its direction.
constexpr double kIllConditioned = 1e-3;

// --- Small double-precision algebra (row vectors, as mu::float4x4: p' = p * m) ----------------

using Mat4 = std::array<double, 16>;

// Keeps the flat order of the 16 floats, which the functions below take as row by row, with the
// translation in elements 12 to 14.
Mat4 toMat4(const mu::float4x4& m) {
  Mat4 out{};
  for (int i = 0; i < 16; ++i) out[i] = m[i];
  return out;
}

Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// With row vectors the left factor acts first: p * multiply(a, b) is p moved by a and then by b.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) out[4 * r + c] += a[4 * r + k] * b[4 * k + c];
  return out;
}

// Inverse of the upper 3x3 part, by cofactors; the rest of the matrix is ignored.
Mat4 inverse3(const Mat4& m) {
  const auto e = [&m](int r, int c) { return m[4 * r + c]; };
  // The result is divided by this without a test, so a matrix that flattens space (determinant 0)
  // gives infinities or NaN.
  const double det = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                     e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                     e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  Mat4 out = identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Cofactor of (c, r), the adjugate's (r, c).
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      // Taking the rows and columns cyclically brings in the cofactor's sign, so there is no
      // separate factor of -1. For r = 0, c = 1 this is e(2,1) * e(0,2) - e(2,2) * e(0,1), the
      // usual minor already negated.
      out[4 * r + c] = (e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1)) / det;
    }
  }
  return out;
}

// The inverse's translation is the old one, negated and taken through the inverted 3x3 part. For a
// pure move by (5, 0, 0) it is (-5, 0, 0).
Mat4 invertAffine(const Mat4& m) {
  Mat4 out = inverse3(m);
  for (int c = 0; c < 3; ++c)
    out[12 + c] = -(m[12] * out[c] + m[13] * out[4 + c] + m[14] * out[8 + c]);
  return out;
}

Mat4 transpose3(const Mat4& m) {
  Mat4 out = identity();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[4 * r + c] = m[4 * c + r];
  return out;
}

// w is 1 for points and 0 for directions, which the translation must not move. There is no divide
// by a resulting w, so the matrix has to be affine.
Vec3 apply(const Mat4& m, const Vec3& p, double w) {
  Vec3 out{};
  for (int c = 0; c < 3; ++c)
    out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + w * m[12 + c];
  return out;
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Zero gives NaN, as the float kernels do.
Vec3 normalized(const Vec3& a) {
  // Later steps count on the NaN: angleNormals passes over faces that have it, and finish puts a
  // default in its place.
  const double l = length(a);
  return l == 0 ? Vec3{kNaN, kNaN, kNaN} : Vec3{a[0] / l, a[1] / l, a[2] / l};
}
Vec3 xyz(const Value& v) { return {v[0], v[1], v[2]}; }
Value withW(const Vec3& v, double w) { return {v[0], v[1], v[2], w}; }

// --- Reading the input ---------------------------------------------------------------------

template <class T>
Value valueOf(const T& v) {
  if constexpr (std::is_same_v<T, float>) {
    return {v, 0, 0, 0};
  } else if constexpr (std::is_same_v<T, mu::float2>) {
    return {v.x, v.y, 0, 0};
  } else if constexpr (std::is_same_v<T, mu::float3>) {
    return {v.x, v.y, v.z, 0};
  } else {
    return {v.x, v.y, v.z, v.w};
  }
}

// The input's faces as corner lists of (point, index position), and each array's layout.
class InputReader {
 public:
  // Without counts the indices are triangles and one or two left over at the end are dropped: 7
  // indices give faces at 0 and 3.
  explicit InputReader(const ms::Mesh& m) : m_(m) {
    const std::uint64_t indexCount = m.indices.size();
    if (m.counts.empty()) {
      for (std::uint64_t o = 0; o + 3 <= indexCount; o += 3) faces_.push_back({o, 3});
    } else {
      // Faces with a count of 0 are entered too, so that a face's place here matches its place in
      // material_ids. The counts must not be negative or add up to more than the indices, since
      // readFaces does not check.
      std::uint64_t o = 0;
      for (const std::int32_t c : m.counts) {
        faces_.push_back({o, static_cast<std::uint64_t>(c)});
        o += c;
      }
    }
  }

  std::size_t faceCount() const { return faces_.size(); }

  // Per point when as many as the points, else per corner when as many as the indices (all of
  // them: a stray index's value goes with it).
  Layout layoutOf(std::uint64_t size, bool perCornerAllowed) const {
    if (size == 0) return Layout::None;
    // The order of the tests settles a tie: with 3 points and 3 indices, an array of 3 is per
    // point.
    if (size == m_.points.size()) return Layout::PerPoint;
    if (perCornerAllowed && size == m_.indices.size()) return Layout::PerCorner;
    return Layout::None;
  }

  // The attribute and its source are added together, so place i in r.attributes is also place i in
  // each corner's values. The source keeps a reference to the array and to this reader, so both
  // must still be there when readFaces runs.
  template <class T>
  void addAttribute(Result& r, Attribute a, const mu::AlignedArray<T>& values,
                    bool perCornerAllowed) {
    a.layout = layoutOf(values.size(), perCornerAllowed);
    r.attributes.push_back(a);
    sources_.push_back(
        [this, &values, layout = a.layout](std::uint64_t point, std::uint64_t position) {
          // An array that is left out still fills its place with zeros. This keeps the places
          // aligned and gives made normals and tangents somewhere to go.
          if (layout == Layout::None) return Value{};
          return valueOf(values.cdata()[layout == Layout::PerPoint ? point : position]);
        });
  }

  // The faces of at least one corner with every attribute's value at their corners.
  void readFaces(Result& r) const {
    // The ids count only when there is one per face, empty faces included. Otherwise the faces get
    // material 0 and hasMaterials is false.
    const bool withIds = !m_.material_ids.empty() && m_.material_ids.size() == faces_.size();
    r.hasMaterials = withIds;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      const auto [offset, count] = faces_[f];
      if (count == 0) continue;
      Face face;
      face.material = withIds ? m_.material_ids.cdata()[f] : 0;
      for (std::uint64_t k = 0; k < count; ++k) {
        Corner corner;
        corner.point = m_.indices.cdata()[offset + k];
        corner.values.reserve(sources_.size());
        for (const auto& source : sources_)
          corner.values.push_back(source(corner.point, offset + k));
        face.corners.push_back(std::move(corner));
      }
      r.faces.push_back(std::move(face));
    }
  }

 private:
  struct FaceSpan {
    std::uint64_t offset, count;
  };
  const ms::Mesh& m_;
  std::vector<FaceSpan> faces_;
  std::vector<std::function<Value(std::uint64_t, std::uint64_t)>> sources_;
};

// The order of the first calls is fixed by r.normals, r.tangents and r.uv0, which hold the places
// 0, 1 and 2. readFaces must come last, as it asks the sources added up to then.
void readInput(const ms::Mesh& m, Result& r) {
  InputReader in(m);
  for (const mu::float3& p : m.points) r.points.push_back({p.x, p.y, p.z});
  r.normals = 0;
  in.addAttribute(r, {"normals", Target::Normals, Kind::Normal, 3}, m.normals, true);
  r.tangents = 1;
  in.addAttribute(r, {"tangents", Target::Tangents, Kind::Tangent, 4}, m.tangents, true);
  r.uv0 = 2;
  for (int i = 0; i < ms::Mesh::kUvCount; ++i)
    in.addAttribute(r, {"uv" + std::to_string(i), Target::Uv, Kind::Copy, 2, Layout::None, i},
                    m.m_uv[i], true);
  in.addAttribute(r, {"colors", Target::Colors, Kind::Copy, 4}, m.colors, true);
  in.addAttribute(r, {"velocities", Target::Velocities, Kind::Direction, 3}, m.velocities, false);
  // With a limit other than 4 or 255, no bone weights are entered at all.
  const bool keepBones =
      m.refine_settings.max_bone_influence == 4 || m.refine_settings.max_bone_influence == 255;
  if (keepBones) {
    r.bones = m.bones.size();
    for (std::size_t b = 0; b < m.bones.size(); ++b)
      in.addAttribute(r,
                      {"bone" + std::to_string(b), Target::BoneWeights, Kind::Copy, 1, Layout::None,
                       static_cast<int>(b)},
                      m.bones[b]->weights, false);
  }
  for (std::size_t s = 0; s < m.blend_shapes.size(); ++s) {
    const auto& frames = m.blend_shapes[s]->frames;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::string name = "shape" + std::to_string(s) + ".frame" + std::to_string(f);
      const int si = static_cast<int>(s), fi = static_cast<int>(f);
      in.addAttribute(
          r, {name + ".points", Target::FramePoints, Kind::Direction, 3, Layout::None, si, fi},
          frames[f]->points, false);
      in.addAttribute(
          r, {name + ".normals", Target::FrameNormals, Kind::NormalDelta, 3, Layout::None, si, fi},
          frames[f]->normals, true);
      in.addAttribute(
          r,
          {name + ".tangents", Target::FrameTangents, Kind::TangentDelta, 3, Layout::None, si, fi},
          frames[f]->tangents, true);
    }
  }
  in.readFaces(r);
}

// --- Mirror --------------------------------------------------------------------------------

// The reflection across dot(q, axis) = 0 of the mirror space q = p * basis, in object space.
struct Reflection {
  Mat4 basis, points, normals;

  // The reflection itself is I - 2 * axis * axis, so the axis must have length 1. Points go into
  // mirror space, are reflected and come back: with the identity basis and axis x, (2, 1, 0)
  // becomes (-2, 1, 0).
  Reflection(const Vec3& axis, const Mat4& b) : basis(b) {
    Mat4 r = identity();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[4 * i + j] -= 2 * axis[i] * axis[j];
    points = multiply(multiply(b, r), invertAffine(b));
    // Normals take the inverse transpose, which keeps them at right angles to the surface even
    // when the basis is skewed or scaled unevenly.
    normals = transpose3(inverse3(points));
  }

  // Deltas keep the length the matrix gives them, since it is part of their meaning, while a
  // normal is brought back to length 1. A tangent's w changes sign because a reflection turns the
  // handedness round.
  Value value(Kind kind, const Value& v) const {
    switch (kind) {
      case Kind::Copy:
        return v;
      case Kind::Direction:
      case Kind::TangentDelta:
        return withW(apply(points, xyz(v), 0), 0);
      case Kind::Normal:
        return withW(normalized(apply(normals, xyz(v), 0)), 0);
      case Kind::NormalDelta:
        return withW(apply(normals, xyz(v), 0), 0);
      case Kind::Tangent:
        return withW(apply(points, xyz(v), 0), -v[3]);
    }
    return v;
  }
};

void mirror(Result& r, const Vec3& axis, const Mat4& basis) {
  const Reflection reflection(axis, basis);
  // The point and face counts are taken before anything is added, so the loops cover the old half
  // and not the copies they append.
  const std::size_t pointCount = r.points.size();
  std::vector<int> newIndex(pointCount);
  std::vector<bool> onPlane(pointCount);
  for (std::size_t i = 0; i < pointCount; ++i) {
    const double distance = std::fabs(dot(apply(basis, r.points[i], 1), axis));
    // This close to the tolerance, float rounding may put the point on either side of it, so the
    // whole result is marked.
    r.borderline |= std::fabs(distance - kPlaneTolerance) < 2e-6;
    onPlane[i] = distance < kPlaneTolerance;
    // The copy's index is the size before the push_back below, so the two lines can't change
    // places. A point on the plane keeps its own index, which joins the halves there.
    newIndex[i] = onPlane[i] ? static_cast<int>(i) : static_cast<int>(r.points.size());
    if (!onPlane[i]) r.points.push_back(apply(reflection.points, r.points[i], 1));
  }
  const std::size_t faceCount = r.faces.size();
  for (std::size_t f = 0; f < faceCount; ++f) {
    const Face& face = r.faces[f];
    Face copy;
    copy.material = face.material;
    // The corners are taken backwards because a reflection reverses the winding.
    for (auto c = face.corners.rbegin(); c != face.corners.rend(); ++c) {
      Corner corner = *c;
      corner.point = newIndex[c->point];
      for (std::size_t a = 0; a < r.attributes.size(); ++a) {
        // A per-point value at a point on the plane belongs to both halves and stays as it is. A
        // per-corner value is reflected even there, since the copy has corners of its own.
        const bool shared = r.attributes[a].layout == Layout::PerPoint && onPlane[c->point];
        if (!shared) corner.values[a] = reflection.value(r.attributes[a].kind, c->values[a]);
      }
      copy.corners.push_back(std::move(corner));
    }
    r.faces.push_back(std::move(copy));
  }
}

// --- Normals ------------------------------------------------------------------------------

// The normal of a face's first triangle (flip: its second and third corners swapped), with the
// product of the two edge lengths it came from.
struct FaceNormal {
  Vec3 n{};
  double scale = 0;
  // The cross product's length over the edge lengths is the sine of the angle between them, so
  // this means an angle within about 0.06 degrees of 0 or 180. An exact zero is left out: it gives
  // a NaN, which has a fixed outcome.
  bool illConditioned() const { return length(n) != 0 && length(n) < kIllConditioned * scale; }
};

FaceNormal faceNormal(const Result& r, const Face& face, bool flip) {
  // Points and lines get a zero normal, which adds nothing to a smooth sum and becomes NaN in
  // angleNormals.
  if (face.corners.size() < 3) return {};
  const int f = flip ? 1 : 0;
  const Vec3& a = r.points[face.corners[0].point];
  const Vec3 e1 = sub(r.points[face.corners[1 + f].point], a);
  const Vec3 e2 = sub(r.points[face.corners[2 - f].point], a);
  return {cross(e1, e2), length(e1) * length(e2)};
}

Attribute& normalsOf(Result& r) { return r.attributes[r.normals]; }

// Adds up the cross products as they are, so a larger first triangle weighs more. The second pass
// can start only when the sums over all faces are complete.
void smoothNormals(Result& r, bool flip) {
  struct Sum {
    Vec3 n{};
    double scale = 0;
    bool any = false;
  };
  std::vector<Sum> sums(r.points.size());
  for (const Face& face : r.faces) {
    const FaceNormal fn = faceNormal(r, face, flip);
    for (const Corner& c : face.corners) {
      Sum& s = sums[c.point];
      s.n = add(s.n, fn.n);
      s.scale += fn.scale;
      s.any |= length(fn.n) != 0;
    }
  }
  for (Face& face : r.faces) {
    for (Corner& c : face.corners) {
      const Sum& s = sums[c.point];
      c.values[r.normals] = withW(normalized(s.n), 0);
      // Marks sums that nearly cancel, as with two faces back to back. If no face at the point had
      // a normal, the sum is exactly zero and the result is a plain NaN.
      c.normalUndefined = s.any && length(s.n) < kIllConditioned * s.scale;
    }
  }
  normalsOf(r).layout = Layout::PerPoint;
}

void angleNormals(Result& r, bool flip, float angle) {
  // The 0.001 lets faces exactly at the angle join: for 60 degrees the threshold is 0.499, and a
  // pair at 60 degrees has a dot product of 0.5.
  const float threshold = std::cos(angle * 0.017453292f) - 0.001f;
  std::vector<FaceNormal> faceNormals;
  for (const Face& face : r.faces) faceNormals.push_back(faceNormal(r, face, flip));
  // The faces at each point, once per corner they have there.
  std::vector<std::vector<int>> facesAt(r.points.size());
  for (std::size_t f = 0; f < r.faces.size(); ++f)
    for (const Corner& c : r.faces[f].corners) facesAt[c.point].push_back(static_cast<int>(f));
  for (std::size_t k = 0; k < r.faces.size(); ++k) {
    // If this face has no normal, its dot products are NaN and are skipped, the sum stays zero and
    // the corners end up with NaN. The faces summed below count alike whatever their size, unlike
    // in smoothNormals.
    const Vec3 nk = normalized(faceNormals[k].n);
    for (Corner& c : r.faces[k].corners) {
      Vec3 sum{};
      int summed = 0;
      bool undefined = faceNormals[k].illConditioned();
      for (const int f : facesAt[c.point]) {
        const Vec3 nf = normalized(faceNormals[f].n);
        const double d = dot(nk, nf);
        if (std::isnan(d)) continue;  // a face without a normal passes no test
        undefined |= std::fabs(d - threshold) < 1e-4;
        if (d <= threshold) continue;
        undefined |= faceNormals[f].illConditioned();
        sum = add(sum, nf);
        ++summed;
      }
      // Unit normals that nearly cancel leave a sum with no dependable direction. The limit grows
      // with their number: 0.004 for four faces.
      undefined |= summed > 0 && length(sum) < kIllConditioned * summed;
      c.values[r.normals] = withW(normalized(sum), 0);
      c.normalUndefined = undefined;
    }
  }
  normalsOf(r).layout = Layout::PerCorner;
}

void generateNormals(Result& r, const ms::MeshRefineSettings& s) {
  // Either flag alone turns the made normals round, and the two together cancel out.
  const bool flip = has(s, kFlipFaces) != has(s, kFlipNormals);
  const bool angle = has(s, kAngleNormals);
  // From 180 degrees on, the angle keeps no faces apart, so the smooth sums are used. A smaller
  // angle needs values per corner, so with kNoSplit the input's normals stay.
  if (has(s, kSmoothNormals) || (angle && s.smooth_angle >= 180.0f)) {
    smoothNormals(r, flip);
    r.normalsGenerated = true;
  } else if (angle && !has(s, kNoSplit)) {
    angleNormals(r, flip, s.smooth_angle);
    r.normalsGenerated = true;
  }
}

// --- Double-siding, paths -----------------------------------------------------------------

bool negatedOnBack(Kind kind) {
  // Velocities and the position deltas of blend shapes are not turned, so the back side moves
  // along with the front.
  return kind == Kind::Normal || kind == Kind::Tangent || kind == Kind::NormalDelta ||
         kind == Kind::TangentDelta;
}

void doubleSides(Result& r) {
  const std::size_t faceCount = r.faces.size();
  for (std::size_t f = 0; f < faceCount; ++f) {
    // Points and lines have no back. For the other faces the corners run backwards and x, y and z
    // of the turned values change sign, while a tangent keeps its w.
    if (r.faces[f].corners.size() < 3) continue;
    Face back;
    back.material = r.faces[f].material;
    const auto& corners = r.faces[f].corners;
    for (auto c = corners.rbegin(); c != corners.rend(); ++c) {
      Corner corner = *c;
      for (std::size_t a = 0; a < r.attributes.size(); ++a) {
        if (!negatedOnBack(r.attributes[a].kind)) continue;
        for (int i = 0; i < 3; ++i) corner.values[a][i] = -corner.values[a][i];
      }
      back.corners.push_back(std::move(corner));
    }
    r.faces.push_back(std::move(back));
  }
  // Front and back now share points but differ in these values, so one value per point no longer
  // suffices.
  for (Attribute& a : r.attributes) {
    if (negatedOnBack(a.kind) && a.layout != Layout::None) a.layout = Layout::PerCorner;
  }
}

// Gives the frame numbers in output order for each shape. The sort is stable, so weights of 100,
// 50 and 50 give 1, 2, 0.
void orderFrames(Result& r, const ms::Mesh& m, bool byWeight) {
  for (const auto& shape : m.blend_shapes) {
    std::vector<int> order(shape->frames.size());
    for (std::size_t f = 0; f < order.size(); ++f) order[f] = static_cast<int>(f);
    if (byWeight) {
      std::stable_sort(order.begin(), order.end(), [&shape](int a, int b) {
        return shape->frames[a]->weight < shape->frames[b]->weight;
      });
    }
    r.frameOrder.push_back(order);
  }
}

}  // namespace

Vec3 toObjectSpace(const mu::float4x4& basis, const Vec3& q) {
  return apply(invertAffine(toMat4(basis)), q, 1);
}

Result refineReference(const ms::Mesh& m) {
  const ms::MeshRefineSettings& s = m.refine_settings;
  Result r;
  r.split = !has(s, kNoSplit);
  r.flip = has(s, kFlipFaces);
  r.splitUnit = has(s, kUseSplitUnit) && s.split_unit > 0 ? s.split_unit : 0;
  r.packed = (m.mesh_flags & ms::Mesh::kPackedMaterialIds) != 0;
  readInput(m, r);

  Attribute& uv0 = r.attributes[r.uv0];
  for (Face& face : r.faces) {
    for (Corner& c : face.corners) {
      if (has(s, kFlipU)) c.values[r.uv0][0] = 1 - c.values[r.uv0][0];
      if (has(s, kFlipV)) c.values[r.uv0][1] = 1 - c.values[r.uv0][1];
    }
  }
  // Each axis mirrors what the axes before it have made, so with all three flags a point off the
  // planes ends up as eight.
  const Mat4 basis = has(s, kMirrorBasis) ? toMat4(s.mirror_basis) : identity();
  for (int axis = 0; axis < 3; ++axis) {
    if (!has(s, kMirrorX + axis)) continue;
    Vec3 n{0, 0, 0};
    n[axis] = 1;
    mirror(r, n, basis);
  }
  // Made after mirroring, so that faces on both sides of a mirror plane share in the sums, and
  // before the back sides, whose opposite normals would cancel them.
  generateNormals(r, s);
  if (has(s, kDoubleSided)) doubleSides(r);

  const Layout normals = normalsOf(r).layout;
  if (r.split) {
    r.tangentsAfresh = has(s, kTangents) && normals != Layout::None && uv0.layout != Layout::None;
  } else {
    // Without a split a point can't become several vertices, so both inputs of the tangents must
    // already be per point.
    r.tangentsAfresh =
        has(s, kTangents) && normals == Layout::PerPoint && uv0.layout == Layout::PerPoint;
    // Values that differ between a point's corners have no place in one vertex and drop out.
    // Double-siding without a split therefore loses the normals, as doubleSides has just made them
    // per corner.
    for (Attribute& a : r.attributes) {
      if (a.layout == Layout::PerCorner) a.layout = Layout::None;
    }
  }
  // Fresh tangents come one to an output vertex, so the layout of the input's tangents no longer
  // applies.
  if (r.tangentsAfresh) r.attributes[r.tangents].layout = Layout::PerPoint;
  orderFrames(r, m, r.split);
  return r;
}

namespace {

// One run of mu::computeTangents over the vertices; `nudge` moves the normals, positions and uvs
// by about their float rounding.
std::vector<mu::float4> tangentsOf(std::vector<mu::float3> positions,
                                   std::vector<mu::float2> uvs,
                                   std::vector<mu::float3> normals,
                                   const std::vector<std::int32_t>& triangles,
                                   std::mt19937* nudge) {
  if (nudge) {
    // The remainder runs from 0 to 2000, so the factor lies between -1 and 1. Positions and uvs
    // move in proportion to their size, which leaves a 0 at 0, while normals move by up to 1e-5
    // outright.
    const auto jitter = [nudge](float scale) {
      return scale * (static_cast<float>((*nudge)() % 2001) / 1000.0f - 1.0f);
    };
    for (mu::float3& p : positions) {
      p = {p.x * (1 + jitter(1e-6f)), p.y * (1 + jitter(1e-6f)), p.z * (1 + jitter(1e-6f))};
    }
    for (mu::float3& n : normals)
      n = {n.x + jitter(1e-5f), n.y + jitter(1e-5f), n.z + jitter(1e-5f)};
    for (mu::float2& uv : uvs) uv = {uv.x * (1 + jitter(1e-6f)), uv.y * (1 + jitter(1e-6f))};
  }
  std::vector<mu::float4> out(positions.size());
  mu::computeTangents(out.data(), positions.data(), uvs.data(), normals.data(), triangles.data(),
                      static_cast<std::uint32_t>(triangles.size() / 3),
                      static_cast<std::uint32_t>(positions.size()));
  return out;
}

// mu::computeTangents with the triangles in reverse order and winding, and every vertex one
// place further on (behind an unused first vertex); the result in the given vertex order.
std::vector<mu::float4> tangentsInAnotherOrder(const std::vector<mu::float3>& positions,
                                               const std::vector<mu::float2>& uvs,
                                               const std::vector<mu::float3>& normals,
                                               const std::vector<std::int32_t>& triangles) {
  // Repeats the first element in front, so old vertex i is now i + 1. An empty array stays empty.
  const auto shifted = [](const auto& values) {
    auto out = values;
    if (!out.empty()) out.insert(out.begin(), out.front());
    return out;
  };
  std::vector<std::int32_t> reversed;
  // Six indices give the places 3, 5, 4 and then 0, 2, 1, each index raised by one to match the
  // shifted arrays.
  for (std::size_t t = triangles.size(); t >= 3; t -= 3)
    reversed.insert(reversed.end(),
                    {triangles[t - 3] + 1, triangles[t - 1] + 1, triangles[t - 2] + 1});
  std::vector<mu::float4> out =
      tangentsOf(shifted(positions), shifted(uvs), shifted(normals), reversed, nullptr);
  if (!out.empty()) out.erase(out.begin());
  return out;
}

bool finiteValue(const Value& v, int components) {
  for (int i = 0; i < components; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

bool sameTangent(const mu::float4& a, const mu::float4& b) {
  // Two tangents that both have a part that isn't finite count as the same, and one such against a
  // finite one does not. The sign in w must match exactly.
  const Value va{a.x, a.y, a.z, a.w}, vb{b.x, b.y, b.z, b.w};
  if (finiteValue(va, 4) != finiteValue(vb, 4)) return false;
  if (!finiteValue(va, 4)) return true;
  return std::fabs(a.x - b.x) < 1e-3 && std::fabs(a.y - b.y) < 1e-3 &&
         std::fabs(a.z - b.z) < 1e-3 && a.w == b.w;
}

}  // namespace

// vertexOf[f][k] is the output vertex of corner k of face f, so it needs an entry for each corner
// of r.faces as it stands after mirroring and double-siding.
void makeTangents(Result& r, const std::vector<std::vector<int>>& vertexOf, std::uint32_t seed) {
  if (!r.tangentsAfresh) return;
  std::map<int, int> slotOf;  // output vertex -> position in the arrays below
  std::vector<mu::float3> positions, normals;
  std::vector<mu::float2> uvs;
  std::vector<bool> normalUndefined;
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    for (std::size_t k = 0; k < r.faces[f].corners.size(); ++k) {
      // The first corner that reaches an output vertex supplies its values, and later ones are
      // taken to agree with it.
      const auto [it, added] = slotOf.emplace(vertexOf[f][k], static_cast<int>(positions.size()));
      if (!added) continue;
      const Corner& c = r.faces[f].corners[k];
      const Vec3& p = r.points[c.point];
      const Value& n = c.values[r.normals];
      const Value& uv = c.values[r.uv0];
      positions.push_back({float(p[0]), float(p[1]), float(p[2])});
      normals.push_back({float(n[0]), float(n[1]), float(n[2])});
      uvs.push_back({float(uv[0]), float(uv[1])});
      normalUndefined.push_back(c.normalUndefined);
    }
  }
  std::vector<std::int32_t> triangles;
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    // Cuts a face into a fan from its first corner: a quad gives (0, 1, 2) and (0, 2, 3). Faces of
    // one or two corners give nothing, and j + 2 on the left avoids an unsigned size - 2 running
    // below zero.
    for (std::size_t j = 0; j + 2 < r.faces[f].corners.size(); ++j) {
      for (const std::size_t k : {std::size_t{0}, j + 1, j + 2})
        triangles.push_back(slotOf[vertexOf[f][k]]);
    }
  }
  // These are the tangents that get stored. The runs below serve only to find out which of them
  // are undefined.
  const std::vector<mu::float4> base = tangentsOf(positions, uvs, normals, triangles, nullptr);
  std::vector<bool> undefined = normalUndefined;
  // One generator runs through all twelve passes, so each moves the input differently, yet a given
  // seed repeats the same marks.
  std::mt19937 nudge(seed);
  for (int run = 0; run < 12; ++run) {
    const std::vector<mu::float4> moved = tangentsOf(positions, uvs, normals, triangles, &nudge);
    for (std::size_t v = 0; v < base.size(); ++v) {
      if (!sameTangent(base[v], moved[v])) undefined[v] = true;
    }
  }
  // The same sums in another order, winding and lane: refine adds each split's triangles by
  // material, reversed with flags bit 6, over its own vertices. Where that changes a tangent,
  // rounding decides it.
  const std::vector<mu::float4> shifted =
      tangentsInAnotherOrder(positions, uvs, normals, triangles);
  // A vertex on triangles with uv area whose sums came out too short for a tangent of their own
  // (the frame built from the normal alone, as a vertex on no such triangle gets) sits at that
  // threshold: the bodies' lanes round it either way.
  const std::vector<mu::float4> fromNormals = tangentsOf(positions, uvs, normals, {}, nullptr);
  std::vector<bool> onTriangle(base.size(), false);
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const mu::float2 a = uvs[triangles[t]], b = uvs[triangles[t + 1]], c = uvs[triangles[t + 2]];
    // Twice the signed uv area: corners at (0, 0), (1, 0) and (0, 1) give 1.
    const float det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(std::fabs(det) > 1e-8f)) continue;  // no uv area: the kernel skips the triangle
    for (int k = 0; k < 3; ++k) onTriangle[triangles[t + k]] = true;
  }
  for (std::size_t v = 0; v < base.size(); ++v) {
    if (!sameTangent(base[v], shifted[v])) undefined[v] = true;
    if (onTriangle[v] && sameTangent(base[v], fromNormals[v])) undefined[v] = true;
  }
  for (std::size_t f = 0; f < r.faces.size(); ++f) {
    for (std::size_t k = 0; k < r.faces[f].corners.size(); ++k) {
      const int slot = slotOf[vertexOf[f][k]];
      Corner& c = r.faces[f].corners[k];
      c.values[r.tangents] = {base[slot].x, base[slot].y, base[slot].z, base[slot].w};
      c.tangentUndefined = undefined[slot];
    }
  }
}

// Must run after makeTangents, which can itself leave values that aren't finite and should see the
// normals before the default goes in. One bad component replaces the whole value.
void finish(Result& r) {
  for (Face& face : r.faces) {
    for (Corner& c : face.corners) {
      if (!finiteValue(c.values[r.normals], 3)) c.values[r.normals] = {0, 1, 0, 0};
      if (!finiteValue(c.values[r.tangents], 4)) c.values[r.tangents] = {1, 0, 0, 1};
    }
  }
}

}  // namespace zv::test::reference
