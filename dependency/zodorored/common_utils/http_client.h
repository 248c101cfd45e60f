// An asynchronous HTTP(S) client for the plug-in's background services: POST requests run on a
// fixed pool of worker threads over libcurl, and the caller never waits for the network.
//
// Promises:
// - TLS peers are always verified (certificate and host name), against the system's trusted
//   certificates or the CA file given to the constructor; only http and https are spoken, and
//   redirects are not followed.
// - libcurl's automatic "Expect: 100-continue" is never sent: a server that does not answer it
//   would cost a short-time-out request its whole time-out.
// - The reply body kept is capped at `maxReplyBytes`; the rest is read and dropped (not an error).
// - Nothing is logged about a request, and never its URL: the GA4 api secret travels in the query.
// - No call throws into the caller; failures arrive as an HttpResponse with `status` 0.
// - Once `shutdown` has returned, no callback runs and no pool thread is left. A name lookup does
//   not hold a request past its time-out, nor shutdown past its deadline: one that outlasts its
//   transfer finishes on libcurl's own thread, and libcurl stays loaded for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service_settings.h"

namespace Zv {

struct HttpResponse {
  long status = 0;         // the HTTP status; 0 when no complete reply arrived
  std::string body;        // the reply body, at most the client's cap; empty when status is 0
  bool timedOut = false;   // the request's own time-out ended it
  std::string error;       // empty on a reply; otherwise a short text without the URL
};

// A handle to one asynchronous request, shared by the caller and the pool. Any thread.
class HttpRequest {
 public:
  // True once the request has finished (reply, error or time-out) and its callback returned.
  bool ready() const;
  // Blocks until `ready()`; the response stays valid while the handle is held.
  const HttpResponse& wait() const;

 private:
  friend class HttpClient;
  HttpRequest() = default;
  void complete(HttpResponse response);

  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  bool ready_ = false;
  HttpResponse response_;
};

class HttpClient {
 public:
  static constexpr size_t maxWaitingRequests = 256;

  // Starts `workers` pool threads (at least one); when the system refuses threads it runs with
  // those it got, and with none every request fails at once as after shutdown. `caFile` is a PEM
  // file of trusted certificates (empty: the system's); it defaults to the process's settings.
  explicit HttpClient(size_t workers = 2, size_t maxReplyBytes = 64 * 1024,
                      std::string caFile = serviceSettings().caFile);
  // Calls shutdown with a deadline of the longest time-out still running (plus a short grace),
  // so in-flight requests end by themselves.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues a POST of `body` with the given header lines ("Name: value") and returns at once.
  // The whole transfer is bounded by `timeout` (taken as at least 1 ms). `onDone` (may be empty)
  // runs on a pool thread after the transfer ends, before the handle turns ready; an exception
  // it throws is swallowed. After shutdown has begun the request is not sent: the handle is
  // ready at once with the error "shut down" and `onDone` is not called; so is a request that
  // finds `maxWaitingRequests` already waiting for a worker (the error "too many requests
  // waiting"), which bounds what a peer that answers slowly, or never, can make the client hold.
  // Any thread, including a callback.
  std::shared_ptr<HttpRequest> postAsync(std::string url, std::vector<std::string> headers, std::string body,
                                         std::chrono::milliseconds timeout,
                                         std::function<void(const HttpResponse&)> onDone = {});

  // Stops taking requests and lets the running ones finish; those still running when `deadline`
  // has passed are aborted (error "aborted at shut down"). Queued requests are dropped: their
  // `onDone` runs on a pool thread with the error "shut down". Returns after every callback has
  // returned and the pool is joined; a later call returns once the first has. Any thread but a
  // pool thread (a callback must not shut its own client down).
  void shutdown(std::chrono::milliseconds deadline);

 private:
  struct Job;
  struct Worker;

  void run(Worker& worker);
  HttpResponse transfer(const Job& job, Worker& worker);
  // Runs the job's callback, then releases whoever waits on its handle.
  static void finish(Job& job, HttpResponse response);
  std::chrono::milliseconds longestRemainingTimeout() const;

  const size_t maxReplyBytes_;
  const std::string caFile_;

  std::atomic<bool> aborting_{false};    // the shutdown deadline passed: end running transfers

  mutable std::mutex mutex_;             // guards everything below but the workers' threads
  std::condition_variable wake_;         // a job was queued, or the pool is stopping
  std::condition_variable idle_;         // a running transfer ended
  std::deque<std::unique_ptr<Job>> queue_;  // taken from the front
  size_t running_ = 0;                   // transfers under way
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;

  std::mutex shutdownMutex_;             // one shutdown at a time; the second finds it done
  bool joined_ = false;
};

}  // namespace Zv
