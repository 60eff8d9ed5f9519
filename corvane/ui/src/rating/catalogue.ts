// The stat catalogue: every statistic the interface can show from a metrics
// payload, grouped by payload module, with its label, description, scope,
// normalisation, agency and format. Resolved once per scope at load; the
// order of groups and fields is the display order everywhere.

import { STAT_FORMATTERS, type StatFormat, type StatFormatter } from "./format";
import type { Kind, MetricsPayload, PlayerKey, StatsRecord } from "./payload";
import { playerKeyOfId } from "./payload";

export type Agency = "self" | "shared" | "opponent" | "context";
export type NormClass = "raw" | "perMinute" | "fraction" | "perCount";
export interface NormSpec {
  readonly class: NormClass;
  readonly denom?: readonly string[];
}

interface FieldOverride {
  label?: string;
  description?: string;
  agency?: Agency;
  derivedFrom?: string;
  norm?: NormSpec;
}

interface FieldOptions {
  only?: Kind;
  norm?: NormSpec;
  agency?: Agency;
  fmt?: StatFormat;
  derivedFrom?: string;
  exposure?: string;
  isOutcome?: true;
  timeAverage?: true;
  team?: FieldOverride;
  player?: FieldOverride;
}

export interface FieldDefinition {
  readonly key: string;
  readonly only?: Kind;
  readonly label: string;
  readonly description: string;
  readonly norm: NormSpec;
  readonly agency: Agency;
  readonly formatter?: StatFormat;
  readonly derivedFrom?: string;
  readonly exposure?: string;
  readonly isOutcome?: true;
  readonly timeAverage?: true;
  readonly team?: FieldOverride;
  readonly player?: FieldOverride;
}

export interface GroupDefinition {
  readonly id: string;
  readonly label: string;
  readonly kinds: readonly Kind[];
  readonly fields: readonly FieldDefinition[];
}

export interface StatField {
  readonly key: string;
  readonly label: string;
  readonly description: string;
  readonly norm: NormSpec;
  readonly agency: Agency;
  readonly derivedFrom?: string;
  readonly exposure?: string;
  readonly isOutcome?: true;
  readonly timeAverage?: true;
  readonly format: StatFormat;
  readonly formatter: StatFormatter;
}

export type TeamSection = { teamZero?: StatsRecord; teamOne?: StatsRecord };
export type PlayerSection = Array<{ player_id: unknown; stats: StatsRecord }>;

export interface StatGroup {
  readonly id: string;
  readonly label: string;
  readonly kind: Kind;
  readonly get: (payload: MetricsPayload) => TeamSection | PlayerSection | undefined;
  readonly fields: readonly StatField[];
}

// --- definition helpers -----------------------------------------------------

const RAW: NormSpec = { class: "raw" };
const PM: NormSpec = { class: "perMinute" };
const fr = (...denom: string[]): NormSpec => ({ class: "fraction", denom });
const pc = (...denom: string[]): NormSpec => ({ class: "perCount", denom });

interface GroupDefaults {
  norm: NormSpec;
  agency: Agency;
  fmt: StatFormat;
}

type Def = [key: string, label: string, description: string, options?: FieldOptions];

// A description may hold "{side}": it reads "this team" in the team scope and
// becomes a player override reading "this player" where the field exists for
// players too.
function group(id: string, label: string, kinds: readonly Kind[], d: GroupDefaults, defs: readonly Def[]): GroupDefinition {
  const fields = defs.map(([key, fieldLabel, description, o = {}]): FieldDefinition => {
    const scopes = o.only ? [o.only] : kinds;
    let player = o.player;
    let text = description;
    if (description.includes("{side}")) {
      if (scopes.includes("team")) {
        text = description.replaceAll("{side}", "this team");
        if (scopes.includes("player") && !player?.description) {
          player = { ...player, description: description.replaceAll("{side}", "this player") };
        }
      } else {
        text = description.replaceAll("{side}", "this player");
      }
    }
    const fmt = o.fmt ?? d.fmt;
    return {
      key,
      ...(o.only ? { only: o.only } : {}),
      label: fieldLabel,
      description: text,
      norm: o.norm ?? d.norm,
      agency: o.agency ?? d.agency,
      ...(fmt === "number" ? {} : { formatter: fmt }),
      ...(o.derivedFrom ? { derivedFrom: o.derivedFrom } : {}),
      ...(o.exposure ? { exposure: o.exposure } : {}),
      ...(o.isOutcome ? { isOutcome: true as const } : {}),
      ...(o.timeAverage ? { timeAverage: true as const } : {}),
      ...(o.team ? { team: o.team } : {}),
      ...(player ? { player } : {}),
    };
  });
  return { id, label, kinds, fields };
}

const BOTH: readonly Kind[] = ["team", "player"];
const TEAM: readonly Kind[] = ["team"];
const PLAYER: readonly Kind[] = ["player"];
const T = { only: "team" } as const;
const P = { only: "player" } as const;
const TEAM_GOALS = "team:core.goals";

function qualityGroup(id: string, label: string, noun: string, what: "quality" | "confidence", extra: readonly Def[]): GroupDefinition {
  const best = what === "quality" ? "best_quality" : "best_confidence";
  const total = what === "quality" ? "cumulative_quality" : "cumulative_confidence";
  const word = what === "quality" ? "quality" : "confidence";
  const plural = label[0] + label.slice(1).toLowerCase();
  return group(id, label, PLAYER, { norm: pc("count"), agency: "self", fmt: "number" }, [
    ["count", plural, `${plural} this player performed`, { norm: PM }],
    ["high_confidence_count", `Clean ${noun}s`, `${label} detected with high confidence`],
    [best, `Best ${noun} ${word}`, `Best ${word} (0-1) among this player's ${noun}s`, { norm: RAW, fmt: "fixed2" }],
    [total, `Total ${noun} ${word}`, `Summed ${word} (0-1) over this player's ${noun}s`, { fmt: "fixed2" }],
    ...extra,
  ]);
}

// --- the catalogue ------------------------------------------------------------

