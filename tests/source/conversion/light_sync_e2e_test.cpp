// The light sync end to end: documents built in code, synced into the renderer stand-in running
// as a real process. The expected texts are written by hand from the wire rules: message 6 for
// renderers before 2.7, message 14 from 2.7 on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "conversion/lights/light_sync.h"
#include "document_builder.h"
#include "live_renderer.h"
#include "session/session_tag.h"
#include "session/sync_session.h"

namespace {

using cinema::GeData;
using cinema::HostObject;
using cinema::Vec3;
using nlohmann::json;
using namespace conversion_test;

// Like addObject, but with a fixed GUID and position, since both appear in the expected messages:
// 0xB2 is sent as the light id 00000000000000B2.
HostObject* addLight(HostObject* parent, cinema::BaseDocument& document, int32_t type, const std::string& name,
                     uint64_t guid, Vec3 offset) {
  auto object = std::make_unique<HostObject>(type, text(name), guid);
  object->setParameter(cinema::objectEnabled, GeData(int32_t{1}));
  // Only the offset is given; the axes keep their defaults, which is why the lights below share
  // the same first three transform rows.
  object->setLocalMatrix({offset});
  return parent ? parent->appendChild(std::move(object)) : document.insertObject(std::move(object));
}

class LightSyncLiveTest : public zv::test::LiveRendererTest {
 protected:
  LightSyncLiveTest() {
    // The quotes in the file name are deliberate: they travel through the group name and the path,
    // and must arrive unchanged in both the XML and the JSON form.
    dir_.write("scene \"one\".c4d", "c4d");
    document_.SetDocumentPath(cinema::Filename(text(dir_.str())));
    document_.SetDocumentName(cinema::Filename(text("scene \"one\".c4d")));
    document_.SetPluginData(Zv::kSessionTagPluginId, text("scene \"one\".c4d[AB12]"));
  }
  // Closing here, in the derived destructor's body, happens while the document and the base
  // fixture still exist; both are destroyed after it.
  ~LightSyncLiveTest() override { session_.closeSession(); }

  // The renderer's record once it holds `count` notifications.
  json notifications(size_t count) const {
    // The array may not exist yet when the record is first read, so its presence is tested before
    // its size. More than `count` entries also satisfy the wait, so tests check the exact size
    // themselves.
    return recordWhen([count](const json& r) {
      return r.contains("notifications") && r["notifications"].size() >= count;
    })["notifications"];
  }

  // Declared before the session so that it is destroyed after it, as the session is started on
  // this document.
  cinema::BaseDocument document_;
  Zv::SyncSession session_;
  std::unordered_map<std::string, std::string> parameters_;
};

TEST_F(LightSyncLiveTest, OlderRendererGetsTheLightsAsOneXmlText) {
  // Any version below 2.7 selects the XML message; this one sits well under that limit.
  install(json::object(), "2.2.9.9999");
  ASSERT_TRUE(session_.startSession(document_, parameters_));
  // Zero lights still produce a notification, holding just the root group. It is the first of the
  // two expected texts.
  EXPECT_EQ(Zv::syncLights(session_), 0);

  HostObject* key = addLight(nullptr, document_, cinema::objectLight, "Key & Fill", 0xA1, {10, 20, 30});
  key->setParameter(90002, GeData(int32_t{8}));
  key->setParameter(100010, GeData(2.5));
  key->setParameter(100011, GeData(1.5));
  key->setParameter(90001, GeData(1.0));
  HostObject* spot = addLight(nullptr, document_, Zv::objectRedshiftLight, "Spot", 0xB2, {});
  spot->setParameter(10000, GeData(int32_t{2}));
  HostObject* copy = addLight(nullptr, document_, cinema::objectInstance, "Spot copy", 0xC3, {0, 100, 0});
  // The instance is sent as a light of its own, with its own id and position, but takes name, type
  // and brightness from the spot it links to.
  copy->setParameter(cinema::instanceLink, GeData(cinema::LinkValue{spot}));
  EXPECT_EQ(Zv::syncLights(session_), 3);

  const json received = notifications(2);
  // The root group is named after the document and has an empty parent id. Quotes stay as they are
  // in element text, whereas the ampersand in a light name becomes &amp;.
  const std::string rootGroup =
      "<LightGroup><GroupId>0</GroupId><ParentGroupId></ParentGroupId>"
      "<GroupName>scene \"one\".c4d</GroupName></LightGroup>";
  // The instanced spot gets group 10000, holding it and its copy, and these precede the key light
  // although that was created first. Positions are written in the order z, x, y: (10, 20, 30)
  // becomes 30,10,20. The third row is the negated Z axis, so its zeros print as -0 and must stay
  // so for the text to match.
  const std::string texts[] = {
      "<Root>" + rootGroup + "</Root>",
      "<Root>" + rootGroup +
          "<LightGroup><GroupId>10000</GroupId><ParentGroupId>0</ParentGroupId><GroupName>Spot</GroupName></LightGroup>"
          "<LightSource><UpdateMode>0</UpdateMode><LightId>00000000000000B2</LightId>"
          "<ParentGroupId>10000</ParentGroupId><LightName>Spot</LightName>"
          "<Transform>0,1,0,0.0,0,0,1,0.0,-1,-0,-0,0.0,0,0,0,1.0</Transform><type>1</type>"
          "<SizeX>0</SizeX><SizeY>0</SizeY><Brightness>300</Brightness></LightSource>"
          "<LightSource><UpdateMode>0</UpdateMode><LightId>00000000000000C3</LightId>"
          "<ParentGroupId>10000</ParentGroupId><LightName>Spot</LightName>"
          "<Transform>0,1,0,0.0,0,0,1,0.0,-1,-0,-0,0.0,0,0,100,1.0</Transform><type>1</type>"
          "<SizeX>0</SizeX><SizeY>0</SizeY><Brightness>300</Brightness></LightSource>"
          "<LightSource><UpdateMode>0</UpdateMode><LightId>00000000000000A1</LightId>"
          "<ParentGroupId>0</ParentGroupId><LightName>Key &amp; Fill</LightName>"
          "<Transform>0,1,0,0.0,0,0,1,0.0,-1,-0,-0,0.0,30,10,20,1.0</Transform><type>3</type>"
          "<SizeX>2.5</SizeX><SizeY>1.5</SizeY><Brightness>300</Brightness></LightSource>"
          "</Root>",
  };
  // Stops the test on a wrong count, because the loop below indexes both entries.
  ASSERT_EQ(received.size(), 2u) << received.dump();
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(received[i]["message"], 6);
    EXPECT_EQ(received[i]["path"], Zv::toUtf8(documentPath()));
    EXPECT_EQ(received[i]["xml"], texts[i]);
  }
  EXPECT_TRUE(record()["errors"].empty()) << record()["errors"].dump();
}

