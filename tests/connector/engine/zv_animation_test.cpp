/*
 * Checks the JSON made from animation key frames and the entity that holds them. A key frame turns
 * its double arrays into curves, five doubles to a group, and adds its time as "T". An entity
 * writes its own properties and puts its key frames in order under "FrameData". Most tests compare
 * the dumped text, in which nlohmann::json sorts the members by name.
 */
#include "engine/zv_animation.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace Zv;

namespace {

// A curve of `count` doubles 1, 2, 3, ... so each position in a group is recognisable.
std::vector<double> curveOf(size_t count) {
  std::vector<double> values(count);
  std::iota(values.begin(), values.end(), 1.0);
  return values;
}

}  // namespace

TEST(ZvAnimationKeyFrameJson, MatchesTheFovExampleByteForByte) {
  ZvAnimationKeyFrame key(0.5);
  // A group is stored as V, LT, LV, RT, RV, which differs from the sorted order in the dump.
  const double fov[] = {42, 0, 42, 0, 42};
  key.setDoubleArray(u"FOV", fov, 5);
  EXPECT_EQ(key.toJson().dump(), R"({"FOV":[{"LT":0.0,"LV":42.0,"RT":0.0,"RV":42.0,"V":42.0}],"T":0.5})");
}

// Seven doubles make one group and the last two are dropped. Below five there is no group, and the
// property is left out instead of written as an empty list.
TEST(ZvAnimationKeyFrameJson, WritesOnlyWholeGroupsOfFive) {
  const struct {
    size_t doubles;
    const char* json;
  } cases[] = {
      {10, R"({"T":1.0,"c":[{"LT":2.0,"LV":3.0,"RT":4.0,"RV":5.0,"V":1.0},)"
           R"({"LT":7.0,"LV":8.0,"RT":9.0,"RV":10.0,"V":6.0}]})"},
      {7, R"({"T":1.0,"c":[{"LT":2.0,"LV":3.0,"RT":4.0,"RV":5.0,"V":1.0}]})"},
      {5, R"({"T":1.0,"c":[{"LT":2.0,"LV":3.0,"RT":4.0,"RV":5.0,"V":1.0}]})"},
      {4, R"({"T":1.0})"},
      {1, R"({"T":1.0})"},
      {0, R"({"T":1.0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doubles);
    ZvAnimationKeyFrame key(1.0);
    const std::vector<double> curve = curveOf(c.doubles);
    key.setDoubleArray(u"c", curve.data(), curve.size());
    EXPECT_EQ(key.toJson().dump(), c.json);
  }
}

TEST(ZvAnimationKeyFrameJson, SkipsPropertiesThatAreNotDoubleCurves) {
  ZvAnimationKeyFrame key(2);
  const float floats[] = {1, 2, 3, 4, 5};
  const char16_t text[] = u"abcde";
  key.setInt(u"i", 1);
  key.setFloatArray(u"f", floats, 5);
  // The length 6 includes the terminator. Both arrays are long enough for a group of five, so it
  // is the type that keeps them out.
  key.setString(u"s", text, 6);
  EXPECT_EQ(key.toJson().dump(), R"({"T":2.0})");
}

TEST(ZvAnimationKeyFrameJson, TimeWinsOverACurveNamedT) {
  ZvAnimationKeyFrame key(0.25);
  const std::vector<double> curve = curveOf(5);
  key.setDoubleArray(u"T", curve.data(), curve.size());
  EXPECT_EQ(key.toJson().dump(), R"({"T":0.25})");
}

TEST(ZvAnimationEntityJson, WithoutKeyFramesStillWritesAnEmptyFrameData) {
  ZvAnimationEntity entity;
  EXPECT_EQ(entity.toJson().dump(), R"({"FrameData":[]})");
}

TEST(ZvAnimationEntityJson, FrameDataReplacesAPropertyOfThatName) {
  ZvAnimationEntity entity;
  // The integer 3 must give way to the key frame list, even when that list is empty.
  entity.setInt(u"FrameData", 3);
  entity.setInt(u"Id", 9);
  EXPECT_EQ(entity.toJson().dump(), R"({"FrameData":[],"Id":9})");
}

TEST(ZvAnimationEntityJson, ListsItsPropertiesThenKeyFramesInOrderAcrossVectorGrowth) {
  ZvAnimationEntity entity;
  const char16_t name[] = u"Camera";
  // The 7 counts the terminator, yet the JSON string compared below is the six letters alone.
  entity.setString(u"Name", name, 7);
  // Enough key frames to reallocate the vector several times: each keeps its own curve.
  for (int i = 0; i < 40; ++i) {
    // The reference is good only until the next emplace_back, which may move the key frames, so it
    // is used within this pass only.
    ZvAnimationKeyFrame& key = entity.keyFrames.emplace_back(i);
    const double curve[] = {double(i), 0, 0, 0, 0};
    key.setDoubleArray(u"FOV", curve, 5);
  }
  const nlohmann::json json = entity.toJson();
  EXPECT_EQ(json["Name"], "Camera");
  ASSERT_EQ(json["FrameData"].size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(json["FrameData"][i]["T"], double(i));
    EXPECT_EQ(json["FrameData"][i]["FOV"][0]["V"], double(i));
  }
  EXPECT_EQ(json["FrameData"][1].dump(), R"({"FOV":[{"LT":0.0,"LV":0.0,"RT":0.0,"RV":0.0,"V":1.0}],"T":1.0})");
}
