// The per-frame core state nodes on hand-built frame inputs: the frame
// component copies (and the frame header's guarantee of a usable time and
// time step), live play's phase rule, and the height bands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_control_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string message_of(const LumenTallyError& error) {
  if (const auto* k = error.get<error_kind::CallbackError>()) return k->text;
  return std::string("<kind ") + error.kind_name() + ">";
}

std::string missing(std::string_view path) {
  return "analysis node graph error: Missing state " + std::string(path) + " in analysis context";
}

trovine::PlayerId steam(std::uint64_t id) { return trovine::pid::Steam{id}; }
trovine::PlayerId epic(std::string id) { return trovine::pid::Epic{std::move(id)}; }

trovine::RigidBody body_at(float x, float y, float z) {
  trovine::RigidBody body;
  body.location = {x, y, z};
  body.rotation = {0, 0, 0, 1};
  body.linear_velocity = trovine::Vector3f{1, 2, 3};
  return body;
}

PlayerFrame player(trovine::PlayerId id, bool team_zero, std::optional<trovine::RigidBody> body) {
  PlayerFrame p;
  p.player_id = std::move(id);
  p.is_team_0 = team_zero;
  p.rigid_body = std::move(body);
  return p;
}

// A graph of the given root nodes (their providers come from the build),
// fed one hand-built FrameInput per frame.
class CoreStates : public ::testing::Test {
 protected:
  void use(std::initializer_list<NodeFactory> roots) {
    graph.declare_input_state<FrameInput>();
    for (NodeFactory make : roots) graph.add_node(make());
    ASSERT_TRUE(graph.build_analysis_graph());
  }
  void feed(const FrameInput& input) {
    const InputState inputs[] = {InputState::of(input)};
    Status status = graph.evaluate_frame(inputs);
    ASSERT_TRUE(status) << to_string(status.error());
  }
  template <class State>
  const State& state() {
    const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
    const State* found = ref ? ref->as<State>() : nullptr;
    EXPECT_NE(found, nullptr) << state_type_name_v<State>;
    static const State empty{};
    return found ? *found : empty;
  }
  AnalysisGraph graph;
};

// --- frame header ----------------------------------------------------------

TEST_F(CoreStates, FrameTimeIsFiniteAndNeverRunsBackwards) {
  use({&make_provider_node<FrameInfo>});
  struct Step {
    float time;
    float want_time;
    float want_dt;
  };
  // The input's own dt is nonsense on purpose: the header's step comes from
  // the times it has seen.
  const Step steps[] = {
      {kNaN, 0.0f, 0.0f},      // no valid time yet: time 0
      {2.0f, 2.0f, 0.0f},      // the first valid time is a first frame
      {2.5f, 2.5f, 0.5f},
      {2.5f, 2.5f, 0.0f},      // no movement
      {1.0f, 1.0f, 0.0f},      // backwards: the new time, no step
      {kNaN, 1.0f, 0.0f},      // not a number: previous time kept
      {kInf, 1.0f, 0.0f},
      {-kInf, 1.0f, 0.0f},
      {-3.0f, 1.0f, 0.0f},     // negative: previous time kept
      {1.25f, 1.25f, 0.25f},   // stepping from the last valid time
      {3e38f, 3e38f, 3e38f - 1.25f},
  };
  std::uint64_t frame = 10;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    FrameInput in;
    in.frame_number = frame;
    in.seconds_remaining = static_cast<std::int32_t>(frame);
    in.time = s.time;
    in.dt = frame % 2 ? kNaN : -kInf;
    feed(in);
    const FrameInfo& info = state<FrameInfo>();
    EXPECT_EQ(info.frame_number, frame);
    EXPECT_EQ(info.seconds_remaining, static_cast<std::int32_t>(frame));
    EXPECT_EQ(info.time, s.want_time);
    EXPECT_EQ(info.dt, s.want_dt);
    EXPECT_TRUE(std::isfinite(info.time) && std::isfinite(info.dt));
    EXPECT_FALSE(std::signbit(info.time));
    ++frame;
  }
}

TEST_F(CoreStates, NegativeZeroTimeIsZero) {
  use({&make_provider_node<FrameInfo>});
  FrameInput in;
  in.time = -0.0f;
  feed(in);
  EXPECT_FALSE(std::signbit(state<FrameInfo>().time));
  EXPECT_EQ(state<FrameInfo>().dt, 0.0f);
}

// --- the other copies --------------------------------------------------------

