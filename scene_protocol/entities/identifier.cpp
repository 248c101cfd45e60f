/*
 * Puts the pair on a stream untagged, so `read` must take path and id in `write`'s order.
 */
#include "entities/identifier.h"

#include "wire/serialization.h"

namespace ms {

void Identifier::write(std::ostream& out) const {
  writeString(out, path);
  ms::write(out, id);
}

Identifier Identifier::read(std::istream& in) {
  Identifier result;
  readString(in, result.path);
  ms::read(in, result.id);
  return result;
}

}  // namespace ms