export const CATALOGUE: readonly GroupDefinition[] = [
  group("kickoff", "Kickoffs", BOTH, { norm: pc("count"), agency: "self", fmt: "number" }, [
    ["wins", "Kickoffs won", "Kickoffs this team won", T],
    ["count", "Kickoff count", "Kickoffs this team took part in", {
      norm: PM, agency: "context",
      player: { description: "Kickoffs this player took part in (as taker or support)" },
    }],
    ["touches", "Kickoff touches", "Kickoffs on which this player touched the ball first for the team", P],
    ["fakes", "Kickoff fakes", "Kickoffs this player faked, staying back instead of going", P],
    ["misses", "Kickoff misses", "Kickoffs this player went for and did not touch", P],
    ["support_go_for_boosts", "Support boost grabs", "Kickoffs on which this player, in support, went for a boost pad", P],
    ["support_cheats", "Support cheats", "Kickoffs on which this player, in support, cheated up towards the ball", P],
    ["support_other", "Other support moves", "Kickoffs on which this player's support move fit no other pattern", P],
    ["cumulative_support_distance_from_center", "Total support distance from center",
      "Summed distance of this player from the center line while supporting a kickoff",
      { ...P, norm: pc("support_distance_sample_count"), fmt: "distance" }],
    ["losses", "Kickoffs lost", "Kickoffs the opponents won against this team", { ...T, agency: "opponent" }],
    ["neutral_outcomes", "Neutral kickoffs", "Kickoffs that neither team won", { ...T, agency: "context" }],
    ["kickoff_possessions", "Kickoff possessions", "Kickoffs after which this team had the ball", T],
    ["opponent_kickoff_possessions", "Opponent kickoff possessions", "Kickoffs after which the opponents had the ball", { ...T, agency: "opponent" }],
    ["kickoff_possession_advantages", "Kickoff possession advantages", "Kickoffs that gave this team a clear possession advantage", T],
    ["opponent_kickoff_possession_advantages", "Opponent kickoff advantages", "Kickoffs that gave the opponents a clear possession advantage", { ...T, agency: "opponent" }],
    ["contested_kickoff_possessions", "Contested kickoff possessions", "Kickoffs after which possession stayed contested", T],
    ["kickoff_goal_count", "Kickoff goals total", "Goals scored directly off a kickoff, by either team", {
      agency: "context",
      player: {
        label: "Kickoff goals", agency: "self", derivedFrom: "player:core.goals",
        description: "Goals this player scored directly off a kickoff",
      },
    }],
    ["kickoff_goals_for", "Kickoff goals for", "Goals this team scored directly off a kickoff", { ...T, derivedFrom: TEAM_GOALS }],
    ["kickoff_goals_against", "Kickoff goals against", "Goals this team conceded directly off a kickoff", { ...T, agency: "shared", derivedFrom: TEAM_GOALS }],
    ["cumulative_win_strength", "Total kickoff win strength", "Summed strength of this team's kickoff wins", { ...T, norm: pc("win_strength_sample_count") }],
    ["cumulative_boost_after", "Total boost after kickoff", "Summed boost this team's kickoff takers had right after the kickoff", {
      norm: pc("boost_after_sample_count"), fmt: "boost",
      player: { description: "Summed boost this player had right after the kickoff" },
    }],
    ["fake_count", "Kickoff fakes", "Kickoffs this team faked", T],
    ["missed_count", "Kickoff misses", "Kickoffs this team's taker went for and missed", T],
  ]),
  group("fiftyFifty", "50/50s", BOTH, { norm: pc("count"), agency: "self", fmt: "number" }, [
    ["wins", "50/50s won", "50/50 challenges {side} won"],
    ["count", "50/50 count", "50/50 challenges {side} took part in", { norm: PM }],
    ["losses", "50/50s lost", "50/50 challenges {side} lost", { agency: "opponent" }],
    ["neutral_outcomes", "Neutral 50/50s", "50/50 challenges that neither side won", { agency: "context" }],
    ["kickoff_count", "Kickoff 50/50s", "50/50 challenges on kickoffs", { norm: RAW, agency: "context" }],
    ["kickoff_wins", "Kickoff 50/50s won", "Kickoff 50/50s this team won", {
      norm: pc("kickoff_count", "count"), player: { description: "Kickoff 50/50s this player won" },
    }],
    ["kickoff_losses", "Kickoff 50/50s lost", "Kickoff 50/50s {side} lost", { norm: pc("kickoff_count", "count"), agency: "opponent" }],
    ["kickoff_neutral_outcomes", "Neutral kickoff 50/50s", "Kickoff 50/50s that neither side won", { norm: pc("kickoff_count", "count"), agency: "context" }],
    ["possession_after_count", "Possession after 50/50", "50/50s after which {side} had the ball"],
    ["opponent_possession_after_count", "Opponent possession after 50/50", "50/50s after which the opponents had the ball", { ...T, agency: "opponent" }],
    ["neutral_possession_after_count", "Loose ball after 50/50", "50/50s after which nobody had the ball", { ...T, agency: "context" }],
    ["kickoff_possession_after_count", "Possession after kickoff 50/50", "Kickoff 50/50s after which {side} had the ball", { norm: pc("kickoff_count", "count") }],
    ["kickoff_opponent_possession_after_count", "Opponent possession after kickoff 50/50", "Kickoff 50/50s after which the opponents had the ball", { ...T, norm: pc("kickoff_count", "count"), agency: "opponent" }],
    ["kickoff_neutral_possession_after_count", "Loose ball after kickoff 50/50", "Kickoff 50/50s after which nobody had the ball", { ...T, norm: pc("kickoff_count", "count"), agency: "context" }],
  ]),
  group("core", "Core", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["goals", "Goals", "Goals scored", { isOutcome: true }],
    ["assists", "Assists", "Passes that led directly to a goal"],
    ["saves", "Saves", "Preventing the ball from entering your net.", { exposure: "team:core.shots" }],
    ["shots", "Shots", "Shots on the opponents' goal"],
    ["goals_for_while_most_back", "Goals for as last man", "Goals the team scored while this player was the deepest player", { ...P, agency: "shared", derivedFrom: TEAM_GOALS }],
    ["goals_against_while_most_back", "Goals against as last man", "Goals conceded while this player was the deepest player", { ...P, agency: "shared", derivedFrom: TEAM_GOALS }],
    ["caught_ahead_of_play_on_conceded_goals", "Caught upfield on goals against", "Goals conceded while this player was ahead of the ball, out of the play", { ...P, agency: "shared", derivedFrom: TEAM_GOALS }],
    ["cumulative_boost_on_goals_against", "Total boost on goals against", "Summed boost this player held when the team conceded", { ...P, norm: pc("goal_against_boost_sample_count"), agency: "shared", fmt: "boost" }],
    ["cumulative_average_boost_in_goal_against_leadup", "Total average boost before goals against", "Summed average boost of this player in the build-up to each goal against", { ...P, norm: pc("goal_against_boost_leadup_sample_count"), agency: "shared", fmt: "boost" }],
    ["cumulative_min_boost_in_goal_against_leadup", "Total lowest boost before goals against", "Summed lowest boost of this player in the build-up to each goal against", { ...P, norm: pc("goal_against_boost_leadup_sample_count"), agency: "shared", fmt: "boost" }],
    ["cumulative_goal_against_position_x", "Total side position on goals against", "Summed sideways position of this player when the team conceded", { ...P, norm: pc("goal_against_position_sample_count"), agency: "shared", fmt: "distance" }],
    ["cumulative_goal_against_position_y", "Total up-pitch position on goals against", "Summed up-pitch position of this player when the team conceded", { ...P, norm: pc("goal_against_position_sample_count"), agency: "shared", fmt: "distance" }],
    ["cumulative_goal_against_position_z", "Total height on goals against", "Summed height of this player when the team conceded", { ...P, norm: pc("goal_against_position_sample_count"), agency: "shared", fmt: "distance" }],
    ["cumulative_scoring_goal_last_touch_position_x", "Total side position of scoring touches", "Summed sideways position of this player's last touch before a goal", { ...P, norm: pc("scoring_goal_last_touch_position_sample_count"), fmt: "distance" }],
    ["cumulative_scoring_goal_last_touch_position_y", "Total up-pitch position of scoring touches", "Summed up-pitch position of this player's last touch before a goal", { ...P, norm: pc("scoring_goal_last_touch_position_sample_count"), fmt: "distance" }],
    ["cumulative_scoring_goal_last_touch_position_z", "Total height of scoring touches", "Summed height of this player's last touch before a goal", { ...P, norm: pc("scoring_goal_last_touch_position_sample_count"), fmt: "distance" }],
    ["kickoff_goal_count", "Kickoff-buildup goals", "Goals scored within 10s of a kickoff", { derivedFrom: "core.goals" }],
    ["short_goal_count", "Short-buildup goals", "Goals scored 10-20s after a kickoff", { derivedFrom: "core.goals" }],
    ["medium_goal_count", "Medium-buildup goals", "Goals scored 20-40s after a kickoff", { derivedFrom: "core.goals" }],
    ["long_goal_count", "Long-buildup goals", "Goals scored more than 40s after a kickoff", { derivedFrom: "core.goals" }],
    ["counter_attack_goal_count", "Counter-attack goals", "Goals scored on a quick break after winning the ball in defence", { derivedFrom: "core.goals" }],
    ["sustained_pressure_goal_count", "Sustained-pressure goals", "Goals scored during a spell of pressure in the opponents' half", { derivedFrom: "core.goals" }],
    ["other_buildup_goal_count", "Other-buildup goals", "Goals that fit neither a counter-attack nor sustained pressure", { derivedFrom: "core.goals" }],
    ["cumulative_goal_ball_air_time", "Total ball air time on goals", "Summed time the ball spent in the air on the way into the net", { norm: pc("goal_ball_air_time_sample_count"), fmt: "time" }],
  ]),
  group("possession", "Possession", TEAM, { norm: fr("tracked_time"), agency: "context", fmt: "time" }, [
    ["tracked_time", "Tracked time", "Match time over which possession was tracked", { norm: RAW }],
    ["possession_time", "Possession time", "Time this team had the ball", { agency: "self" }],
    ["opponent_possession_time", "Opponent possession time", "Time the opponents had the ball", { agency: "opponent" }],
    ["neutral_time", "Neutral time", "Time neither team had the ball"],
  ]),
  group("ballHalf", "Ball Half", TEAM, { norm: fr("tracked_time"), agency: "context", fmt: "time" }, [
    ["tracked_time", "Tracked time", "Match time over which the ball's half was tracked", { norm: RAW }],
    ["defensive_half_time", "Ball in own half", "Time the ball spent in this team's half", { agency: "self", derivedFrom: "team:ballHalf.offensive_half_time" }],
    ["offensive_half_time", "Ball in opponent half", "Time the ball spent in the opponents' half", { agency: "self" }],
    ["neutral_time", "Ball on the line", "Time the ball sat on the halfway line"],
  ]),
  group("ballThird", "Ball Third", TEAM, { norm: fr("tracked_time"), agency: "context", fmt: "time" }, [
    ["tracked_time", "Tracked time", "Match time over which the ball's third was tracked", { norm: RAW }],
    ["defensive_third_time", "Ball in defensive third", "Time the ball spent in this team's defensive third", { agency: "self", derivedFrom: "team:ballThird.offensive_third_time" }],
    ["neutral_third_time", "Ball in middle third", "Time the ball spent in the middle third"],
    ["offensive_third_time", "Ball in offensive third", "Time the ball spent in the opponents' third", { agency: "self" }],
  ]),
  group("territorialPressure", "Territorial Pressure", TEAM, { norm: RAW, agency: "self", fmt: "time" }, [
    ["tracked_time", "Tracked time", "Match time over which pressure was tracked", { agency: "context" }],
    ["session_count", "Pressure spells", "Spells of sustained pressure in the opponents' half", { norm: PM, fmt: "number" }],
    ["opponent_session_count", "Opponent pressure spells", "Spells of sustained pressure the opponents put on this team", { norm: PM, agency: "opponent", fmt: "number" }],
    ["session_time", "Pressure time", "Time this team spent in pressure spells", { norm: fr("tracked_time"), derivedFrom: "team:ballHalf.offensive_half_time" }],
    ["opponent_session_time", "Opponent pressure time", "Time the opponents spent in pressure spells", { norm: fr("tracked_time"), agency: "opponent" }],
    ["offensive_half_time", "Pressure time in opponent half", "Time of pressure spells with the ball in the opponents' half", { norm: fr("tracked_time"), derivedFrom: "team:ballHalf.offensive_half_time" }],
    ["offensive_third_time", "Pressure time in offensive third", "Time of pressure spells with the ball in the opponents' third", { norm: fr("tracked_time"), derivedFrom: "team:ballThird.offensive_third_time" }],
    ["longest_session_time", "Longest pressure spell", "Longest spell of sustained pressure"],
    ["opponent_longest_session_time", "Longest opponent pressure spell", "Longest spell of sustained pressure the opponents put on", { agency: "opponent" }],
    ["average_session_time", "Average pressure spell", "Average length of this team's pressure spells"],
  ]),
  group("rotation", "Rotation", BOTH, { norm: PM, agency: "self", fmt: "time" }, [
    ["active_game_time", "Active game time", "Match time over which this player's role was tracked", { ...P, norm: RAW, agency: "context" }],
    ["time_first_man", "Time as first man", "Time spent as first man (closest to the play)", { ...P, norm: fr("active_game_time") }],
    ["time_second_man", "Time as second man", "Time spent as second man (supporting the play)", { ...P, norm: fr("active_game_time") }],
    ["time_third_man", "Time as third man", "Time spent as third man (furthest back)", { ...P, norm: fr("active_game_time") }],
    ["time_ambiguous_role", "Time in no clear role", "Time when this player's role could not be told apart", { ...P, norm: fr("active_game_time"), agency: "context" }],
    ["longest_first_man_stint_time", "Longest first-man stint", "Longest unbroken time as first man", { ...P, norm: RAW }],
    ["first_man_stint_count", "First-man stints", "Separate stints this player spent as first man", { ...P, fmt: "number" }],
    ["became_first_man_count", "Became first man", "Times this player took over as first man", { ...P, fmt: "number" }],
    ["lost_first_man_count", "Gave up first man", "Times this player handed first man on", { ...P, fmt: "number" }],
    ["first_man_changes_for_team", "First-man changes", "Times the first man of this team changed", { ...T, fmt: "number", derivedFrom: "team:rotation.rotation_count" }],
    ["rotation_count", "Rotations", "Full rotations this team completed", { ...T, fmt: "number" }],
  ]),
  group("rush", "Rushes", TEAM, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Rushes", "Fast attacks this team made on an outnumbered or even defence"],
    ["two_v_one_count", "2v1 rushes", "Rushes with two attackers against one defender"],
    ["two_v_two_count", "2v2 rushes", "Rushes with two attackers against two defenders"],
    ["two_v_three_count", "2v3 rushes", "Rushes with two attackers against three defenders"],
    ["three_v_one_count", "3v1 rushes", "Rushes with three attackers against one defender"],
    ["three_v_two_count", "3v2 rushes", "Rushes with three attackers against two defenders"],
    ["three_v_three_count", "3v3 rushes", "Rushes with three attackers against three defenders"],
  ]),
  group("backboard", "Backboard Reads", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Backboard reads", "Balls off the opponents' backboard that {side} played first"],
  ]),
  group("doubleTap", "Double Taps", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Double taps", "Shots followed up off the backboard by the same player"],
  ]),
  group("oneTimer", "One-Timers", BOTH, { norm: PM, agency: "self", fmt: "speed" }, [
    ["count", "One-timers", "Passes struck first time towards goal", { fmt: "number" }],
    ["total_ball_speed", "Total one-timer speed", "Summed ball speed off {side}'s one-timers"],
    ["fastest_ball_speed", "Fastest one-timer", "Fastest ball speed off a one-timer", { norm: RAW }],
    ["total_pass_distance", "Total one-timer pass distance", "Summed length of the passes this player struck first time", { ...P, fmt: "distance" }],
  ]),
  group("halfVolley", "Half-Volleys", BOTH, { norm: PM, agency: "self", fmt: "speed" }, [
    ["count", "Half-volleys", "Balls struck just after they bounced", { fmt: "number" }],
    ["total_ball_speed", "Total half-volley speed", "Summed ball speed off {side}'s half-volleys"],
    ["fastest_ball_speed", "Fastest half-volley", "Fastest ball speed off a half-volley", { norm: RAW }],
  ]),
  group("pass", "Passes", BOTH, { norm: PM, agency: "self", fmt: "distance" }, [
    ["completed_pass_count", "Completed passes", "Passes that reached a teammate", { fmt: "number" }],
    ["received_pass_count", "Received passes", "Passes this player received from a teammate", { ...P, agency: "shared", fmt: "number", derivedFrom: "player:pass.completed_pass_count" }],
    ["total_pass_distance", "Total pass distance", "Summed length of completed passes", { norm: pc("completed_pass_count") }],
    ["total_pass_advance", "Total pass advance", "Summed distance completed passes moved the ball up-pitch"],
    ["longest_pass_distance", "Longest pass", "Longest completed pass", { norm: RAW }],
  ]),
  group("center", "Centering", BOTH, { norm: PM, agency: "self", fmt: "distance" }, [
    ["count", "Centers", "Balls played from the side into the middle in the opponents' half", { fmt: "number" }],
    ["total_ball_travel_distance", "Total center travel", "Summed distance the ball travelled on centers"],
    ["total_ball_advance_distance", "Total center advance", "Summed distance centers moved the ball up-pitch"],
    ["total_lateral_centering_distance", "Total lateral centering", "Summed sideways distance centers moved the ball towards the middle", { norm: pc("count") }],
    ["longest_center_distance", "Longest center", "Longest distance the ball travelled on one center", { norm: RAW }],
  ]),
  group("positioning", "Positioning", BOTH, { norm: fr("active_game_time", "tracked_time"), agency: "self", fmt: "time" }, [
    ["active_game_time", "Active game time", "Match time this player was active (not demolished, not spawning)", { ...P, norm: RAW, agency: "context" }],
    ["tracked_time", "Tracked time", "Match time over which positions were tracked", { norm: RAW, agency: "context" }],
    ["sum_distance_to_teammates", "Avg distance to teammates", "Average distance to this player's teammates while tracked", { ...P, fmt: "distance", timeAverage: true }],
    ["sum_distance_to_ball", "Avg distance to ball", "Average distance to the ball while tracked", { ...P, fmt: "distance", timeAverage: true }],
    ["sum_distance_to_ball_has_possession", "Avg distance to ball in possession", "Average distance to the ball while this player's team had it", { ...P, norm: fr("time_has_possession"), fmt: "distance", timeAverage: true }],
    ["time_has_possession", "Time in possession", "Time this player's team had the ball", P],
    ["sum_distance_to_ball_no_possession", "Avg distance to ball out of possession", "Average distance to the ball while the opponents had it", { ...P, norm: fr("time_no_possession"), agency: "shared", fmt: "distance", timeAverage: true }],
    ["time_no_possession", "Time out of possession", "Time the opponents had the ball", { ...P, agency: "shared", derivedFrom: "player:positioning.time_has_possession" }],
    ["time_demolished", "Time demolished", "Time this player spent demolished, waiting to respawn", { ...P, agency: "opponent" }],
    ["time_no_teammates", "Time without teammates", "Time this player had no active teammate on the field", { ...P, agency: "context" }],
    ["time_most_back", "Time most back", "Time this player was the deepest player of the team", P],
    ["time_most_forward", "Time most forward", "Time this player was the most advanced player of the team", P],
    ["time_mid_role", "Time in the middle", "Time this player was neither deepest nor most advanced", P],
    ["time_other_role", "Time in other roles", "Time in positions that fit no role", { ...P, agency: "context" }],
    ["time_defensive_third", "Time in defensive third", "Time spent in this player's own third", P],
    ["time_neutral_third", "Time in middle third", "Time spent in the middle third", P],
    ["time_offensive_third", "Time in offensive third", "Time spent in the opponents' third", P],
    ["time_defensive_half", "Time in own half", "Time spent in this player's own half", { ...P, derivedFrom: "player:positioning.time_offensive_half" }],
    ["time_offensive_half", "Time in opponent half", "Time spent in the opponents' half", P],
    ["time_closest_to_ball_team", "Time closest to ball in team", "Time this player was the team's closest player to the ball", P],
    ["time_closest_to_ball_absolute", "Time closest to ball", "Time a player of this team was the closest of all to the ball", {
      norm: fr("tracked_time"),
      player: {
        label: "Time closest to ball overall", norm: fr("active_game_time", "tracked_time"),
        description: "Time this player was the closest of all players to the ball",
      },
    }],
    ["time_farthest_from_ball", "Time farthest from ball", "Time this player was the farthest of all players from the ball", P],
    ["time_shadow_defense", "Time shadowing", "Time spent shadowing (staying goal-side, tracking the play back)", { ...P, exposure: "team:possession.possession_time" }],
    ["time_behind_ball", "Time behind ball", "Time spent goal-side of the ball", P],
    ["time_level_with_ball", "Time level with ball", "Time spent level with the ball", P],
    ["time_in_front_of_ball", "Time in front of ball", "Time spent ahead of the ball, on the wrong side of it", { ...P, derivedFrom: "player:positioning.time_behind_ball" }],
  ]),
  group("bump", "Bumps", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["bumps_inflicted", "Bumps", "Opponents {side} bumped"],
    ["bumps_taken", "Bumps taken", "Times opponents bumped this player", { ...P, agency: "opponent" }],
    ["team_bumps_inflicted", "Teammate bumps", "Times {side} bumped a teammate"],
    ["team_bumps_taken", "Bumped by teammates", "Times a teammate bumped this player", { ...P, agency: "shared" }],
    ["max_bump_strength", "Hardest bump", "Strongest single bump this player gave", { ...P, norm: RAW }],
    ["cumulative_bump_strength", "Total bump strength", "Summed strength of this player's bumps", { ...P, norm: pc("bumps_inflicted") }],
  ]),
  group("demo", "Demos", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["demos_inflicted", "Demos", "Opponents {side} demolished"],
    ["demos_taken", "Demos taken", "Times this player was demolished", { ...P, agency: "opponent" }],
  ]),
  group("boost", "Boost", BOTH, { norm: PM, agency: "self", fmt: "boost" }, [
    ["tracked_time", "Tracked time", "Match time over which boost was tracked", { norm: RAW, agency: "context", fmt: "time" }],
    ["boost_integral", "Avg boost held", "Average boost amount held while tracked", { norm: fr("tracked_time"), timeAverage: true }],
    ["time_zero_boost", "Time on zero boost", "Time spent with an empty tank", { norm: fr("tracked_time"), fmt: "time" }],
    ["time_hundred_boost", "Time on full boost", "Time spent with a full tank", { norm: fr("tracked_time"), fmt: "time" }],
    ["time_boost_0_25", "Time on 0-25% boost", "Time spent with a quarter tank or less", { norm: fr("tracked_time"), fmt: "time" }],
    ["time_boost_25_50", "Time on 25-50% boost", "Time spent with between a quarter and half a tank", { norm: fr("tracked_time"), fmt: "time" }],
    ["time_boost_50_75", "Time on 50-75% boost", "Time spent with between half and three quarters of a tank", { norm: fr("tracked_time"), fmt: "time" }],
    ["time_boost_75_100", "Time on 75-100% boost", "Time spent with more than three quarters of a tank", { norm: fr("tracked_time"), fmt: "time" }],
    ["amount_collected", "Boost collected", "Boost amount picked up from pads"],
    ["amount_collected_big", "Boost from big pads", "Boost amount picked up from big pads"],
    ["amount_collected_small", "Boost from small pads", "Boost amount picked up from small pads", { norm: pc("amount_collected") }],
    ["big_pads_collected", "Big pads", "Big boost pads picked up", { fmt: "number" }],
    ["small_pads_collected", "Small pads", "Small boost pads picked up", { fmt: "number" }],
    ["amount_stolen", "Boost stolen", "Boost amount taken from pads in the opponents' half"],
    ["amount_stolen_big", "Boost stolen from big pads", "Boost amount taken from big pads in the opponents' half"],
    ["amount_stolen_small", "Boost stolen from small pads", "Boost amount taken from small pads in the opponents' half"],
    ["big_pads_stolen", "Big pads stolen", "Big pads picked up in the opponents' half", { fmt: "number" }],
    ["small_pads_stolen", "Small pads stolen", "Small pads picked up in the opponents' half", { fmt: "number" }],
    ["amount_collected_inactive", "Boost collected idle", "Boost amount picked up while already full or not playing", {}],
    ["big_pads_collected_inactive", "Big pads collected idle", "Big pads picked up while already full or not playing", { fmt: "number" }],
    ["small_pads_collected_inactive", "Small pads collected idle", "Small pads picked up while already full or not playing", { fmt: "number" }],
    ["amount_respawned", "Boost from respawns", "Boost amount granted on respawn and kickoff", { agency: "opponent" }],
    ["overfill_total", "Total boost overfill", "Boost amount wasted by picking up pads with a nearly full tank", { norm: pc("amount_collected") }],
    ["overfill_from_stolen", "Total stolen boost overfill", "Overfill on pads taken in the opponents' half", { norm: pc("amount_collected") }],
    ["amount_used", "Boost used", "Boost amount spent"],
    ["amount_used_while_grounded", "Boost used on the ground", "Boost amount spent while on the ground"],
    ["amount_used_while_airborne", "Boost used in the air", "Boost amount spent while airborne", { norm: pc("amount_used") }],
    ["amount_used_while_supersonic", "Boost used at supersonic", "Boost amount spent while already at supersonic speed", { norm: pc("movement.time_supersonic_speed") }],
  ]),
  group("powerslide", "Powerslide", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["press_count", "Powerslides", "Times the powerslide was pressed"],
    ["total_duration", "Powerslide time", "Time spent powersliding", { fmt: "time" }],
  ]),
  group("touch", "Touches", PLAYER, { norm: PM, agency: "self", fmt: "number" }, [
    ["touch_count", "Touches", "Times this player touched the ball"],
    ["control_touch_count", "Control touches", "Soft touches that kept the ball close"],
    ["medium_hit_count", "Medium hits", "Touches of medium strength"],
    ["hard_hit_count", "Hard hits", "Touches that struck the ball hard"],
    ["aerial_touch_count", "Aerial touches", "Touches made in the air"],
    ["high_aerial_touch_count", "High aerial touches", "Touches made high in the air"],
    ["wall_touch_count", "Wall touches", "Touches made while on the wall"],
    ["first_touch_count", "First touches", "Touches that won the ball after the other team had it or it was loose"],
    ["max_ball_speed_change", "Biggest ball speed change", "Largest single-touch change in the ball's speed", { norm: RAW, fmt: "speed" }],
    ["cumulative_ball_speed_change", "Total ball speed change", "Summed change in the ball's speed over this player's touches", { norm: pc("touch_count"), fmt: "speed" }],
    ["total_ball_travel_distance", "Total ball travel after touches", "Summed distance the ball travelled after this player's touches", { fmt: "distance" }],
    ["total_ball_advance_distance", "Total ball advance after touches", "Summed distance this player's touches moved the ball up-pitch", { fmt: "distance" }],
    ["total_ball_retreat_distance", "Total ball retreat after touches", "Summed distance this player's touches moved the ball back towards their own goal", { fmt: "distance" }],
  ]),
  group("movement", "Movement", BOTH, { norm: fr("tracked_time"), agency: "self", fmt: "time" }, [
    ["tracked_time", "Tracked time", "Match time over which movement was tracked", { norm: RAW, agency: "context" }],
    ["total_distance", "Distance traveled", "Distance driven and flown", { norm: PM, fmt: "distance" }],
    ["speed_integral", "Avg speed", "Average speed while tracked", { fmt: "speed", timeAverage: true }],
    ["time_slow_speed", "Time at slow speed", "Time spent moving slowly"],
    ["time_boost_speed", "Time at boost speed", "Time spent at speeds only boost reaches"],
    ["time_supersonic_speed", "Time at supersonic", "Time spent at supersonic speed"],
    ["time_on_ground", "Time on ground", "Time spent on the ground"],
    ["time_low_air", "Time in low air", "Time spent in the air near the ground"],
    ["time_high_air", "Time in high air", "Time spent high in the air"],
  ]),
  group("ballCarry", "Ball Carries", BOTH, { norm: PM, agency: "self", fmt: "distance" }, [
    ["carry_count", "Carries", "Times the ball was carried on the car's roof", { fmt: "number" }],
    ["total_carry_time", "Total carry time", "Summed time spent carrying the ball", { fmt: "time" }],
    ["longest_carry_time", "Longest carry", "Longest single carry", { norm: RAW, fmt: "time" }],
    ["total_straight_line_distance", "Total carry distance", "Summed straight-line distance of carries"],
    ["total_path_distance", "Total carry path", "Summed path length of carries"],
    ["furthest_carry_distance", "Furthest carry", "Longest straight-line distance of one carry", { norm: RAW }],
    ["fastest_carry_speed", "Fastest carry", "Highest speed reached while carrying", { norm: RAW, fmt: "speed" }],
    ["carry_speed_sum", "Total carry speed", "Summed average speed of carries", { norm: pc("carry_count"), fmt: "speed" }],
    ["average_horizontal_gap_sum", "Total carry sideways gap", "Summed average sideways gap between car and ball on carries", { norm: pc("carry_count") }],
    ["average_vertical_gap_sum", "Total carry height gap", "Summed average height gap between car and ball on carries", { norm: pc("carry_count") }],
  ]),
  group("controlledPlay", "Controlled Play", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Controlled plays", "Spells of several touches in a row with the ball under control"],
    ["total_time", "Total controlled time", "Summed time of controlled plays", { fmt: "time" }],
    ["longest_time", "Longest controlled play", "Longest single controlled play", { norm: RAW, fmt: "time" }],
    ["touch_count", "Controlled touches", "Touches made during controlled plays"],
    ["total_advance_distance", "Total controlled advance", "Summed distance controlled plays moved the ball up-pitch", { fmt: "distance" }],
  ]),
  qualityGroup("ceilingShot", "Ceiling Shots", "ceiling shot", "confidence", []),
  qualityGroup("wallAerial", "Wall Aerials", "wall aerial", "confidence", [
    ["cumulative_setup_duration", "Total wall aerial setup time", "Summed time spent setting up wall aerials", { fmt: "time" }],
    ["cumulative_takeoff_to_touch_time", "Total wall aerial flight time", "Summed time from leaving the wall to touching the ball", { fmt: "time" }],
    ["cumulative_touch_height", "Total wall aerial touch height", "Summed height of the ball at the wall aerial touch", { fmt: "distance" }],
  ]),
  qualityGroup("wallAerialShot", "Wall Aerial Shots", "wall aerial shot", "confidence", [
    ["cumulative_takeoff_to_shot_time", "Total wall aerial shot flight time", "Summed time from leaving the wall to the shot", { fmt: "time" }],
    ["cumulative_shot_height", "Total wall aerial shot height", "Summed height of the ball at the shot", { fmt: "distance" }],
  ]),
  group("whiff", "Whiffs", PLAYER, { norm: pc("whiff_count"), agency: "self", fmt: "number" }, [
    ["whiff_count", "Whiffs", "Times this player went for the ball and missed it with no one else touching it", { norm: pc("touch.touch_count") }],
    ["beaten_to_ball_count", "Beaten to the ball", "Times an opponent reached the ball first when this player went for it", { norm: pc("touch.touch_count") }],
    ["grounded_whiff_count", "Grounded whiffs", "Whiffs on the ground"],
    ["aerial_whiff_count", "Aerial whiffs", "Whiffs in the air"],
    ["dodge_whiff_count", "Dodge whiffs", "Whiffs on a dodge into the ball"],
    ["cumulative_closest_approach_distance", "Total closest approach on whiffs", "Summed closest distance to the ball on whiffs", { fmt: "distance" }],
  ]),
  qualityGroup("wavedash", "Wavedashes", "wavedash", "quality", []),
  qualityGroup("speedFlip", "Speed Flips", "speed flip", "quality", []),
  qualityGroup("halfFlip", "Half-Flips", "half-flip", "quality", []),
  qualityGroup("flick", "Flicks", "flick", "confidence", [
    ["cumulative_setup_duration", "Total flick setup time", "Summed time spent setting up flicks", { fmt: "time" }],
    ["cumulative_ball_speed_change", "Total flick speed gain", "Summed change in the ball's speed from flicks", { fmt: "speed" }],
  ]),
  group("dodgeReset", "Dodge Resets", PLAYER, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Dodge resets", "Times this player regained a dodge in the air"],
    ["on_ball_count", "Dodge resets on the ball", "Dodge resets gained by touching the ball with all wheels", { derivedFrom: "player:dodgeReset.count" }],
    ["flip_reset_used_count", "Flip resets used", "Flip resets spent on a dodge", { derivedFrom: "player:flipReset.count" }],
    ["flip_reset_unused_count", "Flip resets wasted", "Flip resets lost without being used"],
    ["flip_reset_total_time_to_use", "Total time to use dodge resets", "Summed seconds between getting a flip reset and using it", { norm: pc("flip_reset_used_count"), derivedFrom: "player:flipReset.total_time_to_use" }],
  ]),
  group("flipReset", "Flip Resets", PLAYER, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Flip resets", "Flip resets this player used with a dodge touch"],
    ["total_time_to_use", "Total time to use flip resets", "Summed seconds between getting the reset and using it with a dodge touch", { norm: pc("count") }],
  ]),
  group("airDribble", "Air Dribbles", BOTH, { norm: PM, agency: "self", fmt: "number" }, [
    ["count", "Air dribbles", "Air dribbles {side} performed"],
    ["ground_to_air_count", "Ground air dribbles", "Air dribbles started from the ground"],
    ["wall_to_air_count", "Wall air dribbles", "Air dribbles started from the wall"],
    ["total_touch_count", "Total air dribble touches", "Summed touches over all air dribbles"],
    ["max_touch_count", "Most touches in an air dribble", "Most touches in a single air dribble", { norm: RAW }],
    ["total_time", "Total air dribble time", "Summed time of air dribbles", { fmt: "time" }],
    ["longest_time", "Longest air dribble", "Longest single air dribble", { norm: RAW, fmt: "time" }],
    ["total_straight_line_distance", "Total air dribble distance", "Summed straight-line distance of air dribbles", { fmt: "distance" }],
    ["total_path_distance", "Total air dribble path", "Summed path length of air dribbles", { fmt: "distance" }],
    ["furthest_distance", "Furthest air dribble", "Longest straight-line distance of one air dribble", { norm: RAW, fmt: "distance" }],
    ["fastest_speed", "Fastest air dribble", "Highest speed reached in an air dribble", { norm: RAW, fmt: "speed" }],
    ["speed_sum", "Total air dribble speed", "Summed average speed of air dribbles", { norm: pc("count"), fmt: "speed" }],
    ["average_horizontal_gap_sum", "Total air dribble sideways gap", "Summed average sideways gap between car and ball in air dribbles", { norm: pc("count"), fmt: "distance" }],
    ["average_vertical_gap_sum", "Total air dribble height gap", "Summed average height gap between car and ball in air dribbles", { norm: pc("count"), fmt: "distance" }],
  ]),
];

