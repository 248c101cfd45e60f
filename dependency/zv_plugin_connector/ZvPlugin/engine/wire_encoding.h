// The primitive encodings of the sync stream, shared by the raw channel, the bulk mapping and the
// package mesh file, and the byte sinks they write through.
//
//   int32        4 bytes little-endian            7      -> 07 00 00 00
//   float        4 bytes IEEE-754 little-endian   1.0f   -> 00 00 80 3F
//   wide string  int32 unit count, UTF-16LE units u"Ab"  -> 02 00 00 00 41 00 62 00
//   arrays       int32 element count, elements    {1.0f} -> 01 00 00 00 00 00 80 3F
//   matrix       the 16 floats, row by row (64 bytes, no count)
//   JSON text    compact, members sorted by name, as a wide string
//
// A count that does not fit an int32 cannot be encoded: the writers throw std::length_error.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/matrix4.h"

namespace Zv {

static_assert(std::endian::native == std::endian::little, "the stream is written in the host's byte order");

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const void* data, size_t size) = 0;
};

// A file written through a large buffer. A failed open, write or close is remembered, so a
// short file never passes for a complete one.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(const std::u16string& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const void* data, size_t size) override;
  bool ok() const { return file_ && !failed_; }
  // Flushes and closes; true when every byte reached the file.
  bool close();

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Collects the bytes in memory (tests, message assembly, the blocks of the bulk mapping).
class BufferSink final : public ByteSink {
 public:
  void write(const void* data, size_t size) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

int32_t checkedCount(size_t count);

void writeInt32(ByteSink& sink, int32_t value);
void writeFloat(ByteSink& sink, float value);
void writeWideString(ByteSink& sink, std::u16string_view text);
void writeFloatArray(ByteSink& sink, const std::vector<float>& values);
void writeInt32Array(ByteSink& sink, const std::vector<int32_t>& values);
void writeByteArray(ByteSink& sink, const std::vector<uint8_t>& bytes);
void writeMatrix(ByteSink& sink, const Matrix4& matrix);

// The JSON value as compact text (members sorted, invalid UTF-8 replaced) in UTF-16.
std::u16string jsonText(const nlohmann::json& value);

}  // namespace Zv
