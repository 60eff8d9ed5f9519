import { describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/correlations", async () => (await import("./testing/synthetic")).correlationsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);

import {
  activeCategories, calibratedRating, categoryInputRows, correlationPolarity, displayBand, effectiveWeight, formatNormalizedValue,
  isRatingInput, normalizedValue, rateCategory, rateSubject, ratingCategories, standardScore, weightedInputs, type DerivedCategory,
  type SubjectContext,
} from "./engine";
import { displayRating, ratingTier, ratingTierIndex, tierRangeLabel } from "./tiers";
import { makePayload } from "./testing/payloads";
import { FLAT_REF, unitBand } from "./testing/synthetic";
import type { StatsRecord } from "./payload";

// A match needs both sides to be judged.
const OPPONENT = { id: "opp", name: "opponent", team: 1 };

const ctx = (durationSeconds: number, siblings: Record<string, StatsRecord> = {}): SubjectContext => ({
  durationSeconds, siblings: (id) => siblings[id] ?? null,
});

describe("standard score and calibration", () => {
  it.each([
    [0, "higherIsBetter", 0],
    [0.5, "higherIsBetter", 0.5],
    [0.5, "lowerIsBetter", -0.5],
    [9, "higherIsBetter", 4],
    [-9, "higherIsBetter", -4],
    [9, "lowerIsBetter", -4],
    [1, "neutral", null],
  ] as const)("value %s %s scores %s", (value, polarity, z) => {
    const score = standardScore(value, unitBand(), polarity);
    if (z === null) expect(score).toBeNull();
    else expect(score).toBeCloseTo(z, 12);
  });

  it("never scores a band without spread", () => {
    expect(standardScore(1, { ...unitBand(), p10: 2, p90: 2 }, "higherIsBetter")).toBeNull();
    const [kind, rest] = FLAT_REF.split(":") as ["player", string];
    const [statId, key] = rest.split(".") as [string, string];
    expect(isRatingInput(kind, statId, key, "2v2")).toBe(false);
    expect(isRatingInput("player", "touch", "hard_hit_count", "2v2")).toBe(true);
  });

  it.each([
    [0, null, 1],
    [2, { mean: 0, sigma: 0.5, n: 9 }, 1.6],
    [-100, null, 0],
    [100, null, 2.5],
  ])("raw %s with %j rates %s", (raw, entry, rating) => {
    expect(calibratedRating(raw, entry)).toBeCloseTo(rating, 12);
  });
});

describe("normalisation", () => {
  const pos = (record: StatsRecord, duration = 120) =>
    normalizedValue("player", "positioning", "time_behind_ball", record, ctx(duration));
  it.each([
    ["first denominator present", { time_behind_ball: 60, active_game_time: 100, tracked_time: 50 }, 0.6],
    ["second when the first is missing", { time_behind_ball: 60, tracked_time: 50 }, 1.2],
    ["second when the first is not finite", { time_behind_ball: 60, active_game_time: "x", tracked_time: 50 }, 1.2],
    ["no walk past a zero", { time_behind_ball: 60, active_game_time: 0, tracked_time: 50 }, null],
    ["minutes when all are missing", { time_behind_ball: 60 }, 30],
    ["no value", { time_behind_ball: null, tracked_time: 50 }, null],
  ])("fraction: %s", (_, record, expected) => {
    expect(pos(record as StatsRecord)).toBe(expected);
  });

  it("reads denominators of other groups from the same subject", () => {
    const supersonic = (siblings: Record<string, StatsRecord>) =>
      normalizedValue("player", "boost", "amount_used_while_supersonic", { amount_used_while_supersonic: 50 }, ctx(120, siblings));
    expect(supersonic({ movement: { time_supersonic_speed: 10 } })).toBe(5);
    expect(supersonic({})).toBe(25);
  });

  it("per minute needs a match length; raw is the value", () => {
    expect(normalizedValue("player", "core", "goals", { goals: 3 }, ctx(90))).toBe(2);
    expect(normalizedValue("player", "core", "goals", { goals: 3 }, ctx(0))).toBeNull();
    expect(normalizedValue("player", "touch", "max_ball_speed_change", { max_ball_speed_change: 7 }, ctx(0))).toBe(7);
    expect(normalizedValue("player", "core", "goals", null, ctx(60))).toBeNull();
  });

  it("scales bands back to this match's units, except time averages", () => {
    const b = displayBand("player", "core", "goals", unitBand(1), { goals: 2 }, ctx(120));
    expect([b?.median, b?.n]).toEqual([2, 1000]);
    expect(displayBand("player", "movement", "speed_integral", unitBand(1), {}, ctx(120))).toEqual(unitBand(1));
    expect(displayBand("player", "core", "goals", unitBand(1), {}, ctx(0))).toBeNull();
    expect(formatNormalizedValue("player", "positioning", "time_behind_ball", 0.625, "kmh")).toBe("63%");
    expect(formatNormalizedValue("player", "core", "goals", 0.5, "kmh")).toBe("2.5");
  });
});

describe("category inputs", () => {
  const find = (kind: "team" | "player", id: string) => ratingCategories(kind).find((c) => c.id === id)!;
  const refs = (c: DerivedCategory, mode: "1v1" | "2v2" | "3v3") => weightedInputs(c, mode).map((x) => `${x.input.statId}.${x.input.fieldKey}`);

  it("gives teams five categories and players six", () => {
    expect(ratingCategories("team").map((c) => c.id)).toEqual(["threat", "control", "discipline", "defense", "duel"]);
    expect(ratingCategories("player").map((c) => c.id)).toEqual(["impact", "threat", "control", "discipline", "defense", "duel"]);
  });

  it("drops slices of taken inputs and references already taken", () => {
    const defense = find("player", "defense");
    expect(defense.inputs.map((i) => `${i.statId}.${i.fieldKey}`)).not.toContain("positioning.time_in_front_of_ball");
    expect(find("team", "defense").inputs.filter((i) => i.statId === "rush")).toHaveLength(1);
    expect(refs(defense, "1v1")).toEqual([
      "core.caught_ahead_of_play_on_conceded_goals", "core.goals_against_while_most_back", "positioning.time_behind_ball", "core.saves",
    ]);
  });

  it("splits each fundamental's weight of 1 over its usable inputs per mode", () => {
    for (const kind of ["team", "player"] as const) {
      for (const c of ratingCategories(kind)) {
        for (const mode of ["1v1", "2v2", "3v3"] as const) {
          const per = new Map<string, number>();
          for (const i of c.inputs) if (i.principleId) per.set(i.principleId, (per.get(i.principleId) ?? 0) + effectiveWeight(i, mode));
          for (const [id, total] of per) expect([kind, c.id, mode, id, total === 0 || Math.abs(total - 1) < 1e-12]).toEqual([kind, c.id, mode, id, true]);
        }
      }
    }
    expect(refs(find("player", "impact"), "1v1")).not.toContain("core.assists");
    expect(refs(find("player", "impact"), "2v2")).toContain("core.assists");
  });

  it("explains inputs and fails on an unknown one", () => {
    const rows = categoryInputRows(find("player", "impact"), "2v2");
    expect(rows[0]).toMatchObject({ statLabel: "Core", fieldLabel: "Goals", polarity: "higherIsBetter", baseWeight: 2, modeWeight: 1, weight: 2 });
    const bogus = { ...find("player", "impact"), inputs: [{ kind: "player" as const, statId: "core", fieldKey: "nope" }] };
    expect(() => categoryInputRows(bogus, "2v2")).toThrow("Unknown rating input player:core.nope");
  });

  it("takes directions from correlations only for judgeable metrics", () => {
    expect(correlationPolarity("player", "whiff", "whiff_count", "self", "2v2")).toBe("lowerIsBetter");
    expect(correlationPolarity("player", "core", "goals", "opponent", "2v2")).toBe("neutral");
  });
});

describe("rating", () => {
  const impact = ratingCategories("player").find((c) => c.id === "impact")!;

  it("renormalises over the inputs that produced a score", () => {
    // Only goals has a value: the composite is its score alone.
    const p = makePayload([{ id: "1", name: "a", team: 0, stats: { core: { goals: 0.5 } } }, { id: "2", name: "b", team: 1 }]);
    const r = rateCategory(p, impact, "2v2", { kind: "player", playerKey: "Steam:1" })!;
    expect([r.rawZ, r.resolved, r.uncalibrated, r.lowConfidence]).toEqual([0.5, 1, false, false]);
    expect(r.rating).toBeCloseTo(1.075, 12);
    expect(rateCategory(p, impact, "2v2", { kind: "player", playerKey: "Steam:2" })).toBeNull();
  });

  it("keeps category ratings but no overall when a category is missing", () => {
    const p = makePayload([{ id: "1", name: "a", team: 0, stats: { core: { goals: 1, shots: 1, saves: 0 }, touch: { hard_hit_count: 1 }, boost: { amount_collected: 0 } } }, OPPONENT]);
    const r = rateSubject(p, "2v2", { kind: "player", playerKey: "Steam:1" })!;
    expect(r.categories.map((c) => c.categoryId)).toEqual(["impact", "threat", "control", "discipline", "defense", "duel"].filter((id) => id !== "control"));
    expect([r.rating, r.rawZ]).toEqual([null, null]);
    expect(rateSubject(makePayload([{ id: "9", name: "z", team: 0 }, OPPONENT]), "2v2", { kind: "player", playerKey: "Steam:9" })).toBeNull();
  });

  it("rates every active category into an overall and flags missing calibration and few samples", () => {
    const stats = { core: { goals: 1, shots: 1, saves: 0 }, touch: { hard_hit_count: 1, control_touch_count: 0, first_touch_count: 1 }, boost: { amount_collected: 0 } };
    const p = makePayload([{ id: "1", name: "a", team: 0, stats }, OPPONENT]);
    const two = rateSubject(p, "2v2", { kind: "player", playerKey: "Steam:1" })!;
    expect(two.categories).toHaveLength(6);
    expect(two.rating).not.toBeNull();
    expect([two.uncalibrated, two.lowConfidence]).toEqual([false, true]);
    expect(two.categories.filter((c) => c.lowConfidence).map((c) => c.categoryId)).toEqual(["duel"]);
    const three = rateSubject(p, "3v3", { kind: "player", playerKey: "Steam:1" })!;
    expect(three.categories.find((c) => c.categoryId === "duel")!.uncalibrated).toBe(true);
    expect(three.uncalibrated).toBe(true);
    expect(activeCategories("1v1", "player")).toHaveLength(6);
  });
});

describe("tiers", () => {
  it.each([
    [1.35, 135, "Peaking"], [1.3449, 134, "Popping off"], [1.1496, 115, "Popping off"], [1, 100, "Consistent"],
    [0.9949, 99, "Coasting"], [0.845, 85, "Coasting"], [0.7, 70, "Slipping"], [0.6949, 69, "Choking"], [0, 0, "Choking"], [2.5, 250, "Peaking"],
  ])("%s shows %s and is %s", (rating, shown, label) => {
    expect([displayRating(rating), ratingTier(rating).label]).toEqual([shown, label]);
  });

  it("labels ranges and puts a missing rating in the last tier", () => {
    expect([0, 1, 2, 3, 4, 5].map(tierRangeLabel)).toEqual(["135+", "115+", "100+", "85+", "70+", "<70"]);
    expect([ratingTierIndex(Number.NaN), ratingTierIndex(null)]).toEqual([5, 5]);
  });
});
