// The eleven principles of play, the metrics that show each, the declared
// direction of each metric where one is set, and the modes a principle
// applies in. Constant data with look-ups; nothing here reads match data.

import type { Kind, Mode } from "./payload";

export type Direction = "higherIsBetter" | "lowerIsBetter";

export interface FundamentalField {
  readonly ref: string;
  readonly direction?: Direction;
}

export interface Fundamental {
  readonly id: string;
  readonly name: string;
  readonly label: string;
  readonly claim: string;
  readonly icon: string;
  readonly modes?: readonly Mode[];
  readonly fields: readonly FundamentalField[];
}

// "+" marks higher is better, "-" lower is better, no sign no direction.
function fields(tokens: string): FundamentalField[] {
  return tokens.trim().split(/\s+/).map((token) => {
    const sign = token[0];
    if (sign === "+") return { ref: token.slice(1), direction: "higherIsBetter" as const };
    if (sign === "-") return { ref: token.slice(1), direction: "lowerIsBetter" as const };
    return { ref: token };
  });
}

export const FUNDAMENTALS: readonly Fundamental[] = [
  {
    id: "lastManDiscipline", name: "Last Man", label: "Never becoming the last man", icon: "anchor",
    claim: "Prevent overcommitting and make sure someone is able to still defend.",
    fields: fields(`-player:core.caught_ahead_of_play_on_conceded_goals -player:core.goals_against_while_most_back
      -player:positioning.time_in_front_of_ball +player:positioning.time_behind_ball -team:rush.count`),
  },
  {
    id: "possessionIsAResource", name: "Possession", label: "Ball possession and control", icon: "magnet",
    claim: "Control kickoffs and maintain possession instead of banging the ball away. Let your touches benefit you and your team.",
    fields: fields(`+player:controlledPlay.total_time +team:controlledPlay.total_time +team:controlledPlay.count
      +team:controlledPlay.total_advance_distance +player:touch.control_touch_count +player:touch.total_ball_advance_distance
      +team:kickoff.kickoff_possessions +team:fiftyFifty.kickoff_wins +team:pass.completed_pass_count
      +player:pass.completed_pass_count +team:pass.total_pass_distance +team:possession.possession_time
      +player:positioning.time_has_possession -player:positioning.sum_distance_to_ball_has_possession`),
  },
  {
    id: "sustainPressure", name: "Pressure", label: "Sustaining pressure", icon: "flame",
    claim: "Keep the ball in their half and keep putting it on goal. A shot they have to deal with buys more than a pass that keeps things tidy.",
    fields: fields(`+player:core.shots +team:core.shots +player:center.count +team:center.count
      -team:center.total_lateral_centering_distance +player:oneTimer.count +team:oneTimer.count
      +team:ballThird.offensive_third_time +team:territorialPressure.session_count
      +player:positioning.time_offensive_third +player:touch.total_ball_travel_distance`),
  },
  {
    id: "usefulSpacing", name: "Spacing", label: "Team spacing and distance", icon: "align-horizontal-space-around",
    modes: ["2v2", "3v3"],
    claim: "Cover all possible outcomes, stay spread out, avoid clustering around the ball but be there to capitalize.",
    fields: fields(`+player:positioning.sum_distance_to_ball_no_possession +player:positioning.sum_distance_to_teammates
      -player:bump.team_bumps_inflicted -team:bump.team_bumps_inflicted -team:rush.count`),
  },
  {
    id: "dynamicRotation", name: "Rotation", label: "Rotation and positioning", icon: "rotate-cw",
    modes: ["2v2", "3v3"],
    claim: "Rotate based on the play, not a predetermined route.",
    fields: fields(`-player:rotation.first_man_stint_count -player:rotation.became_first_man_count
      -player:rotation.lost_first_man_count -team:rotation.rotation_count player:rotation.time_first_man
      player:rotation.time_second_man player:rotation.time_third_man player:rotation.longest_first_man_stint_time`),
  },
  {
    id: "neverEmpty", name: "Have Boost", label: "Boost preservation", icon: "battery-full",
    claim: "Stay relevant and ready for quick adaptations. Boost is positional insurance, not fuel.",
    fields: fields(`-player:boost.time_zero_boost -team:boost.time_zero_boost -player:boost.time_boost_0_25 -team:boost.time_boost_0_25`),
  },
  {
    id: "boostDiscipline", name: "Boost Usage", label: "Using boost correctly", icon: "rocket",
    claim: "Collect, steal and conserve boost, and take theirs where you can.",
    fields: fields(`-player:boost.amount_used_while_supersonic -team:boost.amount_used_while_supersonic
      +player:boost.amount_used_while_airborne +team:boost.amount_used_while_airborne +player:kickoff.cumulative_boost_after
      +player:boost.amount_collected +team:boost.amount_collected +player:boost.amount_stolen +team:boost.amount_stolen`),
  },
  {
    id: "challengeForOutcome", name: "Challenge", label: "Challenge for outcome", icon: "merge",
    claim: "Challenge to win the ball or take it off them, never just to be there. Arriving first and arriving close is what decides a 50/50.",
    fields: fields(`+player:fiftyFifty.wins +team:fiftyFifty.wins +player:fiftyFifty.possession_after_count
      +team:fiftyFifty.possession_after_count +player:touch.first_touch_count +player:touch.hard_hit_count
      player:whiff.cumulative_closest_approach_distance`),
  },
  {
    id: "buyTime", name: "Stalling", label: "Buying time", icon: "hourglass",
    claim: "Delay the opponent until your teammate is useful again.",
    fields: fields(`+player:positioning.time_shadow_defense +player:demo.demos_inflicted player:bump.bumps_inflicted
      +team:demo.demos_inflicted team:bump.bumps_inflicted`),
  },
  {
    id: "recoverImmediately", name: "Recovery", label: "Recovering quickly", icon: "undo-2",
    claim: "Become quickly relevant again after an overcommit.",
    fields: fields(`player:speedFlip.count +player:halfFlip.count +player:wavedash.count -player:movement.time_slow_speed
      -team:movement.time_slow_speed +player:movement.speed_integral +team:movement.speed_integral
      player:powerslide.total_duration team:powerslide.total_duration player:powerslide.press_count team:powerslide.press_count`),
  },
  {
    id: "reliableMechanics", name: "Mechanics", label: "Reliable mechanics", icon: "wrench",
    claim: "Car control abilities for speed, precision and scoring without losing focus on opponents.",
    fields: fields(`player:speedFlip.count +player:wavedash.count +player:flick.high_confidence_count
      player:ceilingShot.high_confidence_count +player:wallAerial.count +player:dodgeReset.count
      +player:touch.aerial_touch_count +player:touch.high_aerial_touch_count -player:whiff.whiff_count`),
  },
];

