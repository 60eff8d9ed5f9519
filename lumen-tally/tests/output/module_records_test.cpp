// The module records on hand-built calculator states, with the play log
// node taking the frames: the play log itself, the core scoreboard fold
// (each record counted once however often the records are made, nothing
// twice when the finishing pass logs the last frame again), the sources a
// graph lacks, and the recency and counter groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/center.hpp"
#include "stats/calculators/controlled_play.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "stats/calculators/fifty_fifty.hpp"
#include "stats/calculators/kickoff.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/backboard.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/double_tap.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/calculators/wall_aerial_shot.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/half_flip.hpp"
#include "stats/calculators/movement.hpp"
#include "stats/calculators/positioning.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/calculators/rotation.hpp"
#include "stats/calculators/rush.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/wavedash.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "collector/root_nodes.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/nodes/play_log.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally::module_records_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

trovine::PlayerId steam(std::uint64_t id) { return trovine::PlayerId(trovine::pid::Steam{id}); }
trovine::PlayerId epic(std::string id) { return trovine::PlayerId(trovine::pid::Epic{std::move(id)}); }

std::string message_of(const LumenTallyError& error) {
  if (const auto* k = error.get<error_kind::CallbackError>()) return k->text;
  return std::string("<kind ") + error.kind_name() + ">";
}

std::string missing(std::string_view path) {
  return "analysis node graph error: Missing state " + std::string(path) + " in analysis context";
}

// The states the records are made from, set by hand frame by frame.
struct World {
  FrameInfo info;
  GameplayState gameplay;
  LivePlayState live_play;
  PlayerFrameState players;
  MatchStatsCalculator match_stats;
  BackboardCalculator backboard;
  CeilingShotCalculator ceiling_shot;
  WallAerialCalculator wall_aerial;
  WallAerialShotCalculator wall_aerial_shot;
  DoubleTapCalculator double_tap;
  FiftyFiftyCalculator fifty_fifty;
  KickoffCalculator kickoff;
  TouchCalculator touch;
  WhiffCalculator whiff;
  BeatenToBallCalculator beaten_to_ball;
  FlickCalculator flick;
  DodgeResetCalculator dodge_reset;
  BoostCalculator boost;
  BumpCalculator bump;
  DemoCalculator demo;
  OneTimerCalculator one_timer;
  PassCalculator pass;
  BallCarryCalculator ball_carry;
  AirDribbleCalculator air_dribble;
  HalfVolleyCalculator half_volley;
  CenterCalculator center;
  WavedashCalculator wavedash;
  SpeedFlipCalculator speed_flip;
  HalfFlipCalculator half_flip;
  MovementCalculator movement;
  PowerslideCalculator powerslide;
  PossessionCalculator possession;
  BallHalfCalculator ball_half;
  BallThirdCalculator ball_third;
  TerritorialPressureCalculator territorial_pressure;
  RushCalculator rush;
  ControlledPlayCalculator controlled_play;
  RotationCalculator rotation;
  PositioningCalculator positioning;
  // The play log node taking the frames; its state joins the context.
  std::unique_ptr<AnalysisNode> play_log = make_play_log_node();

  void at(std::uint64_t frame, float time, bool live) {
    info.frame_number = frame;
    info.time = time;
    info.dt = 1.0f / 30.0f;
    live_play.is_live_play = live;
    live_play.phase = live ? LivePlayPhase::Live : LivePlayPhase::KickoffCountdown;
  }

