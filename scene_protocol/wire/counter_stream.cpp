/*
 * Counts bytes on both write routes of a stream buffer, single characters and blocks, and drops
 * them.
 */
#include "wire/counter_stream.h"

namespace mu {

CounterStreamBuf::int_type CounterStreamBuf::overflow(int_type c) {
  // An eof argument carries no character: report success, count nothing.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  ++count_;
  return c;
}

std::streamsize CounterStreamBuf::xsputn(const char_type*, std::streamsize n) {
  if (n > 0) count_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace mu
