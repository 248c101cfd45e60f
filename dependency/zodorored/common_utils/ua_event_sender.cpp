/*
 * Turns usage reports into queued events and posts them one at a time from a worker thread. start
 * launches run, which pops events and hands them to post until a non-live marker arrives. stop
 * queues that marker behind the backlog, so the backlog goes out first, and throws away what
 * remains once its deadline has passed.
 */
#include "ua_event_sender.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cache_buster.h"
#include "file_size_bucket.h"
#include "http_client.h"
#include "service_settings.h"
#include "ua_event_form.h"

namespace Zv {

namespace {

// The collector's reply is never read; a little of it is kept all the same.
constexpr size_t kReplyBytes = 1024;

}  // namespace

UAEventSender::UAEventSender(UACollector collector) : collector_(std::move(collector)) {}

UAEventSender::~UAEventSender() { stop(); }

int UAEventSender::start(std::string dccVersion, std::string converterVersion, std::string clientId) {
  // The worker reads clientId_ and http_ without a lock, so they are set before the thread exists
  // and a repeated start must not touch them.
  if (started_) return kQueued;
  dccVersion_ = std::move(dccVersion);
  converterVersion_ = std::move(converterVersion);
  clientId_ = std::move(clientId);
  http_ = std::make_unique<HttpClient>(1, kReplyBytes);
  std::promise<void> ended;
  workerEnded_ = ended.get_future();
  try {
    // std::thread has no timed join, so the promise, fulfilled once run returns, gives stop
    // something to wait on with a deadline.
    worker_ = std::thread([this, ended = std::move(ended)]() mutable {
      run();
      ended.set_value();
    });
  } catch (const std::system_error&) {
    // No thread, no sender: the plug-in runs on without legacy analytics.
    return kNotStarted;
  }
  started_ = true;
  return kQueued;
}

int UAEventSender::report(const std::string& category, const std::string& action) {
  if (!started_) return kNotStarted;
  queue_.push(UAEvent{.category = category, .action = action});
  return kQueued;
}

int UAEventSender::reportVersions() {
  if (!started_) return kNotStarted;
  queue_.push(UAEvent{.category = "dcc_version", .action = dccVersion_});
  queue_.push(UAEvent{.category = "converter_version", .action = converterVersion_});
  return kQueued;
}

int UAEventSender::reportFileSize(const std::string& category, const std::u16string& path) {
  if (!started_) return kNotStarted;
  const std::optional<std::uint64_t> sizeMiB = fileSizeMiB(std::filesystem::path(path));
  if (!sizeMiB) return kNoSize;
  // A 12 MiB file reported under "sync" gives action "c4d_file_size" and value "12"; under
  // "export" the action is "zva_file_size".
  queue_.push(UAEvent{.category = category,
                      .action = category == "sync" ? "c4d_file_size" : "zva_file_size",
                      .label = fileSizeLabel(*sizeMiB),
                      .value = std::to_string(*sizeMiB)});
  return kQueued;
}

int UAEventSender::reportFileOnce(const std::string& key, const std::u16string& path, const std::string& category) {
  const bool sync = category == "sync";
  // Separate sets let one key be reported once for "sync" and once more for the other categories,
  // which share the export set.
  std::set<std::string>& reported = sync ? reportedSyncFiles_ : reportedExportFiles_;
  if (!reported.insert(key).second) return kAlreadyReported;
  return reportFileSize(sync ? "sync" : "export", path);
}

int UAEventSender::stop(std::chrono::milliseconds deadline) {
  if (!started_) return kNotStarted;
  // A repeated stop, such as the destructor's after an explicit one, finds the worker already
  // joined and ends here.
  if (!worker_.joinable()) return kQueued;
  queue_.push(UAEvent{.live = false});
  if (workerEnded_.wait_for(deadline) == std::future_status::timeout) {
    // Out of time: forget the backlog, cut the post in flight short, and end the worker.
    dropping_ = true;
    queue_.discardAll();
    // discardAll may have removed the first marker along with the backlog, so a second is needed
    // for the worker to leave run.
    queue_.push(UAEvent{.live = false});
    http_->shutdown(std::chrono::milliseconds(0));
  }
  worker_.join();
  http_->shutdown(std::chrono::milliseconds(0));  // idle by now: only ends its thread
  return kQueued;
}

void UAEventSender::run() {
  for (UAEvent event = queue_.pop(true); event.live; event = queue_.pop(true)) {
    // Skips an event popped from the backlog before discardAll could clear it.
    if (!dropping_) post(event);
  }
}

void UAEventSender::post(const UAEvent& event) {
  try {
    std::string body = uaEventForm(event, clientId_, collector_.trackingId, drawCacheBuster());
    // The reply tells the plug-in nothing it acts on, and failures are not retried.
    http_->postAsync(collector_.baseUrl + "/collect", {"Content-Type: application/x-www-form-urlencoded"},
                     std::move(body), collector_.connectTimeout + collector_.writeTimeout + collector_.readTimeout)
        ->wait();
  } catch (...) {
    // An analytics post must never end the worker, and through it the host.
  }
}

UAEventSender& uaEventSender() {
  static UAEventSender sender([] {
    const ServiceSettings& settings = serviceSettings();
    return UACollector{.baseUrl = settings.legacyAnalyticsBase,
                       .trackingId = settings.legacyTrackingId,
                       .connectTimeout = settings.legacyConnectTimeout,
                       .readTimeout = settings.legacyReadTimeout,
                       .writeTimeout = settings.legacyWriteTimeout};
  }());
  return sender;
}

int reportFileSizeOnce(const std::string& key, const std::u16string& path, const std::string& category) {
  return uaEventSender().reportFileOnce(key, path, category);
}

}  // namespace Zv
