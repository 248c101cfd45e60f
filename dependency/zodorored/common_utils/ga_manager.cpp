/*
 * Turns named events into GA4 requests and hands them to an asynchronous HTTP client. report_now
 * posts at once, while report_buffered keeps events per measurement id until flush_mid posts them;
 * both add a companion to events that are not launches. post_batches halves long lists until each
 * piece fits one request. mutex_ guards credentials, defaults, buffers and pending posts, and
 * post_batches, post_batch and resolved_measurement_id rely on the caller holding it. set_up must
 * come before calls that leave the measurement id empty.
 */
#include "ga_manager.h"

#include <algorithm>
#include <stdexcept>

#include "form_encoding.h"
#include "http_client.h"
#include "os/clock.h"

namespace Zv {
namespace {

// GA4 answers 204 without a body; anything longer is not read.
constexpr size_t kMaxReplyBytes = 4 * 1024;

// The wait in shutdown can pass its deadline by about one such step.
constexpr std::chrono::milliseconds kShutdownPoll{10};

// Follows the event's prefix: "P_C4D_start" is accompanied by "P_C4D_any_except_launch".
constexpr std::string_view kCompanionSuffix = "any_except_launch";

// Position of the "_" that ends an event's prefix, or npos.
size_t prefixEnd(std::string_view name) { return name.find('_', 2); }

std::string requestBody(const std::string& clientId, std::span<const EventParams> events) {
  nlohmann::json list = nlohmann::json::array();
  for (const EventParams& event : events) list.push_back(event.to_json());
  // nlohmann turns a braced list into an object when each item is a pair that starts with a
  // string, as here.
  const nlohmann::json body = {{"client_id", clientId}, {"events", std::move(list)}};
  // Analytics must not throw: bytes that are not UTF-8 become U+FFFD instead.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Ga4Endpoint Ga4Endpoint::from(const ServiceSettings& settings) {
  return {settings.ga4BaseUrl, settings.ga4Timeout, settings.caFile};
}

GAManager::GAManager(Ga4Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

GAManager::~GAManager() = default;

GAManager& GAManager::instance() {
  // The settings are read once, on the first call; later changes have to come through
  // set_endpoint.
  static GAManager reporter(Ga4Endpoint::from(serviceSettings()));
  return reporter;
}

GAManager& GAManager::get_instance(const std::string& api_secret, const std::string& measurement_id,
                                   const std::string& client_id) {
  GAManager& reporter = instance();
  // With an empty measurement id this changes nothing, so the call returns the reporter as set up
  // earlier, or throws when it never was or has been reset.
  reporter.set_up(api_secret, measurement_id, client_id);
  if (!reporter.is_set_up()) throw std::runtime_error("measurement id is not initialized");
  return reporter;
}

void GAManager::set_up(const std::string& api_secret, const std::string& measurement_id,
                       const std::string& client_id) {
  if (measurement_id.empty()) return;
  // One lock covers all three values, so no post mixes old and new ones. Events already buffered
  // stay under their earlier measurement id.
  std::lock_guard lock(mutex_);
  api_secret_ = api_secret;
  measurement_id_ = measurement_id;
  client_id_ = client_id;
}

bool GAManager::is_set_up() const {
  std::lock_guard lock(mutex_);
  return !measurement_id_.empty();
}

void GAManager::set_default_params(GaParams params) {
  std::lock_guard lock(mutex_);
  // Replaces the whole map; earlier defaults are not merged in.
  default_params_ = std::move(params);
}

// Defaults reach only an event that has a parameter map, even an empty one; the companion has
// none. True means that the HTTP client took the requests, not that GA4 answered.
bool GAManager::report_now(const std::string& name, std::optional<GaParams> params, const std::string& measurement_id) {
  std::lock_guard lock(mutex_);
  const std::string mid = resolved_measurement_id(measurement_id);
  if (mid.empty()) return false;
  // insert() keeps a key the event already has.
  if (params) params->insert(default_params_.begin(), default_params_.end());
  return post_batches(mid, event_with_companion(name, std::move(params)));
}

// Adds no defaults, so a kept event goes out with its own parameters alone. The measurement id is
// resolved now, not at the flush.
bool GAManager::report_buffered(const std::string& name, std::optional<GaParams> params,
                                const std::string& measurement_id) {
  std::lock_guard lock(mutex_);
  const std::string mid = resolved_measurement_id(measurement_id);
  if (mid.empty()) return false;
  std::vector<EventParams>& buffer = buffers_[mid];
  for (EventParams& event : event_with_companion(name, std::move(params))) buffer.push_back(std::move(event));
  return true;
}

bool GAManager::flush_mid(const std::string& measurement_id) {
  std::lock_guard lock(mutex_);
  const std::string mid = resolved_measurement_id(measurement_id);
  const auto entry = buffers_.find(mid);
  if (entry == buffers_.end()) return false;
  // The events leave the buffer before the post, so those whose request cannot be started are not
  // kept for another flush.
  const std::vector<EventParams> events = std::move(entry->second);
  buffers_.erase(entry);
  return post_batches(mid, events);
}

// Leaves default_params_ and the posts in flight alone; the defaults apply again after the next
// set_up.
void GAManager::reset() {
  std::lock_guard lock(mutex_);
  buffers_.clear();
  measurement_id_.clear();
  client_id_.clear();
}

// Posts the events as given: no companion, no defaults, and no fallback for an empty measurement
// id.
bool GAManager::report_with_mid_and_event(const std::string& measurement_id, std::span<const EventParams> events) {
  std::lock_guard lock(mutex_);
  return post_batches(measurement_id, events);
}

// The search for "_" starts at index 2 and so skips the one in "P_": "P_C4D_launch" is cut after
// "P_C4D_" and leaves "launch". A name without such a "_" is compared whole.
bool GAManager::is_launch_event(std::string_view name) {
  const size_t end = prefixEnd(name);
  return (end == std::string_view::npos ? name : name.substr(end + 1)) == "launch";
}

// Keeps the closing "_", so the companion suffix can be appended directly. "start" has no prefix
// and gives an empty string.
std::string GAManager::event_prefix(std::string_view name) {
  const size_t end = prefixEnd(name);
  return end == std::string_view::npos ? std::string() : std::string(name.substr(0, end + 1));
}

void GAManager::set_endpoint(Ga4Endpoint endpoint) {
  {
    std::lock_guard lock(mutex_);
    endpoint_ = std::move(endpoint);
  }
  // shutdown takes mutex_ itself, hence the inner scope above. It also drops the client, which got
  // its CA file when it was built; the next post builds one from the new endpoint.
  shutdown(kShutdownDeadline);
}

void GAManager::shutdown(std::chrono::milliseconds deadline) {
  // The waiting happens outside the lock, so a thread that reports meanwhile is not held up;
  // its post goes to a new pool.
  std::unique_ptr<HttpClient> client;
  std::vector<std::shared_ptr<HttpRequest>> posts;
  {
    std::lock_guard lock(mutex_);
    client = std::move(http_);
    posts.swap(pending_posts_);
  }
  if (!client) return;
  // The client's own shutdown drops queued requests, so first let the queue drain while time
  // remains: the events reported last (the session's statistics) are still sent.
  zv::os::Clock& clock = zv::os::clock();
  const zv::os::Clock::TimePoint end = clock.now() + deadline;
  // All posts share one deadline; once it has passed, the rest of the loop no longer sleeps.
  for (const auto& post : posts) {
    while (!post->ready() && clock.now() < end) clock.sleepFor(kShutdownPoll);
  }
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock.now());
  // The remaining time is negative when the last sleep ran past the end, so it is raised to 0.
  client->shutdown(std::max(remaining, std::chrono::milliseconds(0)));
}

size_t GAManager::pending_post_count() const {
  std::lock_guard lock(mutex_);
  // Finished posts count too until the next post_batch removes them.
  return pending_posts_.size();
}

// One report gives two events, the companion first, or a single one for a launch.
std::vector<EventParams> GAManager::event_with_companion(const std::string& name,
                                                         std::optional<GaParams> params) const {
  std::vector<EventParams> events;
  if (!is_launch_event(name)) events.push_back({event_prefix(name) + std::string(kCompanionSuffix), std::nullopt});
  events.push_back({name, std::move(params)});
  return events;
}

std::string GAManager::resolved_measurement_id(const std::string& measurement_id) const {
  return measurement_id.empty() ? measurement_id_ : measurement_id;
}

bool GAManager::post_batches(const std::string& measurement_id, std::span<const EventParams> events) {
  if (events.size() <= kMaxEventsPerRequest) return post_batch(measurement_id, events);
  // Rounds down, so the second half takes the odd event. With a limit of 25, 51 events split into
  // 25 and 26, and the 26 into 13 and 13: three requests.
  const size_t half = events.size() / 2;
  // Both halves are posted whatever the first result is, the second half first.
  const bool secondPosted = post_batches(measurement_id, events.subspan(half));
  const bool firstPosted = post_batches(measurement_id, events.first(half));
  return secondPosted && firstPosted;
}

bool GAManager::post_batch(const std::string& measurement_id, std::span<const EventParams> events) {
  const std::string url = endpoint_.baseUrl + "/mp/collect?measurement_id=" + percentEncode(measurement_id) +
                          "&api_secret=" + percentEncode(api_secret_);
  // Drops finished posts, so the list does not keep growing and shutdown waits only for recent
  // ones.
  std::erase_if(pending_posts_, [](const std::shared_ptr<HttpRequest>& post) { return post->ready(); });
  // http_ is null before the first post and again after shutdown.
  if (!http_) http_ = std::make_unique<HttpClient>(1, kMaxReplyBytes, endpoint_.caFile);
  auto post = http_->postAsync(url, {"content-type: application/json"}, requestBody(client_id_, events),
                               endpoint_.timeout);
  if (!post) return false;
  pending_posts_.push_back(std::move(post));
  return true;
}

}  // namespace Zv
