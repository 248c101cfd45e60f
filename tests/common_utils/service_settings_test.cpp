/*
 * Checks how settings are layered: built-in defaults, then a JSON file, then environment
 * variables, where a layer replaces a value only if its own is valid. The fixture clears the
 * variables first, and the tests then add a file or single variables on top and call
 * loadServiceSettings(), which reads everything afresh. One table of fields feeds both the
 * override test and the description test. serviceSettings() behaves differently: it loads once per
 * process and keeps the result, so it is tested apart, at the end.
 */
#include "service_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace Zv {
namespace {

using std::chrono::milliseconds;
using zv::test::ScopedEnv;

// Every variable the settings read, cleared so the machine's environment cannot leak in.
std::vector<std::unique_ptr<ScopedEnv>> clearedEnvironment() {
  // Kept by hand: a setting whose variable is missing from this list could take its value from the
  // machine running the tests.
  std::vector<std::string> names = {
      "ZV_SETTINGS_FILE", "ZV_UPDATE_BASE_URL", "ZV_UPDATE_DOWNLOAD_PAGE", "ZV_UPDATE_RELEASE_NOTES_PAGE",
      "ZV_UPDATE_TIMEOUT_MS", "ZV_GA4_BASE_URL", "ZV_GA4_TIMEOUT_MS", "ZV_LEGACY_ANALYTICS_BASE",
      "ZV_LEGACY_TRACKING_ID", "ZV_LEGACY_CONNECT_TIMEOUT_MS", "ZV_LEGACY_READ_TIMEOUT_MS",
      "ZV_LEGACY_WRITE_TIMEOUT_MS", "ZV_THIRD_PARTY_ANALYTICS_URL", "ZV_CA_FILE", "ZV_BUILD_LABEL",
      "ZV_PLUGIN_VERSION"};
  // The names count from 1 while the array counts from 0, so ZV_GA4_API_SECRET_4 fills
  // ga4Credentials[3].
  for (int n = 1; n <= 4; ++n) {
    names.push_back("ZV_GA4_API_SECRET_" + std::to_string(n));
    names.push_back("ZV_GA4_MEASUREMENT_ID_" + std::to_string(n));
  }
  std::vector<std::unique_ptr<ScopedEnv>> cleared;
  for (const auto& name : names) cleared.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  return cleared;
}

class ServiceSettingsTest : public testing::Test {
 protected:
  // Starts with the guards that clear the variables; useSettingsFile() and setEnv() append theirs.
  // Values therefore stay set until the test ends, and setting a name again puts the newest value
  // in force.
  std::vector<std::unique_ptr<ScopedEnv>> environment_ = clearedEnvironment();
  zv::test::TempDir folder_;

  // Points ZV_SETTINGS_FILE at a file holding `content`.
  void useSettingsFile(const std::string& content) {
    // The file is written first and its path then goes into the variable. A second call in the
    // same test writes the same file name again.
    environment_.push_back(std::make_unique<ScopedEnv>("ZV_SETTINGS_FILE", folder_.write("settings.json", content)));
  }
  void setEnv(const std::string& name, const std::string& value) {
    environment_.push_back(std::make_unique<ScopedEnv>(name, value));
  }
};

// The cast matters: passing a negative char to the <cctype> functions is undefined behaviour.
bool isUrlSafe(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }
bool isUpperOrDigit(char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)); }

TEST_F(ServiceSettingsTest, DefaultsCarryTheBuiltInValuesAndReachNoRealHost) {
  const ServiceSettings s = loadServiceSettings();
  EXPECT_EQ(s.pluginVersion, "3.0.0.0020");
  // The label comes from the build as a macro, so the test compares with the macro instead of a
  // fixed text.
  EXPECT_EQ(s.buildLabel, ZVBRIDGE_BUILD_LABEL);
  EXPECT_EQ(s.updateTimeout, milliseconds(2000));
  EXPECT_EQ(s.ga4Timeout, milliseconds(1000));
  EXPECT_EQ(s.caFile, "");
  // rfind with position 0 can match only at the very start, which makes this a "starts with"
  // check.
  EXPECT_EQ(s.legacyAnalyticsBase.rfind("http://", 0), 0u);
  EXPECT_TRUE(s.legacyAnalyticsBase.ends_with(":80"));
  EXPECT_EQ(s.updateBaseUrl.rfind("https://", 0), 0u);
  EXPECT_EQ(s.ga4BaseUrl.rfind("https://", 0), 0u);
  // Placeholders, never anybody's real service: the reserved top-level domain cannot resolve.
  for (const std::string& url : {s.updateBaseUrl, s.updateDownloadPage, s.updateReleaseNotesPage, s.ga4BaseUrl,
                                 s.legacyAnalyticsBase, s.thirdPartyAnalyticsUrl}) {
    EXPECT_NE(url.find(".example.invalid"), std::string::npos) << url;
  }
}

