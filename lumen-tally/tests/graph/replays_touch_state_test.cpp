// The contact states over the shared replays: the inferred touches against
// the replay's own team-only hit records, every scorer and shooter has
// touches, and the states built on touches keep their invariants on real
// play (possession spans tile live play, contests resolve after they open,
// carries last at least a second).
//
// Reading the match rates. A hit record is a replicated update of the ball's
// hit-team byte: it names a team, not a player, and the byte is sent again
// with the same team when nobody new hit the ball. Most records without a
// touch nearby repeat the previous record's team with no car of that team
// within reach (in 000b 27 of its 27 unmatched records, in 3ea1 30 of 30), so
// the strict check is over the records that have a car of the team in
// touching reach: 95% to 100% of those are matched in every replay. The
// other way round, the byte only changes when the other team hits, so a run
// of touches by one team leaves a single record: "touches with a hit record"
// is about half. Outliers: 81d1 is a mode whose pickup welds the ball to a
// car; the game sends no ball body while it is held, so the ball's place goes
// stale (left at kickoff, or carried on by its last velocity, below the floor
// at z −4441) and records face a ball out of reach: those records name the
// holder, who gets the touch; 42f2 has
// most of its records outside play (kickoff and replay phases); 9eaa is a
// long 1 v 1 with many dribble touches (1201 touches, 464 records).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/backboard_bounce.hpp"
#include "stats/calculators/continuous_ball_control.hpp"
#include "stats/calculators/fifty_fifty_state.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/possession_state.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "stats/calculators/touch_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "replay_walk.hpp"

namespace lumen_tally {
namespace {

namespace fs = std::filesystem;

// A hit record and an inferred touch of the same team this many frames apart
// belong to the same contact.
constexpr std::uint64_t kMatchFrames = 3;

struct ContactAt {
  std::uint64_t frame = 0;
  bool is_team_0 = false;
  // Hit records: a car of the team was within touching reach at the record.
  bool car_in_reach = false;
};

// Some car of the team is within the reach of a touch of the ball.
bool team_car_in_reach(const std::optional<trovine::RigidBody>& ball, const PlayerFrameState& players, bool team) {
  if (!ball) return false;
  for (const PlayerFrame& p : players.players) {
    if (p.is_team_0 != team || !p.rigid_body) continue;
    const std::optional<SweptHitboxDistance> d = swept_hitbox_distance(*ball, *p.rigid_body, p.car_hitbox);
    if (d && contact_gap(d->min_distance) <= kTouchReachGap) return true;
  }
  return false;
}

// How many of `from` have a contact of the same team in `to` within the window.
std::size_t matched_within_window(const std::vector<ContactAt>& from, const std::vector<ContactAt>& to) {
  std::size_t n = 0;
  for (const ContactAt& a : from) {
    const bool found = std::any_of(to.begin(), to.end(), [&](const ContactAt& b) {
      const std::uint64_t apart = a.frame > b.frame ? a.frame - b.frame : b.frame - a.frame;
      return b.is_team_0 == a.is_team_0 && apart <= kMatchFrames;
    });
    if (found) ++n;
  }
  return n;
}

double percent_of(std::size_t part, std::size_t whole) { return whole == 0 ? 100.0 : 100.0 * part / whole; }

// The game sends the ball's hit team when it changes, and resends the ball's
// properties, the unchanged hit team among them, every ten seconds or so. A
// record is a resend when it repeats the team of the record before it since
// play last stopped; one naming the holder of a welded ball still counts, as
// it shows who has the ball.
class HitResends {
 public:
  // Once a frame, before its records.
  void note_phase(bool in_play) {
    if (!in_play) last_team_.reset();
  }
  // A record of a frame in play.
  bool is_resend(const TouchRecord& hit) {
    const bool repeat = last_team_ && *last_team_ == hit.is_team_0;
    last_team_ = hit.is_team_0;
    return repeat && !hit.player;
  }

