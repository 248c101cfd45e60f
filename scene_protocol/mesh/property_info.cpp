/*
 * Moves property records to and from a stream. `read` takes a record from `create` and fills it
 * through `deserialize`, which must follow the field order of `write` exactly: nothing on the wire
 * names a field, so one out of place shifts all that follow.
 */
#include "mesh/property_info.h"

#include "wire/serialization.h"

namespace ms {

std::shared_ptr<PropertyInfo> PropertyInfo::read(std::istream& in) {
  std::shared_ptr<PropertyInfo> info = create();
  // If this throws, `info` releases the half-read record.
  info->deserialize(in);
  return info;
}

void PropertyInfo::write(std::ostream& out) const {
  ms::write(out, type);
  ms::write(out, source_kind);
  writeString(out, text_1);
  writeString(out, text_2);
  ms::write(out, extra_1);
  ms::write(out, extra_2);
  writeBytes(out, value);
  writeString(out, text_3);
  writeString(out, name);
}

void PropertyInfo::deserialize(std::istream& in) {
  ms::read(in, type);
  ms::read(in, source_kind);
  readString(in, text_1);
  readString(in, text_2);
  ms::read(in, extra_1);
  ms::read(in, extra_2);
  readBytes(in, value);
  readString(in, text_3);
  readString(in, name);
}

// Sets type and value together; the name and other fields stay.
void PropertyInfo::setString(const char* bytes, std::size_t length) {
  type = kStringType;
  value.assign(reinterpret_cast<const std::uint8_t*>(bytes), length);
}

void PropertyInfo::clear() {
  text_1.clear();
  text_2.clear();
  text_3.clear();
  name.clear();
  type = 0;
  source_kind = 0;
  extra_1 = {};
  extra_2 = {};
  value = mu::AlignedArray<std::uint8_t>();  // frees owned bytes, forgets a view
}

}  // namespace ms