TEST_F(CoreStates, GameplayValuesAreCopiedWithTheStateCode) {
  use({&make_provider_node<GameplayState>});
  FrameInput in;
  in.game_state_phase = GameStatePhase{1, 53};
  in.game_state_time_remaining = 2;
  in.team_zero_score = 1;
  in.team_one_score = 4;
  in.team_zero_player_count = 2;
  in.team_one_player_count = 3;
  in.ball_has_been_hit = false;
  in.hit_team_is_zero = true;
  in.scored_on_team_is_zero = false;
  feed(in);
  // game_state, countdown, the two scores, the two player counts, ball hit,
  // hit team, scored-on team.
  const GameplayState want{53, 2, 1, 4, 2, 3, false, true, false};
  EXPECT_EQ(state<GameplayState>(), want);

  // The next frame knows nothing: everything goes absent, nothing lingers.
  feed(FrameInput{});
  EXPECT_EQ(state<GameplayState>(), GameplayState{});
}

// The listed records without the slots the node gives them, to compare with
// an input's, which carries none.
std::vector<PlayerFrame> unslotted(const PlayerFrameState& state) {
  std::vector<PlayerFrame> players = state.players;
  for (PlayerFrame& p : players) p.slot = kNoPlayerSlot;
  return players;
}

std::vector<std::uint32_t> slots_of(const PlayerFrameState& state) {
  std::vector<std::uint32_t> slots;
  for (const PlayerFrame& p : state.players) slots.push_back(p.slot);
  return slots;
}

TEST_F(CoreStates, PlayersBallAndControlsFollowEachFrameExactly) {
  use({&make_provider_node<PlayerFrameState>, &make_provider_node<PlayerControlState>,
       &make_provider_node<BallFrameState>});
  FrameInput first;
  first.ball = body_at(0, 0, 93);
  PlayerFrame a = player(epic("a-long-epic-account-id"), true, body_at(1, 2, 17));
  a.boost_amount = 85.0f;
  a.dodge_torque = trovine::Vector3f{0, 1, 0};
  a.match_score = 500;
  a.car_hitbox = car_hitbox_of_family(HitboxFamily::Dominus);
  a.dodge_active = true;
  // A car without a body keeps the rest of its record.
  PlayerFrame b = player(steam(7), false, std::nullopt);
  b.boost_amount = 12.0f;
  first.players = {a, b};
  first.player_controls.emplace(a.player_id, PlayerControl{true, false});
  first.player_controls.emplace(b.player_id, PlayerControl{false, true});
  first.player_controls.emplace(steam(9), PlayerControl{true, true});  // team unknown: control only
  feed(first);
  EXPECT_EQ(unslotted(state<PlayerFrameState>()), first.players);
  EXPECT_EQ(state<PlayerControlState>().players, first.player_controls);
  EXPECT_EQ(state<BallFrameState>().ball, first.ball);

  // Fewer and other players, no ball: the previous frame leaves nothing behind.
  FrameInput second;
  second.players = {player(steam(8), false, body_at(5, 5, 5))};
  second.player_controls.emplace(steam(8), PlayerControl{false, false});
  feed(second);
  EXPECT_EQ(unslotted(state<PlayerFrameState>()), second.players);
  EXPECT_EQ(state<PlayerControlState>().players, second.player_controls);
  EXPECT_FALSE(state<BallFrameState>().ball);

  // No players at all.
  feed(FrameInput{});
  EXPECT_TRUE(state<PlayerFrameState>().players.empty());
  EXPECT_TRUE(state<PlayerControlState>().players.empty());
}

// A state's name (a roster, a key set) at one frame: never 0, and the
// previous frame's exactly when `same`.
void expect_name(std::uint64_t name, std::uint64_t& previous, bool same) {
  EXPECT_NE(name, 0u);
  EXPECT_EQ(name == previous, same);
  previous = name;
}

