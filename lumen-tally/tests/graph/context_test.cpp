// The analysis context and the typed lookups, and the identities of the
// builtin state types.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "fake_nodes.hpp"
#include "stats/keyed_hash.hpp"
#include "stats/node_inputs.hpp"
#include "stats/state_ids/aerial_goal_calculator.hpp"
#include "stats/state_ids/air_dribble_calculator.hpp"
#include "stats/state_ids/air_dribble_goal_calculator.hpp"
#include "stats/state_ids/backboard_bounce_state.hpp"
#include "stats/state_ids/backboard_calculator.hpp"
#include "stats/state_ids/ball_carry_calculator.hpp"
#include "stats/state_ids/ball_frame_state.hpp"
#include "stats/state_ids/ball_half_calculator.hpp"
#include "stats/state_ids/ball_third_calculator.hpp"
#include "stats/state_ids/beaten_to_ball_calculator.hpp"
#include "stats/state_ids/boost_calculator.hpp"
#include "stats/state_ids/bump_calculator.hpp"
#include "stats/state_ids/bump_goal_calculator.hpp"
#include "stats/state_ids/ceiling_shot_calculator.hpp"
#include "stats/state_ids/ceiling_shot_goal_calculator.hpp"
#include "stats/state_ids/center_calculator.hpp"
#include "stats/state_ids/continuous_ball_control_state.hpp"
#include "stats/state_ids/controlled_play_calculator.hpp"
#include "stats/state_ids/counter_attack_goal_calculator.hpp"
#include "stats/state_ids/demo_calculator.hpp"
#include "stats/state_ids/demo_goal_calculator.hpp"
#include "stats/state_ids/dodge_reset_calculator.hpp"
#include "stats/state_ids/double_tap_calculator.hpp"
#include "stats/state_ids/double_tap_goal_calculator.hpp"
#include "stats/state_ids/empty_net_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/expected_goals_calculator.hpp"
#include "stats/state_ids/fifty_fifty_calculator.hpp"
#include "stats/state_ids/fifty_fifty_state.hpp"
#include "stats/state_ids/flick_calculator.hpp"
#include "stats/state_ids/flick_goal_calculator.hpp"
#include "stats/state_ids/flip_impulse_calculator.hpp"
#include "stats/state_ids/flip_into_ball_goal_calculator.hpp"
#include "stats/state_ids/flip_reset_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/frame_events_state.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "lumen_tally/stats/state_ids/frame_input.hpp"
#include "stats/state_ids/gameplay_state.hpp"
#include "stats/state_ids/goal_context_state.hpp"
#include "stats/state_ids/half_flip_calculator.hpp"
#include "stats/state_ids/half_volley_calculator.hpp"
#include "stats/state_ids/half_volley_goal_calculator.hpp"
#include "stats/state_ids/high_aerial_goal_calculator.hpp"
#include "stats/state_ids/kickoff_calculator.hpp"
#include "stats/state_ids/kickoff_goal_calculator.hpp"
#include "stats/state_ids/live_play_state.hpp"
#include "stats/state_ids/long_distance_goal_calculator.hpp"
#include "stats/state_ids/loose_possession_calculator.hpp"
#include "stats/state_ids/match_stats_calculator.hpp"
#include "stats/state_ids/movement_calculator.hpp"
#include "stats/state_ids/one_timer_calculator.hpp"
#include "stats/state_ids/one_timer_goal_calculator.hpp"
#include "stats/state_ids/own_half_goal_calculator.hpp"
#include "stats/state_ids/pass_calculator.hpp"
#include "stats/state_ids/passing_goal_calculator.hpp"
#include "stats/state_ids/play_log_state.hpp"
#include "lumen_tally/stats/state_ids/player_control_state.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "stats/state_ids/player_possession_calculator.hpp"
#include "stats/state_ids/player_vertical_state.hpp"
#include "stats/state_ids/positioning_calculator.hpp"
#include "stats/state_ids/possession_calculator.hpp"
#include "stats/state_ids/possession_state.hpp"
#include "stats/state_ids/powerslide_calculator.hpp"
#include "stats/state_ids/rotation_calculator.hpp"
#include "stats/state_ids/rush_calculator.hpp"
#include "stats/state_ids/settings_calculator.hpp"
#include "stats/state_ids/speed_flip_calculator.hpp"
#include "stats/state_ids/stats_timeline_events_state.hpp"
#include "stats/state_ids/stats_timeline_frame_state.hpp"
#include "stats/state_ids/sustained_pressure_goal_calculator.hpp"
#include "stats/state_ids/territorial_pressure_calculator.hpp"
#include "lumen_tally/stats/state_ids/threat_features_state.hpp"
#include "stats/state_ids/touch_calculator.hpp"
#include "stats/state_ids/touch_state.hpp"
#include "stats/state_ids/wall_aerial_calculator.hpp"
#include "stats/state_ids/wall_aerial_shot_calculator.hpp"
#include "stats/state_ids/wavedash_calculator.hpp"
#include "lumen_tally/stats/state_ids/whiff_calculator.hpp"

