/*
 * Moves pooled instance records to and from a stream and resets them for reuse.
 */
#include "entities/instance_info.h"

#include "entities/entity_io.h"
#include "memory/object_pool.h"
#include "wire/serialization.h"

namespace ms {

std::shared_ptr<InstanceInfo> InstanceInfo::create() { return acquire<InstanceInfo>(); }

std::shared_ptr<InstanceInfo> InstanceInfo::read(std::istream& in) {
  auto record = create();  // goes back to the pool if the read throws
  // Nothing on the wire names the fields, so these reads must follow the order in `write`;
  // swapping two would exchange the paths without an error.
  readString(in, record->path);
  readString(in, record->parentPath);
  readMatrixArray(in, record->matrices);
  return record;
}

void InstanceInfo::write(std::ostream& out) const {
  writeString(out, path);
  writeString(out, parentPath);
  writeArray(out, matrices);
}

void InstanceInfo::clear() {
  path.clear();
  parentPath.clear();
  detail::emptyArray(matrices);
}

void readMatrixArray(std::istream& in, mu::AlignedArray<mu::float4x4>& array) {
  readArray(in, array);
}

}  // namespace ms