// The calculators keep per-player state by slot, so a player keeps one slot
// for the match, leaving and coming back included; they trust their
// per-position lookups while the roster repeats, so it must change with any
// change of the ids or their order, and only then.
TEST_F(CoreStates, SlotsLastTheMatchAndTheRosterChangesExactlyWhenTheIdsDo) {
  use({&make_provider_node<PlayerFrameState>});
  struct Step {
    const char* what;
    std::vector<PlayerFrame> players;
    bool same_roster;
    std::vector<std::uint32_t> slots;
  };
  // A split-screen guest, under its host's platform id.
  trovine::PlayerId guest = steam(2);
  guest.split_screen_index = 1;
  const std::vector<Step> steps = {
      {"first list",
       {player(epic("alpha"), true, body_at(0, 0, 17)), player(steam(2), false, std::nullopt)},
       false,
       {0, 1}},
      {"same ids, other records",
       {player(epic("alpha"), false, std::nullopt), player(steam(2), true, body_at(9, 9, 9))},
       true,
       {0, 1}},
      {"swapped", {player(steam(2), false, std::nullopt), player(epic("alpha"), true, std::nullopt)}, false, {1, 0}},
      {"swapped back",
       {player(epic("alpha"), true, std::nullopt), player(steam(2), false, std::nullopt)},
       false,
       {0, 1}},
      {"same text, other kind",
       {player(epic("alpha"), true, std::nullopt), player(epic("2"), false, std::nullopt)},
       false,
       {0, 2}},
      {"one more",
       {player(epic("alpha"), true, std::nullopt), player(epic("2"), false, std::nullopt),
        player(steam(3), false, std::nullopt)},
       false,
       {0, 2, 3}},
      {"one text differs",
       {player(epic("alphb"), true, std::nullopt), player(epic("2"), false, std::nullopt),
        player(steam(3), false, std::nullopt)},
       false,
       {4, 2, 3}},
      {"the first two come back",
       {player(steam(2), true, std::nullopt), player(epic("alpha"), false, std::nullopt)},
       false,
       {1, 0}},
      {"a guest in its host's place",
       {player(guest, true, std::nullopt), player(epic("alpha"), false, std::nullopt)},
       false,
       {5, 0}},
      {"nobody", {}, false, {}},
      {"nobody again", {}, true, {}},
  };
  std::uint64_t previous = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    FrameInput in;
    in.players = step.players;
    feed(in);
    const PlayerFrameState& players = state<PlayerFrameState>();
    EXPECT_EQ(unslotted(players), step.players);
    EXPECT_EQ(slots_of(players), step.slots);
    for (const PlayerFrame& p : players.players) EXPECT_EQ(players.slot_ids.at(p.slot), p.player_id);
    expect_name(players.roster, previous, step.same_roster);
  }
  // Every slot ranked in player order, whatever order the players came in.
  const PlayerFrameState& players = state<PlayerFrameState>();
  ASSERT_EQ(players.slot_count(), 6u);
  ASSERT_EQ(players.slot_ranks.size(), 6u);
  for (std::size_t a = 0; a < 6; ++a) {
    for (std::size_t b = 0; b < 6; ++b) {
      EXPECT_EQ(players.slot_ranks[a] < players.slot_ranks[b],
                trovine::player_id_less(players.slot_ids[a], players.slot_ids[b]))
          << a << " " << b;
    }
  }
}

// The calculators trust each place of the controls' walk while their roster
// repeats, so it must change whenever an entry may come or go, and not when
// only the values do; the values reach their own keys whatever the
// order the input's map walks them in.
TEST_F(CoreStates, ControlRosterChangesWhenAnEntryComesOrGoes) {
  use({&make_provider_node<PlayerControlState>});
  struct Step {
    const char* what;
    std::vector<std::pair<trovine::PlayerId, PlayerControl>> controls;
    bool same_keys;
    // The input's map walks its keys in another order than the last one's.
    bool other_order = false;
  };
  const std::vector<Step> steps = {
      {"first entries", {{epic("alpha"), {true, false}}, {steam(2), {false, false}}}, false},
      {"same keys, other values", {{epic("alpha"), {false, true}}, {steam(2), {true, true}}}, true},
      {"one more", {{epic("alpha"), {false, true}}, {steam(2), {true, true}}, {steam(3), {}}}, false},
      {"same keys, another walk", {{epic("alpha"), {true, true}}, {steam(2), {false, true}}, {steam(3), {true, false}}},
       true, true},
      {"one other", {{epic("alpha"), {false, true}}, {steam(2), {true, true}}, {steam(4), {}}}, false},
      {"one fewer", {{epic("alpha"), {false, true}}, {steam(4), {}}}, false},
      {"same again", {{epic("alpha"), {false, false}}, {steam(4), {}}}, true},
      {"nobody", {}, false},
  };
  std::uint64_t previous = 0;
  std::vector<trovine::PlayerId> previous_walk;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    FrameInput in;
    // A map walks the keys it was given in an order of their insertion, so
    // the other walk comes from the entries given the other way round.
    if (step.other_order) {
      for (auto it = step.controls.rbegin(); it != step.controls.rend(); ++it) in.player_controls.emplace(it->first, it->second);
    } else {
      for (const auto& [id, control] : step.controls) in.player_controls.emplace(id, control);
    }
    std::vector<trovine::PlayerId> walk;
    for (const auto& entry : in.player_controls) walk.push_back(entry.first);
    if (step.other_order) {
      ASSERT_NE(walk, previous_walk);
    }
    previous_walk = walk;
    feed(in);
    const PlayerControlState& controls = state<PlayerControlState>();
    EXPECT_EQ(controls.players, in.player_controls);
    expect_name(controls.roster, previous, step.same_keys);
  }
}

