#include "stats/nodes/module_stats.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "stats/calculators/core_scoreboard.hpp"
#include "stats/nodes/module_stats_states.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/nodes/mechanic_groups.hpp"
#include "stats/node_inputs.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "stats/output/beaten_to_ball_module.hpp"
#include "stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "stats/output/flick_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "stats/output/module_record_builders.hpp"
#include "stats/output/positioning_module.hpp"
#include "stats/output/reset_modules.hpp"
#include "stats/output/rotation_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "stats/output/whiff_module.hpp"

namespace lumen_tally {

namespace {

template <class Group, class Record, class Add>
void fold_all(Group& group, const std::vector<Record>& list, Add add) {
  group = Group{};
  for (const Record& record : list) add(group, record);
}

// The finished spans, then the one still open.
template <class Stats, class Calculator, class Add>
void fold_zone(Stats& stats, const Calculator& calculator, Add add) {
  stats = Stats{};
  for (const BallZoneSpan& span : calculator.events) add(stats, span);
  if (calculator.open_span) add(stats, *calculator.open_span);
}

// The zone of the ball at each frame asked, in rising order: that of the
// span opened last by then (the one a zone node gives as its latest at that
// frame), when it was active.
template <class Calculator>
class ZoneAtFrames {
 public:
  explicit ZoneAtFrames(const Calculator& calculator) : calculator_(calculator) {}

  std::optional<std::string_view> at(std::uint64_t frame) {
    const auto& finished = calculator_.events;
    while (next_ < finished.size() && finished[next_].frame <= frame) current_ = &finished[next_++];
    if (next_ == finished.size() && calculator_.open_span && calculator_.open_span->frame <= frame) {
      current_ = &*calculator_.open_span;
    }
    if (current_ == nullptr || !current_->active) return std::nullopt;
    return current_->zone;
  }

 private:
  const Calculator& calculator_;
  std::size_t next_ = 0;
  const BallZoneSpan* current_ = nullptr;
};

// Every live frame a sample labelled with the ball's zones, each credited to
// the possession span that covers it, in the order the spans closed.
PossessionStats fold_possession(const PossessionCalculator& possession, const BallThirdCalculator& third,
                                const BallHalfCalculator& half, const PlayLog& log, bool finished) {
  std::deque<PossessionSample> samples;
  ZoneAtFrames third_at(third);
  ZoneAtFrames half_at(half);
  for (const PlayLogEntry& entry : log.entries()) {
    if (!entry.live) continue;
    samples.push_back({third_at.at(entry.frame), half_at.at(entry.frame), entry.frame, entry.dt});
  }
  PossessionStats stats;
  for (const PossessionEvent& event : possession.events) {
    credit_possession_samples(stats, samples, event.end_frame, possession_team_label(event.possession_state));
  }
  if (finished) credit_possession_samples(stats, samples, std::numeric_limits<std::uint64_t>::max(), "neutral");
  return stats;
}

// The finished sessions, then the running one ended now, with the live time
// so far as the tracked time.
TerritorialPressureStats fold_pressure(const TerritorialPressureCalculator& calculator, float live_time) {
  TerritorialPressureStats stats;
  for (const TerritorialPressureSession& session : calculator.sessions) {
    territorial_pressure_group_add_session(stats, session);
  }
  stats.tracked_time = live_time;
  if (calculator.active_session && calculator.last_frame) {
    const ActivePressureSession& s = *calculator.active_session;
    territorial_pressure_group_add_session(
        stats, TerritorialPressureSession{s.start_time, s.start_frame, calculator.last_frame->time,
                                          calculator.last_frame->frame_number, s.team_is_team_0, s.duration,
                                          s.offensive_half_time, s.offensive_third_time, PressureEndReason::ReplayEnd});
  }
  return stats;
}

// The finished segments, then the open ones by start frame and player.
MovementGroup fold_movement(const MovementCalculator& calculator) {
  MovementGroup group;
  for (const MovementEvent& segment : calculator.events) movement_group_add_segment(group, segment);
  for (const MovementEvent& segment : calculator.sorted_open_segments()) movement_group_add_segment(group, segment);
  return group;
}

// ---- The counter groups

// A place in the play log; kNowhere for an event before its first frame.
using Place = std::ptrdiff_t;
constexpr Place kNowhere = -1;

enum class Gate { Always, Live, KickoffOpen };

bool gate_open(const PlayLogEntry& entry, Gate gate) noexcept {
  switch (gate) {
    case Gate::Always:
      return true;
    case Gate::Live:
      return entry.live;
    case Gate::KickoffOpen:
      return entry.kickoff_open;
  }
  return false;
}

constexpr auto kOwnFrame = [](const auto& event) { return event.frame; };
constexpr auto kReportedFrame = [](const auto& event) { return event.reported_frame; };

class CounterFolds {
 public:
  explicit CounterFolds(const PlayLog& log) : entries_(log.entries()), log_(log) {
    // The first place from each on whose gate is open.
    const std::size_t n = entries_.size();
    next_live_.assign(n + 1, kNowhere);
    next_kickoff_open_.assign(n + 1, kNowhere);
    for (std::size_t i = n; i-- > 0;) {
      next_live_[i] = entries_[i].live ? static_cast<Place>(i) : next_live_[i + 1];
      next_kickoff_open_[i] = entries_[i].kickoff_open ? static_cast<Place>(i) : next_kickoff_open_[i + 1];
    }
  }

