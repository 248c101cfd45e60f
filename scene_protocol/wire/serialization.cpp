/*
 * Implements the checked primitives on which the templates of the header rest. Reads go through
 * readExact, which turns a short read into ReadError, and counts go through readCheckedCount,
 * which refuses impossible sizes before storage is allocated. Its result also says whether the
 * stream confirmed the bytes, and readString uses that to choose between one allocation and
 * stepwise growth. The size limit is shared by all threads.
 */
#include "wire/serialization.h"

#include <atomic>
#include <ios>

namespace mu {
namespace {

// Relaxed order is enough, since the limit guards no other data.
std::atomic<std::uint64_t> g_maxMessageSize{kDefaultMaxMessageSize};

// Blocks up to this size are allocated before the stream is asked how much follows; asking may
// cost a seek, so small reads skip it and rely on the short-read check.
constexpr std::uint64_t kProbeAbove = 64 * 1024;

[[noreturn]] void failShortRead() { throw ReadError("[SceneSync] read past the end of the input"); }

}  // namespace

std::uint64_t maxMessageSize() { return g_maxMessageSize.load(std::memory_order_relaxed); }

void setMaxMessageSize(std::uint64_t bytes) {
  g_maxMessageSize.store(bytes, std::memory_order_relaxed);
}

std::optional<std::uint64_t> remainingBytes(std::istream& in) {
  if (auto* memory = dynamic_cast<MemoryStream*>(&in)) return memory->remaining();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr || !in.good()) return std::nullopt;
  const auto here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (here == std::streampos(-1)) return std::nullopt;
  const auto end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
  // The position is restored before the result of the end seek is judged, so a stream that cannot
  // find its end is still left where it was.
  if (buffer->pubseekpos(here, std::ios_base::in) != here) {
    in.setstate(std::ios_base::badbit);  // lost our place: nothing more can be read safely
    failShortRead();
  }
  if (end == std::streampos(-1) || end < here) return std::nullopt;
  return static_cast<std::uint64_t>(end - here);
}

void readExact(std::istream& in, void* target, std::uint64_t bytes) {
  if (bytes == 0) {
    // An empty read touches no bytes, yet it still reports a stream that failed earlier.
    if (in.fail()) failShortRead();
    return;
  }
  try {
    in.read(static_cast<char*>(target), static_cast<std::streamsize>(bytes));
  } catch (const std::ios_base::failure&) {
    failShortRead();  // a caller asked its stream for exceptions: report ours instead
  }
  if (in.fail() || static_cast<std::uint64_t>(in.gcount()) != bytes) failShortRead();
}

void skipExact(std::istream& in, std::uint64_t bytes) {
  char scratch[256];
  while (bytes != 0) {
    const std::uint64_t step = std::min<std::uint64_t>(bytes, sizeof scratch);
    readExact(in, scratch, step);
    bytes -= step;
  }
}

void writeExact(std::ostream& out, const void* source, std::uint64_t bytes) {
  if (bytes != 0) out.write(static_cast<const char*>(source), static_cast<std::streamsize>(bytes));
}

void writePadded(std::ostream& out, const void* source, std::uint64_t bytes) {
  static constexpr char kZeros[4] = {};
  // wireCount throws on an oversized length before the first byte goes out. A block of 5 bytes
  // then writes 4 + 5 + 3 = 12.
  ms::write(out, wireCount(bytes));
  writeExact(out, source, bytes);
  writeExact(out, kZeros, paddingOf(bytes));
}

CheckedCount readCheckedCount(std::istream& in, std::uint64_t elementSize) {
  std::uint32_t count = 0;
  readExact(in, &count, sizeof count);
  if (count > kMaxWireCount) throw ReadError("[SceneSync] count above 2^31 - 1 in the input");
  const std::uint64_t bytes = count * elementSize;  // < 2^31 x element size: no overflow
  // The limit applies to bytes, not elements: at the default 256 MiB, 12-byte elements may number
  // 22,369,621.
  if (bytes > maxMessageSize()) {
    throw ReadError("[SceneSync] count exceeds the maximum message size");
  }
  std::optional<std::uint64_t> left;
  // A MemoryStream answers without a seek, so it is asked at any size. A small block on another
  // stream stays unbounded, but lies below kReadStep and is still read in one piece.
  if (bytes > kProbeAbove || dynamic_cast<MemoryStream*>(&in) != nullptr) {
    left = remainingBytes(in);
  }
  if (left && bytes > *left) throw ReadError("[SceneSync] count runs past the end of the input");
  return {count, left.has_value()};
}

std::uint32_t wireCount(std::uint64_t count) {
  if (count > kMaxWireCount) throw std::length_error("[SceneSync] more than 2^31 - 1 elements");
  return static_cast<std::uint32_t>(count);
}

}  // namespace mu

namespace ms {

void writeString(std::ostream& out, std::string_view text) {
  mu::writePadded(out, text.data(), text.size());
}

void readString(std::istream& in, std::string& text) {
  const mu::CheckedCount checked = mu::readCheckedCount(in, 1);
  const std::uint64_t length = checked.count;
  if (checked.bounded || length <= mu::kReadStep) {
    text.resize(length);
    mu::readExact(in, text.data(), length);
  } else {
    text.clear();  // the stream cannot say how much follows: grow as the bytes arrive
    for (std::uint64_t done = 0; done < length;) {
      // A string of 2.5 MiB grows to 1, 2 and then 2.5 MiB; if the input ends early, at most one
      // step was allocated in vain.
      const std::uint64_t next = std::min(length, done + mu::kReadStep);
      text.resize(next);
      mu::readExact(in, text.data() + done, next - done);
      done = next;
    }
  }
  // The padding is consumed even though its value is not checked, so that the next field starts at
  // the right byte.
  mu::skipExact(in, mu::paddingOf(length));
}

void writeStrings(std::ostream& out, const std::vector<std::string>& texts) {
  write(out, mu::wireCount(texts.size()));
  for (const std::string& text : texts) writeString(out, text);
}

void readStrings(std::istream& in, std::vector<std::string>& texts) {
  // A count of 1000 is refused when the stream reports fewer than 4000 bytes left.
  const std::uint32_t count = mu::readCount(in, 4);  // every string takes at least 4 bytes
  texts.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string text;
    readString(in, text);
    // The list grows string by string, with no reserve for a count the input may not back.
    texts.push_back(std::move(text));
  }
}

}  // namespace ms
