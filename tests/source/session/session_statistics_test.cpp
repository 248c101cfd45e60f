/*
 * Adds texts to a list statistic past its limit and counts a number that starts out as the wrong
 * kind.
 */
#include "session/session_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SessionStatistics, ListsKeepTheirFirstThousandTextsAndNumbersCountUpFromAnyOtherKind) {
  Zv::SyncSession session;
  // Offers 0 to 1001; the list is full after 999, so 1000 and 1001 are dropped.
  for (int i = 0; i < 1002; ++i) Zv::listStatistic(session, "dcclight_type", std::to_string(i));
  const auto& types = std::get<std::vector<std::string>>(session.statistics.at("dcclight_type"));
  ASSERT_EQ(types.size(), 1000u);
  EXPECT_EQ(types.front(), "0");
  EXPECT_EQ(types.back(), "999");

  // The first count replaces this list with 1, the second makes it 2.
  session.statistics["light_number"] = std::vector<std::string>{"not a number"};
  Zv::countStatistic(session, "light_number");
  Zv::countStatistic(session, "light_number");
  EXPECT_EQ(session.statistics.at("light_number"), Zv::AnalyticsValue(2));
}

}  // namespace
