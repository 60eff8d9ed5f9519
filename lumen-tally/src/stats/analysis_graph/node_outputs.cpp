/*
 * Ties builtin analysis nodes to the event streams and stat definitions they put out, and serves
 * that table whole or as the rows of one node. The table is built on the first request, when each
 * row resolves its definition name in the catalogue. Both public functions return views into this
 * one static table, so callers share the rows and copy nothing. The lookup by node depends on the
 * rows of a node standing next to each other.
 */
#include "lumen_tally/stats/node_outputs.hpp"

#include <array>
#include <optional>

namespace lumen_tally {
namespace {

// Resolves the definition by name once, while the table is being built. Stream and definition are
// separate arguments because they can differ: the air_dribble stream uses the ball_carry
// definition, and the backboard stream uses backboard_bounce. A row given std::nullopt, such as
// threat_touch, has a definition but no event stream.
NodeOutput row(std::string_view node, std::string_view node_type, std::string_view calculator,
               std::optional<EventStreamDeclaration> stream, std::string_view definition) {
  // A name the catalogue lacks yields a null definition pointer here, not an error, so a misspelt
  // name still produces a row.
  return NodeOutput{stream, find_stat_definition(definition), node, node_type, calculator, {}};
}

// The size 52 must follow the number of rows. One row too many does not compile, but one too few
// does, and leaves a value-initialised entry at the end that both public functions would treat as
// a row.
const std::array<NodeOutput, 52>& table() {
  // A function-local static is initialised once, on the first call, even if several threads arrive
  // together. When adding an output to a node that already has rows, put it beside them: the seven
  // positioning rows, for instance, are found only as one unbroken run. Rows are grouped by node
  // name and not by calculator, so goal_context stays apart from match_stats although both name
  // MatchStatsCalculator.
  static const std::array<NodeOutput, 52> outputs{{
      row("ball_carry", "BallCarryNode", "BallCarryCalculator", EventStreamDeclaration{0, 0.0f, "ball_carry"}, "ball_carry"),
      row("ball_third", "BallThirdNode", "BallThirdCalculator", EventStreamDeclaration{1, 0.0f, "ball_third"}, "ball_third"),
      row("double_tap", "DoubleTapNode", "DoubleTapCalculator", EventStreamDeclaration{0, 0.0f, "double_tap"}, "double_tap"),
      row("possession", "PossessionNode", "PossessionCalculator", EventStreamDeclaration{0, 6.0f, "possession"}, "possession"),
      row("powerslide", "PowerslideNode", "PowerslideCalculator", EventStreamDeclaration{0, 0.0f, "powerslide"}, "powerslide"),
      row("speed_flip", "SpeedFlipNode", "SpeedFlipCalculator", EventStreamDeclaration{0, 0.0f, "speed_flip"}, "speed_flip"),
      row("air_dribble", "AirDribbleNode", "AirDribbleCalculator", EventStreamDeclaration{0, 4.0f, "air_dribble"}, "ball_carry"),
      row("dodge_reset", "DodgeResetNode", "DodgeResetCalculator", EventStreamDeclaration{1, 0.0f, "dodge_reset"}, "dodge_reset"),
      row("dodge_reset", "DodgeResetNode", "DodgeResetCalculator", EventStreamDeclaration{0, 0.0f, "flip_reset"}, "flip_reset"),
      row("fifty_fifty", "FiftyFiftyNode", "FiftyFiftyCalculator", EventStreamDeclaration{0, 0.0f, "fifty_fifty"}, "fifty_fifty"),
      row("half_volley", "HalfVolleyNode", "HalfVolleyCalculator", EventStreamDeclaration{0, 0.0f, "half_volley"}, "half_volley"),
      row("match_stats", "MatchStatsNode", "MatchStatsCalculator", EventStreamDeclaration{1, 0.0f, "timeline"}, "timeline"),
      row("match_stats", "MatchStatsNode", "MatchStatsCalculator", EventStreamDeclaration{1, 0.0f, "core_player"}, "core_player_scoreboard"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "player_activity"}, "player_activity"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "field_third"}, "field_third"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "field_half"}, "field_half"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "ball_depth"}, "ball_depth"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "depth_role"}, "depth_role"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "ball_proximity"}, "ball_proximity"),
      row("positioning", "PositioningNode", "PositioningCalculator", EventStreamDeclaration{0, 0.0f, "shadow_defense"}, "shadow_defense"),
      row("wall_aerial", "WallAerialNode", "WallAerialCalculator", EventStreamDeclaration{0, 0.0f, "wall_aerial"}, "wall_aerial"),
      row("ceiling_shot", "CeilingShotNode", "CeilingShotCalculator", EventStreamDeclaration{0, 0.0f, "ceiling_shot"}, "ceiling_shot"),
      row("dodge", "FlipImpulseNode", "FlipImpulseCalculator", EventStreamDeclaration{0, 0.5f, "dodge"}, "dodge"),
      row("goal_context", "GoalContextNode", "MatchStatsCalculator", EventStreamDeclaration{2, 0.0f, "goal_context"}, "goal_context"),
      row("beaten_to_ball", "BeatenToBallNode", "BeatenToBallCalculator", EventStreamDeclaration{0, 0.0f, "beaten_to_ball"}, "beaten_to_ball"),
      row("expected_goals", "ExpectedGoalsNode", "ExpectedGoalsCalculator", std::nullopt, "threat_touch"),
      row("expected_goals", "ExpectedGoalsNode", "ExpectedGoalsCalculator", std::nullopt, "threat_episode"),
      row("controlled_play", "ControlledPlayNode", "ControlledPlayCalculator", EventStreamDeclaration{0, 0.0f, "controlled_play"}, "controlled_play"),
      row("backboard_bounce_state", "BackboardBounceStateNode", "BackboardBounceCalculator", std::nullopt, "backboard_bounce"),
      row("loose_possession", "LoosePossessionNode", "LoosePossessionCalculator", EventStreamDeclaration{0, 1.5f, "loose_possession"}, "loose_possession"),
      row("wall_aerial_shot", "WallAerialShotNode", "WallAerialShotCalculator", EventStreamDeclaration{0, 0.0f, "wall_aerial_shot"}, "wall_aerial_shot"),
      row("player_possession", "PlayerPossessionNode", "PlayerPossessionCalculator", EventStreamDeclaration{0, 2.0f, "player_possession"}, "player_possession"),
      row("territorial_pressure", "TerritorialPressureNode", "TerritorialPressureCalculator", EventStreamDeclaration{0, 0.0f, "territorial_pressure"}, "territorial_pressure"),
      row("bump", "BumpNode", "BumpCalculator", EventStreamDeclaration{0, 0.0f, "bump"}, "bump"),
      row("demo", "DemoNode", "DemoCalculator", EventStreamDeclaration{0, 0.0f, "demolition"}, "demolition"),
      row("pass", "PassNode", "PassCalculator", EventStreamDeclaration{0, 0.0f, "pass"}, "pass"),
      row("rush", "RushNode", "RushCalculator", EventStreamDeclaration{0, 0.0f, "rush"}, "rush"),
      row("boost", "BoostNode", "BoostCalculator", EventStreamDeclaration{0, 0.5f, "boost_pickups"}, "boost_pickups"),
      row("boost", "BoostNode", "BoostCalculator", EventStreamDeclaration{0, 0.0f, "boost_respawn"}, "boost_respawn"),
      row("flick", "FlickNode", "FlickCalculator", EventStreamDeclaration{0, 0.0f, "flick"}, "flick"),
      row("touch", "TouchNode", "TouchCalculator", EventStreamDeclaration{2, 0.0f, "touch"}, "touch"),
      row("whiff", "WhiffNode", "WhiffCalculator", EventStreamDeclaration{0, 0.0f, "whiff"}, "whiff"),
      row("center", "CenterNode", "CenterCalculator", EventStreamDeclaration{0, 0.0f, "center"}, "center"),
      row("kickoff", "KickoffNode", "KickoffCalculator", EventStreamDeclaration{0, 12.0f, "kickoff"}, "kickoff"),
      row("movement", "MovementNode", "MovementCalculator", EventStreamDeclaration{0, 0.0f, "movement"}, "movement"),
      row("rotation", "RotationNode", "RotationCalculator", EventStreamDeclaration{0, 0.0f, "rotation_role"}, "rotation_role"),
      row("rotation", "RotationNode", "RotationCalculator", EventStreamDeclaration{0, 0.0f, "first_man_change"}, "first_man_change"),
      row("wavedash", "WavedashNode", "WavedashCalculator", EventStreamDeclaration{0, 0.0f, "wavedash"}, "wavedash"),
      row("backboard", "BackboardNode", "BackboardCalculator", EventStreamDeclaration{0, 0.0f, "backboard"}, "backboard_bounce"),
      row("ball_half", "BallHalfNode", "BallHalfCalculator", EventStreamDeclaration{1, 0.0f, "ball_half"}, "ball_half"),
      row("half_flip", "HalfFlipNode", "HalfFlipCalculator", EventStreamDeclaration{0, 0.0f, "half_flip"}, "half_flip"),
      row("one_timer", "OneTimerNode", "OneTimerCalculator", EventStreamDeclaration{0, 0.0f, "one_timer"}, "one_timer"),
  }};
  return outputs;
}

}  // namespace

// The span covers every row in table order and stays valid as long as the static table lives, so
// callers may keep it.
std::span<const NodeOutput> all_builtin_node_outputs() noexcept { return table(); }

// Finds the first row with the name and extends to the end of its run. For "positioning" first
// stops at 13 and last at 20, which gives seven rows; for "rotation" they stop at 45 and 47, which
// gives two. The whole name must match, so "backboard" does not pick up backboard_bounce_state.
std::span<const NodeOutput> builtin_node_outputs(std::string_view node_name) noexcept {
  const auto& all = table();
  // The bounds test stands before the element access in both loops, so index 52 is never read when
  // a name is unknown or its run reaches the end of the table.
  std::size_t first = 0;
  while (first < all.size() && all[first].node_name != node_name) ++first;
  // Starting at first and not at 0 keeps the run empty for an unknown name, since both indices are
  // then 52.
  std::size_t last = first;
  while (last < all.size() && all[last].node_name == node_name) ++last;
  // For an unknown name this is a span of length 0 that starts one past the last row, which is a
  // valid pointer as long as it is not dereferenced.
  return std::span<const NodeOutput>(all.data() + first, last - first);
}

}  // namespace lumen_tally