 private:
  std::optional<bool> last_team_;
};

TEST(ReplaysTouchState, InferredTouchesMatchTheReplaysHitRecords) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;

  std::size_t total_hits = 0, total_hits_matched = 0, total_touches = 0, total_touches_matched = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    if (!replay) {
      std::cout << path.filename().string() << ": not decoded (" << why << "), skipped\n";
      continue;
    }
    Result<FrameProcessor> boot = bootstrap_processor(*replay);
    if (!boot) {
      std::cout << path.filename().string() << ": no processor (" << to_string(boot.error()) << "), skipped\n";
      continue;
    }

    AnalysisGraph graph;
    graph.declare_input_state<FrameInput>();
    graph.add_node(make_provider_node<FiftyFiftyState>());
    graph.add_node(make_provider_node<BackboardBounceState>());
    graph.add_node(make_provider_node<ContinuousBallControlState>());
    ASSERT_TRUE(graph.build_analysis_graph());

    std::vector<ContactAt> hits;             // hit records while touches are detected, resends aside
    std::size_t hits_elsewhere = 0;        // hit records in other phases
    std::size_t resends = 0;
    HitResends resend_filter;
    std::vector<ContactAt> touches;
    PlayerMap<std::size_t> touches_of;
    PlayerMap<std::int32_t> involvement;   // the player's goals + shots + saves + assists at the end
    std::optional<std::uint64_t> next_id;
    std::optional<PossessionSegment> last_segment;
    std::size_t segments = 0, contests = 0, bounces = 0, ball_lost_frames = 0;
    const Status walked = testing::walk_frame_inputs(
        *replay, *boot, [&](std::size_t i, const FrameInput& input, const FrameProcessor&) {
          const InputState inputs[] = {InputState::of(input)};
          const Status status = graph.evaluate_frame(inputs);
          EXPECT_TRUE(status) << "frame " << i << ": " << to_string(status.error());
          if (!status) return false;
          const auto* touch = testing::published_state<TouchState>(graph);
          const auto* events = testing::published_state<FrameEventsState>(graph);
          const auto* live = testing::published_state<LivePlayState>(graph);
          const auto* possession = testing::published_state<PossessionState>(graph);
          const auto* fifty = testing::published_state<FiftyFiftyState>(graph);
          const auto* bounce = testing::published_state<BackboardBounceState>(graph);
          const auto* players = testing::published_state<PlayerFrameState>(graph);
          const auto* ball = testing::published_state<BallFrameState>(graph);
          if (!(touch && events && live && possession && fifty && bounce && players && ball)) {
            ADD_FAILURE() << "frame " << i << ": a state is missing";
            return false;
          }
          const bool in_play = is_kickoff_touch_or_live(live->phase);
          resend_filter.note_phase(in_play);
          for (const TouchRecord& hit : events->touches) {
            if (!in_play) {
              ++hits_elsewhere;
            } else if (resend_filter.is_resend(hit)) {
              ++resends;
            } else {
              hits.push_back({hit.frame, hit.is_team_0, team_car_in_reach(ball->ball, *players, hit.is_team_0)});
            }
          }
          for (std::size_t k = 0; k < touch->touches.size(); ++k) {
            const TouchRecord& t = touch->touches[k];
            touches.push_back({t.frame, t.is_team_0, false});
            if (t.player) ++touches_of[*t.player];
            EXPECT_TRUE(t.touch_id.has_value()) << "frame " << i;
            if (next_id && t.touch_id) {
              EXPECT_EQ(*t.touch_id, *next_id) << "frame " << i << ": ids are consecutive";
            }
            if (t.touch_id) next_id = *t.touch_id + 1;
            if (k > 0) {
              EXPECT_TRUE(chronological_touch_order(touch->touches[k - 1], t) <= 0) << "frame " << i;
            }
          }
          if (!is_kickoff_touch_or_live(live->phase)) {
            EXPECT_FALSE(touch->last_touch.has_value()) << "frame " << i << ": a last touch while play is stopped";
            EXPECT_TRUE(touch->touches.empty()) << "frame " << i;
          }
          for (const PossessionSegment& s : possession->completed_segments) {
            EXPECT_GT(s.end_time, s.start_time) << "frame " << i;
            if (last_segment) {
              EXPECT_GE(s.start_frame, last_segment->end_frame) << "frame " << i;
            }
            last_segment = s;
            ++segments;
          }
          EXPECT_EQ(possession->active_segment.has_value(), live->is_live_play) << "frame " << i;
          for (const FiftyFiftyEvent& e : fifty->resolved_this_frame) {
            EXPECT_GE(e.resolve_frame, e.start_frame) << "frame " << i;
            EXPECT_TRUE(e.team_zero_player && e.team_one_player) << "frame " << i;
            ++contests;
          }
          bounces += bounce->events.size();
          // A ball far below the floor is lost by the replay (81d1 drops its
          // ball to z -4441 while a shot is taken): nothing can be touched.
          if (live->is_live_play && ball->ball && ball->ball->location.z < -500.0f) ++ball_lost_frames;
          for (const PlayerFrame& p : players->players) {
            involvement[p.player_id] = p.match_goals.value_or(0) + p.match_shots.value_or(0) +
                                       p.match_saves.value_or(0) + p.match_assists.value_or(0);
          }
          return true;
        });
    ASSERT_TRUE(walked) << to_string(walked.error());
    ASSERT_TRUE(graph.finish_nodes());
    const auto* control = testing::published_state<ContinuousBallControlState>(graph);
    ASSERT_NE(control, nullptr);
    for (const BallCarryEvent& carry : control->spans) EXPECT_GE(carry.duration, kBallCarryMinSeconds);

