// The scene messages: what travels to the renderer's scene server as one HTTP request body, and
// the one message that comes back (the answer to a query). Every message is a 20-byte header,
// then the fields of its kind, framed as in wire/serialization.h:
//
//   offset  0  int32  protocolVersion   126 (7E 00 00 00); a reader accepts nothing else
//   offset  4  int32  sessionId         -1 until the sender fills it
//   offset  8  int32  messageId         sequence number within the sender
//   offset 12  int64  timestamp         monotonic nanoseconds when the message was built
//
//   SetMessage       "set"     the scene (scene/scene.h)
//   DeleteMessage    "delete"  three lists of Identifier (uint32 count, then path + int32 id each)
//   FenceMessage     "fence"   int32 type (1 begin, 2 end), string tag, string sceneName, bool flag
//   QueryMessage     "query"   int32 type (6: the render state)
//   ResponseMessage  (reply)   uint32 count, then that many strings
//
// Worked example: a query of type 6 from session 7, message 3, timestamp 0 is 24 bytes:
//   7E 00 00 00  07 00 00 00  03 00 00 00  00 00 00 00 00 00 00 00  06 00 00 00
// An end fence with empty strings is 36 bytes, an empty delete 32, an empty response 24, a set
// message holding an empty scene 40.
//
// Writing is one pass and gives the same bytes for an unchanged message (the client counts the
// body before it sends it). Reading throws mu::ReadError on anything it cannot accept: a version
// other than 126 ("Protocol version doesn't match", before anything else is read), a short or
// malformed body, or the scene's own failures. A message is used by one thread at a time.
#pragma once

#include "entities/identifier.h"
#include "scene/scene.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ms {

inline constexpr std::int32_t kProtocolVersion = 126;
inline constexpr std::uint64_t kMessageHeaderBytes = 20;

class Message {
 public:
  Message() = default;
  virtual ~Message() = default;

  // The header, then the kind's fields.
  virtual void serialize(std::ostream& out) const;
  // The header (version checked first), then the kind's fields; lists and strings are replaced.
  virtual void deserialize(std::istream& in);

  std::int32_t protocolVersion = kProtocolVersion;
  std::int32_t sessionId = -1;
  std::int32_t messageId = 0;
  std::int64_t timestamp = 0;

 protected:
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;
};

// Holds a scene from the scene pool from construction on, so it always has one; the scene goes
// back to its pool with the message. Reading replaces it with a scene read by Scene::read. Arrays
// read from a mu::MemoryStream borrow its buffer: keep the buffer while the scene is used.
class SetMessage final : public Message {
 public:
  SetMessage();
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  ScenePtr scene;
};

class DeleteMessage final : public Message {
 public:
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  std::vector<Identifier> entities;    // deleted entities
  std::vector<Identifier> secondList;  // sent empty by this system
  std::vector<Identifier> thirdList;   // sent empty by this system
};

class FenceMessage final : public Message {
 public:
  enum Type : std::int32_t { kNone = 0, kBegin = 1, kEnd = 2 };

  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  std::int32_t type = kNone;
  std::string tag;        // begin fences only
  std::string sceneName;  // begin fences only
  bool flag = false;      // begin fences only
};

class QueryMessage final : public Message {
 public:
  static constexpr std::int32_t kRenderState = 6;

  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  std::int32_t type = 0;
};

class ResponseMessage final : public Message {
 public:
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  std::vector<std::string> texts;  // in the order the server wrote them
};

}  // namespace ms
