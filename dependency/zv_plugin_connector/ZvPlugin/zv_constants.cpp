#include "zv_constants.h"

namespace Zv {

const std::unordered_map<std::string, int32_t>& renderStateCodes() {
  // A function-local static: built on first use, so static initialisers elsewhere may call this.
  static const std::unordered_map<std::string, int32_t> codes = {
      {"OK", 0},      {"USER_CANCEL", 6},   {"RENDERING", 4},
      {"NOT_OPEN", 2}, {"MODEL_INVALID", 9}, {"WAIT", 10},
  };
  return codes;
}

}  // namespace Zv
