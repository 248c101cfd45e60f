// The data phase that moves a prepared scene bundle to the renderer. The sync engine calls it
// in the middle of its cycle; the raw channel implements it, tests record what it was given.
#pragma once

namespace Zv {

class ZvSync;

class BundleSender {
 public:
  virtual ~BundleSender() = default;
  // Sends the engine's bundle as it stands; `withPaths` adds the instance-paths tail. False when
  // the phase did not complete (a lost connection, a missing acknowledgement, no mapping).
  virtual bool sendData(const ZvSync& engine, bool withPaths) = 0;
};

}  // namespace Zv
