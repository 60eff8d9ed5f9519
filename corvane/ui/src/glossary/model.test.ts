import { describe, expect, it } from "vitest";
import { groupsFor, type StatField, type StatGroup } from "../rating/catalogue";
import { RATING_CATEGORY_DEFINITIONS } from "../rating/engine";
import { FUNDAMENTALS, type Fundamental } from "../rating/fundamentals";
import type { WinCorrelationsTable } from "../rating/reference";
import { baselineRows, winSignalRows } from "./DatasetsGlossary";
import {
  catalogueFieldList, datasetDate, explicitInputs, fundamentalFieldRows, fundamentalRatingText, impactCoverage, impactTierCounts,
  matchingGroups, modeList, NoOpenModules, openModuleIds, playersText, rankListText, reasonCounts, searchQuery, toggleModules, weightText,
  type OpenModules,
} from "./model";

const field = (key: string, label: string, description: string, extra: Partial<StatField> = {}): StatField =>
  ({ key, label, description, norm: { class: "perMinute" }, agency: "self", format: "number", formatter: String, ...extra }) as StatField;
const group = (id: string, label: string, kind: "team" | "player", fields: StatField[]): StatGroup => ({ id, label, kind, get: () => undefined, fields });

const boostGroup = group("boost", "Boost", "player", [
  field("amount_used", "Boost used", "Boost this player spent"),
  field("time_zero_boost", "Time empty", "Seconds with an empty tank"),
]);
const touchGroup = group("touch", "Touches", "player", [
  field("touch_count", "Touches", "Every contact with the ball"),
  field("hard_hit_count", "Hard hits", "Touches that sent the ball away fast, often after picking up BOOST"),
]);
const kickoffGroup = group("kickoff", "Kickoffs", "player", [field("count", "Kickoffs", "")]);

describe("metric search", () => {
  it.each([
    ["no query keeps every group whole", "", { boost: 2, touch: 2, kickoff: 1 }],
    ["a group label match keeps all its fields", "boost", { boost: 2, touch: 1 }],
    ["field labels match regardless of case", "hard", { touch: 1 }],
    ["field keys match", "time_zero", { boost: 1 }],
    ["descriptions match", "contact", { touch: 1 }],
    ["nothing matching leaves no group", "xyz", {}],
  ])("%s", (_name, text, expected) => {
    const found = matchingGroups([boostGroup, touchGroup, kickoffGroup], searchQuery(text));
    expect(Object.fromEntries(found.map((m) => [m.group.id, m.fields.length]))).toEqual(expected);
  });

  it("trims and lower-cases the typed text", () => {
    expect(searchQuery("  BoOst ")).toBe("boost");
  });

  it("finds boost fields in the shipped catalogue, keeping the whole boost group", () => {
    const found = matchingGroups(groupsFor("player"), "boost");
    const boost = found.find((m) => m.group.id === "boost");
    expect(boost?.fields.length).toBe(groupsFor("player").find((g) => g.id === "boost")!.fields.length);
    expect(found.length).toBeGreaterThan(1);
  });
});

describe("which modules are open", () => {
  const shown = ["boost", "touch", "kickoff"];

  it("follows a search: all open, a closed one stays closed only under the same query, the own choice returns after", () => {
    let state: OpenModules = toggleModules(shown, "", ["kickoff"], NoOpenModules);
    expect(openModuleIds(shown, "", state)).toEqual(["kickoff"]);

    expect(openModuleIds(shown, "boo", state)).toEqual(shown);
    state = toggleModules(shown, "boo", ["boost", "kickoff"], state);
    expect(openModuleIds(shown, "boo", state)).toEqual(["boost", "kickoff"]);

    // One more letter: a new query, so every shown module opens again.
    expect(openModuleIds(shown, "boos", state)).toEqual(shown);

    // Opening a module again during the search records nothing closed.
    state = toggleModules(shown, "boo", shown, state);
    expect(openModuleIds(shown, "boo", state)).toEqual(shown);

    expect(openModuleIds(shown, "", state)).toEqual(["kickoff"]);
  });

  it("keeps only shown modules open", () => {
    const state = toggleModules(shown, "", ["boost", "touch"], NoOpenModules);
    expect(openModuleIds(["touch"], "", state)).toEqual(["touch"]);
  });
});

