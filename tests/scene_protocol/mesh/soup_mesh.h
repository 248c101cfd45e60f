// The mesh the refinement and converter tests share: three faces as the adapter hands them over,
// with per-corner normals and UVs and a material per face.
//
//   face 0  quad      points 0 1 2 3      material 1  normals N  uv (0,0) (1,0) (1,1) (0,1)
//   face 1  pentagon  points 1 4 5 6 2    material 2  normals N  uv (1,0) (2,0) (2,1) (2,2) (1,1)
//   face 2  quad      points 2 3 7 6      material 1  normals M  uv (0,0) at every corner
//
// N = (0, 0, 1), M = (0, 1, 0). Face 1 agrees with face 0 at points 1 and 2, so those corners
// reuse face 0's vertices; face 2 differs everywhere and gets vertices of its own: 11 vertices,
// new-to-old points 0 1 2 3 4 5 6 2 3 7 6.
#pragma once

#include "mesh/mesh.h"
#include "mesh_test_util.h"

#include <memory>

namespace zv::test {

inline std::shared_ptr<ms::Mesh> soupMesh() {
  auto mesh = ms::Mesh::create();
  mesh->path = "/Soup";
  setArray<mu::float3>(
      mesh->points,
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 1, -1}});
  setArray<std::int32_t>(mesh->counts, {4, 5, 4});
  setArray<std::int32_t>(mesh->indices, {0, 1, 2, 3, 1, 4, 5, 6, 2, 2, 3, 7, 6});
  setArray<std::int32_t>(mesh->material_ids, {1, 2, 1});
  const mu::float3 n{0, 0, 1}, m{0, 1, 0};
  setArray<mu::float3>(mesh->normals, {n, n, n, n, n, n, n, n, n, m, m, m, m});
  setArray<mu::float2>(mesh->m_uv[0], {{0, 0},
                                       {1, 0},
                                       {1, 1},
                                       {0, 1},
                                       {1, 0},
                                       {2, 0},
                                       {2, 1},
                                       {2, 2},
                                       {1, 1},
                                       {0, 0},
                                       {0, 0},
                                       {0, 0},
                                       {0, 0}});
  return mesh;
}

}  // namespace zv::test
