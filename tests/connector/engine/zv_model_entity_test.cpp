/*
 * Checks the JSON of a bag that also carries a model file path. The path is written as one more
 * member beside the properties and takes part in the same sorting by name. An entity with neither
 * a path nor a property that writes a member gives null.
 */
#include "engine/zv_model_entity.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Zv;

TEST(ZvModelEntityJson, PathAndPropertiesCombine) {
  const struct {
    const char* label;
    std::function<void(ZvModelEntity&)> fill;
    const char* json;
  } cases[] = {
      {"nothing gives null", [](ZvModelEntity&) {}, "null"},
      {"only a member-less property gives null", [](ZvModelEntity& e) { e.setFloatArray(u"v", nullptr, 0); },
       "null"},
      {"only a path", [](ZvModelEntity& e) { e.modelFilePath = u"C:\\scenes\\caf\u00e9.c4d"; },
       "{\"model_file_path\":\"C:\\\\scenes\\\\caf\xC3\xA9.c4d\"}"},
      {"path replaces the property",
       [](ZvModelEntity& e) {
         // Both want the same member name. The path wins when it is set; without one the property
         // is written, as the next case shows.
         e.setInt(u"model_file_path", 7);
         e.modelFilePath = u"scene";
       },
       R"({"model_file_path":"scene"})"},
      {"property stays without a path", [](ZvModelEntity& e) { e.setInt(u"model_file_path", 7); },
       R"({"model_file_path":7})"},
      {"path sorted among the properties",
       [](ZvModelEntity& e) {
         e.setInt(u"zeta", 1);
         e.setInt(u"Fps", 24);
         e.modelFilePath = u"scene";
       },
       R"({"Fps":24,"model_file_path":"scene","zeta":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZvModelEntity entity;
    c.fill(entity);
    EXPECT_EQ(entity.toJson().dump(), c.json);
  }
}

TEST(ZvModelEntityJson, FpsOverwrittenByAFloatIsOneNumber) {
  ZvModelEntity entity;
  entity.setInt(u"Fps", 24);
  entity.setFloat(u"Fps", 24.5f);
  EXPECT_EQ(entity.toJson().dump(), R"({"Fps":24.5})");
}
