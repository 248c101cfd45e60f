#include "ge_user_area.h"

#include "main_thread_queue.h"

namespace cinema {

void GeUserArea::Redraw(bool threaded) {
  (void)threaded;  // the host's hint for its own queue; headless, the thread decides
  ++redraws_;
  // Off the main thread the host only queues the redraw; an area without a size is not laid out
  // yet, and the host draws nothing there either.
  if (GeIsMainThread() && width_ > 0 && height_ > 0) draw();
}

void GeUserArea::setSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}

void GeUserArea::draw() {
  clearDrawCalls();
  DrawMsg(0, 0, width_ - 1, height_ - 1, BaseContainer());
  if (drawObserver_) drawObserver_(*this);
}

bool GeUserArea::injectMouse(int32_t channel, int32_t x, int32_t y) {
  const BaseContainer msg{{inputDevice, GeData(deviceMouse)},
                          {inputChannel, GeData(channel)},
                          {inputX, GeData(x)},
                          {inputY, GeData(y)}};
  return InputEvent(msg);
}

}  // namespace cinema
