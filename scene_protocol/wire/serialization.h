// The framing that every object of the scene protocol uses to write itself to a byte stream and
// read itself back. All values are little-endian and written as their plain bytes, with no
// alignment between fields and no type tags; each rule keeps the stream length a multiple of 4.
//
//   int32, uint32, float          4 bytes        int64, uint64     8 bytes
//   float2 / float3 / float4      8 / 12 / 16    quaternion        16 (x, y, z, w)
//   float4x4                      64, row by row, element (r, c) at index 4r + c
//   boolean                       4: one byte 0 or 1, then three zero bytes
//   string, byte block            uint32 length L, the L bytes, zero padding to a multiple of 4
//   typed array                   uint32 element count N, then N x element size bytes, no padding
//   object list                   uint32 count N, then the N records (polymorphic ones led by
//                                 their int32 type code)
//
// Worked examples: "" is 00 00 00 00; "abc" is 03 00 00 00 61 62 63 00; a 4-byte string takes 8
// bytes; a 5-byte block takes 12 (05 00 00 00, the bytes, 00 00 00); true is 01 00 00 00; three
// float3 take 4 + 36 bytes.
//
// Readers are bounded. After each primitive the stream state is checked, and a short read throws
// mu::ReadError. Every count is read before anything is allocated for it and refused when it is
// above 2^31 - 1, when count x element size (64-bit) exceeds `mu::maxMessageSize()`, or when it
// exceeds the bytes left in the input as far as the stream can tell (exactly for a MemoryStream;
// by seeking for other seekable streams). On a stream that cannot tell, large blocks are read in
// steps of 1 MiB, so storage only grows as the bytes really arrive. A failed read leaves the
// value being read, and the stream, in no particular state.
//
// Array and byte-block readers borrow from a mu::MemoryStream instead of copying (the array
// becomes a view of the stream's buffer, which it never reaches past); from any other stream they
// copy into owned storage. Strings are always copied.
//
// Writers never fail on their own (the output stream's state tells whether the bytes went out),
// except that a string, block, array or list of more than 2^31 - 1 elements is refused with
// std::length_error before anything is written: the wire count is 32 bits.
#pragma once

#include "memory/aligned_array.h"
#include "wire/memory_stream.h"
#include "wire/read_error.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the wire format is written as plain little-endian bytes");

namespace mu {

inline constexpr std::uint64_t kMaxWireCount = 0x7FFFFFFF;
inline constexpr std::uint64_t kDefaultMaxMessageSize = 256ull << 20;
inline constexpr std::uint64_t kReadStep = 1ull << 20;

// The most bytes one count may announce (default 256 MiB). Any thread may read or set it.
std::uint64_t maxMessageSize();
void setMaxMessageSize(std::uint64_t bytes);

// The bytes left in `in`, when the stream can tell: a MemoryStream always, another stream when
// its buffer can seek (the read position is restored). Empty otherwise.
std::optional<std::uint64_t> remainingBytes(std::istream& in);

// Reads exactly `bytes` bytes into `target`, or throws ReadError.
void readExact(std::istream& in, void* target, std::uint64_t bytes);
// Reads and drops `bytes` bytes, or throws ReadError.
void skipExact(std::istream& in, std::uint64_t bytes);
void writeExact(std::ostream& out, const void* source, std::uint64_t bytes);
// A string or byte block: uint32 length, the bytes, zero padding to a multiple of 4.
void writePadded(std::ostream& out, const void* source, std::uint64_t bytes);

// The count of elements of `elementSize` bytes that follows in the input, read and checked as the
// header comment says. `bounded` tells whether the stream confirmed that the bytes are there.
struct CheckedCount {
  std::uint32_t count;
  bool bounded;
};
CheckedCount readCheckedCount(std::istream& in, std::uint64_t elementSize);
inline std::uint32_t readCount(std::istream& in, std::uint64_t elementSize) {
  return readCheckedCount(in, elementSize).count;
}

// The wire form of an element count; throws std::length_error above 2^31 - 1.
std::uint32_t wireCount(std::uint64_t count);

// Zero bytes that follow a string or byte block of `length` bytes.
constexpr std::uint32_t paddingOf(std::uint64_t length) { return (4 - length % 4) % 4; }

}  // namespace mu

namespace ms {

// --- Scalars and fixed-size records -------------------------------------------------------------

// Writes `value` as its plain bytes; a bool takes four bytes (0 or 1, then three zeros).
template <class T>
void write(std::ostream& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (std::is_same_v<T, bool>) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value ? 1 : 0), 0, 0, 0};
    mu::writeExact(out, bytes, sizeof bytes);
  } else {
    mu::writeExact(out, &value, sizeof(T));
  }
}

// Reads what `write` wrote; a bool is true when its first byte is not 0 (all four are consumed).
// `value` changes only when the read succeeds.
template <class T>
void read(std::istream& in, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (std::is_same_v<T, bool>) {
    unsigned char bytes[4];
    mu::readExact(in, bytes, sizeof bytes);
    value = bytes[0] != 0;
  } else {
    T loaded;
    mu::readExact(in, &loaded, sizeof(T));
    value = loaded;
  }
}

