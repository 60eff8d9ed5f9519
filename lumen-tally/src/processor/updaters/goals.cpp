// Step 10 of every frame: goals from the ball's explosion attribute.

#include <cmath>
#include <cstdlib>

#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/lookup_helpers.hpp"

namespace lumen_tally {

namespace {

struct Scores {
  std::int32_t team_zero = 0;
  std::int32_t team_one = 0;
  friend bool operator==(const Scores&, const Scores&) = default;
};

// The player of a player-info actor, or of a car through its player-info actor.
std::optional<PlayerId> resolve_player(const FrameProcessor& p, ActorId actor) {
  if (Result<PlayerId> player = p.find_player_id_by_actor(actor)) return std::move(*player);
  auto car = p.car_to_player.find(actor);
  if (car == p.car_to_player.end()) return std::nullopt;
  if (Result<PlayerId> player = p.find_player_id_by_actor(car->second)) return std::move(*player);
  return std::nullopt;
}

// The scorer among the explosion's actors: the first that resolves to a
// player of the scoring team.
std::optional<PlayerId> scorer_from_explosion(const FrameProcessor& p, const AttributeValue& value,
                                              bool scoring_team_is_team_0) {
  ActorId candidates[2];
  std::size_t count = 0;
  if (const auto* e = std::get_if<trovine::Explosion>(&value.variant())) {
    candidates[count++] = e->actor;
  } else if (const auto* x = std::get_if<trovine::ExtendedExplosion>(&value.variant())) {
    candidates[count++] = x->explosion.actor;
    candidates[count++] = x->secondary_actor;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<PlayerId> player = resolve_player(p, candidates[i]);
    if (!player) continue;
    Result<bool> team = p.get_player_is_team_0(*player);
    if (team && *team == scoring_team_is_team_0) return player;
  }
  return std::nullopt;
}

// The scorer among the frame's goal-counter updates of the scoring team: the
// largest counter value, the later update on equal values.
std::optional<PlayerId> scorer_from_counters(const FrameProcessor& p, const trovine::ReplayFrame& frame,
                                             bool scoring_team_is_team_0) {
  const std::optional<ObjectId> goals = p.event_objects.match_goals;
  if (!goals) return std::nullopt;
  std::optional<std::pair<PlayerId, std::int32_t>> best;
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    if (update.object_id != *goals) continue;
    auto candidate = scoring_player_update(p, scoring_team_is_team_0, update);
    if (!candidate) continue;
    if (!best || candidate->second >= best->second) best = std::move(candidate);
  }
  if (!best) return std::nullopt;
  return std::move(best->first);
}

// Whether `score` is `previous` + 1 (without overflow).
bool is_next(std::int32_t previous, std::int32_t score) {
  return static_cast<std::int64_t>(score) == static_cast<std::int64_t>(previous) + 1;
}

std::optional<bool> scoring_team(const FrameProcessor& p, const std::optional<TeamScores>& updates,
                                 const Scores& previous) {
  if (updates) {
    if (updates->team_zero && is_next(previous.team_zero, *updates->team_zero)) return true;
    if (updates->team_one && is_next(previous.team_one, *updates->team_one)) return false;
  }
  if (Result<std::uint8_t> scored_on = p.get_scored_on_team()) {
    if (*scored_on == 0) return false;  // team 0 was scored on
    if (*scored_on == 1) return true;
  }
  return std::nullopt;
}

// The goal the ball exploded in: team 0 attacks the goal at y > 0, team 1 the
// one at y < 0. Only the sign of the location is used, so its units do not
// matter. The game replicates the teams' scores and the scored-on byte in
// their own frames, which may come before or after the explosion; when
// neither names the scoring team in the explosion's frame, the explosion's
// own location still does.
std::optional<bool> scoring_team_from_location(const AttributeValue& value) {
  const trovine::Explosion* explosion = std::get_if<trovine::Explosion>(&value.variant());
  if (const auto* x = std::get_if<trovine::ExtendedExplosion>(&value.variant())) explosion = &x->explosion;
  if (explosion == nullptr || !std::isfinite(explosion->location.y) || explosion->location.y == 0.0f) {
    return std::nullopt;
  }
  return explosion->location.y > 0.0f;
}

std::optional<Scores> current_scores(const FrameProcessor& p, const std::optional<TeamScores>& updates,
                                     const Scores& previous) {
  if (updates) {
    Scores scores = previous;
    if (updates->team_zero) scores.team_zero = *updates->team_zero;
    if (updates->team_one) scores.team_one = *updates->team_one;
    return scores;
  }
  Result<std::int32_t> zero = p.get_team_score(true);
  if (!zero) return std::nullopt;
  Result<std::int32_t> one = p.get_team_score(false);
  if (!one) return std::nullopt;
  return Scores{*zero, *one};
}

bool is_duplicate(const FrameProcessor& p, const AttributeValue& signal, const std::optional<Scores>& current,
                  bool team_0, float time) {
  const std::vector<GoalEvent>& goals = p.goal_events;
  if (goals.empty()) return false;
  // The game sends the explosion of a goal again (with the very same payload)
  // while the teams' scores may change in between: the same payload as the
  // last recorded goal's is that goal, whatever the scores say.
  if (p.last_goal_signal && *p.last_goal_signal == signal) return true;
  const GoalEvent& last = goals.back();
  if (current && last.team_zero_score && last.team_one_score) {
    return current->team_zero == *last.team_zero_score && current->team_one == *last.team_one_score;
  }
  return last.scoring_team_is_team_0 == team_0 && std::fabs(time - last.time) <= kGoalRepeatWindowSeconds;
}

// Adds one with saturation, so a hostile score of INT32_MAX cannot overflow.
std::int32_t plus_one(std::int32_t v) { return v == INT32_MAX ? v : v + 1; }

}  // namespace