namespace graph_test {
namespace {

using lumen_tally::AnalysisContext;
using lumen_tally::StateRef;
using lumen_tally::state_type_id_v;

// A failed lookup names the state by its registered path, not by its C++ name: FrameInfo is asked
// for as lumen_tally::FrameInfo, yet the text spells out the longer path under
// calculators::frame_components. Changing a registered path therefore changes these messages.
TEST(AnalysisContext, EmptyContextFailsEveryLookupWithTheRequestedPath) {
  const AnalysisContext empty;
  auto info = lumen_tally::get_state<lumen_tally::FrameInfo>(empty);
  // ASSERT rather than EXPECT, because the next lines read the error, which is there only when the
  // lookup failed.
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().is<lumen_tally::error_kind::CallbackError>());
  EXPECT_EQ(error_text(info.error()),
            "analysis node graph error: Missing state lumen_tally::stats::calculators::frame_components::FrameInfo in "
            "analysis context");
  // This state's path lies under analysis_graph::nodes, so the text must come from the type asked
  // for and not from one fixed prefix.
  auto play_log = lumen_tally::get_state<lumen_tally::PlayLogState>(empty);
  ASSERT_FALSE(play_log);
  EXPECT_EQ(error_text(play_log.error()),
            "analysis node graph error: Missing state "
            "lumen_tally::stats::analysis_graph::nodes::play_log::PlayLogState in analysis context");
}

// An entry has two parts, the id it is stored under and the type its StateRef was made from.
// get_state needs both to match the requested type, and a mismatch gives the same error as an
// absent entry.
TEST(AnalysisContext, ReferenceUnderAForeignIdCountsAsMissingAndInsertReplaces) {
  Letter<'a'> a;
  Letter<'b'> b;
  AnalysisContext context;
  // The id of 'a' now leads to an object of type 'b'. Handing that out as Letter<'a'> would be a
  // wrong cast, so the lookup has to refuse it.
  context.state_map_insert(state_type_id_v<Letter<'a'>>, StateRef::of(b));
  auto found = lumen_tally::get_state<Letter<'a'>>(context);
  ASSERT_FALSE(found);
  EXPECT_EQ(error_text(found.error()), "analysis node graph error: Missing state tests::Sa in analysis context");

  // The same id again: the new reference takes the old one's place, so the size stays 1 and the
  // lookup that failed above now succeeds.
  context.state_map_insert(state_type_id_v<Letter<'a'>>, StateRef::of(a));
  EXPECT_EQ(context.size(), 1u);
  auto replaced = lumen_tally::get_state<Letter<'a'>>(context);
  ASSERT_TRUE(replaced);
  // Comparing addresses shows that the context refers to the caller's object and holds no copy of
  // it, so a state must outlive the lookups that reach it.
  EXPECT_EQ(*replaced, &a);
}

TEST(AnalysisContext, KeepsEveryEntryAcrossGrowthAndEmptiesOnClear) {
  // Many ids through a small table: probing and growth must lose nothing.
  std::vector<Letter<'a'>> states(300);
  // Started at 2 and given 300 entries, the context has to grow while entries are already in it.
  AnalysisContext context(2);
  for (std::size_t i = 0; i < states.size(); ++i) {
    // The id depends only on the text, so the later loops can rebuild it from the same string
    // instead of storing 300 ids.
    const auto id = lumen_tally::make_state_type_id("tests::many" + std::to_string(i));
    // The references point into the vector, which is given its full size up front; growing it
    // later would leave them dangling.
    context.state_map_insert(id, StateRef::of(states[i]));
  }
  ASSERT_EQ(context.size(), states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    const auto id = lumen_tally::make_state_type_id("tests::many" + std::to_string(i));
    const StateRef* ref = context.find(id);
    ASSERT_NE(ref, nullptr) << i;
    // Checking the address, not just that something was found, catches an id that leads to another
    // id's entry after probing or growth.
    EXPECT_EQ(ref->as<Letter<'a'>>(), &states[i]);
  }
  context.clear();
  EXPECT_TRUE(context.empty());
  // Unlike get_state, find reports an absent id as a null pointer, so callers must test it before
  // use.
  EXPECT_EQ(context.find(lumen_tally::make_state_type_id("tests::many0")), nullptr);

  // A later pass that fills in only some ids: the others stay absent, even
  // though the table still knows their slots, and the size counts this pass.
  for (std::size_t i = 0; i < states.size(); i += 3) {
    const auto id = lumen_tally::make_state_type_id("tests::many" + std::to_string(i));
    // The elements are handed out from the far end: id 0 gets states[299], id 3 gets states[296].
    // No index equals its own mirror here, as 299 is odd, so a reference left from the first pass
    // cannot pass for a new one.
    context.state_map_insert(id, StateRef::of(states[states.size() - 1 - i]));
  }
  // The division rounds up: (300 + 2) / 3 = 100, for the indices 0, 3, ... 297. Slots remembered
  // from the first pass must not be counted.
  EXPECT_EQ(context.size(), (states.size() + 2) / 3);
  for (std::size_t i = 0; i < states.size(); ++i) {
    const StateRef* ref = context.find(lumen_tally::make_state_type_id("tests::many" + std::to_string(i)));
    if (i % 3 != 0) {
      EXPECT_EQ(ref, nullptr) << i;
      continue;
    }
    ASSERT_NE(ref, nullptr) << i;
    EXPECT_EQ(ref->as<Letter<'a'>>(), &states[states.size() - 1 - i]);
  }
}

// The hint may only save work and never change the answer, so the find without a hint serves as
// the reference in each pass.
TEST(AnalysisContext, HintedFindAgreesWithFindWhateverTheHint) {
  // Hints start out wrong (another id's slot, past the table, zero), go
  // stale when the table grows, and meet entries absent from a pass.
  std::vector<Letter<'a'>> states(40);
  const auto id_of = [](std::size_t i) { return lumen_tally::make_state_type_id("tests::hinted" + std::to_string(i)); };
  AnalysisContext context(2);
  std::vector<std::size_t> hints(states.size());
  // The starting hints for i = 0 to 5 are 0, 1000, 14, 0, 1000, 35. They are set once, outside the
  // pass loop, so each pass starts from whatever the one before left in them.
  for (std::size_t i = 0; i < hints.size(); ++i) hints[i] = i % 3 == 0 ? 0 : i % 3 == 1 ? 1000 : i * 7;
  for (std::size_t pass = 0; pass < 4; ++pass) {
    context.clear();
    // Pass 0 fills the first ids only; later passes add ids (the table
    // grows between passes 0 and 1) and leave every fifth one out.
    const std::size_t filled = pass == 0 ? 6 : states.size();
    for (std::size_t i = 0; i < filled; ++i) {
      // Only passes 2 and 3 skip ids: pass 2 leaves out 2, 7, ... 37 and pass 3 leaves out 3, 8,
      // ... 38, while pass 1 fills all 40. A hint that was right in pass 1 thus meets an id that
      // is now absent.
      if (pass > 1 && i % 5 == pass) continue;
      // Shifting by the pass number gives an id another object each time; id 0 refers to
      // states[0], then states[1], and so on.
      context.state_map_insert(id_of(i), StateRef::of(states[(i + pass) % states.size()]));
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
      // This is the address of the entry in the table, or null for an absent id, so the comparison
      // below demands the very same entry and not just an equal one.
      const StateRef* expected = context.find(id_of(i));
      // The second call starts from the hint as the first one left it, which covers both a wrong
      // hint and one just used.
      for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(context.find(id_of(i), hints[i]), expected) << "pass " << pass << ", id " << i;
      }
    }
  }
  const AnalysisContext empty;
  std::size_t hint = 5;
  // With nothing inserted, a hint of 5 has no entry to point at; the lookup must answer null and
  // not trust the index.
  EXPECT_EQ(empty.find(id_of(0), hint), nullptr);
}