TEST_F(ServiceSettingsTest, DefaultCredentialSetsHaveTheShapeOfRealOnes) {
  const ServiceSettings s = loadServiceSettings();
  std::set<std::string> distinct;
  for (const Ga4Credentials& set : s.ga4Credentials) {
    EXPECT_EQ(set.apiSecret.size(), 22u);
    EXPECT_TRUE(std::all_of(set.apiSecret.begin(), set.apiSecret.end(), isUrlSafe)) << set.apiSecret;
    // Asserted, not just expected, because `begin() + 2` below would run past the end of a shorter
    // string.
    ASSERT_EQ(set.measurementId.size(), 12u);
    EXPECT_EQ(set.measurementId.substr(0, 2), "G-");
    EXPECT_TRUE(std::all_of(set.measurementId.begin() + 2, set.measurementId.end(), isUpperOrDigit));
    distinct.insert(set.apiSecret);
    distinct.insert(set.measurementId);
  }
  // Four sets of two values each; a smaller number would mean that some default is used twice.
  EXPECT_EQ(distinct.size(), 8u);
}

// A field, its names, and a valid value for it as the file and the environment would give it.
struct FieldCase {
  const char* env;
  const char* jsonKey;
  // Held as JSON because the file may give a number or a string, whereas a variable is always
  // text.
  nlohmann::json fileValue;
  std::string envValue;
  // Turns the field into text, so that strings and durations can be compared in the same loop.
  std::function<std::string(const ServiceSettings&)> read;
  std::string expectedFromFile;
  std::string expectedFromEnv;
};

std::vector<FieldCase> fieldCases() {
  // Takes a pointer to member, so one helper serves every time-out: 2500 ms reads as "2500". The
  // inner lambda copies the pointer because it outlives this function.
  auto ms = [](milliseconds ServiceSettings::*m) {
    return [m](const ServiceSettings& s) { return std::to_string((s.*m).count()); };
  };
  auto text = [](std::string ServiceSettings::*m) { return [m](const ServiceSettings& s) { return s.*m; }; };
  return {
      {"ZV_UPDATE_BASE_URL", "updateBaseUrl", "https://file.test/", "https://env.test//", text(&ServiceSettings::updateBaseUrl), "https://file.test", "https://env.test"},
      {"ZV_UPDATE_DOWNLOAD_PAGE", "updateDownloadPage", "https://file.test/dl", "http://env.test/dl", text(&ServiceSettings::updateDownloadPage), "https://file.test/dl", "http://env.test/dl"},
      {"ZV_UPDATE_RELEASE_NOTES_PAGE", "updateReleaseNotesPage", "https://file.test/n", "https://env.test/n", text(&ServiceSettings::updateReleaseNotesPage), "https://file.test/n", "https://env.test/n"},
      {"ZV_UPDATE_TIMEOUT_MS", "updateTimeoutMs", 2500, "300", ms(&ServiceSettings::updateTimeout), "2500", "300"},
      {"ZV_GA4_BASE_URL", "ga4BaseUrl", "https://127.0.0.1:1", "https://127.0.0.1:2", text(&ServiceSettings::ga4BaseUrl), "https://127.0.0.1:1", "https://127.0.0.1:2"},
      {"ZV_GA4_API_SECRET_4", "ga4ApiSecret4", "fileSecret", "envSecret", [](const ServiceSettings& s) { return s.ga4Credentials[3].apiSecret; }, "fileSecret", "envSecret"},
      {"ZV_GA4_MEASUREMENT_ID_1", "ga4MeasurementId1", "G-FILE000001", "G-ENV0000001", [](const ServiceSettings& s) { return s.ga4Credentials[0].measurementId; }, "G-FILE000001", "G-ENV0000001"},
      {"ZV_GA4_TIMEOUT_MS", "ga4TimeoutMs", "1500", "50", ms(&ServiceSettings::ga4Timeout), "1500", "50"},
      {"ZV_LEGACY_ANALYTICS_BASE", "legacyAnalyticsBase", "https://file.test:443", "http://127.0.0.1:9", text(&ServiceSettings::legacyAnalyticsBase), "https://file.test:443", "http://127.0.0.1:9"},
      {"ZV_LEGACY_TRACKING_ID", "legacyTrackingId", "UA-1-1", "UA-2-2", text(&ServiceSettings::legacyTrackingId), "UA-1-1", "UA-2-2"},
      {"ZV_LEGACY_CONNECT_TIMEOUT_MS", "legacyConnectTimeoutMs", 100, "200", ms(&ServiceSettings::legacyConnectTimeout), "100", "200"},
      {"ZV_LEGACY_READ_TIMEOUT_MS", "legacyReadTimeoutMs", 101, "201", ms(&ServiceSettings::legacyReadTimeout), "101", "201"},
      {"ZV_LEGACY_WRITE_TIMEOUT_MS", "legacyWriteTimeoutMs", 102, "202", ms(&ServiceSettings::legacyWriteTimeout), "102", "202"},
      {"ZV_THIRD_PARTY_ANALYTICS_URL", "thirdPartyAnalyticsUrl", "https://file.test/sa", "https://env.test/sa", text(&ServiceSettings::thirdPartyAnalyticsUrl), "https://file.test/sa", "https://env.test/sa"},
      {"ZV_CA_FILE", "caFile", "/file/ca.pem", "/env/ca.pem", text(&ServiceSettings::caFile), "/file/ca.pem", "/env/ca.pem"},
      {"ZV_BUILD_LABEL", "buildLabel", "R23", "2026", text(&ServiceSettings::buildLabel), "R23", "2026"},
      {"ZV_PLUGIN_VERSION", "pluginVersion", "9.9", "8.8", text(&ServiceSettings::pluginVersion), "9.9", "8.8"},
  };
}

