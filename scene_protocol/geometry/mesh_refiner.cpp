/*
 * Turns a polygon mesh with per-corner attributes into vertex and index arrays that can be drawn,
 * cut into splits of limited vertex count and grouped into submeshes by material and topology. The
 * calls build on each other: refine emits vertices, faces and splits, triangulate turns the faces
 * into triangle, line and point indices, and buildSubmeshes copies those into submeshIndices.
 * Indices count from the start of the whole vertex array until that last copy, which subtracts the
 * split's vertexOffset.
 */
#include "geometry/mesh_refiner.h"

#include <algorithm>
#include <unordered_map>

namespace mu {

// The offsets mark where the open split starts in the output arrays, the counts what it has
// gathered so far. Vertices and indices need no counter: closeSplit takes the array sizes minus
// the offsets.
struct MeshRefiner::SplitState {
  std::int32_t faceOffset = 0;
  std::int32_t indexOffset = 0;
  std::int32_t vertexOffset = 0;
  std::int32_t faceCount = 0;
  std::int32_t triangleIndexCount = 0;
  std::int32_t lineIndexCount = 0;
  std::int32_t pointCount = 0;
};

namespace {

std::int32_t size32(std::uint64_t n) { return static_cast<std::int32_t>(n); }

}  // namespace

// A table that already has one entry per point is reused as it stands; only the size is compared,
// not the content.
void MeshRefiner::prepareConnection() {
  if (connection.cornerCounts.size() != points.size()) {
    connection.build(indices, counts, size32(points.size()));
  }
}

// With no attributes registered each vertex matches, so a point is then emitted once per split
// that uses it.
bool MeshRefiner::matchesAll(std::int32_t newVertex, std::int32_t indexPosition) const {
  for (const auto& attribute : attributes_) {
    if (!attribute->equals(newVertex, indexPosition)) return false;
  }
  return true;
}

// Output is appended while the offsets start from zero, so the output arrays and splits must be
// empty on entry. The reserved sizes are upper bounds, since a corner emits at most one vertex.
void MeshRefiner::refine() {
  prepareConnection();
  newPoints.reserve(indices.size());
  newIndices.reserve(indices.size());
  newToOldPoints.reserve(indices.size());
  for (const auto& attribute : attributes_) {
    attribute->prepare(size32(points.size()), size32(indices.size()));
  }
  oldToNew.resize(indices.size());
  std::fill(oldToNew.begin(), oldToNew.end(), -1);
  newCounts.reserve(counts.size());

  SplitState state;
  std::size_t o = 0;
  for (const std::int32_t c : counts) {
    const bool kept =
        (c >= 3 && generateTriangles) || (c == 2 && generateLines) || (c == 1 && generatePoints);
    if (kept) {
      // Counts all corners of the face as new vertices, before any sharing is known. With a
      // splitUnit of 4, two triangles sharing an edge land in two splits (3 + 3 > 4), though four
      // vertices would do. A face is never cut: one larger than the unit still goes whole into a
      // single split. Zero or less turns splitting off.
      if (splitUnit > 0 && (size32(newPoints.size()) - state.vertexOffset) + c > splitUnit) {
        closeSplit(state);
        std::fill(oldToNew.begin(), oldToNew.end(), -1);  // the next split copies shared points
      }
      for (std::int32_t i = 0; i < c; ++i) {
        const std::int32_t p = static_cast<std::int32_t>(o) + i;
        const std::int32_t v = indices[p];
        // Each point has one slot, found at the index position of its first corner. It holds the
        // vertex last emitted for the point in this split, or -1, and a corner whose attributes
        // differ from that vertex emits a new one and takes over the slot.
        std::int32_t& vertex = oldToNew[connection.entryCorners[connection.firstEntries[v]]];
        if (vertex == -1 || !matchesAll(vertex, p)) {
          vertex = size32(newPoints.size());
          newPoints.push_back(points[v]);
          newToOldPoints.push_back(v);
          // Each attribute must grow together with newPoints, because matchesAll looks its values
          // up by the new vertex number.
          for (const auto& attribute : attributes_) attribute->emit(p);
        }
        newIndices.push_back(vertex);
      }
      newCounts.push_back(c);
      ++state.faceCount;
      if (c >= 3) state.triangleIndexCount += (c - 2) * 3;
      if (c == 2) state.lineIndexCount += 2;
      if (c == 1) ++state.pointCount;
    }
    o += c;
  }
  // Closes the last open split; it runs even when no face was kept, so there is always at least
  // one split.
  closeSplit(state);
}

void MeshRefiner::closeSplit(SplitState& state) {
  Split split;
  split.vertexCount = size32(newPoints.size()) - state.vertexOffset;
  split.vertexOffset = state.vertexOffset;
  split.indexCount = size32(newIndices.size()) - state.indexOffset;
  split.indexOffset = state.indexOffset;
  split.faceCount = state.faceCount;
  split.faceOffset = state.faceOffset;
  split.triangleIndexCount = state.triangleIndexCount;
  split.lineIndexCount = state.lineIndexCount;
  split.pointCount = state.pointCount;
  splits.push_back(split);

  state.faceOffset += split.faceCount;
  state.indexOffset += split.indexCount;
  state.vertexOffset += split.vertexCount;
  state.faceCount = state.triangleIndexCount = state.lineIndexCount = state.pointCount = 0;
}

// Cuts each face into a fan around its first corner, c - 2 triangles for c corners. A quad 0 1 2 3
// gives 0 1 2 and 0 2 3, or with `flip` 0 2 1 and 0 3 2. The totals come from the splits, so
// refine must have run.
void MeshRefiner::triangulate(bool flip) {
  std::uint64_t triangles = 0, lines = 0, pointsTotal = 0;
  for (const Split& split : splits) {
    triangles += split.triangleIndexCount;
    lines += split.lineIndexCount;
    pointsTotal += split.pointCount;
  }
  triangleIndices.resizeDiscard(triangles);
  lineIndices.resizeDiscard(lines);
  pointIndices.resizeDiscard(pointsTotal);

  const std::int32_t f = flip ? 1 : 0;
  std::int32_t* tri = triangleIndices.data();
  std::int32_t* line = lineIndices.data();
  std::int32_t* point = pointIndices.data();
  const std::int32_t* in = newIndices.data();
  std::size_t o = 0;
  for (const std::int32_t c : newCounts) {
    for (std::int32_t j = 0; j + 2 < c; ++j) {
      *tri++ = in[o];
      *tri++ = in[o + 1 + f + j];
      *tri++ = in[o + 2 - f + j];
    }
    if (c == 2) {
      *line++ = in[o];
      *line++ = in[o + 1];
    }
    if (c == 1) *point++ = in[o];
    o += c;
  }
}

// The read positions run on from split to split, because triangulate wrote each kind of index in
// split order. Within a split the output holds triangles, then lines, then points. `materialIds`
// is read by position among the faces refine kept, in step with newCounts.
void MeshRefiner::buildSubmeshes(std::span<const std::int32_t> materialIds, bool packed) {
  if (materialIds.empty()) {
    buildSubmeshesByTopology();
    return;
  }
  submeshes.clear();
  submeshIndices.resizeDiscard(triangleIndices.size() + lineIndices.size() + pointIndices.size());
  std::int32_t writePos = 0, triangleRead = 0, lineRead = 0, pointRead = 0;
  for (Split& split : splits) {
    if (split.triangleIndexCount >= 1)
      addTriangleGroups(split, materialIds, packed, triangleRead, writePos);
    addCopiedSubmesh(split, lineIndices, lineRead, split.lineIndexCount, Topology::Lines, writePos);
    addCopiedSubmesh(split, pointIndices, pointRead, split.pointCount, Topology::Points, writePos);
  }
  numberSubmeshes();
}

void MeshRefiner::buildSubmeshesByTopology() {
  submeshes.clear();
  submeshIndices.resizeDiscard(triangleIndices.size() + lineIndices.size() + pointIndices.size());
  std::int32_t writePos = 0, triangleRead = 0, lineRead = 0, pointRead = 0;
  for (Split& split : splits) {
    addCopiedSubmesh(split, triangleIndices, triangleRead, split.triangleIndexCount,
                     Topology::Triangles, writePos);
    addCopiedSubmesh(split, lineIndices, lineRead, split.lineIndexCount, Topology::Lines, writePos);
    addCopiedSubmesh(split, pointIndices, pointRead, split.pointCount, Topology::Points, writePos);
  }
  numberSubmeshes();
}

// Copies `count` indices of `from`, made split-local, into one submesh of material 0.
void MeshRefiner::addCopiedSubmesh(Split& split, const OwnedArray<std::int32_t>& from,
                                   std::int32_t& readPos, std::int32_t count, Topology topology,
                                   std::int32_t& writePos) {
  if (count <= 0) return;
  for (std::int32_t i = 0; i < count; ++i) {
    submeshIndices[writePos + i] = from[readPos + i] - split.vertexOffset;
  }
  Submesh submesh;
  submesh.topology = topology;
  submesh.indexCount = count;
  submesh.indexOffset = writePos;
  submeshes.push_back(submesh);
  ++split.submeshCount;
  readPos += count;
  writePos += count;
}

void MeshRefiner::addTriangleGroups(Split& split, std::span<const std::int32_t> materialIds,
                                    bool packed, std::int32_t& readPos, std::int32_t& writePos) {
  // Pass 1: one group per material key, in first-appearance order, sized by its faces.
  std::vector<Submesh> groups;
  std::unordered_map<std::int32_t, std::int32_t> groupOfKey;
  OwnedArray<std::int32_t> faceGroup;  // group of each face of the split (-1: not a triangle face)
  faceGroup.resize(split.faceCount);
  // Keys are never negative, so -1 makes the first triangle face look its group up.
  std::int32_t lastKey = -1, lastGroup = -1;  // faces of one material usually come in runs
  for (std::int32_t k = 0; k < split.faceCount; ++k) {
    const std::int32_t c = newCounts[split.faceOffset + k];
    faceGroup[k] = -1;
    if (c < 3) continue;
    // Negative ids count as material 0. When packed, the high 16 bits choose the group and the low
    // 16 bits are the material: 0x00020005 goes to group key 2 with material 5. The group keeps
    // the material of its last face.
    const std::int32_t id = std::max(materialIds[split.faceOffset + k], 0);
    const std::int32_t key = packed ? id >> 16 : id;
    if (key != lastKey) {
      const auto [it, added] =
          groupOfKey.try_emplace(key, static_cast<std::int32_t>(groups.size()));
      if (added) groups.emplace_back();
      lastKey = key;
      lastGroup = it->second;
    }
    Submesh& group = groups[lastGroup];
    group.materialId = packed ? id & 0xFFFF : id;
    group.indexCount += (c - 2) * 3;
    faceGroup[k] = lastGroup;
  }
  // Pass 2: consecutive regions, then each face's triangles copied into its group's region.
  std::vector<std::int32_t> groupWrite(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].indexOffset = writePos;
    groupWrite[g] = writePos;
    writePos += groups[g].indexCount;
  }
  // Faces under three corners have no triangles to read, so skipping them keeps readPos in step.
  // For single triangles with materials 3, 1, 3 the regions start at 0 and 6, and the third face
  // is written at 3.
  for (std::int32_t k = 0; k < split.faceCount; ++k) {
    if (faceGroup[k] < 0) continue;
    const std::int32_t n = (newCounts[split.faceOffset + k] - 2) * 3;
    std::int32_t& to = groupWrite[faceGroup[k]];
    for (std::int32_t i = 0; i < n; ++i) {
      submeshIndices[to++] = triangleIndices[readPos++] - split.vertexOffset;
    }
  }
  // Every group holds at least one triangle.
  for (const Submesh& group : groups) {
    submeshes.push_back(group);
    ++split.submeshCount;
  }
}

// Relies on submeshes having been appended split by split, so a running sum of the counts finds
// each split's first one. submeshIndex restarts at 0 in each split.
void MeshRefiner::numberSubmeshes() {
  std::int32_t offset = 0;
  for (std::size_t s = 0; s < splits.size(); ++s) {
    Split& split = splits[s];
    split.submeshOffset = offset;
    for (std::int32_t i = 0; i < split.submeshCount; ++i) {
      submeshes[offset + i].splitIndex = static_cast<std::int32_t>(s);
      submeshes[offset + i].submeshIndex = i;
    }
    offset += split.submeshCount;
  }
}

}  // namespace mu
