// `ms::InstanceInfo`: instances of one entity, as two entity paths and one 4x4 matrix per
// instance. Not an entity: no type code, no flag word, no virtual operations.
//
// Wire form: string path | string parentPath | uint32 matrix count | count x 64 bytes (16 floats
// each, row by row). path "/Cube" (5 bytes), no parent, no matrices (20 bytes):
//   05 00 00 00 2F 43 75 62 65 00 00 00 | 00 00 00 00 | 00 00 00 00
//
// Records come from their pool (`create`, `read`). Matrices read from a mu::MemoryStream borrow
// its buffer; `detachArrays` gives them owned storage.
#pragma once

#include "memory/aligned_array.h"
#include "simd/vector_types.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace ms {

class InstanceInfo {
 public:
  std::string path;
  std::string parentPath;
  mu::AlignedArray<mu::float4x4> matrices;

  static std::shared_ptr<InstanceInfo> create();
  // A record from the pool filled from `in`; throws mu::ReadError on short or malformed input.
  static std::shared_ptr<InstanceInfo> read(std::istream& in);
  void write(std::ostream& out) const;

  void detachArrays() { matrices.makeOwned(); }
  // The pool's reset: strings emptied, matrices emptied (owned storage kept for reuse).
  void clear();
};

// A uint32 count and that many float4x4: a view of a mu::MemoryStream's buffer, else owned.
void readMatrixArray(std::istream& in, mu::AlignedArray<mu::float4x4>& array);

}  // namespace ms
