import { describe, expect, it } from "vitest";
import {
  CATALOGUE, allMetricRefs, findField, findGroup, metricRef, parseMetricRef, playerGroups, playerStats,
  subjectForPlayer, subjectsOf, teamGroups, teamStats,
} from "./catalogue";
import { PaletteColours } from "./generated/palette";
import type { MetricsPayload } from "./payload";

// Per group: definitions, resolved team fields, resolved player fields.
const GROUP_SIZES: Array<[string, number, number, number]> = [
  ["kickoff", 23, 16, 10], ["fiftyFifty", 14, 14, 10], ["core", 24, 12, 24], ["possession", 4, 4, 0],
  ["ballHalf", 4, 4, 0], ["ballThird", 4, 4, 0], ["territorialPressure", 10, 10, 0], ["rotation", 11, 2, 9],
  ["rush", 7, 7, 0], ["backboard", 1, 1, 1], ["doubleTap", 1, 1, 1], ["oneTimer", 4, 3, 4], ["halfVolley", 3, 3, 3],
  ["pass", 5, 4, 5], ["center", 5, 5, 5], ["positioning", 26, 2, 26], ["bump", 6, 2, 6], ["demo", 2, 1, 2],
  ["boost", 28, 28, 28], ["powerslide", 2, 2, 2], ["touch", 13, 0, 13], ["movement", 9, 9, 9], ["ballCarry", 10, 10, 10],
  ["controlledPlay", 5, 5, 5], ["ceilingShot", 4, 0, 4], ["wallAerial", 7, 0, 7], ["wallAerialShot", 6, 0, 6],
  ["whiff", 6, 0, 6], ["wavedash", 4, 0, 4], ["speedFlip", 4, 0, 4], ["halfFlip", 4, 0, 4], ["flick", 6, 0, 6],
  ["dodgeReset", 5, 0, 5], ["flipReset", 2, 0, 2], ["airDribble", 14, 14, 14],
];

function tally<T extends string>(values: T[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const v of values) out[v] = (out[v] ?? 0) + 1;
  return out;
}

