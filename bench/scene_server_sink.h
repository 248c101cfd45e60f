// A scene server that does nothing but take the requests: per connection it reads the HTTP head
// and the Content-Length bytes of the body, drops them, answers 200 and closes. It serves on a
// thread of its own over 127.0.0.1, so that a sync is timed on the plug-in's side alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zv::bench {

class SceneServerSink {
 public:
  SceneServerSink();
  ~SceneServerSink();
  SceneServerSink(const SceneServerSink&) = delete;
  SceneServerSink& operator=(const SceneServerSink&) = delete;

  uint16_t port() const { return port_; }
  // The body bytes of every request taken so far.
  uint64_t bodyBytes() const { return bodyBytes_; }

 private:
  void serve();

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<uint64_t> bodyBytes_{0};
  std::thread thread_;
};

}  // namespace zv::bench
