// `mu::MemoryStream`: an input stream over a byte buffer in memory, which the array readers do
// not copy from: they borrow the stream's bytes (`AlignedArray::borrow`) and move past them.
//
// The stream holds its buffer through a shared pointer, so the bytes stay alive at least as long
// as the stream. Arrays borrowed from it count no references: whoever keeps such arrays past the
// stream keeps `buffer()` too, or detaches the arrays (`makeOwned`) first.
//
// One thread at a time, like any std::istream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace mu {

class MemoryStreamBuf final : public std::streambuf {
 public:
  MemoryStreamBuf(const char* data, std::size_t size);
  void reset(const char* data, std::size_t size);

  const char* position() const { return gptr(); }
  std::uint64_t remaining() const { return static_cast<std::uint64_t>(egptr() - gptr()); }
  // Moves the read position forward by `bytes`; the caller has checked `remaining()`.
  void advance(std::uint64_t bytes);

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  std::streamsize showmanyc() override;
};

class MemoryStream final : public std::istream {
 public:
  // Reads the `size` bytes at `data`; `data` keeps them alive (an aliasing pointer is fine).
  MemoryStream(std::shared_ptr<const char> data, std::size_t size);
  explicit MemoryStream(std::string bytes);
  explicit MemoryStream(const std::vector<char>& bytes);
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  // The address of the next byte to read.
  const char* position() const { return buf_.position(); }
  // Bytes between the read position and the end of the buffer.
  std::uint64_t remaining() const { return buf_.remaining(); }
  // Moves past `bytes` bytes; throws mu::ReadError when fewer remain (nothing moves then).
  void skip(std::uint64_t bytes);

  const std::shared_ptr<const char>& buffer() const { return data_; }
  std::size_t bufferSize() const { return size_; }

 private:
  struct SharedBytes {
    std::shared_ptr<const char> data;
    std::size_t size;
  };
  explicit MemoryStream(SharedBytes bytes) : MemoryStream(std::move(bytes.data), bytes.size) {}
  template <class Container>
  static SharedBytes shareBytes(Container bytes);

  std::shared_ptr<const char> data_;
  std::size_t size_;
  MemoryStreamBuf buf_;
};

}  // namespace mu