TEST_F(ServiceSettingsTest, FileOverridesTheDefaultAndTheEnvironmentOverridesTheFile) {
  const auto cases = fieldCases();
  nlohmann::json file = nlohmann::json::object();
  for (const auto& c : cases) file[c.jsonKey] = c.fileValue;
  useSettingsFile(file.dump());

  // Loaded while the variables are still cleared, so this result shows the file layer alone.
  const ServiceSettings fromFile = loadServiceSettings();
  for (const auto& c : cases) EXPECT_EQ(c.read(fromFile), c.expectedFromFile) << c.jsonKey;

  // The settings file stays in place, so each variable has to win over a valid file value, not
  // merely over a default.
  for (const auto& c : cases) setEnv(c.env, c.envValue);
  const ServiceSettings fromEnv = loadServiceSettings();
  for (const auto& c : cases) EXPECT_EQ(c.read(fromEnv), c.expectedFromEnv) << c.env;
}

TEST_F(ServiceSettingsTest, InvalidValuesLeaveTheLayerBelowInForce) {
  // Each bad entry fails in its own way: a scheme other than http or https, no host, a space in
  // the address, a negative number, a number with a unit, a number where text is expected, an
  // empty text. The two ga4 entries are valid, and the unknown key must not spoil them.
  useSettingsFile(R"({
    "updateBaseUrl": "file:///etc/passwd",
    "updateDownloadPage": "https://",
    "updateReleaseNotesPage": "https://host.test/a b",
    "ga4BaseUrl": "https://file.test",
    "updateTimeoutMs": -5,
    "ga4TimeoutMs": 1500,
    "legacyReadTimeoutMs": "12 seconds",
    "legacyTrackingId": 42,
    "buildLabel": "",
    "somethingUnknown": true
  })");
  setEnv("ZV_GA4_BASE_URL", "javascript:alert(1)");
  setEnv("ZV_GA4_TIMEOUT_MS", "0");
  setEnv("ZV_PLUGIN_VERSION", "");
  // Default-constructed, so it holds the built-in values without reading the file or the
  // environment.
  const ServiceSettings defaults;
  const ServiceSettings s = loadServiceSettings();
  EXPECT_EQ(s.updateBaseUrl, defaults.updateBaseUrl);
  EXPECT_EQ(s.updateDownloadPage, defaults.updateDownloadPage);
  EXPECT_EQ(s.updateReleaseNotesPage, defaults.updateReleaseNotesPage);
  EXPECT_EQ(s.ga4BaseUrl, "https://file.test");
  EXPECT_EQ(s.updateTimeout, defaults.updateTimeout);
  EXPECT_EQ(s.ga4Timeout, milliseconds(1500));
  EXPECT_EQ(s.legacyReadTimeout, defaults.legacyReadTimeout);
  EXPECT_EQ(s.legacyTrackingId, defaults.legacyTrackingId);
  EXPECT_EQ(s.buildLabel, defaults.buildLabel);
  EXPECT_EQ(s.pluginVersion, defaults.pluginVersion);
}