  Place read() const noexcept { return static_cast<Place>(entries_.size()) - 1; }
  const PlayLogEntry& at(Place place) const noexcept { return entries_[static_cast<std::size_t>(place)]; }

  // The latest place whose gate was open, kNowhere when none was.
  Place latest_open(Gate gate) const noexcept {
    for (Place place = read(); place >= 0; --place) {
      if (gate_open(at(place), gate)) return place;
    }
    return kNowhere;
  }

  // The events counted so far, with the places they were counted at, in
  // list order. An event is reported at the frame `reported_frame` gives
  // (its own, or for a list reported late the frame its calculator reported
  // it at); it is counted at the first frame from there on whose gate is
  // open (it waits out a closed gate), and not yet while none has been.
  template <class Event, class ReportedFrame = decltype(kOwnFrame)>
  std::vector<std::pair<const Event*, Place>> passed(const std::vector<Event>& events, Gate gate,
                                                     ReportedFrame reported_frame = kOwnFrame) const {
    std::vector<std::pair<const Event*, Place>> out;
    out.reserve(events.size());
    for (const Event& event : events) {
      const std::optional<std::size_t> found = log_.place_of(reported_frame(event));
      const Place reported = found ? static_cast<Place>(*found) : 0;
      const Place counted = open_from(reported, gate);
      if (counted == kNowhere) continue;
      out.emplace_back(&event, counted);
    }
    return out;
  }

  // Whether play stopped at a place in (after, upto]: such a frame forgets
  // the last player of the groups that keep one only over live play.
  bool paused_between(Place after, Place upto) const noexcept {
    for (Place place = std::max<Place>(after + 1, 0); place <= upto; ++place) {
      if (!at(place).live) return true;
    }
    return false;
  }

  // Whether play started again at a place in (after, upto] (live, the frame
  // before not, or the first frame): such a frame forgets the last player of
  // the groups followed over live play alone.
  bool restarted_between(Place after, Place upto) const noexcept {
    for (Place place = std::max<Place>(after + 1, 0); place <= upto; ++place) {
      if (at(place).live && (place == 0 || !at(place - 1).live)) return true;
    }
    return false;
  }

 private:
  Place open_from(Place place, Gate gate) const noexcept {
    if (place > read()) return kNowhere;
    switch (gate) {
      case Gate::Always:
        return place;
      case Gate::Live:
        return next_live_[static_cast<std::size_t>(place)];
      case Gate::KickoffOpen:
        return next_kickoff_open_[static_cast<std::size_t>(place)];
    }
    return kNowhere;
  }