std::optional<trovine::Vector3f> player_car_position(const FrameProcessor& p, const PlayerId& player) {
  Result<ActorId> car = p.get_car_actor_id(player);
  if (!car) return std::nullopt;
  Result<RigidBodySample> body = p.get_actor_rigid_body(*car);
  if (!body) return std::nullopt;
  return p.normalize_rigid_body(*body->body).location;
}

Status update_goals(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  p.current_frame_goal_events.clear();
  const EventObjectIds& ids = event_object_ids(p);
  const std::optional<ObjectId> explosion = ids.explosion;
  const std::optional<ObjectId> explosion_extended = ids.explosion_extended;
  if (!explosion && !explosion_extended) return {};

  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    const AttributeValue& value = update.attribute;
    const bool is_explosion = std::holds_alternative<trovine::Explosion>(value.variant()) ||
                              std::holds_alternative<trovine::ExtendedExplosion>(value.variant());
    if (!is_explosion || (update.object_id != explosion && update.object_id != explosion_extended)) continue;

    Scores previous;
    if (!p.goal_events.empty()) {
      const GoalEvent& last = p.goal_events.back();
      if (last.team_zero_score && last.team_one_score) previous = {*last.team_zero_score, *last.team_one_score};
    }
    const std::optional<TeamScores> updates = team_scores_in_frame(p, frame.updated_actors);
    std::optional<bool> team_0 = scoring_team(p, updates, previous);
    if (!team_0) team_0 = scoring_team_from_location(value);
    const std::optional<Scores> current = current_scores(p, updates, previous);
    if (!team_0) continue;

    std::optional<PlayerId> scorer = scorer_from_explosion(p, value, *team_0);
    if (!scorer) scorer = scorer_from_counters(p, frame, *team_0);
    std::optional<trovine::Vector3f> position;
    if (scorer) position = player_car_position(p, *scorer);

    if (is_duplicate(p, value, current, *team_0, frame.time)) continue;

    Scores scores = previous;
    if (current) {
      scores = *current;
    } else if (*team_0) {
      scores.team_zero = plus_one(scores.team_zero);
    } else {
      scores.team_one = plus_one(scores.team_one);
    }

    GoalEvent event{std::move(scorer), position, scores.team_zero, scores.team_one, frame_index, frame.time, *team_0};
    p.current_frame_goal_events.push_back(event);
    p.goal_events.push_back(std::move(event));
    p.last_goal_signal = value;
  }
  return {};
}

}  // namespace lumen_tally
