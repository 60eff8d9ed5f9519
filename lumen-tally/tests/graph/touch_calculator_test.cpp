// The touch calculator's classification on hand-built frames: strength kind,
// height band and surface, dodge, contested, the action precedence, a hit
// that the ball shows a frame late, reception, the event's fields and tag order, its inputs and its timeline
// entries.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/rotation.hpp"
#include "touch_scene.hpp"

namespace lumen_tally::touch_calculator_test {
namespace {

using touch_scene::Scene;
using touch_scene::steam;
using trovine::Vector3f;

// Drives the touch calculator through a `Scene`: a test sets cars, ball, touches and other states,
// calls `step` to evaluate a frame, and reads the resulting events and their tags. Events pile up
// over the steps of a scene, so a later touch is read at a higher index, while each table case
// starts with a fresh scene. Several tests step once without a touch first, because strength and
// some actions depend on the previous ball. The last test skips `step` and evaluates against a
// context filled by hand, to check the node's inputs and errors.
const trovine::PlayerId kA = steam(1);
const trovine::PlayerId kB = steam(2);
const trovine::PlayerId kMate = steam(3);

// Keeps the list order, so comparing the result checks the order of the tags as well as their
// values.
std::vector<std::pair<std::string, std::string>> tags_of(const TouchEvent& e) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const TouchTag& t : e.tags) out.emplace_back(t.group, t.value);
  return out;
}

// A frame with the previous ball, then the touch frame at the same time (dt
// 0), so the speed change is |v − v_prev|.
void prime_then_touch(Scene& s, Vector3f previous_at, Vector3f previous_velocity, Vector3f at, Vector3f velocity) {
  // This step has no touch; it is there to leave a previous ball for the next one to be compared
  // with.
  s.set_ball(previous_at, previous_velocity);
  s.step(1.0f);
  s.set_ball(at, velocity);
  s.touch(kA, true, 1.0f);
  s.step(1.0f);
}

