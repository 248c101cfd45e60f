#include "util/zv_constants.h"

#include "util/result_codes.h"

namespace Zv {

const std::unordered_map<std::string, int32_t>& renderStateCodes() {
  // A function-local static: built on first use, so static initialisers elsewhere may call this.
  static const std::unordered_map<std::string, int32_t> codes = {
      {"OK", resultSuccess},        {"USER_CANCEL", resultUserCancel}, {"RENDERING", resultBusyRendering},
      {"NOT_OPEN", resultNotOpen},  {"MODEL_INVALID", resultModelInvalid}, {"WAIT", resultNotReady},
  };
  return codes;
}

}  // namespace Zv
