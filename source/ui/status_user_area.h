// Two small custom-drawn gadgets.
//
// ZvStatusUserArea is the main dialog's status line: a dot in the colour of the connection state,
// the main text on the left and the detail text on the right. The detail's right margin in pixels
// is the number of characters of the detail (a character count, not a measured width).
//
// BigTextUserArea shows one line of text in a chosen font size (the update dialog's headline). The
// text is rendered once per setText into an off-screen image no larger than maxImageWidth ×
// maxImageHeight (the text may come from a network reply); drawing only copies that image.
//
// Threads: the host draws and delivers events on its main thread. The status setters may be
// called from any thread: every field sits under its own lock, and a setter called off the main
// thread posts its redraw to the host's main-thread queue instead of redrawing itself (one post
// at a time; a posted redraw of a destroyed area does nothing). BigTextUserArea::setText belongs
// to the main thread (asserted): it replaces the image that draw reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "ge_clip_map.h"
#include "ge_user_area.h"
#include "host_string.h"
#include "host_vector.h"

namespace Zv {

// Connection states of the status dot. No operation sets Error; it is drawn all the same.
enum StatusState : int32_t { statusIdle = 0, statusConnected = 1, statusBusy = 2, statusError = 3 };

// The dot's colour of `state` (components 0..1): grey, green, yellow, red; black for any other value.
cinema::Vec3 statusStateColor(int32_t state);

// The number of characters (code points) of `text`.
int32_t characterCount(const cinema::String& text);

class ZvStatusUserArea : public cinema::GeUserArea {
 public:
  ZvStatusUserArea();
  ~ZvStatusUserArea() override;

  // Each stores its field under that field's lock, then redraws (see the thread note above).
  void setState(int32_t state);
  void setText(const cinema::String& text);
  // Also stores the detail's length in characters, the right margin it is drawn at; the two are
  // stored together (locks taken in draw's order), so they always belong to one call.
  void setDetail(const cinema::String& detail);

  // The fields as last stored, each read under its lock.
  int32_t state() const;
  cinema::String text() const;
  cinema::String detail() const;
  int32_t detailLength() const;

  // Background 1101, the state dot at (10, h/2) with radius 5, the text at (20, h/2 - 7) left
  // aligned, the detail right aligned at (width - detailLength, h/2 - 7).
  void DrawMsg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const cinema::BaseContainer& msg) override;
  // Consumes a left click (device 'mous', channel 1); everything else goes to the host's default.
  bool InputEvent(const cinema::BaseContainer& msg) override;

 private:
  struct RedrawPost;
  void requestRedraw();

  mutable std::mutex stateLock_;
  int32_t state_ = statusIdle;
  mutable std::mutex textLock_;
  cinema::String text_;
  mutable std::mutex detailLock_;
  cinema::String detail_;
  mutable std::mutex detailLengthLock_;
  int32_t detailLength_ = 0;

  // Shared with the redraw job an off-main setter posted; the area leaves it when destroyed.
  std::shared_ptr<RedrawPost> redrawPost_;
};

class BigTextUserArea : public cinema::GeUserArea {
 public:
  // The largest image a text is rendered into; a longer or taller text is cut at these sides.
  static constexpr int32_t maxImageWidth = 2048;
  static constexpr int32_t maxImageHeight = 256;

  BigTextUserArea();
  ~BigTextUserArea() override;

  // Main thread only. Stores `text`, measures it at `fontSize` and renders it in white on a
  // transparent background into a new image of the measured size (capped). When the image cannot
  // be made the previous one stays; an empty text (measured size 0) shows nothing.
  void setText(const cinema::String& text, double fontSize);

  cinema::String text() const;
  // The image as last rendered; empty before the first text.
  const cinema::GeClipMap& clipMap() const { return *clipMap_; }

  // The rendered text's size in pixels.
  bool GetMinSize(int32_t& width, int32_t& height) override;
  // The host's background, then the image's dirty rectangle blitted with alpha.
  void DrawMsg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const cinema::BaseContainer& msg) override;

 private:
  bool measure(const cinema::String& text, double fontSize);
  std::unique_ptr<cinema::GeClipMap> render(const cinema::String& text, double fontSize) const;

  mutable std::mutex textLock_;
  cinema::String text_;
  mutable std::mutex widthLock_;
  int32_t textWidth_ = 0;
  mutable std::mutex heightLock_;
  int32_t textHeight_ = 0;
  std::unique_ptr<cinema::GeClipMap> clipMap_;
};

}  // namespace Zv
