// An input stream that cannot seek and hands out its bytes a few at a time, like a socket: the
// readers cannot learn how much input is left from it.
#pragma once

#include <algorithm>
#include <istream>
#include <streambuf>
#include <string>

namespace zv::test {

class OneWayStream : public std::istream {
 public:
  explicit OneWayStream(std::string bytes) : std::istream(&buf_), buf_(std::move(bytes)) {}

 private:
  class Buf : public std::streambuf {
   public:
    explicit Buf(std::string bytes) : bytes_(std::move(bytes)) {}

   protected:
    int_type underflow() override {
      if (next_ == bytes_.size()) return traits_type::eof();
      const std::size_t step = std::min<std::size_t>(7, bytes_.size() - next_);
      char* begin = bytes_.data() + next_;
      setg(begin, begin, begin + step);
      next_ += step;
      return traits_type::to_int_type(*begin);
    }

   private:
    std::string bytes_;
    std::size_t next_ = 0;
  };
  Buf buf_;
};

}  // namespace zv::test
