// Normals under a non-uniform scale: they turn with the object's normal matrix (the cross
// products of its axes), not with the axes themselves, so they stay perpendicular to the surface.
#include <gtest/gtest.h>

#include "conversion/instance_matrix.h"
#include "conversion/mesh_extraction.h"
#include "conversion/object_ids.h"
#include "document_builder.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace {

using cinema::Vec3;
using namespace conversion_test;

TEST(MeshNormals, AStretchedObjectTurnsItsNormalsByTheNormalMatrix) {
  cinema::BaseDocument document;
  Zv::SyncSession session;
  session.document = &document;
  session.connector = Zv::createConnector();
  cinema::HostObject* object = addObject(document, cinema::objectPolygon, "stretched");
  setGeometry(*object, {{0, 0, 0}, {1, -1, 0}, {0, 0, 1}}, {{0, 1, 2, 2}});
  // Stretched by 2 along X, by 3 along Z.
  object->setLocalMatrix({{}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}});
  auto normals = std::make_unique<cinema::NormalTag>();
  normals->normals.push_back({Vec3{1, 1, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 1}, Vec3{}});
  object->addTag(std::move(normals));

  Zv::DocumentCollection collection;
  Zv::collectObjectForSync(session, collection, *object);
  const std::u16string id = Zv::objectId(object->guid());
  Zv::beginObjectFlagged(session.connector, id.c_str(), Zv::identityInstanceMatrix.data(), id.c_str(), true);
  ASSERT_TRUE(Zv::loadModel(session, *object, collection.polygonLists[object], collection.textureTagsByObject));
  Zv::finishObject(session.connector);
  const auto& meshes = session.connector->engine.bundle().meshes;
  const auto mesh = meshes.find(id + u"_stretched");
  ASSERT_NE(mesh, meshes.end());

  // Normal matrix axes: Y×Z = (3, 0, 0), Z×X = (0, 6, 0), X×Y = (0, 0, 2). Corners come c, b, a:
  // (1, 0, 1) → (3, 0, 2)/√13; (0, 0, 1) → (0, 0, 1); (1, 1, 0) → (3, 6, 0)/√45 = (1, 2, 0)/√5.
  // Each written (z, x, y).
  const float expected[] = {0.5547002f, 0.8320503f, 0, 1, 0, 0, 0, 0.4472136f, 0.8944272f};
  ASSERT_EQ(mesh->second->normals.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(mesh->second->normals[i], expected[i], 1e-6) << i;
  Zv::destroyConnector(session.connector);
  session.connector = nullptr;
}

}  // namespace