// --- resolution ----------------------------------------------------------------

function qualify(ref: string | undefined, kind: Kind): string | undefined {
  if (ref === undefined) return undefined;
  return ref.includes(":") ? ref : `${kind}:${ref}`;
}

function resolveGroup(def: GroupDefinition, kind: Kind): StatGroup {
  const moduleKey = `${def.id}Stats`;
  const fields = def.fields
    .filter((f) => f.only === undefined || f.only === kind)
    .map((f): StatField => {
      const over = kind === "team" ? f.team : f.player;
      const merged = { ...f, ...over };
      const format = f.formatter ?? "number";
      const derivedFrom = qualify(merged.derivedFrom, kind);
      const exposure = qualify(merged.exposure, kind);
      return {
        key: f.key,
        label: merged.label,
        description: merged.description,
        norm: merged.norm,
        agency: merged.agency,
        ...(derivedFrom ? { derivedFrom } : {}),
        ...(exposure ? { exposure } : {}),
        ...(f.isOutcome ? { isOutcome: true as const } : {}),
        ...(f.timeAverage ? { timeAverage: true as const } : {}),
        format,
        formatter: STAT_FORMATTERS[format],
      };
    });
  const get =
    kind === "team"
      ? (p: MetricsPayload) => asRecord(asRecord(p)?.team)?.[moduleKey] as TeamSection | undefined
      : (p: MetricsPayload) => asRecord(asRecord(p)?.player)?.[moduleKey] as PlayerSection | undefined;
  return { id: def.id, label: def.label, kind, get, fields };
}

