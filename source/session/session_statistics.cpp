/*
 * Both functions look the name up with operator[], so its first use creates the entry, and then
 * change the value in place.
 */
#include "session/session_statistics.h"

#include <utility>
#include <variant>
#include <vector>

namespace Zv {

void countStatistic(SyncSession& session, const char* name) {
  AnalyticsValue& value = session.statistics[name];
  const int32_t* count = std::get_if<int32_t>(&value);
  value = (count ? *count : 0) + 1;
}

void listStatistic(SyncSession& session, const char* name, std::string text) {
  AnalyticsValue& value = session.statistics[name];
  auto* list = std::get_if<std::vector<std::string>>(&value);
  if (!list) list = &value.emplace<std::vector<std::string>>();
  // Once the list is full, the new text is dropped and the earlier ones stay.
  if (list->size() < kMaxListedStatistics) list->push_back(std::move(text));
}

}  // namespace Zv
