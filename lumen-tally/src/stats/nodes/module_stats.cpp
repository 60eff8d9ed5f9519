#include "lumen_tally/stats/nodes/module_stats.hpp"

#include "lumen_tally/stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/controlled_play.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/dodge_reset.hpp"
#include "lumen_tally/stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/calculators/rush.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/reset_modules.hpp"

namespace lumen_tally {

namespace {

template <class Group, class Record, class Add>
void fold_all(Group& group, const std::vector<Record>& list, Add add) {
  group = Group{};
  for (const Record& record : list) add(group, record);
}

}  // namespace

void compute_folded_groups(StatsProjectionState& state, const ModuleStatsSources& sources) {
  if (sources.fifty_fifty != nullptr) {
    fold_all(state.fifty_fifty, sources.fifty_fifty->events, &fifty_fifty_group_add_event);
  }
  if (sources.kickoff != nullptr) fold_all(state.kickoff, sources.kickoff->events, &kickoff_group_add_event);
  if (sources.rush != nullptr) fold_all(state.rush, sources.rush->events, &rush_group_add_event);
  if (sources.dodge_reset != nullptr) {
    // The refreshes and the confirmed uses feed different members of one
    // record, so the order between the two lists is no matter.
    const DodgeResetCalculator& resets = *sources.dodge_reset;
    fold_all(state.dodge_reset, resets.dodge_reset_events, &dodge_reset_group_add_event);
    for (const ResolvedFlipReset& use : resets.resolved_resets) dodge_reset_group_add_reset_use(state.dodge_reset, use);
    fold_all(state.flip_reset, resets.flip_reset_events, &flip_reset_group_add_event);
  }
  // Carries and air dribbles land in the records of their kind.
  if (sources.ball_carry != nullptr || sources.air_dribble != nullptr) state.ball_carry = BallCarryGroup{};
  if (sources.ball_carry != nullptr) {
    for (const BallCarryEvent& event : sources.ball_carry->events) ball_carry_group_add_event(state.ball_carry, event);
  }
  if (sources.air_dribble != nullptr) {
    for (const BallCarryEvent& event : sources.air_dribble->events) ball_carry_group_add_event(state.ball_carry, event);
  }
  if (sources.bump != nullptr) fold_all(state.bump, sources.bump->events, &bump_group_add_event<BumpEvent>);
  if (sources.demo != nullptr) fold_all(state.demo, sources.demo->events, &demo_group_add_event<DemolitionEvent>);
  if (sources.controlled_play != nullptr) {
    fold_all(state.controlled_play, sources.controlled_play->events, &controlled_play_group_add_event);
  }
}

}  // namespace lumen_tally
