// `mu::CounterStream`: an output stream that stores nothing and counts the bytes written to it.
// The HTTP client serialises a message into one to learn its Content-Length, then serialises the
// same message again into the request body.
//
// The buffer counts every write as it arrives (no put area), so `size()` is exact at any time,
// flushed or not. Each stream counts on its own and shares no memory with other streams, so
// streams on different threads never touch the same bytes.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>

namespace mu {

class CounterStreamBuf final : public std::streambuf {
 public:
  std::uint64_t size() const { return count_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override { return 0; }

 private:
  std::uint64_t count_ = 0;
};

class CounterStream final : public std::ostream {
 public:
  CounterStream() : std::ostream(&buf_) {}
  CounterStream(const CounterStream&) = delete;
  CounterStream& operator=(const CounterStream&) = delete;

  // Bytes written since construction.
  std::uint64_t size() const { return buf_.size(); }

 private:
  CounterStreamBuf buf_;
};

}  // namespace mu
