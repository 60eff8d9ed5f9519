// The passing-play and ball-control modules over every shared replay,
// through the collection run: every pass links two players of one team,
// every one-timer follows one of the passes, the modules count their
// calculators' events, and most assists have a pass or a center of the
// assisting player behind them (the share is printed per replay). Every
// assist without one is traced through the touches behind its goal and
// printed with the reason the pass rule did not fire; a touch sequence that
// meets the rule but left no pass fails the test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/center.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally::passing_play_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

// Runs each replay that can be decoded through the collection and checks the results against one
// another. During the run a per-frame callback logs assists, goals, touches and a count of
// dead-ball frames, and a closing callback copies out the calculators' events and the module JSON.
// The checks start only after the run has returned, on those copies. An assist without a pass or
// center behind it goes to the trace, which rebuilds the pass rule from the logged touches. Player
// ids are compared directly, but serve as map keys in their JSON text form.
std::string passing_key(const trovine::PlayerId& id) { return trovine::player_id_to_json(id).dump(); }

// How long before the assist record the assisting pass or center may lie.
constexpr float kAssistLookbackSeconds = 6.0f;

struct PassingAssist {
  trovine::PlayerId player;
  float time = 0.0f;
  bool is_team_0 = false;
};

// A confirmed touch as the pass calculator met it: in pass order, with the
// ball of the evaluated frame and the dead-ball frames seen before it.
struct PassingTouch {
  // Empty when the touch could not be given to a player; such a touch still counts as one in
  // between.
  std::optional<trovine::PlayerId> player;
  bool is_team_0 = false;
  std::uint64_t frame = 0;
  float time = 0.0f;
  std::optional<trovine::Vector3f> ball;
  bool live = false;
  // Equal counts on two entries mean that no dead frame separates them. A touch logged at 40 and a
  // goal at 41 have one dead frame between them.
  std::uint64_t dead_frames_before = 0;
};

// Why an assist has no pass of the assister behind it, read from the touches
// that led to its goal.
struct PassingAssistTrace {
  std::string reason;
  std::string detail;
  // The one outcome of a trace that fails the test; the other reasons are only printed and
  // counted.
  bool rule_met_without_pass = false;  // a pass calculator fault
};

float passing_travel(const PassingTouch& a, const PassingTouch& b) {
  // NAN makes every later comparison false, so a touch without a ball position can never seem to
  // meet the travel rule.
  if (!a.ball || !b.ball) return NAN;
  const float dx = b.ball->x - a.ball->x, dy = b.ball->y - a.ball->y, dz = b.ball->z - a.ball->z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::string passing_seconds(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(value));
  return text;
}

// A goal with the dead-ball frames seen before its frame.
struct PassingGoal {
  GoalRecord goal;
  std::uint64_t dead_frames_before = 0;
};