  AnalysisContext context(bool with_match_stats = true) const {
    AnalysisContext c;
    if (play_log != nullptr) c.state_map_insert(state_type_id_v<PlayLogState>, play_log->state());
    c.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(info));
    c.state_map_insert(state_type_id_v<GameplayState>, StateRef::of(gameplay));
    c.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(live_play));
    c.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(players));
    if (with_match_stats) c.state_map_insert(state_type_id_v<MatchStatsCalculator>, StateRef::of(match_stats));
    c.state_map_insert(state_type_id_v<BackboardCalculator>, StateRef::of(backboard));
    c.state_map_insert(state_type_id_v<CeilingShotCalculator>, StateRef::of(ceiling_shot));
    c.state_map_insert(state_type_id_v<WallAerialCalculator>, StateRef::of(wall_aerial));
    c.state_map_insert(state_type_id_v<WallAerialShotCalculator>, StateRef::of(wall_aerial_shot));
    c.state_map_insert(state_type_id_v<DoubleTapCalculator>, StateRef::of(double_tap));
    c.state_map_insert(state_type_id_v<FiftyFiftyCalculator>, StateRef::of(fifty_fifty));
    c.state_map_insert(state_type_id_v<KickoffCalculator>, StateRef::of(kickoff));
    c.state_map_insert(state_type_id_v<TouchCalculator>, StateRef::of(touch));
    c.state_map_insert(state_type_id_v<WhiffCalculator>, StateRef::of(whiff));
    c.state_map_insert(state_type_id_v<BeatenToBallCalculator>, StateRef::of(beaten_to_ball));
    c.state_map_insert(state_type_id_v<WavedashCalculator>, StateRef::of(wavedash));
    c.state_map_insert(state_type_id_v<SpeedFlipCalculator>, StateRef::of(speed_flip));
    c.state_map_insert(state_type_id_v<HalfFlipCalculator>, StateRef::of(half_flip));
    c.state_map_insert(state_type_id_v<FlickCalculator>, StateRef::of(flick));
    c.state_map_insert(state_type_id_v<DodgeResetCalculator>, StateRef::of(dodge_reset));
    c.state_map_insert(state_type_id_v<BoostCalculator>, StateRef::of(boost));
    c.state_map_insert(state_type_id_v<BumpCalculator>, StateRef::of(bump));
    c.state_map_insert(state_type_id_v<MovementCalculator>, StateRef::of(movement));
    c.state_map_insert(state_type_id_v<PowerslideCalculator>, StateRef::of(powerslide));
    c.state_map_insert(state_type_id_v<DemoCalculator>, StateRef::of(demo));
    c.state_map_insert(state_type_id_v<OneTimerCalculator>, StateRef::of(one_timer));
    c.state_map_insert(state_type_id_v<PassCalculator>, StateRef::of(pass));
    c.state_map_insert(state_type_id_v<BallCarryCalculator>, StateRef::of(ball_carry));
    c.state_map_insert(state_type_id_v<AirDribbleCalculator>, StateRef::of(air_dribble));
    c.state_map_insert(state_type_id_v<HalfVolleyCalculator>, StateRef::of(half_volley));
    c.state_map_insert(state_type_id_v<CenterCalculator>, StateRef::of(center));
    c.state_map_insert(state_type_id_v<PossessionCalculator>, StateRef::of(possession));
    c.state_map_insert(state_type_id_v<BallHalfCalculator>, StateRef::of(ball_half));
    c.state_map_insert(state_type_id_v<BallThirdCalculator>, StateRef::of(ball_third));
    c.state_map_insert(state_type_id_v<TerritorialPressureCalculator>, StateRef::of(territorial_pressure));
    c.state_map_insert(state_type_id_v<RushCalculator>, StateRef::of(rush));
    c.state_map_insert(state_type_id_v<ControlledPlayCalculator>, StateRef::of(controlled_play));
    c.state_map_insert(state_type_id_v<RotationCalculator>, StateRef::of(rotation));
    c.state_map_insert(state_type_id_v<PositioningCalculator>, StateRef::of(positioning));
    return c;
  }
};

CorePlayerEvent scoreboard_change(const trovine::PlayerId& player, bool team_zero, std::int32_t score,
                                  std::int32_t goals, std::int32_t shots) {
  CorePlayerEvent e;
  e.player = player;
  e.is_team_0 = team_zero;
  e.score_delta = score;
  e.goals_delta = goals;
  e.shots_delta = shots;
  return e;
}

CorePlayerGoalEvent scorer(const trovine::PlayerId& player, bool team_zero, std::optional<float> time_after_kickoff,
                           std::optional<float> air_time) {
  CorePlayerGoalEvent g;
  g.player = player;
  g.is_team_0 = team_zero;
  g.scoring_team_is_team_0 = team_zero;
  g.time_after_kickoff = time_after_kickoff;
  g.ball_air_time_before_goal = air_time;
  g.goal_buildup = GoalBuildup::CounterAttack;
  return g;
}

// The play log takes the world's frame.
Status evaluate(World& world) { return world.play_log->evaluate(world.context()); }
Status finish(World& world) { return world.play_log->finish(world.context()); }
// The records of the world as it stands.
ModuleRecords records_of(const World& world) { return module_records(module_stats_sources(world.context())); }
const PlayLogState& play_log_of(const World& world) { return *world.play_log->state().as<PlayLogState>(); }