describe("impact counts", () => {
  const teamGroup = group("core", "Core", "team", [
    field("shots", "Shots", "", { agency: "shared" }),
    field("goals_against", "Goals against", "", { agency: "opponent" }),
  ]);
  const playerGroup = group("core", "Core", "player", [
    field("shots", "Shots", ""),
    field("seconds", "Seconds", "", { agency: "context" }),
    field("kickoff_goals", "Kickoff goals", "", { derivedFrom: "player:core.goals" }),
    field("goals", "Goals", "", { isOutcome: true }),
    field("saves", "Saves", ""),
    field("clears", "Clears", ""),
  ]);
  const entries = catalogueFieldList([teamGroup, playerGroup]);
  const table: WinCorrelationsTable = {
    meta: { corpus: "test", modes: {}, totals: { linesRead: 0 } },
    buckets: {
      all: {
        "team:core.shots": { r: 0.3, n: 500, impact: "high" },
        "player:core.shots": { r: 0.1, n: 500, impact: "low" },
        "player:core.saves": { r: 0.01, n: 500 },
        "player:core.clears": { r: 0.2, n: 500, unstable: true },
      },
      "1v1": {
        "team:core.shots": { r: 0.3, n: 500, impact: "high" },
        // A tier on an opponent field must not count toward coverage.
        "team:core.goals_against": { r: -0.4, n: 500, impact: "high" },
      },
      "2v2": {
        "team:core.shots": { r: 0.3, n: 500, impact: "medium" },
        "player:core.shots": { r: 0.13, n: 500, impact: "medium" },
      },
    },
  };

  it("counts tiers and not-judged reasons over team and player fields", () => {
    expect(impactTierCounts(entries, table)).toEqual({ high: 1, medium: 0, low: 1 });
    expect(reasonCounts(entries, table)).toEqual({ opponent: 1, context: 1, outcome: 1, derived: 1, unmeasured: 0, unstable: 1, noEdge: 1 });
  });

  it("counts coverage over judgeable fields only, per mode", () => {
    // Judgeable: team shots, player shots, kickoff goals, goals, saves, clears.
    // 3v3 has no bucket of its own and reads the all-modes one.
    expect(impactCoverage(entries, table).map((m) => [m.mode, m.judged, m.judgeable])).toEqual([
      ["1v1", 1, 6],
      ["2v2", 2, 6],
      ["3v3", 2, 6],
    ]);
  });
});

describe("fundamentals and categories", () => {
  const loner: Fundamental = { id: "loner", name: "Loner", label: "Loner", claim: "", icon: "anchor", modes: ["3v3", "2v2"], fields: [] };

  it("names the modes a fundamental applies in, in mode order", () => {
    expect(modeList(loner.modes)).toBe("Doubles, Standard");
    expect(modeList(undefined)).toBe("Duel, Doubles, Standard");
  });

  it("reads 'Not scored' for a fundamental no category names, else the categories", () => {
    expect(fundamentalRatingText(loner)).toBe("Not scored");
    expect(fundamentalRatingText(FUNDAMENTALS.find((f) => f.id === "lastManDiscipline")!)).toBe("Defense");
  });

  it("shows unknown fields and groups by their keys", () => {
    const rows = fundamentalFieldRows({ ...loner, fields: [{ ref: "player:core.goals", direction: "higherIsBetter" }, { ref: "team:nowhere.thing" }] });
    expect(rows.map((r) => [r.label, r.groupLabel, r.kind, r.direction])).toEqual([
      ["Goals", "Core", "player", "higherIsBetter"],
      ["thing", "nowhere", "team", undefined],
    ]);
  });

  it("writes the mode weights as plain numbers", () => {
    const threat = RATING_CATEGORY_DEFINITIONS.find((c) => c.id === "threat")!;
    expect(weightText(threat)).toBe("Duel ×1.25, Doubles ×1, Standard ×0.75");
  });

  it("lists explicit inputs team first, by label, with raw keys for unknown fields", () => {
    const category = {
      playerInputs: [{ kind: "player" as const, statId: "core", fieldKey: "saves" }],
      teamInputs: [
        { kind: "team" as const, statId: "core", fieldKey: "saves" },
        { kind: "team" as const, statId: "mystery", fieldKey: "value" },
      ],
    };
    expect(explicitInputs(category)).toEqual([
      { title: "Team inputs", text: "Saves, mystery.value" },
      { title: "Player inputs", text: "Saves" },
    ]);
    expect(explicitInputs({ playerInputs: [], teamInputs: [] })).toEqual([]);
  });
});

