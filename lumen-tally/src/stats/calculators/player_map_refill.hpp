#pragma once
// Rebuilding a per-player map every frame without allocating: the map's
// nodes are taken out and kept, then handed back to the entries of the new
// frame (keys are reassigned in place), so a steady set of players costs no
// heap allocation once the first frames have been seen.

#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"

namespace lumen_tally::calculators_detail {

template <class V>
class PlayerMapRefill {
 public:
  // Empties the map, keeping its nodes for put().
  void begin(PlayerMap<V>& map) {
    while (!map.empty()) spare_.push_back(map.extract(map.begin()));
  }

  // Sets the player's entry; a later put for the same player overwrites.
  void put(PlayerMap<V>& map, const trovine::PlayerId& player, const V& value) {
    if (auto it = map.find(player); it != map.end()) {
      it->second = value;
      return;
    }
    if (spare_.empty()) {
      map.emplace(player, value);
      return;
    }
    typename PlayerMap<V>::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key() = player;
    node.mapped() = value;
    map.insert(std::move(node));
  }

 private:
  std::vector<typename PlayerMap<V>::node_type> spare_;
};

}  // namespace lumen_tally::calculators_detail