// The order of the type list matters: it is the order of the dependency records, and the reads
// report the first missing state in that same order.
TEST(NodeInputs, TheDeclaredListIsTheDependencyRecordsInItsOrder) {
  using Inputs = lumen_tally::NodeInputs<lumen_tally::TouchCalculator, lumen_tally::FrameInput, Letter<'a'>>;
  const std::vector<NodeDependency> expected{lumen_tally::dependency_on<lumen_tally::TouchCalculator>(),
                                             lumen_tally::dependency_on<lumen_tally::FrameInput>(),
                                             lumen_tally::dependency_on<Letter<'a'>>()};
  const std::vector<NodeDependency> deps = Inputs::dependencies();
  // A shorter list has to stop the test here, as the loop indexes both vectors by the same i.
  ASSERT_EQ(deps.size(), expected.size());
  for (std::size_t i = 0; i < deps.size(); ++i) {
    EXPECT_EQ(deps[i].state_type_name, expected[i].state_type_name) << i;
    EXPECT_EQ(deps[i].state_type_id, expected[i].state_type_id) << i;
    EXPECT_EQ(deps[i].default_factory, expected[i].default_factory) << i;
  }
  // Without this, the factory comparison above could pass with nothing but null pointers on both
  // sides.
  EXPECT_NE(deps[0].default_factory, nullptr);
}

