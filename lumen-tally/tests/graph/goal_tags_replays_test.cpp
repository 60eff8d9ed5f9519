// The 19 goal-tag modules over every shared replay, through the collection
// run: every tag names a goal of the core module; the place and buildup tags
// agree with the goal records the core module writes; every mechanic tag
// points at an event of its mechanic's module by a player of the scoring team
// inside the goal's window; each module writes its calculator's list; and the
// lists the run kept equal lists built afresh from the final states.
// The tag counts are printed per replay.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumen_tally/collector/collect_stats.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "stats/calculators/goal_tag_rules.hpp"
#include "stats/calculators/goal_tags.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/nodes/goal_context.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "replay_walk.hpp"
#include "trovine/json.hpp"

namespace lumen_tally::goal_tags_replays_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::published_state;

// A fresh calculator evaluated once on the final states.
template <class Calculator>
std::vector<GoalTagEvent> gtr_fresh(const AnalysisContext& context) {
  // A new calculator has no list from earlier frames, so its result depends on the given context
  // alone. A failed evaluation gives an empty list, which differs from a kept list that holds
  // tags.
  Calculator fresh;
  if (!fresh.evaluate(context)) return {};
  return fresh.events;
}

using GtrFresh = std::vector<GoalTagEvent> (*)(const AnalysisContext&);

// One row of the table that drives the replay test: how to find a calculator's state, how to
// rebuild its list, and, for tags backed by a mechanic, where the mechanic's events are written.
// The defaults let rows without a mechanic stop after `fresh`.
struct GtrTagModule {
  std::string_view name;
  StateTypeId id;
  GtrFresh fresh;
  // The mechanic's own module and the JSON key of its event list; empty for
  // tags without a mechanic event.
  std::string_view mechanic_module = {};
  // Usually "events"; the demo module's list is read from "demolitions" instead, which is why the
  // key is kept per row.
  std::string_view events_key = {};
  // The mechanic event's player as its module writes it.
  std::string_view player_key = {};
  // Seconds the first evidence may lie before the goal, read just for rows with a mechanic module.
  // High aerial uses 1e9, in effect no limit, because its touches are bounded by a possession run
  // and not by a fixed time.
  float look_back = 0.0f;
};

// Shortens the table rows below; being constexpr, it adds no work beyond naming the id.
template <class State>
constexpr StateTypeId gtr_id() {
  return state_type_id_v<State>;
}

