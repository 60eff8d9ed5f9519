import { describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/correlations", async () => (await import("./testing/synthetic")).correlationsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);

import { ratingSeams } from "../stores/seams";
import { ratingSeamsOver } from "./install";
import type { MetricsPayload, ReplaySummary } from "../lib/types";
import { parseDay } from "./period";
import { MemoryStore, RatingIndexStore } from "./ratingIndex";
import * as records from "./ratingRecords";

const noCache = { cachedMetricsIds: async () => [], cachedMetrics: async () => null };
const builder = async () => records;

describe("rating seams", () => {
  it("are installed by importing the module", () => {
    expect(ratingSeams().isCatalogueField("player", "core", "goals")).toBe(true);
    expect(ratingSeams().isCatalogueField("player", "core", "no_such_field")).toBe(false);
    expect(ratingSeams().isCatalogueField("team", "no_such_group", "goals")).toBe(false);
  });

  it("read a user's rating from the index, and nothing for a partial or odd record", async () => {
    const store = new MemoryStore();
    const index = new RatingIndexStore(store, noCache, builder);
    await index.init();
    index.ratings = {
      r: { "Steam:1": { rating: 1.07, lowConfidence: true }, "Steam:2": { rating: null as unknown as number, lowConfidence: false } },
      empty: {},
      odd: 5 as unknown as Record<string, never>,
    };
    const seams = ratingSeamsOver(index, () => ({ ratingFromDate: null, ratingUntilDate: null }));
    expect(seams.ratingOf("r", "Steam:1")).toEqual({ rating: 1.07, lowConfidence: true });
    expect([seams.ratingOf("r", "Steam:2"), seams.ratingOf("r", "Steam:3"), seams.ratingOf("empty", "Steam:1"), seams.ratingOf("odd", "Steam:1"), seams.ratingOf("toString", "Steam:1")]).toEqual([
      null, null, null, null, null,
    ]);
  });

  it("test replay times against the period as the settings hold it at the time of asking", () => {
    const period = { ratingFromDate: null as string | null, ratingUntilDate: null as string | null };
    const seams = ratingSeamsOver(new RatingIndexStore(new MemoryStore(), noCache, builder), () => period);
    const day = parseDay("2023-12-06")!;
    expect([seams.inRatingPeriod(null), seams.inRatingPeriod(day)]).toEqual([true, true]);
    Object.assign(period, { ratingFromDate: "2023-09-06", ratingUntilDate: "2023-12-06" });
    expect([seams.inRatingPeriod(null), seams.inRatingPeriod(day), seams.inRatingPeriod(day - 1)]).toEqual([false, false, true]);
  });

  it("log a record that cannot be built instead of failing the caller", async () => {
    const errors: string[] = [];
    const index = new RatingIndexStore(new MemoryStore(), noCache, builder);
    const seams = ratingSeamsOver(index, () => ({ ratingFromDate: null, ratingUntilDate: null }), (text) => errors.push(text));
    const summary = { id: "x", team0_score: 0, team1_score: 0, winning_team: null, players: [{ name: "A", team: 0, score: 0, platform: null, online_id: "1", epic_account_id: null }] } as ReplaySummary;
    expect(() => seams.recordRatings("x", null as unknown as MetricsPayload, summary)).not.toThrow();
    await vi.waitFor(() => expect(errors).toEqual(["rating index: record failed"]));
  });
});
