// Fuzz target for the scene and message readers (and through them every entity, asset and
// constraint reader and the type-code factories).
//
// Input: one selector byte, then the bytes to read. The selector (mod 6) names the reader: set,
// delete, fence, query or response message, or a bare scene. The bytes are read from three inputs:
// a MemoryStream (arrays borrow from it), a seekable copying stream and a one-way stream that
// cannot tell its length. All three must agree on success or failure, and a mu::ReadError is the
// only failure allowed (anything else escapes and is reported). What was read is written again;
// those bytes must be the same for all three inputs, must read back, and must write again to the
// very same bytes.
#include "scene/message.h"
#include "scene/scene.h"
#include "one_way_stream.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Reads one object of the selected kind from `in` and returns it written again, or nothing when
// the reader refused the input.
using ReadAndWrite = std::optional<std::string> (*)(std::istream& in);

template <class M>
std::optional<std::string> readMessage(std::istream& in) {
  M message;
  try {
    message.deserialize(in);
  } catch (const mu::ReadError&) {
    return std::nullopt;
  }
  std::ostringstream out;
  message.serialize(out);
  return out.str();
}

std::optional<std::string> readScene(std::istream& in) {
  ms::ScenePtr scene;
  try {
    scene = ms::Scene::read(in);
  } catch (const mu::ReadError&) {
    return std::nullopt;
  }
  std::ostringstream out;
  scene->serialize(out);
  return out.str();
}

constexpr ReadAndWrite kReaders[] = {
    readMessage<ms::SetMessage>,   readMessage<ms::DeleteMessage>,
    readMessage<ms::FenceMessage>, readMessage<ms::QueryMessage>,
    readMessage<ms::ResponseMessage>, readScene,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ReadAndWrite readAndWrite = kReaders[data[0] % std::size(kReaders)];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::optional<std::string> fromMemory;
  {
    mu::MemoryStream memory(input);
    fromMemory = readAndWrite(memory);  // written while the borrowed bytes are alive
  }
  std::istringstream seekable(input);
  const std::optional<std::string> fromSeekable = readAndWrite(seekable);
  zv::test::OneWayStream oneWay(input);
  const std::optional<std::string> fromOneWay = readAndWrite(oneWay);

  if (fromMemory != fromSeekable || fromMemory != fromOneWay) std::abort();
  if (fromMemory) {
    mu::MemoryStream again(*fromMemory);
    const std::optional<std::string> rewritten = readAndWrite(again);
    if (!rewritten || *rewritten != *fromMemory || again.remaining() != 0) std::abort();
  }
  return 0;
}
