#include "service_settings.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace Zv {
namespace {

enum class Kind { url, text, secret, milliseconds };

// One overridable field: its names in the environment and in the file, and where it lives.
struct Field {
  std::string envName;
  std::string jsonKey;
  Kind kind;
  std::function<std::string*(ServiceSettings&)> text;                  // url, text, secret
  std::function<std::chrono::milliseconds*(ServiceSettings&)> duration;  // milliseconds
};

Field textField(std::string env, std::string key, Kind kind, std::string ServiceSettings::*member) {
  return {std::move(env), std::move(key), kind, [member](ServiceSettings& s) { return &(s.*member); }, {}};
}

Field durationField(std::string env, std::string key, std::chrono::milliseconds ServiceSettings::*member) {
  return {std::move(env), std::move(key), Kind::milliseconds, {}, [member](ServiceSettings& s) { return &(s.*member); }};
}

void addCredentialFields(std::vector<Field>& fields) {
  for (size_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    fields.push_back({"ZV_GA4_API_SECRET_" + n, "ga4ApiSecret" + n, Kind::secret,
                      [i](ServiceSettings& s) { return &s.ga4Credentials[i].apiSecret; }, {}});
    fields.push_back({"ZV_GA4_MEASUREMENT_ID_" + n, "ga4MeasurementId" + n, Kind::text,
                      [i](ServiceSettings& s) { return &s.ga4Credentials[i].measurementId; }, {}});
  }
}

// Every field, in the order of the header's table.
const std::vector<Field>& fields() {
  static const std::vector<Field> all = [] {
    using S = ServiceSettings;
    std::vector<Field> f{
        textField("ZV_UPDATE_BASE_URL", "updateBaseUrl", Kind::url, &S::updateBaseUrl),
        textField("ZV_UPDATE_DOWNLOAD_PAGE", "updateDownloadPage", Kind::url, &S::updateDownloadPage),
        textField("ZV_UPDATE_RELEASE_NOTES_PAGE", "updateReleaseNotesPage", Kind::url, &S::updateReleaseNotesPage),
        durationField("ZV_UPDATE_TIMEOUT_MS", "updateTimeoutMs", &S::updateTimeout),
        textField("ZV_GA4_BASE_URL", "ga4BaseUrl", Kind::url, &S::ga4BaseUrl),
    };
    addCredentialFields(f);
    f.push_back(durationField("ZV_GA4_TIMEOUT_MS", "ga4TimeoutMs", &S::ga4Timeout));
    f.push_back(textField("ZV_LEGACY_ANALYTICS_BASE", "legacyAnalyticsBase", Kind::url, &S::legacyAnalyticsBase));
    f.push_back(textField("ZV_LEGACY_TRACKING_ID", "legacyTrackingId", Kind::text, &S::legacyTrackingId));
    f.push_back(durationField("ZV_LEGACY_CONNECT_TIMEOUT_MS", "legacyConnectTimeoutMs", &S::legacyConnectTimeout));
    f.push_back(durationField("ZV_LEGACY_READ_TIMEOUT_MS", "legacyReadTimeoutMs", &S::legacyReadTimeout));
    f.push_back(durationField("ZV_LEGACY_WRITE_TIMEOUT_MS", "legacyWriteTimeoutMs", &S::legacyWriteTimeout));
    f.push_back(textField("ZV_THIRD_PARTY_ANALYTICS_URL", "thirdPartyAnalyticsUrl", Kind::url, &S::thirdPartyAnalyticsUrl));
    f.push_back(textField("ZV_CA_FILE", "caFile", Kind::text, &S::caFile));
    f.push_back(textField("ZV_BUILD_LABEL", "buildLabel", Kind::text, &S::buildLabel));
    f.push_back(textField("ZV_PLUGIN_VERSION", "pluginVersion", Kind::text, &S::pluginVersion));
    return f;
  }();
  return all;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Only web addresses with a host and without blanks or control characters are accepted, so a
// setting can never make a service open a file or run a custom scheme; the trailing "/" goes so
// callers can append their path.
std::optional<std::string> urlValue(std::string text) {
  const size_t schemeEnd = startsWith(text, "https://") ? 8 : startsWith(text, "http://") ? 7 : 0;
  while (text.size() > schemeEnd && text.back() == '/') text.pop_back();
  const bool printable = std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > ' ' && c != 0x7f; });
  if (schemeEnd == 0 || text.size() == schemeEnd || !printable) return std::nullopt;
  return text;
}

