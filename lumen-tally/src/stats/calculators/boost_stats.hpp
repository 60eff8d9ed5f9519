#pragma once
// The copies of the boost statistics records (stats/records/
// boost_records.hpp) that the boost calculator keeps up to date.

#include "lumen_tally/stats/records/boost_records.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

// Makes `dst`, an earlier copy of `src`, equal to it: the label lists only
// grow, so lists of the same length hold the same label sets and only their
// values are copied.
void refresh_boost_stats_copy(BoostStats& dst, const BoostStats& src);
// The same for a copy whose labelled lists are known to be equal to the
// source's already: every other member.
void refresh_boost_stats_scalars(BoostStats& dst, const BoostStats& src) noexcept;

// A copy of the player's statistics, or a zeroed record when the player has
// none; never inserts.
BoostStats player_boost_stats_or_default(const BoostStatsTotals& stats, const trovine::PlayerId& player);

}  // namespace lumen_tally
