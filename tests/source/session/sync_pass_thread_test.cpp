// The export pass on a worker thread against the main thread closing the session meanwhile. Run
// it under ThreadSanitizer (ZVBRIDGE_TSAN) as well: the count below catches only the races that
// happen to lose files or connectors.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "session/session_tag.h"
#include "session/sync_pass_scope.h"
#include "session/sync_session.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using cinema::Filename;
using cinema::String;

TEST(SyncPassThreads, CloseSessionNeverReachesIntoARunningPass) {
  constexpr int kPasses = 200;
  zv::test::TempDir dir;
  cinema::BaseDocument document;
  document.SetDocumentPath(Filename(String(dir.str())));
  document.SetDocumentName(Filename(String("scene.c4d")));
  document.SetPluginData(Zv::kSessionTagPluginId, String("scene.c4d[AAAA]"));

  Zv::SyncSession session;
  session.document = &document;
  session.documentFolder = document.GetDocumentPath();
  session.sessionTag = String("scene.c4d[AAAA]");
  dir.write("scene.c4d[AAAA]_zvc/texture.png", "png");
  session.cacheFolder = Filename(String(dir / "scene.c4d[AAAA]_zvc"));
  session.connector = Zv::createConnector();
  session.textureCache["wood"] = "wood.png";

  const Filename exportCache(String(dir / "scene.c4d[AAAA]_export_zvc"));
  std::atomic<bool> done{false};
  int intactPasses = 0;
  std::thread worker([&] {
    for (int i = 0; i < kPasses; ++i) {
      Zv::SyncPassScope pass(session, document);
      session.textureCache["export"] = "export.png";  // as the export's conversion does
      const bool intact = session.connector != nullptr && session.cacheFolder == exportCache &&
                          fs::is_directory(dir / "scene.c4d[AAAA]_export_zvc");
      if (intact) ++intactPasses;
    }
    done = true;
  });
  while (!done) {
    session.closeSession();
    std::this_thread::yield();
  }
  worker.join();

  EXPECT_EQ(intactPasses, kPasses);
  session.closeSession();
  EXPECT_EQ(session.connector, nullptr);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
