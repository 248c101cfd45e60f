/*
 * Forwards to connectorClientId, so nothing is loaded or stored here.
 */
#include "analytics_client_id.h"

#include "util/client_id.h"

namespace Zv {

const std::string& analyticsClientId() { return connectorClientId(); }

}  // namespace Zv