  const std::vector<PlayLogEntry>& entries_;
  const PlayLog& log_;
  std::vector<Place> next_live_;
  std::vector<Place> next_kickoff_open_;
};

template <class Group>
void clear_last_flags(Group& group) {
  for (auto& [player, record] : group.players) recency_members(record).is_last = false;
}

template <class Group>
void flag_player(Group& group, const trovine::PlayerId& player) {
  const auto found = group.players.find(player);
  if (found != group.players.end()) recency_members(found->second).is_last = true;
}

// The group's last player flagged, unless `forgotten`, in which case the
// group has none.
template <class Group>
void settle_last_player(Group& group, bool forgotten) {
  if (forgotten) group.last_player.reset();
  if (group.last_player) flag_player(group, *group.last_player);
}

// The place of the last passed event, kNowhere when none passed.
template <class Passed>
Place last_place(const Passed& passed) noexcept {
  return passed.empty() ? kNowhere : passed.back().second;
}

// A group followed on every frame and flagged at its end: the recency is the
// latest frame's; the last player is kept over pauses or, with
// `forget_on_pause`, forgotten by a frame out of play after its event. With
// `flags_own_events`, the events of the frame read flag their records too.
template <bool kFlagsOwnEvents, class Group, class Calculator, class Add>
void fold_followed_group(Group& group, const CounterFolds& folds, const Calculator* calculator, Gate gate,
                         bool forget_on_pause, Add add) {
  if (calculator == nullptr) return;
  group = Group{};
  const Place read = folds.read();
  const PlayLogEntry& now = folds.at(read);
  const auto passed = folds.passed(calculator->events, gate);
  for (const auto& [event, place] : passed) add(group, *event, now.frame, now.time);
  clear_last_flags(group);
  if constexpr (kFlagsOwnEvents) {
    for (const auto& [event, place] : passed) {
      if (place == read) flag_player(group, event->player);
    }
  }
  settle_last_player(group, forget_on_pause && folds.paused_between(last_place(passed), read));
}

// A group followed over live play alone (or while the kickoff is open):
// its recency is that of the latest frame its gate let through, and its last
// player is forgotten when play starts again after its event. With
// `flags_own_events`, the events of that frame flag their records, and so
// does the last player of before them.
template <class Group, class Calculator, class ReportedFrame, class Add, class SetsLast>
void fold_gated_group(Group& group, const CounterFolds& folds, const Calculator* calculator,
                      ReportedFrame reported_frame, Gate gate, bool forget_on_restart, bool flags_own_events, Add add,
                      SetsLast sets_last) {
  if (calculator == nullptr) return;
  group = Group{};
  const Place latest = folds.latest_open(gate);
  if (latest == kNowhere) return;
  const PlayLogEntry& then = folds.at(latest);
  const auto passed = folds.passed(calculator->events, gate, reported_frame);
  Place last_setter = kNowhere;
  std::optional<trovine::PlayerId> before_latest;
  Place before_latest_place = kNowhere;
  for (const auto& [event, place] : passed) {
    add(group, *event, then.frame, then.time);
    if (!sets_last(*event)) continue;
    if (place < latest) {
      before_latest = event->player;
      before_latest_place = place;
    }
    last_setter = place;
  }
  clear_last_flags(group);
  if (flags_own_events) {
    for (const auto& [event, place] : passed) {
      if (place == latest && sets_last(*event)) flag_player(group, event->player);
    }
    if (before_latest && !(forget_on_restart && folds.restarted_between(before_latest_place, latest))) {
      flag_player(group, *before_latest);
    }
  }
  settle_last_player(group, forget_on_restart && folds.restarted_between(last_setter, latest));
}

constexpr auto kEveryEvent = [](const auto&) { return true; };

template <class Group>
constexpr auto add_mechanic(float high_confidence) {
  return [high_confidence](Group& group, const auto& event, std::uint64_t frame, float time) {
    mechanic_group_add(group, event, high_confidence, frame, time);
  };
}

// The touches recounted, their recency as of the latest frame that was live
// or grew the list; the last toucher's record is flagged, and is the group's
// last player while that frame is the latest one.
void fold_touch_group(TouchGroup& group, const CounterFolds& folds, const TouchCalculator* calculator,
                      std::optional<std::size_t> grown_at) {
  if (calculator == nullptr) return;
  group = TouchGroup{};
  const std::vector<TouchEvent>& events = calculator->events;
  if (events.empty()) return;
  Place latest = folds.latest_open(Gate::Live);
  if (grown_at) latest = std::max(latest, static_cast<Place>(*grown_at));
  if (latest == kNowhere) return;
  const PlayLogEntry& then = folds.at(latest);
  touch_group_rebuild(group, events, then.frame, then.time);
  clear_last_flags(group);
  const trovine::PlayerId& last = events.back().player;
  flag_player(group, last);
  group.last_player.reset();
  if (latest == folds.read()) group.last_player = last;
}

void fold_counter_groups(ModuleRecords& state, const ModuleStatsSources& sources) {
  const CounterFolds folds(sources.play_log->play);
  fold_touch_group(state.touch, folds, sources.touch, sources.play_log->touch_grown_at);
  if (sources.backboard != nullptr) {
    // Every hit at once: the call flags the last player.
    state.backboard = BackboardGroup{};
    const PlayLogEntry& now = folds.at(folds.read());
    backboard_group_add_events(state.backboard, now.frame, now.time, std::span(sources.backboard->events));
  }
  fold_followed_group<false>(state.double_tap, folds, sources.double_tap, Gate::Always, false,
                             &double_tap_group_add_event);
  fold_followed_group<false>(state.center, folds, sources.center, Gate::Always, true,
                             &center_group_add_event<CenterEvent>);
  fold_followed_group<false>(state.one_timer, folds, sources.one_timer, Gate::Live, true,
                             &one_timer_group_add_event<OneTimerEvent>);
  fold_followed_group<false>(state.pass, folds, sources.pass, Gate::Live, true, &pass_group_add_event<PassEvent>);
  fold_followed_group<false>(state.half_volley, folds, sources.half_volley, Gate::Live, true,
                             &half_volley_group_add_event<HalfVolleyEvent>);
  fold_followed_group<true>(state.wall_aerial, folds, sources.wall_aerial, Gate::Live, true,
                            &wall_aerial_group_add_event<WallAerialEvent>);
  fold_followed_group<true>(state.wall_aerial_shot, folds, sources.wall_aerial_shot, Gate::Live, true,
                            &wall_aerial_shot_group_add_event<WallAerialShotEvent>);
  fold_gated_group(state.ceiling_shot, folds, sources.ceiling_shot, kOwnFrame, Gate::Live, true, true,
                   &ceiling_shot_group_add_event, kEveryEvent);
  fold_gated_group(state.flick, folds, sources.flick, [](const FlickEvent& event) { return event.sample_frame; }, Gate::Live, true, true,
                   &flick_group_add_event, kEveryEvent);
  fold_gated_group(state.wavedash, folds, sources.wavedash, kOwnFrame, Gate::Live, true, false,
                   add_mechanic<WavedashGroup>(kWavedashHighConfidence), kEveryEvent);
  fold_gated_group(state.half_flip, folds, sources.half_flip, kReportedFrame, Gate::Live, true, false,
                   add_mechanic<HalfFlipGroup>(kHalfFlipHighConfidence), kEveryEvent);
  fold_gated_group(state.speed_flip, folds, sources.speed_flip, kReportedFrame, Gate::KickoffOpen, false,
                   false, add_mechanic<SpeedFlipGroup>(kSpeedFlipHighConfidence), kEveryEvent);
  if (sources.whiff != nullptr) {
    // Only a whiff proper makes its player the last one.
    fold_gated_group(state.whiff, folds, sources.whiff, kReportedFrame, Gate::Live, true, true,
                     &whiff_group_add_event,
                     [](const WhiffEvent& event) { return event.kind == WhiffEventKind::Whiff; });
    if (sources.beaten_to_ball != nullptr) {
      for (const auto& [event, place] : folds.passed(sources.beaten_to_ball->events, Gate::Live)) {
        whiff_group_add_beaten_to_ball(state.whiff, *event);
      }
    }
  }
}

// Frame by frame, the changes of the frame (each is reported at its own),
// then the held time of every slide going on.
PowerslideGroup fold_powerslide(const PowerslideCalculator& calculator, const PlayLog& log) {
  PowerslideGroup group;
  PowerslideWork work;
  const std::vector<PowerslideEvent>& events = calculator.events;
  std::size_t next = 0;
  const std::vector<PlayLogEntry>& frames = log.entries();
  for (std::size_t place = 0; place < frames.size(); ++place) {
    const std::uint64_t frame = frames[place].frame;
    while (next < events.size() && events[next].frame < frame) ++next;
    const std::size_t first = next;
    while (next < events.size() && events[next].frame == frame) ++next;
    powerslide_group_update(work, group, frames[place].dt, std::span(events).subspan(first, next - first),
                            frames[place].kickoff_touch_or_live);
  }
  return group;
}

// The touch evaluations (reported at their detection frame) and the
// episodes, in the order they were reported (at one frame, the evaluations
// first); then the live team figures.
ExpectedGoalsGroup fold_expected_goals(const ExpectedGoalsCalculator& calculator) {
  ExpectedGoalsGroup group;
  std::size_t next_episode = 0;
  const auto episodes_before = [&](std::uint64_t frame) {
    for (; next_episode < calculator.episodes.size() && calculator.episodes[next_episode].reported_frame < frame;
         ++next_episode) {
      expected_goals_add_episode(group, calculator.episodes[next_episode]);
    }
  };
  for (const XgTouchEvent& touch : calculator.touch_events) {
    episodes_before(touch.detection_frame);
    expected_goals_add_touch(group, touch);
  }
  episodes_before(std::numeric_limits<std::uint64_t>::max());
  group.team_zero.threat_integral = static_cast<float>(calculator.team_threat_integral[0]);
  group.team_one.threat_integral = static_cast<float>(calculator.team_threat_integral[1]);
  if (calculator.last_threat) {
    group.team_zero.current_threat = (*calculator.last_threat)[0];
    group.team_one.current_threat = (*calculator.last_threat)[1];
  }
  return group;
}

}  // namespace

void compute_folded_groups(ModuleRecords& state, const ModuleStatsSources& sources) {
  const PlayLogState* log = sources.play_log;
  if (sources.match_stats != nullptr) {
    // The scoreboard changes and the goal involvements credit different
    // members of a player's record; each records the player's team.
    state.core_players.clear();
    state.player_teams.clear();
    for (const CorePlayerEvent& event : sources.match_stats->player_events) {
      state.player_teams[event.player] = event.is_team_0;
      apply_core_player_event(state.core_players[event.player], event);
    }
    for (const CorePlayerGoalEvent& event : sources.match_stats->player_goal_events) {
      state.player_teams[event.player] = event.is_team_0;
      apply_core_player_goal_event(state.core_players[event.player], event);
    }
  }
  if (log != nullptr && log->finished) {
    // A player the stream never credited still gets a record.
    for (const HeaderScoreboardEntry& entry : log->header_scoreboards) {
      state.player_teams.try_emplace(entry.player, entry.team_zero);
      apply_header_scoreboard(state.core_players[entry.player], entry.scoreboard);
    }
  }
  if (sources.fifty_fifty != nullptr) {
    fold_all(state.fifty_fifty, sources.fifty_fifty->events, &fifty_fifty_group_add_event);
  }
  if (sources.kickoff != nullptr) fold_all(state.kickoff, sources.kickoff->events, &kickoff_group_add_event);
  if (sources.rush != nullptr) fold_all(state.rush, sources.rush->events, &rush_group_add_event);
  if (sources.dodge_reset != nullptr) {
    // The refreshes and the confirmed uses feed different members of one
    // record, so the order between the two lists is no matter.
    const DodgeResetCalculator& resets = *sources.dodge_reset;
    fold_all(state.dodge_reset, resets.dodge_reset_events, &dodge_reset_group_add_event);
    for (const ResolvedFlipReset& use : resets.resolved_resets) dodge_reset_group_add_reset_use(state.dodge_reset, use);
    fold_all(state.flip_reset, resets.flip_reset_events, &flip_reset_group_add_event);
  }
  // Carries and air dribbles land in the records of their kind.
  if (sources.ball_carry != nullptr || sources.air_dribble != nullptr) state.ball_carry = BallCarryGroup{};
  if (sources.ball_carry != nullptr) {
    for (const BallCarryEvent& event : sources.ball_carry->events) ball_carry_group_add_event(state.ball_carry, event);
  }
  if (sources.air_dribble != nullptr) {
    for (const BallCarryEvent& event : sources.air_dribble->events) ball_carry_group_add_event(state.ball_carry, event);
  }
  if (sources.bump != nullptr) fold_all(state.bump, sources.bump->events, &bump_group_add_event<BumpEvent>);
  if (sources.demo != nullptr) fold_all(state.demo, sources.demo->events, &demo_group_add_event<DemolitionEvent>);
  if (sources.controlled_play != nullptr) {
    fold_all(state.controlled_play, sources.controlled_play->events, &controlled_play_group_add_event);
  }
  if (sources.possession != nullptr && sources.ball_third != nullptr && sources.ball_half != nullptr &&
      log != nullptr) {
    state.possession =
        fold_possession(*sources.possession, *sources.ball_third, *sources.ball_half, log->play, log->finished);
  }
  if (sources.ball_half != nullptr) fold_zone(state.ball_half, *sources.ball_half, &ball_half_group_add_event);
  if (sources.ball_third != nullptr) fold_zone(state.ball_third, *sources.ball_third, &ball_third_group_add_event);
  if (sources.pressure != nullptr) {
    state.territorial_pressure = fold_pressure(*sources.pressure, log != nullptr ? log->live_time : 0.0f);
  }
  if (sources.rotation != nullptr) state.rotation = rotation_group_rebuild(*sources.rotation);
  if (sources.positioning != nullptr) state.positioning = positioning_group_rebuild(*sources.positioning);
  // A copy of the calculator's running statistics.
  if (sources.boost != nullptr) state.boost = sources.boost->stats;
  if (sources.movement != nullptr) state.movement = fold_movement(*sources.movement);
  if (log != nullptr && !log->play.entries().empty()) fold_counter_groups(state, sources);
  if (sources.powerslide != nullptr && log != nullptr) state.powerslide = fold_powerslide(*sources.powerslide, log->play);
  if (sources.expected_goals != nullptr) state.expected_goals = fold_expected_goals(*sources.expected_goals);
}

namespace {

// `find.template get<State>()` is the state or null.
template <class Find>
ModuleStatsSources sources_found(const Find& find) {
  ModuleStatsSources s;
  const auto found = [&s, &find](auto*& source) {
    source = find.template get<std::remove_cvref_t<decltype(*source)>>();
    if (source != nullptr) ++s.found;
  };
#define LUMEN_TALLY_MODULE_STATS_FIND(member, State) found(s.member);
  LUMEN_TALLY_MODULE_STATS_SOURCES(LUMEN_TALLY_MODULE_STATS_FIND)
#undef LUMEN_TALLY_MODULE_STATS_FIND
  return s;
}

struct GraphSourceFind {
  const AnalysisGraph& graph;
  template <class State>
  const State* get() const {
    const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
    return ref ? ref->template as<State>() : nullptr;
  }
};

struct ContextSourceFind {
  const AnalysisContext& context;
  template <class State>
  const State* get() const {
    const StateRef* ref = context.find(state_type_id_v<State>);
    return ref != nullptr ? ref->template as<State>() : nullptr;
  }
};



}  // namespace

ModuleStatsSources module_stats_sources(const AnalysisGraph& graph) { return sources_found(GraphSourceFind{graph}); }

ModuleStatsSources module_stats_sources(const AnalysisContext& context) {
  return sources_found(ContextSourceFind{context});
}

std::vector<NodeDependency> module_stats_dependencies() {
  std::vector<NodeDependency> out;
  out.reserve(kModuleStatsSources);
  for_each_module_stats_state([&out]<class State>(const State*) {
    if constexpr (!std::is_same_v<State, ExpectedGoalsCalculator>) out.push_back(dependency_on<State>());
  });
  return out;
}

ModuleRecords module_records(const ModuleStatsSources& sources) {
  ModuleRecords records;
  compute_folded_groups(records, sources);
  return records;
}

ModuleRecords module_records(const AnalysisGraph& graph) { return module_records(module_stats_sources(graph)); }

}  // namespace lumen_tally
