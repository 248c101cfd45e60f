// The stand-in's scene server, run in the test's process and spoken to by the plug-in's own
// scene client over loopback HTTP.
#include "scene_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "assets/material.h"
#include "entities/instance_info.h"
#include "mesh/mesh.h"
#include "mesh/property_info.h"
#include "scripted_behaviour.h"
#include "transport/client.h"

using nlohmann::json;

namespace {

// Runs the scene server inside the test process, talks to it over loopback, and compares its
// answers and its JSON record with what was sent. Well-formed traffic goes through ms::Client,
// while exchange writes raw bytes to a socket for requests that client would not make.
// RunningServer starts a server from a script, small builders make the messages, and expectRefused
// runs tables of bad requests, each on a fresh server, since the record builds up over a server's
// life. The last tests need no server: they check how scripts are parsed and how the record's path
// is derived.
struct RunningServer {
  explicit RunningServer(const json& script = json::object())
      : server(zv::sim::parseSceneServerBehaviour(script), "") {
    // Port 0 lets the system pick a free port, so clients must take the real one from port(). A
    // constructor cannot use the ASSERT macros, so a failed start is reported here and the test
    // still goes on.
    EXPECT_TRUE(server.start("127.0.0.1", 0));
  }
  // The port is read at the time of the call, so the server must already have started; the
  // constructor sees to that.
  ms::Client client(std::int32_t timeoutMs = 2000) const {
    ms::ServerSettings settings;
    settings.port = server.port();
    settings.timeoutMs = timeoutMs;
    return ms::Client(settings);
  }
  std::vector<std::string> targets() const {
    // The record is kept in a named local so that the loop's references into it stay valid.
    const json record = server.record();
    std::vector<std::string> list;
    for (const json& request : record["requests"]) list.push_back(request["target"]);
    return list;
  }
  // Tests that use a client declare the RunningServer before it, so the client is destroyed first
  // and the server outlives it.
  zv::sim::SceneServer server;
};

// Builds begin and end fences with values the tests can predict: the timestamp is 1000 plus the
// message id, so message 3 carries 1003. The type is not checked, which also lets tests build
// fences that must be refused.
ms::FenceMessage fence(std::int32_t type, std::int32_t messageId, const std::string& sceneName = "") {
  ms::FenceMessage message;
  message.type = type;
  message.sessionId = 5;
  message.messageId = messageId;
  message.timestamp = 1000 + messageId;
  message.sceneName = sceneName;
  // The flag follows the scene name: "/docs/a.c4d" sets it and an empty name leaves it clear. An
  // end fence given a name therefore carries both.
  message.flag = !sceneName.empty();
  return message;
}

// The setter fills in type and payload together. It is a plain function pointer, so the lambdas
// passed here cannot capture anything.
ms::MaterialProperty property(const std::string& name, void (*set)(ms::MaterialProperty&)) {
  ms::MaterialProperty made;
  made.name = name;
  set(made);
  return made;
}

// One material with a property of every type the connector writes and one it does not.
std::shared_ptr<ms::Material> red() {
  auto material = ms::Material::create();
  material->name = "Red";
  material->id = 0;
  material->index = 3;
  material->label = "lab";
  // Three components go in, but the record shows four, [1.0, 0.5, 0.0, 0.0], because a vector
  // payload holds four floats.
  material->setProperty(property("diffuse_color", [](ms::MaterialProperty& p) { p.setVector(1, 0.5f, 0); }));
  material->setProperty(property("roughness_value", [](ms::MaterialProperty& p) { p.setFloat(0.25f); }));
  material->setProperty(property("type", [](ms::MaterialProperty& p) { p.setInt(-2); }));
  // The length 12 counts the 11 characters of "No Material" plus the closing zero, which the
  // protocol requires in a text property.
  material->setProperty(property("KeyForFurniture", [](ms::MaterialProperty& p) { p.setString("No Material", 12); }));
  material->setProperty(property("odd", [](ms::MaterialProperty& p) {
    // Type and payload are set by hand because no setter is used for this type. The server records
    // such bytes as hex text, here "01027fab".
    p.type = 5;
    const char bytes[] = {1, 2, 0x7F, char(0xAB)};
    p.payload.assign(bytes, sizeof bytes);
  }));
  material->toggles.push_back({"twoSided", 2});
  return material;
}

// Builds a set message whose values are repeated as literals in the expected record below; change
// one and the other must follow. The session id is left at its default, which is recorded as -1.
ms::SetMessage meshAndMaterial() {
  ms::SetMessage set;
  set.messageId = 1;
  // Too large for 32 bits, so a timestamp cut short anywhere on the way would show up in the
  // record.
  set.timestamp = 123456789012;
  auto mesh = ms::Mesh::create();
  mesh->path = "/Cube";
  mesh->id = 2;
  // Three points and three indices; the record holds just their counts, not the coordinates.
  for (int i = 0; i < 3; ++i) {
    mesh->points.push_back({float(i), 0, 0});
    mesh->indices.push_back(i);
  }
  mesh->position = {1, 2, 3};
  mesh->rotation = {0, 0, 0.5f, 1};
  mesh->scale = {2, 2, 2};
  // The top bit is set, so the record must show the unsigned value 4294967288; read as a signed
  // number it would be -8.
  mesh->visibility = 0xFFFFFFF8u;
  mesh->referencePath = "/Original";
  // Called after the mesh's fields are filled; keep new assignments above it.
  mesh->setupDataFlags();
  auto info = ms::InstanceInfo::create();
  info->path = "/Cube";
  info->parentPath = "/Group";
  // An identity matrix with 4, 5, 6 in its last group of four. The record lists the sixteen
  // numbers in this same order, so a transposed matrix would fail the comparison.
  mu::float4x4 shifted{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  info->matrices.push_back(shifted);
  auto config = ms::PropertyInfo::create();
  config->name = "DCC_CONFIG";
  config->source_kind = 1;
  const std::string text = R"({"model_file_path":"/a.c4d"})";
  // The length leaves out the closing zero, unlike the material's string property, and the text is
  // still recorded whole.
  config->setString(text.data(), text.size());
  auto other = ms::PropertyInfo::create();
  other->name = "raw";
  // As with the material's "odd" property, a type set by hand is recorded as hex, here "00ff". The
  // leading zero byte shows that the value is not treated as text that ends at a zero.
  other->type = 9;
  const std::uint8_t bytes[] = {0, 0xFF};
  other->value.assign(bytes, sizeof bytes);
  set.scene->entities.push_back(mesh);
  set.scene->assets.push_back(red());
  set.scene->instanceInfos.push_back(info);
  set.scene->propertyInfos = {config, other};
  set.scene->settings.scaleFactor = 100;
  return set;
}

ms::QueryMessage renderStateQuery() {
  ms::QueryMessage query;
  query.type = ms::QueryMessage::kRenderState;
  return query;
}

// Sends each kind of message once and compares whole sections of the record, so a field that is
// added, dropped or renamed on the server side breaks this test.
TEST(SceneServer, RecordsWhatArrivesAndAnswersQueries) {
  // The script gives the session header as text; the client turns it into the number 77.
  RunningServer running(json{{"sessionHeader", "77"}});
  ms::Client client = running.client();
  // This check is itself a request, GET /protocol_version, and so comes first in the list of
  // targets below.
  ASSERT_TRUE(client.isServerAvailable(1000)) << client.errorMessage();
  EXPECT_EQ(client.serverSessionId(), 77);
  EXPECT_TRUE(client.sendFence(fence(ms::FenceMessage::kBegin, 0, "/docs/a.c4d")));
  EXPECT_TRUE(client.sendSet(meshAndMaterial()));
  ms::DeleteMessage deletion;
  deletion.messageId = 2;
  deletion.entities.push_back({"/Gone", -1});
  EXPECT_TRUE(client.sendDelete(deletion));
  EXPECT_TRUE(client.sendFence(fence(ms::FenceMessage::kEnd, 3)));
  // The script names no states, so the render state is the default answer, a single "OK".
  const auto response = client.send(renderStateQuery());
  ASSERT_NE(response, nullptr) << client.errorMessage();
  EXPECT_EQ(response->texts, std::vector<std::string>{"OK"});

  const json record = running.server.record();
  // Targets are recorded in order of arrival and exactly as sent: the version check has a leading
  // slash, the posted messages have none.
  EXPECT_EQ(running.targets(), (std::vector<std::string>{"/protocol_version", "fence", "set", "delete", "fence", "query"}));
  // JSON objects compare by key, so the order of members in these literals does not matter; the
  // order of array elements does.
  EXPECT_EQ(record["fences"], json::parse(R"([
    {"messageId": 0, "sessionId": 5, "timestamp": 1000, "type": 1, "tag": "", "sceneName": "/docs/a.c4d", "flag": true},
    {"messageId": 3, "sessionId": 5, "timestamp": 1003, "type": 2, "tag": "", "sceneName": "", "flag": false}])"));
  // Every number below is exact in a float: 0.5, 0.25, 2; the string payload loses its zero.
  EXPECT_EQ(record["sets"], json::parse(R"([{"messageId": 1, "sessionId": -1, "timestamp": 123456789012,
    "settings": {"coordinateSystem": 0, "scaleFactor": 100.0},
    "assets": [{"kind": "material", "name": "Red", "id": 0, "index": 3, "label": "lab", "properties": [
        {"name": "diffuse_color", "type": 3, "value": [1.0, 0.5, 0.0, 0.0]},
        {"name": "roughness_value", "type": 2, "value": 0.25},
        {"name": "type", "type": 1, "value": -2},
        {"name": "KeyForFurniture", "type": 6, "value": "No Material"},
        {"name": "odd", "type": 5, "value": "01027fab"}],
      "toggles": [{"name": "twoSided", "value": 2}]}],
    "entities": [{"kind": "mesh", "path": "/Cube", "id": 2, "position": [1.0, 2.0, 3.0],
      "rotation": [0.0, 0.0, 0.5, 1.0], "scale": [2.0, 2.0, 2.0], "visibility": 4294967288,
      "referencePath": "/Original", "points": 3, "indices": 3}],
    "extraEntities": [],
    "instanceInfos": [{"path": "/Cube", "parentPath": "/Group",
      "matrices": [[1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 4.0, 5.0, 6.0, 1.0]]}],
    "propertyInfos": [{"name": "DCC_CONFIG", "sourceKind": 1, "type": 4, "value": "{\"model_file_path\":\"/a.c4d\"}"},
                      {"name": "raw", "sourceKind": 0, "type": 9, "value": "00ff"}],
    "constraints": 0}])"));
  // Just the message id and one entity were set, so -1 and 0 are the message's defaults, and the
  // two other lists are recorded as counts of 0.
  EXPECT_EQ(record["deletes"], json::parse(R"([{"messageId": 2, "sessionId": -1, "timestamp": 0,
    "entities": [{"path": "/Gone", "id": -1}], "secondList": 0, "thirdList": 0}])"));
  EXPECT_EQ(record["queries"], json::parse(R"([{"messageId": 0, "sessionId": -1, "timestamp": 0, "type": 6,
    "answer": ["OK"]}])"));
  EXPECT_EQ(record["errors"], json::array());
}

