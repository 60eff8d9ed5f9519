#pragma once
// The boost quantity that one accumulation track of the boost statistics
// follows, its two texts, and the order in which tracks are listed.

#include <cstdint>
#include <string_view>

#include "trovine/debug_text.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

enum class BoostStatKind : std::uint8_t {
  BoostAmount = 0,
  BoostUsed = 1,
  BoostUsedGrounded = 2,
  BoostUsedAirborne = 3,
  BoostUsedSupersonic = 4,
  BoostCollected = 5,
  BoostStolen = 6,
  BoostOverfill = 7,
};

inline constexpr BoostStatKind kAllBoostStatKinds[] = {
    BoostStatKind::BoostAmount,       BoostStatKind::BoostUsed,           BoostStatKind::BoostUsedGrounded,
    BoostStatKind::BoostUsedAirborne, BoostStatKind::BoostUsedSupersonic, BoostStatKind::BoostCollected,
    BoostStatKind::BoostStolen,       BoostStatKind::BoostOverfill,
};

// The member's name ("BoostAmount" ... "BoostOverfill").
std::string_view boost_stat_kind_name(BoostStatKind kind);

// Writes the debug text (the member's name alone); fails only when the sink does.
bool boost_stat_kind_debug(BoostStatKind kind, trovine::TextSink& sink);

// The key text written under "quantity" ("boost_amount" ... "boost_overfill").
std::string_view boost_stat_kind_key(BoostStatKind kind);

// Track order: by the bytes of the players' debug texts, then by the bytes of
// the kinds' debug texts (a prefix comes first), so one player's tracks stand
// BoostAmount, BoostCollected, BoostOverfill, BoostStolen, BoostUsed, ...
bool boost_track_before(std::string_view player_debug_a, BoostStatKind kind_a, std::string_view player_debug_b,
                        BoostStatKind kind_b);

// The same order from the player ids themselves.
bool boost_track_before(const trovine::PlayerId& player_a, BoostStatKind kind_a, const trovine::PlayerId& player_b,
                        BoostStatKind kind_b);

}  // namespace lumen_tally
