// The model sync's pieces that need no renderer.
#include "conversion/model_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_builder.h"
#include "link/local_socket_client.h"
#include "link/renderer_link.h"
#include "session/connect_error_report.h"
#include "session/sync_session.h"
#include "status_bar.h"
#include "sync_connector.h"

namespace {

using namespace conversion_test;

// A cloner (1018544) with parameter 1025 set, or an array (5150) with 1005 set, places its copies
// as renderer instances itself and is never sent as a mesh object.
TEST(ModelSync, ClonersAndArraysThatMakeInstancesAreNotSentAsMeshes) {
  struct Case {
    int32_t type, parameter, value;
    bool ownInstances;
  };
  const Case cases[] = {
      {1018544, 1025, 1, true}, {1018544, 1025, 0, false}, {1018544, 1005, 1, false},
      {5150, 1005, 1, true},    {5150, 1005, 0, false},    {5150, 1025, 1, false},
      {5140, 1025, 1, false},   {5140, 1005, 1, false},
  };
  cinema::BaseDocument document;
  for (const Case& c : cases) {
    cinema::HostObject* object = addObject(document, c.type, "object");
    object->setParameter(c.parameter, cinema::GeData(c.value));
    EXPECT_EQ(Zv::makesOwnInstances(*object), c.ownInstances) << c.type << " " << c.parameter << "=" << c.value;
  }
}

// A first sync of two quads and a cloner that makes its own instances, with no renderer to take
// the result: the cloner is walked but never sent, and the status bar moves through the steps'
// ranges (new objects 10 to 40, changed objects 50 to 80, in thirds of 30) before it is cleared.
TEST(ModelSync, FirstSyncSendsEveryObjectButSelfInstancingOnesAndShowsItsProgress) {
  Zv::LocalSocketClient::instance().close();
  Zv::rendererLink() = Zv::RendererLink{};  // no renderer listens: the final cycle fails
  std::vector<std::string> errors;
  Zv::setConnectErrorEventSink([&](const std::string& event) { errors.push_back(event); });
  cinema::statusBar().clear();
  cinema::BaseDocument document;
  cinema::HostObject* first = addQuad(document, "first");
  cinema::HostObject* cloner = addObject(document, 1018544, "cloner");
  cloner->setParameter(1025, cinema::GeData(int32_t{1}));
  cinema::HostObject* second = addQuad(document, "second");
  Zv::SyncSession session;
  session.document = &document;
  session.connector = Zv::createConnector();

  EXPECT_FALSE(Zv::syncDocumentModel(session));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(session.sentObjects.size(), 2u);
  EXPECT_TRUE(session.sentObjects.contains(first->guid()));
  EXPECT_TRUE(session.sentObjects.contains(second->guid()));
  EXPECT_FALSE(session.sentObjects.contains(cloner->guid()));
  std::vector<int32_t> bar;
  for (const cinema::StatusEvent& event : cinema::statusBar().events()) {
    if (event.kind == cinema::StatusEvent::Kind::Bar) bar.push_back(event.percent);
  }
  EXPECT_EQ(bar, (std::vector<int32_t>{5, 10, 20, 30, 40, 60, 70, 80}));
  EXPECT_EQ(cinema::statusBar().events().back().kind, cinema::StatusEvent::Kind::Clear);

  Zv::setConnectErrorEventSink(nullptr);
  Zv::destroyConnector(session.connector);
  session.connector = nullptr;
}

}  // namespace
