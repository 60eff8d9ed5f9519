import { describe, expect, it } from "vitest";
import { findField } from "./catalogue";
import {
  compareRanks, datasetTopRanks, fingerprint, referenceSampleText, impactLadder, impactOf, isReferenceBand, NormalizationExtras, NormalizationTable,
  notJudgedReason, rankAbbreviation, referenceBand, sortByImpact, topThree, winCorrelation,
  type DatasetSummaryRecord, type ReferenceDistributionsTable, type WinCorrelationsTable,
} from "./reference";

// The telling rows of the original tables, as a fixture.
const CORRELATIONS: WinCorrelationsTable = {
  meta: { corpus: "fixture", modes: {}, totals: { linesRead: 36000 } },
  buckets: {
    all: {
      "player:core.goals": { r: 0.4905, n: 139731, rBottom: 0.5815, rTop: 0.5508 },
      "player:core.saves": { r: -0.022, n: 139731, rNet: 0.2168, impact: "high" },
      "team:possession.possession_time": { r: 0.2782, n: 70040, rBottom: 0.3522, rTop: 0.2379, impact: "high", impactBottom: "high", impactTop: "high" },
      "player:boost.amount_collected": { r: 0.093, n: 139731, rBottom: 0.1998, rTop: 0.0368, impact: "low", impactBottom: "medium" },
      "player:speedFlip.count": { r: -0.0126, n: 139731, rBottom: 0.1426, rTop: -0.0487, unstable: true },
      "team:kickoff.losses": { r: -0.1161, n: 70040, rBottom: -0.1424, rTop: -0.0996 },
      "player:wavedash.count": { r: 0.01, n: 139731, rTop: 0.02 },
    },
    "2v2": { "player:core.saves": { r: -0.0282, n: 40000, rNet: 0.1955, impact: "medium" } },
  },
};

const band = (median: number) => ({ min: 0, p05: 0, p10: 0, p25: 0, median, p75: 1, p90: 1, p95: 1, max: 2, mean: 0.5, n: 10 });
const BANDS: ReferenceDistributionsTable = {
  "1v1": {
    mode: "1v1",
    player: { oneTimerStats: null, coreStats: { goals: band(0.14) } },
    team: { movementStats: { labeled_tracked_time: [{ labels: [], value: 3 }], tracked_time: band(300) } },
  },
};

describe("win correlations", () => {
  it("reads the mode's table, else the pooled one", () => {
    expect(winCorrelation("player", "core", "saves", "2v2", CORRELATIONS)?.rNet).toBe(0.1955);
    expect(winCorrelation("player", "core", "saves", null, CORRELATIONS)?.rNet).toBe(0.2168);
    expect(winCorrelation("player", "core", "saves", "3v3", CORRELATIONS)?.rNet).toBe(0.2168);
    expect(impactOf("player", "core", "saves", "2v2", CORRELATIONS)).toBe("medium");
    expect(winCorrelation("team", "fiftyFifty", "count", null, CORRELATIONS)).toBeNull();
  });

  it("gives a ladder only with both rank correlations", () => {
    expect(impactLadder("player", "boost", "amount_collected", null, CORRELATIONS))
      .toEqual({ bottom: { r: 0.1998, impact: "medium" }, top: { r: 0.0368, impact: undefined } });
    expect(impactLadder("player", "wavedash", "count", null, CORRELATIONS)).toBeNull();
  });

  it.each([
    ["player", "core", "goals", "outcome"],
    ["team", "kickoff", "losses", "opponent"],
    ["player", "core", "short_goal_count", "derived"],
    ["player", "speedFlip", "count", "unstable"],
    ["team", "fiftyFifty", "count", "unmeasured"],
    ["player", "wavedash", "count", "noEdge"],
    ["player", "core", "saves", null],
    ["team", "possession", "opponent_possession_time", "opponent"],
    ["team", "possession", "tracked_time", "context"],
  ])("not-judged reason of %s:%s.%s is %s", (kind, statId, key, reason) => {
    expect(notJudgedReason(kind, statId, findField(kind, statId, key).field!, null, CORRELATIONS)).toBe(reason);
  });

  it("a tier wins over any agency", () => {
    const field = { key: "possession_time", agency: "context" as const };
    expect(notJudgedReason("team", "possession", field, null, CORRELATIONS)).toBeNull();
  });

  it("sorts by tier, then strength, then input order", () => {
    const sorted = sortByImpact([
      { id: "a", impact: "low" as const, strength: 1 }, { id: "b", strength: 5 },
      { id: "c", impact: "high" as const, strength: 0.2 }, { id: "d", impact: "high" as const, strength: 0.9 },
      { id: "e", impact: "high" as const, strength: 0.9 },
    ]);
    expect(sorted.map((e) => e.id)).toEqual(["d", "e", "c", "a", "b"]);
  });
});