function asRecord(v: unknown): Record<string, unknown> | undefined {
  return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : undefined;
}

export const teamGroups: readonly StatGroup[] = CATALOGUE.filter((g) => g.kinds.includes("team")).map((g) => resolveGroup(g, "team"));
export const playerGroups: readonly StatGroup[] = CATALOGUE.filter((g) => g.kinds.includes("player")).map((g) => resolveGroup(g, "player"));
const teamById = new Map(teamGroups.map((g) => [g.id, g]));
const playerById = new Map(playerGroups.map((g) => [g.id, g]));

export function groupsFor(kind: string): readonly StatGroup[] {
  return kind === "team" ? teamGroups : playerGroups;
}

export function findGroup(kind: string, statId: string): StatGroup | undefined {
  return (kind === "team" ? teamById : playerById).get(statId);
}

export function findField(kind: string, statId: string, fieldKey: string): { def?: StatGroup; field?: StatField } {
  const def = findGroup(kind, statId);
  const field = def?.fields.find((f) => f.key === fieldKey);
  return { ...(def ? { def } : {}), ...(field ? { field } : {}) };
}

export function hasField(kind: string, statId: string, fieldKey: string): boolean {
  return findField(kind, statId, fieldKey).field !== undefined;
}

// --- metric references -------------------------------------------------------

