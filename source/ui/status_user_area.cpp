#include "ui/status_user_area.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "host_text.h"
#include "main_thread_queue.h"

namespace Zv {

namespace {

// Host colour ids of the interface theme.
constexpr int32_t colorBackground = 1101;
constexpr int32_t colorText = 1003;
constexpr int32_t colorTransparent = 999;

// Bitmap blit: alpha honoured, normal scaling.
constexpr int32_t blitFlags = cinema::blitAlpha | cinema::blitNormalScale;

}  // namespace

cinema::Vec3 statusStateColor(int32_t state) {
  switch (state) {
    case statusIdle: return {0.4, 0.4, 0.4};
    case statusConnected: return {45 / 255.0, 229 / 255.0, 122 / 255.0};
    case statusBusy: return {255 / 255.0, 229 / 255.0, 101 / 255.0};
    case statusError: return {227 / 255.0, 91 / 255.0, 91 / 255.0};
    default: return {0, 0, 0};
  }
}

int32_t characterCount(const cinema::String& text) {
  const std::string utf8 = toUtf8String(text);
  // Every byte that is not a continuation byte (10xxxxxx) starts a character.
  return static_cast<int32_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// ---- ZvStatusUserArea ----

// The link between the area and the redraw job an off-main setter queued. Both the setters (any
// thread) and the job (main thread) use it under its lock; the area's destructor clears `area`.
struct ZvStatusUserArea::RedrawPost {
  std::mutex lock;
  ZvStatusUserArea* area = nullptr;
  cinema::MainThreadQueue::JobRef job;  // queued and not yet started
};

ZvStatusUserArea::ZvStatusUserArea() : redrawPost_(std::make_shared<RedrawPost>()) { redrawPost_->area = this; }

ZvStatusUserArea::~ZvStatusUserArea() {
  std::lock_guard lock(redrawPost_->lock);
  redrawPost_->area = nullptr;
  if (redrawPost_->job) cinema::GetMainThreadQueue().cancel(redrawPost_->job);
}

void ZvStatusUserArea::setState(int32_t state) {
  {
    std::lock_guard lock(stateLock_);
    state_ = state;
  }
  requestRedraw();
}

void ZvStatusUserArea::setText(const cinema::String& text) {
  {
    std::lock_guard lock(textLock_);
    text_ = text;
  }
  requestRedraw();
}

// The text and its length are stored together, in the order draw takes their locks, so setters
// racing on two threads never leave one's text with the other's margin.
void ZvStatusUserArea::setDetail(const cinema::String& detail) {
  const int32_t length = characterCount(detail);
  {
    std::lock_guard lengthLock(detailLengthLock_);
    std::lock_guard detailLock(detailLock_);
    detail_ = detail;
    detailLength_ = length;
  }
  requestRedraw();
}

int32_t ZvStatusUserArea::state() const {
  std::lock_guard lock(stateLock_);
  return state_;
}

cinema::String ZvStatusUserArea::text() const {
  std::lock_guard lock(textLock_);
  return text_;
}

cinema::String ZvStatusUserArea::detail() const {
  std::lock_guard lock(detailLock_);
  return detail_;
}

int32_t ZvStatusUserArea::detailLength() const {
  std::lock_guard lock(detailLengthLock_);
  return detailLength_;
}

// Redrawing is a user-interface call: on the main thread it happens now; elsewhere one job is
// queued for the main thread, and setters that come while it waits ride along with it (the job
// clears its slot before it draws, so it draws everything stored before that).
void ZvStatusUserArea::requestRedraw() {
  cinema::MainThreadQueue& queue = cinema::GetMainThreadQueue();
  if (queue.isMainThread()) {
    Redraw(false);
    return;
  }
  std::lock_guard lock(redrawPost_->lock);
  if (redrawPost_->job && queue.status(redrawPost_->job) == cinema::JobResult::Pending) return;
  redrawPost_->job = queue.enqueue([post = std::weak_ptr<RedrawPost>(redrawPost_)] {
    const std::shared_ptr<RedrawPost> alive = post.lock();
    if (!alive) return;
    ZvStatusUserArea* area = nullptr;
    {
      std::lock_guard lock(alive->lock);
      alive->job.reset();
      area = alive->area;
    }
    // The area is destroyed on the main thread only, so it outlives this call.
    if (area) area->Redraw(false);
  });
}

void ZvStatusUserArea::DrawMsg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const cinema::BaseContainer&) {
  OffScreenOn();
  SetClippingRegion(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  DrawSetPen(colorBackground);
  DrawRectangle(x1, y1, x2, y2);

  const int32_t middle = GetHeight() / 2;
  DrawSetPen(statusStateColor(state()));
  DrawEllipseFill(10, middle, 5, 5);

  DrawSetTextCol(colorText, colorTransparent);
  {
    std::lock_guard lock(textLock_);
    DrawText(text_, 20, middle - 7, cinema::textLeft);
  }
  std::lock_guard lengthLock(detailLengthLock_);
  std::lock_guard detailLock(detailLock_);
  DrawText(detail_, GetWidth() - detailLength_, middle - 7, cinema::textRight);
}

bool ZvStatusUserArea::InputEvent(const cinema::BaseContainer& msg) {
  const auto device = msg.find(cinema::inputDevice);
  const auto channel = msg.find(cinema::inputChannel);
  const bool leftClick = device != msg.end() && device->second.GetInt32() == cinema::deviceMouse &&
                         channel != msg.end() && channel->second.GetInt32() == 1;
  if (leftClick) return true;
  return GeUserArea::InputEvent(msg);
}

// ---- BigTextUserArea ----

BigTextUserArea::BigTextUserArea() : clipMap_(std::make_unique<cinema::GeClipMap>()) {}

BigTextUserArea::~BigTextUserArea() = default;

void BigTextUserArea::setText(const cinema::String& text, double fontSize) {
  assert(cinema::GeIsMainThread() && "the big text's image is drawn on the main thread");
  {
    std::lock_guard lock(textLock_);
    text_ = text;
  }
  if (!measure(text, fontSize)) return;
  if (std::unique_ptr<cinema::GeClipMap> image = render(text, fontSize)) clipMap_ = std::move(image);
}

cinema::String BigTextUserArea::text() const {
  std::lock_guard lock(textLock_);
  return text_;
}

// Stores the text's pixel size at `fontSize`, each side cut at the image's cap; false when it
// cannot be measured (the size then stays as it was).
bool BigTextUserArea::measure(const cinema::String& text, double fontSize) {
  if (!std::isfinite(fontSize) || fontSize <= 0) return false;
  cinema::GeClipMap scratch;
  if (!scratch.Init(1, 1, 32)) return false;
  scratch.BeginDraw();
  scratch.SetFont(std::min(fontSize, double{maxImageHeight}));
  const int32_t width = std::clamp(scratch.GetTextWidth(text), 0, maxImageWidth);
  const int32_t height = std::clamp(scratch.GetTextHeight(), 0, maxImageHeight);
  scratch.EndDraw();
  {
    std::lock_guard lock(widthLock_);
    textWidth_ = width;
  }
  std::lock_guard lock(heightLock_);
  textHeight_ = height;
  return true;
}

// A new image of the measured size with the text in white on transparent; an empty one for an
// empty size; null when the host refuses the image.
std::unique_ptr<cinema::GeClipMap> BigTextUserArea::render(const cinema::String& text, double fontSize) const {
  int32_t width = 0;
  int32_t height = 0;
  {
    std::lock_guard lock(widthLock_);
    width = textWidth_;
  }
  {
    std::lock_guard lock(heightLock_);
    height = textHeight_;
  }
  auto image = std::make_unique<cinema::GeClipMap>();
  if (width == 0 || height == 0) return image;  // nothing to show; the old text is gone
  if (!image->Init(width, height, 32)) return nullptr;
  image->BeginDraw();
  image->SetColor(0, 0, 0, 0);
  image->FillRect(0, 0, width - 1, height - 1);
  image->SetColor(255, 255, 255, 255);
  image->SetFont(std::min(fontSize, double{maxImageHeight}));
  image->TextAt(0, 0, text);
  image->EndDraw();
  return image;
}

bool BigTextUserArea::GetMinSize(int32_t& width, int32_t& height) {
  {
    std::lock_guard lock(widthLock_);
    width = textWidth_;
  }
  std::lock_guard lock(heightLock_);
  height = textHeight_;
  return true;
}

void BigTextUserArea::DrawMsg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const cinema::BaseContainer&) {
  OffScreenOn();
  OffScreenBackground();
  SetClippingRegion(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  // Only the part of the dirty rectangle the image covers is copied, at its own place.
  const int32_t right = std::min(x2, clipMap_->GetBw() - 1);
  const int32_t bottom = std::min(y2, clipMap_->GetBh() - 1);
  if (right < x1 || bottom < y1) return;
  const int32_t w = right - x1 + 1;
  const int32_t h = bottom - y1 + 1;
  DrawBitmap(clipMap_->GetBitmap(), x1, y1, w, h, x1, y1, w, h, blitFlags);
}

}  // namespace Zv
