// The main dialog driven by the renderer's commands: a saved document, open and active, the
// global session, the command server with the module's renderer commands on a port of its own, and
// the test thread playing the host's main loop, against the renderer stand-in running as a real
// process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "commands/cmd_handler.h"
#include "commands/main_thread_call.h"
#include "conversion/document_builder.h"
#include "document_list.h"
#include "ge_resource.h"
#include "host_camera.h"
#include "live_renderer.h"
#include "main_thread_queue.h"
#include "session/session_tag.h"
#include "session/sync_session.h"
#include "shell/plugin_main.h"
#include "udp_sender.h"
#include "ui/converter_dialog.h"
#include "ui/ui_jobs.h"

namespace Zv {

class DialogCommandFixture : public zv::test::LiveRendererTest {
 protected:
  DialogCommandFixture() {
    cinema::g_resource.Init();
    clearModuleEnd();
    cinema::clearOpenCalls();
    syncSession() = &session_;
    buildDocument();
    for (auto& [name, wrapper] : rendererCommands(server_.stopToken()))
      EXPECT_TRUE(server_.registerCommand(name, wrapper)) << name;
    // Commands run in arrival order, so this one's run tells that every command before it ran.
    server_.registerCommand("Mark", makeDccFuncWrapper(NoArgHandler([this] {
                              runOnMainThread([this] { ++marks_; }, true, server_.stopToken());
                            })));
    EXPECT_TRUE(server_.start(0));
  }
  ~DialogCommandFixture() override {
    server_.stop();
    removeUpdateCheck();
    cinema::GetMainThreadQueue().drain();
    clearModuleEnd();
    freeConverterDialog();
    session_.closeSession();
    syncSession() = nullptr;
    cinema::documentList().clear();
  }

  // Sends `command` and plays the host's main loop until it has run (a bound for a broken
  // plug-in, not a speed goal).
  void run(const std::string& command) {
    udp_.send(server_.port(), command);
    udp_.send(server_.port(), "Mark");
    const int wanted = ++sent_;
    ASSERT_TRUE(cinema::GetMainThreadQueue().runUntil([&] { return marks_ == wanted; },
                                                       std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << command << " never ran";
  }

  SyncSession session_;
  CmdHandler server_{true};
  zv::test::UdpSender udp_;

 private:
  // A saved document in metres, open and active: a quad, a light, a camera and an editor view.
  void buildDocument() {
    auto owned = std::make_unique<cinema::BaseDocument>();
    cinema::BaseDocument& document = *owned;
    const std::string name = "scene \"one\".c4d";
    dir_.write(name, "c4d");
    document.SetDocumentPath(cinema::Filename(cinema::String(dir_.str())));
    document.SetDocumentName(cinema::Filename(cinema::String(name)));
    document.SetPluginData(kSessionTagPluginId, cinema::String(name + "[AB12]"));
    document.SetParameter(cinema::documentUnitScale,
                          cinema::GeData(cinema::UnitScaleData{1.0, int32_t(cinema::DocumentUnit::Metre)}));
    conversion_test::addQuad(document, "Floor");
    conversion_test::addObject(document, cinema::objectLight, "Sun");
    conversion_test::addObject(document, cinema::objectCamera, "Dolly");
    cinema::HostObject* editor = document.setEditorCamera(std::make_unique<cinema::HostObject>(cinema::objectCamera));
    document.setActiveView(cinema::ViewSettings{0, editor});
    cinema::SetActiveDocument(cinema::InsertBaseDocument(std::move(owned)));
  }

  int marks_ = 0;  // main thread only
  int sent_ = 0;
};

}  // namespace Zv