export interface MetricAddress {
  kind: string;
  statId: string;
  fieldKey: string;
}

export function metricRef(kind: string, statId: string, fieldKey: string): string {
  return `${kind}:${statId}.${fieldKey}`;
}

export function parseMetricRef(ref: string): MetricAddress {
  const colon = ref.indexOf(":");
  const kind = colon < 0 ? "" : ref.slice(0, colon);
  const rest = ref.slice(colon + 1);
  const dot = rest.indexOf(".");
  return dot < 0 ? { kind, statId: rest, fieldKey: "" } : { kind, statId: rest.slice(0, dot), fieldKey: rest.slice(dot + 1) };
}

// Every metric reference of the resolved catalogue, team scope first.
export const allMetricRefs: readonly string[] = [...teamGroups, ...playerGroups].flatMap((g) =>
  g.fields.map((f) => metricRef(g.kind, g.id, f.key)),
);

// --- payload access ----------------------------------------------------------

export type RatingSubject = { kind: "team"; team: number } | { kind: "player"; playerKey: PlayerKey };

export function teamStats(payload: MetricsPayload, statId: string, team: number): StatsRecord | null {
  const section = findGroup("team", statId)?.get(payload) as TeamSection | undefined;
  const record = asRecord(section)?.[team === 0 ? "teamZero" : "teamOne"];
  return (asRecord(record) as StatsRecord | undefined) ?? null;
}

