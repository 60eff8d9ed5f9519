#pragma once
// Each car's height band at the frame (on the ground, low or high in the
// air), computed once by the "player_vertical_state" node so that every
// reader uses the same thresholds.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "stats/height_band.hpp"
#include "stats/state_ids/player_vertical_state.hpp"

namespace lumen_tally {

inline constexpr float kGroundHeightMax = 20.0f;
inline constexpr float kHighAirHeightMin = 735.525f;

// The band of a car height.
constexpr HeightBand height_band_of(float height) noexcept {
  if (height >= kHighAirHeightMin) return HeightBand::HighAir;
  if (height <= kGroundHeightMax) return HeightBand::Ground;
  return HeightBand::LowAir;
}

// The label text the statistics use: "ground", "low_air", "high_air". A value
// outside the enumeration gives "low_air", the band of an unknown height.
std::string_view height_band_label(HeightBand band) noexcept;

// The band of a stored code, or nothing for a code that names no band.
std::optional<HeightBand> height_band_from_code(std::uint8_t code) noexcept;

struct PlayerVertical {
  float height = 0;  // the car's location z, uu
  HeightBand height_band = HeightBand::Ground;
  friend bool operator==(const PlayerVertical&, const PlayerVertical&) = default;
};

struct PlayerVerticalState {
  // Only the players with a car body this frame; a missing entry means the
  // height is unknown, not Ground. Unordered.
  PlayerMap<PlayerVertical> players;
  // The same answers by slot (PlayerFrame::slot) of the frame's player
  // state: absent for a slot without a car body this frame. A reader of that
  // state takes them instead of a hashed lookup; a state made by hand may
  // leave them empty, and then only `players` answers.
  std::vector<std::optional<HeightBand>> bands_by_slot;
  // The bands by slot are bookkeeping, not content.
  friend bool operator==(const PlayerVerticalState& a, const PlayerVerticalState& b) { return a.players == b.players; }
};

}  // namespace lumen_tally
