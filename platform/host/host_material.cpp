/*
 * Stores a material's shaders, channels, reflectance layers and branches, and raises dirtyData
 * when one of the first three is changed. Channels hold plain pointers to shaders in the owned
 * list, so a shader has to be added before it is put into a channel. Shaders and branch heads sit
 * behind unique_ptr, so growing their lists leaves earlier pointers good.
 */
#include "host_material.h"

#include <algorithm>
#include <cassert>

namespace cinema {

namespace {

// For the assertions.
[[maybe_unused]] bool ownedBy(const std::vector<std::unique_ptr<HostShader>>& shaders, const HostNode* node) {
  return std::any_of(shaders.begin(), shaders.end(), [node](const auto& shader) { return shader.get() == node; });
}

}  // namespace

HostShader* HostMaterial::addShader(std::unique_ptr<HostShader> shader) {
  assert(shader);
  shaders_.push_back(std::move(shader));
  raiseDirty(dirtyData);
  return shaders_.back().get();
}

HostShader* HostMaterial::linkShader(HostNode& node, int32_t id, std::unique_ptr<HostShader> shader) {
  assert(&node == this || ownedBy(shaders_, &node));
  HostShader* linked = addShader(std::move(shader));
  // Setting the link marks `node` as changed, besides the material that addShader marked.
  node.setParameter(id, GeData(LinkValue{linked}));
  return linked;
}

bool HostMaterial::channelState(int32_t channel) const {
  const auto found = channels_.find(channel);
  return found != channels_.end() && found->second.on;
}

HostShader* HostMaterial::channelShader(int32_t channel) const {
  const auto found = channels_.find(channel);
  return found == channels_.end() ? nullptr : found->second.shader;
}

void HostMaterial::setChannelState(int32_t channel, bool on) {
  assert(channel >= 0 && channel <= lastChannel);
  // The first use creates the channel without a shader; switching it off later keeps the shader it
  // holds.
  channels_[channel].on = on;
  raiseDirty(dirtyData);
}

void HostMaterial::setChannelShader(int32_t channel, HostShader* shader) {
  assert(channel >= 0 && channel <= lastChannel);
  assert(!shader || ownedBy(shaders_, shader));
  channels_[channel].shader = shader;
  raiseDirty(dirtyData);
}

const ReflectanceLayer* HostMaterial::reflectanceLayer(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= layers_.size()) return nullptr;
  return &layers_[static_cast<size_t>(index)];
}

ReflectanceLayer HostMaterial::addReflectanceLayer(int32_t id) {
  assert(id >= 0 && id <= maxLayerId);
  // Each id owns a block of 512 parameters: id 0 starts at 524288 and id 1 at 524800. Two layers
  // with one id would share their parameters.
  assert(std::none_of(layers_.begin(), layers_.end(), [id](const ReflectanceLayer& layer) { return layer.id == id; }));
  layers_.push_back({id});
  raiseDirty(dirtyData);
  return layers_.back();
}

uint32_t HostMaterial::dirtyCountWithShaders(uint32_t mask) const {
  uint32_t sum = dirtyCount(mask);
  // raiseDirty only counts up, so a change in one shader is not cancelled out by another in the
  // sum.
  for (const auto& shader : shaders_) sum += shader->dirtyCount(mask);
  return sum;
}

int32_t HostMaterial::branchInfo(BranchInfo* out, int32_t max) const {
  int32_t count = 0;
  for (const Branch& branch : branches_) {
    // Tested before writing, so a `max` of 0 or less leaves `out` untouched.
    if (count >= max) break;
    out[count++] = BranchInfo{branch.name, branch.head.get()};
  }
  return count;
}

ShaderGraphList* HostMaterial::addBranch(const String& name, bool withHead) {
  branches_.push_back({name, withHead ? std::make_unique<ShaderGraphList>() : nullptr});
  return branches_.back().head.get();
}

}  // namespace cinema
