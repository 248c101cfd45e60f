/*
 * Holds one process-wide kit pointer without owning it; the release store pairs with the acquire
 * load across threads.
 */
#include "third_party_analytics.h"

#include <atomic>

namespace Zv {
namespace {

std::atomic<IThirdPartyAnalytics*> installedKit{nullptr};

}  // namespace

IThirdPartyAnalytics* thirdPartyAnalytics() { return installedKit.load(std::memory_order_acquire); }

void setThirdPartyAnalytics(IThirdPartyAnalytics* kit) { installedKit.store(kit, std::memory_order_release); }

}  // namespace Zv