    // A player whom the game credits with a goal, shot, save or assist has
    // touched the ball, unless the replay lost its ball during play.
    for (const auto& [player, count] : involvement) {
      if (count == 0 || touches_of[player] > 0) continue;
      if (ball_lost_frames > 0) {
        std::cout << "  " << trovine::player_id_debug(player) << ": credited by the game, no touch; the ball is lost "
                  << "below the floor in " << ball_lost_frames << " live frames\n";
        continue;
      }
      ADD_FAILURE() << trovine::player_id_debug(player) << " has goals, shots, saves or assists but no touch";
    }

    const std::size_t hits_matched = matched_within_window(hits, touches);
    std::vector<ContactAt> reachable;
    for (const ContactAt& h : hits) {
      if (h.car_in_reach) reachable.push_back(h);
    }
    const std::size_t reachable_matched = matched_within_window(reachable, touches);
    // A hit record with a car of its team in reach is a touch; the few left
    // over fall to the debounce (the same player again within 0.25 s) or to a
    // frame whose candidates of the other team take precedence over records.
    EXPECT_GE(percent_of(reachable_matched, reachable.size()), 90.0)
        << reachable_matched << " of " << reachable.size() << " hit records with a car in reach matched";
    const std::size_t touches_matched = matched_within_window(touches, hits);
    total_hits += hits.size();
    total_hits_matched += hits_matched;
    total_touches += touches.size();
    total_touches_matched += touches_matched;
    std::cout << std::fixed << std::setprecision(1) << path.filename().string() << ": " << hits.size()
              << " hit records (" << hits_elsewhere << " outside play, " << resends << " resends besides), "
              << percent_of(hits_matched, hits.size())
              << "% matched by a touch (" << percent_of(reachable_matched, reachable.size()) << "% of the "
              << reachable.size() << " with a car of the team in reach); " << touches.size() << " touches, " << percent_of(touches_matched, touches.size())
              << "% with a hit record; " << segments << " possession spans, " << contests << " 50/50s, " << bounces
              << " backboard bounces, " << control->spans.size() << " carries\n";
  }
  std::cout << std::fixed << std::setprecision(1) << "all: " << percent_of(total_hits_matched, total_hits)
            << "% of " << total_hits << " hit records matched, " << percent_of(total_touches_matched, total_touches)
            << "% of " << total_touches << " touches with a hit record\n";
}

