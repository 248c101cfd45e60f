// A material of the document: a node with a type id, a name and parameters, the shaders it
// owns, and for the standard material (5703) its channels and reflectance layers. The conversion
// keys materials by identity and keeps its own data in them (setUniqueData).
//
// Shaders: the material owns every shader it uses, however it is linked (a channel, a parameter,
// another shader's parameter or container); links are plain pointers into that list, valid as
// long as the material lives.
//
// Channels: a channel id (0 colour ... 13 normal) switched on or off, holding at most one shader.
// A channel never set is off and holds none.
//
// Reflectance layers: a list of layers, each with an id; a layer's parameters are the material's
// own, at ids counted from the layer's base, (id + 1024) · 512, so "base + 16" reads a parameter.
//
// Branches: named lists the material keeps beside its parameters (a Redshift material's shader
// graph lies in its branch "Node", shader_graph.h). A branch may have no list head.
//
// Node materials: a material of type 5703 may carry node graphs instead of channels; the host
// stand-in's NodeMaterial (node_space.h) is one, in builds with node materials.
//
// Preview: the small picture the host renders of a material for its material manager; a material
// has none unless one is set.
//
// Dirty counts: changing channels, layers or shaders raises the material's dirtyData; a change
// inside a shader raises the shader's. dirtyCountWithShaders sums both, for caches that must
// notice either.
//
// Thread rules: as for the document that holds the material (base_document.h).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host_node.h"
#include "host_shader.h"
#include "shader_graph.h"

namespace cinema {

class HostBitmap;

inline constexpr int32_t materialStandard = 5703;
inline constexpr int32_t materialCorona = 1032100;
inline constexpr int32_t materialCoronaAlt = 1035372;

// Channel ids of the standard material that the conversion reads.
inline constexpr int32_t channelColor = 0;
inline constexpr int32_t channelLuminance = 1;
inline constexpr int32_t channelTransparency = 2;
inline constexpr int32_t channelReflectance = 3;
inline constexpr int32_t channelBump = 6;
inline constexpr int32_t channelAlpha = 7;
inline constexpr int32_t channelNormal = 13;
inline constexpr int32_t lastChannel = 13;

// The id of a reflectance layer's first parameter: (1024 + id) · 512. Layer parameters lie at
// offsets 0 to 511 from it; ids up to maxLayerId keep every one within 32 bits.
inline constexpr int32_t maxLayerId = 65535;
inline constexpr int32_t layerParameterBase(int32_t layerId) { return (layerId + 1024) * 512; }

struct ReflectanceLayer {
  int32_t id = 0;
  int32_t base() const { return layerParameterBase(id); }
};

class HostMaterial : public HostNode {
 public:
  explicit HostMaterial(String name, int32_t type = materialStandard, uint64_t guid = 0)
      : HostNode(type, std::move(name), guid) {}

  // The host's comparison of two materials. The stand-in holds a material equal only to itself.
  bool compare(const HostMaterial& other) const { return this == &other; }

  // Shaders. addShader takes ownership and hands the shader back for linking; linkShader also
  // sets parameter `id` of `node` (this material or one of its shaders) to a link to it.
  HostShader* addShader(std::unique_ptr<HostShader> shader);
  HostShader* linkShader(HostNode& node, int32_t id, std::unique_ptr<HostShader> shader);
  const std::vector<std::unique_ptr<HostShader>>& shaders() const { return shaders_; }

  // Channels (0 to lastChannel).
  bool channelState(int32_t channel) const;
  // The channel's shader; null when it has none.
  HostShader* channelShader(int32_t channel) const;
  void setChannelState(int32_t channel, bool on);
  // Puts `shader` (owned by this material, or null) into the channel.
  void setChannelShader(int32_t channel, HostShader* shader);

  // Reflectance layers, in order. reflectanceLayer(index) is the host's layer look-up: null
  // when there is no layer at `index`. The pointer holds until a layer is added.
  const ReflectanceLayer* reflectanceLayer(int32_t index) const;
  const std::vector<ReflectanceLayer>& reflectanceLayers() const { return layers_; }
  // Appends a layer; `id` 0 to maxLayerId, unique within the material.
  ReflectanceLayer addReflectanceLayer(int32_t id);

  // dirtyCount(mask) of the material plus that of every shader it owns.
  uint32_t dirtyCountWithShaders(uint32_t mask) const;

  // Fills at most `max` entries of `out` with the branches in order; returns how many.
  int32_t branchInfo(BranchInfo* out, int32_t max) const;
  // Appends a branch named `name` and hands back its list head, or makes one without a head
  // (null) when `withHead` is false.
  ShaderGraphList* addBranch(const String& name, bool withHead = true);

  // Whether the material is a node material (the host's test, before asking for a graph).
  virtual bool isNodeMaterial() const { return false; }

  // The material's preview picture; null when it has none.
  const HostBitmap* previewBitmap() const { return preview_.get(); }
  void setPreviewBitmap(std::shared_ptr<const HostBitmap> preview) { preview_ = std::move(preview); }

 private:
  struct Channel {
    bool on = false;
    HostShader* shader = nullptr;
  };

  std::vector<std::unique_ptr<HostShader>> shaders_;
  std::map<int32_t, Channel> channels_;
  std::vector<ReflectanceLayer> layers_;
  struct Branch {
    String name;
    std::unique_ptr<ShaderGraphList> head;
  };
  std::vector<Branch> branches_;
  std::shared_ptr<const HostBitmap> preview_;
};

}  // namespace cinema