TEST(ModuleRecords, CountsEachScoreboardRecordOnceHoweverOftenRead) {
  World world;
  const trovine::PlayerId a = steam(7);
  const trovine::PlayerId b = epic("b");

  // Frame 1: two changes and one goal involvement.
  world.at(1, 1.0f, true);
  world.match_stats.player_events.push_back(scoreboard_change(a, true, 100, 1, 1));
  world.match_stats.player_events.push_back(scoreboard_change(b, false, 50, 0, 2));
  world.match_stats.player_goal_events.push_back(scorer(a, true, 12.0f, 1.5f));
  ASSERT_TRUE(evaluate(world));
  EXPECT_EQ(records_of(world).core_players.at(a).score, 100);

  // Frame 2, not live: the core fold is not gated. A goal disallowed later
  // gives a negative delta; b changes team.
  world.at(2, 2.0f, false);
  world.match_stats.player_events.push_back(scoreboard_change(a, true, -100, -1, 0));
  world.match_stats.player_events.push_back(scoreboard_change(b, true, 10, 0, 0));
  ASSERT_TRUE(evaluate(world));

  // Nothing new, and the finishing pass on the same frame: no change.
  ASSERT_TRUE(evaluate(world));
  const ModuleRecords before = records_of(world);
  ASSERT_TRUE(finish(world));

  const ModuleRecords s = records_of(world);
  EXPECT_EQ(s.core_players, before.core_players);
  ASSERT_EQ(s.core_players.size(), 2u);
  const CorePlayerStats& sa = s.core_players.at(a);
  EXPECT_EQ(sa.score, 0);
  EXPECT_EQ(sa.goals, 0);
  EXPECT_EQ(sa.shots, 1);
  EXPECT_EQ(sa.goal_timing.short_goal_count, 1u);
  EXPECT_EQ(sa.goal_timing.goal_times, std::vector<float>{12.0f});
  EXPECT_EQ(sa.goal_buildup.counter_attack_goal_count, 1u);
  EXPECT_EQ(sa.goal_air_time.goal_ball_air_time_sample_count, 1u);
  const CorePlayerStats& sb = s.core_players.at(b);
  EXPECT_EQ(sb.score, 60);
  EXPECT_EQ(sb.shots, 2);
  EXPECT_EQ(s.player_teams.at(a), true);
  EXPECT_EQ(s.player_teams.at(b), true);  // the latest record's team
}

TEST(ModuleRecords, GoalTimesStayAscendingAcrossFrames) {
  World world;
  const trovine::PlayerId a = steam(1);
  // Times after kickoff, arriving out of order over three frames; the
  // negative one is stored as 0 and counts as a kickoff goal; a goal without
  // a time or an air time adds to neither list.
  const std::vector<std::vector<CorePlayerGoalEvent>> frames = {
      {scorer(a, true, 25.0f, 3.0f), scorer(a, true, 10.0f, 0.5f)},
      {},
      {scorer(a, true, -2.0f, -1.0f), scorer(a, true, 40.0f, std::nullopt), scorer(a, true, std::nullopt, 2.0f),
       scorer(a, true, 9.99f, 0.25f)},
  };
  std::uint64_t frame = 1;
  for (const auto& goals : frames) {
    world.at(frame, static_cast<float>(frame), true);
    for (const CorePlayerGoalEvent& g : goals) world.match_stats.player_goal_events.push_back(g);
    ASSERT_TRUE(evaluate(world));
    const ModuleRecords now = records_of(world);
    const CorePlayerStats* s = now.core_players.empty() ? nullptr : &now.core_players.at(a);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::is_sorted(s->goal_timing.goal_times.begin(), s->goal_timing.goal_times.end()));
    ++frame;
  }
  const CorePlayerStats s = records_of(world).core_players.at(a);
  EXPECT_EQ(s.goal_timing.goal_times, (std::vector<float>{0.0f, 9.99f, 10.0f, 25.0f, 40.0f}));
  EXPECT_EQ(s.goal_timing.kickoff_goal_count, 2u);
  EXPECT_EQ(s.goal_timing.short_goal_count, 1u);
  EXPECT_EQ(s.goal_timing.medium_goal_count, 1u);
  EXPECT_EQ(s.goal_timing.long_goal_count, 1u);
  EXPECT_EQ(s.goal_air_time.goal_ball_air_times, (std::vector<float>{0.0f, 0.25f, 0.5f, 2.0f, 3.0f}));
  EXPECT_EQ(s.goal_air_time.last_goal_ball_air_time, 0.25f);
  EXPECT_EQ(s.goal_buildup.counter_attack_goal_count, 6u);
}

// The play log: one entry a frame (the finishing pass replaces the last
// frame's), the gates of each, the live time, the place the touch list last
// grew at, and the header scoreboards, final once the run has finished.
TEST(PlayLog, LogsEachFrameItsGatesAndTheTouchGrowth) {
  World world;
  const float dt = 1.0f / 30.0f;
  world.at(1, 1.0f, false);
  world.gameplay.ball_has_been_hit = false;
  ASSERT_TRUE(evaluate(world));
  world.at(2, 1.1f, true);
  world.gameplay.ball_has_been_hit = true;
  world.touch.events.emplace_back();
  ASSERT_TRUE(evaluate(world));
  world.at(3, 1.2f, false);
  ASSERT_TRUE(evaluate(world));
  {
    const PlayLogState& log = play_log_of(world);
    ASSERT_EQ(log.play.entries().size(), 3u);
    const PlayLogEntry& first = log.play.entries()[0];
    EXPECT_FALSE(first.live);
    EXPECT_TRUE(first.kickoff_open);  // the ball not hit yet
    EXPECT_FALSE(first.kickoff_touch_or_live);  // the countdown
    EXPECT_TRUE(log.play.entries()[1].live);
    EXPECT_FALSE(log.play.entries()[2].kickoff_open);  // out of play, the ball hit
    EXPECT_EQ(log.touch_grown_at, std::optional<std::size_t>(1));
    EXPECT_FLOAT_EQ(log.live_time, dt);
    EXPECT_EQ(log.play.place_of(0), std::nullopt);
    EXPECT_EQ(log.play.place_of(2), std::optional<std::size_t>(1));
    EXPECT_EQ(log.play.place_of(9), std::optional<std::size_t>(2));
    EXPECT_FALSE(log.finished);
  }

  // The header's scoreboards, kept for the finish.
  ReplayMeta meta;
  PlayerInfo player;
  player.remote_id = steam(4);
  player.stats = PlayerStatsMap{};
  player.stats->emplace("Score", trovine::HeaderProperty(trovine::prop::Int{250}));
  meta.team_one.push_back(player);
  ASSERT_TRUE(world.play_log->on_replay_meta(meta));
  EXPECT_TRUE(records_of(world).core_players.empty());

  // The finishing pass: the same frame again, a touch its calculator closed.
  world.touch.events.emplace_back();
  ASSERT_TRUE(finish(world));
  const PlayLogState& log = play_log_of(world);
  EXPECT_EQ(log.play.entries().size(), 3u);
  EXPECT_EQ(log.touch_grown_at, std::optional<std::size_t>(2));
  EXPECT_TRUE(log.finished);
  ASSERT_EQ(log.header_scoreboards.size(), 1u);
  EXPECT_FALSE(log.header_scoreboards[0].team_zero);
  const ModuleRecords records = records_of(world);
  EXPECT_EQ(records.core_players.at(steam(4)).score, 250);
  EXPECT_FALSE(records.player_teams.at(steam(4)));
}