export function playerStats(payload: MetricsPayload, statId: string, playerKey: PlayerKey): StatsRecord | null {
  const section = findGroup("player", statId)?.get(payload);
  if (!Array.isArray(section)) return null;
  const entry = section.find((e) => playerKeyOfId(asRecord(e)?.player_id) === playerKey);
  return (asRecord(entry?.stats) as StatsRecord | undefined) ?? null;
}

function payloadPlayers(payload: MetricsPayload): MetricsPayload["players"] {
  const players = asRecord(payload)?.players;
  return Array.isArray(players) ? players : [];
}

export function subjectForPlayer(payload: MetricsPayload, scope: string, playerKey: PlayerKey): RatingSubject | null {
  const p = payloadPlayers(payload).find((x) => playerKeyOfId(x?.player_id) === playerKey);
  if (!p) return null;
  return scope === "player" ? { kind: "player", playerKey } : { kind: "team", team: p.team };
}

export function subjectStats(payload: MetricsPayload, statId: string, subject: RatingSubject): StatsRecord | null {
  return subject.kind === "team" ? teamStats(payload, statId, subject.team) : playerStats(payload, statId, subject.playerKey);
}

export function siblingStats(payload: MetricsPayload, subject: RatingSubject): (statId: string) => StatsRecord | null {
  return (statId) => subjectStats(payload, statId, subject);
}

