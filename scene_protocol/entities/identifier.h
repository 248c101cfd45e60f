// `ms::Identifier`: the (path, id) pair that names an entity in delete lists.
//
// Wire form: `path` as a string, then `id` as int32; nothing follows the id.
//   {"/A", 7}  ->  02 00 00 00  2F 41 00 00  07 00 00 00
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

namespace ms {

struct Identifier {
  std::string path;
  std::int32_t id = -1;

  Identifier() = default;
  Identifier(std::string p, std::int32_t i) : path(std::move(p)), id(i) {}

  void write(std::ostream& out) const;
  // Throws mu::ReadError on short or malformed input.
  static Identifier read(std::istream& in);

  bool operator==(const Identifier&) const = default;
};

}  // namespace ms
