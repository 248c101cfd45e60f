/*
 * Renders small procedural patterns at (u, v) and keeps the state that goes with a render. A
 * caller prepares a shader, samples it with an initialised record and then releases it. Sampling
 * checks both preconditions by assertion, counts into the record and passes on to the virtual
 * colour function. The planned init failure is one atomic countdown shared by the whole process,
 * while prepare failures are set per shader.
 */
#include "host_shader.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

#include "base_document.h"

namespace cinema {

namespace {

// Inits left until the planned failure; 0 when none is planned.
std::atomic<int32_t> initsUntilFailure{0};

// Counts the plan down; true on the init it falls on.
bool plannedFailureNow() {
  int32_t left = initsUntilFailure.load();
  // A failed exchange reloads `left`, and a successful one leaves the value from before the
  // decrement. Exactly one caller therefore sees 1: with a plan of 3, successive calls take 3, 2
  // and 1, and the third fails.
  while (left > 0 && !initsUntilFailure.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

int32_t typeOf(ProceduralKind kind) {
  switch (kind) {
    case ProceduralKind::Checker: return shaderChecker;
    case ProceduralKind::GradientU: return shaderGradientU;
    case ProceduralKind::Solid: return shaderSolid;
    case ProceduralKind::Noise: return shaderNoise;
  }
  return shaderSolid;
}

Vec3 blend(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }

// The wrapped lattice index: i modulo cells, in 0..cells-1 for negative i too.
uint32_t wrap(int64_t i, int32_t cells) { return static_cast<uint32_t>(((i % cells) + cells) % cells); }

// Maps 0 to 0 and 1 to 1 with zero slope at both ends, so neighbouring noise cells join without a
// crease.
double smoothstep(double t) { return t * t * (3 - 2 * t); }

}  // namespace

GeData RenderRecord::setting(int32_t id) const {
  const auto found = settings_.find(id);
  return found == settings_.end() ? GeData() : found->second;
}

bool RenderRecord::init(const HostObject& camera) {
  if (plannedFailureNow()) return false;
  camera_ = &camera;
  return true;
}

void planRenderRecordFailure(int32_t nth) { initsUntilFailure.store(std::max(nth, 0)); }

bool HostShader::prepare(const BaseDocument& document) {
  ++prepares_;
  // Cleared before the failure check, so a failed call also drops an earlier preparation.
  preparedFor_ = nullptr;
  if (failPrepare_) return false;
  preparedFor_ = &document;
  preparedTime_ = document.time();
  return true;
}

Vec3 HostShader::sample(double u, double v, RenderRecord& record) const {
  assert(isPrepared() && record.isInitialised());
  // The record takes the only write here, which lets workers with separate records share one const
  // shader.
  ++record.samples_;
  return colorAt(u, v);
}

void HostShader::release() {
  ++releases_;
  preparedFor_ = nullptr;
}

Vec3 HostShader::colorAt(double, double) const { return {}; }

HostShader* linkedShader(const GeData& value) { return dynamic_cast<HostShader*>(value.GetLink().target); }

ProceduralShader::ProceduralShader(const ProceduralSettings& settings, String name)
    : HostShader(typeOf(settings.kind), std::move(name)), settings_(settings) {
  assert(settings.cells >= 1);
}

void ProceduralShader::setSettings(const ProceduralSettings& settings) {
  // The type id was derived from the kind at construction and stays fixed, so the kind must not
  // change. `cells` is a divisor in wrap(), hence at least 1.
  assert(settings.kind == settings_.kind && settings.cells >= 1);
  settings_ = settings;
  raiseDirty(dirtyData);
}

// The lattice point's value: its wrapped coordinates and the seed mixed into 32 bits (the
// finaliser of MurmurHash3), scaled to 0..1.
double ProceduralShader::latticeValue(uint32_t seed, int32_t cells, int64_t i, int64_t j) {
  uint32_t h = seed * 0x9e3779b1u ^ wrap(i, cells) * 0x85ebca77u ^ wrap(j, cells) * 0xc2b2ae3du;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h / 4294967295.0;
}

// With 4 cells and u = -0.1 the fraction is 0.9, so x = 3.6, i = 3 and s = smoothstep(0.6) =
// 0.648. The right-hand neighbour, index 4, wraps to 0, which makes the tiles meet.
double ProceduralShader::noiseAt(double u, double v) const {
  // The pattern tiles, so only the fraction matters; it keeps the lattice indices small.
  const double x = (u - std::floor(u)) * settings_.cells;
  const double y = (v - std::floor(v)) * settings_.cells;
  const double i = std::floor(x);
  const double j = std::floor(y);
  const double s = smoothstep(x - i);
  const double t = smoothstep(y - j);
  const auto value = [&](double di, double dj) {
    return latticeValue(settings_.seed, settings_.cells, static_cast<int64_t>(i + di), static_cast<int64_t>(j + dj));
  };
  const double top = value(0, 0) + (value(1, 0) - value(0, 0)) * s;
  const double bottom = value(0, 1) + (value(1, 1) - value(0, 1)) * s;
  return top + (bottom - top) * t;
}

Vec3 ProceduralShader::colorAt(double u, double v) const {
  switch (settings_.kind) {
    case ProceduralKind::Checker: {
      // fmod keeps the parity of sums too large for an integer.
      const double sum = std::floor(u * settings_.cells) + std::floor(v * settings_.cells);
      // Testing against 0 also suits negative sums, where fmod gives -1 for odd ones. With 2
      // cells, (0.6, 0.1) sums to 1 + 0 and gives b.
      return std::fmod(sum, 2.0) == 0 ? settings_.a : settings_.b;
    }
    case ProceduralKind::GradientU: return blend(settings_.a, settings_.b, std::clamp(u, 0.0, 1.0));
    case ProceduralKind::Solid: return settings_.a;
    case ProceduralKind::Noise: return blend(settings_.a, settings_.b, noiseAt(u, v));
  }
  return {};
}

// The placement is stored as container values alone; colorAt is not overridden, so sampling this
// node gives black.
UvTransform::UvTransform(const UvPlacement& placement) : HostShader(shaderUvTransform) {
  setContainerValue(uvAngle, GeData(placement.angle));
  setContainerValue(uvTilingU, GeData(placement.tilingU));
  setContainerValue(uvTilingV, GeData(placement.tilingV));
  setContainerValue(uvOffsetU, GeData(placement.offsetU));
  setContainerValue(uvOffsetV, GeData(placement.offsetV));
}

const UvTransform* asUvTransform(const HostNode* node) { return dynamic_cast<const UvTransform*>(node); }

}  // namespace cinema
