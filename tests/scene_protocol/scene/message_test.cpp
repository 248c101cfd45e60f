/*
 * Checks the wire form of the five message classes: exact bytes, sizes, defaults, round trips and
 * how damaged input is refused. bytesOf turns a message into a string, and readFrom parses such a
 * string into a fresh object. The broader tests loop over everyKind, which pairs written bytes
 * with a reader that parses them and writes the result again, so a new class joins those tests
 * through one row there. The expected bytes are little-endian and start with a 20-byte header.
 */
#include "scene/message.h"

#include "../wire/one_way_stream.h"
#include "wire_text.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zv::test::bytesOf;
using zv::test::hex;

// Starts from a fresh object, so a field that deserialize forgets keeps its default and shows up
// in the caller's comparison.
template <class M>
M readFrom(const std::string& bytes) {
  mu::MemoryStream in(bytes);
  M message;
  message.deserialize(in);
  EXPECT_EQ(in.remaining(), 0u) << "a message reads exactly its own bytes";
  return message;
}

// Leaves protocolVersion at its default of 126. The timestamp has eight different bytes, so the
// golden text 08 07 06 05 04 03 02 01 proves their order as well as the width.
template <class M>
void fillHeader(M& message) {
  message.sessionId = 7;
  message.messageId = 3;
  message.timestamp = 0x0102030405060708;
}

TEST(SceneMessageTest, HeaderAndQueryMatchGoldenBytes) {
  ms::QueryMessage query;
  fillHeader(query);
  query.type = ms::QueryMessage::kRenderState;
  EXPECT_EQ(hex(bytesOf(query)),
            "7E 00 00 00 07 00 00 00 03 00 00 00 08 07 06 05 04 03 02 01 06 00 00 00");

  const auto back = readFrom<ms::QueryMessage>(bytesOf(query));
  EXPECT_EQ(back.protocolVersion, 126);
  EXPECT_EQ(back.sessionId, 7);
  EXPECT_EQ(back.messageId, 3);
  EXPECT_EQ(back.timestamp, 0x0102030405060708);
  EXPECT_EQ(back.type, 6);
}

TEST(SceneMessageTest, ConstructedMessagesHaveTheDocumentedDefaults) {
  const ms::FenceMessage fence;
  EXPECT_EQ(fence.protocolVersion, 126);
  EXPECT_EQ(fence.sessionId, -1);
  EXPECT_EQ(fence.messageId, 0);
  EXPECT_EQ(fence.timestamp, 0);
  EXPECT_EQ(fence.type, 0);
  EXPECT_FALSE(fence.flag);
  EXPECT_EQ(ms::QueryMessage().type, 0);
  // ASSERT stops the test on a null scene, because the next line dereferences one. The flags are
  // still 0 there, as bit 0 is set when the scene is written.
  ASSERT_TRUE(ms::SetMessage().scene);
  EXPECT_EQ(ms::SetMessage().scene->flags, 0u);
}

TEST(SceneMessageTest, BeginFenceMatchesGoldenBytes) {
  ms::FenceMessage fence;
  fillHeader(fence);
  fence.type = ms::FenceMessage::kBegin;
  fence.sceneName = "scene";
  fence.flag = true;
  // Skips the 20 header bytes. What remains is type 1, a zero length for the unset tag, length 5
  // with "scene" padded to eight bytes, and the flag in four bytes.
  EXPECT_EQ(hex(bytesOf(fence).substr(20)),
            "01 00 00 00 00 00 00 00 05 00 00 00 73 63 65 6E 65 00 00 00 01 00 00 00");

  const auto back = readFrom<ms::FenceMessage>(bytesOf(fence));
  EXPECT_EQ(back.type, 1);
  EXPECT_EQ(back.tag, "");
  EXPECT_EQ(back.sceneName, "scene");
  EXPECT_TRUE(back.flag);
}