describe("stat catalogue", () => {
  it("has the groups in order with their field counts per scope", () => {
    expect(CATALOGUE.map((g) => g.id)).toEqual(GROUP_SIZES.map(([id]) => id));
    for (const [id, defs, team, player] of GROUP_SIZES) {
      const def = CATALOGUE.find((g) => g.id === id)!;
      expect([id, def.fields.length, findGroup("team", id)?.fields.length ?? 0, findGroup("player", id)?.fields.length ?? 0])
        .toEqual([id, defs, team, player]);
    }
    expect([teamGroups.length, playerGroups.length, allMetricRefs.length, new Set(allMetricRefs).size]).toEqual([24, 30, 398, 398]);
  });

  it("holds the stated mix of formats, agencies and flags over its definitions", () => {
    const defs = CATALOGUE.flatMap((g) => g.fields);
    expect(defs.length).toBe(283);
    expect(tally(defs.map((f) => f.formatter ?? "number"))).toEqual({ number: 127, time: 74, distance: 37, boost: 19, fixed2: 14, speed: 12 });
    expect(tally(defs.map((f) => f.agency))).toEqual({ self: 231, context: 23, opponent: 15, shared: 14 });
    const flagged = (pick: (f: (typeof defs)[number]) => unknown) =>
      CATALOGUE.flatMap((g) => g.fields.filter(pick).map((f) => `${g.id}.${f.key}`));
    expect(flagged((f) => f.isOutcome)).toEqual(["core.goals"]);
    expect(flagged((f) => f.exposure)).toEqual(["core.saves", "positioning.time_shadow_defense"]);
    expect(flagged((f) => f.timeAverage)).toHaveLength(6);
  });

  it("resolves per scope: only, overrides and prefixed references", () => {
    const kickoffWins = findField("player", "kickoff", "wins");
    expect([kickoffWins.def?.id, kickoffWins.field]).toEqual(["kickoff", undefined]);
    expect(findField("team", "touch", "touch_count")).toEqual({});

    const kgTeam = findField("team", "kickoff", "kickoff_goal_count").field!;
    const kgPlayer = findField("player", "kickoff", "kickoff_goal_count").field!;
    expect([kgTeam.label, kgTeam.agency, kgTeam.derivedFrom]).toEqual(["Kickoff goals total", "context", undefined]);
    expect([kgPlayer.label, kgPlayer.agency, kgPlayer.derivedFrom]).toEqual(["Kickoff goals", "self", "player:core.goals"]);

    expect(findField("team", "positioning", "time_closest_to_ball_absolute").field!.norm).toEqual({ class: "fraction", denom: ["tracked_time"] });
    expect(findField("player", "positioning", "time_closest_to_ball_absolute").field!.norm)
      .toEqual({ class: "fraction", denom: ["active_game_time", "tracked_time"] });

    expect(findField("team", "core", "short_goal_count").field!.derivedFrom).toBe("team:core.goals");
    expect(findField("player", "core", "short_goal_count").field!.derivedFrom).toBe("player:core.goals");
    expect(findField("player", "core", "goals_against_while_most_back").field!.derivedFrom).toBe("team:core.goals");
    for (const kind of ["team", "player"]) expect(findField(kind, "core", "saves").field!.exposure).toBe("team:core.shots");

    expect(findField("player", "kickoff", "count").field!.description).toBe("Kickoffs this player took part in (as taker or support)");
    expect(findField("team", "kickoff", "count").field!.description).toBe("Kickoffs this team took part in");
  });

  it("formats by field format, flip-reset totals as plain numbers", () => {
    for (const [statId, key] of [["flipReset", "total_time_to_use"], ["dodgeReset", "flip_reset_total_time_to_use"]] as const) {
      expect(findField("player", statId, key).field!.format).toBe("number");
    }
    expect(findField("player", "core", "cumulative_goal_ball_air_time").field!.formatter(65.4, "kmh")).toBe("1:05");
    expect(findField("player", "boost", "amount_collected").field!.formatter(255, "kmh")).toBe("100");
    expect(findField("player", "wavedash", "best_quality").field!.formatter(0.5, "kmh")).toBe("0.50");
    expect(findField("player", "movement", "speed_integral").field!.formatter(1000, "kmh")).toBe("36 km/h");
  });

  it("keeps labels in the house style", () => {
    for (const g of CATALOGUE) {
      for (const f of g.fields) {
        const isTotal = f.key.startsWith("cumulative_") || f.key.startsWith("total_") || f.key.endsWith("_sum");
        const exempt = ["powerslide.total_duration", "movement.total_distance"].includes(`${g.id}.${f.key}`);
        if (isTotal && !exempt) expect(`${g.id}.${f.key}: ${f.label}`).toMatch(/: Total /);
        if (f.timeAverage) expect(f.label).toMatch(/^Avg /);
        expect(f.key).not.toMatch(/[:.]/);
      }
      expect(new Set(g.fields.map((f) => f.key)).size).toBe(g.fields.length);
    }
  });

  it("round-trips metric references", () => {
    expect(parseMetricRef("team:ballHalf.defensive_half_time")).toEqual({ kind: "team", statId: "ballHalf", fieldKey: "defensive_half_time" });
    expect(metricRef("team", "ballHalf", "defensive_half_time")).toBe("team:ballHalf.defensive_half_time");
    for (const ref of allMetricRefs) {
      const a = parseMetricRef(ref);
      expect(metricRef(a.kind, a.statId, a.fieldKey)).toBe(ref);
    }
  });

  it("reads payload sections and subjects without raising", () => {
    const payload = {
      players: [
        { player_id: { Steam: "1" }, name: "a", team: 1 },
        { player_id: { PlayStation: { online_id: "7", name: "b", unknown1: 0 } }, name: "b", team: 1 },
      ],
      duration_seconds: 300,
      team: { coreStats: { teamZero: { goals: 1 }, teamOne: { goals: 2 } } },
      player: { coreStats: [{ player_id: { PlayStation: { online_id: "7", name: "b", unknown1: 0 } }, stats: { goals: 3 } }] },
    } as unknown as MetricsPayload;
    expect(subjectsOf(payload, "team")).toEqual([{ kind: "team", team: 1 }]);
    expect(subjectsOf(payload, "player").map((s) => s.kind === "player" && s.playerKey)).toEqual(["Steam:1", "PlayStation:7"]);
    expect(subjectForPlayer(payload, "player", "Steam:9")).toBeNull();
    expect(subjectForPlayer(payload, "team", "PlayStation:7")).toEqual({ kind: "team", team: 1 });
    expect(teamStats(payload, "core", 1)).toEqual({ goals: 2 });
    expect(playerStats(payload, "core", "PlayStation:7")).toEqual({ goals: 3 });
    expect([teamStats(payload, "boost", 0), playerStats(payload, "boost", "Steam:1"), playerStats(payload, "core", "Steam:1")])
      .toEqual([null, null, null]);
  });

  it("carries the palette's colours by name", () => {
    expect(Object.keys(PaletteColours)).toHaveLength(288);
    expect([PaletteColours["rose-500"], PaletteColours["emerald-500"], PaletteColours["sky-900"], PaletteColours["amber-900"]])
      .toEqual(["#ff2056", "#00bc7d", "#024a70", "#7b3306"]);
  });
});