describe("dataset texts", () => {
  it.each([
    [["Grand Champion II", "Supersonic Legend", "Grand Champion III"], "GC2, GC3, SSL"],
    [["Supersonic Legend", "Unranked", "Champion I"], "Unranked, C1, SSL"],
    [[], ""],
  ])("orders ranks %j as %s", (ranks, text) => {
    expect(rankListText(ranks)).toBe(text);
  });

  it("reads a day as that local day, other texts as date-times, the rest as unknown", () => {
    expect(datasetDate("2024-03-05")).toBe(new Date(2024, 2, 5).toLocaleDateString());
    expect(datasetDate("2017-07-06T23:44:28")).toBe(new Date(2017, 6, 6, 23, 44, 28).toLocaleDateString());
    for (const bad of [null, undefined, "", "soon", "2024-02-30"]) expect(datasetDate(bad)).toBe("unknown");
  });

  it("names the top players and how many more there are", () => {
    expect(playersText([{ name: "A" }, { name: "B" }], 12)).toBe("A, B and 10 more");
    expect(playersText([{ name: "A" }, { name: "B" }], 2)).toBe("A, B");
  });

  const mode = {
    mode: "2v2" as const, replays: 1200, ranked: 1000, private: 200, unrankedCount: 0,
    rankDistribution: { "Supersonic Legend": 500, "Grand Champion III": 400, "Grand Champion II": 250, "Grand Champion I": 50 },
    topPlayers: [{ name: "A", replays: 9 }], uniquePlayerCount: 3,
    dateRange: { oldest: "2024-01-02", newest: null }, averageDurationSeconds: 300, overtimeRate: 0.1,
  };
  const summary = { totalReplays: 1200, modes: { "2v2": mode }, dateRange: { oldest: null, newest: null }, replaysPerMode: {}, topPlayers: [], uniquePlayerCount: 3 };

  it("lists a mode's baseline, or says there is none", () => {
    expect(Object.fromEntries(baselineRows("2v2", summary))).toEqual({
      "Date range": `${new Date(2024, 0, 2).toLocaleDateString()} – unknown`,
      Replays: `${(1200).toLocaleString()} 2v2 replays`,
      "Ranked / private": `${(1000).toLocaleString()} / 200`,
      Ranks: "GC2, GC3, SSL",
      Players: "A and 2 more",
    });
    expect(baselineRows("1v1", summary)).toEqual([["Status", "No reference sample for Duel yet."]]);
  });

  it("lists the win signal, leaving out the date and rank rows without a corpus record or ranks", () => {
    const table: WinCorrelationsTable = { meta: { corpus: "c", modes: { "2v2": { linesRead: 900 } }, totals: { linesRead: 900 } }, buckets: {} };
    const corpus = { from: "2023-01-01", to: "2023-12-31", ranks: ["Platinum I", "Diamond I", "Supersonic Legend"] };
    expect(Object.fromEntries(winSignalRows("2v2", table, corpus))).toEqual({
      "Date range": `${new Date(2023, 0, 1).toLocaleDateString()} – ${new Date(2023, 11, 31).toLocaleDateString()}`,
      Replays: "900 2v2 replays",
      Ranks: "P1 to SSL, 300 per rank",
    });
    expect(winSignalRows("1v1", table, null)).toEqual([["Replays", "0 1v1 replays"]]);
    expect(winSignalRows("2v2", table, { ...corpus, ranks: [] }).map(([label]) => label)).toEqual(["Date range", "Replays"]);
  });
});
