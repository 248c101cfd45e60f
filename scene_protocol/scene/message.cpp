/*
 * Converts messages to and from a binary stream. Each message handles the shared header first and
 * then its own fields, and reading follows the order of writing exactly, so a change to one side
 * needs the same change to the other. Identifier lists travel as a count followed by that many
 * records.
 */
#include "scene/message.h"

#include "wire/serialization.h"

namespace ms {
namespace {

// An Identifier record is a string (4 bytes at least) and an int32.
constexpr std::uint64_t kMinIdentifierBytes = 8;

void writeIdentifiers(std::ostream& out, const std::vector<Identifier>& list) {
  write(out, mu::wireCount(list.size()));
  for (const Identifier& identifier : list) identifier.write(out);
}

// Fills a local list and moves it in at the end, so a read that throws part way leaves the
// caller's list unchanged.
void readIdentifiers(std::istream& in, std::vector<Identifier>& list) {
  const mu::CheckedCount checked = mu::readCheckedCount(in, kMinIdentifierBytes);
  std::vector<Identifier> read;
  // Reserve only what the stream confirmed is there; otherwise grow as records arrive.
  if (checked.bounded) read.reserve(checked.count);
  for (std::uint32_t i = 0; i < checked.count; ++i) read.push_back(Identifier::read(in));
  list = std::move(read);
}

}  // namespace

void Message::serialize(std::ostream& out) const {
  // Writes the member, not kProtocolVersion: a message holding another value is refused by
  // deserialize.
  write(out, protocolVersion);
  write(out, sessionId);
  write(out, messageId);
  write(out, timestamp);
}

void Message::deserialize(std::istream& in) {
  std::int32_t version = 0;
  read(in, version);
  // Checked before any member is assigned, so a mismatch leaves the message as it was.
  if (version != kProtocolVersion) throw mu::ReadError("Protocol version doesn't match");
  protocolVersion = version;
  read(in, sessionId);
  read(in, messageId);
  read(in, timestamp);
}

// Starts with a scene because serialize dereferences it without a null check.
SetMessage::SetMessage() : scene(Scene::create()) {}

void SetMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  scene->serialize(out);
}

void SetMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  scene = Scene::read(in);
}

void DeleteMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  writeIdentifiers(out, entities);
  writeIdentifiers(out, secondList);
  writeIdentifiers(out, thirdList);
}

// Each list is replaced as soon as it is read; if the third fails, the first two already hold new
// data.
void DeleteMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  readIdentifiers(in, entities);
  readIdentifiers(in, secondList);
  readIdentifiers(in, thirdList);
}

void FenceMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  write(out, type);
  writeString(out, tag);
  writeString(out, sceneName);
  write(out, flag);
}

void FenceMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  read(in, type);
  readString(in, tag);
  readString(in, sceneName);
  // Two strings of varying length precede flag, so both must be read to reach it.
  read(in, flag);
}

void QueryMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  write(out, type);
}

void QueryMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  read(in, type);
}

void ResponseMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  writeStrings(out, texts);
}

void ResponseMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  readStrings(in, texts);
}

}  // namespace ms