// A replay that ends in live play: the finishing pass logs the last frame
// again, and its step still counts once in the live time (the pressure
// record's tracked time is the sum of the live frames' steps).
TEST(PlayLog, TheFinishingPassCountsALiveLastFrameOnce) {
  World world;
  const float dt = 1.0f / 30.0f;
  world.at(1, 1.0f, true);
  ASSERT_TRUE(evaluate(world));
  world.at(2, 1.1f, true);
  ASSERT_TRUE(evaluate(world));
  ASSERT_TRUE(finish(world));
  EXPECT_FLOAT_EQ(play_log_of(world).live_time, 2 * dt);
  EXPECT_FLOAT_EQ(records_of(world).territorial_pressure.tracked_time, 2 * dt);
}

// A missing frame state fails the play log with its path; the records make
// do with the sources the graph holds: a module whose calculator is absent
// has empty records, and expected goals are folded once their calculator is
// there.
TEST(ModuleRecords, AMissingStateFailsThePlayLogAndEmptiesItsModulesRecords) {
  World world;
  world.at(5, 5.0f, true);
  const AnalysisContext empty;
  const Status s = world.play_log->evaluate(empty);
  ASSERT_FALSE(s);
  EXPECT_EQ(message_of(s.error()), missing(state_type_name_v<FrameInfo>));
  EXPECT_TRUE(play_log_of(world).play.entries().empty());

  world.match_stats.player_events.push_back(scoreboard_change(steam(1), true, 10, 0, 0));
  ASSERT_TRUE(evaluate(world));
  EXPECT_TRUE(module_records(module_stats_sources(world.context(false))).core_players.empty());
  EXPECT_EQ(records_of(world).core_players.at(steam(1)).score, 10);

  EXPECT_EQ(records_of(world).expected_goals.team_zero.threat_integral, 0.0f);
  ExpectedGoalsCalculator xg;
  xg.team_threat_integral[0] = 1.5;
  AnalysisContext with_xg = world.context();
  with_xg.state_map_insert(state_type_id_v<ExpectedGoalsCalculator>, StateRef::of(xg));
  EXPECT_EQ(module_records(module_stats_sources(with_xg)).expected_goals.team_zero.threat_integral, 1.5f);
}

// The touch group is a recount of the touch calculator's list: on a new
// touch, and on a revision of the events also while play is stopped.
TEST(TouchRecords, RecountsOnNewTouchesAndOnRevisionsAlsoWhilePlayIsStopped) {
  const trovine::PlayerId a = steam(1);
  World world;
  TouchEvent touch;
  touch.player = a;
  touch.time = 1.0f;
  touch.frame = 30;
  touch.tags.push_back(TouchTag{"kind", "control"});
  world.touch.events.push_back(touch);
  world.at(30, 1.0f, true);
  ASSERT_TRUE(evaluate(world));
  const auto group = [&world]() -> TouchGroup { return records_of(world).touch; };
  EXPECT_EQ(group().players.at(a).touch_count, 1u);
  EXPECT_TRUE(group().players.at(a).is_last_touch);

  // While play is stopped the records keep what the last live frame left.
  world.at(40, 1.3f, false);
  ASSERT_TRUE(evaluate(world));
  EXPECT_FALSE(group().last_player.has_value());
  EXPECT_TRUE(group().players.at(a).is_last_touch);
  EXPECT_EQ(group().players.at(a).time_since_last_touch, 0.0f);

  // The goal raises the touch to a shot after play stopped: the counts
  // follow though the list kept its length; the rest stays as it was.
  set_touch_tag(world.touch.events[0], "action", "shot");
  world.touch.revised_events.push_back(0);
  world.at(41, 1.4f, false);
  ASSERT_TRUE(evaluate(world));
  const StatLabel shot_continued[] = {{"action", "shot"}, {"reception", "continuation"}};
  EXPECT_EQ(labeled_count_for_labels(group().players.at(a).labeled_action_counts.entries, shot_continued), 1u);
  EXPECT_TRUE(group().players.at(a).is_last_touch);
  EXPECT_EQ(group().players.at(a).time_since_last_touch, 0.0f);
  EXPECT_FALSE(group().last_player.has_value());

  // Live again: the last toucher is flagged once more, the time since counts on.
  world.at(100, 4.0f, true);
  ASSERT_TRUE(evaluate(world));
  EXPECT_TRUE(group().players.at(a).is_last_touch);
  EXPECT_EQ(group().players.at(a).time_since_last_touch, 3.0f);
  EXPECT_EQ(group().players.at(a).frames_since_last_touch, 70u);

  // A list shorter than what was folded is recounted from nothing: the
  // player left without a touch loses the record.
  world.touch.events.clear();
  world.touch.revised_events.clear();
  world.at(101, 4.1f, true);
  ASSERT_TRUE(evaluate(world));
  EXPECT_TRUE(group().players.empty());
}

