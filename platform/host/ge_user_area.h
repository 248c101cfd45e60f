// The host's user area: a gadget the plug-in draws itself. A dialog attaches it to a user-area
// gadget; the host then asks it for its minimum size, has it draw (DrawMsg) into its surface,
// passes it input events and, with the flag userAreaCoreMessages, core messages.
//
// Headless: the size is set by the dialog's layout or by a test (setSize); Redraw counts the
// redraws the plug-in asked for and draws at once on the main thread (the recorder then holds
// that frame); from another thread, or before the area has a size, it is only counted, as the
// host would queue it. Tests inject input with injectMouse.
//
// Thread rules: the host calls the hooks on its main thread; Redraw may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "draw_surface.h"
#include "ge_data.h"

namespace cinema {

// A message or settings container: values by id (four-character codes are ids too).
using BaseContainer = std::map<int32_t, GeData>;

// The four-character code of `text` ("mous"), as the host builds its ids.
constexpr int32_t fourCc(const char (&text)[5]) {
  return (int32_t(text[0]) << 24) | (int32_t(text[1]) << 16) | (int32_t(text[2]) << 8) | int32_t(text[3]);
}

// Input event containers: the device (BFM_INPUT_DEVICE) and the channel (BFM_INPUT_CHANNEL).
inline constexpr int32_t inputDevice = fourCc("idev");
inline constexpr int32_t inputChannel = fourCc("ichn");
inline constexpr int32_t inputX = fourCc("ixpo");
inline constexpr int32_t inputY = fourCc("iypo");
inline constexpr int32_t deviceMouse = fourCc("mous");

// Attach flag: the area receives core messages.
inline constexpr int32_t userAreaCoreMessages = 4;

class GeUserArea : public DrawSurface {
 public:
  GeUserArea() = default;
  GeUserArea(const GeUserArea&) = delete;
  GeUserArea& operator=(const GeUserArea&) = delete;
  ~GeUserArea() override = default;

  virtual bool Init() { return true; }
  // The smallest size the area needs; false to leave the layout's.
  virtual bool GetMinSize(int32_t& width, int32_t& height) {
    (void)width;
    (void)height;
    return false;
  }
  // Draws the dirty rectangle (x1, y1) to (x2, y2).
  virtual void DrawMsg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const BaseContainer& msg) {
    (void)x1, (void)y1, (void)x2, (void)y2, (void)msg;
  }
  virtual bool InputEvent(const BaseContainer& msg) {
    (void)msg;
    return false;
  }
  virtual bool CoreMessage(int32_t id, const BaseContainer& msg) {
    (void)id;
    (void)msg;
    return true;
  }

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // The plug-in asks for a redraw.
  void Redraw(bool threaded = false);

  // For the host and tests: the area's size, a full draw into a fresh record (DrawMsg over the
  // whole area), the number of redraws asked for, and a mouse click of `channel` (1 left, 2
  // right) at (x, y), handed to InputEvent (its result returned).
  void setSize(int32_t width, int32_t height);
  void draw();
  int32_t redrawCount() const { return redraws_.load(); }
  bool injectMouse(int32_t channel, int32_t x = 0, int32_t y = 0);
  // For the host: `observer` runs after every draw, so the host follows each frame the area
  // shows, also those a single user action draws and replaces; an empty one stops it.
  void observeDraws(std::function<void(GeUserArea&)> observer) { drawObserver_ = std::move(observer); }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::atomic<int32_t> redraws_{0};
  std::function<void(GeUserArea&)> drawObserver_;
};

}  // namespace cinema
