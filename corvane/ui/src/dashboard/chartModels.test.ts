import { describe, expect, it } from "vitest";
import { BAND_MARK_BAD, BAND_MARK_GOOD } from "../rating/engine";
import { referenceBand } from "../rating/reference";
import { makePayload } from "../rating/testing/payloads";
import { playerChart, teamChart, type ChartOptions } from "./chartModels";

// core.goals per player and team; a 60 s match, so per-minute bands read as counts.
const payload = makePayload(
  [
    { id: "o1", name: "Orange One", team: 1, stats: { core: { goals: 3 } } },
    { id: "b1", name: "Blue One", team: 0, stats: { core: { goals: 0 } } },
    { id: "o2", name: "Orange Two", team: 1 },
    { id: "b2", name: "Blue Two", team: 0, stats: { core: { goals: 1 } } },
  ],
  { core: [{ goals: 1 }, { goals: 3 }] },
);

const options: ChartOptions = {
  mode: "2v2", viewerKey: "Steam:b2", soloActivePlayer: false, showPlayerNames: false, showMedian: true, speedUnit: "kmh",
  playerColours: new Map([["Steam:o1", "#o1"]]), teamColours: ["#blue", "#orange"],
};

describe("the players' chart", () => {
  it("orders the players by team, keeps payload order within a team, and draws missing values as 0", () => {
    const { rows } = playerChart(payload, "core", "goals", options);
    expect(rows.map((r) => [r.label, r.value])).toEqual([["Blue One", 0], ["Blue Two", 1], ["Orange One", 3], ["Orange Two", 0]]);
    expect(rows.map((r) => r.fill)).toEqual(["#blue", "#blue", "#o1", "#orange"]);
  });

  it("hatches the viewer's bar and gives it alone the band's end mark", () => {
    const { rows, baseline } = playerChart(payload, "core", "goals", options);
    const band = referenceBand("2v2", "player", "core", "goals")!;
    expect(baseline).toEqual({ min: band.p25, mean: band.median, max: band.p75, label: "Baseline" });
    expect(rows.filter((r) => r.hatched).map((r) => r.label)).toEqual(["Blue Two"]);
    expect(rows.filter((r) => r.endMarkColor).map((r) => r.label)).toEqual(["Blue Two"]);
    expect([BAND_MARK_BAD, BAND_MARK_GOOD]).toContain(rows[1]!.endMarkColor);
  });

  it.each([
    ["the baseline is off", { showMedian: false }],
    ["there is no mode", { mode: null }],
  ])("has no baseline and no end marks when %s", (_name, changes) => {
    const { rows, baseline } = playerChart(payload, "core", "goals", { ...options, ...changes });
    expect(baseline).toBeNull();
    expect(rows.some((r) => r.endMarkColor)).toBe(false);
  });

  it.each([
    ["keeps only the viewer with just-my-stats on", "Steam:b2", ["Blue Two"]],
    ["ignores just-my-stats for a viewer not in the replay", "Steam:zz", ["Blue One", "Blue Two", "Orange One", "Orange Two"]],
    ["ignores just-my-stats without a viewer", null, ["Blue One", "Blue Two", "Orange One", "Orange Two"]],
  ])("%s", (_name, viewerKey, labels) => {
    const { rows } = playerChart(payload, "core", "goals", { ...options, viewerKey, soloActivePlayer: true });
    expect(rows.map((r) => r.label)).toEqual(labels);
    if (viewerKey !== "Steam:b2") expect(rows.some((r) => r.hatched)).toBe(false);
  });

  it("names the rows when player names are on, saying who left before the end", () => {
    expect(playerChart(payload, "core", "goals", { ...options, showPlayerNames: true }).rows[0]).toMatchObject({ barLabel: "Blue One" });
    const left = playerChart(payload, "core", "goals", { ...options, showPlayerNames: true, departed: new Set(["Steam:o2"]) });
    expect(left.rows.map((row) => row.barLabel)).toEqual(["Blue One", "Blue Two", "Orange One", "Orange Two (left)"]);
    expect(left.config["Steam:o2"]!.label).toBe("Orange Two (left)");
    expect(playerChart(payload, "core", "goals", options).rows[0]!.barLabel).toBeUndefined();
  });

  it("writes one chart's values in one form", () => {
    const timed = makePayload([
      { id: "a", name: "a", team: 0, stats: { core: { cumulative_goal_ball_air_time: 15.2 } } },
      { id: "b", name: "b", team: 1, stats: { core: { cumulative_goal_ball_air_time: 2.74 } } },
    ]);
    const time = playerChart(timed, "core", "cumulative_goal_ball_air_time", options);
    expect(time.rows.map((row) => time.formatter(row.value))).toEqual(["0:15", "0:03"]);
    const goals = playerChart(payload, "core", "goals", options);
    expect(goals.rows.map((row) => goals.formatter(row.value))).toEqual(["0", "1", "3", "0"]);
  });

  it("falls back to the group's first field and the kind's first group", () => {
    expect(playerChart(payload, "core", "nothing", options).field.key).toBe(playerChart(payload, "core", "goals", options).group.fields[0]!.key);
    expect(playerChart(payload, "nothing", "goals", options).group.id).toBeTruthy();
  });
});

describe("the teams' chart", () => {
  it("has Blue and Orange rows with the viewer's team marked", () => {
    const { rows } = teamChart(payload, "core", "goals", options);
    expect(rows.map((r) => [r.key, r.label, r.value, r.fill])).toEqual([["team_zero", "Blue", 1, "#blue"], ["team_one", "Orange", 3, "#orange"]]);
    expect(rows.map((r) => r.endMarkColor !== undefined)).toEqual([true, false]);
  });

  it.each([
    ["the viewer's team alone with just-my-stats on", "Steam:o1", ["team_one"]],
    ["both teams when the viewer did not play", "Steam:zz", ["team_zero", "team_one"]],
  ])("shows %s", (_name, viewerKey, keys) => {
    expect(teamChart(payload, "core", "goals", { ...options, viewerKey, soloActivePlayer: true }).rows.map((r) => r.key)).toEqual(keys);
  });

  it("takes team zero's band when the viewer is not in the replay", () => {
    const band = referenceBand("2v2", "team", "core", "goals")!;
    expect(teamChart(payload, "core", "goals", { ...options, viewerKey: null }).baseline).toEqual({ min: band.p25, mean: band.median, max: band.p75, label: "Baseline" });
  });
});
