/*
 * Stores a curve as a transform followed by a list of pooled splines, and writes, reads, copies
 * and checksums that list. Each spline handles its own three arrays and mode byte, while the curve
 * handles the count and the order. Arrays may borrow memory from a stream buffer or another curve
 * until `detachArrays` gives them their own.
 */
#include "entities/curve.h"

#include "entities/entity_io.h"
#include "memory/object_pool.h"
#include "wire/serialization.h"

#include <stdexcept>

namespace ms {

// --- Splines -----------------------------------------------------------------------------------

std::shared_ptr<CurveSpline> CurveSpline::create() { return acquire<CurveSpline>(); }

void CurveSpline::clear() {
  detail::emptyArray(positions1);
  detail::emptyArray(positions2);
  detail::emptyArray(positions3);
}

void CurveSpline::detachArrays() {
  positions1.makeOwned();
  positions2.makeOwned();
  positions3.makeOwned();
}

void CurveSpline::write(std::ostream& out) const {
  writeArray(out, positions1);
  writeArray(out, positions2);
  writeArray(out, positions3);
  const std::uint8_t padded[4] = {splineMode, 0, 0, 0};
  mu::writeExact(out, padded, sizeof padded);
}

void CurveSpline::read(std::istream& in) {
  readArray(in, positions1);
  readArray(in, positions2);
  readArray(in, positions3);
  std::uint8_t padded[4];
  mu::readExact(in, padded, sizeof padded);  // the 3 bytes after the mode are ignored
  splineMode = padded[0];
}

// Three empty arrays and the mode: 16 bytes at least per spline.
void readSplines(std::istream& in, std::vector<std::shared_ptr<CurveSpline>>& splines) {
  // Replacing the pointer, rather than reading into the spline already in the slot, leaves that
  // spline intact for anyone else still holding it.
  detail::readRecords(in, splines, 16, [](std::istream& s, std::shared_ptr<CurveSpline>& slot) {
    slot = CurveSpline::create();
    slot->read(s);
  });
}

// --- Curve -------------------------------------------------------------------------------------

Curve::~Curve() = default;

std::shared_ptr<Curve> Curve::create() { return acquire<Curve>(); }

EntityType Curve::getType() const { return EntityType::Curve; }
bool Curve::isGeometry() const { return true; }

void Curve::serialize(std::ostream& out) const {
  Transform::serialize(out);
  // The whole list is checked before the count goes out, so a null slot never leaves a count with
  // only some of its splines behind it. The transform part has already been written by then.
  for (const auto& spline : splines) {
    if (!spline) throw std::invalid_argument("[SceneSync] empty spline in a curve");
  }
  write(out, mu::wireCount(splines.size()));
  for (const auto& spline : splines) spline->write(out);
}

void Curve::deserialize(std::istream& in) {
  Transform::deserialize(in);
  readSplines(in, splines);
}

void Curve::detachArrays() {
  Transform::detachArrays();
  for (auto& spline : splines) spline->detachArrays();
}

void Curve::clear() {
  Transform::clear();
  // Drops the pointers only; a spline returns to its pool once its last owner lets go.
  splines.clear();
}

std::uint64_t Curve::sampleChecksum() const {
  std::uint64_t sum = 0;
  for (const auto& s : splines) {
    // Samples just the tail of each array: two float3 positions take 24 bytes, so bytes 16 to 23,
    // the last y and z, are added. An empty array adds 0.
    sum += s->splineMode + detail::last8(s->positions1) + detail::last8(s->positions2) +
           detail::last8(s->positions3);
  }
  return sum;
}

std::uint64_t Curve::geometryChecksum() const {
  std::uint64_t sum = 0;
  for (const auto& s : splines) {
    // Hashes every byte of the three arrays, so unlike `sampleChecksum` it also reacts to changes
    // before the tail.
    sum += detail::hashOf(s->positions1) + detail::hashOf(s->positions2) +
           detail::hashOf(s->positions3) + s->splineMode;
  }
  return sum;
}

EntityPtr Curve::clone(bool detach) const {
  auto copy = Curve::create();
  copy->copyTransformFields(*this);
  copy->splines.reserve(splines.size());
  for (const auto& source : splines) {
    auto spline = CurveSpline::create();
    spline->positions1.share(source->positions1);
    spline->positions2.share(source->positions2);
    spline->positions3.share(source->positions3);
    spline->splineMode = source->splineMode;
    // Must follow the `share` calls, since it turns those views into owned storage. Without it the
    // copy's arrays still rely on the source's memory.
    if (detach) spline->detachArrays();
    copy->splines.push_back(std::move(spline));
  }
  return copy;
}

}  // namespace ms
