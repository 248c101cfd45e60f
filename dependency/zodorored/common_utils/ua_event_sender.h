// Usage events for Universal Analytics (Measurement Protocol version 1): one form-encoded
// POST to "<collector>/collect" per event, sent in order by a worker thread of the sender's own
// (through an HttpClient of one thread) so that callers never wait for the network. The form of
// one event, keys in this order:
//   cid=<client id>&ea=<action>&ec=<category>[&el=<label>&ev=<value>]&t=event&tid=<tracking id>&v=1&z=<0..10000>
// ("el" and "ev" only when label and value are both non-empty; values percent-encoded as in
// form_encoding.h). Network failures are silent and never retried.
//
// Life: not started -> start() -> stop(). Events reported after stop() are queued and never sent.
// Threads: start, the report operations and stop are called from one thread (the host's main
// thread); the worker alone pops the queue and talks to the collector.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ua_event_queue.h"

namespace Zv {

class HttpClient;

struct UACollector {
  // "http://host:port" (https works too); the path "/collect" is added. With another scheme
  // every post fails silently.
  std::string baseUrl{};
  std::string trackingId{};  // form field "tid"
  // A post gives up after the three together, so the queue moves on even when the collector is
  // silent.
  std::chrono::milliseconds connectTimeout{2000};
  std::chrono::milliseconds readTimeout{5000};
  std::chrono::milliseconds writeTimeout{5000};
};

class UAEventSender {
 public:
  // Results of the report operations.
  static constexpr int kQueued = 0;
  static constexpr int kNotStarted = 1;
  static constexpr int kNoSize = 2;  // the file's size could not be read; nothing was queued
  static constexpr int kAlreadyReported = 3;

  static constexpr std::chrono::milliseconds kDefaultStopDeadline{2000};

  explicit UAEventSender(UACollector collector);
  // Stops with the default deadline when stop() was not called.
  ~UAEventSender();
  UAEventSender(const UAEventSender&) = delete;
  UAEventSender& operator=(const UAEventSender&) = delete;

  // Keeps the build label ("S24"), the plug-in version and the client id, and starts the
  // worker. Returns 0; 1 when the worker thread cannot be created (the sender stays not
  // started). A second call changes nothing.
  int start(std::string dccVersion, std::string converterVersion, std::string clientId);

  // Queues an event with empty label and value. 0 when queued, 1 when not started.
  int report(const std::string& category, const std::string& action);
  // Queues ("dcc_version", build label) then ("converter_version", plug-in version).
  int reportVersions();
  // Queues the size of the file at `path` in whole MiB: action "c4d_file_size" for the category
  // "sync", "zva_file_size" otherwise; label the size bucket (file_size_bucket.h); value the
  // size in decimal. 0 when queued, 1 when not started, 2 when the size cannot be read.
  int reportFileSize(const std::string& category, const std::u16string& path);
  // Reports a file's size at most once per key and category ("sync", or "export" for any other
  // category): 3 when the key was already reported, else the result of reportFileSize. The key
  // is recorded even when the sender is not started or the size cannot be read.
  int reportFileOnce(const std::string& key, const std::u16string& path, const std::string& category);

  // Sends what is queued, then ends and joins the worker. Events still queued when `deadline`
  // has passed are dropped, and a post in flight is cut short (it is bounded by the collector's
  // time-outs in any case). 0 once the worker has ended, 1 when not started.
  int stop(std::chrono::milliseconds deadline = kDefaultStopDeadline);

 private:
  void run();
  void post(const UAEvent& event);

  const UACollector collector_;
  std::string dccVersion_;
  std::string converterVersion_;
  std::string clientId_;
  // Made by start(); the worker posts through it, and stop() shuts it down to cut a post short.
  std::unique_ptr<HttpClient> http_;
  UAEventQueue queue_;
  std::atomic<bool> started_{false};
  std::atomic<bool> dropping_{false};
  std::thread worker_;
  std::future<void> workerEnded_;
  std::set<std::string> reportedSyncFiles_;
  std::set<std::string> reportedExportFiles_;
};

// The process-wide sender, made on first use (thread-safe) with the legacy collector of
// serviceSettings(), destroyed at unload.
UAEventSender& uaEventSender();

// uaEventSender().reportFileOnce(key, path, category).
int reportFileSizeOnce(const std::string& key, const std::u16string& path, const std::string& category);

}  // namespace Zv