// Each query takes the next state. Text is an answer with one string, an array is a list of
// strings, and a number is an HTTP status sent in place of an answer. Six queries meet five
// states, so the sixth gets "OK" again.
TEST(SceneServer, AnswersQueriesWithTheScriptedStatesTheLastRepeated) {
  RunningServer running(json::parse(R"({"states": ["WAIT", [], ["A", "B"], 503, "OK"]})"));
  ms::Client client = running.client();
  // An empty list is a valid answer without texts; nullopt stands for the 503, where the client
  // returns no response at all.
  const std::vector<std::optional<std::vector<std::string>>> expected = {
      std::vector<std::string>{"WAIT"}, std::vector<std::string>{}, std::vector<std::string>{"A", "B"}, std::nullopt,
      std::vector<std::string>{"OK"}, std::vector<std::string>{"OK"}};
  for (const auto& texts : expected) {
    const auto response = client.send(renderStateQuery());
    // Must stop the test on a mismatch, since the next line dereferences the response.
    ASSERT_EQ(response != nullptr, texts.has_value());
    if (texts) EXPECT_EQ(response->texts, *texts);
    else EXPECT_EQ(client.errorMessage(), "Server is stopped.");
  }
  // Index 3 is the fourth query. Its status is recorded as a number where other queries have a
  // list of texts.
  EXPECT_EQ(running.server.record()["queries"][3]["answer"], 503);
}

