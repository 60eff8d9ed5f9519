#pragma once
// The player-id comparison of the per-player caches, each of which confirms
// a remembered entry by one comparison per listed player and frame.

#include <variant>

#include "trovine/player_id.hpp"

namespace lumen_tally::calculators_detail {

// a == b, with the number-only kinds compared without a visit of the variant.
// A split-screen guest shares its host's platform id, so the index counts.
inline bool same_player_id(const trovine::PlayerId& a, const trovine::PlayerId& b) noexcept {
  if (a.index() != b.index() || a.split_screen_index != b.split_screen_index) return false;
  const trovine::PlayerIdVariant& va = a.variant();
  const trovine::PlayerIdVariant& vb = b.variant();
  switch (a.kind()) {
    case trovine::PlayerId::Kind::Steam:
      return std::get_if<trovine::pid::Steam>(&va)->id == std::get_if<trovine::pid::Steam>(&vb)->id;
    case trovine::PlayerId::Kind::Xbox:
      return std::get_if<trovine::pid::Xbox>(&va)->id == std::get_if<trovine::pid::Xbox>(&vb)->id;
    case trovine::PlayerId::Kind::QQ:
      return std::get_if<trovine::pid::QQ>(&va)->id == std::get_if<trovine::pid::QQ>(&vb)->id;
    case trovine::PlayerId::Kind::SplitScreen:
      return std::get_if<trovine::pid::SplitScreen>(&va)->id == std::get_if<trovine::pid::SplitScreen>(&vb)->id;
    case trovine::PlayerId::Kind::Epic:
      return std::get_if<trovine::pid::Epic>(&va)->id == std::get_if<trovine::pid::Epic>(&vb)->id;
    default:
      return a == b;
  }
}

}  // namespace lumen_tally::calculators_detail
