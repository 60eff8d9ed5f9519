/*
 * Gives 78 analysis state types an identity at compile time while their definitions stay unseen.
 * The forward declarations come first because the macros below use the types as template
 * arguments; incomplete types are enough, since an identity holds only text, a flag and an id
 * hashed from the path. A typed lookup then goes from the type to its StateIdentity and compares
 * ids. A translation unit takes a state's identity from here or from that state's header under
 * state_ids, not from both, because each defines the same specialisation. The texts in the two
 * places must stay equal, or one type would have two ids.
 */
#pragma once
// The identities of every analysis state type, in one light header.
//
// Nodes name the states they read through dependency_on<State>() and look
// them up with get_state<State>(context); both need only what is declared
// here (the type's name, full path, id and its node's default factory), never
// the state's definition. So a node's header includes the headers of the
// states whose fields it reads, and nothing includes a node merely to depend
// on it: no include cycles between the nodes of different subsystems.
//
// The types are declared with the `struct` key; define them with that key
// (their members may still be private). Each node state type's factory
// make_provider_node<Type>() is defined once, beside its node, as
//   template <> std::unique_ptr<AnalysisNode> make_provider_node<Type>() { ... }

#include <memory>
#include <string_view>

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

// The replay metadata handed to every node once, and the per-frame input that
// the driver supplies as the graph's one input state.
struct ReplayMeta;
// Unlike ReplayMeta, which is only named here, FrameInput also receives an identity below, so it
// can be used as the State of a dependency or a lookup. It stands apart from the list that follows
// because no node publishes it.
struct FrameInput;

// State types published by the 77 node types, in catalogue order.
struct FrameInfo;
// The order of this list is repeated by the node macros below, one macro for each declaration,
// which makes a forgotten entry easy to spot. The `struct` key matters beyond style: Microsoft's
// ABI encodes struct or class in mangled names, so a type defined with the other key can leave
// make_provider_node<Type>() unresolved at link time.
struct GameplayState;
struct BallFrameState;
struct PlayerFrameState;
struct PlayerControlState;
struct FrameEventsState;
struct LivePlayState;
struct MatchStatsCalculator;
struct BackboardCalculator;
struct BackboardBounceState;
struct CeilingShotCalculator;
struct CenterCalculator;
struct ControlledPlayCalculator;
struct ContinuousBallControlState;
struct DoubleTapCalculator;
struct ThreatFeaturesState;
struct ExpectedGoalsCalculator;
struct FiftyFiftyCalculator;
struct FiftyFiftyState;
struct KickoffCalculator;
struct PlayerPossessionCalculator;
struct LoosePossessionCalculator;
struct PossessionCalculator;
struct PossessionState;
struct BallHalfCalculator;
struct BallThirdCalculator;
struct TerritorialPressureCalculator;
struct RotationCalculator;
struct RushCalculator;
struct TouchCalculator;
struct TouchState;
struct WallAerialCalculator;
struct WallAerialShotCalculator;
struct WhiffCalculator;
struct BeatenToBallCalculator;
struct WavedashCalculator;
struct FlipImpulseCalculator;
struct SpeedFlipCalculator;
struct HalfFlipCalculator;
struct HalfVolleyCalculator;
struct FlickCalculator;
struct AerialGoalCalculator;
struct HighAerialGoalCalculator;
struct LongDistanceGoalCalculator;
struct OwnHalfGoalCalculator;
struct EmptyNetGoalCalculator;
struct CounterAttackGoalCalculator;
struct SustainedPressureGoalCalculator;
struct KickoffGoalCalculator;
struct FlickGoalCalculator;
struct CeilingShotGoalCalculator;
struct DoubleTapGoalCalculator;
struct OneTimerGoalCalculator;
struct PassingGoalCalculator;
struct AirDribbleGoalCalculator;
struct FlipResetGoalCalculator;
struct FlipIntoBallGoalCalculator;
struct BumpGoalCalculator;
struct DemoGoalCalculator;
struct HalfVolleyGoalCalculator;
struct OneTimerCalculator;
struct GoalContextState;
struct PassCalculator;
struct DodgeResetCalculator;
struct BallCarryCalculator;
struct AirDribbleCalculator;
struct BoostCalculator;
struct BumpCalculator;
struct MovementCalculator;
struct PositioningCalculator;
struct PowerslideCalculator;
struct PlayerVerticalState;
struct DemoCalculator;
struct SettingsCalculator;
struct StatsProjectionState;
struct StatsTimelineFrameState;
// A new state type needs its declaration in this list, before the macros, and a matching macro
// line below. The macro would not compile without the declaration, whereas a declaration without
// its macro compiles here and fails only where state_type_id_v or state_type_name_v is used for
// that type.
struct StatsTimelineEventsState;

