// The process-wide scene sender as a new process has it, for the length of a test: no paths left
// by ended engines, no entity ids, nothing pending, no records or callbacks, message ids from 0;
// its server settings and timings as found. Whatever one test's engines leave with it would
// otherwise reach a later test's batches (its first one would delete paths that test never sent).
// Make it before the test's connectors and let it go after them.
#pragma once

#include "transport/scene_sync_sender.h"

namespace zv::test {

class CleanSceneSender {
 public:
  CleanSceneSender() : settings_(sender().serverSettings), timing_(sender().timing) { reset(); }
  ~CleanSceneSender() {
    reset();
    sender().serverSettings = settings_;
    sender().timing = timing_;
  }
  CleanSceneSender(const CleanSceneSender&) = delete;
  CleanSceneSender& operator=(const CleanSceneSender&) = delete;

  static ms::SceneSyncSender& sender() { return ms::sceneSyncSender(); }

 private:
  static void reset() {
    ms::SceneSyncSender& s = sender();
    s.wait();
    s.clear();
    s.propertyInfos.clear();
    s.extraEntities.clear();
    s.dropLeftPaths(s.leftPaths());
    s.entityIds = ms::EntityIds();
    s.messageCounter = 0;
    s.statusMessageCounter = 0;
    for (ms::SceneExporter::Callback* callback : {&s.onPrepare, &s.onBeforeSend, &s.onSuccess, &s.onError, &s.onComplete})
      *callback = nullptr;
  }

  const ms::ServerSettings settings_;
  const ms::SceneSyncSender::Timing timing_;
};

}  // namespace zv::test