TEST(TouchClassification, KindFromTheBallSpeedChangeWithTheCarryException) {
  struct Case {
    const char* what;
    float speed_change;
    Vector3f car;
    Vector3f ball;
    std::string_view kind;
  };
  // The first five rows put the car 2000 units from the ball, so the speed change alone decides:
  // 320 is still control and 900 is already hard. The carry rows use a change of 1000, which would
  // be hard without the exception. A ball 133 above the car and about 71 aside is control, while
  // one 233 above, 80 above or 141 aside is a hard hit. The last row has the ball 100 above and 50
  // aside of a car on the wall.
  const Case cases[] = {
      {"no change", 0.0f, {2000, 0, 17}, {0, 0, 93}, "control"},
      {"320 is still control", 320.0f, {2000, 0, 17}, {0, 0, 93}, "control"},
      {"just above 320", 320.5f, {2000, 0, 17}, {0, 0, 93}, "medium_hit"},
      {"just below 900", 899.9f, {2000, 0, 17}, {0, 0, 93}, "medium_hit"},
      {"900 is hard", 900.0f, {2000, 0, 17}, {0, 0, 93}, "hard_hit"},
      {"a ball on the roof is controlled", 1000.0f, {0, 0, 17}, {50, 50, 150}, "control"},
      {"a ball too far above the roof", 1000.0f, {0, 0, 17}, {50, 50, 250}, "hard_hit"},
      {"a ball too low for a carry", 1000.0f, {0, 0, 17}, {50, 50, 97}, "hard_hit"},
      {"a ball beside the car", 1000.0f, {0, 0, 17}, {100, 100, 150}, "hard_hit"},
      {"no carry on the wall", 1000.0f, {3700, 0, 400}, {3700, 50, 500}, "hard_hit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.car(kA, true, c.car);
    // The ball starts at rest and stays in place, so the length of the new velocity is the speed
    // change itself.
    prime_then_touch(s, c.ball, {0, 0, 0}, c.ball, {c.speed_change, 0, 0});
    ASSERT_EQ(s.calculator.events.size(), 1u);
    EXPECT_EQ(s.tag(0, "kind"), c.kind);
    EXPECT_EQ(s.event(0).ball_speed_change, c.speed_change);
  }
}

TEST(TouchClassification, HeightBandAndSurface) {
  struct Case {
    const char* what;
    Vector3f car;
    bool drop_vertical_entry;
    std::string_view band;
    std::string_view surface;
  };
  // Band and surface are decided separately: a car on the side wall at z 500 is "wall" and still
  // "low_air". The side wall needs height, as z 110 at the same x is plain air. On the back wall x
  // matters too: at y 5050, x 1000 is wall and x 800 is not.
  const Case cases[] = {
      {"below 100 counts as the ground", {0, 0, 60}, false, "ground", "ground"},
      {"low in the air", {0, 0, 150}, false, "low_air", "air"},
      {"high in the air", {0, 0, 800}, false, "high_air", "air"},
      {"no height known", {0, 0, 500}, true, "ground", "ground"},
      {"on the side wall", {3700, 0, 500}, false, "low_air", "wall"},
      {"too low for the side wall", {3700, 0, 110}, false, "low_air", "air"},
      {"on the back wall", {1000, 5050, 300}, false, "low_air", "wall"},
      {"beside the goal is not a wall", {800, 5050, 300}, false, "low_air", "air"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.car(kA, true, c.car);
    // The car's body stays at z 500, yet the result is ground, so the height is taken from the
    // vertical state and not from the body.
    if (c.drop_vertical_entry) s.vertical.players.erase(kA);
    s.set_ball({0, 0, 93});
    s.touch(kA, true, 1.0f);
    s.step(1.0f);
    ASSERT_EQ(s.calculator.events.size(), 1u);
    EXPECT_EQ(s.tag(0, "height_band"), c.band);
    EXPECT_EQ(s.tag(0, "surface"), c.surface);
  }
}

TEST(TouchClassification, DodgeFromTheTouchOrTheCar) {
  // Source 0 sets neither flag, 1 sets the car's and 2 the touch record's; either one alone is
  // enough for "dodge".
  for (int source = 0; source < 3; ++source) {
    Scene s;
    PlayerFrame& car = s.car(kA, true, {0, 0, 17});
    car.dodge_active = source == 1;
    s.set_ball({0, 0, 93});
    s.touch(kA, true, 1.0f).dodge_active = source == 2;
    s.step(1.0f);
    EXPECT_EQ(s.tag(0, "dodge_state"), source == 0 ? "no_dodge" : "dodge") << source;
  }
}

TEST(TouchClassification, TouchesWithoutAPlayerAndFramesWithoutABall) {
  Scene s;
  s.car(kA, true, {0, 0, 17});
  // A touch that names no player is dropped without an event.
  s.touch(kA, true, 1.0f).player.reset();
  s.step(1.0f);
  EXPECT_TRUE(s.calculator.events.empty());

  // No ball: no speed change, no ball position, and only a stat event can
  // give an action.
  s.ball.ball.reset();
  // The save is 0.1 s before the touch, close enough to be matched to it.
  s.stat_event(kA, true, PlayerStatKind::Save, 1.9f);
  s.touch(kA, true, 2.0f);
  s.step(2.0f);
  ASSERT_EQ(s.calculator.events.size(), 1u);
  EXPECT_EQ(s.tag(0, "kind"), "control");
  EXPECT_EQ(s.event(0).ball_speed_change, 0.0f);
  EXPECT_FALSE(s.event(0).ball_position.has_value());
  EXPECT_EQ(s.tag(0, "action"), "save");
}

// The kickoff's first contact arrives while the game still says the ball
// has not been hit; it is a touch like any in play, where a touch in any
// other stoppage is not.
TEST(TouchClassification, TheKickoffContactCountsBeforeTheGameMarksTheBallHit) {
  struct Case {
    const char* what;
    LivePlayPhase phase;
    std::size_t events;
  };
  const Case cases[] = {
      {"awaiting the kickoff touch", LivePlayPhase::AwaitingKickoffTouch, 1},
      {"live", LivePlayPhase::Live, 1},
      {"countdown", LivePlayPhase::KickoffCountdown, 0},
      {"after a goal", LivePlayPhase::PostGoal, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    // The first step has no touch and is the same for each row, so the rows differ just in the
    // phase of the touch frame.
    s.live_play = LivePlayState{false, LivePlayPhase::AwaitingKickoffTouch};
    s.car(kA, true, {0, -150, 17}, {0, 1400, 0});
    s.set_ball({0, 0, 93});
    s.step(1.0f);
    // The flag is true for the Live row alone. The awaiting row therefore has the same false flag
    // as the countdown and must be told apart by its phase.
    s.live_play = LivePlayState{c.phase == LivePlayPhase::Live, c.phase};
    // The new velocity has a length of about 1811, well above the 900 where a hard hit begins.
    s.set_ball({0, 10, 95}, {0, 1800, 200});
    s.touch(kA, true, 1.05f);
    s.step(1.05f);
    ASSERT_EQ(s.calculator.events.size(), c.events);
    // Without an event there is nothing at index 0 to read.
    if (c.events == 0) continue;
    EXPECT_EQ(s.event(0).player, kA);
    EXPECT_EQ(s.tag(0, "kind"), "hard_hit");
    EXPECT_EQ(s.tag(0, "reception"), "first_touch");
  }
}

TEST(TouchClassification, ContestedByBothTeamsOrByTheActiveFiftyFifty) {
  Scene s;
  s.car(kA, true, {0, -100, 17});
  s.car(kB, false, {0, 100, 17});
  s.car(kMate, true, {500, -100, 17});
  s.set_ball({0, 0, 93});
  // Both teams in one frame: both contested, whatever the contest state says.
  s.touch(kA, true, 1.0f);
  // The contest state is still empty here, so the two teams touching in one frame are the sole
  // reason for the tag.
  s.touch(kB, false, 1.0f);
  s.step(1.0f);
  EXPECT_EQ(s.tag(0, "contested"), "contested");
  EXPECT_EQ(s.tag(1, "contested"), "contested");

  // One team only: contested when the toucher is its team's contestant.
  FiftyFiftyEvent contest;
  // From here one team touches per frame, so the tag depends on the contest's players. The indexes
  // go on from the two events above.
  contest.team_zero_player = kA;
  contest.team_one_player = kB;
  s.fifty_fifty.active_contest = contest;
  s.touch(kA, true, 5.0f);
  s.step(5.0f);
  EXPECT_EQ(s.tag(2, "contested"), "contested");
  // The teammate of a contestant is not part of the contest, so its event carries no "contested"
  // tag at all rather than one with another value.
  s.touch(kMate, true, 9.0f);
  s.step(9.0f);
  EXPECT_FALSE(s.tag(3, "contested").has_value());
  s.fifty_fifty.active_contest.reset();
  s.touch(kA, true, 13.0f);
  s.step(13.0f);
  EXPECT_FALSE(s.tag(4, "contested").has_value());
}

TEST(TouchClassification, ActionByPrecedence) {
  struct Case {
    const char* what;
    bool team_zero;
    Vector3f previous_at, previous_velocity, at, velocity;
    std::optional<PlayerStatKind> stat;
    float stat_offset;  // from the touch time
    bool teammate;
    // Empty means that the event must have no "action" tag.
    std::optional<std::string_view> action;
  };
  const Vector3f rest{0, 0, 93};
  const Vector3f none{0, 0, 0};
  // The rows mark limits from both sides. A stat 0.5 s before or 0.7 s after the touch counts, one
  // 0.8 s before does not. A shot needs about 1000 uu/s: (950, 312.2) has length 999.98 and fails,
  // (950, 320) has 1002.4 and passes. A save looks at the previous ball: from y -3000 to the goal
  // line at -5120 takes 1.41 s at 1500 uu/s and counts, but 2.12 s at 1000 does not. A clear
  // succeeds at 1500 uu/s and fails at 1200.
  const Case cases[] = {
      {"a save stat before the touch beats a shot trajectory", true, {0, 3000, 300}, none, {0, 3000, 300},
       {0, 1500, 500}, PlayerStatKind::Save, -0.5f, false, "save"},
      {"a shot stat after the touch", true, rest, none, rest, none, PlayerStatKind::Shot, 0.7f, false, "shot"},
      {"a stat too long before", true, rest, none, rest, none, PlayerStatKind::Shot, -0.8f, false, std::nullopt},
      {"an assist is no action", true, rest, none, rest, none, PlayerStatKind::Assist, 0.0f, false, std::nullopt},
      {"into the opponent goal", true, {0, 3000, 300}, none, {0, 3000, 300}, {0, 1500, 500}, std::nullopt, 0, false,
       "shot"},
      {"into the goal at 999.98 uu/s", true, {0, 4000, 300}, none, {0, 4000, 300}, {0, 950, 312.2f}, std::nullopt, 0,
       false, std::nullopt},
      {"into the goal at 1002 uu/s", true, {0, 4000, 300}, none, {0, 4000, 300}, {0, 950, 320}, std::nullopt, 0, false,
       "shot"},
      {"the previous ball was heading into the own goal", true, {0, -3000, 300}, {0, -1500, 500}, {0, -3000, 300},
       none, std::nullopt, 0, false, "save"},
      {"the previous ball reached the own goal only after 2.12 s", true, {0, -3000, 300}, {0, -1000, 700},
       {0, -3000, 300}, none, std::nullopt, 0, false, std::nullopt},
      {"out of the defensive third", true, {0, -3000, 100}, none, {0, -3000, 100}, {0, 1500, 0}, std::nullopt, 0,
       false, "clear"},
      {"team one clears towards -y", false, {0, 3000, 100}, none, {0, 3000, 100}, {0, -1500, 0}, std::nullopt, 0, false,
       "clear"},
      {"too slow for a clear", true, {0, -3000, 100}, none, {0, -3000, 100}, {0, 1200, 0}, std::nullopt, 0, false,
       std::nullopt},
      {"led to a teammate", true, rest, none, {0, 0, 100}, {0, 1000, 0}, std::nullopt, 0, true, "pass"},
      {"nobody to pass to", true, rest, none, {0, 0, 100}, {0, 1000, 0}, std::nullopt, 0, false, std::nullopt},
      {"hard downfield", true, rest, none, {0, 0, 100}, {0, 2000, 0}, std::nullopt, 0, false, "boom"},
      {"hard but sideways", true, rest, none, {0, 0, 100}, {2000, 0, 0}, std::nullopt, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.car(kA, c.team_zero, {2500, 0, 17});
    if (c.teammate) s.car(kMate, c.team_zero, {0, 1500, 100});
    // Both steps run at time 1.0, so previous and current ball are set independently: the save
    // rows put the danger in the previous ball, the shot rows in the current one.
    s.set_ball(c.previous_at, c.previous_velocity);
    s.step(1.0f);
    s.set_ball(c.at, c.velocity);
    // The offset is added to the touch time of 1.0, so -0.8 places the stat at 0.2.
    if (c.stat) s.stat_event(kA, c.team_zero, *c.stat, 1.0f + c.stat_offset);
    s.touch(kA, c.team_zero, 1.0f);
    s.step(1.0f);
    ASSERT_EQ(s.calculator.events.size(), 1u);
    EXPECT_EQ(s.tag(0, "action"), c.action);
  }
}

// The replay's hit record often comes a frame before the ball's body shows
// the hit: the touch is classified with the ball still in its old flight,
// and the next frame decides its strength and action when that frame shows
// the hit, has no touch of its own, and the toucher's car is still at the
// ball. A team-one defender clears towards -y from its own third.
TEST(TouchClassification, AHitThatShowsAFrameLateIsClassifiedFromIt) {
  struct Case {
    const char* what;
    bool other_touch_next;
    Vector3f car_next;
    Vector3f ball_velocity_next;
    std::string_view kind;
    std::optional<std::string_view> action;
  };
  const Vector3f at_the_ball{0, 3300, 17};
  // Against the old flight of (0, -200, 0) this is a change of (-300, -1500, 300), about 1559
  // long, hence the bound of 1500 at the end of the test.
  const Vector3f hit{-300, -1700, 300};
  const Vector3f unchanged{0, -200, 0};
  // The first row meets each condition for the late hit; each later row breaks exactly one of
  // them.
  const Case cases[] = {
      {"the hit shows in the next frame", false, at_the_ball, hit, "hard_hit", "clear"},
      {"the next frame has a touch of its own", true, at_the_ball, hit, "control", std::nullopt},
      {"the car has left the ball", false, {1500, 3300, 17}, hit, "control", std::nullopt},
      {"the ball keeps its flight", false, at_the_ball, unchanged, "control", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    // Called before both touch-related steps so the car can be moved between them with the same
    // heading and hitbox.
    const auto defender = [&](Vector3f at) {
      PlayerFrame& car = s.car(kA, false, at, {0, -600, 0});
      // A quaternion in x, y, z, w order: a yaw of -90 degrees, which turns the car's forward axis
      // from +x to -y.
      car.rigid_body->rotation = {0, 0, -0.70710677f, 0.70710677f};  // facing -y
      car.car_hitbox = CarHitbox{131.4924f, 80.521f, 30.3f, -0.9795f, 43.8976f, 46.1454f, 13.88f, 17.05f, 0};
    };
    defender(at_the_ball);
    s.car(kB, true, {0, 0, 17});
    s.set_ball({0, 3180, 93}, unchanged);
    s.step(1.0f);
    // 7 units further in 0.0333 s is what 200 uu/s gives, so this frame still shows the old flight
    // and no sign of a hit.
    s.set_ball({0, 3173, 93}, unchanged);
    s.touch(kA, false, 1.0333f);
    s.step(1.0333f);
    ASSERT_EQ(s.calculator.events.size(), 1u);
    // The event exists at once with what the unchanged ball supports, so a reader in this frame
    // sees "control" and no action.
    EXPECT_EQ(s.tag(0, "kind"), "control");
    EXPECT_EQ(s.tag(0, "action"), std::nullopt);

    defender(c.car_next);
    s.set_ball({0, 3150, 95}, c.ball_velocity_next);
    // This adds an event of its own behind the first, so index 0 below is still the defender's
    // touch.
    if (c.other_touch_next) s.touch(kB, true, 1.0667f);
    s.step(1.0667f);
    // The late hit rewrites the existing event instead of adding another, so the same index is
    // read again.
    EXPECT_EQ(s.tag(0, "kind"), c.kind);
    EXPECT_EQ(s.tag(0, "action"), c.action);
    // The recorded speed change has to be brought up to date together with the kind.
    if (c.kind == "hard_hit") {
      EXPECT_GT(s.event(0).ball_speed_change, 1500.0f);
    }
  }
}

TEST(TouchClassification, ReceptionAndItsReference) {
  Scene s;
  s.car(kA, true, {0, -100, 17});
  s.car(kB, false, {0, 100, 17});
  s.set_ball({0, 0, 93});
  // Runs one frame with a single touch and returns the reception of the event it added, so the
  // calls below form one history and their order matters.
  const auto touch_at = [&](const trovine::PlayerId& who, bool team_zero, float t) {
    s.touch(who, team_zero, t);
    s.step(t);
    return s.tag(s.calculator.events.size() - 1, "reception");
  };
  EXPECT_EQ(touch_at(kA, true, 1.0f), "first_touch");
  // One second after the same player's last touch, within the 2.5 s limit; the next call leaves a
  // gap of 2.6 s and starts anew.
  EXPECT_EQ(touch_at(kA, true, 2.0f), "continuation");
  EXPECT_EQ(touch_at(kA, true, 4.6f), "first_touch");  // more than 2.5 s later
  EXPECT_EQ(touch_at(kB, false, 5.0f), "first_touch");

  // B's contested touch does not take the reference over from A.
  EXPECT_EQ(touch_at(kA, true, 10.0f), "first_touch");
  FiftyFiftyEvent contest;
  contest.team_zero_player = kA;
  contest.team_one_player = kB;
  s.fifty_fifty.active_contest = contest;
  EXPECT_EQ(touch_at(kB, false, 10.5f), "first_touch");
  s.fifty_fifty.active_contest.reset();
  // A's reference from 10.0 is still in place, one second old, although B touched at 10.5.
  EXPECT_EQ(touch_at(kA, true, 11.0f), "continuation");
  // Without the contest it would have.
  EXPECT_EQ(touch_at(kB, false, 11.5f), "first_touch");
  // A's own last touch is again just one second old, but B's uncontested touch at 11.5 has become
  // the reference.
  EXPECT_EQ(touch_at(kA, true, 12.0f), "first_touch");
}

TEST(TouchClassification, EventFieldsAndTagOrder) {
  Scene s;
  s.car(kA, true, {2500, 0, 17});
  s.car(kMate, true, {0, 1500, 100});
  s.set_ball({0, 0, 93});
  s.step(1.0f);
  s.set_ball({0, 0, 100}, {0, 1000, 0});
  // The touch time of 0.98 differs from the step's 1.0 so that the event's own time and its sample
  // time cannot be mixed up.
  TouchRecord& record = s.touch(kA, true, 0.98f);
  record.frame = 40;
  // Far from the car at (2500, 0, 17), which shows that the record's position wins over the car's.
  record.player_position = Vector3f{1, 2, 3};
  s.touch(kB, false, 0.99f);  // makes the frame contested
  s.car(kB, false, {-2000, 0, 17});
  // The toucher's current role and play depth; B has no rotation entry.
  RotationCalculator rotation;
  // Slots must be assigned before `slot_count` and `find_slot` are used to size and index the
  // roles. B's slot keeps its default, which is read back as Unknown below.
  assign_player_slots(s.players);
  rotation.roles_by_slot.resize(s.players.slot_count());
  rotation.roles_by_slot[s.players.find_slot(kA)] = PlayerRotationRole{RotationRole::SecondMan, PlayDepth::AheadOfPlay};
  // The scene keeps a pointer to this local object, so it has to live until the step has run.
  s.rotation = &rotation;
  s.step(1.0f);
  ASSERT_EQ(s.calculator.events.size(), 2u);
  const TouchEvent& e = s.event(0);
  EXPECT_EQ(e.touch_id, 0u);
  EXPECT_EQ(e.time, 0.98f);
  EXPECT_EQ(e.frame, 40u);
  EXPECT_EQ(e.sample_time, 1.0f);
  // Sample frames count the steps from 0, so the second step is 1, whereas `frame` keeps the
  // record's 40.
  EXPECT_EQ(e.sample_frame, 1u);
  EXPECT_EQ(e.player, kA);
  EXPECT_EQ(e.player_position, (Vector3f{1, 2, 3}));
  EXPECT_EQ(e.ball_position, (Vector3f{0, 0, 100}));
  EXPECT_TRUE(e.is_team_0);
  EXPECT_EQ(e.role, RotationRole::SecondMan);
  EXPECT_EQ(e.play_depth, PlayDepth::AheadOfPlay);
  EXPECT_EQ(s.event(1).role, RotationRole::Unknown);
  EXPECT_EQ(s.event(1).play_depth, PlayDepth::Unknown);
  EXPECT_FALSE(e.ball_movement.has_value());
  // The ball goes from rest to 1000 uu/s, hence "hard_hit", and straight along +y towards the
  // teammate at y 1500, hence "pass". The list fixes the order as well: "action" follows
  // "reception" and "contested" comes last.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"kind", "hard_hit"},        {"height_band", "ground"},  {"surface", "ground"}, {"dodge_state", "no_dodge"},
      {"reception", "first_touch"}, {"action", "pass"},        {"contested", "contested"}};
  EXPECT_EQ(tags_of(e), want);
  // Without a position of its own the touch takes the car's.
  EXPECT_EQ(s.event(1).player_position, (Vector3f{-2000, 0, 17}));
  // B's touch is the second event, so its entry holds 1.
  EXPECT_EQ(s.calculator.last_touch_event_by_player.at(kB), 1u);
}

TEST(TouchClassification, TagHelpers) {
  TouchEvent e;
  set_touch_tag(e, "kind", "control");
  set_touch_tag(e, "reception", "first_touch");
  set_touch_tag(e, "kind", "hard_hit");  // replaced in place
  EXPECT_EQ(tags_of(e), (std::vector<std::pair<std::string, std::string>>{{"kind", "hard_hit"},
                                                                           {"reception", "first_touch"}}));
  // The event starts without an action, so Boom is accepted. An upgrade then succeeds only when
  // the new action ranks strictly higher: Shot replaces Boom, Clear does not replace Shot, Save
  // does, and a second Save changes nothing and returns false.
  std::vector<TouchEvent> list = {e};
  EXPECT_TRUE(upgrade_touch_action(list, 0, TouchAction::Boom));
  EXPECT_TRUE(upgrade_touch_action(list, 0, TouchAction::Shot));
  EXPECT_FALSE(upgrade_touch_action(list, 0, TouchAction::Clear));  // never lowered
  EXPECT_TRUE(upgrade_touch_action(list, 0, TouchAction::Save));
  EXPECT_FALSE(upgrade_touch_action(list, 0, TouchAction::Save));
  EXPECT_FALSE(upgrade_touch_action(list, 7, TouchAction::Save));  // out of range
  EXPECT_EQ(touch_tag_value(list[0], "action"), "save");
  set_touch_tag(list[0], "action", "lob");  // a text outside the actions ranks 0
  EXPECT_TRUE(upgrade_touch_action(list, 0, TouchAction::Boom));
}

// Builds the full error text for one state type, so the checks below fix which state is reported
// and not just that the call failed.
std::string missing(std::string_view path) {
  return "analysis node graph error: Missing state " + std::string(path) + " in analysis context";
}

TEST(TouchNode, IdentityInputsAndMissingStates) {
  TouchCalculator node;
  EXPECT_EQ(node.name(), "touch");
  EXPECT_EQ(node.state_type_name(), "lumen_tally::stats::calculators::touch::TouchCalculator");
  ASSERT_EQ(node.outputs().size(), 1u);
  EXPECT_EQ(node.outputs()[0].definition->name, "touch");
  EXPECT_EQ(node.outputs()[0].definition->rules.size(), 7u);
  // Compared as a list, so the order of the dependencies is checked too; the error checks below
  // rely on that order.
  std::vector<std::string_view> deps;
  for (const NodeDependency& d : node.dependencies()) deps.push_back(d.state_type_name);
  EXPECT_EQ(deps, (std::vector<std::string_view>{
                      state_type_name_v<FrameInfo>, state_type_name_v<BallFrameState>,
                      state_type_name_v<PlayerFrameState>, state_type_name_v<PlayerVerticalState>,
                      state_type_name_v<RotationCalculator>, state_type_name_v<TouchState>,
                      state_type_name_v<PossessionState>,
                      state_type_name_v<FiftyFiftyState>, state_type_name_v<FrameEventsState>,
                      state_type_name_v<LivePlayState>}));

  // The states are looked up in the order of the dependencies; the first
  // missing one fails the frame and changes nothing.
  Scene s;
  // The touch is queued without a `step`, since `evaluate` is called directly with contexts filled
  // bit by bit.
  s.touch(kA, true, 1.0f);
  AnalysisContext context;
  Status status = s.calculator.evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().get<error_kind::CallbackError>()->text, missing(state_type_name_v<FrameInfo>));
  // Inserted ahead of its turn on purpose. Five states are still absent after this group, and the
  // error must name the rotation state, the first of them in dependency order, whatever the order
  // of insertion.
  context.state_map_insert(state_type_id_v<TouchState>, StateRef::of(s.touches));
  context.state_map_insert(state_type_id_v<FrameInfo>, StateRef::of(s.info));
  context.state_map_insert(state_type_id_v<BallFrameState>, StateRef::of(s.ball));
  context.state_map_insert(state_type_id_v<PlayerFrameState>, StateRef::of(s.players));
  context.state_map_insert(state_type_id_v<PlayerVerticalState>, StateRef::of(s.vertical));
  status = s.calculator.evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().get<error_kind::CallbackError>()->text, missing(state_type_name_v<RotationCalculator>));
  // An empty rotation state is enough: it has to be present, but it need not hold a role for the
  // toucher.
  const RotationCalculator rotation;
  context.state_map_insert(state_type_id_v<RotationCalculator>, StateRef::of(rotation));
  context.state_map_insert(state_type_id_v<PossessionState>, StateRef::of(s.possession));
  context.state_map_insert(state_type_id_v<FiftyFiftyState>, StateRef::of(s.fifty_fifty));
  context.state_map_insert(state_type_id_v<FrameEventsState>, StateRef::of(s.events));
  status = s.calculator.evaluate(context);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().get<error_kind::CallbackError>()->text, missing(state_type_name_v<LivePlayState>));
  // Three failed evaluates have left no event behind.
  EXPECT_TRUE(s.calculator.events.empty());
  context.state_map_insert(state_type_id_v<LivePlayState>, StateRef::of(s.live_play));
  // With the last state in place the same queued touch gives exactly one event, so the failed
  // attempts neither used it up nor counted it.
  EXPECT_TRUE(s.calculator.evaluate(context));
  EXPECT_EQ(s.calculator.events.size(), 1u);
}

}  // namespace
}  // namespace lumen_tally::touch_calculator_test