// ---- recency and counter groups ------------------------------------------

struct TestWallAerialEvent {
  trovine::PlayerId player;
  float time = 0.0f;
  std::uint64_t frame = 0;
  float confidence = 0.0f;
  float setup_duration = 0.0f;
  float time_since_takeoff = 0.0f;
  std::array<float, 3> player_position{};
};

struct TestPassEvent {
  trovine::PlayerId passer;
  trovine::PlayerId receiver;
  float time = 0.0f;
  std::uint64_t frame = 0;
  float ball_travel_distance = 0.0f;
  float ball_advance_distance = 0.0f;
  bool is_team_0 = false;
};

struct TestOneTimerEvent {
  trovine::PlayerId player;
  float time = 0.0f;
  std::uint64_t frame = 0;
  float ball_speed = 0.0f;
  float pass_travel_distance = 0.0f;
  bool is_team_0 = false;
  trovine::Vector3f player_position{};
};

TEST(ModuleRecordGroups, WallAerialConfidenceBands) {
  struct Case {
    float confidence;
    std::uint32_t high;
    float best;
  };
  const Case cases[] = {{0.78f, 1, 0.78f}, {0.7799f, 0, 0.7799f}, {kNaN, 0, 0.0f}, {1.0f, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.confidence);
    WallAerialGroup group;
    TestWallAerialEvent e{steam(1), 2.0f, 60, c.confidence, 0.5f, 0.75f, {0.0f, 0.0f, 300.0f}};
    wall_aerial_group_add_event(group, e, 90, 3.0f);
    const WallAerialStats& r = group.players.at(steam(1));
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.high_confidence_count, c.high);
    EXPECT_EQ(r.best_confidence, c.best);
    EXPECT_EQ(std::isnan(r.cumulative_confidence), std::isnan(c.confidence));
    EXPECT_TRUE(r.is_last_wall_aerial);
    EXPECT_EQ(r.last_wall_aerial_frame, 60u);
    EXPECT_EQ(r.frames_since_last_wall_aerial, 30u);
    EXPECT_EQ(r.time_since_last_wall_aerial, 1.0f);
    EXPECT_EQ(r.cumulative_touch_height, 300.0f);
    EXPECT_EQ(group.last_player, steam(1));
  }
}

TEST(ModuleRecordGroups, PassesCountPasserAndReceiver) {
  PassGroup group;
  // A pass to oneself counts both ways in one record; an event later than
  // the current frame gives 0 since, not a wrapped number.
  pass_group_add_event(group, TestPassEvent{steam(1), steam(1), 2.0f, 20, 1000.0f, 400.0f, true}, 10, 1.0f);
  pass_group_add_event(group, TestPassEvent{steam(1), steam(2), 0.5f, 5, 1500.0f, kNaN, true}, 10, 1.0f);
  const PassPlayerStats& passer = group.players.at(steam(1));
  EXPECT_EQ(passer.completed_pass_count, 2u);
  EXPECT_EQ(passer.received_pass_count, 1u);
  EXPECT_EQ(passer.longest_pass_distance, 1500.0f);
  EXPECT_TRUE(std::isnan(passer.total_pass_advance));
  EXPECT_EQ(passer.frames_since_last_completed_pass, 5u);
  EXPECT_FALSE(passer.is_last_completed_pass);  // left to the flag of the last player
  const PassPlayerStats& receiver = group.players.at(steam(2));
  EXPECT_EQ(receiver.received_pass_count, 1u);
  EXPECT_EQ(receiver.completed_pass_count, 0u);
  EXPECT_FALSE(receiver.last_completed_pass_time.has_value());
  EXPECT_FALSE(receiver.time_since_last_completed_pass.has_value());
  EXPECT_EQ(group.team_zero.completed_pass_count, 2u);
  EXPECT_EQ(group.team_one, PassTeamStats{});

  PassGroup early;
  pass_group_add_event(early, TestPassEvent{steam(1), steam(2), 2.0f, 20, 1.0f, 1.0f, false}, 10, 1.0f);
  EXPECT_EQ(early.players.at(steam(1)).frames_since_last_completed_pass, 0u);
  EXPECT_EQ(early.players.at(steam(1)).time_since_last_completed_pass, 0.0f);
}

