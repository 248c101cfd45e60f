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
#include "mesh/mesh.h"
#include "scripted_behaviour.h"
#include "transport/client.h"

using nlohmann::json;

namespace {

struct RunningServer {
  explicit RunningServer(const json& script = json::object())
      : server(zv::sim::parseSceneServerBehaviour(script), "") {
    EXPECT_TRUE(server.start("127.0.0.1", 0));
  }
  ms::Client client(std::int32_t timeoutMs = 2000) const {
    ms::ServerSettings settings;
    settings.port = server.port();
    settings.timeoutMs = timeoutMs;
    return ms::Client(settings);
  }
  std::vector<std::string> targets() const {
    const json record = server.record();
    std::vector<std::string> list;
    for (const json& request : record["requests"]) list.push_back(request["target"]);
    return list;
  }
  zv::sim::SceneServer server;
};

ms::FenceMessage fence(std::int32_t type, std::int32_t messageId, const std::string& sceneName = "") {
  ms::FenceMessage message;
  message.type = type;
  message.sessionId = 5;
  message.messageId = messageId;
  message.sceneName = sceneName;
  message.flag = !sceneName.empty();
  return message;
}

ms::SetMessage meshAndMaterial() {
  ms::SetMessage set;
  set.messageId = 1;
  auto mesh = ms::Mesh::create();
  mesh->path = "/Cube";
  mesh->id = 2;
  for (int i = 0; i < 3; ++i) {
    mesh->points.push_back({float(i), 0, 0});
    mesh->indices.push_back(i);
  }
  mesh->setupDataFlags();
  auto material = ms::Material::create();
  material->name = "Red";
  material->id = 0;
  ms::MaterialProperty colour;
  colour.name = "diffuse_color";
  colour.setVector(1, 0, 0);
  material->setProperty(std::move(colour));
  set.scene->entities.push_back(mesh);
  set.scene->assets.push_back(material);
  set.scene->settings.scaleFactor = 100;
  return set;
}

ms::QueryMessage renderStateQuery() {
  ms::QueryMessage query;
  query.type = ms::QueryMessage::kRenderState;
  return query;
}

TEST(SceneServer, RecordsWhatArrivesAndAnswersQueries) {
  RunningServer running(json{{"sessionHeader", "77"}});
  ms::Client client = running.client();
  ASSERT_TRUE(client.isServerAvailable(1000)) << client.errorMessage();
  EXPECT_EQ(client.serverSessionId(), 77);
  EXPECT_TRUE(client.sendFence(fence(ms::FenceMessage::kBegin, 0, "/docs/a.c4d")));
  EXPECT_TRUE(client.sendSet(meshAndMaterial()));
  ms::DeleteMessage deletion;
  deletion.messageId = 2;
  deletion.entities.push_back({"/Gone", -1});
  EXPECT_TRUE(client.sendDelete(deletion));
  EXPECT_TRUE(client.sendFence(fence(ms::FenceMessage::kEnd, 3)));
  const auto response = client.send(renderStateQuery());
  ASSERT_NE(response, nullptr) << client.errorMessage();
  EXPECT_EQ(response->texts, std::vector<std::string>{"OK"});

  const json record = running.server.record();
  EXPECT_EQ(running.targets(), (std::vector<std::string>{"/protocol_version", "fence", "set", "delete", "fence", "query"}));
  EXPECT_EQ(record["fences"], json::parse(R"([
    {"messageId": 0, "sessionId": 5, "type": 1, "tag": "", "sceneName": "/docs/a.c4d", "flag": true},
    {"messageId": 3, "sessionId": 5, "type": 2, "tag": "", "sceneName": "", "flag": false}])"));
  EXPECT_EQ(record["sets"], json::parse(R"([{"messageId": 1, "sessionId": -1,
    "settings": {"coordinateSystem": 0, "scaleFactor": 100.0},
    "assets": [{"kind": "material", "name": "Red", "id": 0, "properties": ["diffuse_color"]}],
    "entities": [{"kind": "mesh", "path": "/Cube", "id": 2, "points": 3, "indices": 3}],
    "extraEntities": [], "instanceInfos": [], "propertyInfos": [], "constraints": 0}])"));
  EXPECT_EQ(record["deletes"], json::parse(R"([{"messageId": 2, "sessionId": -1,
    "entities": [{"path": "/Gone", "id": -1}], "secondList": 0, "thirdList": 0}])"));
  EXPECT_EQ(record["queries"], json::parse(R"([{"messageId": 0, "sessionId": -1, "type": 6, "answer": ["OK"]}])"));
  EXPECT_EQ(record["errors"], json::array());
}