// Works backward from the goal: the goal nearest the assist, the assister's last touch before it,
// then the scorer's first touch after that one. Each stage that finds nothing returns with its
// reason, so the pass limits are tested only on a complete pair of touches.
PassingAssistTrace trace_passing_assist(const PassingAssist& assist, const std::vector<PassingGoal>& goals,
                                        const std::vector<PassingTouch>& touches,
                                        const std::vector<PassEvent>& passes) {
  PassingAssistTrace trace;
  const PassingGoal* found = nullptr;
  for (const PassingGoal& g : goals) {
    if (g.goal.scoring_team_is_team_0 != assist.is_team_0) continue;
    // The strict comparison keeps the earlier entry on a tie. With goals at 100 and 140 and an
    // assist at 101, the first is taken.
    if (found == nullptr || std::fabs(g.goal.time - assist.time) < std::fabs(found->goal.time - assist.time)) {
      found = &g;
    }
  }
  // A goal more than 10 s from the assist is not taken as its goal, even when it is the nearest.
  if (found == nullptr || std::fabs(found->goal.time - assist.time) > 10.0f) {
    trace.reason = "no goal of the assisting team near the assist";
    return trace;
  }
  const GoalRecord& goal = found->goal;
  trace.detail = "goal at " + passing_seconds(goal.time) + ", assist recorded " +
                 passing_seconds(assist.time - goal.time) + " after it";
  if (!goal.scorer) {
    trace.reason = "goal without a scorer";
    return trace;
  }
  const trovine::PlayerId& scorer = *goal.scorer;
  // The touches up to the goal frame (the log is in frame order), and the
  // assister's last one among them.
  std::size_t end = 0;
  while (end < touches.size() && touches[end].frame <= goal.frame) ++end;
  std::optional<std::size_t> from;
  for (std::size_t i = 0; i < end; ++i) {
    // Each match overwrites the one before, so the loop ends with the assister's last touch.
    if (touches[i].player && *touches[i].player == assist.player) from = i;
  }
  if (!from) {
    trace.reason = "no touch of the assister before the goal";
    return trace;
  }
  const PassingTouch& pass_touch = touches[*from];
  trace.detail += "; assister's last touch " + passing_seconds(goal.time - pass_touch.time) + " before the goal";
  // Both tests are needed. A frame is added to the dead count only after its own touches are
  // logged, so a touch in a dead frame shows in the live flag, and dead frames between touch and
  // goal show in the count.
  if (!pass_touch.live || pass_touch.dead_frames_before != found->dead_frames_before) {
    trace.reason = "play was not live all the way from the assister's last touch to the goal";
    return trace;
  }
  std::optional<std::size_t> to;
  // Read only once a receiving touch has been found, to tell how long the scorer was on the ball
  // before the goal.
  std::size_t scorer_last = 0;
  bool same_frame = false;
  std::string between;
  for (std::size_t i = 0; i < end; ++i) {
    const bool by_scorer = touches[i].player && *touches[i].player == scorer;
    // Stands before the skip below because the scorer's touch of that frame may be logged ahead of
    // the assister's.
    same_frame |= by_scorer && touches[i].frame == pass_touch.frame;
    if (i <= *from) continue;
    // Set before the in-between test that follows, so the receiving touch ends the list of touches
    // in between and is not part of it.
    if (by_scorer && !to) to = i;
    if (by_scorer) scorer_last = i;
    if (!to && !by_scorer) {
      between += !touches[i].player                            ? " unattributed"
                 : touches[i].is_team_0 == pass_touch.is_team_0 ? " teammate"
                                                                : " opponent";
    }
  }
  if (same_frame) {
    // The pass rule finds no travel between touches of one frame, so a later touch of the scorer
    // is not looked at.
    trace.reason = "the assister and the scorer touched the ball in the same frame";
    return trace;
  }
  if (!to) {
    trace.reason = "no touch of the scorer recorded between the assister's and the goal";
    // Without a receiving touch, the list holds everyone who touched the ball from the assister's
    // touch to the goal.
    trace.detail += ", touches after it by:" + (between.empty() ? std::string(" nobody") : between);
    return trace;
  }
  const PassingTouch& receive = touches[*to];
  const float gap = receive.time - pass_touch.time;
  const float travel = passing_travel(pass_touch, receive);
  trace.detail += ", scorer's next touch " + passing_seconds(gap) + " later, ball travel " +
                  std::to_string(static_cast<int>(std::lround(travel))) + " uu, touches between:" +
                  (between.empty() ? std::string(" none") : between) + ", scorer then held the ball " +
                  passing_seconds(touches[scorer_last].time - receive.time);
  // A pass counts as this one only if both players and both touch frames agree, so another pass
  // between the same two players does not hide a missing one.
  bool recorded = false;
  for (const PassEvent& p : passes) {
    recorded |= p.passer == assist.player && p.receiver == scorer && p.start_frame == pass_touch.frame &&
                p.frame == receive.frame;
  }
  if (!between.empty()) {
    // The reasons are tried in a fixed order and the first that fits is given. A touch in between
    // is named even when the time or travel would have failed as well.
    trace.reason = "another player touched the ball between the assister and the scorer";
  } else if (!(gap <= kPassWindowSeconds)) {
    trace.reason = "the scorer's touch came more than 3.5 s later";
  } else if (!(travel >= kPassMinTravel)) {
    // The condition is a negated comparison, so an unknown travel of NAN ends up here too and is
    // not reported as a missed pass.
    trace.reason = "the ball travelled less than 500 uu";
  } else if (recorded) {
    // Only assists with no pass inside the lookback are traced, so a matching pass that does exist
    // must lie outside it.
    trace.reason = "the pass is recorded, but more than 6 s before the assist";
  } else {
    trace.reason = "the touches meet the pass rule, yet no pass was recorded";
    trace.rule_met_without_pass = true;
  }
  return trace;
}