// The counter records over play and a pause, read after each frame: an
// event of a gated group waits out the pause and is counted at the first
// live frame; the groups followed on every frame bring their times up to the
// frame read and forget their last player at a pause, those followed over
// live play keep the times of its last live frame and forget their last
// player when play starts again; a mechanic reported late is counted as of
// the frame it was reported at.
TEST(ModuleRecordGroups, CounterRecordsOverPlayAndAPause) {
  const trovine::PlayerId a = steam(1);
  const trovine::PlayerId b = steam(2);
  World world;
  const auto seconds = [](std::uint64_t frame) { return static_cast<float>(frame) / 30.0f; };

  OneTimerEvent one_timer;
  one_timer.player = a;
  one_timer.frame = 10;
  one_timer.time = seconds(10);
  world.one_timer.events.push_back(one_timer);
  WallAerialEvent wall_aerial;
  wall_aerial.player = a;
  wall_aerial.frame = 10;
  wall_aerial.time = seconds(10);
  wall_aerial.confidence = 0.9f;
  world.wall_aerial.events.push_back(wall_aerial);
  HalfFlipEvent half_flip;  // over at frame 8, recognised at 10
  half_flip.player = b;
  half_flip.frame = 8;
  half_flip.time = seconds(8);
  half_flip.confidence = 0.9f;
  half_flip.reported_frame = 10;
  world.half_flip.events.push_back(half_flip);
  world.at(10, seconds(10), true);
  ASSERT_TRUE(evaluate(world));
  {
    const ModuleRecords p = records_of(world);
    EXPECT_TRUE(p.one_timer.players.at(a).is_last_one_timer);
    EXPECT_EQ(p.one_timer.players.at(a).frames_since_last_one_timer, 0u);
    EXPECT_TRUE(p.wall_aerial.players.at(a).is_last_wall_aerial);
    EXPECT_EQ(p.half_flip.players.at(b).count, 1u);
    EXPECT_TRUE(p.half_flip.players.at(b).is_last_half_flip);
    EXPECT_EQ(p.half_flip.players.at(b).frames_since_last_half_flip, 2u);
  }

  // Out of play: a pass waits; the times of the every-frame groups go on.
  PassEvent pass;
  pass.passer = a;
  pass.receiver = b;
  pass.frame = 20;
  pass.time = seconds(20);
  world.pass.events.push_back(pass);
  world.at(20, seconds(20), false);
  ASSERT_TRUE(evaluate(world));
  {
    const ModuleRecords p = records_of(world);
    EXPECT_FALSE(p.one_timer.last_player.has_value());
    EXPECT_FALSE(p.one_timer.players.at(a).is_last_one_timer);
    EXPECT_EQ(p.one_timer.players.at(a).frames_since_last_one_timer, 10u);
    EXPECT_FALSE(p.wall_aerial.players.at(a).is_last_wall_aerial);
    EXPECT_TRUE(p.pass.players.empty());
    EXPECT_TRUE(p.half_flip.players.at(b).is_last_half_flip);
    EXPECT_EQ(p.half_flip.players.at(b).frames_since_last_half_flip, 2u);
  }

  // Play again: the pass is counted now; the half flip's player is no
  // longer the last one.
  world.at(30, seconds(30), true);
  ASSERT_TRUE(evaluate(world));
  const ModuleRecords p = records_of(world);
  EXPECT_EQ(p.pass.players.at(a).completed_pass_count, 1u);
  EXPECT_EQ(p.pass.players.at(b).received_pass_count, 1u);
  EXPECT_TRUE(p.pass.players.at(a).is_last_completed_pass);
  EXPECT_EQ(p.pass.players.at(a).frames_since_last_completed_pass, 10u);
  EXPECT_FALSE(p.half_flip.last_player.has_value());
  EXPECT_FALSE(p.half_flip.players.at(b).is_last_half_flip);
  EXPECT_EQ(p.half_flip.players.at(b).frames_since_last_half_flip, 22u);
  EXPECT_EQ(p.one_timer.team_one.count, 1u);  // once, however often read
}