// A builder's roster generation lets the copies pass over the ids and keys
// they already hold, but only for the input it was set in: a copy of that
// input under the same generation is compared afresh, and so is one under a
// new generation. The player state takes the generation that brought a new
// list.
TEST_F(CoreStates, RosterGenerationStandsOnlyForTheInputItWasSetIn) {
  use({&make_provider_node<PlayerFrameState>, &make_provider_node<PlayerControlState>});
  FrameInput kept;
  kept.players = {player(epic("alpha"), true, body_at(0, 0, 17)), player(steam(2), false, std::nullopt)};
  kept.player_controls.emplace(epic("alpha"), PlayerControl{true, false});
  kept.player_controls.emplace(steam(2), PlayerControl{false, false});
  kept.roster = FrameInputRoster{next_roster_generation(), &kept};
  feed(kept);
  const std::uint64_t roster = state<PlayerFrameState>().roster;
  EXPECT_EQ(roster, kept.roster_generation());

  // The same generation with the values refilled in place.
  kept.players[0].boost_amount = 40.0f;
  kept.players[1].rigid_body = body_at(3, 3, 3);
  kept.player_controls.at(steam(2)) = PlayerControl{true, true};
  feed(kept);
  EXPECT_EQ(unslotted(state<PlayerFrameState>()), kept.players);
  EXPECT_EQ(state<PlayerFrameState>().roster, roster);
  EXPECT_EQ(state<PlayerControlState>().players, kept.player_controls);

  // A copy with other ids and keys, still naming the first input.
  FrameInput copy = kept;
  EXPECT_EQ(copy.roster_generation(), 0u);
  copy.players[1].player_id = steam(3);
  copy.player_controls.erase(steam(2));
  copy.player_controls.emplace(steam(3), PlayerControl{false, true});
  feed(copy);
  EXPECT_EQ(unslotted(state<PlayerFrameState>()), copy.players);
  EXPECT_NE(state<PlayerFrameState>().roster, roster);
  EXPECT_NE(state<PlayerFrameState>().roster, 0u);
  EXPECT_EQ(state<PlayerControlState>().players, copy.player_controls);

  // Back to the first input, whose entry was added to under a new generation.
  kept.player_controls.emplace(steam(4), PlayerControl{true, false});
  kept.roster.generation = next_roster_generation();
  feed(kept);
  EXPECT_EQ(unslotted(state<PlayerFrameState>()), kept.players);
  EXPECT_EQ(state<PlayerFrameState>().roster, kept.roster_generation());
  EXPECT_EQ(state<PlayerControlState>().players, kept.player_controls);
  kept.player_controls.at(epic("alpha")) = PlayerControl{false, true};
  feed(kept);
  EXPECT_EQ(state<PlayerControlState>().players, kept.player_controls);

  // A list changed outside the builder drops the generation.
  kept.players[0].player_id = steam(5);
  kept.player_controls.erase(steam(4));
  kept.roster.generation = 0;
  feed(kept);
  EXPECT_EQ(unslotted(state<PlayerFrameState>()), kept.players);
  EXPECT_EQ(state<PlayerControlState>().players, kept.player_controls);
}

// The controls' roster names the state's own map, which outlives an input
// generation whose entries are all found again; it takes the generation that
// brought new entries, but never one older than itself: an input back under
// its old generation is copied into a map that may walk in another order.
TEST_F(CoreStates, ControlRosterTakesOnlyGenerationsThatBringNewEntries) {
  use({&make_provider_node<PlayerControlState>});
  FrameInput kept;
  kept.player_controls.emplace(epic("alpha"), PlayerControl{true, false});
  kept.player_controls.emplace(steam(2), PlayerControl{false, false});
  kept.roster = FrameInputRoster{next_roster_generation(), &kept};
  const std::uint64_t first = kept.roster_generation();
  feed(kept);
  EXPECT_EQ(state<PlayerControlState>().roster, first);

  // A new generation (another list moved) with the same entries.
  kept.player_controls.at(steam(2)) = PlayerControl{true, true};
  kept.roster.generation = next_roster_generation();
  feed(kept);
  EXPECT_EQ(state<PlayerControlState>().roster, first);
  EXPECT_EQ(state<PlayerControlState>().players, kept.player_controls);

  kept.player_controls.emplace(steam(3), PlayerControl{});
  kept.roster.generation = next_roster_generation();
  const std::uint64_t grown = kept.roster_generation();
  feed(kept);
  EXPECT_EQ(state<PlayerControlState>().roster, grown);

  FrameInput copy = kept;
  copy.player_controls.erase(steam(3));
  feed(copy);
  const std::uint64_t copied = state<PlayerControlState>().roster;
  EXPECT_NE(copied, 0u);
  EXPECT_NE(copied, grown);

  feed(kept);
  EXPECT_EQ(state<PlayerControlState>().players, kept.player_controls);
  EXPECT_NE(state<PlayerControlState>().roster, grown);
  EXPECT_NE(state<PlayerControlState>().roster, copied);
}

TEST_F(CoreStates, EventListsHoldOnlyTheCurrentFrame) {
  use({&make_provider_node<FrameEventsState>});
  FrameInput in;
  in.events.dodge_refresh_counter_available = true;
  in.events.demolish_pairs = {DemolishPair{steam(1), steam(2)}};
  GoalRecord goal;
  goal.scorer = steam(1);
  goal.frame = 4;
  in.events.goals = {goal};
  BoostPadRecord pad;
  pad.pad_name = "a pad name long enough to live on the heap";
  pad.player = steam(2);
  in.events.boost_pad_events = {pad, pad};
  TouchRecord hit;
  hit.frame = 4;
  hit.is_team_0 = true;
  in.events.touches = {hit};
  feed(in);
  EXPECT_EQ(state<FrameEventsState>(), in.events);

  // A quiet frame: seven empty lists, the flag still the replay's.
  FrameInput quiet;
  quiet.events.dodge_refresh_counter_available = true;
  feed(quiet);
  EXPECT_EQ(state<FrameEventsState>(), quiet.events);
}

