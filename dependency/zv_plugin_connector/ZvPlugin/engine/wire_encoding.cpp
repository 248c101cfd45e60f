/*
 * Encodes values as raw bytes and hands them to a sink, either a buffered file or a growing
 * vector. The string and array writers check the count, write it, then write the elements as one
 * block, so an oversized count throws before any of that value is written. FileSink remembers
 * failures in a flag, so callers can write a whole stream and test the outcome once through ok()
 * or close().
 */
#include "engine/wire_encoding.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "util/file_utils.h"
#include "util/string_utils.h"

namespace Zv {

FileSink::FileSink(const std::u16string& path) : file_(std::fopen(nativePath(path).c_str(), "wb")) {
  // Must precede the first write; the null pointer lets the library allocate the 1 MiB buffer.
  if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

FileSink::~FileSink() { close(); }

void FileSink::write(const void* data, size_t size) {
  if (!ok()) return;
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

// A second call returns false, even after a successful first one.
bool FileSink::close() {
  if (!file_) return false;
  // Buffered bytes may be written out only here, so a full disk can first show now.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

void BufferSink::write(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

int32_t checkedCount(size_t count) {
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("count does not fit the stream's int32");
  }
  return static_cast<int32_t>(count);
}

void writeInt32(ByteSink& sink, int32_t value) { sink.write(&value, sizeof value); }

void writeFloat(ByteSink& sink, float value) { sink.write(&value, sizeof value); }

void writeWideString(ByteSink& sink, std::u16string_view text) {
  writeInt32(sink, checkedCount(text.size()));
  sink.write(text.data(), text.size() * sizeof(char16_t));
}

void writeFloatArray(ByteSink& sink, const std::vector<float>& values) {
  writeInt32(sink, checkedCount(values.size()));
  sink.write(values.data(), values.size() * sizeof(float));
}

void writeInt32Array(ByteSink& sink, const std::vector<int32_t>& values) {
  writeInt32(sink, checkedCount(values.size()));
  sink.write(values.data(), values.size() * sizeof(int32_t));
}

void writeByteArray(ByteSink& sink, const std::vector<uint8_t>& bytes) {
  writeInt32(sink, checkedCount(bytes.size()));
  sink.write(bytes.data(), bytes.size());
}

void writeMatrix(ByteSink& sink, const Matrix4& matrix) { sink.write(matrix.data(), sizeof(float) * matrix.size()); }

std::u16string jsonText(const nlohmann::json& value) {
  // Without the replace handler, dump throws on invalid UTF-8.
  return utf8ToWide(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace Zv