// The powerslide records count the held time frame by frame while play is
// on (awaiting the kickoff touch or live), from the frame of each change;
// the finishing pass on the last frame adds no time.
TEST(ModuleRecordGroups, PowerslideTimeCountsEachFramePlayedOnce) {
  const trovine::PlayerId a = steam(1);
  PowerslideEvent on;
  on.frame = 1;
  on.player = a;
  on.is_team_0 = true;
  on.active = true;
  World world;
  const float dt = 1.0f / 30.0f;
  world.at(1, dt, false);  // before the kickoff: pressed, not counted
  world.powerslide.events.push_back(on);
  ASSERT_TRUE(evaluate(world));
  for (std::uint64_t frame = 2; frame <= 4; ++frame) {
    world.at(frame, dt * static_cast<float>(frame), true);
    ASSERT_TRUE(evaluate(world));
  }
  const PowerslideStats held = records_of(world).powerslide.players.at(a);
  EXPECT_FLOAT_EQ(held.total_duration, 3.0f * dt);
  EXPECT_EQ(held.press_count, 0u);
  ASSERT_TRUE(finish(world));
  EXPECT_EQ(records_of(world).powerslide.players.at(a), held);
  EXPECT_EQ(records_of(world).powerslide.team_zero, held);
}

// Every live frame is a possession sample, labelled with the ball's third
// then, and credited to the span that covers it once that span has closed;
// the samples no span covered are neutral time once the run has finished.
TEST(ModuleRecordGroups, PossessionCreditsEachLiveFrameOnce) {
  World world;
  const float dt = 1.0f / 30.0f;
  BallThirdEvent third;
  third.frame = 1;
  third.active = true;
  third.zone = "team_zero_third";
  world.ball_third.open_span = third;
  for (std::uint64_t frame = 1; frame <= 6; ++frame) {
    if (frame == 3) {
      PossessionEvent held;
      held.end_frame = 3;
      held.possession_state = PossessionTeam::TeamZero;
      world.possession.events.push_back(held);
    }
    world.at(frame, dt * static_cast<float>(frame), frame != 5);
    ASSERT_TRUE(evaluate(world));
  }
  const PossessionStats before_finish = records_of(world).possession;
  EXPECT_FLOAT_EQ(before_finish.tracked_time, 3.0f * dt);
  EXPECT_FLOAT_EQ(before_finish.team_zero_time, 3.0f * dt);
  EXPECT_EQ(before_finish.neutral_time, 0.0f);
  ASSERT_TRUE(finish(world));
  const PossessionStats after = records_of(world).possession;
  EXPECT_FLOAT_EQ(after.tracked_time, 5.0f * dt);  // frame 5 was out of play, frame 6 is not counted twice
  EXPECT_FLOAT_EQ(after.team_zero_time, 3.0f * dt);
  EXPECT_FLOAT_EQ(after.neutral_time, 2.0f * dt);
  ASSERT_FALSE(after.labeled_time.entries.empty());
  EXPECT_EQ(after.labeled_time.entries[0].labels.size(), 2u);
}

// The counter records over live play, a pause with a touch revised and an
// event waiting, and play again: the last player of each group and the
// times since are those of the frames gone by.
TEST(ModuleRecordGroups, RecencyOverPlayAPauseAndRevisions) {
  const trovine::PlayerId a = steam(1);
  const trovine::PlayerId b = epic("b");
  World world;
  // An event of that frame and the frame's time.
  const auto of_frame = [](auto event, std::uint64_t frame) {
    event.frame = frame;
    event.time = static_cast<float>(frame) / 30.0f;
    return event;
  };
  const auto wall_aerial = [&](const trovine::PlayerId& player, std::uint64_t frame, float confidence) {
    WallAerialEvent e;
    e.player = player;
    e.confidence = confidence;
    world.wall_aerial.events.push_back(of_frame(e, frame));
  };
  const auto pass = [&](const trovine::PlayerId& from, const trovine::PlayerId& to, std::uint64_t frame) {
    PassEvent e;
    e.passer = from;
    e.receiver = to;
    world.pass.events.push_back(of_frame(e, frame));
  };
  const auto touch = [&](const trovine::PlayerId& player, std::uint64_t frame) {
    TouchEvent e;
    e.player = player;
    world.touch.events.push_back(of_frame(e, frame));
  };
  const auto backboard = [&](const trovine::PlayerId& player, std::uint64_t frame) {
    BackboardBounceEvent e;
    e.player = player;
    world.backboard.events.push_back(of_frame(e, frame));
  };
  // (frame, live, what happens before the evaluate)
  struct Step {
    std::uint64_t frame;
    bool live;
    std::function<void()> events;
  };
  const std::vector<Step> steps = {
      {10, true, [&] {
         wall_aerial(a, 10, 0.9f);
         pass(a, b, 10);
         touch(a, 10);
       }},
      {11, true, [] {}},
      {12, true, [&] {
         touch(b, 12);
         wall_aerial(b, 12, 0.5f);
         backboard(a, 12);
       }},
      {13, true, [] {}},
      {20, false, [] {}},
      {21, false, [&] {
         pass(b, a, 21);  // folded when play is live again
         touch(a, 21);
       }},
      {22, false,
       [&] {
         set_touch_tag(world.touch.events[0], "action", "shot");  // a revision while play is stopped
         world.touch.revised_events.push_back(0);
       }},
      {30, true, [] {}},
      {31, true, [&] {
         backboard(b, 31);
         wall_aerial(a, 31, 0.8f);
         wall_aerial(b, 31, 0.95f);
       }},
      {32, true,
       [&] {
         TouchBallMovement m;  // revisions of the last touch while play is live
         m.travel_distance = 300.0f;
         world.touch.events.back().ball_movement = m;
         world.touch.revised_events.push_back(world.touch.events.size() - 1);
       }},
      {33, true, [&] { touch(b, 33); }},
      {34, true,
       [&] {
         set_touch_tag(world.touch.events.back(), "action", "pass");
         world.touch.revised_events.push_back(world.touch.events.size() - 1);
       }},
      {35, true, [] {}},
  };
  for (const Step& step : steps) {
    step.events();
    world.at(step.frame, static_cast<float>(step.frame) / 30.0f, step.live);
    ASSERT_TRUE(evaluate(world));
  }
  const ModuleRecords records = records_of(world);
  EXPECT_TRUE(records.wall_aerial.players.at(b).is_last_wall_aerial);
  EXPECT_EQ(records.wall_aerial.last_player, b);
  EXPECT_TRUE(records.touch.players.at(b).is_last_touch);
  EXPECT_FALSE(records.touch.players.at(a).is_last_touch);
  EXPECT_EQ(records.backboard.last_player, b);
  // The pass made while play was stopped is counted once play is live again.
  EXPECT_EQ(records.pass.players.at(a).received_pass_count, 1u);
  EXPECT_EQ(records.pass.players.at(a).time_since_last_completed_pass, 35.0f / 30.0f - 10.0f / 30.0f);
}

