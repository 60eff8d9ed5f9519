import { describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/correlations", async () => (await import("./testing/synthetic")).correlationsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);

import type { CategoryRating, SubjectRating } from "./engine";
import { fundamentalById } from "./fundamentals";
import {
  decidingCategory, flawSeverity, judgedPercentile, percentileInBand, pickStrengthAndFlaw, playerInsightSource, ratePlayers,
  topRatedPlayer, topRatedTeam, type FieldScore, type FundamentalScore, type PlayerRatingEntry,
} from "./judgements";
import { makePayload } from "./testing/payloads";
import { unitBand } from "./testing/synthetic";

const cat = (categoryId: CategoryRating["categoryId"], rating: number): CategoryRating =>
  ({ categoryId, label: categoryId, rating, rawZ: 0, resolved: 1, uncalibrated: false, lowConfidence: false });
const subject = (rating: number | null, categories: CategoryRating[] = []): SubjectRating =>
  ({ rating, rawZ: rating, categories, uncalibrated: false, lowConfidence: false });
const entry = (key: string, team: number, rating: number | null): PlayerRatingEntry =>
  ({ networkKey: key, headerKey: key, name: key, team, rating: subject(rating, [cat("threat", 1), cat("duel", 1)]) });

describe("top rated", () => {
  it("breaks ties towards the earlier player and the blue team", () => {
    const top = topRatedPlayer([entry("a", 0, null), entry("b", 0, 1.1), entry("c", 1, 1.1)]);
    expect([top?.headerKey, top?.bestCategory?.categoryId]).toEqual(["b", "threat"]);
    expect(topRatedPlayer([entry("a", 0, null)])).toBeUndefined();
    expect(topRatedTeam({ 0: subject(1), 1: subject(1) })?.name).toBe("Blue");
    expect(topRatedTeam({ 0: subject(1), 1: subject(1.01) })).toMatchObject({ name: "Orange", team: 1, headerKey: null });
    expect(topRatedTeam({ 0: subject(1), 1: subject(null) })).toBeUndefined();
  });
});

describe("deciding category", () => {
  const mine = [cat("threat", 1.2), cat("control", 0.8), cat("duel", 1.0)];
  const theirs = [cat("threat", 1.0), cat("control", 1.1), cat("duel", 1.0)];
  it.each([
    [true, "threat"],
    [false, "control"],
    [null, "control"],
  ] as const)("won %s → %s", (won, id) => {
    expect(decidingCategory(mine, theirs, won)?.categoryId).toBe(id);
  });
  it("is absent when every category is level or on the wrong side", () => {
    expect(decidingCategory([cat("duel", 1)], [cat("duel", 1)], null)).toBeUndefined();
    expect(decidingCategory([cat("duel", 0.9)], [cat("duel", 1)], true)).toBeUndefined();
  });
});

describe("percentiles", () => {
  const band = { min: 0, p05: 0, p10: 0, p25: 1, median: 2, p75: 3, p90: 4, p95: 5, max: 6, mean: 2, n: 10 };
  it.each([[0, 5], [1.5, 37.5], [-1, 0], [7, 100], [6, 100], [5.5, 97.5]])("%s → %s", (value, pct) => {
    expect(percentileInBand(value, band)).toBe(pct);
  });
  it("turns for lower-is-better", () => {
    expect(judgedPercentile({ value: 1.5, band, polarity: "lowerIsBetter" })).toBe(62.5);
  });
});

describe("strength and flaw", () => {
  const f = (statId: string, z: number, impact?: "high" | "medium" | "low"): FieldScore =>
    ({ statId, fieldKey: "x", value: 0, band: unitBand(), z, polarity: "higherIsBetter", ...(impact ? { impact } : {}) });
  const score = (id: string, fields: FieldScore[]): FundamentalScore => {
    const sorted = [...fields].sort((a, b) => a.z - b.z);
    return { principle: fundamentalById(id)!, z: fields.reduce((a, x) => a + x.z, 0) / fields.length, resolved: fields.length, fields, worst: sorted[0]!, best: sorted[sorted.length - 1]! };
  };

  it("needs two scored fields and a positive mean for a strength", () => {
    expect(pickStrengthAndFlaw([score("neverEmpty", [f("a", 3)])]).strength).toBeUndefined();
    expect(pickStrengthAndFlaw([score("neverEmpty", [f("a", -1), f("b", 0.5)])]).strength).toBeUndefined();
    expect(pickStrengthAndFlaw([score("neverEmpty", [f("a", 1), f("b", 0.5)]), score("buyTime", [f("c", 2), f("d", 2)])]).strength?.principle.id).toBe("buyTime");
  });

  it("prefers a high-impact field at -0.3 or below over a lower medium-impact one", () => {
    const picked = pickStrengthAndFlaw([
      score("neverEmpty", [f("a", -2, "medium"), f("b", 1)]),
      score("buyTime", [f("c", -0.4, "high"), f("d", 1)]),
    ]).leak!;
    expect([picked.principle.id, picked.field.statId, picked.severity]).toEqual(["buyTime", "c", "minor"]);
  });

  it("falls back to the weakest fundamental's worst field with its mean's severity", () => {
    const leak = pickStrengthAndFlaw([score("neverEmpty", [f("a", -0.2), f("b", 0.1)]), score("buyTime", [f("c", 0.5), f("d", 0.5)])]).leak!;
    expect([leak.principle.id, leak.field.statId, leak.severity]).toEqual(["neverEmpty", "a", "none"]);
    expect(pickStrengthAndFlaw([score("neverEmpty", [f("a", -5)])])).toEqual({});
  });

  it.each([[-1, "major"], [-0.3, "minor"], [-0.29, "none"], [2, "none"]])("severity of %s is %s", (z, s) => {
    expect(flawSeverity(z)).toBe(s);
  });
});

describe("players of a match", () => {
  const stats = { core: { goals: 1, shots: 1, saves: 0 }, touch: { hard_hit_count: 1, control_touch_count: 0 }, boost: { amount_collected: 0, time_zero_boost: 0.2, tracked_time: 1 } };
  const payload = makePayload([
    { id: "1", name: "Ann", team: 0, stats },
    { id: "2", name: "Bob", team: 1, stats: { ...stats, core: { goals: 0, shots: 0, saves: 1 } } },
    { id: "3", name: "Cy", team: 1 },
  ]);
  const header = [
    { name: "Ann", team: 0, score: 100, platform: "OnlinePlatform_Steam", online_id: "1", epic_account_id: null },
    { name: "Bob", team: 1, score: 50, platform: "OnlinePlatform_Unknown", online_id: null, epic_account_id: null },
  ];

  it("keys players by their header key and leaves out the unrated", () => {
    const entries = ratePlayers(payload, header, "2v2");
    expect([...entries.keys()]).toEqual(["Steam:1", "name:Bob"]);
    expect(entries.get("name:Bob")?.networkKey).toBe("Steam:2");
  });

  it("gathers a player's insight source against the other team", () => {
    const entries = ratePlayers(payload, header, "2v2");
    const source = playerInsightSource(payload, "2v2", entries, "Steam:1", 0)!;
    expect(source.opponents.map((o) => o.headerKey)).toEqual(["name:Bob"]);
    expect(source.deciding?.won).toBe(true);
    expect(source.deciding?.categoryId).toBe("impact");
    expect(source.scores.map((s) => s.principle.id)).toContain("neverEmpty");
    expect(playerInsightSource(payload, "2v2", entries, "Steam:9", 0)).toBeUndefined();
  });
});
