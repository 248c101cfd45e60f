// `mu::MeshRefiner`: turns a polygon mesh whose attributes are stored per corner into one whose
// attributes are stored per vertex, cut into splits of at most `splitUnit` vertices, triangulated
// as fans and grouped into submeshes by topology and material.
//
// A new vertex is made for a corner unless the point's most recent new vertex (in this split)
// carries equal values in every attribute, so corners with values A, B, A at one point give three
// vertices. One quad (counts 4; indices 0 1 2 3) without attributes gives newPoints = the four
// points, newIndices 0 1 2 3, triangles 0 1 2 0 2 3 (flipped: 0 2 1 0 3 2) and one split.
//
// Calling order, on a refiner set up fresh for each mesh: set the inputs and settings, add the
// attributes, then `refine`, `triangulate`, `buildSubmeshes`. The inputs must be consistent
// (mesh_algorithms.h) and give one material id per kept face; nothing is checked. Every output
// array is 64-byte aligned. One thread at a time.
#pragma once

#include "geometry/mesh_algorithms.h"
#include "memory/owned_array.h"
#include "simd/vector_types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace mu {

class MeshRefiner {
 public:
  enum class Topology : std::int32_t { Points = 0, Lines = 1, Triangles = 2 };

  struct Split {
    std::int32_t submeshCount = 0;
    std::int32_t submeshOffset = 0;  // first submesh in `submeshes`
    std::int32_t vertexCount = 0;
    std::int32_t vertexOffset = 0;  // first new vertex
    std::int32_t indexCount = 0;
    std::int32_t indexOffset = 0;  // in `newIndices`
    std::int32_t faceCount = 0;
    std::int32_t faceOffset = 0;  // in `newCounts`
    std::int32_t triangleIndexCount = 0;
    std::int32_t lineIndexCount = 0;
    std::int32_t pointCount = 0;
  };

  struct Submesh {
    Topology topology = Topology::Triangles;
    std::int32_t splitIndex = 0;
    std::int32_t submeshIndex = 0;  // position within its split
    std::int32_t indexCount = 0;
    std::int32_t indexOffset = 0;  // in `submeshIndices`
    std::int32_t materialId = 0;
  };

  // A per-corner value carried over to the new vertices.
  class IAttribute {
   public:
    virtual ~IAttribute() = default;
    // Empties the output values.
    virtual void prepare(std::int32_t pointCount, std::int32_t indexCount) = 0;
    // Whether the value stored for `newVertex` equals the value at `indexPosition`.
    virtual bool equals(std::int32_t newVertex, std::int32_t indexPosition) const = 0;
    // Appends the value at `indexPosition` as the next new vertex's value.
    virtual void emit(std::int32_t indexPosition) = 0;
    virtual void clearValues() = 0;
  };

  // One value per corner in `input`; `values` receives one per new vertex and `sourceCorners` the
  // index position each came from. Values compare numerically per component (+0 equals -0). The
  // two outputs belong to the caller and must outlive the refiner's use of them.
  template <class T>
  class ExpandedAttribute final : public IAttribute {
   public:
    ExpandedAttribute(std::span<const T> input, OwnedArray<T>& values,
                      OwnedArray<std::int32_t>& sourceCorners)
        : input_(input), values_(values), sourceCorners_(sourceCorners) {}
    // Also reserves a value per corner, so emitting never reallocates.
    void prepare(std::int32_t, std::int32_t indexCount) override {
      clearValues();
      values_.reserve(indexCount);
      sourceCorners_.reserve(indexCount);
    }
    bool equals(std::int32_t newVertex, std::int32_t indexPosition) const override;
    void emit(std::int32_t indexPosition) override {
      values_.push_back(input_[indexPosition]);
      sourceCorners_.push_back(indexPosition);
    }
    // `sourceCorners` is left as it is.
    void clearValues() override { values_.clear(); }

   private:
    std::span<const T> input_;
    OwnedArray<T>& values_;
    OwnedArray<std::int32_t>& sourceCorners_;
  };

