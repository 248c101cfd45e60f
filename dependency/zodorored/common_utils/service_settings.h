// The addresses, keys and ids the plug-in's services are built with (update check, GA4 reports,
// legacy form posts, the third-party analytics kit), with the plug-in's version and build label.
//
// Every field has a compiled-in default. The repository cannot hold the maker's real service
// addresses and keys, so those defaults are placeholders under ".example.invalid" that no request
// can ever reach; a deployment supplies the real values. Two layers override the defaults, the
// later one winning:
//   1. a JSON settings file, path ZV_SETTINGS_FILE: one object whose members are the JSON keys
//      below (strings, the time-outs numbers); unknown members are ignored;
//   2. environment variables, one per field.
// A value that is empty, of the wrong type or not valid for its field (an address that is not
// http or https, a time-out that is not a positive whole number) is ignored with a warning in the
// log, and the layer below it stays in force.
//
//   environment variable           JSON key                   default
//   ZV_SETTINGS_FILE               (the file itself)          none
//   ZV_UPDATE_BASE_URL             updateBaseUrl              https://update.example.invalid
//   ZV_UPDATE_DOWNLOAD_PAGE        updateDownloadPage         https://www.example.invalid/download
//   ZV_UPDATE_RELEASE_NOTES_PAGE   updateReleaseNotesPage     https://www.example.invalid/release-notes
//   ZV_UPDATE_TIMEOUT_MS           updateTimeoutMs            2000
//   ZV_GA4_BASE_URL                ga4BaseUrl                 https://ga4.example.invalid
//   ZV_GA4_API_SECRET_1 .. _4      ga4ApiSecret1 .. 4         zvPlaceholderSecret001 .. 004
//   ZV_GA4_MEASUREMENT_ID_1 .. _4  ga4MeasurementId1 .. 4     G-PLACEHOLD1 .. G-PLACEHOLD4
//   ZV_GA4_TIMEOUT_MS              ga4TimeoutMs               1000
//   ZV_LEGACY_ANALYTICS_BASE       legacyAnalyticsBase        http://collect.example.invalid:80
//   ZV_LEGACY_TRACKING_ID          legacyTrackingId           UA-00000000-0
//   ZV_LEGACY_CONNECT_TIMEOUT_MS   legacyConnectTimeoutMs     2000
//   ZV_LEGACY_READ_TIMEOUT_MS      legacyReadTimeoutMs        5000
//   ZV_LEGACY_WRITE_TIMEOUT_MS     legacyWriteTimeoutMs       5000
//   ZV_THIRD_PARTY_ANALYTICS_URL   thirdPartyAnalyticsUrl     https://third-party-analytics.example.invalid/sa
//   ZV_CA_FILE                     caFile                     empty (the system's trusted certificates)
//   ZV_BUILD_LABEL                 buildLabel                 the build's label (from ZVBRIDGE_HOST_VERSION)
//   ZV_PLUGIN_VERSION              pluginVersion              3.0.0.0020
//
// Addresses are kept without a trailing "/", so a caller appends its path ("/mp/collect?...").
// The api secrets are secrets: `describeServiceSettings` hides them, and no code may log a URL
// that carries one.
#pragma once

#include <array>
#include <chrono>
#include <string>

// The build label names the host generation a deliverable is built for ("R23", "S24", "2023",
// "2025", "2026"); the build derives it from its host version (ZVBRIDGE_HOST_VERSION).
#ifndef ZVBRIDGE_BUILD_LABEL
#error "ZVBRIDGE_BUILD_LABEL is set by the build"
#endif

namespace Zv {

// One GA4 Measurement Protocol credential set: an api secret (22 URL-safe characters) and a
// measurement id (12 characters: "G-" and ten upper-case letters and digits).
struct Ga4Credentials {
  std::string apiSecret;
  std::string measurementId;
};

struct ServiceSettings {
  // Update check: POST {updateBaseUrl}/orbit-api/upgrade/pluginUpdateAvailable over HTTPS.
  std::string updateBaseUrl = "https://update.example.invalid";
  std::string updateDownloadPage = "https://www.example.invalid/download";
  std::string updateReleaseNotesPage = "https://www.example.invalid/release-notes";
  std::chrono::milliseconds updateTimeout{2000};

  // GA4: POST {ga4BaseUrl}/mp/collect?measurement_id=...&api_secret=...; credential set n of
  // the product types 1 to 4 is ga4Credentials[n - 1] (this plug-in, product type 4, uses [3]).
  std::string ga4BaseUrl = "https://ga4.example.invalid";
  std::array<Ga4Credentials, 4> ga4Credentials{{
      {"zvPlaceholderSecret001", "G-PLACEHOLD1"},
      {"zvPlaceholderSecret002", "G-PLACEHOLD2"},
      {"zvPlaceholderSecret003", "G-PLACEHOLD3"},
      {"zvPlaceholderSecret004", "G-PLACEHOLD4"},
  }};
  std::chrono::milliseconds ga4Timeout{1000};

  // Legacy form posts: POST {legacyAnalyticsBase}/collect. The base is "scheme://host:port" with
  // scheme http or https; plain HTTP on port 80 by default.
  std::string legacyAnalyticsBase = "http://collect.example.invalid:80";
  std::string legacyTrackingId = "UA-00000000-0";
  // The legacy posts' time-outs: a post gives up after the three together, so that a collector
  // that never answers delays the next event by seconds, not minutes.
  std::chrono::milliseconds legacyConnectTimeout{2000};
  std::chrono::milliseconds legacyReadTimeout{5000};
  std::chrono::milliseconds legacyWriteTimeout{5000};

  // The third-party analytics kit's collection endpoint, without its "project=..." query. Never
  // contacted by this plug-in (product type 4).
  std::string thirdPartyAnalyticsUrl = "https://third-party-analytics.example.invalid/sa";

  // A PEM file of certificates to trust for HTTPS instead of the system's (tests); empty means
  // the system's.
  std::string caFile;

  std::string buildLabel = ZVBRIDGE_BUILD_LABEL;
  // The one place of the plug-in's version: the launch events, the plug-in info, the update
  // check and the dialog titles all read it here.
  std::string pluginVersion = "3.0.0.0020";
};

// Reads the defaults, the settings file and the environment afresh (see above). Never throws:
// an unreadable or malformed file is logged and ignored. Any thread.
ServiceSettings loadServiceSettings();

// The process's settings, loaded by the first call (thread-safe) and fixed from then on; the
// reference stays valid until the process ends. Any thread.
const ServiceSettings& serviceSettings();

// One "name = value" line per field, for the log; api secrets are shown as "(hidden)".
std::string describeServiceSettings(const ServiceSettings& settings);

}  // namespace Zv