// The input macro sets has_provider to false, leaves node_name empty and declares no factory. A
// call of make_provider_node<FrameInput>() would therefore pick the undefined primary template and
// fail to link, so code that builds missing providers has to test has_provider first. The
// semicolon after the macro closes the specialised struct.
LUMEN_TALLY_INPUT_STATE_TYPE(FrameInput, "lumen_tally::stats::calculators::frame_input::FrameInput");

// Each node macro expands to two things: the complete StateIdentity specialisation, and a
// declaration of the factory specialisation that the trailing semicolon finishes. The factory's
// declaration has to be visible before its first use, and its one definition must be linked in.
// AnalysisNode is still incomplete here, which suffices to declare the function; code that calls
// it and lets the unique_ptr destroy the node needs the full class.
LUMEN_TALLY_NODE_STATE_TYPE(FrameInfo, "frame_info", "lumen_tally::stats::calculators::frame_components::FrameInfo");
LUMEN_TALLY_NODE_STATE_TYPE(GameplayState, "gameplay_state", "lumen_tally::stats::calculators::frame_components::GameplayState");
LUMEN_TALLY_NODE_STATE_TYPE(BallFrameState, "ball_frame_state", "lumen_tally::stats::calculators::frame_components::BallFrameState");
LUMEN_TALLY_NODE_STATE_TYPE(PlayerFrameState, "player_frame_state", "lumen_tally::stats::calculators::frame_components::PlayerFrameState");
LUMEN_TALLY_NODE_STATE_TYPE(PlayerControlState, "player_control_state", "lumen_tally::stats::calculators::frame_components::PlayerControlState");
LUMEN_TALLY_NODE_STATE_TYPE(FrameEventsState, "frame_events_state", "lumen_tally::stats::calculators::frame_components::FrameEventsState");
// The node name can't be worked out from the type name by rule: LivePlayState is published by
// "live_play", without the suffix, while GameplayState is published by "gameplay_state". Take the
// text from StateIdentity<State>::node_name instead of building it.
LUMEN_TALLY_NODE_STATE_TYPE(LivePlayState, "live_play", "lumen_tally::stats::calculators::live_play::LivePlayState");
LUMEN_TALLY_NODE_STATE_TYPE(MatchStatsCalculator, "match_stats", "lumen_tally::stats::calculators::match_stats::MatchStatsCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BackboardCalculator, "backboard", "lumen_tally::stats::calculators::backboard::BackboardCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BackboardBounceState, "backboard_bounce_state", "lumen_tally::stats::calculators::backboard_bounce::BackboardBounceState");
LUMEN_TALLY_NODE_STATE_TYPE(CeilingShotCalculator, "ceiling_shot", "lumen_tally::stats::calculators::ceiling_shot::CeilingShotCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(CenterCalculator, "center", "lumen_tally::stats::calculators::center::CenterCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(ControlledPlayCalculator, "controlled_play", "lumen_tally::stats::calculators::controlled_play::ControlledPlayCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(ContinuousBallControlState, "continuous_ball_control", "lumen_tally::stats::calculators::continuous_ball_control::ContinuousBallControlState");
LUMEN_TALLY_NODE_STATE_TYPE(DoubleTapCalculator, "double_tap", "lumen_tally::stats::calculators::double_tap::DoubleTapCalculator");
// ThreatFeaturesState and ExpectedGoalsCalculator share the expected_goals part of the path but
// are published by two different nodes. A shared path segment has no effect on lookup: the whole
// text is hashed, so a dependency on one says nothing about the other.
LUMEN_TALLY_NODE_STATE_TYPE(ThreatFeaturesState, "threat_features", "lumen_tally::stats::calculators::expected_goals::ThreatFeaturesState");
LUMEN_TALLY_NODE_STATE_TYPE(ExpectedGoalsCalculator, "expected_goals", "lumen_tally::stats::calculators::expected_goals::ExpectedGoalsCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(FiftyFiftyCalculator, "fifty_fifty", "lumen_tally::stats::calculators::fifty_fifty::FiftyFiftyCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(FiftyFiftyState, "fifty_fifty_state", "lumen_tally::stats::calculators::fifty_fifty::FiftyFiftyState");
LUMEN_TALLY_NODE_STATE_TYPE(KickoffCalculator, "kickoff", "lumen_tally::stats::calculators::kickoff::KickoffCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(PlayerPossessionCalculator, "player_possession", "lumen_tally::stats::calculators::player_possession::PlayerPossessionCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(LoosePossessionCalculator, "loose_possession", "lumen_tally::stats::calculators::loose_possession::LoosePossessionCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(PossessionCalculator, "possession", "lumen_tally::stats::calculators::possession::PossessionCalculator");
// PossessionState and PossessionCalculator are separate states with separate providers, as are the
// player and loose possession calculators. A StateRef made from one of them yields null when read
// as another, because as<State>() demands an equal id and knows no relation between types.
LUMEN_TALLY_NODE_STATE_TYPE(PossessionState, "possession_state", "lumen_tally::stats::calculators::possession_state::PossessionState");
LUMEN_TALLY_NODE_STATE_TYPE(BallHalfCalculator, "ball_half", "lumen_tally::stats::calculators::ball_half::BallHalfCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BallThirdCalculator, "ball_third", "lumen_tally::stats::calculators::ball_third::BallThirdCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(TerritorialPressureCalculator, "territorial_pressure", "lumen_tally::stats::calculators::territorial_pressure::TerritorialPressureCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(RotationCalculator, "rotation", "lumen_tally::stats::calculators::rotation::RotationCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(RushCalculator, "rush", "lumen_tally::stats::calculators::rush::RushCalculator");
// As an example of the id, this path is 55 characters long. The high half hashes those characters
// from the first basis, XORs the result with 55 and passes it through mix64; the low half hashes
// them again from the second basis, adds a constant and mixes that. Changing a single character of
// the path changes the input of both halves, while the node name "touch" enters neither.
LUMEN_TALLY_NODE_STATE_TYPE(TouchCalculator, "touch", "lumen_tally::stats::calculators::touch::TouchCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(TouchState, "touch_state", "lumen_tally::stats::calculators::touch_state::TouchState");
LUMEN_TALLY_NODE_STATE_TYPE(WallAerialCalculator, "wall_aerial", "lumen_tally::stats::calculators::wall_aerial::WallAerialCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(WallAerialShotCalculator, "wall_aerial_shot", "lumen_tally::stats::calculators::wall_aerial_shot::WallAerialShotCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(WhiffCalculator, "whiff", "lumen_tally::stats::calculators::whiff::WhiffCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BeatenToBallCalculator, "beaten_to_ball", "lumen_tally::stats::calculators::beaten_to_ball::BeatenToBallCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(WavedashCalculator, "wavedash", "lumen_tally::stats::calculators::wavedash::WavedashCalculator");
// The provider is called "dodge" although the type and its path say flip impulse, so a search for
// the node by the snake-case type name finds nothing. Because the id comes from the path alone,
// changing the node name would leave the id as it is.
LUMEN_TALLY_NODE_STATE_TYPE(FlipImpulseCalculator, "dodge", "lumen_tally::stats::calculators::flip_impulse::FlipImpulseCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(SpeedFlipCalculator, "speed_flip", "lumen_tally::stats::calculators::speed_flip::SpeedFlipCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(HalfFlipCalculator, "half_flip", "lumen_tally::stats::calculators::half_flip::HalfFlipCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(HalfVolleyCalculator, "half_volley", "lumen_tally::stats::calculators::half_volley::HalfVolleyCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(FlickCalculator, "flick", "lumen_tally::stats::calculators::flick::FlickCalculator");
// The goal tag types from here to HalfVolleyGoalCalculator share one path prefix and differ only
// in the last component. Take care when copying a line: the compiler does not compare the path
// with the type. Two types given the same path would get the same id, and StateRef::as() would
// then cast one state's address to the other type instead of returning null.
LUMEN_TALLY_NODE_STATE_TYPE(AerialGoalCalculator, "aerial_goal", "lumen_tally::stats::calculators::goal_tags::AerialGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(HighAerialGoalCalculator, "high_aerial_goal", "lumen_tally::stats::calculators::goal_tags::HighAerialGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(LongDistanceGoalCalculator, "long_distance_goal", "lumen_tally::stats::calculators::goal_tags::LongDistanceGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(OwnHalfGoalCalculator, "own_half_goal", "lumen_tally::stats::calculators::goal_tags::OwnHalfGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(EmptyNetGoalCalculator, "empty_net_goal", "lumen_tally::stats::calculators::goal_tags::EmptyNetGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(CounterAttackGoalCalculator, "counter_attack_goal", "lumen_tally::stats::calculators::goal_tags::CounterAttackGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(SustainedPressureGoalCalculator, "sustained_pressure_goal", "lumen_tally::stats::calculators::goal_tags::SustainedPressureGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(KickoffGoalCalculator, "kickoff_goal", "lumen_tally::stats::calculators::goal_tags::KickoffGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(FlickGoalCalculator, "flick_goal", "lumen_tally::stats::calculators::goal_tags::FlickGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(CeilingShotGoalCalculator, "ceiling_shot_goal", "lumen_tally::stats::calculators::goal_tags::CeilingShotGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(DoubleTapGoalCalculator, "double_tap_goal", "lumen_tally::stats::calculators::goal_tags::DoubleTapGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(OneTimerGoalCalculator, "one_timer_goal", "lumen_tally::stats::calculators::goal_tags::OneTimerGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(PassingGoalCalculator, "passing_goal", "lumen_tally::stats::calculators::goal_tags::PassingGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(AirDribbleGoalCalculator, "air_dribble_goal", "lumen_tally::stats::calculators::goal_tags::AirDribbleGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(FlipResetGoalCalculator, "flip_reset_goal", "lumen_tally::stats::calculators::goal_tags::FlipResetGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(FlipIntoBallGoalCalculator, "flip_into_ball_goal", "lumen_tally::stats::calculators::goal_tags::FlipIntoBallGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BumpGoalCalculator, "bump_goal", "lumen_tally::stats::calculators::goal_tags::BumpGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(DemoGoalCalculator, "demo_goal", "lumen_tally::stats::calculators::goal_tags::DemoGoalCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(HalfVolleyGoalCalculator, "half_volley_goal", "lumen_tally::stats::calculators::goal_tags::HalfVolleyGoalCalculator");
// This is the state of the "one_timer" node, distinct from OneTimerGoalCalculator above, which
// "one_timer_goal" publishes. The same split holds for kickoff, flick, ceiling shot, double tap,
// half volley, air dribble, bump and demo, so check which of the two a node means to depend on.
LUMEN_TALLY_NODE_STATE_TYPE(OneTimerCalculator, "one_timer", "lumen_tally::stats::calculators::one_timer::OneTimerCalculator");
// The path runs through analysis_graph::nodes here, as it does for the three stats states at the
// end of the list, whereas the other paths run through calculators. These segments are only text
// for the id and for messages: the type itself is declared directly in lumen_tally, so moving its
// source file does not require a new path.
LUMEN_TALLY_NODE_STATE_TYPE(GoalContextState, "goal_context", "lumen_tally::stats::analysis_graph::nodes::goal_context::GoalContextState");
LUMEN_TALLY_NODE_STATE_TYPE(PassCalculator, "pass", "lumen_tally::stats::calculators::pass::PassCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(DodgeResetCalculator, "dodge_reset", "lumen_tally::stats::calculators::dodge_reset::DodgeResetCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BallCarryCalculator, "ball_carry", "lumen_tally::stats::calculators::ball_carry::BallCarryCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(AirDribbleCalculator, "air_dribble", "lumen_tally::stats::calculators::air_dribble::AirDribbleCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BoostCalculator, "boost", "lumen_tally::stats::calculators::boost::BoostCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(BumpCalculator, "bump", "lumen_tally::stats::calculators::bump::BumpCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(MovementCalculator, "movement", "lumen_tally::stats::calculators::movement::MovementCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(PositioningCalculator, "positioning", "lumen_tally::stats::calculators::positioning::PositioningCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(PowerslideCalculator, "powerslide", "lumen_tally::stats::calculators::powerslide::PowerslideCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(PlayerVerticalState, "player_vertical_state", "lumen_tally::stats::calculators::player_vertical_state::PlayerVerticalState");
LUMEN_TALLY_NODE_STATE_TYPE(DemoCalculator, "demo", "lumen_tally::stats::calculators::demo::DemoCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(SettingsCalculator, "settings", "lumen_tally::stats::calculators::settings::SettingsCalculator");
LUMEN_TALLY_NODE_STATE_TYPE(StatsProjectionState, "stats_projection", "lumen_tally::stats::analysis_graph::nodes::stats_projection::StatsProjectionState");
LUMEN_TALLY_NODE_STATE_TYPE(StatsTimelineFrameState, "stats_timeline_frame", "lumen_tally::stats::analysis_graph::nodes::stats_timeline_frame::StatsTimelineFrameState");
// The two timeline states have ids and factories of their own, so a node that reads both the frame
// and the events must declare a dependency on each.
LUMEN_TALLY_NODE_STATE_TYPE(StatsTimelineEventsState, "stats_timeline_events", "lumen_tally::stats::analysis_graph::nodes::stats_timeline_events::StatsTimelineEventsState");

}  // namespace lumen_tally
