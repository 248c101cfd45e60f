#include "memory/debug_print.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace mu {
namespace {

std::mutex& sinkMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: statics may print at exit
  return *mutex;
}

DebugSink& currentSink() {
  static DebugSink* sink = new DebugSink;
  return *sink;
}

}  // namespace

void debugPrint(const char* format, ...) {
  char buffer[kDebugPrintBuffer];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) return;  // a bad format reports nothing, as the platform call would
  const std::string_view text(buffer, std::min<std::size_t>(written, sizeof buffer - 1));

  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    currentSink()(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
}

DebugSink setDebugSink(DebugSink sink) {
  std::lock_guard lock(sinkMutex());
  return std::exchange(currentSink(), std::move(sink));
}

}  // namespace mu
