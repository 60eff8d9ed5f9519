#pragma once
// Pieces of a goal tag that several rules build alike: the tag record, the
// scorer and last-touch evidence, the performer, and the best-candidate order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <utility>

#include "stats/calculators/goal_tag.hpp"
#include "stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::goal_tag_detail {

inline GoalTagEvent new_tag(GoalTagKind kind, std::uint64_t goal_index) {
  GoalTagEvent event;
  event.goal_index = goal_index;
  event.tag.kind = kind;
  return event;
}

inline std::optional<GoalContextPosition> goal_position_of(const std::optional<trovine::Vector3f>& v) {
  if (!v) return std::nullopt;
  return GoalContextPosition{v->x, v->y, v->z};
}

// A y coordinate as the scoring team sees it: larger toward the goal it attacks.
inline float attacking_y(float y, const GoalContextEvent& goal) noexcept {
  return goal.scoring_team_is_team_0 ? y : -y;
}

// The moment the uncontested test runs up to: the scorer's last touch, else the goal.
inline std::pair<std::uint64_t, float> reference_moment(const GoalContextEvent& goal) noexcept {
  if (goal.scorer_last_touch) return {goal.scorer_last_touch->frame, goal.scorer_last_touch->time};
  return {goal.frame, goal.time};
}

// goal_context evidence naming the scorer at the goal's moment.
inline GoalTagEvidence scorer_evidence(const GoalContextEvent& goal, GoalTagEvidenceKind kind) {
  GoalTagEvidence evidence{kind, goal.time, goal.frame, goal.scorer, std::nullopt};
  if (goal.scorer) {
    for (const GoalPlayerSnapshot& snapshot : goal.players) {
      if (snapshot.player == *goal.scorer) {
        evidence.player_position = snapshot.position;
        break;
      }
    }
  }
  return evidence;
}

inline GoalTagEvidence last_touch_evidence(const ScorerLastTouch& touch) {
  return GoalTagEvidence{GoalTagEvidenceKind::ScorerLastTouch, touch.time, touch.frame, touch.player, std::nullopt};
}

// `scorer` when the goal's scorer made the play, else `teammate` (also
// without a scorer); `by_scorer` exactly when the scorer made it.
inline void set_performer(GoalTagMetadata& metadata, const GoalContextEvent& goal, const trovine::PlayerId& maker) {
  const bool by_scorer = goal.scorer && *goal.scorer == maker;
  metadata.performer = by_scorer ? GoalTagPerformer::Scorer : GoalTagPerformer::Teammate;
  if (by_scorer) metadata.modifiers.push_back(GoalTagModifier::ByScorer);
}

// Whether a candidate at (time, frame), met later in its list than the best
// so far at (best_time, best_frame), replaces it.
inline bool replaces_best(float time, std::uint64_t frame, float best_time, std::uint64_t best_frame) noexcept {
  const std::int32_t key = f32_total_order_key(time);
  const std::int32_t best_key = f32_total_order_key(best_time);
  return key > best_key || (key == best_key && frame >= best_frame);
}

// Whether key(items[i]) never decreases along the list (and is never NaN).
template <class Item, class Key>
bool in_key_order(std::span<const Item> items, Key&& key) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!(key(items[i - 1]) <= key(items[i]))) return false;
  }
  return items.size() != 1 || key(items[0]) == key(items[0]);
}

// The items with first <= frame <= last of a list in frame order.
template <class Item, class FrameOf>
std::span<const Item> frame_range(std::span<const Item> items, std::uint64_t first, std::uint64_t last,
                                  FrameOf&& frame_of) {
  const auto begin = std::partition_point(items.begin(), items.end(),
                                          [&](const Item& item) { return frame_of(item) < first; });
  const auto end = std::partition_point(begin, items.end(), [&](const Item& item) { return frame_of(item) <= last; });
  return {begin, end};
}

}  // namespace lumen_tally::goal_tag_detail
