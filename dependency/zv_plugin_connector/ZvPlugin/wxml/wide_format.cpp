/*
 * Formats text in one walk over the format string, sending literal units and converted arguments
 * in order to a sink that stores what fits. Counting goes on after the buffer is full, and
 * finishing the sink ends the text and yields the full length.
 */
#include "wxml/wide_format.h"

#include <cassert>
#include <cstdint>

namespace wxml {

namespace {

// Collects units; past the capacity it only counts them, so the caller learns the full length.
class Sink {
 public:
  Sink(char16_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

  void put(char16_t unit) {
    // One slot stays free for the NUL: with capacity 4, "abcde" stores "abc" and counts 5. Adding
    // to length_ avoids subtracting from a zero capacity.
    if (length_ + 1 < capacity_) out_[length_] = unit;
    ++length_;
  }
  void put(const char16_t* text) {
    for (; text != nullptr && *text != u'\0'; ++text) put(*text);
  }
  void putDecimal(std::int32_t number) {
    // Through 64 bits so that the most negative value can be negated.
    std::int64_t value = number;
    if (value < 0) {
      put(u'-');
      value = -value;
    }
    // Ten digits hold the largest magnitude, 2147483648; the sign has already gone out.
    char16_t digits[10];
    int count = 0;
    // Runs at least once so that 0 prints a digit. Digits arrive lowest first, hence the reversed
    // output.
    do {
      digits[count++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) put(digits[--count]);
  }

  std::size_t finish() {
    // Capacity 0 writes nothing.
    if (capacity_ > 0) out_[length_ < capacity_ ? length_ : capacity_ - 1] = u'\0';
    return length_;
  }

 private:
  char16_t* out_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t formatWide(char16_t* out, std::size_t capacity, const char16_t* format,
                       std::initializer_list<FormatArg> args) {
  Sink sink(out, capacity);
  const FormatArg* arg = args.begin();
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    // A percent sign ending the format is printed as itself, so the step below cannot land on the
    // NUL.
    if (*p != u'%' || p[1] == u'\0') {
      sink.put(*p);
      continue;
    }
    const char16_t conversion = *++p;
    if (conversion == u'%') {
      sink.put(u'%');
      continue;
    }
    assert(arg != args.end() && "more conversions than arguments");
    if (arg == args.end()) break;
    switch (conversion) {
      case u's':
        assert(arg->kind() == FormatArg::Kind::String);
        sink.put(arg->text());
        break;
      case u'c':
        assert(arg->kind() == FormatArg::Kind::Unit);
        sink.put(arg->unit());
        break;
      case u'd':
        assert(arg->kind() == FormatArg::Kind::Integer);
        sink.putDecimal(arg->number());
        break;
      default:
        assert(false && "unsupported conversion");
        break;
    }
    ++arg;
  }
  return sink.finish();
}

}  // namespace wxml
