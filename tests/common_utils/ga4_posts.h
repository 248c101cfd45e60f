// Reading the GA4 posts a local server received, for the tests of the reporter and of the
// analytics API that drives it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_http_server.h"

namespace zv::test {

// Only a bound against hanging; requests arrive much sooner.
inline constexpr std::chrono::seconds kWait{20};

// The names of the request's events, in the order of its "events" array.
inline std::vector<std::string> eventNames(const RecordedRequest& request) {
  const nlohmann::json body = nlohmann::json::parse(request.body);
  std::vector<std::string> names;
  for (const auto& event : body.at("events")) names.push_back(event.at("name"));
  return names;
}

// Every request the server has received, once at least `count` have arrived; a failed
// expectation when they do not arrive within kWait.
inline std::vector<RecordedRequest> waitForPosts(const FakeHttpServer& server, size_t count) {
  EXPECT_TRUE(server.waitForRequests(count, kWait));
  return server.requests();
}

}  // namespace zv::test
