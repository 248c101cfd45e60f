// `ms::EntityIds`: the id the sender gives each entity path, kept as long as the server may hold
// the path.
//
// Ids count from 1 in the order the paths are first seen (a new sender's first ids are 1, 2, 3,
// ...). The count wraps from 2^31 - 1 back to 1, so ids stay positive however long the host
// runs (a document whose thousands of instances are renamed on every sync uses up the count in a
// few tens of thousands of syncs), and the next id skips any id a held path still has: two paths
// the server holds never share an id. A forgotten path's id is free again once the count comes
// round to it.
//
// Threads: none of its own; its sender uses it on the batch's task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ms {

class EntityIds {
 public:
  // The path's id, giving a path not held the next free one.
  std::int32_t assign(const std::string& path);
  // Lets the path's id go (the server no longer holds the path); nothing when it is not held.
  void forget(std::string_view path);
  // The path's id, or 0 when none is held for it.
  std::int32_t find(std::string_view path) const;
  bool holds(std::string_view path) const { return find(path) != 0; }
  std::size_t size() const { return byPath_.size(); }
  // The last id handed out (0 for a new sender).
  std::int32_t lastId() const { return lastId_; }
  // Numbering goes on after `id`, in 0 .. 2^31 - 1; the held paths keep theirs. Tests use it to
  // reach the top of the count.
  void setLastId(std::int32_t id) { lastId_ = id; }

 private:
  std::int32_t nextFreeId() const;

  std::int32_t lastId_ = 0;
  std::map<std::string, std::int32_t, std::less<>> byPath_;
  std::unordered_set<std::int32_t> held_;  // the ids of byPath_
};

}  // namespace ms
