/*
 * Loads a bitmap that copies of the image then share; a failed load leaves the pointer null, which
 * bitmap() covers.
 */
#include "resource_image.h"

#include "ge_resource.h"
#include "host_utf8.h"

namespace cinema {

ResourceImage ResourceImage::load(const std::string& name) {
  ResourceImage image;
  image.name_ = name;
  auto bitmap = std::make_shared<HostBitmap>();
  if (bitmap->load(pluginResourceFolder() + Filename(stringOf(name)))) image.bitmap_ = std::move(bitmap);
  return image;
}

const HostBitmap& ResourceImage::bitmap() const {
  // Static, so the returned reference stays valid after the call.
  static const HostBitmap empty;
  return bitmap_ ? *bitmap_ : empty;
}

}  // namespace cinema
