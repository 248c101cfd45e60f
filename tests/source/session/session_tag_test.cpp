/*
 * Takes session tags through their life in a document: made from the file name and the first two
 * bytes of a UUID, stored as plug-in data, read back and checked before reuse. Tests that compare
 * whole new tags script the UUID service and hand it back to the system generator afterwards,
 * because the service is shared. sessionTagFor joins the steps: it returns a stored tag that
 * passes the check and otherwise makes and stores a new one.
 */
#include "session/session_tag.h"

#include <gtest/gtest.h>

#include "host_text.h"
#include "host_uuid.h"

namespace {

using cinema::BaseDocument;
using cinema::Filename;
using cinema::String;

void makeSaved(BaseDocument& document) {
  document.SetDocumentPath(Filename(String("/projects")));
  document.SetDocumentName(Filename(String("scene.c4d")));
}

TEST(SessionTag, PlainNamesOnly) {
  struct Case {
    std::string tag;
    bool plain;
  };
  // The limit itself passes and one byte more fails. The tag with the NUL is built with a length
  // of 5, as a plain literal would end at the NUL and leave just "nul".
  const Case cases[] = {
      {"scene.c4d[0F8F]", true},
      {std::string(Zv::kMaxSessionTagBytes, 'a'), true},
      {"", false},
      {".", false},
      {"..", false},
      {"../outside", false},
      {"a/b", false},
      {"a\\b", false},
      {"/absolute", false},
      {std::string("tab\there"), false},
      {std::string("nul\0x", 5), false},
      {std::string("del\x7f"), false},
      {std::string(Zv::kMaxSessionTagBytes + 1, 'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Zv::isPlainSessionTag(String(c.tag)), c.plain) << c.tag;
  }
}

TEST(SessionTag, MadeFromFileNameAndNewUuidAndStored) {
  cinema::uuidService().script({cinema::Uuid({0xAB, 0xCD, 0xEF, 0x01})});
  BaseDocument document;
  makeSaved(document);
  const String tag = Zv::makeSessionTag(document);
  cinema::uuidService().useSystem();
  EXPECT_EQ(Zv::toUtf8String(tag), "scene.c4d[ABCD]");
  EXPECT_EQ(Zv::readSessionTag(document, Zv::kSessionTagPluginId), tag);
}

std::string repeat(const std::string& part, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += part;
  return text;
}

// Whatever the document's file is called, the tag made for it passes the check it meets when it
// is read back; otherwise every session would make and save a new one.
TEST(SessionTag, MadeTagsAlwaysPassTheCheck) {
  struct Case {
    std::string fileName;
    std::string tag;
  };
  // The suffix [ABCD] takes 6 bytes, so a name of this length is the longest that enters the tag
  // uncut.
  const std::string longest(Zv::kMaxSessionTagBytes - 6, 'n');
  const Case cases[] = {
      {"scene.c4d", "scene.c4d[ABCD]"},
      {longest, longest + "[ABCD]"},
      {longest + "n", longest + "[ABCD]"},
      {std::string(250, 'n') + ".c4d", longest + "[ABCD]"},
      // 2-byte characters: the cut falls before a character that would not fit whole.
      {"x" + repeat("\u00e9", 120) + ".c4d", "x" + repeat("\u00e9", 96) + "[ABCD]"},
      {"back\\slash\tand\x7f.c4d", "back_slash_and_.c4d[ABCD]"},
      {"", "[ABCD]"},
  };
  for (const Case& c : cases) {
    cinema::uuidService().script({cinema::Uuid({0xAB, 0xCD})});
    BaseDocument document;
    document.SetDocumentName(Filename(String(c.fileName)));
    const String tag = Zv::newSessionTag(document);
    EXPECT_EQ(Zv::toUtf8String(tag), c.tag) << c.fileName;
    EXPECT_TRUE(Zv::isPlainSessionTag(tag)) << c.fileName;
    // newSessionTag only returns the tag; unlike makeSessionTag, it stores nothing in the
    // document.
    EXPECT_FALSE(document.GetPluginData(Zv::kSessionTagPluginId).has_value()) << c.fileName;
  }
  cinema::uuidService().useSystem();
}

TEST(SessionTag, ReadDropsOneTrailingNul) {
  BaseDocument document;
  makeSaved(document);
  // The text has 15 characters, so a length of 16 takes in the NUL after them.
  document.SetPluginData(Zv::kSessionTagPluginId, String(std::string("scene.c4d[1234]\0", 16)));
  EXPECT_EQ(Zv::readSessionTag(document, Zv::kSessionTagPluginId), String("scene.c4d[1234]"));
  EXPECT_FALSE(Zv::readSessionTag(document, 42).has_value());
}

TEST(SessionTag, StoredPlainTagIsReused) {
  BaseDocument document;
  makeSaved(document);
  document.SetPluginData(Zv::kSessionTagPluginId, String("kept[0000]"));
  // Starts as the opposite of the expected value, so the test notices if sessionTagFor leaves it
  // unset.
  bool made = true;
  EXPECT_EQ(Zv::sessionTagFor(document, made), String("kept[0000]"));
  EXPECT_FALSE(made);
  EXPECT_EQ(Zv::storedSessionTag(document), String("kept[0000]"));
}

TEST(SessionTag, BadStoredTagsAreReplacedAndStored) {
  const std::string bad[] = {"", "..", ".", "../../home", "/tmp", "sub/dir", "back\\slash", std::string("a\nb"),
                             std::string(300, 'x')};
  for (const std::string& stored : bad) {
    BaseDocument document;
    makeSaved(document);
    document.SetPluginData(Zv::kSessionTagPluginId, String(stored));
    EXPECT_FALSE(Zv::storedSessionTag(document).has_value()) << stored;
    bool made = false;
    const String tag = Zv::sessionTagFor(document, made);
    EXPECT_TRUE(made) << stored;
    EXPECT_TRUE(Zv::isPlainSessionTag(tag)) << stored;
    // rfind from position 0 can match at the start alone: the new tag is built from the file name,
    // not from the bad tag.
    EXPECT_EQ(Zv::toUtf8String(tag).rfind("scene.c4d[", 0), 0u) << stored;
    EXPECT_EQ(Zv::readSessionTag(document, Zv::kSessionTagPluginId), tag) << stored;
  }
}

}  // namespace