struct FaultCase {
  const char* name;
  const char* faults;
  bool versionOk;
  std::string versionError;  // without the address
  // Whether a fence sent right after the version check gets through.
  bool postOk;
};

// In each case the version check is request 1 and the fence is request 2, counted from 1. A fault
// without "onwards" hits a single request: one at 1 spoils the check and lets the fence pass, one
// at 2 does the reverse. With "onwards" both fail.
TEST(SceneServer, FollowsTheScriptedFaults) {
  const std::vector<FaultCase> cases = {
      {"500 at the second request", R"([{"at": 2, "do": "status", "status": 500}])", true, "", false},
      {"404 from the first on", R"([{"at": 1, "do": "status", "status": 404, "onwards": true}])", false,
       "Server is not working.", false},
      {"close at the first", R"([{"at": 1, "do": "close"}])", false, "No message received", true},
      {"garbage at the first", R"([{"at": 1, "do": "garbage"}])", false, "Version doesn't match server.", true},
      {"another protocol", R"([{"at": 1, "do": "wrongVersion"}])", false, "Version doesn't match server.", true},
      {"slower than the client waits", R"([{"at": 1, "do": "delay", "ms": 200}])", false,
       "Could not reach server (timeout).", true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunningServer running(json{{"faults", json::parse(c.faults)}});
    ms::Client client = running.client();
    // The client waits 100 ms here, so the scripted delay of 200 ms must end in a timeout. The
    // other cases have to be answered within that time.
    EXPECT_EQ(client.isServerAvailable(100), c.versionOk);
    // The client adds the address to its error, and the port is different on each run, so the
    // ending has to be built here.
    const std::string suffix = " [127.0.0.1:" + std::to_string(running.server.port()) + "]";
    EXPECT_EQ(client.errorMessage(), c.versionOk ? "" : c.versionError + suffix);
    EXPECT_EQ(client.sendFence(fence(ms::FenceMessage::kEnd, 0)), c.postOk);
  }
}

// The same fault gives another error when it hits a posted query instead of the version check,
// because the client then finds the mismatch in the response body.
TEST(SceneServer, AnswersAsAnotherProtocolWhenScripted) {
  RunningServer running(json::parse(R"({"faults": [{"at": 1, "do": "wrongVersion"}]})"));
  ms::Client client = running.client();
  EXPECT_EQ(client.send(renderStateQuery()), nullptr);
  EXPECT_EQ(client.errorMessage(), "Invalid response: Protocol version doesn't match");
}

// Sends `request` on a new connection, ends the sending side, and returns everything the server
// answers until it closes.
std::string exchange(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of a signal that
  // would end the whole test process.
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[4096];
  // The loop ends at 0, when the server has closed, or at a negative result on an error; either
  // way the bytes received so far are returned.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

// A request as the scene protocol's client makes it, or with `headers` in place of its own.
std::string request(const std::string& line, const std::string& body,
                    const std::string& headers = "Content-Type: application/octet-stream\r\nExpect: 100-continue\r\n") {
  // Content-Length follows the given headers directly, so these must end in a line break or be
  // empty. The length is taken from the body and cannot disagree with it; tests that need a wrong
  // or absent length write the request out by hand.
  return line + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string post(const std::string& target, const std::string& body) {
  return request("POST " + target + " HTTP/1.0", body);
}

std::string bytesOf(const ms::Message& message) {
  std::ostringstream out;
  message.serialize(out);
  return out.str();
}

// Works on its own copy, so one valid message can serve several cases. An offset past the end
// throws instead of writing outside the string.
std::string withByte(std::string bytes, size_t offset, char value) {
  bytes.at(offset) = value;
  return bytes;
}

ms::QueryMessage query(std::int32_t type) {
  ms::QueryMessage made;
  made.type = type;
  return made;
}

ms::SetMessage setWith(std::shared_ptr<ms::Material> material) {
  ms::SetMessage set;
  set.scene->assets.push_back(std::move(material));
  return set;
}

// The property goes straight into the list as it is, so its payload may have a size that does not
// fit its type.
std::shared_ptr<ms::Material> materialWith(ms::MaterialProperty property) {
  auto material = ms::Material::create();
  material->name = "M";
  material->properties.push_back(std::move(property));
  return material;
}

struct RefusedRequest {
  const char* name;
  std::string request;
  std::string answerStart;  // empty: closed without an answer
  std::string error;        // the start of the one error recorded
};

// Each request once on a fresh server: its answer starts as the case says, and one error names it.
void expectRefused(const std::vector<RefusedRequest>& cases) {
  for (const RefusedRequest& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case means the error can be the sole one recorded and is numbered
    // "request 1" where it carries a number.
    RunningServer running;
    const std::string answer = exchange(running.server.port(), c.request);
    // With no expected start, the whole answer must be empty; otherwise just the beginning is
    // compared, and a shorter answer fails.
    EXPECT_EQ(c.answerStart.empty() ? answer : answer.substr(0, c.answerStart.size()), c.answerStart);
    const json errors = running.server.record()["errors"];
    EXPECT_EQ(errors.size(), 1u);
    // The count above does not stop the test, so an empty list must be skipped before errors[0] is
    // read.
    if (!errors.empty()) {
      EXPECT_EQ(errors[0].get<std::string>().substr(0, c.error.size()), c.error);
    }
  }
}

// Two kinds of failure. If the head cannot be read or announces too large a body, the connection
// closes without an answer and the error gives the request's number. If the request was read but
// is wrong, a 4xx status is sent and the error names its target. The oversized case sends no body,
// so the length alone is enough to refuse it.
TEST(SceneServer, AMalformedRequestCostsItsConnectionAndAnError) {
  ms::FenceMessage oldFence = fence(ms::FenceMessage::kEnd, 0);
  oldFence.protocolVersion = 125;
  expectRefused({
      {"bytes after the message", post("fence", bytesOf(fence(ms::FenceMessage::kEnd, 0)) + "more"), "HTTP/1.0 400",
       "fence: 4 bytes after the message"},
      {"a body that is no message", post("set", "garbage!"), "HTTP/1.0 400", "set: "},
      {"another protocol version", post("fence", bytesOf(oldFence)), "HTTP/1.0 400", "fence: Protocol version doesn't match"},
      {"no such target", post("render", ""), "HTTP/1.0 404", "no such request: POST render"},
      {"a body too large", "POST set HTTP/1.0\r\nContent-Length: 999999999999\r\n\r\n", "",
       "request 1: Content-Length 999999999999 above 268435456"},
      {"a broken request line", "garbage\r\n\r\n", "", "request 1: malformed HTTP request line \"garbage\""},
      {"a header without a colon", "GET /protocol_version HTTP/1.0\r\nnonsense\r\n\r\n", "",
       "request 1: malformed HTTP header \"nonsense\""},
      {"closed inside the head", "GET /protocol_vers", "", "request 1: the peer closed the connection inside the HTTP head"},
  });
}

// What the client does not send is refused with a status it reports as a failure.
TEST(SceneServer, RefusesARequestTheClientWouldNotMake) {
  // A valid message, so the cases that use it can fail on their request line or headers alone.
  const std::string end = bytesOf(fence(ms::FenceMessage::kEnd, 0));
  expectRefused({
      {"HTTP/1.1", request("POST fence HTTP/1.1", end), "HTTP/1.0 505 HTTP Version Not Supported",
       "POST fence: the request speaks HTTP/1.1, not HTTP/1.0"},
      {"HTTP/9.9", "GET /protocol_version HTTP/9.9\r\n\r\n", "HTTP/1.0 505",
       "GET /protocol_version: the request speaks HTTP/9.9, not HTTP/1.0"},
      {"a version check with a body", request("GET /protocol_version HTTP/1.0", "126", ""), "HTTP/1.0 400 Bad Request",
       "GET /protocol_version: a body of 3 bytes"},
      {"no Content-Type", request("POST fence HTTP/1.0", end, "Expect: 100-continue\r\n"),
       "HTTP/1.0 415 Unsupported Media Type", "POST fence: Content-Type \"\", not application/octet-stream"},
      {"another Content-Type",
       request("POST query HTTP/1.0", bytesOf(query(6)), "Content-Type: text/plain\r\nExpect: 100-continue\r\n"),
       "HTTP/1.0 415", "POST query: Content-Type \"text/plain\", not application/octet-stream"},
      {"no Expect", request("POST set HTTP/1.0", bytesOf(ms::SetMessage()), "Content-Type: application/octet-stream\r\n"),
       "HTTP/1.0 417 Expectation Failed", "POST set: Expect \"\", not 100-continue"},
      {"no Content-Length", "POST delete HTTP/1.0\r\nContent-Type: application/octet-stream\r\nExpect: 100-continue\r\n\r\n",
       "HTTP/1.0 411 Length Required", "POST delete: no Content-Length"},
  });
}

// Bodies the scene protocol's readers take but no writer of it makes, and values it does not allow.
TEST(SceneServer, RefusesAMessageTheProtocolDoesNotAllow) {
  // A begin fence: header 0-19, type 20, tag "" 24, scene name 28 (length 11) 32-42, padding 43,
  // flag 44 and its three zero bytes 45-47.
  const std::string begin = bytesOf(fence(ms::FenceMessage::kBegin, 0, "/docs/a.c4d"));
  // The offsets changed below rely on this layout: 20 header, 4 type, 4 tag, 4 length, 11 name, 1
  // padding and 4 flag bytes make 48. If the format changes, stop here before the wrong bytes are
  // altered.
  ASSERT_EQ(begin.size(), 48u);
  const std::string end = bytesOf(fence(ms::FenceMessage::kEnd, 0));
  ms::FenceMessage endWithName = fence(ms::FenceMessage::kEnd, 0, "/docs/a.c4d");
  const std::string material = bytesOf(setWith(red()));  // ends with the toggle: value byte, 3 zeros
  ms::MaterialProperty shortInt = property("type", [](ms::MaterialProperty& p) { p.setInt(1); });
  // An integer takes 4 bytes; cutting one off leaves the type claiming more than the payload
  // holds.
  shortInt.payload.resize(3);
  // The length 2 leaves out the closing zero that a text property must end with.
  ms::MaterialProperty unterminated = property("name", [](ms::MaterialProperty& p) { p.setString("ab", 2); });
  ms::MaterialProperty longVector = property("c", [](ms::MaterialProperty& p) { p.setFloat(1); });
  // The payload stays the 4 bytes of one float while the type now says vector, which takes 16.
  longVector.type = 3;
  // An empty scene whose flags claim an asset list, with its count 0: header, hash 20-27, flags 28,
  // settings 32-39, count 40-43.
  std::string claimedAssets = withByte(bytesOf(ms::SetMessage()), 28, 0x03) + std::string(4, '\0');
  // The server writes a message it has read back out and reports the first byte that differs, in
  // hex. A flag byte of 2 reads as true and is written as 01; an asset bit over an empty list
  // turns 03 into 01. Other cases survive that round trip but break a rule on types or payload
  // sizes.
  expectRefused({
      {"a boolean byte of 2", post("fence", withByte(begin, 44, 2)), "HTTP/1.0 400",
       "fence: not as the scene protocol writes it: byte 44 is 02, written back 01"},
      {"a boolean's padding not zero", post("fence", withByte(begin, 46, 1)), "HTTP/1.0 400",
       "fence: not as the scene protocol writes it: byte 46 is 01, written back 00"},
      {"a string's padding not zero", post("fence", withByte(begin, 43, 'x')), "HTTP/1.0 400",
       "fence: not as the scene protocol writes it: byte 43 is 78, written back 00"},
      {"a toggle's padding not zero", post("set", withByte(material, material.size() - 2, 1)), "HTTP/1.0 400",
       "set: not as the scene protocol writes it: byte " + std::to_string(material.size() - 2) + " is 01, written back 00"},
      {"a flag bit over an empty list", post("set", claimedAssets), "HTTP/1.0 400",
       "set: not as the scene protocol writes it: byte 28 is 03, written back 01"},
      {"a fence of type 7", post("fence", withByte(end, 20, 7)), "HTTP/1.0 400",
       "fence: fence of type 7: 1 (begin) or 2 (end) only"},
      {"a fence of type 0", post("fence", withByte(end, 20, 0)), "HTTP/1.0 400", "fence: fence of type 0: "},
      {"an end fence with a scene name", post("fence", bytesOf(endWithName)), "HTTP/1.0 400",
       "fence: an end fence with a tag, a scene name or the flag"},
      {"a query of type 7", post("query", bytesOf(query(7))), "HTTP/1.0 400",
       "query: query of type 7: only the render state (6) is answered"},
      {"a query of type 0", post("query", bytesOf(query(0))), "HTTP/1.0 400", "query: query of type 0: "},
      {"an integer of 3 bytes", post("set", bytesOf(setWith(materialWith(shortInt)))), "HTTP/1.0 400",
       "set: material property \"type\" of type 1 with 3 bytes: the type takes 4"},
      {"a vector of 4 bytes", post("set", bytesOf(setWith(materialWith(longVector)))), "HTTP/1.0 400",
       "set: material property \"c\" of type 3 with 4 bytes: the type takes 16"},
      {"a text without its zero", post("set", bytesOf(setWith(materialWith(unterminated)))), "HTTP/1.0 400",
       "set: material property \"name\" of type 6 with 2 bytes: the type takes text and a closing zero byte"},
  });
}

TEST(SceneServer, CannotListenOnAPortInUseAndSaysSo) {
  RunningServer first;
  // Built directly, because RunningServer would report the failed start as a test failure. The
  // first server must stay alive to hold the port.
  zv::sim::SceneServer second({}, "");
  EXPECT_FALSE(second.start("127.0.0.1", first.server.port()));
  EXPECT_EQ(second.record()["errors"],
            json::array({"cannot listen on 127.0.0.1:" + std::to_string(first.server.port())}));
}

// These scripts go through parseBehaviour, so the members sit under "sceneServer"; RunningServer
// passes that inner object by itself. Among the refused values are a fault at request 0, since
// requests count from 1, and a state of 99, which is not accepted as a status.
TEST(SceneServerScript, RefusesMalformedMembers) {
  const char* scripts[] = {
      R"({"sceneServer": {"version": 126}})",
      R"({"sceneServer": {"states": []}})",
      R"({"sceneServer": {"states": [true]}})",
      R"({"sceneServer": {"states": [99]}})",
      R"({"sceneServer": {"faults": [{"at": 0, "do": "close"}]}})",
      R"({"sceneServer": {"faults": [{"at": 1, "do": "explode"}]}})",
      R"({"sceneServer": {"faults": [{"at": 1}]}})",
      R"({"sceneServer": {"faults": [{"at": 1, "do": "close", "onwards": 1}]}})",
      R"({"sceneServer": {"stateSequence": ["OK"]}})",
      R"({"sceneServer": []})",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_THROW(zv::sim::parseBehaviour(json::parse(script)), zv::sim::ScriptError);
  }
}

TEST(SceneServerScript, ReadsEveryMember) {
  const zv::sim::Behaviour behaviour = zv::sim::parseBehaviour(json::parse(R"({"sceneServer": {
      "version": "125", "sessionHeader": "9", "states": ["WAIT", 500],
      "faults": [{"at": 3, "do": "delay", "ms": 20, "onwards": true}]}})"));
  const zv::sim::SceneServerBehaviour& scene = behaviour.sceneServer;
  EXPECT_EQ(scene.version, "125");
  EXPECT_EQ(scene.sessionHeader, "9");
  EXPECT_EQ(scene.answerTo(0).texts, std::vector<std::string>{"WAIT"});
  // Answers are indexed from 0 and only two are scripted, so index 7 falls to the last one, the
  // status 500.
  EXPECT_EQ(scene.answerTo(7).status, 500);
  // The fault starts at request 3 and carries on: request 2 is untouched and request 4 is still
  // delayed.
  EXPECT_FALSE(scene.faultAt(2));
  ASSERT_TRUE(scene.faultAt(4));
  EXPECT_EQ(scene.faultAt(4)->delay, std::chrono::milliseconds(20));
}

// The scene record's name puts ".scene" before the extension, so both records share a folder
// without overwriting each other. An empty path stays empty.
TEST(SceneServerRecord, SitsBesideTheRecord) {
  EXPECT_EQ(zv::sim::sceneRecordPath("/tmp/x/record.json"), "/tmp/x/record.scene.json");
  EXPECT_EQ(zv::sim::sceneRecordPath(""), "");
}

}  // namespace