TEST_F(ServiceSettingsTest, UnreadableFilesAreIgnoredAndTheEnvironmentStillApplies) {
  // An empty file, broken JSON, and two texts that are valid JSON but not objects. None of them
  // may keep the environment from being applied.
  for (const std::string content : {"", "{ not json", "[1, 2]", "\"text\""}) {
    useSettingsFile(content);
    setEnv("ZV_BUILD_LABEL", "2025");
    const ServiceSettings s = loadServiceSettings();
    EXPECT_EQ(s.updateBaseUrl, ServiceSettings().updateBaseUrl) << content;
    EXPECT_EQ(s.buildLabel, "2025") << content;
  }
  // Here the file does not exist at all, which must also leave the defaults in force.
  setEnv("ZV_SETTINGS_FILE", folder_ / "missing.json");
  EXPECT_EQ(loadServiceSettings().ga4BaseUrl, ServiceSettings().ga4BaseUrl);
}

TEST_F(ServiceSettingsTest, DescriptionNamesEveryFieldAndHidesEveryApiSecret) {
  ServiceSettings s;
  // All the secrets share one beginning, so the single search for "SuperSecret" below covers every
  // set and would also catch a secret that was only shortened.
  for (size_t i = 0; i < s.ga4Credentials.size(); ++i) {
    s.ga4Credentials[i] = {"SuperSecretValue00000" + std::to_string(i), "G-VISIBLE000" + std::to_string(i)};
  }
  s.legacyTrackingId = "UA-12345-6";
  const std::string text = describeServiceSettings(s);
  EXPECT_EQ(text.find("SuperSecret"), std::string::npos) << text;
  for (size_t i = 0; i < s.ga4Credentials.size(); ++i) {
    // Labels count from 1: i = 0 looks for "ga4ApiSecret1 = (hidden)".
    EXPECT_NE(text.find("ga4ApiSecret" + std::to_string(i + 1) + " = (hidden)"), std::string::npos);
    EXPECT_NE(text.find("ga4MeasurementId" + std::to_string(i + 1) + " = G-VISIBLE000" + std::to_string(i)),
              std::string::npos);
  }
  // Uses the table's keys only, so a field added to fieldCases() must appear in the description
  // too.
  for (const auto& c : fieldCases()) EXPECT_NE(text.find(std::string(c.jsonKey) + " = "), std::string::npos) << c.jsonKey;
  EXPECT_NE(text.find("legacyTrackingId = UA-12345-6"), std::string::npos);
  EXPECT_NE(text.find("ga4TimeoutMs = 1000"), std::string::npos);
}

TEST_F(ServiceSettingsTest, ProcessSettingsAreLoadedOnceForEveryThread) {
  std::vector<const ServiceSettings*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that no longer grows, so the references stay
  // valid and no lock is needed. The threads compete for the first call, which is when the
  // settings are loaded.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &serviceSettings(); });
  for (auto& t : threads) t.join();
  for (const auto* s : seen) EXPECT_EQ(s, seen[0]);

  const std::string before = seen[0]->buildLabel;
  // Built from the old label so that it surely differs. The change must go unseen, because the
  // settings were already loaded; a test that needs new values has to call loadServiceSettings().
  setEnv("ZV_BUILD_LABEL", before + "-changed");
  EXPECT_EQ(serviceSettings().buildLabel, before);
  EXPECT_EQ(&serviceSettings(), seen[0]);
}

}  // namespace
}  // namespace Zv
