// A bounds-checked reader of the sync stream's primitive encodings, for bytes that come from a
// peer: a block of the bulk mapping, a ".zvmesh" file, a message assembled from a socket.
//
//   int32        4 bytes little-endian            07 00 00 00              -> 7
//   float        4 bytes IEEE-754 little-endian   00 00 80 3F              -> 1.0f
//   wide string  int32 unit count, UTF-16LE units 02 00 00 00 41 00 62 00  -> u"Ab"
//   float array, int32 array   int32 element count, then 4 bytes per element
//   byte array   int32 byte count, then the bytes
//   matrix       16 floats, row by row, no count (64 bytes)
//
// Every read checks the bytes that remain before it touches them: a negative count, or one that
// asks for more than is left, throws WireError and nothing is allocated for it. A reader is used
// by one thread at a time and never writes to its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv::sim {

// A peer sent bytes that do not form what was expected; the text says what and where.
class WireError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Matrix = std::array<float, 16>;

class WireReader {
 public:
  // `what` names the bytes in error texts ("bulk mapping", "1.zvmesh").
  WireReader(std::span<const uint8_t> bytes, std::string what);

  int32_t readInt32();
  float readFloat();
  std::u16string readWideString();
  // A wide string as UTF-8 (lone surrogates become U+FFFD).
  std::string readText();
  Matrix readMatrix();

  // `count` elements without a count in front (the bulk mapping's blocks).
  std::vector<float> readFloats(int32_t count);
  std::vector<int32_t> readInt32s(int32_t count);
  std::vector<uint8_t> readBytes(int32_t count);
  // The same into `values`, whose storage is reused: once it is large enough, a block costs a
  // copy, with no allocation and no zero-filling.
  void readFloats(int32_t count, std::vector<float>& values);
  void readInt32s(int32_t count, std::vector<int32_t>& values);
  void readBytes(int32_t count, std::vector<uint8_t>& values);

  // Arrays with their count in front (the file form).
  std::vector<float> readFloatArray() { return readFloats(readCount("float array")); }
  std::vector<int32_t> readInt32Array() { return readInt32s(readCount("int32 array")); }
  std::vector<uint8_t> readByteArray() { return readBytes(readCount("byte array")); }

  // An int32 count: WireError when it is negative.
  int32_t readCount(const char* of);
  // WireError when any byte is left unread.
  void expectEnd() const;

  size_t remaining() const { return bytes_.size() - offset_; }

 private:
  // The next `size` bytes, after checking that they exist.
  const uint8_t* take(size_t size, const char* of);
  // Checks `count` elements of `elementSize` bytes against what is left.
  size_t checkedBytes(int32_t count, size_t elementSize, const char* of) const;
  template <typename T>
  void readBlock(int32_t count, std::vector<T>& values, const char* of);
  [[noreturn]] void fail(const std::string& problem) const;

  std::span<const uint8_t> bytes_;
  std::string what_;
  size_t offset_ = 0;
};

}  // namespace zv::sim