struct SizeCase {
  const char* name;
  std::function<std::string()> bytes;
  std::size_t size;
};

TEST(SceneMessageTest, MessagesHaveTheDocumentedSizes) {
  // Sizes add up from the 20-byte header. The end fence has a type, two empty strings and a flag
  // at 4 bytes each, giving 36; a 5-byte name adds 8 with its padding, giving 44. An empty delete
  // has three zero counts (32), and "WAIT" needs no padding: 20 + 4 + 4 + 4 = 32.
  const std::vector<SizeCase> cases = {
      {"end fence", [] { ms::FenceMessage m; m.type = 2; return bytesOf(m); }, 36},
      {"begin fence, 5-byte name, flag",
       [] { ms::FenceMessage m; m.type = 1; m.sceneName = "abcde"; m.flag = true;
            return bytesOf(m); }, 44},
      {"query", [] { ms::QueryMessage m; m.type = 6; return bytesOf(m); }, 24},
      {"empty delete", [] { return bytesOf(ms::DeleteMessage()); }, 32},
      {"empty response", [] { return bytesOf(ms::ResponseMessage()); }, 24},
      {"response WAIT", [] { ms::ResponseMessage m; m.texts = {"WAIT"}; return bytesOf(m); }, 32},
      {"set with an empty scene", [] { return bytesOf(ms::SetMessage()); }, 40},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes().size(), c.size) << c.name;
}

TEST(SceneMessageTest, DeleteAndResponseRoundTrip) {
  ms::DeleteMessage del;
  fillHeader(del);
  // The second list stays empty between two filled ones, so entries that land in the wrong list
  // are noticed.
  del.entities = {{"/A", 1}, {"/B/C", -1}};
  del.thirdList = {{"", 9}};
  const auto delBack = readFrom<ms::DeleteMessage>(bytesOf(del));
  EXPECT_EQ(delBack.entities, del.entities);
  EXPECT_TRUE(delBack.secondList.empty());
  EXPECT_EQ(delBack.thirdList, del.thirdList);
  EXPECT_EQ(bytesOf(delBack), bytesOf(del));

  ms::ResponseMessage response;
  response.texts = {"OK", "", "RENDERING"};
  EXPECT_EQ(readFrom<ms::ResponseMessage>(bytesOf(response)).texts, response.texts);
}

// The targets hold entries beforehand and the input has zero counts, so a reader that merely
// appended would leave the old entries in place.
TEST(SceneMessageTest, ReadingReplacesListsAndStrings) {
  ms::ResponseMessage empty;
  ms::ResponseMessage target;
  target.texts = {"stale", "texts"};
  mu::MemoryStream in(bytesOf(empty));
  target.deserialize(in);
  EXPECT_TRUE(target.texts.empty());

  ms::DeleteMessage none;
  ms::DeleteMessage del;
  del.entities = {{"/old", 1}};
  mu::MemoryStream delIn(bytesOf(none));
  del.deserialize(delIn);
  EXPECT_TRUE(del.entities.empty());
}

// Every kind, each read through a fresh object of its class.
struct KindCase {
  const char* name;
  std::string bytes;
  std::function<std::string(std::istream&)> read;  // reads one, returns it written again
};

// Hides the message class behind std::function, which lets one table hold the different kinds. A
// read error passes through to the caller before anything is written again.
template <class M>
std::function<std::string(std::istream&)> reader() {
  return [](std::istream& in) {
    M message;
    message.deserialize(in);
    return bytesOf(message);
  };
}

