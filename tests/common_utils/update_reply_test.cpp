// Limits of the update reply reader; the reply matrix itself runs end to end in update_check_test.
#include "update_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const Zv::UpdatePages kPages{.download = "https://default.example/download", .releaseNotes = "https://default.example/notes"};

// The added members follow true directly, so they need a leading comma unless empty.
std::string positiveReplyWith(const std::string& dataMembers) {
  return R"({"code":0,"data":{"canUpgrade":true)" + dataMembers + "}}";
}

// The two pages use https and http, so both schemes have to pass unchanged.
TEST(ParseUpdateReply, ReadsEveryFieldOfAValidOffer) {
  const auto reply = Zv::parseUpdateReply(
      positiveReplyWith(R"(,"latestVersion":"3.1.0.0001","address":"https://x.example/d","updateLogUrl":"http://x.example/n")"),
      kPages);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Zv::UpdateReply{true, "3.1.0.0001", "https://x.example/d", "http://x.example/n"}));
}

TEST(ParseUpdateReply, OnlyACodeThatTruncatesToZeroIsAnOffer) {
  // Each first entry is raw JSON text pasted after "code":, so "\"0\"" is a JSON string and not a
  // number. Truncation makes 0.99 and -0.99 into 0, but leaves 1.0 at 1.
  const std::pair<std::string, bool> cases[] = {
      {"0", true},     {"0.0", true},   {"0.99", true},  {"-0.99", true},  {"false", true},
      {"1", false},    {"-1", false},   {"1.0", false},  {"-1.0", false},  {"true", false},
      {"1e300", false}, {"\"0\"", false}, {"null", false},
  };
  for (const auto& [code, offer] : cases) {
    const std::string body = R"({"code":)" + code + R"(,"data":{"canUpgrade":true}})";
    EXPECT_EQ(Zv::parseUpdateReply(body, kPages).has_value(), offer) << body;
  }
}

TEST(ParseUpdateReply, NestingUpToTheLimitIsReadDeeperIsIgnored) {
  // Builds arrays inside each other: nested(2) is [[]].
  const auto nested = [](size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // The reply object and "data" take two levels; "extra" adds the rest.
  const size_t room = Zv::kMaxReplyDepth - 2;
  // Exactly at the limit: 2 levels for the objects plus kMaxReplyDepth - 2 arrays.
  EXPECT_TRUE(Zv::parseUpdateReply(positiveReplyWith(R"(,"extra":)" + nested(room)), kPages));
  EXPECT_FALSE(Zv::parseUpdateReply(positiveReplyWith(R"(,"extra":)" + nested(room + 1)), kPages));
  EXPECT_FALSE(Zv::parseUpdateReply(nested(30000), kPages));
}

TEST(ParseUpdateReply, BodiesUpToTheSizeLimitAreReadLongerOnesIgnored) {
  const std::string body = positiveReplyWith("");
  // Trailing blanks are valid JSON, so the length alone decides. The subtraction is unsigned and
  // needs a limit no smaller than the body.
  const std::string fits = body + std::string(Zv::kMaxReplyBytes - body.size(), ' ');
  EXPECT_TRUE(Zv::parseUpdateReply(fits, kPages));
  EXPECT_FALSE(Zv::parseUpdateReply(fits + " ", kPages));
}

TEST(ParseUpdateReply, VersionTextMustBeShortAndPrintable) {
  // Exactly the limit, so it is kept; the third case adds one more 9 and becomes "unknown".
  const std::string longest(Zv::kMaxVersionLength, '9');
  const std::pair<std::string, std::string> cases[] = {
      {R"("1.2")", "1.2"},
      {'"' + longest + '"', longest},
      {'"' + longest + "9\"", "unknown"},
      {R"("")", "unknown"},
      {R"("3.1\n<b>")", "unknown"},
      {R"("3.1\u0000")", "unknown"},
      {"42", "unknown"},
      {"null", "unknown"},
      {R"({"v":"3.1"})", "unknown"},
  };
  for (const auto& [json, version] : cases) {
    const auto reply = Zv::parseUpdateReply(positiveReplyWith(R"(,"latestVersion":)" + json), kPages);
    // A bad version never costs the offer, only its text.
    ASSERT_TRUE(reply) << json;
    EXPECT_EQ(reply->latestVersion, version) << json;
  }
}

}  // namespace
