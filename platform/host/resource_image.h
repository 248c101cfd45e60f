// An image of the plug-in's resource folder, loaded by file name ("play.png", or the icon
// "zv_icon.ico") with the host's bitmap loader. A file that is missing or does not load gives an
// empty image that keeps its name.
//
// Thread rules: a value; any thread may load its own.
#pragma once

#include <memory>
#include <string>

#include "host_bitmap.h"

namespace cinema {

class ResourceImage {
 public:
  ResourceImage() = default;
  // Loads `name` from pluginResourceFolder().
  static ResourceImage load(const std::string& name);

  const std::string& name() const { return name_; }
  bool loaded() const { return bitmap_ && !bitmap_->isEmpty(); }
  // The image; an empty bitmap when it did not load.
  const HostBitmap& bitmap() const;

 private:
  std::string name_;
  std::shared_ptr<const HostBitmap> bitmap_;
};

}  // namespace cinema