// Each node passes a missing input on unchanged.
TEST(CoreStateNodes, MissingInputIsReportedAndTheStateKept) {
  struct Case {
    NodeFactory make;
    std::string_view missing_path;
  };
  const Case cases[] = {
      {&make_provider_node<FrameInfo>, state_type_name_v<FrameInput>},
      {&make_provider_node<GameplayState>, state_type_name_v<FrameInput>},
      {&make_provider_node<BallFrameState>, state_type_name_v<FrameInput>},
      {&make_provider_node<PlayerFrameState>, state_type_name_v<FrameInput>},
      {&make_provider_node<PlayerControlState>, state_type_name_v<FrameInput>},
      {&make_provider_node<FrameEventsState>, state_type_name_v<FrameInput>},
      {&make_provider_node<LivePlayState>, state_type_name_v<FrameInput>},
      {&make_provider_node<PlayerVerticalState>, state_type_name_v<PlayerFrameState>},
  };
  for (const Case& c : cases) {
    std::unique_ptr<AnalysisNode> node = c.make();
    SCOPED_TRACE(std::string(node->name()));
    EXPECT_EQ(node->state().type_id(), node->state_type_id());
    AnalysisContext empty;
    Status status = node->evaluate(empty);
    ASSERT_FALSE(status);
    EXPECT_EQ(message_of(status.error()), missing(c.missing_path));
  }

  // Live play reports the first missing state in its lookup order.
  FrameInput input;
  AnalysisContext context;
  context.state_map_insert(state_type_id_v<FrameInput>, StateRef::of(input));
  std::unique_ptr<AnalysisNode> live = make_provider_node<LivePlayState>();
  Status status = live->evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_EQ(message_of(status.error()), missing(state_type_name_v<GameplayState>));
}

// The nodes' identities, and a graph that is handed only the two derived
// nodes completes itself with their providers, in dependency order.
TEST(CoreStateNodes, GraphAddsTheProvidersOfTheDerivedStates) {
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_provider_node<LivePlayState>());
  graph.add_node(make_provider_node<PlayerVerticalState>());
  ASSERT_TRUE(graph.build_analysis_graph());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < graph.node_count(); ++i) names.emplace_back(graph.node(i).name());
  auto position = [&](std::string_view name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  ASSERT_EQ(names.size(), 5u);
  EXPECT_LT(position("gameplay_state"), position("live_play"));
  EXPECT_LT(position("frame_events_state"), position("live_play"));
  EXPECT_LT(position("player_frame_state"), position("player_vertical_state"));

  const std::unique_ptr<AnalysisNode> live = make_provider_node<LivePlayState>();
  EXPECT_EQ(live->state_type_name(), "lumen_tally::stats::calculators::live_play::LivePlayState");
  const std::vector<NodeDependency> deps = live->dependencies();
  ASSERT_EQ(deps.size(), 3u);
  EXPECT_EQ(deps[0].state_type_name, state_type_name_v<FrameInput>);
  EXPECT_EQ(deps[0].default_factory, nullptr);
  EXPECT_EQ(deps[1].state_type_name, "lumen_tally::stats::calculators::frame_components::GameplayState");
  EXPECT_EQ(deps[2].state_type_name, "lumen_tally::stats::calculators::frame_components::FrameEventsState");
  EXPECT_NE(deps[2].default_factory, nullptr);
  EXPECT_EQ(make_provider_node<FrameInfo>()->name(), "frame_info");
  EXPECT_EQ(make_provider_node<FrameInfo>()->dependencies().size(), 1u);
}

// --- live play --------------------------------------------------------------

struct PlayFrame {
  std::optional<std::uint32_t> game_state;
  std::optional<std::int32_t> countdown;
  std::optional<bool> ball_hit;
  std::optional<std::int32_t> score_zero;
  std::optional<std::int32_t> score_one;
  bool goal_record = false;
  LivePlayPhase want;
  std::optional<std::int32_t> clock = std::nullopt;  // the match clock
};

struct PlayScript {
  const char* what;
  std::vector<PlayFrame> frames;
};

FrameInput play_input(const PlayFrame& f) {
  FrameInput in;
  if (f.game_state) in.game_state_phase = GameStatePhase{1, *f.game_state};
  in.game_state_time_remaining = f.countdown;
  in.ball_has_been_hit = f.ball_hit;
  in.team_zero_score = f.score_zero;
  in.team_one_score = f.score_one;
  if (f.goal_record) in.events.goals.push_back(GoalRecord{});
  in.seconds_remaining = f.clock;
  return in;
}