// --- Strings ------------------------------------------------------------------------------------

void writeString(std::ostream& out, std::string_view text);
// Replaces `text` with the string read (always a copy, whatever the stream).
void readString(std::istream& in, std::string& text);

// A uint32 count, then that many strings.
void writeStrings(std::ostream& out, const std::vector<std::string>& texts);
void readStrings(std::istream& in, std::vector<std::string>& texts);

// --- Typed arrays and byte blocks ---------------------------------------------------------------

namespace detail {

// Makes `array` hold the `count` elements that follow in `in`: a view of a MemoryStream's bytes
// when they are suitably aligned for T, else a copy in owned storage.
template <class T>
void readElements(std::istream& in, mu::AlignedArray<T>& array, mu::CheckedCount checked) {
  const std::uint64_t count = checked.count;
  if (auto* memory = dynamic_cast<mu::MemoryStream*>(&in)) {
    const char* position = memory->position();
    if (reinterpret_cast<std::uintptr_t>(position) % alignof(T) == 0) {
      memory->skip(count * sizeof(T));  // throws before anything is borrowed past the end
      array.borrow(reinterpret_cast<const T*>(position), count);
      return;
    }
  }
  if (checked.bounded || count * sizeof(T) <= mu::kReadStep) {
    array.resizeDiscard(count);
    mu::readExact(in, array.data(), count * sizeof(T));
    return;
  }
  // The stream cannot say how much follows: grow only as the bytes arrive.
  array.resizeDiscard(0);
  const std::uint64_t step = std::max<std::uint64_t>(1, mu::kReadStep / sizeof(T));
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t next = std::min(count, done + step);
    array.resize(next);
    mu::readExact(in, array.data() + done, (next - done) * sizeof(T));
    done = next;
  }
}

}  // namespace detail

// A uint32 element count, then the elements' bytes. Element sizes are multiples of 4.
template <class T>
void writeArray(std::ostream& out, const T* elements, std::uint64_t count) {
  static_assert(sizeof(T) % 4 == 0, "typed arrays keep the stream a multiple of 4");
  write(out, mu::wireCount(count));
  mu::writeExact(out, elements, count * sizeof(T));
}
template <class T>
void writeArray(std::ostream& out, const mu::AlignedArray<T>& array) {
  writeArray(out, array.cdata(), array.size());
}

template <class T>
void readArray(std::istream& in, mu::AlignedArray<T>& array) {
  static_assert(sizeof(T) % 4 == 0, "typed arrays keep the stream a multiple of 4");
  detail::readElements(in, array, mu::readCheckedCount(in, sizeof(T)));
}

// A byte block: framed like a string (count, bytes, zero padding to a multiple of 4).
template <class B>
void writeBytes(std::ostream& out, const mu::AlignedArray<B>& bytes) {
  static_assert(sizeof(B) == 1);
  mu::writePadded(out, bytes.cdata(), bytes.size());
}

template <class B>
void readBytes(std::istream& in, mu::AlignedArray<B>& bytes) {
  static_assert(sizeof(B) == 1);
  const mu::CheckedCount checked = mu::readCheckedCount(in, 1);
  detail::readElements(in, bytes, checked);
  mu::skipExact(in, mu::paddingOf(checked.count));
}

// --- Object lists -------------------------------------------------------------------------------

// A uint32 count, then each object's `serialize(out)` in list order. An empty entry is a
// programming error that would make the list unreadable: std::invalid_argument, nothing written.
template <class List>
void writeList(std::ostream& out, const List& list) {
  for (const auto& item : list) {
    if (!item) throw std::invalid_argument("[SceneSync] empty entry in an object list");
  }
  write(out, mu::wireCount(list.size()));
  for (const auto& item : list) item->serialize(out);
}

// Reads a count, keeps at most that many entries (the rest are released), then replaces entry i,
// in order, with `make(in)`, the object created from the stream (appending past the old end).
// Every record takes at least `minRecordBytes` bytes, which bounds the count. An object that
// `make` cannot create (an empty pointer) fails the read: its bytes would be left unread.
template <class T, class Make>
void readList(std::istream& in, std::vector<std::shared_ptr<T>>& list, Make&& make,
              std::uint64_t minRecordBytes = 4) {
  const std::uint32_t count = mu::readCount(in, minRecordBytes);
  if (list.size() > count) list.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::shared_ptr<T> item = make(in);
    if (!item) throw mu::ReadError("[SceneSync] unknown record in an object list");
    if (i < list.size()) {
      list[i] = std::move(item);
    } else {
      list.push_back(std::move(item));
    }
  }
}

// Reads a count, keeps at most that many entries (the rest are released), then reads entry i, in
// order, with `readOne(in, entry)`, growing the list one entry at a time so that a count the input
// cannot back allocates no more than arrives. Every record takes at least `minRecordBytes` bytes.
template <class T, class ReadOne>
void readEach(std::istream& in, std::vector<T>& list, ReadOne&& readOne,
              std::uint64_t minRecordBytes) {
  const std::uint32_t count = mu::readCount(in, minRecordBytes);
  if (list.size() > count) list.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i == list.size()) list.emplace_back();
    readOne(in, list[i]);
  }
}

}  // namespace ms