describe("reference bands", () => {
  it("accepts only complete bands", () => {
    expect(referenceBand("1v1", "player", "core", "goals", BANDS)?.median).toBe(0.14);
    expect(referenceBand("1v1", "player", "oneTimer", "count", BANDS)).toBeNull();
    expect(referenceBand(null, "player", "core", "goals", BANDS)).toBeNull();
    expect(referenceBand("1v1", "team", "movement", "labeled_tracked_time", BANDS)).toBeNull();
    expect(referenceBand("2v2", "team", "movement", "tracked_time", BANDS)).toBeNull();
    expect(isReferenceBand({ ...band(1), n: "3" })).toBe(false);
    expect(isReferenceBand(5)).toBe(false);
  });
});

describe("normalisation table", () => {
  it("holds the extras and every catalogue field", () => {
    const classes = Object.values(NormalizationExtras).map((s) => s.class);
    expect([classes.length, classes.filter((c) => c === "raw").length]).toEqual([96, 90]);
    expect(Object.keys(NormalizationTable)).toHaveLength(96 + 398);
    expect(NormalizationTable["player:whiff.disrupted_attempt_count"]).toEqual({ class: "perCount", denom: ["touch.touch_count"] });
    expect(NormalizationTable["player:boost.amount_used_while_supersonic"]).toEqual({ class: "perCount", denom: ["movement.time_supersonic_speed"] });
  });
});

describe("fingerprint", () => {
  it.each([
    ["", "ztntfp"],
    ["abc", "7aigaz"],
    // FNV-1a of the single 16-bit unit 0x00e9, not of its two UTF-8 bytes.
    ["é", (Math.imul(0x811c9dc5 ^ 0xe9, 0x01000193) >>> 0).toString(36)],
  ])("of %j is %s", (text, hash) => {
    expect(fingerprint(text)).toBe(hash);
  });
  it("mixes in surrogate pairs as two units", () => {
    expect(fingerprint("😀")).toBe(fingerprint("\ud83d\ude00"));
    expect(fingerprint("😀")).not.toBe(fingerprint("\ud83d"));
  });
});

describe("ranks and dataset", () => {
  it("orders and shortens rank names", () => {
    expect(["Supersonic Legend", "Bronze", "Grand Champion II"].sort(compareRanks)).toEqual(["Bronze", "Grand Champion II", "Supersonic Legend"]);
    expect([rankAbbreviation("Grand Champion II"), rankAbbreviation("Bronze")]).toEqual(["GC2", "Bronze"]);
  });

  it("adds up rank counts over the modes and keeps first appearance on ties", () => {
    const mode = (rankDistribution: Record<string, number>) => ({ rankDistribution }) as never;
    const summary = {
      modes: {
        "1v1": mode({ "Supersonic Legend": 919, "Grand Champion III": 338, "Grand Champion II": 68, "Grand Champion I": 8 }),
        "2v2": mode({ "Supersonic Legend": 2867, "Grand Champion III": 56 }),
        "3v3": mode({ "Grand Champion III": 12, "Grand Champion II": 8, "Supersonic Legend": 2 }),
      },
    } as unknown as DatasetSummaryRecord;
    expect(datasetTopRanks(summary)).toEqual(["Supersonic Legend", "Grand Champion III", "Grand Champion II"]);
    expect(datasetTopRanks(summary).sort(compareRanks).map(rankAbbreviation)).toEqual(["GC2", "GC3", "SSL"]);
    expect(topThree({ a: 1, b: 2, c: 1, d: 1 })).toEqual(["b", "a", "c"]);
  });
  it.each([
    ["unranked replays say so and name no rank", [0, {}], [0, {}], undefined, "36 unranked replays"],
    ["one mode of them", [0, {}], [0, {}], "1v1", "13 unranked Duel replays"],
    ["ranked replays name their lowest and highest rank", [900, { "Supersonic Legend": 800, "Grand Champion II": 100 }], [0, {}], undefined, "36 replays, GC2 to SSL"],
    ["a ranked mode with one rank", [900, { "Supersonic Legend": 900 }], [0, {}], "1v1", "13 Duel replays, SSL"],
  ] as const)("describes the reference: %s", (_name, [ranked1, ranks1], [ranked2, ranks2], mode, text) => {
    const entry = (replays: number, ranked: number, rankDistribution: Record<string, number>) => ({ replays, ranked, rankDistribution });
    const summary = { totalReplays: 36, modes: { "1v1": entry(13, ranked1, ranks1), "2v2": entry(23, ranked2, ranks2) } } as unknown as DatasetSummaryRecord;
    expect(referenceSampleText(summary, mode)).toBe(text);
  });
});
