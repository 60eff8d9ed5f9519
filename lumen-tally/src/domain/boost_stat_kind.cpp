/*
 * Turns a boost statistic kind into its two spellings, a CamelCase name and a snake_case key, and
 * orders player tracks by them. The debug writer and the ordering both go through the CamelCase
 * name, so changing one of those strings changes debug text and possibly sort order too, while the
 * keys are independent.
 */
#include "domain/boost_stat_kind.hpp"

#include <string>

namespace lumen_tally {

std::string_view boost_stat_kind_name(BoostStatKind kind) {
  switch (kind) {
    case BoostStatKind::BoostAmount: return "BoostAmount";
    case BoostStatKind::BoostUsed: return "BoostUsed";
    case BoostStatKind::BoostUsedGrounded: return "BoostUsedGrounded";
    case BoostStatKind::BoostUsedAirborne: return "BoostUsedAirborne";
    case BoostStatKind::BoostUsedSupersonic: return "BoostUsedSupersonic";
    case BoostStatKind::BoostCollected: return "BoostCollected";
    case BoostStatKind::BoostStolen: return "BoostStolen";
    case BoostStatKind::BoostOverfill: return "BoostOverfill";
  }
  // Reached only for a value that matches no enumerator listed above; such a kind has an empty
  // name.
  return "";
}

bool boost_stat_kind_debug(BoostStatKind kind, trovine::TextSink& sink) { return sink.write(boost_stat_kind_name(kind)); }

std::string_view boost_stat_kind_key(BoostStatKind kind) {
  switch (kind) {
    case BoostStatKind::BoostAmount: return "boost_amount";
    case BoostStatKind::BoostUsed: return "boost_used";
    case BoostStatKind::BoostUsedGrounded: return "boost_used_grounded";
    case BoostStatKind::BoostUsedAirborne: return "boost_used_airborne";
    case BoostStatKind::BoostUsedSupersonic: return "boost_used_supersonic";
    case BoostStatKind::BoostCollected: return "boost_collected";
    case BoostStatKind::BoostStolen: return "boost_stolen";
    case BoostStatKind::BoostOverfill: return "boost_overfill";
  }
  return "";
}

bool boost_track_before(std::string_view player_debug_a, BoostStatKind kind_a, std::string_view player_debug_b,
                        BoostStatKind kind_b) {
  // std::string_view compares characters as unsigned bytes, a prefix first.
  const int by_player = player_debug_a.compare(player_debug_b);
  if (by_player != 0) return by_player < 0;
  // Kinds are ordered by name, not by enumerator value: BoostCollected comes before BoostUsed,
  // which as a prefix comes before BoostUsedAirborne. Equal player and kind give false both ways,
  // as a sort comparison requires.
  return boost_stat_kind_name(kind_a) < boost_stat_kind_name(kind_b);
}

}  // namespace lumen_tally