std::optional<std::chrono::milliseconds> millisecondsValue(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return std::chrono::milliseconds(value);
}

// Parses `text` for the field and stores it; false when it is not valid for the field.
bool store(const Field& field, const std::string& text, ServiceSettings& settings) {
  if (field.kind == Kind::milliseconds) {
    const auto value = millisecondsValue(text);
    if (value) *field.duration(settings) = *value;
    return value.has_value();
  }
  if (field.kind == Kind::url) {
    auto value = urlValue(text);
    if (value) *field.text(settings) = std::move(*value);
    return value.has_value();
  }
  if (!text.empty()) *field.text(settings) = text;
  return !text.empty();
}

// Stores `text` into the field when it is valid for it; `source` names the layer in warnings.
void apply(const Field& field, const std::string& text, ServiceSettings& settings, const char* source) {
  if (!store(field, text, settings)) {
    spdlog::warn("service settings: ignoring the invalid {} from the {}", field.jsonKey, source);
  }
}

// The file's value as text: strings as they are, whole numbers for the time-outs.
std::optional<std::string> jsonText(const nlohmann::json& value, Kind kind) {
  if (value.is_string()) return value.get<std::string>();
  if (kind == Kind::milliseconds && value.is_number_integer()) return value.dump();
  return std::nullopt;
}

void applyFile(const std::string& path, ServiceSettings& settings) {
  std::ifstream in(path, std::ios::binary);
  const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
  if (!in.is_open() || !root.is_object()) {
    spdlog::warn("service settings: cannot read the settings file {}", path);
    return;
  }
  for (const Field& field : fields()) {
    const auto member = root.find(field.jsonKey);
    if (member == root.end()) continue;
    const auto text = jsonText(*member, field.kind);
    if (text) apply(field, *text, settings, "settings file");
    else spdlog::warn("service settings: ignoring {} of the wrong type in the settings file", field.jsonKey);
  }
}

void applyEnvironment(ServiceSettings& settings) {
  for (const Field& field : fields()) {
    // Set but empty counts as a (rejected) value, unset as none.
    const char* value = std::getenv(field.envName.c_str());
    if (value) apply(field, value, settings, "environment");
  }
}

}  // namespace

ServiceSettings loadServiceSettings() {
  ServiceSettings settings;
  try {
    const char* file = std::getenv("ZV_SETTINGS_FILE");
    if (file && *file) applyFile(file, settings);
    applyEnvironment(settings);
  } catch (const std::exception& error) {
    // Only an allocation can fail here; the settings read so far stay.
    spdlog::error("service settings: {}", error.what());
  }
  return settings;
}

const ServiceSettings& serviceSettings() {
  static const ServiceSettings settings = [] {
    ServiceSettings loaded = loadServiceSettings();
    spdlog::debug("service settings:\n{}", describeServiceSettings(loaded));
    return loaded;
  }();
  return settings;
}

std::string describeServiceSettings(const ServiceSettings& settings) {
  std::string text;
  ServiceSettings copy = settings;  // the field accessors hand out pointers into a mutable object
  for (const Field& field : fields()) {
    std::string value;
    if (field.kind == Kind::secret) value = "(hidden)";
    else if (field.kind == Kind::milliseconds) value = std::to_string(field.duration(copy)->count());
    else value = *field.text(copy);
    text += field.jsonKey + " = " + value + "\n";
  }
  return text;
}

}  // namespace Zv
