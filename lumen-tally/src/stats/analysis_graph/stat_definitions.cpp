/*
 * Holds the fixed catalogue of stat definitions and finds entries in it by name. Longer texts,
 * such as rule lists and value labels, sit in arrays of their own, and the rows of the catalogue
 * refer to them. Everything is constant and set at compile time, so lookups need no setup call or
 * lock and work even while other static objects are being initialised. The node output table
 * depends on this when it resolves its definition names, and keeps pointers to the rows found
 * here.
 */
#include "lumen_tally/stats/stat_definition.hpp"

#include <array>

namespace lumen_tally {
namespace {

// Rules of the "pass" row. Adjacent string literals join into one, so these four literals make
// three rules; a comma forgotten between two rules would merge them without a compile error.
constexpr std::string_view kPassRules[] = {
    "Track the last attributed touch in live play and compare it to each new touch.",
    "Emit when a different teammate touches the ball within the pass window after the ball has traveled far enough.",
    "Classify the pass as direct, backboard, fifty-fifty, or fifty-fifty backboard using intervening "
    "backboard-bounce and fifty-fifty state.",
};

// Rules of the "event" row, which describes the envelope shared by typed events and not a single
// kind of play.
constexpr std::string_view kEventRules[] = {
    "Collect completed events from the analysis graph at finish time.",
    "Wrap each typed event payload with common timing, participant, team, position, confidence, and stream metadata.",
    "Serialize timeline events as a single heterogeneous event list for playback and analysis consumers.",
};

// Rules of the "touch" row, seven in all, most of them spread over several literals. The commas
// alone separate the rules, so check them when a line is added or rewrapped. The texts are
// descriptive data: no code here reads tags, precedence or time windows from them, so editing a
// rule does not change how a touch is classified.
constexpr std::string_view kTouchRules[] = {
    "Carry classification as a set of (group, value) tags rather than rivalrous fields, so independent reads "
    "coexist: a boom that the hitter recovers is tagged both action=boom and possession=advance.",
    "Tag strength kind (control, medium hit, hard hit) from the ball speed change, plus surface, height band, and "
    "dodge context for the touching player at contact time.",
    "Resolve a single mutually-exclusive action by precedence: replay-confirmed saves and shots first, then "
    "geometric save/shot trajectory projections, then clears out of the defensive third, then passes led toward a "
    "teammate, then booms hit hard downfield into space. A touch matching none of these has no action tag at all, "
    "rather than a catch-all value.",
    "Retroactively raise the action to shot/save by outcome when stronger evidence arrives after the touch: a "
    "scored goal (the scorer's touch), a replay shot/save stat event that lands after the touch, or a settled "
    "post-touch trajectory that crosses the goal mouth. Upgrades only ever raise the action, never downgrade it.",
    "Tag a touch contested independently of its action (a contested shot stays a shot and is also flagged "
    "contested), rather than collapsing contests into the action.",
    "Retroactively add a possession tag by outcome on pass/clear/boom and action-less touches: control when the "
    "toucher stays close to the ball while matching its velocity for most of a short follow window or wins the "
    "follow-up touch with the ball kept near, advance when they win the follow-up touch after playing the ball "
    "clear into space.",
    "Tag a touch's reception as a first touch when it starts a new reception: the previous global touch was by a "
    "different player or far enough in the past.",
};

// Rules of the "fifty_fifty" row, in the order a contest runs: start, continuation, resolution.
// The third rule is made of two literals.
constexpr std::string_view kFiftyFiftyRules[] = {
    "Start an active 50/50 when a frame contains touches from both teams, including kickoff-specific tracking.",
    "Continue the contest for short follow-up touch windows while either involved team remains in contact.",
    "Resolve after a delay once ball movement, possession state, or max duration gives a winner, possession outcome, "
    "or neutral result.",
};

// Rules of the "beaten_to_ball" row. They speak of a narrow margin and a distance cap without
// giving figures, so the text does not have to follow a change of threshold.
constexpr std::string_view kBeatenToBallRules[] = {
    "Keep a short rolling motion history for every player relative to the ball during live play.",
    "At each confirmed touch, evaluate every non-touching opponent's lookback window for sustained convergence toward "
    "the ball and commitment (approach speed or a dodge toward the ball).",
    "Emit when the loss margin at the touch is narrow: small estimated time-to-ball or close hitbox distance, "
    "hard-capped on distance.",
};

// Labels of the "boost_pickups" row, the one row of the catalogue that carries value labels. The
// key here is the singular "boost_pickup", while the definition is looked up under the plural, so
// the two names cannot stand in for each other.
constexpr StatDefinitionValueLabel kBoostPickupValueLabels[] = {
    {"boost_pickup", "Boost Pickup", 5},
};

// Stored order. Descriptions and rules not yet written are left empty.
constexpr std::array<StatDefinition, 56> kDefinitions{{
    {"bump", "Bump", "Definition pending.", {}, {}, {}, {}, 0, 5, 2, 0},
    {"goal", "Goal", "Definition pending.", {}, {}, {}, {}, 0, 0, 0, 0},
    {"pass", "Pass", "A same-team touch sequence where one player sends the ball to a different teammate.", kPassRules, {}, {}, {}, 0, 1, 2, 0},
    {"rush", "Rush", {}, {}, {}, {}, {}, 0, 5, 1, 0},
    {"save", "Save", "Definition pending.", {}, {}, {}, {}, 0, 0, 0, 0},
    {"shot", "Shot", "Definition pending.", {}, {}, {}, {}, 0, 0, 0, 0},
    {"dodge", "Dodge", {}, {}, {}, {}, {}, 0, 1, 2, 0},
    {"flick", "Flick", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"whiff", "Whiff", {}, {}, {}, {}, {}, 0, 5, 2, 0},
    {"assist", "Assist", "Definition pending.", {}, {}, {}, {}, 0, 0, 0, 0},
    {"center", "Center", {}, {}, {}, {}, {}, 0, 1, 2, 0},
    {"kickoff", "Kickoff", "Definition pending.", {}, {}, {}, {}, 0, 0, 2, 0},
    {"movement", "Movement", "Definition pending.", {}, {}, {}, {}, 0, 5, 2, 0},
    {"ball_half", "Ball Half", "Definition pending.", {}, {}, {}, {}, 0, 5, 1, 0},
    {"timeline", "Replay Timeline Event", "Definition pending.", {}, {}, {}, {}, 0, 0, 0, 1},
    {"wavedash", "Wavedash", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"half_flip", "Half Flip", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"one_timer", "One Timer", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"ball_carry", "Ball Carry", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"ball_depth", "Ball Depth", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"ball_third", "Ball Third", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"demolition", "Demolition", "Definition pending.", {}, {}, {}, {}, 0, 1, 2, 0},
    {"depth_role", "Depth Role", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"double_tap", "Double Tap", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"field_half", "Field Half", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"flip_reset", "Flip Reset", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"possession", "Possession", "Definition pending.", {}, {}, {}, {}, 0, 5, 1, 0},
    {"powerslide", "Powerslide", {}, {}, {}, {}, {}, 0, 1, 2, 0},
    {"speed_flip", "Speed Flip", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"air_dribble", "Air Dribble", {}, {}, {}, {}, {}, 0, 2, 0, 0},
    {"dodge_reset", "Dodge Reset", {}, {}, {}, {}, {}, 0, 1, 2, 0},
    {"field_third", "Field Third", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"fifty_fifty", "50/50", "A contested ball interaction involving touches or pressure from both teams in a short window.", kFiftyFiftyRules, {}, {}, {}, 0, 5, 1, 0},
    {"half_volley", "Half Volley", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"wall_aerial", "Wall Aerial", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"boost_pickups", "Boost Pickup", "Definition pending.", {}, {}, kBoostPickupValueLabels, {}, 0, 5, 2, 1},
    {"ceiling_shot", "Ceiling Shot", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"goal_context", "Goal Context", "Definition pending.", {}, {}, {}, {}, 0, 6, 0, 1},
    {"threat_touch", "Threat Touch Delta", {}, {}, {}, {}, {}, 0, 5, 2, 1},
    {"boost_respawn", "Respawn", "Definition pending.", {}, {}, {}, {}, 0, 5, 2, 0},
    {"rotation_role", "Rotation Role", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"ball_proximity", "Ball Proximity", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"beaten_to_ball", "Beaten to ball", "A player who was actively challenging for the ball when an opponent beat them to the touch.", kBeatenToBallRules, {}, {}, {}, 0, 5, 2, 0},
    {"shadow_defense", "Shadow Defense", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"threat_episode", "Threat Episode", {}, {}, {}, {}, {}, 0, 5, 2, 1},
    {"controlled_play", "Controlled Play", {}, {}, {}, {}, {}, 0, 5, 1, 0},
    {"player_activity", "Player Activity", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"backboard_bounce", "Backboard Hit", {}, {}, {}, {}, {}, 0, 1, 2, 0},
    {"first_man_change", "First-Man Change", "Definition pending.", {}, {}, {}, {}, 0, 3, 2, 0},
    {"loose_possession", "Loose Possession", {}, {}, {}, {}, {}, 0, 5, 1, 0},
    {"wall_aerial_shot", "Wall Shot", {}, {}, {}, {}, {}, 0, 2, 2, 0},
    {"player_possession", "Player Possession", {}, {}, {}, {}, {}, 0, 5, 2, 0},
    {"event", "Event", "A shared event envelope with common metadata and a typed event payload.", kEventRules, {}, {}, {}, 0, 1, 0, 0},
    {"territorial_pressure", "Territorial Pressure", "Definition pending.", {}, {}, {}, {}, 0, 5, 1, 0},
    {"touch", "Touch",
     "A classified ball touch carrying a set of independent tags: strength, surface/height context, action, and an "
     "outcome-based possession tag.",
     kTouchRules, {}, {}, {}, 0, 1, 2, 0},
    {"core_player_scoreboard", "Core Player Scoreboard", "Definition pending.", {}, {}, {}, {}, 0, 0, 0, 1},
}};

}  // namespace

// Gives all 56 rows in stored order, including those whose description or rules are still empty,
// so readers must cope with empty texts. The rows are static, and the span stays valid for the
// life of the program. The catalogue is wider than the builtin node outputs: goal, save and
// assist, for example, have a row here but no output row that uses them.
std::span<const StatDefinition> stat_definitions() noexcept { return kDefinitions; }

// Matches the key exactly, with case, and not the display title: "fifty_fifty" finds the row
// titled 50/50, while "50/50" finds nothing. Node names are no substitute either, since "demo"
// gives null and "demolition" gives a row. The result points into the static table, so callers may
// keep it and must not free it.
const StatDefinition* find_stat_definition(std::string_view name) noexcept {
  // The loop variable has to be a reference, because its address is returned; the address of a
  // copy would dangle after the return. The rows are not sorted by name, so the search is linear,
  // and the first match would win if a name were entered twice.
  for (const StatDefinition& definition : kDefinitions)
    if (definition.name == name) return &definition;
  // Null is the ordinary answer for an unknown name, an empty one included, since no row has an
  // empty name. Callers have to test for it before they read the definition.
  return nullptr;
}

}  // namespace lumen_tally
