#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <system_error>

#include "os/library_pin.h"

namespace Zv {

// One queued request.
struct HttpClient::Job {
  std::string url;
  std::vector<std::string> headers;
  std::string body;
  std::chrono::milliseconds timeout;
  std::function<void(const HttpResponse&)> onDone;
  std::shared_ptr<HttpRequest> request;
};

// One pool thread. Each drives its transfer through a multi handle of its own rather than
// curl_easy_perform, because only a multi handle can be woken from another thread: at the
// shutdown deadline a transfer is aborted at once instead of at libcurl's next idle tick.
struct HttpClient::Worker {
  CURLM* multi = curl_multi_init();
  std::thread thread;
  bool busy = false;                                 // guarded by the client's mutex
  std::chrono::steady_clock::time_point endsBy{};    // when the running transfer times out
  ~Worker() { curl_multi_cleanup(multi); }
};

namespace {

using Clock = std::chrono::steady_clock;

HttpResponse failure(std::string error, bool timedOut = false) {
  HttpResponse response;
  response.error = std::move(error);
  response.timedOut = timedOut;
  return response;
}

struct ReplyBuffer {
  std::string body;
  size_t cap;
};

// Keeps the reply up to the cap and swallows the rest, so a huge reply costs no memory and is
// still read to its end (the server sees a normal transfer).
size_t keepReply(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<ReplyBuffer*>(user);
  const size_t bytes = size * count;
  try {
    reply->body.append(data, std::min(bytes, reply->cap - reply->body.size()));
  } catch (...) {
    return 0;  // no exception may cross libcurl; a short count fails the transfer instead
  }
  return bytes;
}

// libcurl calls this while a transfer is under way; a non-zero result aborts it.
int checkAbort(void* aborting, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(aborting)->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// The caller's header lines plus an empty "Expect:", which stops libcurl from sending
// "Expect: 100-continue" before larger bodies. Empty on an allocation failure.
ListPtr headerList(const std::vector<std::string>& lines) {
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& line : lines) {
    curl_slist* longer = list ? curl_slist_append(list, line.c_str()) : nullptr;
    if (!longer) {
      curl_slist_free_all(list);
      return {};
    }
    list = longer;
  }
  return ListPtr(list);
}

// Never CURLOPT_VERBOSE: it would print the URL, and the GA4 api secret is in its query.
void configure(CURL* easy, const std::string& url, const std::string& body, curl_slist* headers,
               std::chrono::milliseconds timeout, const std::string& caFile, ReplyBuffer& reply,
               std::atomic<bool>& aborting) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // libcurl reads 0 as "no time-out"; every request here must end.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max<long>(static_cast<long>(timeout.count()), 1));
  // Signals would reach the host's threads; libcurl's threaded resolver needs none.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A name lookup the system's resolver keeps waiting on is left to finish on its own thread, so
  // a time-out or the shutdown deadline ends the transfer at once rather than when the lookup
  // gives up (seconds later, with a name server that drops queries).
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepReply);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkAbort);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &aborting);
}

// Runs one transfer to its end on the worker's multi handle and returns its result.
CURLcode perform(CURLM* multi, CURL* easy) {
  if (!multi || curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  // libcurl calls the progress callback in every state, connecting included, each time it is
  // driven; shutdown's wake-up drives it at once, so an abort needs no check of its own here.
  CURLcode result = CURLE_FAILED_INIT;
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

HttpResponse toResponse(CURL* easy, CURLcode result, ReplyBuffer& reply) {
  if (result == CURLE_OPERATION_TIMEDOUT) return failure("timed out", true);
  if (result == CURLE_ABORTED_BY_CALLBACK) return failure("aborted at shut down");
  // curl_easy_strerror names the kind of failure only, never the URL.
  if (result != CURLE_OK) return failure(curl_easy_strerror(result));
  HttpResponse response;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(reply.body);
  return response;
}

}  // namespace

bool HttpRequest::ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

const HttpResponse& HttpRequest::wait() const {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return ready_; });
  return response_;
}

void HttpRequest::complete(HttpResponse response) {
  {
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
    ready_ = true;
  }
  done_.notify_all();
}