TEST(SceneServer, AnswersQueriesWithTheScriptedStatesTheLastRepeated) {
  RunningServer running(json::parse(R"({"states": ["WAIT", [], ["A", "B"], 503, "OK"]})"));
  ms::Client client = running.client();
  const std::vector<std::optional<std::vector<std::string>>> expected = {
      std::vector<std::string>{"WAIT"}, std::vector<std::string>{}, std::vector<std::string>{"A", "B"}, std::nullopt,
      std::vector<std::string>{"OK"}, std::vector<std::string>{"OK"}};
  for (const auto& texts : expected) {
    const auto response = client.send(renderStateQuery());
    ASSERT_EQ(response != nullptr, texts.has_value());
    if (texts) EXPECT_EQ(response->texts, *texts);
    else EXPECT_EQ(client.errorMessage(), "Server is stopped.");
  }
  EXPECT_EQ(running.server.record()["queries"][3]["answer"], 503);
}

struct FaultCase {
  const char* name;
  const char* faults;
  bool versionOk;
  std::string versionError;  // without the address
  bool postOk;
};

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
    EXPECT_EQ(client.isServerAvailable(100), c.versionOk);
    const std::string suffix = " [127.0.0.1:" + std::to_string(running.server.port()) + "]";
    EXPECT_EQ(client.errorMessage(), c.versionOk ? "" : c.versionError + suffix);
    EXPECT_EQ(client.sendFence(fence(ms::FenceMessage::kEnd, 0)), c.postOk);
  }
}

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
  EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

std::string post(const std::string& target, const std::string& body) {
  return "POST " + target + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(SceneServer, AMalformedRequestCostsItsConnectionAndAnError) {
  std::ostringstream fenceBytes, oldFenceBytes;
  fence(ms::FenceMessage::kEnd, 0).serialize(fenceBytes);
  ms::FenceMessage oldFence = fence(ms::FenceMessage::kEnd, 0);
  oldFence.protocolVersion = 125;
  oldFence.serialize(oldFenceBytes);
  const struct {
    const char* name;
    std::string request;
    std::string answerStart;  // empty: closed without an answer
    std::string error;
  } cases[] = {
      {"bytes after the message", post("fence", fenceBytes.str() + "more"), "HTTP/1.0 400", "fence: 4 bytes after the message"},
      {"a body that is no message", post("set", "garbage!"), "HTTP/1.0 400", "set: "},
      {"another protocol version", post("fence", oldFenceBytes.str()), "HTTP/1.0 400",
       "fence: Protocol version doesn't match"},
      {"no such target", post("render", ""), "HTTP/1.0 404", "no such request: POST render"},
      {"a body too large", "POST set HTTP/1.0\r\nContent-Length: 999999999999\r\n\r\n", "",
       "request 1: Content-Length 999999999999 above 268435456"},
      {"a broken request line", "garbage\r\n\r\n", "", "request 1: malformed HTTP request line \"garbage\""},
      {"a header without a colon", "GET /protocol_version HTTP/1.0\r\nnonsense\r\n\r\n", "",
       "request 1: malformed HTTP header \"nonsense\""},
      {"closed inside the head", "GET /protocol_vers", "", "request 1: the peer closed the connection inside the HTTP head"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningServer running;
    const std::string answer = exchange(running.server.port(), c.request);
    EXPECT_EQ(c.answerStart.empty() ? answer : answer.substr(0, c.answerStart.size()), c.answerStart);
    const json errors = running.server.record()["errors"];
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].get<std::string>().substr(0, c.error.size()), c.error);
  }
}

TEST(SceneServer, CannotListenOnAPortInUseAndSaysSo) {
  RunningServer first;
  zv::sim::SceneServer second({}, "");
  EXPECT_FALSE(second.start("127.0.0.1", first.server.port()));
  EXPECT_EQ(second.record()["errors"],
            json::array({"cannot listen on 127.0.0.1:" + std::to_string(first.server.port())}));
}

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
  EXPECT_EQ(scene.answerTo(7).status, 500);
  EXPECT_FALSE(scene.faultAt(2));
  ASSERT_TRUE(scene.faultAt(4));
  EXPECT_EQ(scene.faultAt(4)->delay, std::chrono::milliseconds(20));
}

TEST(SceneServerRecord, SitsBesideTheRecord) {
  EXPECT_EQ(zv::sim::sceneRecordPath("/tmp/x/record.json"), "/tmp/x/record.scene.json");
  EXPECT_EQ(zv::sim::sceneRecordPath(""), "");
}

}  // namespace
