// The scene server's response header that carries its session id, and the value taken when the
// header is absent. They belong to the connector's named constants (util/zv_constants.h), which
// include this header; they live here so that the client, beneath the connector, reads them too.
#pragma once

#include <string_view>

namespace Zv {

inline constexpr std::string_view sessionIdHeader = "server_session_id";
inline constexpr std::string_view noSessionId = "-1";

}  // namespace Zv