TEST(NodeInputs, ReadsEveryStateOrFailsOnTheFirstMissingOneInListOrder) {
  // One node's hints over contexts of different layouts: its hints from one
  // context are wrong in the next, and a state under a foreign id counts as
  // missing, as get_state has it.
  using Inputs = lumen_tally::NodeInputs<Letter<'a'>, Letter<'b'>, Letter<'c'>>;
  Letter<'a'> a;
  Letter<'b'> b;
  Letter<'c'> c;
  lumen_tally::NodeInputHints hints;
  hints.slots.fill(12345);  // any value is only a first guess
  int runs = 0;
  // The references must be to the inserted objects themselves. The counter shows later that the
  // body runs once for each complete read and not at all for a failed one.
  const auto body = [&](const Letter<'a'>& ra, const Letter<'b'>& rb, const Letter<'c'>& rc) {
    EXPECT_EQ(&ra, &a);
    EXPECT_EQ(&rb, &b);
    EXPECT_EQ(&rc, &c);
    ++runs;
  };
  // Filled in the order c, b, a, the reverse of the input list, so a read cannot rely on insertion
  // order matching the list.
  AnalysisContext full(2);
  full.state_map_insert(state_type_id_v<Letter<'c'>>, StateRef::of(c));
  full.state_map_insert(state_type_id_v<Letter<'b'>>, StateRef::of(b));
  full.state_map_insert(state_type_id_v<Letter<'a'>>, StateRef::of(a));
  AnalysisContext padded(64);
  // The 20 extra entries come first and give this context another layout, so slots learned from
  // one context are wrong guesses in the other.
  for (int i = 0; i < 20; ++i) {
    padded.state_map_insert(lumen_tally::make_state_type_id("tests::pad" + std::to_string(i)), StateRef::of(a));
  }
  padded.state_map_insert(state_type_id_v<Letter<'a'>>, StateRef::of(a));
  padded.state_map_insert(state_type_id_v<Letter<'b'>>, StateRef::of(b));
  padded.state_map_insert(state_type_id_v<Letter<'c'>>, StateRef::of(c));
  // The order is chosen for the hints: the first read starts from the made-up value, the second
  // and third from the other context's slots, and the fourth from hints that already fit.
  for (const AnalysisContext* context : {&full, &padded, &full, &full}) {
    EXPECT_TRUE(Inputs::read(*context, hints, body));
    // Without a body the read hands back the states as a tuple in list order, or the error; it
    // leaves the run counter alone.
    const lumen_tally::Result<Inputs::Values> values = Inputs::read(*context, hints);
    ASSERT_TRUE(values);
    EXPECT_EQ(&std::get<0>(*values), &a);
    EXPECT_EQ(&std::get<2>(*values), &c);
  }
  // Four contexts in the loop, one body call for each.
  EXPECT_EQ(runs, 4);

  struct Case {
    bool has_a, b_foreign, has_c;
    std::string_view missing;
  };
  // Each case repairs the failure that the one before reported. With a absent, b foreign and c
  // absent the error names a; with a present it names the foreign b; with b right it names c. The
  // first failure in list order hides the later ones.
  for (const Case& t : {Case{false, true, false, "tests::Sa"}, Case{true, true, false, "tests::Sb"},
                        Case{true, false, false, "tests::Sc"}}) {
    // The hints come from successful reads of this same context, so they still point at the slots
    // where the states were. After the clear, what those slots held must no longer count.
    full.clear();
    if (t.has_a) full.state_map_insert(state_type_id_v<Letter<'a'>>, StateRef::of(a));
    // An entry for b is inserted in each case; when foreign, it refers to c under b's id, which
    // must be reported like an absent state.
    full.state_map_insert(state_type_id_v<Letter<'b'>>, t.b_foreign ? StateRef::of(c) : StateRef::of(b));
    if (t.has_c) full.state_map_insert(state_type_id_v<Letter<'c'>>, StateRef::of(c));
    const std::string expected =
        "analysis node graph error: Missing state " + std::string(t.missing) + " in analysis context";
    const lumen_tally::Status status = Inputs::read(full, hints, body);
    ASSERT_FALSE(status) << t.missing;
    EXPECT_EQ(error_text(status.error()), expected);
    const lumen_tally::Result<Inputs::Values> values = Inputs::read(full, hints);
    ASSERT_FALSE(values) << t.missing;
    EXPECT_EQ(error_text(values.error()), expected);
  }
  // Still 4: the body did not run in the failed reads, not even in the last case, where a and b
  // were found before c turned out missing.
  EXPECT_EQ(runs, 4);
}