  static constexpr int kMaxAttributes = 16;

  // Settings.
  std::int32_t splitUnit = 0;     // most vertices per split; 0 or less: no splitting
  bool generatePoints = true;     // keep faces of one corner
  bool generateLines = true;      // keep faces of two corners
  bool generateTriangles = true;  // keep faces of three or more corners

  // Inputs.
  std::span<const std::int32_t> counts;
  std::span<const std::int32_t> indices;
  std::span<const float3> points;

  // Outputs.
  VertexCornerTable connection;
  // The entry at a point's first index position holds the point's most recent new vertex (-1).
  OwnedArray<std::int32_t> oldToNew;
  OwnedArray<std::int32_t> newToOldPoints;  // source point of each new vertex
  OwnedArray<std::int32_t> newCounts;       // per kept face
  OwnedArray<std::int32_t> newIndices;      // per corner of a kept face
  OwnedArray<std::int32_t> triangleIndices;
  OwnedArray<std::int32_t> lineIndices;
  OwnedArray<std::int32_t> pointIndices;
  OwnedArray<std::int32_t> submeshIndices;  // split-local, one region per submesh
  OwnedArray<float3> newPoints;
  std::vector<Split> splits;
  std::vector<Submesh> submeshes;  // grouped by split

  // Adds an expanded attribute (see ExpandedAttribute); throws std::length_error past 16.
  template <class T>
  void addExpandedAttribute(std::span<const T> input, OwnedArray<T>& values,
                            OwnedArray<std::int32_t>& sourceCorners);
  // Adds an attribute of the caller's own kind; throws std::length_error past 16.
  void addAttribute(std::unique_ptr<IAttribute> attribute);
  const std::vector<std::unique_ptr<IAttribute>>& attributes() const { return attributes_; }

  // Builds `connection` unless it already has one entry per point.
  void prepareConnection();
  // Makes the new vertices, faces and splits.
  void refine();
  // Fans: face of c >= 3 corners at o gives triangles (o, o + 1 + f + j, o + 2 - f + j).
  void triangulate(bool flip);
  // Groups each split's triangles by material key (id, negative as 0; id >> 16 when packed,
  // material id & 0xFFFF), in the order the keys first appear, then its lines, then its points.
  // Without material ids, one triangle submesh per split.
  void buildSubmeshes(std::span<const std::int32_t> materialIds, bool packed);
  void buildSubmeshesByTopology();

 private:
  struct SplitState;
  bool matchesAll(std::int32_t newVertex, std::int32_t indexPosition) const;
  void closeSplit(SplitState& state);
  void addCopiedSubmesh(Split& split, const OwnedArray<std::int32_t>& from, std::int32_t& readPos,
                        std::int32_t count, Topology topology, std::int32_t& writePos);
  void addTriangleGroups(Split& split, std::span<const std::int32_t> materialIds, bool packed,
                         std::int32_t& readPos, std::int32_t& writePos);
  void numberSubmeshes();

  std::vector<std::unique_ptr<IAttribute>> attributes_;
};

template <class T>
bool MeshRefiner::ExpandedAttribute<T>::equals(std::int32_t newVertex,
                                               std::int32_t indexPosition) const {
  const T& a = values_[newVertex];
  const T& b = input_[indexPosition];
  if constexpr (sizeof(T) == sizeof(float2)) {
    return a.x == b.x && a.y == b.y;
  } else if constexpr (sizeof(T) == sizeof(float3)) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  } else {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  }
}

template <class T>
void MeshRefiner::addExpandedAttribute(std::span<const T> input, OwnedArray<T>& values,
                                       OwnedArray<std::int32_t>& sourceCorners) {
  addAttribute(std::make_unique<ExpandedAttribute<T>>(input, values, sourceCorners));
}

inline void MeshRefiner::addAttribute(std::unique_ptr<IAttribute> attribute) {
  if (attributes_.size() >= kMaxAttributes)
    throw std::length_error("MeshRefiner: too many attributes");
  attributes_.push_back(std::move(attribute));
}

}  // namespace mu