using P = LivePlayPhase;
constexpr auto no = std::nullopt;

TEST_F(CoreStates, LivePlayPhaseFollowsTheRule) {
  const PlayScript scripts[] = {
      {"nothing replicated is live", {{no, no, no, no, no, false, P::Live}, {no, no, no, no, no, false, P::Live}}},
      {"a match's kickoff, goal and next kickoff",
       {{53, 3, false, 0, 0, false, P::KickoffCountdown},
        {53, 1, false, 0, 0, false, P::KickoffCountdown},
        {no, 0, false, 0, 0, false, P::AwaitingKickoffTouch},
        {no, 0, true, 0, 0, false, P::Live},
        {no, 0, true, 1, 0, false, P::PostGoal},   // the score rose
        {67, 0, true, 1, 0, false, P::PostGoal},
        {no, 0, true, 1, 0, false, P::PostGoal},   // still pending
        {53, 3, false, 1, 0, false, P::KickoffCountdown},
        {no, 0, false, 1, 0, false, P::AwaitingKickoffTouch},
        {no, 0, true, 1, 0, false, P::Live}}},
      {"a present countdown value wins over the state name",
       {{53, 0, true, no, no, false, P::Live}, {53, no, true, no, no, false, P::KickoffCountdown},
        {53, 4, true, no, no, false, P::Live}, {53, 4, false, no, no, false, P::AwaitingKickoffTouch}}},
      {"a goal record without scores",
       {{no, no, true, no, no, false, P::Live}, {no, no, true, no, no, true, P::PostGoal},
        {no, no, true, no, no, false, P::PostGoal}, {no, no, false, no, no, false, P::AwaitingKickoffTouch}}},
      {"a falling score and the first scores are no goal",
       {{no, no, true, 3, 2, false, P::Live}, {no, no, true, 0, 0, false, P::Live},
        {no, no, true, no, no, false, P::Live}, {no, no, true, 0, 1, false, P::PostGoal}}},
      {"the post-goal and replay state",
       {{67, no, true, no, no, false, P::PostGoal}, {67, 2, true, no, no, false, P::KickoffCountdown},
        {67, no, false, no, no, false, P::PostGoal},  // no reset in that state
        {no, no, true, no, no, false, P::Live}}},
      {"a reset in the goal's own frame clears it",
       {{no, no, true, 0, 0, false, P::Live}, {no, no, false, 1, 0, true, P::AwaitingKickoffTouch},
        {no, no, true, 1, 0, false, P::Live}}},
      {"a goal signalled during the post-goal state stays pending after it",
       {{67, no, true, 0, 0, true, P::PostGoal}, {no, no, true, 0, 0, false, P::PostGoal},
        {no, 2, true, 0, 0, false, P::KickoffCountdown}, {no, 0, true, 0, 0, false, P::Live}}},
      {"play on after a goal with no kickoff: the clock runs on",
       {{no, no, true, 0, 0, false, P::Live, 230},
        {no, no, true, 1, 0, true, P::PostGoal, 230},
        {no, no, true, 1, 0, false, P::PostGoal, 231},  // a clock catching up by a second
        {no, no, true, 1, 0, false, P::Live, 232},
        {no, no, true, 1, 0, false, P::Live, 233}}},
      {"a clock moving after a goal in a named state is no resumption",
       {{no, no, true, 0, 0, false, P::Live, 173},
        {no, no, true, 1, 0, true, P::PostGoal, 173},
        {53, 0, true, 1, 0, false, P::PostGoal, 171},
        {67, no, true, 1, 0, false, P::PostGoal, 169},
        {no, no, true, 1, 0, false, P::PostGoal, no},  // no clock: nothing to compare
        {53, 3, false, 1, 0, false, P::KickoffCountdown, 169}}},
  };
  for (const PlayScript& script : scripts) {
    SCOPED_TRACE(script.what);
    AnalysisGraph fresh;
    graph = std::move(fresh);
    use({&make_provider_node<LivePlayState>});
    EXPECT_EQ(state<LivePlayState>(), (LivePlayState{false, P::Inactive})) << "before the first frame";
    int index = 0;
    for (const PlayFrame& frame : script.frames) {
      SCOPED_TRACE(index++);
      feed(play_input(frame));
      const LivePlayState& live = state<LivePlayState>();
      EXPECT_EQ(live_play_phase_name(live.phase), live_play_phase_name(frame.want));
      EXPECT_EQ(live.is_live_play, frame.want == P::Live);
    }
  }
}

// A kickoff whose countdown end never reaches the stream: a laggy recording
// sends the 3, then nothing until the goal, and its been-hit flag still
// reads true from the previous play.
struct LateCountdownFrame {
  float time;
  std::optional<std::int32_t> countdown;
  float car_speed = 0;   // across the floor, uu/s
  float ball_speed = 0;
  bool hit_record = false;
  LivePlayPhase want = LivePlayPhase::KickoffCountdown;
  std::optional<std::uint32_t> game_state = std::nullopt;
  bool goal_record = false;
};