// A settled-on-read state that counts its settles.
int g_settles = 0;
// The argument is ignored and the count is global and not reset, so callers compare the difference
// around a read, not the total.
void count_settle(const void*) { ++g_settles; }

TEST(NodeInputs, BoundHintsReadWhatTheCheckedReadGivesThroughEveryChange) {
  // One node's hints, bound by its reads, against the plain read (hints of its
  // own, checked by id) after each change a context can see: states replaced
  // by foreign ones or left out, slots filled and entered, growth, copies and
  // moves, and a second input list reading through the same hints.
  using Inputs = lumen_tally::NodeInputs<Letter<'a'>, Letter<'b'>, Letter<'c'>>;
  using Reversed = lumen_tally::NodeInputs<Letter<'c'>, Letter<'a'>>;
  Letter<'a'> a;
  Letter<'b'> b;
  Letter<'c'> c;
  const auto id_a = state_type_id_v<Letter<'a'>>;
  const auto id_b = state_type_id_v<Letter<'b'>>;
  const auto id_c = state_type_id_v<Letter<'c'>>;
  lumen_tally::NodeInputHints hints;
  // Turns a read into one comparable string: the addresses of the first two states on success, the
  // error text on failure. Two are used because the shorter list, Reversed, has only two.
  const auto outcome = [](const auto& values) {
    return values ? std::to_string(reinterpret_cast<std::uintptr_t>(&std::get<0>(*values))) + "/" +
                        std::to_string(reinterpret_cast<std::uintptr_t>(&std::get<1>(*values)))
                  : error_text(values.error());
  };
  // The plain read sets the expected outcome and settle count, whatever they are; the bound hints
  // have to match both. A step therefore passes when both reads fail with the same message.
  const auto expect_same = [&](const AnalysisContext& context, const std::string& step) {
    // Fresh zeroed slots for each call, so the reference read carries nothing over from earlier
    // steps, while the shared hints carry over everything.
    std::array<std::size_t, 3> plain_hints{};
    const int settles_before = g_settles;
    const std::string plain = outcome(Inputs::read(context, std::span<std::size_t>(plain_hints)));
    const int plain_settles = g_settles - settles_before;
    // The first round meets the hints as the previous step left them, the second as the first
    // round left them. Each must settle as often as the plain read: skipping a settle would hand
    // out stale data, an extra one would repeat work.
    for (int again = 0; again < 2; ++again) {
      const int before = g_settles;
      EXPECT_EQ(outcome(Inputs::read(context, hints)), plain) << step;
      EXPECT_EQ(g_settles - before, plain_settles) << step;
    }
    std::array<std::size_t, 2> reversed_hints{};
    const std::string reversed = outcome(Reversed::read(context, std::span<std::size_t>(reversed_hints)));
    // Reversed has c first where Inputs has a, so slots kept for one list are wrong for the other.
    // Inputs is read again afterwards to show that the switch back works too.
    EXPECT_EQ(outcome(Reversed::read(context, hints)), reversed) << step;
    EXPECT_EQ(outcome(Inputs::read(context, hints)), plain) << step;
  };
  // Starts a new pass by clearing, then enters all three states. Only b carries the settle
  // callback, so a complete read shows up in the counter through b.
  const auto fill_all = [&](AnalysisContext& context) {
    context.clear();
    context.state_map_insert(id_c, StateRef::of(c));
    context.state_map_insert(id_a, StateRef::of(a));
    context.state_map_insert(id_b, StateRef::of(b, &count_settle, &b));
  };

  AnalysisContext context;
  fill_all(context);
  expect_same(context, "filled");
  fill_all(context);
  // Replaces b's entry within the same pass, after the hints were bound to a good one. The id
  // still matches, so only the type of the reference tells that b is now missing.
  context.state_map_insert(id_b, StateRef::of(c));
  expect_same(context, "b under a foreign type");
  fill_all(context);
  expect_same(context, "b back");
  context.clear();
  context.state_map_insert(id_a, StateRef::of(a));
  context.state_map_insert(id_c, StateRef::of(c));
  expect_same(context, "b left out");
  fill_all(context);
  // Here b's id has an entry whose reference points at nothing, which differs from the step
  // before, where the pass had no entry for b.
  context.state_map_insert(id_b, StateRef{});
  expect_same(context, "b empty");

  // Slots filled once and entered each pass, as the graph does for fixed states.
  const std::size_t slot_b = context.slot_of(id_b);
  fill_all(context);
  // fill_all has already entered b in this pass, so this changes what an entered slot refers to
  // without any insert.
  context.fill_slot(slot_b, StateRef::of(a));
  expect_same(context, "b filled foreign within the pass");
  context.clear();
  context.state_map_insert(id_a, StateRef::of(a));
  context.state_map_insert(id_c, StateRef::of(c));
  expect_same(context, "b filled foreign, not entered");
  // Entering is enough to bring back the foreign reference filled before the clear. The hints,
  // which saw b absent a moment ago, must now see the wrong type.
  context.enter_slot(slot_b);
  expect_same(context, "b foreign entered");
  // The slot gets its proper state before the clear and is entered only afterwards, so the content
  // has to survive the clear. This reference has no settle callback, so neither read should count
  // one.
  context.fill_slot(slot_b, StateRef::of(b));
  context.clear();
  context.state_map_insert(id_a, StateRef::of(a));
  context.state_map_insert(id_c, StateRef::of(c));
  context.enter_slot(slot_b);
  expect_same(context, "b own entered");

  // Growth moves the slots; a copy keys its own way from there; a move
  // takes its source's slots along.
  for (int i = 0; i < 40; ++i) {
    // These entries are added to a pass already read through the hints, so the growth happens
    // under bound hints and not after a clear.
    context.state_map_insert(lumen_tally::make_state_type_id("tests::grow" + std::to_string(i)), StateRef::of(a));
  }
  expect_same(context, "grown");
  AnalysisContext copy = context;
  // The hints were last used on the source, and the copy holds the same entries; they must still
  // read the copy correctly.
  expect_same(copy, "copy");
  fill_all(context);
  copy.clear();
  copy.state_map_insert(id_a, StateRef::of(a));
  copy.state_map_insert(id_c, StateRef::of(c));
  // Source and copy now differ only in b: the source was refilled with the right one, the copy
  // gets a under b's id. A hint that took one context for the other would give the wrong answer in
  // one of the next two steps.
  copy.state_map_insert(id_b, StateRef::of(a));
  expect_same(copy, "copy with foreign b");
  expect_same(context, "source of the copy");
  AnalysisContext moved = std::move(context);
  expect_same(moved, "moved");
  // No particular result is demanded of the moved-from context, only that the bound and the plain
  // read agree on it.
  expect_same(context, "moved from");
  AnalysisContext small;
  small.state_map_insert(id_b, StateRef::of(b));
  small.state_map_insert(id_a, StateRef::of(a));
  small.state_map_insert(id_c, StateRef::of(c));
  expect_same(small, "another context");
  // Move assignment replaces a context the hints have already read with the contents of another
  // they have also read, so being the same object is no proof of holding the same slots.
  moved = std::move(small);
  expect_same(moved, "moved over");
  expect_same(small, "moved over from");
}

