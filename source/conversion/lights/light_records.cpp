/*
 * Turns finished light and group records into the two forms the renderer takes. The XML writers
 * append one element to the caller's text and leave the enclosing root element and the sending to
 * sendLights; the JSON writers put their values straight on the session's connector. Both light
 * forms take their matrix from rendererTransform, so they agree on axes and signs, but XML prints
 * six significant digits while JSON narrows to float. Path and colour go out in the JSON form
 * alone.
 */
#include "conversion/lights/light_records.h"

#include <cassert>
#include <charconv>
#include <string_view>
#include <variant>

#include "conversion/lights/light_sync.h"
#include "conversion/materials/material_record.h"
#include "conversion/units.h"
#include "session/session_statistics.h"
#include "session/sync_session.h"
#include "sync_connector.h"

namespace Zv {

namespace {

// The longest int32_t text, -2147483648, has 11 characters, so 16 are enough and to_chars cannot
// fail here. The cast gives both ends of the range one iterator type, and the constructor widens
// the ASCII digits to UTF-16.
std::u16string decimal(int32_t value) {
  char buffer[16];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::u16string(static_cast<const char*>(buffer), end);
}

// Nothing is escaped here, so pass markup or digits. Names have to go through appendXmlText, or an
// & or < in them would break the element.
void appendElement(std::u16string& xml, std::u16string_view open, std::u16string_view body,
                   std::u16string_view close) {
  xml.append(open).append(body).append(close);
}

}  // namespace

// to_chars with a precision is printf's "%.6g" in the C locale, which is what a classic-locale
// stream's default formatting gives. The digits are ASCII, one UTF-16 unit each.
void appendLightNumber(std::u16string& xml, double value) {
  // The longest results, such as -1.23457e-308, take 13 characters, so the error code of to_chars
  // needs no check.
  char buffer[32];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
  xml.append(static_cast<const char*>(buffer), end);
}

std::array<double, 16> rendererTransform(const ZvLight& light) {
  const auto& t = light.transform;  // offset 0-2, X 3-5, Y 6-8, Z 9-11
  // With offset (10, 20, 30) the last row is 30, 10, 20, 1. Negating a zero component gives -0,
  // which appendLightNumber prints as "-0".
  return {t[5],  t[3],  t[4],  0,  //
          t[8],  t[6],  t[7],  0,  //
          -t[11], -t[9], -t[10], 0,  //
          t[2],  t[0],  t[1],  1};
}

void ZvLightXML::write(std::u16string& xml, SyncSession& session) const {
  recordLightType(session, lightType);
  xml += u"<LightSource><UpdateMode>0</UpdateMode><LightId>";
  xml += lightId;
  appendElement(xml, u"</LightId><ParentGroupId>", decimal(groupId), u"</ParentGroupId><LightName>");
  conversion::appendXmlText(xml, lightName);
  xml += u"</LightName><Transform>";
  const std::array<double, 16> numbers = rendererTransform(*this);
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) xml += u',';
    // The homogeneous column is fixed text: the renderer reads it as written.
    if (i == 3 || i == 7 || i == 11) {
      // appendLightNumber would print 0 and 1 for this column, without the decimal place.
      xml += u"0.0";
    } else if (i == 15) {
      xml += u"1.0";
    } else {
      appendLightNumber(xml, numbers[i]);
    }
  }
  appendElement(xml, u"</Transform><type>", decimal(lightType), u"</type><SizeX>");
  appendLightNumber(xml, sizeX);
  xml += u"</SizeX><SizeY>";
  appendLightNumber(xml, sizeY);
  xml += u"</SizeY><Brightness>";
  appendLightNumber(xml, brightness);
  xml += u"</Brightness></LightSource>";
}

void ZvLightJSON::write(std::u16string&, SyncSession& session) const {
  assert(session.connector && "the JSON form needs an open connector");
  recordLightType(session, lightType);
  std::array<float, 16> matrix{};
  const std::array<double, 16> numbers = rendererTransform(*this);
  for (size_t i = 0; i < numbers.size(); ++i) matrix[i] = clampToFloat(numbers[i]);
  // The renderer keys a light entity by light and group.
  const std::u16string key = lightId + decimal(groupId);
  countStatistic(session, "light_number");

  SyncConnector* connector = session.connector;
  // Light 0123456789ABCDEF in group 10000 has the key 0123456789ABCDEF10000, so the same light in
  // another group is a separate entity. k points into key, which must stay unchanged until the
  // last call below.
  const char16_t* k = key.c_str();
  addLightEntity(connector, k);
  setStringProperty(connector, targetLight, k, u"id", k);
  setStringProperty(connector, targetLight, k, u"path", lightPath.c_str());
  setStringProperty(connector, targetLight, k, u"light_name", lightName.c_str());
  setStringProperty(connector, targetLight, k, u"group_id", decimal(groupId).c_str());
  setIntProperty(connector, targetLight, k, u"type", lightType);
  setFloatProperty(connector, targetLight, k, u"brightness", clampToFloat(brightness));
  setFloatProperty(connector, targetLight, k, u"size_x", clampToFloat(sizeX));
  setFloatProperty(connector, targetLight, k, u"size_y", clampToFloat(sizeY));
  setIntProperty(connector, targetLight, k, u"visible_in_reflection", 1);
  setFloatArrayProperty(connector, targetLight, k, u"transform", matrix.data(), matrix.size());
  setFloatArrayProperty(connector, targetLight, k, u"light_color", color.data(), color.size());
}

void ZvLightGroupXML::write(std::u16string& xml, SyncSession&) const {
  appendElement(xml, u"<LightGroup><GroupId>", decimal(groupId), u"</GroupId>");
  // The root group of older renderers has no parent: an empty element, not -1.
  const std::u16string parent = parentGroupId == -1 ? std::u16string() : decimal(parentGroupId);
  appendElement(xml, u"<ParentGroupId>", parent, u"</ParentGroupId><GroupName>");
  conversion::appendXmlText(xml, groupName);
  xml += u"</GroupName></LightGroup>";
}

void ZvLightGroupJSON::write(std::u16string&, SyncSession& session) const {
  assert(session.connector && "the JSON form needs an open connector");
  setLightGroup(session.connector, decimal(groupId).c_str(), groupName.c_str());
}

}  // namespace Zv
