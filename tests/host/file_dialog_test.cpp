/*
 * Covers changing a file name's suffix and the save dialog, which is answered by a responder
 * function instead of a user. FileSelectSave hands the responder a request with the title, the
 * current name and the forced suffix, then writes the choice back into the caller's Filename. Each
 * request is also kept in a record that the tests read back.
 */
#include "file_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host_utf8.h"

using cinema::FileSaveRequest;
using cinema::Filename;
using cinema::String;

namespace {

Filename file(const char* path) { return Filename(String(path)); }
std::string text(const Filename& name) { return cinema::utf8Of(name.GetString()); }

// The responder and the record are process-wide: every test starts and ends with neither.
class FileDialogTest : public testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    cinema::setFileSaveResponder({});
    cinema::clearFileSaveRequests();
  }
};

}  // namespace

TEST(Filename, SetSuffixReplacesTheFileNamesSuffixOrAppendsOne) {
  struct Case {
    const char* path;
    const char* changed;
  };
  // Only the last suffix is replaced, so "archive.tar.gz" keeps its ".tar". The dot in "a.d"
  // belongs to a folder, so the suffix is appended, and "x." does not end up with two dots.
  for (const Case& c : std::vector<Case>{{"scene.c4d", "scene.zva"},
                                         {"scene", "scene.zva"},
                                         {"a.d/scene", "a.d/scene.zva"},
                                         {"x.", "x.zva"},
                                         {"/projects/archive.tar.gz", "/projects/archive.tar.zva"}}) {
    Filename name = file(c.path);
    name.SetSuffix(String("zva"));
    EXPECT_EQ(text(name), c.changed) << c.path;
  }
}

TEST_F(FileDialogTest, WithoutAResponderOrWhenItCancelsTheNameStaysAsItWas) {
  for (const bool withResponder : {false, true}) {
    // The first pass has no responder and the second has one that returns nullopt; the caller
    // cannot tell them apart.
    if (withResponder) cinema::setFileSaveResponder([](const FileSaveRequest&) { return std::nullopt; });
    Filename name = file("/projects/scene.c4d");
    EXPECT_FALSE(cinema::FileSelectSave(name, String("Export"), String("zva")));
    EXPECT_EQ(text(name), "/projects/scene.c4d");
  }
}

TEST_F(FileDialogTest, TheChosenFileTakesTheForcedSuffixInPlaceOfItsOwn) {
  struct Case {
    const char* chosen;
    const char* forced;
    const char* result;
  };
  // An empty forced suffix leaves the chosen name as it is, rather than stripping ".obj".
  for (const Case& c : std::vector<Case>{{"/out/model.obj", "zva", "/out/model.zva"},
                                         {"/out/model", "zva", "/out/model.zva"},
                                         {"/out.d/model", "zva", "/out.d/model.zva"},
                                         {"/out/model.obj", "", "/out/model.obj"}}) {
    cinema::setFileSaveResponder([&](const FileSaveRequest&) { return file(c.chosen); });
    Filename name = file("/projects/scene.c4d");
    EXPECT_TRUE(cinema::FileSelectSave(name, String("Export"), String(c.forced)));
    EXPECT_EQ(text(name), c.result) << c.chosen << " with '" << c.forced << "'";
  }
}

TEST_F(FileDialogTest, EveryRequestIsRecordedInOrderAsTheResponderSawIt) {
  std::vector<FileSaveRequest> answered;
  // The responder holds a reference to the local vector, so it must not be called once the test
  // body ends; TearDown removes it. The request is stored before counting, so size 1 means the
  // first call, which cancels.
  cinema::setFileSaveResponder([&](const FileSaveRequest& request) -> std::optional<Filename> {
    answered.push_back(request);
    if (answered.size() == 1) return std::nullopt;
    return file("/out/chosen");
  });
  Filename first = file("/projects/scene.c4d");
  Filename second = file("Untitled");
  EXPECT_FALSE(cinema::FileSelectSave(first, String("Export ZvA"), String("zva")));
  EXPECT_TRUE(cinema::FileSelectSave(second, String("Save as"), String()));

  // The cancelled request is recorded as well, and the second keeps "Untitled", the name before
  // the choice replaced it.
  const std::vector<FileSaveRequest> expected{{String("Export ZvA"), file("/projects/scene.c4d"), String("zva")},
                                              {String("Save as"), file("Untitled"), String()}};
  EXPECT_EQ(cinema::fileSaveRequests(), expected);
  EXPECT_EQ(answered, expected);
  cinema::clearFileSaveRequests();
  EXPECT_TRUE(cinema::fileSaveRequests().empty());
}