// A set drops duplicates, so two types sharing an id, a path or a node name leave that set smaller
// than the number of types. Listing one type twice fails in the same way.
template <class... States>
void expect_distinct_identities() {
  // Both halves of the id are compared, so ids that agree in only one half still count as
  // different.
  std::set<std::pair<std::uint64_t, std::uint64_t>> ids;
  std::set<std::string_view> paths;
  std::set<std::string_view> nodes;
  (ids.insert({state_type_id_v<States>.hi, state_type_id_v<States>.lo}), ...);
  (paths.insert(lumen_tally::state_type_name_v<States>), ...);
  (nodes.insert(lumen_tally::StateIdentity<States>::node_name), ...);
  EXPECT_EQ(ids.size(), sizeof...(States));
  EXPECT_EQ(paths.size(), sizeof...(States));
  EXPECT_EQ(nodes.size(), sizeof...(States));
}

// The list is written out by hand, so a new state type is checked for clashes only once it is
// added here.
TEST(StateTypes, EveryBuiltinStateTypeHasItsOwnIdPathAndNode) {
  using namespace lumen_tally;
  expect_distinct_identities<
      FrameInput, FrameInfo, GameplayState, BallFrameState, PlayerFrameState, PlayerControlState, FrameEventsState,
      LivePlayState, MatchStatsCalculator, BackboardCalculator, BackboardBounceState, CeilingShotCalculator,
      CenterCalculator, ControlledPlayCalculator, ContinuousBallControlState, DoubleTapCalculator, ThreatFeaturesState,
      ExpectedGoalsCalculator, FiftyFiftyCalculator, FiftyFiftyState, KickoffCalculator, PlayerPossessionCalculator,
      LoosePossessionCalculator, PossessionCalculator, PossessionState, BallHalfCalculator, BallThirdCalculator,
      TerritorialPressureCalculator, RotationCalculator, RushCalculator, TouchCalculator, TouchState,
      WallAerialCalculator, WallAerialShotCalculator, WhiffCalculator, BeatenToBallCalculator, WavedashCalculator,
      FlipImpulseCalculator, SpeedFlipCalculator, HalfFlipCalculator, HalfVolleyCalculator, FlickCalculator,
      AerialGoalCalculator, HighAerialGoalCalculator, LongDistanceGoalCalculator, OwnHalfGoalCalculator,
      EmptyNetGoalCalculator, CounterAttackGoalCalculator, SustainedPressureGoalCalculator, KickoffGoalCalculator,
      FlickGoalCalculator, CeilingShotGoalCalculator, DoubleTapGoalCalculator, OneTimerGoalCalculator,
      PassingGoalCalculator, AirDribbleGoalCalculator, FlipResetGoalCalculator, FlipIntoBallGoalCalculator,
      BumpGoalCalculator, DemoGoalCalculator, HalfVolleyGoalCalculator, OneTimerCalculator, GoalContextState,
      PassCalculator, DodgeResetCalculator, BallCarryCalculator, AirDribbleCalculator, BoostCalculator, BumpCalculator,
      MovementCalculator, PositioningCalculator, PowerslideCalculator, PlayerVerticalState, DemoCalculator,
      SettingsCalculator, PlayLogState, StatsTimelineFrameState, StatsTimelineEventsState>();
}