TEST_F(LightSyncLiveTest, JsonRendererGetsGroupsAndEntitiesInCentimetres) {
  install(json::object(), "2.7.0.1");
  document_.SetParameter(cinema::documentUnitScale, GeData(cinema::UnitScaleData{1, 2}));  // metres
  HostObject* key = addLight(nullptr, document_, cinema::objectLight, "Key & Fill", 0xA1, {1, 2, 3});
  key->setParameter(90002, GeData(int32_t{8}));
  key->setParameter(100010, GeData(2.5));
  key->setParameter(100011, GeData(1.5));
  // Comes out as 150, where the 1.0 of the XML test gives 300.
  key->setParameter(90001, GeData(0.5));
  // Channels are scaled by 255 without rounding: 1, 0.5 and 0.25 arrive as 255, 127.5 and 63.75.
  key->setParameter(90000, GeData(Vec3{1, 0.5, 0.25}));
  // A cloner of a Corona light: the child is the cloner's, its one copy (1 m up) is what is sent,
  // under an id taken from the cloner's GUID and the copy's place in the cache (the root's first
  // child), not from the copy's own GUID.
  auto made = std::make_unique<HostObject>(cinema::objectCloner, text("Cloner"), 0xC5);
  // Needed by hand, as this object is built directly to give it a fixed GUID and so does not pass
  // through addObject.
  made->setParameter(cinema::objectEnabled, GeData(int32_t{1}));
  HostObject* cloner = document_.insertObject(std::move(made));
  HostObject* fill = addLight(cloner, document_, Zv::objectCoronaLight, "Fill", 0xE5, {});
  // Marks the child as consumed by the cloner. Without the bit it could be sent as well as the
  // copy, and the count of 2 would not hold.
  fill->setBit(cinema::bitControlObject, true);
  auto copies = std::make_unique<HostObject>(cinema::objectNull, text("copies"));
  auto copy = std::make_unique<HostObject>(Zv::objectCoronaLight, text("Fill"), 0xF6);
  // One metre along host Z becomes 100 in the first place of the last transform row.
  copy->setLocalMatrix({{0, 0, 1}});
  copy->setParameter(6010, GeData(int32_t{1}));
  // Arrives as brightness 2, unscaled, unlike the factor of 300 seen with the other light.
  copy->setParameter(6127, GeData(2.0));
  copy->setParameter(6111, GeData(Vec3{0, 0, 1}));
  copies->appendChild(std::move(copy));
  cloner->setCache(std::move(copies));

  ASSERT_TRUE(session_.startSession(document_, parameters_));
  EXPECT_EQ(Zv::syncLights(session_), 2);

  // Each light id is the id in its path followed by its group id: 00000000000000A1 and 0 give
  // 00000000000000A10. Offsets and axes are multiplied by 100 for metres, so (1, 2, 3) is sent as
  // 300, 100, 200, while sizes grow by 1000, from 2.5 to 2500.
  const json expected = {
      {"groups", {{{"id", "0"}, {"name", "scene \"one\".c4d"}}, {{"id", "10000"}, {"name", "Cloner"}}}},
      {"lights",
       {{{"id", "00000000000000A10"},
         {"path", "Lights/00000000000000A1"},
         {"light_name", "Key & Fill"},
         {"group_id", "0"},
         {"type", 3},
         {"brightness", 150},
         {"size_x", 2500},
         {"size_y", 1500},
         {"visible_in_reflection", 1},
         {"transform", {0, 100, 0, 0, 0, 0, 100, 0, -100, 0, 0, 0, 300, 100, 200, 1}},
         {"light_color", {255, 127.5, 63.75}}},
        {{"id", "9ACF030210D68DA610000"},
         {"path", "Lights/9ACF030210D68DA6"},
         {"light_name", "Fill"},
         {"group_id", "10000"},
         {"type", 1},
         {"brightness", 2},
         {"size_x", 0},
         {"size_y", 0},
         {"visible_in_reflection", 1},
         {"transform", {0, 100, 0, 0, 0, 0, 100, 0, -100, 0, 0, 0, 100, 0, 0, 1}},
         {"light_color", {0, 0, 255}}}}},
      {"model_file_path", Zv::toUtf8(documentPath())},
  };
  const json received = notifications(1);
  ASSERT_EQ(received.size(), 1u) << received.dump();
  EXPECT_EQ(received[0]["message"], 14);
  // Compares the whole message, so an extra or missing key fails as surely as a wrong value.
  EXPECT_EQ(received[0]["json"], expected);
  EXPECT_TRUE(record()["errors"].empty()) << record()["errors"].dump();
}

}  // namespace