const byId = new Map(FUNDAMENTALS.map((f) => [f.id, f]));

export function fundamentalById(id: string): Fundamental | undefined {
  return byId.get(id);
}

export function applicableFundamentals(mode?: Mode | "all" | null): readonly Fundamental[] {
  if (!mode || mode === "all") return FUNDAMENTALS;
  return FUNDAMENTALS.filter((f) => !f.modes || f.modes.includes(mode));
}

export interface StatRef {
  statId: string;
  fieldKey: string;
}

export function fundamentalRefs(fundamental: Fundamental, kind: Kind): StatRef[] {
  const prefix = `${kind}:`;
  return fundamental.fields
    .filter((f) => f.ref.startsWith(prefix))
    .map((f) => {
      const rest = f.ref.slice(prefix.length);
      const dot = rest.indexOf(".");
      return { statId: rest.slice(0, dot), fieldKey: rest.slice(dot + 1) };
    });
}

export function fundamentalsWithRef(kind: Kind, statId: string, fieldKey: string, mode?: Mode | "all" | null): Fundamental[] {
  const ref = `${kind}:${statId}.${fieldKey}`;
  return applicableFundamentals(mode).filter((f) => f.fields.some((x) => x.ref === ref));
}

export function declaredDirection(kind: Kind, statId: string, fieldKey: string, mode?: Mode | "all" | null): Direction | undefined {
  const ref = `${kind}:${statId}.${fieldKey}`;
  for (const f of applicableFundamentals(mode)) {
    const hit = f.fields.find((x) => x.ref === ref && x.direction);
    if (hit) return hit.direction;
  }
  return undefined;
}