FrameInput late_countdown_input(const LateCountdownFrame& f) {
  FrameInput in;
  in.time = f.time;
  in.game_state_time_remaining = f.countdown;
  if (f.game_state) in.game_state_phase = GameStatePhase{1, *f.game_state};
  in.ball_has_been_hit = true;
  trovine::RigidBody ball;
  ball.location = {0, 0, 93};
  ball.linear_velocity = trovine::Vector3f{0, f.ball_speed, -5};
  in.ball = ball;
  PlayerFrameInput car;
  trovine::RigidBody body;
  body.location = {0, -4608, 17};
  body.linear_velocity = trovine::Vector3f{f.car_speed * 0.6f, f.car_speed * 0.8f, 0};
  car.rigid_body = body;
  in.players.push_back(car);
  if (f.hit_record) in.events.touches.push_back(TouchRecord{});
  if (f.goal_record) in.events.goals.push_back(GoalRecord{});
  return in;
}

TEST_F(CoreStates, LivePlayGoesLiveWhenACountdownsEndIsLost) {
  const struct {
    const char* what;
    std::vector<LateCountdownFrame> frames;
  } scripts[] = {
      {"cars released after the countdown's time, then the kickoff touch",
       {{0.0f, 3},
        {2.0f, 3, 900},  // within its time nothing moving can end it
        {3.4f, 3, 900},
        {3.6f, 3, 900, 0, false, P::AwaitingKickoffTouch},
        {5.0f, 3, 1400, 0, false, P::AwaitingKickoffTouch},
        {6.0f, 3, 1400, 0, true, P::Live},
        {7.0f, 3, 1400, 1500, false, P::Live}}},
      {"a goal while the ball showed no touch",
       {{0.0f, 3}, {3.6f, 3, 900, 0, false, P::AwaitingKickoffTouch},
        {9.0f, 3, 900, 0, false, P::PostGoal, no, true}, {9.5f, 3, 900, 0, false, P::PostGoal}}},
      {"a late end with everything still is a countdown",
       {{0.0f, 3}, {4.0f, 3}, {5.2f, 3}, {5.3f, 0, 0, 0, false, P::Live}}},
      {"the ball in flight shows the kickoff was touched",
       {{0.0f, 3}, {3.0f, 3, 0, 2000}, {3.6f, 3, 0, 2000, false, P::Live}, {3.7f, 3, 0, 0, false, P::Live}}},
      {"a new countdown is timed afresh",
       {{0.0f, 3}, {4.0f, 3, 900, 0, false, P::AwaitingKickoffTouch}, {5.0f, 0, 900, 0, false, P::Live},
        {20.0f, 3}, {22.0f, 3, 900}, {23.6f, 3, 900, 0, false, P::AwaitingKickoffTouch}}},
      {"a countdown the state names alone",
       {{0.0f, no, 0, 0, false, P::KickoffCountdown, 53},
        {3.0f, no, 900, 0, false, P::KickoffCountdown, 53},
        {3.6f, no, 900, 0, false, P::AwaitingKickoffTouch, 53}}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.what);
    AnalysisGraph fresh;
    graph = std::move(fresh);
    use({&make_provider_node<LivePlayState>});
    int index = 0;
    for (const LateCountdownFrame& frame : script.frames) {
      SCOPED_TRACE(index++);
      feed(late_countdown_input(frame));
      EXPECT_EQ(live_play_phase_name(state<LivePlayState>().phase), live_play_phase_name(frame.want));
    }
  }
}

TEST(LivePlayPhaseCodes, CodesNamesAndTheTouchPhases) {
  struct Row {
    std::uint8_t code;
    std::optional<LivePlayPhase> phase;
    std::string_view name;
    bool touch_or_live;
  };
  const Row rows[] = {
      {0, P::Inactive, "Inactive", false},
      {1, P::KickoffCountdown, "KickoffCountdown", false},
      {2, P::AwaitingKickoffTouch, "AwaitingKickoffTouch", true},
      {3, P::Live, "Live", true},
      {4, P::PostGoal, "PostGoal", false},
      {5, no, "Unknown", false},
      {255, no, "Unknown", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.code));
    EXPECT_EQ(live_play_phase_from_code(row.code), row.phase);
    const auto raw = static_cast<LivePlayPhase>(row.code);
    EXPECT_EQ(live_play_phase_name(raw), row.name);
    EXPECT_EQ(is_kickoff_touch_or_live(raw), row.touch_or_live);
  }
}

// --- height bands -----------------------------------------------------------