// FrameInput is handed to the graph from outside, so its record has no factory and its identity no
// provider; a state computed by a node has both.
TEST(StateTypes, DependencyRecordsCarryPathIdAndFactoryOnlyForNodeStates) {
  const auto input = lumen_tally::dependency_on<lumen_tally::FrameInput>();
  EXPECT_EQ(input.state_type_name, kFrameInputPath);
  EXPECT_EQ(input.default_factory, nullptr);
  // The node name need not follow the type name, so it cannot be derived from one and has to be
  // looked up in the identity.
  EXPECT_EQ(lumen_tally::StateIdentity<lumen_tally::FlipImpulseCalculator>::node_name, "dodge");
  EXPECT_EQ(lumen_tally::state_type_name_v<lumen_tally::GoalContextState>,
            "lumen_tally::stats::analysis_graph::nodes::goal_context::GoalContextState");
  // Checked at compile time: a wrong provider flag stops the build before any test runs.
  static_assert(lumen_tally::StateIdentity<lumen_tally::TouchCalculator>::has_provider);
  static_assert(!lumen_tally::StateIdentity<lumen_tally::FrameInput>::has_provider);
}

TEST(KeyedHash, MatchesTheReferenceSipHashVectors) {
  // The shared round code checked as SipHash-2-4 against the published
  // vectors (key 00..0f, message 00..len-1).
  const lumen_tally::SipKeys keys{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  // The lengths cover the edges of the 8-byte blocks: no input at all, a lone byte, and 15 bytes,
  // which make one full block and the longest possible remainder of 7.
  const std::vector<std::pair<std::size_t, std::uint64_t>> vectors = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL}, {15, 0xa129ca6149be45e5ULL}};
  for (auto [length, expected] : vectors) {
    // A new hasher for each vector, because the bytes written add up in its state.
    lumen_tally::SipHasher<2, 4> h(keys);
    // Feeding single bytes makes the hasher gather them into blocks itself; the result must equal
    // the hash of the whole message.
    for (std::size_t i = 0; i < length; ++i) h.write_u8(static_cast<std::uint8_t>(i));
    EXPECT_EQ(h.finish(), expected) << length;
  }
}

}  // namespace
}  // namespace graph_test
