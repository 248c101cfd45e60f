// What every element of a document has in common (objects, tags, materials): a type id, a
// name, a stable 64-bit GUID, parameters by id, an optional data container, data that plug-ins
// store under their application id, and dirty counts.
//
// Dirty counts: each change raises one dirty flag (a single bit) and bumps that flag's counter;
// `dirtyCount(mask)` is the sum of the counters of the flags in the mask, so raising any flag of a
// mask changes what the mask reads. The flags the stand-in raises by itself are listed below.
//
// Thread rules: as for the document that holds the node (see base_document.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "animation_track.h"
#include "ge_data.h"
#include "host_string.h"

namespace cinema {

// Dirty flags (one bit each).
inline constexpr uint32_t dirtyMatrix = 2;    // the node's matrix changed
inline constexpr uint32_t dirtyData = 4;      // parameters, tags or geometry changed
inline constexpr uint32_t dirtySelect = 8;    // selection state changed
inline constexpr uint32_t dirtyCache = 16;    // the generator's cache was rebuilt
inline constexpr uint32_t dirtyChildren = 64; // children were inserted or removed

class HostNode {
 public:
  // `guid` 0 draws a fresh one (unique within the process).
  explicit HostNode(int32_t type, String name = String(), uint64_t guid = 0);
  HostNode(const HostNode&) = delete;
  HostNode& operator=(const HostNode&) = delete;
  virtual ~HostNode() = default;

  int32_t type() const { return type_; }
  bool isOfType(int32_t type) const { return type_ == type; }

  String name() const { return name_; }
  void setName(const String& name);

  uint64_t guid() const { return guid_; }

  // Copies the parameter `id` into `out`; false (and `out` untouched) when the node has none.
  bool parameter(int32_t id, GeData& out) const;
  // The parameter `id`, or the empty value when the node has none.
  GeData parameter(int32_t id) const;
  void setParameter(int32_t id, const GeData& value);

  // The node's data container; absent unless something was put into it.
  const std::map<int32_t, GeData>* container() const { return container_ ? &*container_ : nullptr; }
  void setContainerValue(int32_t id, const GeData& value);

  // Bytes a plug-in keeps in the node under its application id; absent when there are none.
  std::optional<std::string> uniqueData(int32_t applicationId) const;
  void setUniqueData(int32_t applicationId, std::string bytes);

  // Animation tracks, in order.
  const std::vector<AnimationTrack>& tracks() const { return tracks_; }
  void addTrack(AnimationTrack track) { tracks_.push_back(std::move(track)); }

  uint32_t dirtyCount(uint32_t mask) const;
  // Raises every flag of `flags`.
  void raiseDirty(uint32_t flags);

 private:
  int32_t type_;
  String name_;
  uint64_t guid_;
  std::map<int32_t, GeData> parameters_;
  std::optional<std::map<int32_t, GeData>> container_;
  std::map<int32_t, std::string> uniqueData_;
  std::array<uint32_t, 32> dirtyCounts_{};
  std::vector<AnimationTrack> tracks_;
};

}  // namespace cinema
