import type { DashboardMode } from "../stores/settings";

// The built-in dashboards and the entries of the View menu.

export interface StatAddress {
  statId: string;
  fieldKey: string;
}

export interface DashboardPreset {
  id: string;
  label: string;
  description: string;
  team: readonly StatAddress[];
  player: readonly StatAddress[];
}

// "group.field group.field …" in order.
function addresses(list: string): StatAddress[] {
  return list.trim().split(/\s+/).map((ref) => {
    const dot = ref.indexOf(".");
    return { statId: ref.slice(0, dot), fieldKey: ref.slice(dot + 1) };
  });
}

function preset(id: string, label: string, description: string, team: string, player: string = team): DashboardPreset {
  return { id, label, description, team: addresses(team), player: addresses(player) };
}

export const DashboardPresets: readonly DashboardPreset[] = [
  preset("winners", "Winners", "The stats that actually track with winning — shots, possession, 50/50s, stolen boost.",
    "core.goals core.shots possession.possession_time fiftyFifty.wins boost.amount_stolen kickoff.wins",
    "core.goals core.shots core.assists fiftyFifty.wins boost.amount_stolen"),
  preset("boostEconomy", "Boost Economy", "Small pads, time on empty and wasted overfill — the habits that quietly decide rotations.",
    "boost.small_pads_collected boost.amount_collected_small boost.time_zero_boost boost.amount_stolen boost.overfill_total boost.amount_used_while_supersonic"),
  preset("ballChasing", "Stop Ball Chasing", "Who's first man, who's behind the ball. The single biggest fix below Champ.",
    "rotation.first_man_changes_for_team positioning.time_closest_to_ball_absolute ballHalf.defensive_half_time ballHalf.offensive_half_time ballThird.offensive_third_time possession.neutral_time",
    "rotation.time_first_man rotation.time_second_man rotation.time_third_man positioning.time_behind_ball positioning.time_in_front_of_ball positioning.time_shadow_defense"),
  preset("teamplay", "Teamplay & Passing", "Passes, centers and sustained control — building goals instead of stumbling into them.",
    "pass.completed_pass_count pass.total_pass_advance center.count controlledPlay.count core.assists rush.count",
    "pass.completed_pass_count pass.received_pass_count center.count core.assists oneTimer.count controlledPlay.count"),
  preset("pressure", "Bumps & Demos", "Speed, contact and stolen boost — starving the other team of time and resources.",
    "demo.demos_inflicted bump.bumps_inflicted movement.time_supersonic_speed boost.amount_stolen territorialPressure.session_time territorialPressure.offensive_third_time",
    "demo.demos_inflicted demo.demos_taken bump.bumps_inflicted bump.bumps_taken bump.max_bump_strength movement.time_supersonic_speed"),
  preset("kickoffs", "Kickoffs", "Wins, fakes, misses and the cheat-up read — a round starts after every single goal.",
    "kickoff.wins kickoff.losses kickoff.kickoff_possessions kickoff.kickoff_goals_for kickoff.fake_count kickoff.missed_count",
    "kickoff.count kickoff.touches kickoff.fakes kickoff.misses kickoff.support_cheats kickoff.support_go_for_boosts"),
  preset("defense", "Defense & Anchor", "Last-man-back time, shadow defense, and what happens when you're the deepest player.",
    "core.saves ballHalf.defensive_half_time possession.opponent_possession_time territorialPressure.opponent_session_time ballThird.defensive_third_time positioning.time_closest_to_ball_absolute",
    "core.saves core.goals_against_while_most_back core.caught_ahead_of_play_on_conceded_goals positioning.time_most_back positioning.time_shadow_defense rotation.time_third_man"),
  preset("mechanics", "Mechanics & Flash", "Air dribbles, resets, ceiling shots — the highlight side of the game.",
    "airDribble.count doubleTap.count oneTimer.count halfVolley.count backboard.count airDribble.fastest_speed",
    "airDribble.count flipReset.count ceilingShot.count doubleTap.count flick.count wallAerial.count"),
  preset("fixThisFirst", "Fix This First", "Whiffs, demos taken, empty tank, caught upfield. Your cheapest points back.",
    "kickoff.missed_count kickoff.fake_count boost.time_zero_boost boost.overfill_total possession.opponent_possession_time core.saves",
    "whiff.whiff_count whiff.beaten_to_ball_count core.caught_ahead_of_play_on_conceded_goals core.goals_against_while_most_back boost.time_zero_boost demo.demos_taken"),
];

const presetsById = new Map(DashboardPresets.map((entry) => [entry.id, entry]));

export function findPreset(id: string | null | undefined): DashboardPreset | undefined {
  return id ? presetsById.get(id) : undefined;
}

export type ModeIcon = "bolt" | "sliders" | "cap" | "warning" | "star";

export interface DashboardModeEntry {
  value: DashboardMode;
  label: string;
  icon: ModeIcon;
  // A Tailwind colour family.
  colour: "sky" | "emerald" | "purple" | "rose" | "yellow";
  needsViewer: boolean;
}

export const DashboardModeMenu: readonly DashboardModeEntry[] = [
  { value: "custom", label: "Custom", icon: "bolt", colour: "sky", needsViewer: false },
  { value: "preset", label: "Preset", icon: "sliders", colour: "emerald", needsViewer: false },
  { value: "principle", label: "Fundamentals", icon: "cap", colour: "purple", needsViewer: false },
  { value: "flaws", label: "Flaws", icon: "warning", colour: "rose", needsViewer: true },
  { value: "strengths", label: "Strengths", icon: "star", colour: "yellow", needsViewer: true },
];
