// ZvModelUtils: the connector's geometry operations on flat float arrays and instance matrices.
//
// Vectors are three consecutive floats. A matrix has the layout of `Matrix4`: the axis vectors
// ax = (m0, m1, m2), ay = (m4, m5, m6), az = (m8, m9, m10) and the translation (m12, m13, m14);
// m3, m7, m11 and m15 are never read. Every computation is single precision and evaluates its
// sums in the order written below, so a result is the same float on every run and thread count.
#pragma once

#include <span>
#include <vector>

#include "util/matrix4.h"
#include "engine/scene_bundle.h"

namespace Zv {

class ZvModelUtils {
 public:
  // The points moved into world space, one result per input float:
  //   x' = ((x*m0 + y*m4) + z*m8) + m12, and likewise with m1, m5, m9, m13 and m2, m6, m10, m14.
  // Large inputs are transformed on the parallel runtime's worker threads; the call returns when
  // every point is written. Precondition: the input holds whole vectors (a trailing partial
  // vector is left as zeros). Any thread may call; the input is only read.
  static std::vector<float> calcWorldVertex(std::span<const float> positions, const Matrix4& matrix);

  // The normals moved into world space and brought to unit length. The normal matrix is the
  // cofactor matrix of the axes, det(A) * inverse(A)^T, computed without a division, so a
  // singular matrix still gives a result and a mirroring one (det < 0) flips the normals. A
  // normal whose transformed length is 0 is kept as it is (zero); a NaN length is divided by,
  // giving NaN. The translation plays no part. Threading and preconditions as `calcWorldVertex`.
  static std::vector<float> calcWorldNormal(std::span<const float> normals, const Matrix4& matrix);

  // True when the three axis vectors are pairwise orthogonal, each |dot product| < 1e-8; holds for
  // any rotation, scale and translation without shear. False when an axis element is NaN.
  static bool hasOrthogonalAxes(const Matrix4& matrix);

  // True when some axis vector is shorter than 0.001 or longer than 100; a NaN length is neither.
  static bool hasExtremeScale(const Matrix4& matrix);

  // Replaces the instances that share a material and each use a mesh no other instance uses by
  // one instance (identity matrix, empty name) of a mesh "<material name>_zv_merged" that holds
  // all their geometry in world space. Groups are formed and merged in the bundle's instance
  // order. When a mesh of the merged name exists already, the new instance refers to it and the
  // merged geometry is discarded. When the merged arrays fail the bundle's mesh data checks (for
  // example some meshes have normals and others not), the group's instances stay as they were.
  // The source meshes are never changed or removed. Thread: the bundle's owner thread.
  static void mergeByMaterial(SceneBundle& bundle);
};

}  // namespace Zv
