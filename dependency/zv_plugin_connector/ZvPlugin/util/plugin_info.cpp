/*
 * Keeps one process-wide text behind a mutex; readers get a copy, made while the lock is held.
 */
#include "util/plugin_info.h"

#include <mutex>

namespace Zv {
namespace {

std::mutex infoMutex;
std::string info;

}  // namespace

void setPluginInfo(std::string text) {
  std::lock_guard lock(infoMutex);
  info = std::move(text);
}

std::string pluginInfo() {
  std::lock_guard lock(infoMutex);
  return info;
}

}  // namespace Zv