export function subjectsOf(payload: MetricsPayload, kind: string): RatingSubject[] {
  const players = payloadPlayers(payload);
  if (kind === "player") {
    return players.flatMap((p) => {
      const key = playerKeyOfId(p?.player_id);
      return key === null ? [] : [{ kind: "player" as const, playerKey: key }];
    });
  }
  const teams = [...new Set(players.map((p) => p?.team).filter((t): t is number => typeof t === "number"))].sort((a, b) => a - b);
  return teams.map((team) => ({ kind: "team" as const, team }));
}

export function fieldValue(record: StatsRecord | null | undefined, key: string): number | null {
  const v = record?.[key];
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

// --- vocabularies -------------------------------------------------------------

export function isJudgeable(agency: string | undefined): boolean {
  return agency === "self" || agency === "shared";
}

interface Styled {
  label: string;
  blurb: string;
  family: string;
  className: string;
}
const pill = (family: string) => `bg-${family}-500/12 text-${family}-700 dark:text-${family}-400`;
const styled = (label: string, blurb: string, family: string): Styled => ({ label, blurb, family, className: pill(family) });

export const AgencyStyles: Record<Agency, Styled> = {
  self: styled("Own action", "Something this player or team did themselves.", "emerald"),
  shared: styled("Team action", "Their side produced it and they were part of it — not theirs alone.", "violet"),
  opponent: styled("Opponent action", "The other side's doing, counted from this side. Never a verdict on the subject.", "orange"),
  context: styled("Context", "Scaffolding — a denominator, a residual bucket, or detector bookkeeping.", "slate"),
};

export { pill as pillClasses };

export const NormalizationClasses: Record<NormClass, { label: string; blurb: string }> = {
  raw: { label: "Raw", blurb: "Compared as-is: extremes, snapshots and the denominators themselves." },
  perMinute: { label: "Per minute", blurb: "Divided by match length, so a long overtime game does not inflate it." },
  fraction: { label: "Share of time", blurb: "Divided by a related time field, giving a 0–100% share." },
  perCount: { label: "Per event", blurb: "Divided by a related count, giving an average per occurrence." },
};
