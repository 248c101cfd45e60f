// Fuzz target for the scene protocol's primitive readers.
//
// Input: a program of up to 16 bytes, then the data. The program is the length byte (low 4 bits)
// followed by that many opcodes; each opcode (mod 8) names one primitive to read: int32, uint64,
// boolean, string, byte block, float3 array, list of strings, list of records. The data is read
// by the program from three inputs: a MemoryStream (arrays borrow from it), a seekable copying
// stream and a one-way stream that cannot tell its length. All three must read the same values
// and stop at the same primitive; a mu::ReadError is the only failure allowed. What was read is
// written again and must read back to the same values.
#include "one_way_stream.h"
#include "wire/memory_stream.h"
#include "wire/serialization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Vec3 {
  float x, y, z;
};

struct Record {
  std::int32_t id = 0;
  std::string name;
  mu::AlignedArray<std::int32_t> values;
  void serialize(std::ostream& out) const {
    ms::write(out, id);
    ms::writeString(out, name);
    ms::writeArray(out, values);
  }
  void deserialize(std::istream& in) {
    ms::read(in, id);
    ms::readString(in, name);
    ms::readArray(in, values);
  }
};

// Everything one run read, in a form that compares byte for byte (floats by their bits).
struct Result {
  std::string trace;
  bool failed = false;
};

void note(Result& r, const void* bytes, std::size_t size) {
  r.trace.append(static_cast<const char*>(bytes), size);
  r.trace += '|';
}

void readOne(std::istream& in, std::uint8_t op, Result& r, std::ostream& rewrite) {
  switch (op % 8) {
    case 0: { std::int32_t v; ms::read(in, v); note(r, &v, 4); ms::write(rewrite, v); break; }
    case 1: { std::uint64_t v; ms::read(in, v); note(r, &v, 8); ms::write(rewrite, v); break; }
    case 2: { bool v; ms::read(in, v); note(r, &v, 1); ms::write(rewrite, v); break; }
    case 3: {
      std::string s;
      ms::readString(in, s);
      note(r, s.data(), s.size());
      ms::writeString(rewrite, s);
      break;
    }
    case 4: {
      mu::AlignedArray<std::uint8_t> b;
      ms::readBytes(in, b);
      note(r, b.cdata(), b.size());
      ms::writeBytes(rewrite, b);
      break;
    }
    case 5: {
      mu::AlignedArray<Vec3> p;
      ms::readArray(in, p);
      note(r, p.cdata(), p.size() * sizeof(Vec3));
      ms::writeArray(rewrite, p);
      break;
    }
    case 6: {
      std::vector<std::string> texts;
      ms::readStrings(in, texts);
      for (const auto& t : texts) note(r, t.data(), t.size());
      ms::writeStrings(rewrite, texts);
      break;
    }
    default: {
      std::vector<std::shared_ptr<Record>> list;
      ms::readList(in, list, [](std::istream& s) {
        auto record = std::make_shared<Record>();
        record->deserialize(s);
        record->values.makeOwned();  // detached: the record may outlive the input
        return record;
      });
      for (const auto& rec : list) {
        note(r, &rec->id, 4);
        note(r, rec->name.data(), rec->name.size());
        note(r, rec->values.cdata(), rec->values.size() * 4);
      }
      ms::writeList(rewrite, list);
      break;
    }
  }
}

Result run(std::istream& in, const std::vector<std::uint8_t>& program, std::ostream& rewrite) {
  Result r;
  try {
    for (std::uint8_t op : program) readOne(in, op, r, rewrite);
  } catch (const mu::ReadError&) {
    r.failed = true;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t opCount = std::min<std::size_t>(data[0] & 15, size - 1);
  const std::vector<std::uint8_t> program(data + 1, data + 1 + opCount);
  const std::string input(reinterpret_cast<const char*>(data + 1 + opCount), size - 1 - opCount);

  mu::MemoryStream memory(input);
  std::ostringstream rewritten;
  const Result fromMemory = run(memory, program, rewritten);

  std::istringstream seekable(input);
  std::ostringstream ignored;
  const Result fromSeekable = run(seekable, program, ignored);

  zv::test::OneWayStream oneWay(input);
  const Result fromOneWay = run(oneWay, program, ignored);

  if (fromMemory.trace != fromSeekable.trace || fromMemory.failed != fromSeekable.failed ||
      fromMemory.trace != fromOneWay.trace || fromMemory.failed != fromOneWay.failed) {
    std::abort();
  }
  if (!fromMemory.failed) {
    mu::MemoryStream again(rewritten.str());
    std::ostringstream unused;
    const Result reread = run(again, program, unused);
    if (reread.failed || reread.trace != fromMemory.trace || again.remaining() != 0) std::abort();
  }
  return 0;
}