std::vector<KindCase> everyKind() {
  ms::FenceMessage fence;
  fence.type = 1;
  fence.tag = "t";
  fence.sceneName = "name";
  fence.flag = true;
  ms::QueryMessage query;
  query.type = 6;
  ms::DeleteMessage del;
  del.entities = {{"/A", 1}};
  del.secondList = {{"/B", 2}};
  del.thirdList = {{"/C", 3}};
  ms::ResponseMessage response;
  response.texts = {"WAIT", "x"};
  return {
      {"set", bytesOf(ms::SetMessage()), reader<ms::SetMessage>()},
      {"delete", bytesOf(del), reader<ms::DeleteMessage>()},
      {"fence", bytesOf(fence), reader<ms::FenceMessage>()},
      {"query", bytesOf(query), reader<ms::QueryMessage>()},
      {"response", bytesOf(response), reader<ms::ResponseMessage>()},
  };
}

TEST(SceneMessageTest, AnyVersionOtherThan126FailsBeforeTheSessionIdIsRead) {
  for (auto& c : everyKind()) {
    for (std::int32_t version : {125, 127, 0, -1}) {
      std::string bytes = c.bytes;
      // The version sits in the first four bytes. The change goes into a copy, so the next version
      // starts from good bytes again.
      std::memcpy(bytes.data(), &version, 4);
      mu::MemoryStream in(bytes);
      try {
        c.read(in);
        ADD_FAILURE() << c.name << " accepted version " << version;
      } catch (const mu::ReadError& e) {
        EXPECT_STREQ(e.what(), "Protocol version doesn't match") << c.name;
      }
      EXPECT_EQ(in.remaining(), bytes.size() - 4) << c.name << ": read past the version";
    }
  }
}

TEST(SceneMessageTest, EveryTruncationFailsWithReadError) {
  for (auto& c : everyKind()) {
    // Runs from empty input to one byte short of complete. The fence ends in 01 00 00 00, so cuts
    // that lose nothing but its final zeros must fail too.
    for (std::size_t size = 0; size < c.bytes.size(); ++size) {
      const std::string prefix = c.bytes.substr(0, size);
      mu::MemoryStream memory(prefix);
      EXPECT_THROW(c.read(memory), mu::ReadError) << c.name << " cut at " << size;
      std::istringstream copying(prefix);
      EXPECT_THROW(c.read(copying), mu::ReadError) << c.name << " cut at " << size;
      zv::test::OneWayStream oneWay(prefix);
      EXPECT_THROW(c.read(oneWay), mu::ReadError) << c.name << " cut at " << size;
    }
    std::istringstream whole(c.bytes);
    EXPECT_NO_THROW(c.read(whole)) << c.name;
  }
}

TEST(SceneMessageTest, HugeCountsFailWithReadError) {
  const std::string header = bytesOf(ms::ResponseMessage()).substr(0, 20);
  const std::string huge = "\xFF\xFF\xFF\x7F";
  const std::string tooBig = "\xFF\xFF\xFF\xFF";
  // As little-endian numbers the counts are 2147483647 and, with all bits set, 4294967295, or -1
  // if signed. The zeros after the count are well-formed delete entries with an empty path and id
  // 0, so it is the count that makes that read fail. One header serves both classes because it
  // holds nothing that names the class.
  for (const std::string& count : {huge, tooBig}) {
    zv::test::OneWayStream response(header + count + std::string(64, 'a'));
    EXPECT_THROW(reader<ms::ResponseMessage>()(response), mu::ReadError);
    zv::test::OneWayStream del(header + count + std::string(64, '\0'));
    EXPECT_THROW(reader<ms::DeleteMessage>()(del), mu::ReadError);
    mu::MemoryStream delMemory(header + count + std::string(64, '\0'));
    EXPECT_THROW(reader<ms::DeleteMessage>()(delMemory), mu::ReadError);
  }
}

TEST(SceneMessageTest, EveryKindReadsBackToTheSameBytes) {
  for (auto& c : everyKind()) {
    mu::MemoryStream memory(c.bytes);
    EXPECT_EQ(hex(c.read(memory)), hex(c.bytes)) << c.name;
    zv::test::OneWayStream oneWay(c.bytes);
    EXPECT_EQ(hex(c.read(oneWay)), hex(c.bytes)) << c.name;
  }
}

}  // namespace