// Kind order, as the goal-context node depends on them.
const std::array<GtrTagModule, kGoalTagKindCount> kGtrModules{{
    {"aerial_goal", gtr_id<AerialGoalCalculator>(), &gtr_fresh<AerialGoalCalculator>},
    {"high_aerial_goal", gtr_id<HighAerialGoalCalculator>(), &gtr_fresh<HighAerialGoalCalculator>, "touch", "events", "player", 1e9f},
    {"long_distance_goal", gtr_id<LongDistanceGoalCalculator>(), &gtr_fresh<LongDistanceGoalCalculator>},
    {"own_half_goal", gtr_id<OwnHalfGoalCalculator>(), &gtr_fresh<OwnHalfGoalCalculator>},
    {"empty_net_goal", gtr_id<EmptyNetGoalCalculator>(), &gtr_fresh<EmptyNetGoalCalculator>},
    {"counter_attack_goal", gtr_id<CounterAttackGoalCalculator>(), &gtr_fresh<CounterAttackGoalCalculator>},
    {"sustained_pressure_goal", gtr_id<SustainedPressureGoalCalculator>(), &gtr_fresh<SustainedPressureGoalCalculator>},
    {"flick_goal", gtr_id<FlickGoalCalculator>(), &gtr_fresh<FlickGoalCalculator>, "flick", "events", "player", 5.0f},
    {"ceiling_shot_goal", gtr_id<CeilingShotGoalCalculator>(), &gtr_fresh<CeilingShotGoalCalculator>, "ceiling_shot", "events", "player", 3.0f},
    {"double_tap_goal", gtr_id<DoubleTapGoalCalculator>(), &gtr_fresh<DoubleTapGoalCalculator>, "double_tap", "events", "player", 3.0f},
    {"one_timer_goal", gtr_id<OneTimerGoalCalculator>(), &gtr_fresh<OneTimerGoalCalculator>, "one_timer", "events", "player", 3.0f},
    {"passing_goal", gtr_id<PassingGoalCalculator>(), &gtr_fresh<PassingGoalCalculator>, "pass", "events", "receiver", 3.0f},
    {"air_dribble_goal", gtr_id<AirDribbleGoalCalculator>(), &gtr_fresh<AirDribbleGoalCalculator>, "air_dribble", "events", "player_id", 3.0f},
    {"flip_reset_goal", gtr_id<FlipResetGoalCalculator>(), &gtr_fresh<FlipResetGoalCalculator>},
    {"flip_into_ball_goal", gtr_id<FlipIntoBallGoalCalculator>(), &gtr_fresh<FlipIntoBallGoalCalculator>, "touch", "events", "player", 3.0f},
    {"bump_goal", gtr_id<BumpGoalCalculator>(), &gtr_fresh<BumpGoalCalculator>, "bump", "events", "initiator", 3.0f},
    {"demo_goal", gtr_id<DemoGoalCalculator>(), &gtr_fresh<DemoGoalCalculator>, "demo", "demolitions", "attacker", 5.25f},
    {"half_volley_goal", gtr_id<HalfVolleyGoalCalculator>(), &gtr_fresh<HalfVolleyGoalCalculator>, "half_volley", "events", "player", 3.0f},
    {"kickoff_goal", gtr_id<KickoffGoalCalculator>(), &gtr_fresh<KickoffGoalCalculator>},
}};

// Finds the state by id, then tries the calculator types one after another until the typed access
// gives a non-null pointer. Null means that the graph has no such state or that its type is not in
// the chain, so a new goal-tag calculator needs a branch here as well as a table row. The pointer
// leads into the graph's state, so callers copy the list if they need it later.
const std::vector<GoalTagEvent>* gtr_events(const AnalysisGraph& graph, StateTypeId id) {
  const std::optional<StateRef> ref = graph.find_state(id);
  if (!ref) return nullptr;
  // Every calculator shares the frame's layout; reach the list through it.
  if (const auto* s = ref->as<AerialGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<HighAerialGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<LongDistanceGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<OwnHalfGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<EmptyNetGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<CounterAttackGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<SustainedPressureGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<FlickGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<CeilingShotGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<DoubleTapGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<OneTimerGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<PassingGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<AirDribbleGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<FlipResetGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<FlipIntoBallGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<BumpGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<DemoGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<HalfVolleyGoalCalculator>()) return &s->events;
  if (const auto* s = ref->as<KickoffGoalCalculator>()) return &s->events;
  return nullptr;
}

// The attacking y of a goal record's last-touch ball, from the document.
std::optional<float> gtr_last_touch_attacking_y(const json& goal) {
  // Turns the ball's y so that positive values lie in the half the scoring team attacks. For a
  // goal by team one a written y of -3000 becomes 3000. A missing touch is tested before its ball
  // position is looked up, and either one missing gives no value.
  const json& touch = goal["scorer_last_touch"];
  if (touch.is_null() || touch["ball_position"].is_null()) return std::nullopt;
  const float y = touch["ball_position"]["y"].get<float>();
  return goal["scoring_team_is_team_0"].get<bool>() ? y : -y;
}