HttpClient::HttpClient(size_t workers, size_t maxReplyBytes, std::string caFile)
    : maxReplyBytes_(maxReplyBytes), caFile_(std::move(caFile)) {
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // A lookup left to finish runs on in libcurl's code after the module that brought libcurl is
    // unloaded; libcurl stays in memory for it.
    zv::os::pinLibraryHolding(reinterpret_cast<const void*>(&curl_easy_init));
  });
  const size_t count = std::max<size_t>(workers, 1);
  workers_.reserve(count);  // no allocation may fail once a thread runs
  for (size_t i = 0; i < count; ++i) {
    auto worker = std::make_unique<Worker>();
    try {
      worker->thread = std::thread([this, w = worker.get()] { run(*w); });
    } catch (const std::system_error&) {
      break;  // the threads already started serve alone
    }
    workers_.push_back(std::move(worker));
  }
  // Without a single thread no request could ever finish; refuse them at once instead.
  if (workers_.empty()) stopping_ = true;
}

// The grace lets a transfer's own time-out, which libcurl counts from slightly after the pool
// took the job, end it before the deadline would abort it.
HttpClient::~HttpClient() { shutdown(longestRemainingTimeout() + std::chrono::milliseconds(250)); }

std::shared_ptr<HttpRequest> HttpClient::postAsync(std::string url, std::vector<std::string> headers,
                                                   std::string body, std::chrono::milliseconds timeout,
                                                   std::function<void(const HttpResponse&)> onDone) {
  std::shared_ptr<HttpRequest> request(new HttpRequest);
  try {
    auto job = std::make_unique<Job>(
        Job{std::move(url), std::move(headers), std::move(body), timeout, std::move(onDone), request});
    std::lock_guard lock(mutex_);
    if (stopping_) {
      request->complete(failure("shut down"));
    } else if (queue_.size() >= maxWaitingRequests) {
      request->complete(failure("too many requests waiting"));
    } else {
      queue_.push_back(std::move(job));
      wake_.notify_one();
    }
  } catch (const std::exception&) {
    request->complete(failure("cannot queue the request"));
  }
  return request;
}

void HttpClient::shutdown(std::chrono::milliseconds deadline) {
  std::lock_guard once(shutdownMutex_);
  if (joined_) return;
  assert(std::none_of(workers_.begin(), workers_.end(),
                      [](const auto& w) { return w->thread.get_id() == std::this_thread::get_id(); }));
  const auto abortAt = Clock::now() + deadline;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    if (!idle_.wait_until(lock, abortAt, [&] { return running_ == 0; })) {
      aborting_ = true;
      for (auto& worker : workers_) curl_multi_wakeup(worker->multi);
    }
  }
  for (auto& worker : workers_) worker->thread.join();
  joined_ = true;
}

void HttpClient::run(Worker& worker) {
  for (;;) {
    std::unique_ptr<Job> job;
    bool send = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      send = !stopping_;  // once stopping, what is left in the queue is dropped
      if (send) {
        ++running_;
        worker.busy = true;
        worker.endsBy = Clock::now() + job->timeout;
      }
    }
    finish(*job, send ? transfer(*job, worker) : failure("shut down"));
    if (!send) continue;
    {
      std::lock_guard lock(mutex_);
      --running_;
      worker.busy = false;
    }
    idle_.notify_all();
  }
}

HttpResponse HttpClient::transfer(const Job& job, Worker& worker) {
  try {
    EasyPtr easy(curl_easy_init());
    ListPtr headers = headerList(job.headers);
    if (!easy || !headers) return failure("cannot start a transfer");
    ReplyBuffer reply{{}, maxReplyBytes_};
    configure(easy.get(), job.url, job.body, headers.get(), job.timeout, caFile_, reply, aborting_);
    const CURLcode result = perform(worker.multi, easy.get());
    return toResponse(easy.get(), result, reply);
  } catch (const std::exception&) {
    return failure("out of memory");
  }
}

std::chrono::milliseconds HttpClient::longestRemainingTimeout() const {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  auto longest = Clock::duration::zero();
  for (const auto& worker : workers_) {
    if (worker->busy) longest = std::max(longest, worker->endsBy - now);
  }
  return std::chrono::ceil<std::chrono::milliseconds>(longest);
}

void HttpClient::finish(Job& job, HttpResponse response) {
  if (job.onDone) {
    try {
      job.onDone(response);
    } catch (...) {
      // A background service's callback must not end the pool thread (and with it the host).
    }
  }
  job.request->complete(std::move(response));
}

}  // namespace Zv