// 81d1 at 111.4 s: team one's hit record comes while one of its cars holds
// the welded ball, which sits stale at the kickoff spot with no car near it.
// The record names the holder and the touch is theirs; they took the ball
// from a teammate's weld at 111.2 s (frame 282), which only the weld shows,
// so the touch is credited there and the record falls in its debounce. At
// 404.1 s (frame 7070) the scorer of the goal a moment later takes the ball
// from a teammate's weld: that touch too only the weld shows.
TEST(ReplaysTouchState, HitRecordsOfAHeldBallAreTheHoldersTouches) {
  const fs::path path = fs::path(CORVANE_REPLAY_DIR) / "81d1.replay";
  if (!fs::exists(path)) GTEST_SKIP() << "no " << path.string() << " in the replay corpus";
  std::string why;
  std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
  ASSERT_TRUE(replay) << why;
  Result<FrameProcessor> boot = bootstrap_processor(*replay);
  ASSERT_TRUE(boot) << to_string(boot.error());
  AnalysisGraph graph;
  graph.declare_input_state<FrameInput>();
  graph.add_node(make_provider_node<TouchState>());
  ASSERT_TRUE(graph.build_analysis_graph());

  const trovine::PlayerId holder{trovine::PsyNetId{7804840714266130457ull, {}}};
  std::size_t named = 0, named_in_play = 0, named_confirmed = 0;
  bool seen_111 = false;
  std::optional<std::uint64_t> holder_touch_frame;  // the holder's first touch from frame 282 on
  bool scorer_took_it = false;
  const Status walked = testing::walk_frame_inputs(
      *replay, *boot, [&](std::size_t i, const FrameInput& input, const FrameProcessor& processor) {
        const InputState inputs[] = {InputState::of(input)};
        const Status status = graph.evaluate_frame(inputs);
        EXPECT_TRUE(status) << "frame " << i;
        if (!status) return false;
        const auto* touch = testing::published_state<TouchState>(graph);
        const auto* events = testing::published_state<FrameEventsState>(graph);
        const auto* live = testing::published_state<LivePlayState>(graph);
        for (const TouchRecord& t : touch->touches) {
          if (i >= 282 && !holder_touch_frame && t.player == holder) holder_touch_frame = t.frame;
          if (i == 7070 && t.player && t.is_team_0) {
            const Result<std::string> name = processor.get_player_name(*t.player);
            scorer_took_it = scorer_took_it || (name && *name == "aceGARRETT");
          }
        }
        for (const TouchRecord& hit : events->touches) {
          if (!hit.player) continue;
          ++named;
          if (!is_kickoff_touch_or_live(live->phase)) continue;
          ++named_in_play;
          const bool confirmed = std::any_of(touch->touches.begin(), touch->touches.end(), [&](const TouchRecord& t) {
            return t.player == hit.player && t.is_team_0 == hit.is_team_0;
          });
          if (confirmed) ++named_confirmed;
          if (i == 289) {
            seen_111 = true;
            EXPECT_EQ(*hit.player, holder);
            EXPECT_FALSE(hit.is_team_0);
          }
        }
        return true;
      });
  ASSERT_TRUE(walked) << to_string(walked.error());
  EXPECT_TRUE(seen_111) << "no named hit record in frame 289";
  EXPECT_EQ(holder_touch_frame, std::optional<std::uint64_t>(282)) << "the holder's touch is the weld's handoff";
  EXPECT_TRUE(scorer_took_it) << "no touch of the scorer at frame 7070";
  // A named record goes unconfirmed only where its player touched the ball
  // within the debounce or a car of the team was near the stale ball.
  EXPECT_GE(named_confirmed * 4, named_in_play * 3) << named_confirmed << " of " << named_in_play;
  std::cout << "81d1: " << named << " hit records name the holder, " << named_in_play << " in play, "
            << named_confirmed << " confirmed as the holder's touch\n";
}

}  // namespace
}  // namespace lumen_tally
