// Shaders: the nodes a material links from its channels, its reflectance layers and its
// parameters, and the host's way to render one (bake it) into pixels.
//
// A shader is a HostNode: a type id, parameters and a data container. The file shaders keep
// their image's file name (bitmap 5833 in parameter 1000, sampler 1036473 in parameter 11520,
// image texture 1029508 in container 1100, with container 1110 linking its UV transform). The
// procedural shaders render a pattern of their own (ProceduralShader); every other shader renders
// black. Materials own their shaders (HostMaterial::addShader); links point at them.
//
// Rendering, as the host does it: prepare(document) once, then sample(u, v, record) from any
// number of workers, each with its own initialised RenderRecord, then release(). Preparation can
// be made to fail (setFailPrepare), and so can a record's initialisation
// (planRenderRecordFailure), to reach the conversion's failure paths.
//
// Thread rules: as for the material that holds the shader, except that sample() may run on many
// workers at once between prepare() and release(), each passing a record no other worker uses.
#pragma once

#include <cstdint>
#include <map>

#include "host_node.h"
#include "host_time.h"
#include "host_vector.h"

namespace cinema {

class BaseDocument;
class HostObject;

// Shader type ids the conversion tells apart, and their file parameters.
inline constexpr int32_t shaderBitmap = 5833;
inline constexpr int32_t shaderImageTexture = 1029508;
inline constexpr int32_t shaderSampler = 1036473;
inline constexpr int32_t bitmapFile = 1000;          // parameter, Filename
inline constexpr int32_t samplerFile = 11520;        // parameter, Filename (may be empty)
inline constexpr int32_t imageTextureFile = 1100;    // container, Filename
inline constexpr int32_t imageTextureInvert = 1104;  // container, int used as bool
inline constexpr int32_t imageTextureKind = 1105;    // container, int: 0 copy, 1 alpha, 2 grey
inline constexpr int32_t imageTextureUv = 1110;      // container, link to a UV transform

// Ids of our own for the stand-in's procedural shaders and the UV transform: any id the
// conversion does not dispatch on is baked, so these only need to stay clear of the three above.
inline constexpr int32_t shaderChecker = 1900101;
inline constexpr int32_t shaderGradientU = 1900102;
inline constexpr int32_t shaderSolid = 1900103;
inline constexpr int32_t shaderNoise = 1900104;
inline constexpr int32_t shaderUvTransform = 1900110;

// Container ids of a UV transform (floats; the angle in radians).
inline constexpr int32_t uvAngle = 1268;
inline constexpr int32_t uvTilingU = 1269;
inline constexpr int32_t uvTilingV = 1270;
inline constexpr int32_t uvOffsetU = 1272;
inline constexpr int32_t uvOffsetV = 1273;

// Settings of a render record: the index of the worker that uses it, and the worker count.
inline constexpr int32_t renderWorkerIndex = 440000177;
inline constexpr int32_t renderWorkerCount = 440000176;

// What one worker renders with: a settings container and the camera it was initialised with.
// A caller makes one per worker index and hands each worker its own; sample() counts into it.
class RenderRecord {
 public:
  void setSetting(int32_t id, const GeData& value) { settings_[id] = value; }
  // The setting `id`, or the empty value.
  GeData setting(int32_t id) const;

  // Readies the record to render through `camera`; false (and not initialised) when a planned
  // failure falls on this call.
  bool init(const HostObject& camera);
  bool isInitialised() const { return camera_ != nullptr; }
  const HostObject* camera() const { return camera_; }

  // How many samples were taken with this record.
  int64_t sampleCount() const { return samples_; }

 private:
  friend class HostShader;
  std::map<int32_t, GeData> settings_;
  const HostObject* camera_ = nullptr;
  int64_t samples_ = 0;
};

// The `nth` RenderRecord::init from now fails (1: the next one); 0 cancels the plan. One plan
// at a time, process-wide.
void planRenderRecordFailure(int32_t nth);

class HostShader : public HostNode {
 public:
  explicit HostShader(int32_t type, String name = String()) : HostNode(type, std::move(name)) {}

  // Readies the shader to render `document` at its current time. False, and not prepared, when
  // the shader was set to fail. Preparing again replaces the earlier preparation.
  bool prepare(const BaseDocument& document);
  // The colour at (u, v), components nominally 0..1 (not clamped, no colour-space conversion).
  // Preconditions: prepared, and `record` initialised and used by this worker alone.
  Vec3 sample(double u, double v, RenderRecord& record) const;
  // Ends the preparation; harmless when there is none.
  void release();

  bool isPrepared() const { return preparedFor_ != nullptr; }
  const BaseDocument* preparedFor() const { return preparedFor_; }
  HostTime preparedTime() const { return preparedTime_; }
  // Calls of prepare() (failed ones too) and of release(), so tests can check they pair up.
  int32_t prepareCount() const { return prepares_; }
  int32_t releaseCount() const { return releases_; }

  void setFailPrepare(bool fail) { failPrepare_ = fail; }

 protected:
  // The shader's own colour at (u, v): black unless a subclass renders something.
  virtual Vec3 colorAt(double u, double v) const;

 private:
  const BaseDocument* preparedFor_ = nullptr;
  HostTime preparedTime_;
  int32_t prepares_ = 0;
  int32_t releases_ = 0;
  bool failPrepare_ = false;
};

// The shader a link value points to; null for no link record, a record pointing nowhere, or a
// record pointing to something other than a shader.
HostShader* linkedShader(const GeData& value);

// Patterns with content a test can work out by hand, over u, v in 0..1:
// - Checker: `cells` × `cells` squares, colour a where floor(u·cells) + floor(v·cells) is even,
//   else b.
// - GradientU: a + (b − a) · u, u clamped to 0..1.
// - Solid: a everywhere.
// - Noise: value noise: a random value in 0..1 at each point of a `cells` × `cells` lattice
//   (from `seed`, wrapping so the pattern tiles), blended between the four lattice points around
//   (u, v) with the weights of smoothstep(t) = 3t² − 2t³; the colour is a + (b − a) · value.
enum class ProceduralKind { Checker, GradientU, Solid, Noise };

struct ProceduralSettings {
  ProceduralKind kind = ProceduralKind::Solid;
  Vec3 a{0, 0, 0};
  Vec3 b{1, 1, 1};
  int32_t cells = 2;  // >= 1
  uint32_t seed = 0;
};

// A shader whose type id names its kind (shaderChecker ... shaderNoise).
class ProceduralShader : public HostShader {
 public:
  explicit ProceduralShader(const ProceduralSettings& settings, String name = String());

  const ProceduralSettings& settings() const { return settings_; }
  // Keeps the kind (and so the type id); raises dirtyData.
  void setSettings(const ProceduralSettings& settings);

  // The noise's lattice value at (i, j), wrapped into the lattice: in 0..1.
  static double latticeValue(uint32_t seed, int32_t cells, int64_t i, int64_t j);

 protected:
  Vec3 colorAt(double u, double v) const override;

 private:
  double noiseAt(double u, double v) const;

  ProceduralSettings settings_;
};

// Placement of an image texture's UV transform, in its container (uvAngle ... uvOffsetV).
struct UvPlacement {
  double angle = 0;  // radians
  double tilingU = 1, tilingV = 1;
  double offsetU = 0, offsetV = 0;
};

// The node an image texture links in container 1110 that the host hands over as a UV transform.
class UvTransform : public HostShader {
 public:
  explicit UvTransform(const UvPlacement& placement);
};

// `node` as a UV transform; null when it is none (or null).
const UvTransform* asUvTransform(const HostNode* node);

}  // namespace cinema
