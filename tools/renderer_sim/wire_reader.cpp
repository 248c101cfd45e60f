// Decoding of the stream primitives (layouts in wire_reader.h). Values are copied out with
// memcpy, so unaligned offsets in a file or mapping are fine, and each byte is read once: a peer
// that changes shared memory while it is read cannot make a checked count stale.
#include "wire_reader.h"

#include <bit>
#include <cstring>

#include "os/code_page.h"

namespace zv::sim {

static_assert(std::endian::native == std::endian::little, "the stream is read in the host's byte order");

WireReader::WireReader(std::span<const uint8_t> bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

void WireReader::fail(const std::string& problem) const {
  throw WireError(what_ + ": " + problem + " at byte " + std::to_string(offset_));
}

const uint8_t* WireReader::take(size_t size, const char* of) {
  if (size > remaining())
    fail(std::string(of) + " needs " + std::to_string(size) + " bytes, " + std::to_string(remaining()) + " left");
  const uint8_t* start = bytes_.data() + offset_;
  offset_ += size;
  return start;
}

size_t WireReader::checkedBytes(int32_t count, size_t elementSize, const char* of) const {
  if (count < 0) fail(std::string("negative ") + of + " count " + std::to_string(count));
  // A count is at most 2^31 - 1 and an element at most 4 bytes: the product fits size_t.
  const size_t size = static_cast<size_t>(count) * elementSize;
  if (size > remaining())
    fail(std::string(of) + " of " + std::to_string(count) + " elements needs " + std::to_string(size) + " bytes, " +
         std::to_string(remaining()) + " left");
  return size;
}

int32_t WireReader::readInt32() {
  int32_t value;
  std::memcpy(&value, take(4, "int32"), 4);
  return value;
}

float WireReader::readFloat() {
  float value;
  std::memcpy(&value, take(4, "float"), 4);
  return value;
}

int32_t WireReader::readCount(const char* of) {
  const int32_t count = readInt32();
  if (count < 0) {
    offset_ -= 4;  // report the offset of the count itself
    fail(std::string("negative ") + of + " count " + std::to_string(count));
  }
  return count;
}

std::u16string WireReader::readWideString() {
  const int32_t count = readCount("wide string");
  const size_t size = checkedBytes(count, 2, "wide string");
  std::u16string text(static_cast<size_t>(count), u'\0');
  if (size > 0) std::memcpy(text.data(), take(size, "wide string"), size);
  return text;
}

std::string WireReader::readText() { return os::wideToMultiByte(readWideString()); }

Matrix WireReader::readMatrix() {
  Matrix matrix;
  std::memcpy(matrix.data(), take(sizeof matrix, "matrix"), sizeof matrix);
  return matrix;
}

template <typename T>
void WireReader::readBlock(int32_t count, std::vector<T>& values, const char* of) {
  const size_t size = checkedBytes(count, sizeof(T), of);
  values.resize(static_cast<size_t>(count));  // zero-fills only elements the vector did not have
  if (size > 0) std::memcpy(values.data(), take(size, of), size);
}

void WireReader::readFloats(int32_t count, std::vector<float>& values) { readBlock(count, values, "float block"); }
void WireReader::readInt32s(int32_t count, std::vector<int32_t>& values) { readBlock(count, values, "int32 block"); }
void WireReader::readBytes(int32_t count, std::vector<uint8_t>& values) { readBlock(count, values, "byte block"); }

std::vector<float> WireReader::readFloats(int32_t count) {
  std::vector<float> values;
  readFloats(count, values);
  return values;
}

std::vector<int32_t> WireReader::readInt32s(int32_t count) {
  std::vector<int32_t> values;
  readInt32s(count, values);
  return values;
}

std::vector<uint8_t> WireReader::readBytes(int32_t count) {
  std::vector<uint8_t> values;
  readBytes(count, values);
  return values;
}

void WireReader::expectEnd() const {
  if (remaining() != 0) fail(std::to_string(remaining()) + " unexpected bytes after the end");
}

}  // namespace zv::sim
