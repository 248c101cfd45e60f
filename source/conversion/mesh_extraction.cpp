#include "conversion/mesh_extraction.h"

#include <cmath>
#include <exception>
#include <map>

#include "conversion/material_collection.h"
#include "conversion/units.h"
#include "diagnostic_output.h"
#include "host_parallel.h"
#include "host_text.h"
#include "engine/max_adapter.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "sync_connector.h"

namespace Zv {

using cinema::HostObject;
using cinema::PolygonSelection;
using cinema::TextureTag;
using cinema::Vec3;

namespace {

// The groups of the object being loaded are the connector's meshes of its current object, one
// per group name, written in place in the renderer's axis order: one copy of every vertex fewer
// than gathering them here and handing them over.
class Groups {
 public:
  explicit Groups(SyncConnector* connector) : adapter_(connector->adapter) {}
  // The group's mesh, made when the group gets its first vertices.
  Mesh& operator[](const std::u16string& name) { return adapter_.meshFor(name); }

 private:
  MaxAdapter& adapter_;
};

// Everything the per-polygon body reads of the current polygon object.
struct ExtractionContext {
  cinema::HostMatrix matrix;                        // global matrix times the unit factor
  Vec3 normalX, normalY, normalZ;                   // the normal matrix's axes
  const Vec3* points = nullptr;
  int32_t pointCount = 0;
  const cinema::Polygon4* polygons = nullptr;
  int32_t polygonCount = 0;
  const std::vector<cinema::CornerVectors>* normals = nullptr;  // null: normals stay zero
  const std::vector<cinema::CornerVectors>* uvws = nullptr;     // null: uvs stay zero
};

// The corners of a polygon's triangles, as indices 0..3 of (a, b, c, d).
constexpr int kTriangleCorners[3] = {2, 1, 0};
constexpr int kQuadCorners[6] = {2, 1, 0, 3, 2, 0};

int32_t cornerPoint(const cinema::Polygon4& polygon, int corner) {
  switch (corner) {
    case 0: return polygon.a;
    case 1: return polygon.b;
    case 2: return polygon.c;
    default: return polygon.d;
  }
}

bool pointsInRange(const cinema::Polygon4& polygon, int32_t pointCount) {
  const auto inRange = [pointCount](int32_t index) { return index >= 0 && index < pointCount; };
  return inRange(polygon.a) && inRange(polygon.b) && inRange(polygon.c) && inRange(polygon.d);
}

// Host (x, y, z) goes to the renderer as (z, x, y).
void storeVector(float* out, const Vec3& v) {
  out[0] = clampToFloat(v.z);
  out[1] = clampToFloat(v.x);
  out[2] = clampToFloat(v.y);
}

Vec3 transformNormal(const ExtractionContext& context, const Vec3& n) {
  const Vec3 turned = context.normalX * n.x + context.normalY * n.y + context.normalZ * n.z;
  const double size = cinema::length(turned);
  return size > 0 ? turned * (1.0 / size) : turned;
}

// Writes the vertices of polygon `index` from vertex `first` of the group's buffers on.
void extractPolygon(const ExtractionContext& context, int32_t index, Mesh& group, size_t first) {
  const cinema::Polygon4& polygon = context.polygons[index];
  const bool triangle = polygon.IsTriangle();
  const int* corners = triangle ? kTriangleCorners : kQuadCorners;
  const int cornerCount = triangle ? 3 : 6;
  const bool hasNormals = context.normals && static_cast<size_t>(index) < context.normals->size();
  const bool hasUvs = context.uvws && static_cast<size_t>(index) < context.uvws->size();
  for (int i = 0; i < cornerCount; ++i) {
    const int corner = corners[i];
    const size_t vertex = first + static_cast<size_t>(i);
    storeVector(&group.positions[3 * vertex], context.matrix.apply(context.points[cornerPoint(polygon, corner)]));
    if (hasNormals) storeVector(&group.normals[3 * vertex], transformNormal(context, (*context.normals)[index][corner]));
    if (hasUvs) {
      const Vec3& uvw = (*context.uvws)[index][corner];
      group.uvs[2 * vertex] = clampToFloat(uvw.x);
      group.uvs[2 * vertex + 1] = clampToFloat(uvw.y);
    }
  }
}

// The polygons of the object that `range` names: the range clipped to 0..count - 1, empty
// (last < first) when it lies wholly before or past them.
cinema::SelectionRange clipToPolygons(const cinema::SelectionRange& range, int32_t polygonCount) {
  return {std::max(range.first, 0), std::min(range.last, polygonCount - 1)};
}

// Extracts the polygons of `ranges` into the group `name`: its buffers grow once by the exact
// vertex count, then the polygons fill their own slices in parallel. A group that gets no
// polygon is not made.
void extractRanges(const ExtractionContext& context, const std::vector<cinema::SelectionRange>& ranges,
                   Groups& groups, const std::u16string& name) {
  size_t candidates = 0;
  for (const cinema::SelectionRange& range : ranges) {
    const cinema::SelectionRange clipped = clipToPolygons(range, context.polygonCount);
    if (clipped.last >= clipped.first) candidates += static_cast<size_t>(clipped.last - clipped.first + 1);
  }
  std::vector<int32_t> polygonIndices;
  std::vector<size_t> offsets;
  polygonIndices.reserve(candidates);
  offsets.reserve(candidates);
  size_t vertices = 0;
  for (const cinema::SelectionRange& range : ranges) {
    const cinema::SelectionRange clipped = clipToPolygons(range, context.polygonCount);
    for (int32_t index = clipped.first; index <= clipped.last; ++index) {
      if (!pointsInRange(context.polygons[index], context.pointCount)) continue;
      polygonIndices.push_back(index);
      offsets.push_back(vertices);
      vertices += context.polygons[index].IsTriangle() ? 3 : 6;
    }
  }
  if (polygonIndices.empty()) return;
  Mesh& group = groups[name];
  const size_t base = group.positions.size() / 3;
  group.positions.resize(3 * (base + vertices));
  group.normals.resize(3 * (base + vertices));
  group.uvs.resize(2 * (base + vertices));
  cinema::parallelLoop(static_cast<int32_t>(polygonIndices.size()), 16, [&](int32_t begin, int32_t end, int32_t) {
    for (int32_t i = begin; i < end; ++i) extractPolygon(context, polygonIndices[i], group, base + offsets[i]);
  });
}

void extractSelection(const ExtractionContext& context, const PolygonSelection& selection, Groups& groups,
                      const std::u16string& name) {
  extractRanges(context, selection.ranges(), groups, name);
}

// Every polygon into the group of the last unrestricted tag, or of the owner when there is none.
std::u16string unrestrictedGroupName(const HostObject& owner, const TextureTagList* tags) {
  if (tags) {
    for (auto tag = tags->rbegin(); tag != tags->rend(); ++tag) {
      if (!isRestricted(**tag)) return materialGroupName(owner, **tag);
    }
  }
  return toWide(owner.name());
}

// The polygon selections of `object` by tag name; a later tag of the same name wins.
std::map<std::u16string, const PolygonSelection*> selectionsByName(const HostObject& object) {
  std::map<std::u16string, const PolygonSelection*> selections;
  for (const auto& tag : object.tags()) {
    if (const auto* selection = dynamic_cast<const cinema::SelectionTag*>(tag.get())) {
      selections[toWide(selection->name())] = &selection->selection;
    }
  }
  return selections;
}

// Restricted tags take the polygons of their selections, later tags first; what no restricted
// tag took goes to the last unrestricted tag's group (or the owner's).
void assignBySelections(const ExtractionContext& context, const HostObject& owner, const HostObject& object,
                        const TextureTagList& tags, Groups& groups) {
  const auto selections = selectionsByName(object);
  PolygonSelection remaining;
  remaining.selectAll(context.polygonCount);
  PolygonSelection used;
  const TextureTag* unrestricted = nullptr;
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
    const TextureTag& tag = **it;
    const auto named = isRestricted(tag) ? selections.find(toWide(tag.restriction())) : selections.end();
    if (named == selections.end()) {
      if (!unrestricted) unrestricted = &tag;
      continue;
    }
    PolygonSelection taken = *named->second;
    taken.subtract(used);
    used.merge(taken);
    extractSelection(context, taken, groups, materialGroupName(owner, tag));
  }
  remaining.subtract(used);
  const std::u16string rest = unrestricted ? materialGroupName(owner, *unrestricted) : toWide(owner.name());
  extractSelection(context, remaining, groups, rest);
}

ExtractionContext contextFor(const HostObject& object, double unitFactor) {
  ExtractionContext context;
  context.matrix = scaleMatrix(object.globalMatrix(), unitFactor);
  context.normalX = cinema::cross(context.matrix.y, context.matrix.z);
  context.normalY = cinema::cross(context.matrix.z, context.matrix.x);
  context.normalZ = cinema::cross(context.matrix.x, context.matrix.y);
  context.points = object.points();
  context.pointCount = object.pointCount();
  context.polygons = object.polygons();
  context.polygonCount = object.polygonCount();
  return context;
}

void extractObject(const HostObject& owner, const HostObject& object, double unitFactor, const TextureTagList* tags,
                   Groups& groups) {
  ExtractionContext context = contextFor(object, unitFactor);
  if (!context.polygons || context.polygonCount <= 0 || !context.points) return;
  std::vector<cinema::CornerVectors> phong;
  if (const auto* normalTag = dynamic_cast<const cinema::NormalTag*>(object.findTag(cinema::tagNormals))) {
    context.normals = &normalTag->normals;
  } else {
    phong = cinema::computePhongNormals(object);
    if (!phong.empty()) context.normals = &phong;
  }
  if (const auto* uvwTag = dynamic_cast<const cinema::UvwTag*>(object.findTag(cinema::tagUvw))) {
    context.uvws = &uvwTag->corners;
  }
  const bool hasSelections = object.findTag(cinema::tagPolygonSelection) != nullptr;
  if (tags && !tags->empty() && hasSelections) {
    assignBySelections(context, owner, object, *tags, groups);
  } else {
    extractRanges(context, {{0, context.polygonCount - 1}}, groups, unrestrictedGroupName(owner, tags));
  }
}

// Whatever the extraction throws (memory running out, or anything else) fails the load, and with
// it the caller's sync, instead of leaving the sync as an exception.
void reportFailedLoad(const HostObject& owner, const char* what) {
  cinema::printDiagnostic(cinema::String("Load Model: " + toUtf8String(owner.name()) + " failed: " + what));
}

}  // namespace

bool loadModel(SyncSession& session, const HostObject& owner, const ObjectList& polygonList,
               const std::unordered_map<const HostObject*, TextureTagList>& textureTagsByObject) {
  cinema::StatusSetText(fromWide(u"Load Model: " + toWide(owner.name())));
  try {
    Groups groups(session.connector);
    for (const HostObject* object : polygonList) {
      const auto tags = textureTagsByObject.find(object);
      extractObject(owner, *object, session.unitFactor,
                    tags == textureTagsByObject.end() ? nullptr : &tags->second, groups);
    }
    return true;
  } catch (const std::exception& error) {
    reportFailedLoad(owner, error.what());
  } catch (...) {
    reportFailedLoad(owner, "an unknown error");
  }
  return false;
}

}  // namespace Zv
