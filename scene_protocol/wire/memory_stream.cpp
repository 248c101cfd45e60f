/*
 * Serves a fixed block of memory as a seekable input stream. Constructors that take a container
 * move it into a shared owner and delegate to the one that takes a pointer and a size. The
 * buffer's get area spans the whole block, so reading, skipping and seeking only move its middle
 * pointer.
 */
#include "wire/memory_stream.h"

#include "wire/read_error.h"

#include <utility>

namespace mu {

template <class Container>
MemoryStream::SharedBytes MemoryStream::shareBytes(Container bytes) {
  // The container reaches its final place before its address is taken, because moving a short
  // string can change where its characters lie.
  auto owner = std::make_shared<const Container>(std::move(bytes));
  // The aliasing pointer points at the bytes but keeps the whole container alive.
  return {std::shared_ptr<const char>(owner, owner->data()), owner->size()};
}

MemoryStreamBuf::MemoryStreamBuf(const char* data, std::size_t size) { reset(data, size); }

void MemoryStreamBuf::reset(const char* data, std::size_t size) {
  // The get area is never written: putback of a different character fails (pbackfail default).
  char* begin = const_cast<char*>(data);
  setg(begin, begin, begin + size);
}

void MemoryStreamBuf::advance(std::uint64_t bytes) {
  while (bytes != 0) {  // gbump takes an int
    // Steps of at most 1 GiB fit an int: 2.5 GiB moves as 1, 1 and 0.5.
    const int step = bytes > 0x40000000u ? 0x40000000 : static_cast<int>(bytes);
    gbump(step);
    bytes -= static_cast<std::uint64_t>(step);
  }
}

MemoryStreamBuf::pos_type MemoryStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  const off_type size = egptr() - eback();
  off_type base = 0;
  if (dir == std::ios_base::cur) base = gptr() - eback();
  if (dir == std::ios_base::end) base = size;
  // The target must lie within the buffer, its end included: with 100 bytes and the position at
  // 40, a relative offset may run from -40 to 60.
  if (off < -base || off > size - base) return pos_type(off_type(-1));
  setg(eback(), eback() + base + off, egptr());
  return pos_type(base + off);
}

MemoryStreamBuf::pos_type MemoryStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streamsize MemoryStreamBuf::showmanyc() {
  const std::streamsize left = egptr() - gptr();
  // -1 says that no more will come, where 0 would mean unknown.
  return left == 0 ? -1 : left;
}

MemoryStream::MemoryStream(std::shared_ptr<const char> data, std::size_t size)
    : std::istream(nullptr), data_(std::move(data)), size_(size), buf_(data_.get(), size) {
  // The base class is built before buf_, so it starts with a null buffer; attaching the real one
  // here also clears the bad state that null caused.
  rdbuf(&buf_);
}

MemoryStream::MemoryStream(std::string bytes) : MemoryStream(shareBytes(std::move(bytes))) {}

MemoryStream::MemoryStream(const std::vector<char>& bytes) : MemoryStream(shareBytes(bytes)) {}

void MemoryStream::skip(std::uint64_t bytes) {
  if (bytes > remaining()) throw ReadError("[SceneSync] read past the end of the input");
  buf_.advance(bytes);
}

}  // namespace mu
