// Step 10 of every frame: goals from the ball's explosion, the teams' scores,
// the scored-on byte and the players' goal counters (see goals.hpp).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/goals.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "processor/lookup_helpers.hpp"

namespace lumen_tally {

namespace {

using Signals = GoalSignalState;

struct Scores {
  std::int32_t team_zero = 0;
  std::int32_t team_one = 0;
};

// Signals waiting at once; real goals leave a handful, so more (a hostile
// file) are dropped rather than compared with each other every frame.
constexpr std::size_t kMaxWaitingSignals = 64;

template <class T, class... Args>
void push_bounded(std::vector<T>& list, Args&&... args) {
  if (list.size() < kMaxWaitingSignals) list.push_back(T{std::forward<Args>(args)...});
}

bool within_window(std::uint64_t a, std::uint64_t b) {
  return (a > b ? a - b : b - a) <= kGoalSignalWindowFrames;
}

// The player of a player-info actor, or of a car through its player-info actor.
std::optional<PlayerId> resolve_player(const FrameProcessor& p, ActorId actor) {
  if (const PlayerId* player = p.find_player_by_actor(actor)) return *player;
  auto car = p.car_to_player.find(actor);
  if (car == p.car_to_player.end()) return std::nullopt;
  if (const PlayerId* player = p.find_player_by_actor(car->second)) return *player;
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
  const std::optional<ObjectId> goals = p.ids.match_goals;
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

std::optional<bool> scoring_team(const FrameProcessor& p, const std::optional<FrameTeamScores>& updates,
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

std::optional<Scores> current_scores(const FrameProcessor& p, const std::optional<FrameTeamScores>& updates,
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

Scores previous_scores(const FrameProcessor& p) {
  if (!p.goal_events.empty()) {
    const GoalEvent& last = p.goal_events.back();
    if (last.team_zero_score && last.team_one_score) return {*last.team_zero_score, *last.team_one_score};
  }
  return {};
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

// The team of a team actor, from the last character of its object's name
// ("Archetypes.Teams.Team0"), as for a player's team.
std::optional<bool> team_of_actor(const FrameProcessor& p, ActorId actor) {
  Result<const ActorState*> state = p.get_actor_state(actor);
  if (!state) return std::nullopt;
  const std::string* name = p.object_name((*state)->object_id);
  if (name == nullptr || name->empty()) return std::nullopt;
  if (name->back() == '0') return true;
  if (name->back() == '1') return false;
  return std::nullopt;
}

// Stores the value under the key and says whether it rose. One update that
// rises is one goal's signal whatever the amount (a basketball goal is worth
// two or three points). A value seen for the first time on an actor spawned
// in this frame is a starting value; on an older actor it rose from 0.
template <class Map, class Key>
bool store_and_rose(Map& last_seen, const Key& key, std::int32_t value, bool fresh_actor) {
  auto [entry, inserted] = last_seen.try_emplace(key, value);
  if (inserted) return !fresh_actor && value > 0;
  const bool rise = value > entry->second;
  entry->second = value;
  return rise;
}

// Stores a team's score and says whether it rose above everything known of
// that team's score: the last value of the same attribute seen for the team
// (on any of its actors) and the team's score after the last recorded goal.
// Keyframes and new team actors send the score again unchanged, and the game
// may replicate a team's score for the first time long after goals that the
// explosions already recorded. A first value on an actor spawned in this
// frame, with nothing seen before, is a starting value.
bool store_and_rose_score(std::optional<std::int32_t>& last_seen, std::int32_t value, std::int32_t recorded,
                          bool fresh_actor) {
  const bool known = last_seen.has_value();
  const std::int32_t floor = std::max(last_seen.value_or(0), recorded);
  last_seen = value;
  return (known || !fresh_actor) && value > floor;
}

// Takes one signal of a just-recorded goal from the recent ones, and marks the
// goal as having it.
void take_past_signals(Signals& s, Signals::Recent& goal) {
  for (Signals::Confirmation& c : s.confirmations) {
    if (c.used || c.team_0 != goal.team_0 || !within_window(c.frame, goal.frame)) continue;
    bool& has = c.score_rise ? goal.has_rise : goal.has_scored_on;
    if (has) continue;
    has = true;
    c.used = true;
  }
  if (goal.scorer && !goal.has_counter) {
    for (Signals::CounterRise& r : s.counter_rises) {
      if (r.used || !(r.player == *goal.scorer) || !within_window(r.frame, goal.frame)) continue;
      r.used = true;
      goal.has_counter = true;
      break;
    }
  }
}

// Gives a new signal to a recent goal of its team that lacks one of its kind.
bool give_to_recent_goal(Signals& s, bool team_0, std::uint64_t frame, bool score_rise) {
  for (Signals::Recent& goal : s.recent) {
    if (goal.team_0 != team_0 || !within_window(goal.frame, frame)) continue;
    bool& has = score_rise ? goal.has_rise : goal.has_scored_on;
    if (has) continue;
    has = true;
    return true;
  }
  return false;
}

// `recent` says which signals the goal already owns; it takes the others it
// finds within the window.
void record_goal(FrameProcessor& p, GoalEvent event, Signals::Recent recent, std::optional<AttributeValue> signal) {
  Signals& s = p.goal_signals;
  take_past_signals(s, recent);
  s.recent.push_back(std::move(recent));
  p.current_frame_goal_events.push_back(event);
  p.goal_events.push_back(std::move(event));
  if (signal) p.last_goal_signal = std::move(signal);
}

// The nearest unused goal-counter rise of the team around `frame`.
Signals::CounterRise* counter_rise_for(Signals& s, bool team_0, std::uint64_t frame) {
  Signals::CounterRise* best = nullptr;
  std::uint64_t best_distance = 0;
  for (Signals::CounterRise& r : s.counter_rises) {
    if (r.used || r.team_0 != team_0 || !within_window(r.frame, frame)) continue;
    const std::uint64_t distance = r.frame > frame ? r.frame - frame : frame - r.frame;
    if (best == nullptr || distance < best_distance) {
      best = &r;
      best_distance = distance;
    }
  }
  return best;
}

// 1. The signals of this frame: score rises, scored-on changes, goal-counter rises.
void observe_signals(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  Signals& s = p.goal_signals;
  const ObjectIds& ids = p.ids;
  const std::optional<ObjectId> game_score = ids.team_game_score;
  const std::optional<ObjectId> info_score = ids.team_info_score;
  const std::optional<ObjectId> scored_on = ids.scored_on_team;

  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    const ObjectId object = update.object_id;
    if (object == game_score || object == info_score) {
      const auto* value = update.attribute.get_if<trovine::attr::Int>();
      const std::optional<bool> team = team_of_actor(p, update.actor_id);
      if (value == nullptr || !team) continue;
      const Scores recorded = previous_scores(p);
      const bool rise = store_and_rose_score(s.score_seen[*team ? 0 : 1][object == game_score ? 0 : 1], value->value,
                                             *team ? recorded.team_zero : recorded.team_one,
                                             is_new_actor(frame, update.actor_id));
      s.team_scores[*team ? 0 : 1] = value->value;
      if (rise && !give_to_recent_goal(s, *team, frame_index, true)) {
        push_bounded(s.confirmations, true, *team, frame_index, frame.time, s.team_scores[0], s.team_scores[1], false);
      }
    } else if (scored_on && object == *scored_on) {
      const auto* value = update.attribute.get_if<trovine::attr::Byte>();
      if (value == nullptr) continue;
      const bool changed = s.scored_on != value->value;
      s.scored_on = value->value;
      if (!changed || value->value > 1) continue;
      const bool team_0 = value->value == 1;  // team 1 was scored on
      if (give_to_recent_goal(s, team_0, frame_index, false)) continue;
      push_bounded(s.confirmations, false, team_0, frame_index, frame.time, std::nullopt, std::nullopt, false);
    } else if (ids.match_goals && object == *ids.match_goals) {
      const auto* value = update.attribute.get_if<trovine::attr::Int>();
      if (value == nullptr) continue;
      const PlayerId* player = p.find_player_by_actor(update.actor_id);
      if (!player) continue;
      const bool rise = store_and_rose(s.goal_counters, *player, value->value, is_new_actor(frame, update.actor_id));
      Result<bool> team = p.get_player_is_team_0(*player);
      if (!team || !rise) continue;
      // A rise of a recent goal's own scorer belongs to that goal.
      bool taken = false;
      for (Signals::Recent& goal : s.recent) {
        if (goal.has_counter || !goal.scorer || !(*goal.scorer == *player) || !within_window(goal.frame, frame_index)) {
          continue;
        }
        goal.has_counter = taken = true;
        break;
      }
      if (!taken) push_bounded(s.counter_rises, *player, *team, frame_index, player_car_position(p, *player), false);
    }
  }
}

// Marks the frame of a repeated explosion as the last goal's, so that the
// signals within the window around it are used up by that goal.
void absorb_signals_of_repeat(FrameProcessor& p, std::uint64_t frame_index) {
  if (p.goal_events.empty()) return;
  Signals& s = p.goal_signals;
  Signals::Recent repeat{p.goal_events.back().scoring_team_is_team_0, frame_index, std::nullopt};
  repeat.has_counter = true;
  take_past_signals(s, repeat);
  s.recent.push_back(std::move(repeat));
}

// 2. The explosions of this frame: a goal at once when the explosion names a
// player of the scoring team, else a pending goal.
void take_explosions(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  const ObjectIds& ids = p.ids;
  if (!ids.explosion && !ids.explosion_extended) return;
  std::optional<std::optional<FrameTeamScores>> updates;  // computed on the first explosion only
  for (const trovine::UpdatedAttribute& update : frame.updated_actors) {
    const bool is_explosion =
        update.attribute.get_if<trovine::Explosion>() || update.attribute.get_if<trovine::ExtendedExplosion>();
    if (!is_explosion || (update.object_id != ids.explosion && update.object_id != ids.explosion_extended)) continue;
    // Kept as a goal signal, so taken as a value of its own.
    const AttributeValue value = update.attribute.value();
    if (!updates) updates = team_scores_in_frame(p, frame.updated_actors);

    const Scores previous = previous_scores(p);
    const std::optional<bool> team_0 = scoring_team(p, *updates, previous);
    const std::optional<Scores> current = current_scores(p, *updates, previous);

    if (p.last_goal_signal && *p.last_goal_signal == value) {
      // The last goal's explosion sent again: the score and scored-on
      // signals around it are that goal's too.
      absorb_signals_of_repeat(p, frame_index);
      continue;
    }
    std::optional<PlayerId> scorer;
    if (team_0) scorer = scorer_from_explosion(p, value, *team_0);
    if (!scorer) {
      // Confirmed or dropped by resolve_pending; the same payload waits once.
      std::vector<Signals::Pending>& pending = p.goal_signals.pending;
      const bool waiting = std::any_of(pending.begin(), pending.end(),
                                       [&](const Signals::Pending& w) { return w.signal == value; });
      if (!waiting) push_bounded(pending, value, team_0, frame_index, frame.time, std::nullopt);
      continue;
    }
    if (is_duplicate(p, value, current, *team_0, frame.time)) continue;

    Scores scores = previous;
    if (current) {
      scores = *current;
    } else if (*team_0) {
      scores.team_zero = plus_one(scores.team_zero);
    } else {
      scores.team_one = plus_one(scores.team_one);
    }
    std::optional<trovine::Vector3f> position = player_car_position(p, *scorer);
    Signals::Recent recent{*team_0, frame_index, scorer};
    record_goal(p, GoalEvent{std::move(scorer), position, scores.team_zero, scores.team_one, frame_index, frame.time,
                             *team_0},
                std::move(recent), value);
  }
}

// The scores of a goal decided from signals: those after the confirming score
// rise (a team whose score was never seen keeps the last goal's), else the
// teams' replicated scores, else the last goal's plus one.
Scores scores_for(const FrameProcessor& p, const Signals::Confirmation* rise, bool team_0) {
  const Scores previous = previous_scores(p);
  if (rise != nullptr && rise->score_rise) {
    // The team that has not scored yet may never have replicated its score.
    return {rise->team_zero_score.value_or(previous.team_zero), rise->team_one_score.value_or(previous.team_one)};
  }
  if (std::optional<Scores> current = current_scores(p, std::nullopt, previous)) return *current;
  Scores scores = previous;
  (team_0 ? scores.team_zero : scores.team_one) = plus_one(team_0 ? scores.team_zero : scores.team_one);
  return scores;
}

// 3. Pending explosions: confirmed by an unused score rise or scored-on change
// within the window; recorded once a scorer is known or the window has passed,
// dropped when the window passes unconfirmed.
void resolve_pending(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                     bool last_frame) {
  Signals& s = p.goal_signals;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.pending.size(); ++i) {
    Signals::Pending& w = s.pending[i];
    if (!w.confirmation) {
      // A score rise confirms before a scored-on change; the nearest first.
      std::optional<std::size_t> best;
      for (std::size_t c = 0; c < s.confirmations.size(); ++c) {
        const Signals::Confirmation& signal = s.confirmations[c];
        if (signal.used || !within_window(signal.frame, w.frame) || (w.team_0 && *w.team_0 != signal.team_0)) continue;
        if (!best || (signal.score_rise && !s.confirmations[*best].score_rise)) best = c;
      }
      if (best) {
        w.confirmation = best;
        s.confirmations[*best].used = true;
      }
    }
    const bool window_passed = last_frame || frame_index >= w.frame + kGoalSignalWindowFrames;
    if (!w.confirmation) {
      if (!window_passed) s.pending[kept++] = std::move(w);
      continue;  // unconfirmed when the window passes: not a goal
    }
    const Signals::Confirmation& confirmation = s.confirmations[*w.confirmation];
    const bool team_0 = w.team_0.value_or(confirmation.team_0);
    std::optional<PlayerId> scorer = scorer_from_explosion(p, w.signal, team_0);
    if (!scorer && w.frame == frame_index) scorer = scorer_from_counters(p, frame, team_0);
    std::optional<trovine::Vector3f> position;
    if (scorer) {
      position = player_car_position(p, *scorer);
    } else if (Signals::CounterRise* rise = counter_rise_for(s, team_0, w.frame)) {
      scorer = rise->player;
      position = rise->position;
    }
    if (!scorer && !window_passed) {
      s.pending[kept++] = std::move(w);
      continue;
    }
    const Scores scores = scores_for(p, &confirmation, team_0);
    // The signal itself was marked used at confirmation; the goal owns it.
    Signals::Recent recent{team_0, w.frame, scorer};
    (confirmation.score_rise ? recent.has_rise : recent.has_scored_on) = true;
    record_goal(p, GoalEvent{std::move(scorer), position, scores.team_zero, scores.team_one, w.frame, w.time, team_0},
                std::move(recent), std::move(w.signal));
  }
  s.pending.resize(kept);
}

// 4. Score rises that no explosion accounted for within the window: goals of
// their own.
void take_lone_score_rises(FrameProcessor& p, std::uint64_t frame_index, bool last_frame) {
  Signals& s = p.goal_signals;
  for (Signals::Confirmation& rise : s.confirmations) {
    if (rise.used || !rise.score_rise || (!last_frame && frame_index < rise.frame + kGoalSignalWindowFrames)) continue;
    rise.used = true;
    // A rise that carries the last goal's scores is that goal, replicated late.
    if (!p.goal_events.empty() && rise.team_zero_score && rise.team_one_score &&
        p.goal_events.back().team_zero_score == rise.team_zero_score &&
        p.goal_events.back().team_one_score == rise.team_one_score) {
      continue;
    }
    std::optional<PlayerId> scorer;
    std::optional<trovine::Vector3f> position;
    if (Signals::CounterRise* counter = counter_rise_for(s, rise.team_0, rise.frame)) {
      counter->used = true;
      scorer = counter->player;
      position = counter->position;
    }
    const Scores scores = scores_for(p, &rise, rise.team_0);
    Signals::Recent recent{rise.team_0, rise.frame, scorer};
    recent.has_rise = true;
    recent.has_counter = scorer.has_value();
    record_goal(p,
                GoalEvent{std::move(scorer), position, scores.team_zero, scores.team_one, rise.frame, rise.time,
                          rise.team_0},
                std::move(recent), std::nullopt);
  }
}

// Drops what lies behind the window (and pending goals keep their indices).
void forget_old_signals(Signals& s, std::uint64_t frame_index) {
  auto old = [frame_index](std::uint64_t frame) { return frame + 2 * kGoalSignalWindowFrames < frame_index; };
  std::erase_if(s.recent, [&](const Signals::Recent& r) { return old(r.frame); });
  std::erase_if(s.counter_rises, [&](const Signals::CounterRise& r) { return old(r.frame); });
  if (s.pending.empty()) {
    std::erase_if(s.confirmations,
                  [&](const Signals::Confirmation& c) { return (c.used || !c.score_rise) && old(c.frame); });
  }
}

// 5. At the last frame: the goals of the header's "Goals" list that no recorded
// goal matches.

// Entries of the header's lists looked at; a real match has a few dozen goals.
constexpr std::size_t kMaxHeaderEntries = 256;

struct HeaderGoal {
  bool team_0 = false;
  std::uint64_t frame = 0;
  std::string_view player_name;
};

std::vector<HeaderGoal> header_goals(const trovine::PropertyList& properties) {
  std::vector<HeaderGoal> out;
  const std::vector<trovine::PropertyList>* list = trovine::property_array(properties, "Goals");
  if (list == nullptr) return out;
  for (std::size_t i = 0; i < list->size() && i < kMaxHeaderEntries; ++i) {
    const trovine::PropertyList& entry = (*list)[i];
    const std::optional<std::int32_t> team = trovine::property_int(entry, "PlayerTeam");
    const std::optional<std::int32_t> frame = trovine::property_int(entry, "frame");
    if (!team || (*team != 0 && *team != 1) || !frame || *frame < 0) continue;
    out.push_back(HeaderGoal{*team == 0, static_cast<std::uint64_t>(*frame),
                             trovine::property_text(entry, "PlayerName").value_or(std::string_view())});
  }
  return out;
}

const std::vector<trovine::PropertyList>& header_player_stats(const FrameProcessor& p) {
  static const std::vector<trovine::PropertyList> kNone;
  const std::vector<trovine::PropertyList>* list = trovine::property_array(p.replay->properties, "PlayerStats");
  return list != nullptr ? *list : kNone;
}

// The player's own "PlayerStats" entry, matched by platform id (an Epic
// player by the replicated name).
std::optional<PlayerStatsMap> own_stats_entry(const PlayerId& player,
                                              const std::vector<trovine::PropertyList>& player_stats,
                                              const Result<std::string>& replicated_name) {
  return match_player_stats(player, replicated_name ? std::string_view(*replicated_name) : std::string_view(),
                            player_stats);
}

// The "Name" of the player's own "PlayerStats" entry, else the replicated name.
std::optional<std::string> header_name_of(const FrameProcessor& p, const PlayerId& player,
                                          const std::vector<trovine::PropertyList>& player_stats) {
  Result<std::string> replicated = p.get_player_name(player);
  if (std::optional<PlayerStatsMap> entry = own_stats_entry(player, player_stats, replicated)) {
    auto found = entry->find("Name");
    if (found != entry->end()) {
      if (const auto* text = std::get_if<trovine::prop::Str>(&found->second.variant())) return text->value;
    }
  }
  if (replicated) return std::move(*replicated);
  return std::nullopt;
}

// The player of the team whose header name is `name`.
std::optional<PlayerId> header_player(const FrameProcessor& p, bool team_0, std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::vector<trovine::PropertyList>& player_stats = header_player_stats(p);
  for (const PlayerId& player : team_0 ? p.team_zero_players : p.team_one_players) {
    if (header_name_of(p, player, player_stats) == name) return player;
  }
  return std::nullopt;
}

// The recorded goal of the team nearest the header's frame within the window,
// among those no header goal took yet.
std::optional<std::size_t> matching_goal(const std::vector<GoalEvent>& goals, const std::vector<bool>& taken,
                                         const HeaderGoal& goal) {
  std::optional<std::size_t> best;
  std::uint64_t best_distance = 0;
  for (std::size_t i = 0; i < goals.size(); ++i) {
    if (taken[i] || goals[i].scoring_team_is_team_0 != goal.team_0) continue;
    const std::uint64_t distance = goals[i].frame > goal.frame ? goals[i].frame - goal.frame : goal.frame - goals[i].frame;
    if (distance > kHeaderGoalWindowFrames || (best && distance >= best_distance)) continue;
    best = i;
    best_distance = distance;
  }
  return best;
}

// An Int of the player's own "PlayerStats" entry; 0 when missing.
std::int32_t header_stat_of(const FrameProcessor& p, const PlayerId& player,
                            const std::vector<trovine::PropertyList>& player_stats, std::string_view key) {
  std::optional<PlayerStatsMap> entry = own_stats_entry(player, player_stats, p.get_player_name(player));
  if (!entry) return 0;
  auto found = entry->find(key);
  if (found == entry->end()) return 0;
  const auto* value = std::get_if<trovine::prop::Int>(&found->second.variant());
  return value != nullptr ? value->value : 0;
}

void add_header_goal(FrameProcessor& p, bool team_0, std::uint64_t frame, float time, std::optional<PlayerId> scorer) {
  std::optional<trovine::Vector3f> position;
  if (scorer) position = player_car_position(p, *scorer);
  Scores scores = previous_scores(p);
  (team_0 ? scores.team_zero : scores.team_one) = plus_one(team_0 ? scores.team_zero : scores.team_one);
  GoalEvent event{std::move(scorer), position, scores.team_zero, scores.team_one, frame, time, team_0};
  event.from_header = true;
  p.current_frame_goal_events.push_back(event);
  p.goal_events.push_back(std::move(event));
}

// A header without a "Goals" list (some old replays) tells of the goal the
// recording ends on only by its score: a team whose score exceeds what the
// stream knows of it (its last replicated score, else the goals recorded for
// it) gets the difference at the last frame, scored by the player of the
// team whose header goals exceed the goals recorded for him. A recording
// that starts during a match replicates the scores of its start, so these
// count.
void take_header_score_goals(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  const std::vector<trovine::PropertyList>& player_stats = header_player_stats(p);
  for (int team = 0; team < 2; ++team) {
    const bool team_0 = team == 0;
    const std::int32_t header = trovine::property_int(p.replay->properties, team_0 ? "Team0Score" : "Team1Score").value_or(0);
    std::optional<std::int64_t> known;
    for (const std::optional<std::int32_t>& seen : p.goal_signals.score_seen[team]) {
      if (seen && (!known || *seen > *known)) known = *seen;
    }
    if (!known) {
      known = std::count_if(p.goal_events.begin(), p.goal_events.end(),
                            [&](const GoalEvent& g) { return g.scoring_team_is_team_0 == team_0; });
    }
    // 64 bits: both values come from the file.
    for (std::int64_t missing = std::int64_t{header} - *known;
         missing > 0 && missing <= static_cast<std::int64_t>(kMaxHeaderEntries); --missing) {
      std::optional<PlayerId> scorer;
      for (const PlayerId& player : team_0 ? p.team_zero_players : p.team_one_players) {
        const auto scored = std::count_if(p.goal_events.begin(), p.goal_events.end(),
                                          [&](const GoalEvent& g) { return g.scorer && *g.scorer == player; });
        if (header_stat_of(p, player, player_stats, "Goals") > scored) {
          scorer = player;
          break;
        }
      }
      add_header_goal(p, team_0, frame_index, frame.time, std::move(scorer));
    }
  }
}

void take_header_goals(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index) {
  if (trovine::property_array(p.replay->properties, "Goals") == nullptr) {
    take_header_score_goals(p, frame, frame_index);
    return;
  }
  const std::vector<HeaderGoal> goals = header_goals(p.replay->properties);
  std::vector<bool> taken(p.goal_events.size(), false);
  std::vector<const HeaderGoal*> missing;
  for (const HeaderGoal& goal : goals) {
    if (std::optional<std::size_t> match = matching_goal(p.goal_events, taken, goal)) {
      taken[*match] = true;
    } else {
      missing.push_back(&goal);
    }
  }
  const trovine::FrameVector<trovine::ReplayFrame>& frames = p.replay->network_frames->frames;
  for (const HeaderGoal* goal : missing) {
    // A goal one past the last frame happened as the recording ended.
    const float time = goal->frame < frames.size() ? frames[static_cast<std::size_t>(goal->frame)].time : frame.time;
    add_header_goal(p, goal->team_0, goal->frame, time, header_player(p, goal->team_0, goal->player_name));
  }
}

}  // namespace

std::optional<trovine::Vector3f> player_car_position(const FrameProcessor& p, const PlayerId& player) {
  Result<ActorId> car = p.get_car_actor_id(player);
  if (!car) return std::nullopt;
  Result<RigidBodySample> body = p.get_actor_rigid_body(*car);
  if (!body) return std::nullopt;
  return p.normalize_rigid_body(*body->body).location;
}

Status update_goals(FrameProcessor& p, const trovine::ReplayFrame& frame, std::uint64_t frame_index,
                    std::optional<std::uint8_t> update_marks) {
  p.current_frame_goal_events.clear();
  // The replay's last frame decides whatever still waits for its window.
  const bool last_frame = is_last_frame(p, frame_index);
  // Both walks act only on updates of signal attributes, which most frames have none of.
  if (p.attribute_marks.any_marked(update_marks, frame.updated_actors, kMarkGoalSignals)) {
    observe_signals(p, frame, frame_index);
    take_explosions(p, frame, frame_index);
  }
  resolve_pending(p, frame, frame_index, last_frame);
  take_lone_score_rises(p, frame_index, last_frame);
  if (last_frame) take_header_goals(p, frame, frame_index);
  forget_old_signals(p.goal_signals, frame_index);
  return {};
}

void take_header_assists(FrameProcessor& p) {
  const std::vector<trovine::PropertyList>& player_stats = header_player_stats(p);
  if (player_stats.empty()) return;
  // Per team, its players with the assists the header knows beyond the
  // counter the stream replicated last.
  std::vector<std::pair<PlayerId, std::int64_t>> unseen[2];
  for (int team = 0; team < 2; ++team) {
    for (const PlayerId& player : team == 0 ? p.team_zero_players : p.team_one_players) {
      std::int32_t seen = 0;
      auto counters = p.player_stat_counters.find(player);
      if (counters != p.player_stat_counters.end()) {
        seen = counters->second.values[static_cast<std::size_t>(PlayerStatKind::Assist)].value_or(0);
      }
      // 64 bits: both values come from the file.
      const std::int64_t extra = std::int64_t{header_stat_of(p, player, player_stats, "Assists")} - seen;
      if (extra > 0) unseen[team].emplace_back(player, extra);
    }
  }
  for (const GoalEvent& goal : p.goal_events) {
    if (!goal.from_header) continue;
    for (auto& [player, extra] : unseen[goal.scoring_team_is_team_0 ? 0 : 1]) {
      if (extra == 0 || (goal.scorer && *goal.scorer == player)) continue;
      --extra;
      PlayerStatEvent event{std::nullopt, player,    player_car_position(p, player), goal.frame,
                            goal.time,    goal.scoring_team_is_team_0, PlayerStatKind::Assist};
      p.current_frame_player_stat_events.push_back(event);
      p.player_stat_events.push_back(std::move(event));
      break;
    }
  }
}

}  // namespace lumen_tally