TEST(PassingPlayReplays, PassesLinkTeammatesAndOneTimersFollowPasses) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, all_assists = 0, all_backed = 0;
  std::map<std::string, std::size_t> miss_reasons;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A replay that cannot be decoded is passed over and does not fail the test; the same goes for
    // a collection that fails further down.
    if (!replay) continue;

    std::map<std::string, bool> team_of;
    std::vector<PassingAssist> assists;
    std::vector<PassingGoal> goals;
    std::vector<PassingTouch> touch_log;
    std::uint64_t dead_frames = 0;
    std::vector<PassEvent> passes;
    std::vector<OneTimerEvent> one_timers;
    std::vector<CenterEvent> centers;
    std::size_t half_volleys = 0, carries = 0, air_dribbles = 0;
    std::map<std::string, json> modules;
    std::string module_error;

    CollectOptions options;
    // The callback fills the locals above by reference, which holds because it runs inside the
    // collect_stats call below.
    options.after_frame = [&](std::uint64_t, const AnalysisGraph& graph) {
      const FrameEventsState* frame_events = published_state<FrameEventsState>(graph);
      const PlayerFrameState* players = published_state<PlayerFrameState>(graph);
      if (frame_events == nullptr || players == nullptr) return;
      for (const PlayerFrame& p : players->players) team_of[passing_key(p.player_id)] = p.is_team_0;
      for (const PlayerStatEvent& e : frame_events->player_stat_events) {
        if (e.kind == PlayerStatKind::Assist) assists.push_back(PassingAssist{e.player, e.time, e.is_team_0});
      }
      // Goals and touches take the dead count before this frame can raise it, so the two can be
      // compared directly.
      for (const GoalRecord& g : frame_events->goals) goals.push_back(PassingGoal{g, dead_frames});
      const LivePlayState* live = published_state<LivePlayState>(graph);
      const TouchState* touches = published_state<TouchState>(graph);
      const BallFrameState* ball = published_state<BallFrameState>(graph);
      // A missing live-play state counts as dead play.
      const bool is_live = live != nullptr && live->is_live_play;
      if (touches != nullptr) {
        for (const TouchRecord* t : touches_in_pass_order(touches->touches)) {
          PassingTouch entry{t->player, t->is_team_0, t->frame, t->time, std::nullopt, is_live, dead_frames};
          // The ball is the one of this evaluated frame, even if the touch record carries an
          // earlier frame number.
          if (ball != nullptr && ball->ball) entry.ball = ball->ball->location;
          touch_log.push_back(entry);
        }
      }
      // Must stay last: raised any earlier, the count would include the frame whose touches and
      // goals are being logged.
      if (!is_live) ++dead_frames;
    };
    options.on_finished = [&](const AnalysisGraph& graph) {
      // The events are copied, since the checks run after the collection has returned.
      if (const PassCalculator* c = published_state<PassCalculator>(graph)) passes = c->events;
      if (const OneTimerCalculator* c = published_state<OneTimerCalculator>(graph)) one_timers = c->events;
      if (const CenterCalculator* c = published_state<CenterCalculator>(graph)) centers = c->events;
      if (const HalfVolleyCalculator* c = published_state<HalfVolleyCalculator>(graph)) half_volleys = c->events.size();
      if (const BallCarryCalculator* c = published_state<BallCarryCalculator>(graph)) carries = c->events.size();
      if (const AirDribbleCalculator* c = published_state<AirDribbleCalculator>(graph)) air_dribbles = c->events.size();
      for (const char* name : {"pass", "one_timer", "center", "half_volley", "ball_carry", "air_dribble"}) {
        Result<Json> module = builtin_module_dispatch(name, graph);
        if (!module) {
          // The error is kept and asserted after the run, because an assertion in here would leave
          // only the callback and not the test.
          module_error = to_string(module.error());
          return;
        }
        modules[name] = std::move(*module);
      }
    };
    const auto metrics = collect_stats(*replay, options);
    if (!metrics) continue;
    ++replays;
    ASSERT_TRUE(module_error.empty()) << module_error;

    for (const PassEvent& p : passes) {
      EXPECT_FALSE(p.passer == p.receiver);
      // Checked first because the lookups below use operator[], which would quietly enter an
      // unknown player as team one.
      ASSERT_TRUE(team_of.count(passing_key(p.passer)) && team_of.count(passing_key(p.receiver)));
      EXPECT_EQ(team_of[passing_key(p.passer)], p.is_team_0);
      EXPECT_EQ(team_of[passing_key(p.receiver)], p.is_team_0);
      EXPECT_GE(p.ball_travel_distance, kPassMinTravel);
      EXPECT_GE(p.duration, 0.0f);
      EXPECT_LE(p.duration, kPassWindowSeconds);
    }
    for (const OneTimerEvent& o : one_timers) {
      bool follows = false;
      for (const PassEvent& p : passes) {
        // The receiver's touch is the one-timer's touch, so the frames must be equal, as must the
        // start frame of the pass.
        follows |= p.receiver == o.player && p.passer == o.passer && p.frame == o.frame &&
                   p.start_frame == o.pass_start_frame;
      }
      EXPECT_TRUE(follows) << "one-timer at frame " << o.frame << " without its pass";
    }

    // Each module writes its calculator's events and counts each once.
    EXPECT_EQ(modules["pass"]["events"].size(), passes.size());
    // The team counts must add up to the event list: with 12 passes, 7 and 5 fit, while 7 and 6
    // would mean one was counted twice.
    EXPECT_EQ(modules["pass"]["team_zero"]["completed_pass_count"].get<std::size_t>() +
                  modules["pass"]["team_one"]["completed_pass_count"].get<std::size_t>(),
              passes.size());
    EXPECT_EQ(modules["one_timer"]["events"].size(), one_timers.size());
    EXPECT_EQ(modules["center"]["events"].size(), centers.size());
    EXPECT_EQ(modules["half_volley"]["events"].size(), half_volleys);
    EXPECT_EQ(modules["ball_carry"]["events"].size(), carries);
    EXPECT_EQ(modules["air_dribble"]["events"].size(), air_dribbles);
    EXPECT_EQ(modules["ball_carry"]["team_zero"]["carry_count"].get<std::size_t>() +
                  modules["ball_carry"]["team_one"]["carry_count"].get<std::size_t>(),
              carries);

    // The assists with a pass or a center of the assisting player shortly
    // before them.
    std::size_t backed = 0;
    for (const PassingAssist& a : assists) {
      bool found = false;
      for (const PassEvent& p : passes) {
        // For an assist at 100.0 this takes passes received from 94.0 to 100.5, so a pass may also
        // come up to half a second after the assist record.
        found |= p.passer == a.player && p.time <= a.time + 0.5f && a.time - p.time <= kAssistLookbackSeconds;
      }
      for (const CenterEvent& c : centers) {
        // A center is placed by its starting touch, not by the moment the ball arrived in the
        // middle.
        found |= c.player == a.player && c.start_time <= a.time + 0.5f &&
                 a.time - c.start_time <= kAssistLookbackSeconds;
      }
      if (found) {
        ++backed;
        continue;
      }
      const PassingAssistTrace trace = trace_passing_assist(a, goals, touch_log, passes);
      miss_reasons[trace.reason] += 1;
      std::cout << "  assist without a pass " << path.filename().string() << " at " << passing_seconds(a.time)
                << ": " << trace.reason << " (" << trace.detail << ")\n";
      // A low share of backed assists does not fail the test; only a touch pair that meets the
      // pass rule without a recorded pass does.
      EXPECT_FALSE(trace.rule_met_without_pass) << "assist at " << a.time << ": " << trace.detail;
    }
    all_assists += assists.size();
    all_backed += backed;
    std::cout << "passing play " << path.filename().string() << ": " << passes.size() << " passes, "
              << one_timers.size() << " one-timers, " << centers.size() << " centers, " << half_volleys
              << " half volleys, " << carries << " carries, " << air_dribbles << " air dribbles; assists with a pass "
              << "or center behind them: " << backed << " of " << assists.size() << "\n";
  }
  // Replays that were passed over are not in this number, so it shows how much of the corpus the
  // checks really covered.
  std::cout << "passing play replays: " << replays << " replays, assists with a pass or center behind them: "
            << all_backed << " of " << all_assists << "\n";
  for (const auto& [reason, count] : miss_reasons) {
    std::cout << "  assists without a pass: " << count << " x " << reason << "\n";
  }
}

}  // namespace
}  // namespace lumen_tally::passing_play_replays_test
