#pragma once
// Kept apart from the car-mechanic helpers so that a calculator clearing its
// per-player maps does not take in their per-player caches.

namespace lumen_tally {

// map.clear(), skipped for an empty map: a clear wipes the whole bucket array
// even then, and every frame of a stoppage clears the same empty maps.
template <class Map>
void clear_unless_empty(Map& map) noexcept {
  if (!map.empty()) map.clear();
}

}  // namespace lumen_tally