TEST_F(CoreStates, HeightBandsPerPlayerWithABody) {
  use({&make_provider_node<PlayerVerticalState>});
  // At every frame the bands by slot answer what the map holds for each
  // listed player, and nothing for a slot not listed.
  const auto expect_bands_by_slot = [&] {
    const PlayerFrameState& list = state<PlayerFrameState>();
    const PlayerVerticalState& vertical = state<PlayerVerticalState>();
    ASSERT_EQ(vertical.bands_by_slot.size(), list.slot_count());
    std::vector<std::optional<HeightBand>> want(list.slot_count());
    for (const PlayerFrame& p : list.players) {
      const auto entry = vertical.players.find(p.player_id);
      if (entry != vertical.players.end()) want[p.slot] = entry->second.height_band;
    }
    EXPECT_EQ(vertical.bands_by_slot, want);
  };
  struct Row {
    float z;
    HeightBand band;
  };
  const Row rows[] = {
      {-5.0f, HeightBand::Ground}, {20.0f, HeightBand::Ground},     {std::nextafter(20.0f, 30.0f), HeightBand::LowAir},
      {735.0f, HeightBand::LowAir}, {735.525f, HeightBand::HighAir}, {2044.0f, HeightBand::HighAir},
      {kNaN, HeightBand::LowAir},   {kInf, HeightBand::HighAir},     {-kInf, HeightBand::Ground},
  };
  FrameInput in;
  for (std::size_t i = 0; i < std::size(rows); ++i) in.players.push_back(player(steam(i), true, body_at(0, 0, rows[i].z)));
  in.players.push_back(player(steam(100), false, std::nullopt));  // no body: no entry
  feed(in);
  expect_bands_by_slot();
  const PlayerVerticalState& vertical = state<PlayerVerticalState>();
  EXPECT_EQ(vertical.players.size(), std::size(rows));
  EXPECT_FALSE(vertical.players.contains(steam(100)));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].z);
    ASSERT_TRUE(vertical.players.contains(steam(i)));
    const PlayerVertical& v = vertical.players.at(steam(i));
    EXPECT_EQ(height_band_label(v.height_band), height_band_label(rows[i].band));
    if (!std::isnan(rows[i].z)) {
      EXPECT_EQ(v.height, rows[i].z);
    }
  }

  // The next frame: a player loses its body, another is listed twice (the
  // later record wins, and its slot answers it), one is new.
  FrameInput next;
  next.players = {player(steam(0), true, std::nullopt), player(steam(1), true, body_at(0, 0, 800)),
                  player(steam(1), true, body_at(0, 0, 100)), player(epic("new"), false, body_at(0, 0, 10))};
  feed(next);
  expect_bands_by_slot();
  // Listed twice, once without a body: the slot answers the other's band.
  FrameInput twice;
  twice.players = {player(steam(1), true, std::nullopt), player(steam(1), true, body_at(0, 0, 800))};
  feed(twice);
  expect_bands_by_slot();
  EXPECT_EQ(state<PlayerVerticalState>().bands_by_slot.at(state<PlayerFrameState>().players[0].slot),
            HeightBand::HighAir);
  feed(next);
  const PlayerVerticalState& after = state<PlayerVerticalState>();
  EXPECT_EQ(after.players.size(), 2u);
  EXPECT_EQ(after.players.at(steam(1)), (PlayerVertical{100.0f, HeightBand::LowAir}));
  EXPECT_EQ(after.players.at(epic("new")), (PlayerVertical{10.0f, HeightBand::Ground}));

  // The same two players over two more frames: each frame's heights.
  for (const float z : {900.0f, 15.0f}) {
    SCOPED_TRACE(z);
    FrameInput steady;
    steady.players = {player(steam(1), true, body_at(0, 0, z)), player(epic("new"), false, body_at(0, 0, z + 1))};
    feed(steady);
    expect_bands_by_slot();
    const PlayerVerticalState& now = state<PlayerVerticalState>();
    EXPECT_EQ(now.players.size(), 2u);
    EXPECT_EQ(now.players.at(steam(1)), (PlayerVertical{z, height_band_of(z)}));
    EXPECT_EQ(now.players.at(epic("new")), (PlayerVertical{z + 1, height_band_of(z + 1)}));
  }

  feed(FrameInput{});
  expect_bands_by_slot();
  EXPECT_TRUE(state<PlayerVerticalState>().players.empty());
}

TEST(HeightBandCodes, LabelsAndStoredCodes) {
  EXPECT_EQ(height_band_label(HeightBand::Ground), "ground");
  EXPECT_EQ(height_band_label(HeightBand::LowAir), "low_air");
  EXPECT_EQ(height_band_label(HeightBand::HighAir), "high_air");
  EXPECT_EQ(height_band_label(static_cast<HeightBand>(9)), "low_air");
  EXPECT_EQ(height_band_from_code(0), HeightBand::Ground);
  EXPECT_EQ(height_band_from_code(2), HeightBand::HighAir);
  EXPECT_EQ(height_band_from_code(3), std::nullopt);
  EXPECT_EQ(height_band_from_code(255), std::nullopt);
}

}  // namespace
}  // namespace lumen_tally
