// The GA4 reporter: sends usage events to Google Analytics 4 through its Measurement Protocol,
// fire and forget. One request per batch of at most 20 events:
//
//   POST {baseUrl}/mp/collect?measurement_id=<mid>&api_secret=<secret>   (both percent-encoded)
//   content-type: application/json
//   {"client_id":"<client id>","events":[<event>,...]}                     (compact, keys sorted)
//
// with each event as event_params.h shows, and a whole-transfer time-out of 1000 ms. Replies,
// errors and time-outs are ignored: no retry, no log.
//
// Every event that is not a launch event travels behind a companion, the event's prefix
// followed by "any_except_launch" and without parameters, so the analytics side can count all
// activity except launches. The prefix runs up to and including the first "_" at position 2 or
// later: "P_C4D_start" -> "P_C4D_any_except_launch", "first_visit" -> "first_any_except_launch",
// "S_start" (no such "_") -> "any_except_launch". A launch event is one whose text after that "_"
// is "launch" ("P_C4D_launch"), or, without such a "_", the name "launch" itself.
//
// The reporter counts as set up while it holds a measurement id. Events posted at once with a
// parameter map get the default parameters merged in (the event's own keys win); events without
// a map, and buffered events, do not.
//
// Threads: every operation may be called from any thread (the update check reports from a pool
// thread); one mutex guards the credentials, the default parameters, the buffers and the list of
// pending posts. Posting only queues the request on the reporter's own HTTP pool (one worker, so
// requests leave in the order they were posted) and never waits for the network.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analytics_value.h"
#include "event_params.h"
#include "service_settings.h"

namespace Zv {

class HttpClient;
class HttpRequest;

// Where the reporter's requests go.
struct Ga4Endpoint {
  std::string baseUrl;                       // "https://host[:port]", no trailing "/"
  std::chrono::milliseconds timeout{1000};   // whole transfer
  std::string caFile;                        // PEM file to trust; empty: the system's

  static Ga4Endpoint from(const ServiceSettings& settings);
};

class GAManager {
 public:
  static constexpr size_t kMaxEventsPerRequest = 20;
  static constexpr std::chrono::milliseconds kShutdownDeadline{1500};

  explicit GAManager(Ga4Endpoint endpoint);
  // Waits for the posts still in flight, each bounded by its time-out.
  ~GAManager();
  GAManager(const GAManager&) = delete;
  GAManager& operator=(const GAManager&) = delete;

  // The process's reporter, created on first use (not set up) with the endpoint of the
  // process's service settings, destroyed at unload. Never throws.
  static GAManager& instance();

  // The process's reporter. When `measurement_id` is not empty, first replaces the api secret,
  // the measurement id and the client id with the three arguments (set_up). Throws
  // std::runtime_error("measurement id is not initialized") when the reporter is then not set up.
  static GAManager& get_instance(const std::string& api_secret = {}, const std::string& measurement_id = {},
                                 const std::string& client_id = {});

  // Replaces the three credentials when `measurement_id` is not empty; otherwise changes nothing.
  void set_up(const std::string& api_secret, const std::string& measurement_id, const std::string& client_id);
  bool is_set_up() const;

  // Replaces the parameters merged into events posted at once with a parameter map.
  void set_default_params(GaParams params);

  // Posts the companion (unless `name` is a launch event) and the event in one request, under
  // `measurement_id` or, when that is empty, the reporter's own. True when every batch was
  // queued for sending; false when there is no measurement id to post under.
  bool report_now(const std::string& name, std::optional<GaParams> params, const std::string& measurement_id = {});

  // Keeps the companion (unless a launch event) and the event, without default parameters, in
  // the buffer of `measurement_id` (or the reporter's own) until flush_mid. False only when
  // there is no measurement id to buffer under.
  bool report_buffered(const std::string& name, std::optional<GaParams> params,
                       const std::string& measurement_id = {});

  // Posts and empties the buffer of `measurement_id` (or the reporter's own). False when that id
  // has no buffer; otherwise the result of report_with_mid_and_event.
  bool flush_mid(const std::string& measurement_id = {});

  // Drops every buffer and forgets the measurement id and the client id; the api secret and the
  // default parameters stay. The reporter is no longer set up. Posts in flight go on.
  void reset();

  // Posts `events` under `measurement_id` (which must not be empty) in requests of at most
  // kMaxEventsPerRequest: a longer list is split at half its count (rounded down) and the second
  // half is posted before the first, each half split again the same way. An empty list is posted
  // as an empty "events" array. True when every request was queued.
  bool report_with_mid_and_event(const std::string& measurement_id, std::span<const EventParams> events);

  static bool is_launch_event(std::string_view name);
  static std::string event_prefix(std::string_view name);

  // Sends later requests to `endpoint`. Posts already queued still go to the old one: they are
  // waited for as by shutdown().
  void set_endpoint(Ga4Endpoint endpoint);

  // Lets the posts already submitted go out for up to `deadline` (on the clock of os/clock.h),
  // then aborts those still queued or running and ends the pool, so that no pool thread runs
  // afterwards (called when the plug-in ends). A later post starts a new pool. Any thread.
  void shutdown(std::chrono::milliseconds deadline = kShutdownDeadline);

  // Posts submitted and not yet seen finished (finished ones are pruned before each post).
  size_t pending_post_count() const;

 private:
  std::vector<EventParams> event_with_companion(const std::string& name, std::optional<GaParams> params) const;
  std::string resolved_measurement_id(const std::string& measurement_id) const;
  bool post_batches(const std::string& measurement_id, std::span<const EventParams> events);
  bool post_batch(const std::string& measurement_id, std::span<const EventParams> events);

  mutable std::mutex mutex_;  // guards every field below
  Ga4Endpoint endpoint_;
  std::string client_id_;
  std::string api_secret_;
  std::string measurement_id_;
  GaParams default_params_;
  std::unordered_map<std::string, std::vector<EventParams>> buffers_;
  std::vector<std::shared_ptr<HttpRequest>> pending_posts_;
  std::unique_ptr<HttpClient> http_;  // created by the first post after construction or shutdown
};

}  // namespace Zv
