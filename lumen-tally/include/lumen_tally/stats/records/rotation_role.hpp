#pragma once
// A player's rotation role and play depth, as the rotation calculator sets
// them and the touch calculator copies them into every touch.

#include <cstdint>
#include <string_view>

namespace lumen_tally {

enum class RotationRole : std::uint8_t { Unknown = 0, FirstMan = 1, SecondMan = 2, ThirdMan = 3, Ambiguous = 4 };
// The records that hold a role start it value-initialised, without the
// enumeration in sight (module_records.hpp).
static_assert(RotationRole{} == RotationRole::Unknown);
enum class PlayDepth : std::uint8_t { Unknown = 0, BehindPlay = 1, LevelWithPlay = 2, AheadOfPlay = 3 };

// "unknown", "first_man", "second_man", "third_man", "ambiguous"; "unknown"
// for a value outside the enumeration.
std::string_view rotation_role_text(RotationRole role) noexcept;
// "unknown", "behind_play", "level_with_play", "ahead_of_play"; likewise.
std::string_view play_depth_text(PlayDepth depth) noexcept;

}  // namespace lumen_tally