// For each replay the run's callback copies the goals, the tag lists and the module documents out
// of the finished graph. The checks after the run then compare these copies with one another.
TEST(GoalTagsReplays, TagsFollowTheGoalsAndTheirMechanics) {
  const std::vector<fs::path> files = testing::replay_files(CORVANE_REPLAY_DIR);
  if (files.empty()) GTEST_SKIP() << "no replay corpus at " << CORVANE_REPLAY_DIR;
  std::size_t replays = 0, goals_seen = 0, tags_seen = 0;
  std::map<std::string, std::size_t> totals;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string why;
    const std::optional<trovine::ParsedReplay> replay = testing::decode_replay(path, why);
    // A replay that does not decode is passed over and not counted; if this happens to all of
    // them, the test skips at the end instead of passing with nothing checked.
    if (!replay) continue;

    // Filled inside the callback and read after the run, so the checks do not depend on the graph
    // still being there.
    std::vector<GoalContextEvent> goals;
    std::array<std::vector<GoalTagEvent>, kGoalTagKindCount> lists;
    std::map<std::string, json, std::less<>> modules;
    // Carries the first problem out of the callback, where a fatal assertion would leave just the
    // lambda and let the test go on. It is asserted empty once the run returns.
    std::string failure;
    CollectOptions options;
    options.on_finished = [&](const AnalysisGraph& graph) {
      const MatchStatsCalculator* match_stats = published_state<MatchStatsCalculator>(graph);
      if (match_stats == nullptr) {
        failure = "no match statistics";
        return;
      }
      goals = match_stats->goals;
      // The same k indexes the table and `lists`, so the list at position k belongs to the module
      // in row k throughout the test.
      for (std::size_t k = 0; k < kGtrModules.size(); ++k) {
        const std::vector<GoalTagEvent>* events = gtr_events(graph, kGtrModules[k].id);
        if (events == nullptr) {
          failure = std::string("no state of ") + std::string(kGtrModules[k].name);
          return;
        }
        lists[k] = *events;
      }
      // These are the modules the checks below read: the goal records in "core", the event lists
      // that the mechanic tags point into, both sources of flip resets, and the kickoffs.
      for (std::string_view name : {"core", "touch", "flick", "ceiling_shot", "double_tap", "one_timer", "pass",
                                    "air_dribble", "bump", "demo", "half_volley", "flip_reset", "dodge_reset",
                                    "kickoff"}) {
        Result<Json> module = builtin_module_dispatch(name, graph);
        if (!module) {
          failure = to_string(module.error());
          return;
        }
        modules.emplace(std::string(name), std::move(*module));
      }
      // The tag modules go into the same map. None of their names repeats one from the list above,
      // so each emplace really inserts.
      for (const GtrTagModule& m : kGtrModules) {
        Result<Json> module = builtin_module_dispatch(m.name, graph);
        if (!module) {
          failure = to_string(module.error());
          return;
        }
        modules.emplace(std::string(m.name), std::move(*module));
      }
      // Every list the run left equals one built afresh from the final
      // states: keeping a list across frames with unchanged inputs loses
      // nothing.
      AnalysisContext everything;
      // Gathers the state of each node under its type id, so that a fresh calculator can look up
      // whatever inputs it depends on.
      for (std::size_t n = 0; n < graph.node_count(); ++n) {
        everything.state_map_insert(graph.node(n).state_type_id(), graph.node(n).state());
      }
      for (std::size_t k = 0; k < kGtrModules.size(); ++k) {
        // Compares whole tag lists, order and metadata included, so a kept tag with outdated
        // evidence or performer is found as well as a missing one.
        if (kGtrModules[k].fresh(everything) != lists[k]) {
          failure = std::string(kGtrModules[k].name) + ": the kept list differs from a fresh one";
          return;
        }
      }
    };
    const auto metrics = collect_stats(*replay, options);
    ASSERT_TRUE(metrics) << metrics.error();
    ASSERT_TRUE(failure.empty()) << failure;
    ++replays;
    goals_seen += goals.size();

    // The document holds the 19 modules (as empty objects, like every module
    // without records), and the core module one goal record per goal.
    for (const GtrTagModule& m : kGtrModules) {
      // Presence is asserted first, so the indexing on the next line reaches a key that exists.
      ASSERT_TRUE(metrics->stats["modules"].contains(std::string(m.name))) << m.name;
      EXPECT_EQ(metrics->stats["modules"][std::string(m.name)], json::object()) << m.name;
    }
    const json& core_goals = modules.at("core")["goal_context"];
    // A tag's goal_index is used below to index both the calculator's goals and the written
    // records. Equal lengths make one bounds check enough for both.
    ASSERT_EQ(core_goals.size(), goals.size());

    std::string counts;
    for (std::size_t k = 0; k < kGtrModules.size(); ++k) {
      const GtrTagModule& m = kGtrModules[k];
      SCOPED_TRACE(std::string(m.name));
      const std::vector<GoalTagEvent>& tags = lists[k];
      // The module writes the calculator's list.
      const json& written = modules.at(std::string(m.name))["events"];
      // Fatal, because the loop indexes the written events by the position of the calculator's
      // tag.
      ASSERT_EQ(written.size(), tags.size());
      // Holds the preceding tag's goal index so that the indices must rise strictly. Indices 0, 2,
      // 2 would fail at the third tag, and 0, 2, 1 as well, so one test covers both duplicates and
      // order.
      std::optional<std::uint64_t> previous;
      for (std::size_t t = 0; t < tags.size(); ++t) {
        const GoalTagEvent& tag = tags[t];
        EXPECT_EQ(written[t]["goal_index"], tag.goal_index);
        EXPECT_EQ(written[t]["tag"]["kind"], m.name);
        // Must stop the test before the goal and its record are looked up with this index.
        ASSERT_LT(tag.goal_index, goals.size());
        if (previous) {
          EXPECT_GT(tag.goal_index, *previous) << "two tags for one goal, or out of order";
        }
        previous = tag.goal_index;
        const GoalContextEvent& goal = goals[tag.goal_index];
        const json& record = core_goals[tag.goal_index];
        const GoalTagMetadata& meta = tag.tag.metadata;
        // The mechanic and flip-reset checks read evidence[0], which holds the event that explains
        // the tag.
        ASSERT_FALSE(meta.evidence.empty());
        // The performer is optional: a tag without one compares unequal to Scorer and skips this
        // check.
        if (meta.performer == GoalTagPerformer::Scorer) {
          EXPECT_TRUE(goal.scorer.has_value());
        }

        // The place and buildup tags agree with the written goal record.
        const std::optional<float> y = gtr_last_touch_attacking_y(record);
        // The bounds of the place tags are inclusive, as in the rules. Testing `y` first makes a
        // tag without a written ball position fail the check instead of being passed over.
        if (m.name == "long_distance_goal") {
          EXPECT_TRUE(y && *y <= 1024.0f);
        }
        if (m.name == "own_half_goal") {
          EXPECT_TRUE(y && *y <= 0.0f);
        }
        if (m.name == "empty_net_goal") {
          EXPECT_TRUE(y && *y <= 3600.0f);
        }
        if (m.name == "aerial_goal") {
          // Read without a null test: an aerial tag needs a ball position at the last touch, and a
          // null record would make the JSON lookup throw and so fail the test.
          EXPECT_GE(record["scorer_last_touch"]["ball_position"]["z"].get<float>(), 600.0f);
        }
        if (m.name == "counter_attack_goal") {
          EXPECT_EQ(record["goal_buildup"], "counter_attack");
        }
        if (m.name == "sustained_pressure_goal") {
          EXPECT_EQ(record["goal_buildup"], "sustained_pressure");
        }

        // A mechanic tag points at its mechanic's event, by a player of the
        // scoring team, inside the goal's window.
        if (!m.mechanic_module.empty()) {
          ASSERT_FALSE(meta.related_events.empty());
          const json& mechanic_events = modules.at(std::string(m.mechanic_module))[std::string(m.events_key)];
          // The first related event is the mechanic's own. Its index counts in the calculator's
          // list, so this lookup also relies on the module writing its events in that same order.
          ASSERT_LT(meta.related_events[0].index, mechanic_events.size());
          const json& event = mechanic_events[meta.related_events[0].index];
          // The player stays in JSON form; player ids are converted to JSON for the comparisons
          // instead of being parsed back.
          const json maker = event[std::string(m.player_key)];
          bool on_scoring_team = false;
          for (const GoalPlayerSnapshot& p : goal.players) {
            // Stays false if the player is not among the goal's snapshots. A goal without any
            // snapshots is accepted below, since there the team cannot be looked up.
            if (trovine::player_id_to_json(p.player) == maker) on_scoring_team = p.is_team_0 == goal.scoring_team_is_team_0;
          }
          EXPECT_TRUE(on_scoring_team || goal.players.empty()) << maker.dump();
          // When the tag credits the scorer, the player named by the mechanic event must be that
          // same player. For a pass this is the receiver, as the table's key says.
          if (goal.scorer && meta.performer == GoalTagPerformer::Scorer) {
            EXPECT_EQ(trovine::player_id_to_json(*goal.scorer), maker);
          }
          const float time = meta.evidence[0].time;
          // The event may lie slightly after the goal, by the shared slack, but the look-back on
          // the next line gets no slack: an event exactly `look_back` seconds before the goal is
          // the oldest accepted.
          EXPECT_LE(time, goal.time + kGoalTagTimeSlack);
          EXPECT_LE(goal.time - time, m.look_back);
        }
        if (m.name == "kickoff_goal") {
          // A kickoff of the kickoff module that led to this goal: its first
          // touch plus its time to goal lands on the goal's time.
          bool found = false;
          for (const json& kickoff : modules.at("kickoff")["events"]) {
            // The nulls are sorted out before the numbers are read, since get<float> throws on
            // null. A kickoff without a scoring team also falls out here, because a JSON null is
            // not equal to a bool.
            if (!kickoff["kickoff_goal"].get<bool>() || kickoff["scoring_team_is_team_0"] != goal.scoring_team_is_team_0 ||
                kickoff["first_touch_time"].is_null() || kickoff["time_to_goal"].is_null()) {
              continue;
            }
            const float end = kickoff["first_touch_time"].get<float>() + kickoff["time_to_goal"].get<float>();
            // Any one matching kickoff is enough. A first touch at 95 s with 5.04 s to the goal
            // ends at 100.04 s and explains a goal at 100 s.
            found = found || std::abs(end - goal.time) <= kGoalTagTimeSlack;
          }
          EXPECT_TRUE(found) << "no kickoff led to the goal at " << goal.time;
        }
        if (m.name == "flip_reset_goal") {
          // A flip reset of the dodge-reset calculator by the same player.
          ASSERT_FALSE(meta.related_events.empty());
          const GoalTagRelatedEvent& first = meta.related_events[0];
          // A flip-reset tag can rest on either of two detectors. The stream of its first related
          // event tells which one, and the index is valid in that detector's list only.
          const json& list = first.stream == GoalTagEventStream::FlipReset ? modules.at("flip_reset")["events"]
                                                                           : modules.at("dodge_reset")["events"];
          ASSERT_LT(first.index, list.size());
          ASSERT_TRUE(meta.evidence[0].player.has_value());
          EXPECT_EQ(list[first.index]["player"], trovine::player_id_to_json(*meta.evidence[0].player));
        }
      }
      // Adding zero still creates the map entry, so the final summary also shows tags that never
      // occurred, while the line per replay lists just those that did.
      totals[std::string(m.name)] += tags.size();
      tags_seen += tags.size();
      if (!tags.empty()) counts += " " + std::string(m.name) + "=" + std::to_string(tags.size());
    }

    std::cout << "[goal tags] " << path.filename().string() << ": " << goals.size() << " goals," << counts << "\n";
  }
  if (replays == 0) GTEST_SKIP() << "no replay could be decoded";
  std::string summary;
  for (const auto& [name, count] : totals) summary += " " + name + "=" + std::to_string(count);
  std::cout << "[goal tags] " << replays << " replays, " << goals_seen << " goals, " << tags_seen << " tags:" << summary
            << "\n";
}

}  // namespace
}  // namespace lumen_tally::goal_tags_replays_test