// The groups folded from their calculators' whole lists are made again at
// each read after an evaluate: a read between frames (a stats frame) must not
// leave its records to be counted a second time by the next read.
TEST(ModuleRecordGroups, FoldedGroupsReadBetweenFramesCountEachEventOnce) {
  const trovine::PlayerId a = steam(1);
  const trovine::PlayerId b = steam(2);
  World world;
  const auto bump = [&](std::uint64_t frame) {
    BumpEvent e;
    e.initiator = a;
    e.victim = b;
    e.frame = frame;
    e.initiator_is_team_0 = true;
    e.strength = 2.0f;
    world.bump.events.push_back(e);
  };
  const auto demo = [&](std::uint64_t frame) {
    DemolitionEvent e;
    e.frame = frame;
    e.attacker = b;
    e.victim = a;
    e.attacker_is_team_0 = false;
    world.demo.events.push_back(e);
  };
  bump(10);
  world.at(10, 10.0f / 30.0f, true);
  ASSERT_TRUE(evaluate(world));
  EXPECT_EQ(records_of(world).bump.players.at(a).bumps_inflicted, 1u);
  EXPECT_EQ(records_of(world).bump.team_zero.bumps_inflicted, 1u);  // a second read adds nothing

  bump(11);
  demo(11);
  world.at(11, 11.0f / 30.0f, false);  // folded whether play is live or not
  ASSERT_TRUE(evaluate(world));
  const ModuleRecords state = records_of(world);
  EXPECT_EQ(state.bump.players.at(a).bumps_inflicted, 2u);
  EXPECT_EQ(state.bump.players.at(b).bumps_taken, 2u);
  EXPECT_EQ(state.bump.team_zero.bumps_inflicted, 2u);
  EXPECT_EQ(state.bump.players.at(a).cumulative_bump_strength, 4.0f);
  EXPECT_EQ(state.demo.players.at(b).demos_inflicted, 1u);
  EXPECT_EQ(state.demo.team_one.demos_inflicted, 1u);
  EXPECT_TRUE(state.fifty_fifty.players.empty());  // no contest: an empty group, not an absent one
}

// ---- in a graph ------------------------------------------------------------

TEST(ModuleRecords, TheRootGraphFoldsExpectedGoalsOnlyWhenAskedFor) {
  for (const bool xg : {false, true}) {
    SCOPED_TRACE(xg);
    AnalysisGraph graph;
    graph.declare_input_state<FrameInput>();
    add_root_nodes(graph, RootNodeOptions{xg});
    ASSERT_TRUE(graph.build_analysis_graph());
    ASSERT_TRUE(graph.apply_replay_meta(ReplayMeta{}));
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < graph.node_count(); ++i) names.push_back(graph.node(i).name());
    for (std::string_view want : {"play_log", "frame_info", "live_play", "touch", "match_stats"}) {
      EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    }
    EXPECT_EQ(std::find(names.begin(), names.end(), "expected_goals") != names.end(), xg);
    FrameInput input;
    const InputState inputs[] = {InputState::of(input)};
    const Status status = graph.evaluate_frame(inputs);
    ASSERT_TRUE(status) << to_string(status.error());
    EXPECT_TRUE(graph.finish_nodes());
    EXPECT_EQ(module_stats_sources(graph).expected_goals != nullptr, xg);
    EXPECT_EQ(module_records(graph).touch.players.size(), 0u);
  }
}

}  // namespace
}  // namespace lumen_tally::module_records_test
