import { describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/correlations", async () => (await import("./testing/synthetic")).correlationsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);

import type { LibraryEntryLike, PlayerGame } from "./history";
import type { RatingInsight, RatingIndex } from "./ratingIndex";
import { fieldSlot, quantizeFields, QuantizationTables } from "./ratingRecords";
import { fundamentalBreakdown, median, ratingSummary } from "./insightSummaries";
import {
  defaultRatingMode, modeRatingSummaries, ratedGames, recentForm, rollingAverage, sessionRatingComparison, standoutGames, type RatedGame,
} from "./summaries";
import { parseDay } from "./period";

const entry = (id: string, day: string | null, keys: string[] = ["me"]): LibraryEntryLike => ({
  path: id, time: day ? parseDay(day) : null, playerKeys: keys, mode: "2v2", teamSize: 2,
  meta: { id, team0_score: 1, team1_score: 0, winning_team: 0, players: [] },
});

describe("mode summaries", () => {
  const ratings: RatingIndex = { a: { me: { rating: 1.2, lowConfidence: false } }, b: { other: { rating: 1, lowConfidence: false } }, c: { me: { rating: 0.8, lowConfidence: false } } };
  const list = [entry("a", "2025-01-02"), entry("b", "2025-01-03"), entry("c", null), entry("d", "2025-01-04"), entry("e", "2025-01-05", ["x"])];
  it("counts games, computed and rated replays in the period", () => {
    expect(modeRatingSummaries(list, "me", ratings, null, null)["2v2"]).toEqual({ average: 1, min: 0.8, max: 1.2, games: 4, computed: 3, rated: 2 });
    expect(modeRatingSummaries(list, "me", ratings, "2025-01-03", null)["2v2"]).toEqual({ average: null, min: null, max: null, games: 2, computed: 1, rated: 0 });
    expect(modeRatingSummaries(list, "me", ratings, null, null)["1v1"].games).toBe(0);
  });
});

const insight = (over: Partial<RatingInsight> = {}): RatingInsight =>
  ({ categories: {}, playmaker: false, deciding: null, strength: null, flaw: null, fields: [], ...over });
const game = (id: string, rating: number, over: Partial<RatedGame> = {}): RatedGame => ({
  path: id, id, date: "d", time: 0, result: "W", mode: "2v2", teamSize: 2, map: null, seconds: 300, goals: 0, assists: 0, saves: 0, shots: 0,
  score: 0, mvp: false, ownScore: 1, opponentScore: 0, teammates: [], rating, lowConfidence: false, insight: insight(), ...over,
});

describe("form and trend", () => {
  it("needs more than ten games for recent form", () => {
    const ten = Array.from({ length: 10 }, (_, i) => game(String(i), 1));
    expect(recentForm(ten)).toBeNull();
    expect(recentForm([game("x", 0), ...ten])).toEqual({ average: 1 });
  });
  it("averages the last ten at most", () => {
    expect(rollingAverage([1, 2, 3])).toEqual([1, 1.5, 2]);
    expect(rollingAverage(Array.from({ length: 11 }, (_, i) => (i === 0 ? 100 : 1))).at(-1)).toBe(1);
  });
  it("picks standouts: earliest best, latest worst, no worst for one game", () => {
    const one = standoutGames([game("a", 1)]);
    expect([one.latest?.id, one.best?.id, one.worst]).toEqual(["a", "a", undefined]);
    const s = standoutGames([game("a", 1), game("b", 2), game("c", 2), game("d", 1)]);
    expect([s.latest?.id, s.best?.id, s.worst?.id]).toEqual(["d", "b", "d"]);
    expect(defaultRatingMode([game("a", 1, { mode: "3v3" }), game("b", 1, { mode: "1v1" })])).toBe("1v1");
    expect(defaultRatingMode([])).toBe("1v1");
    // Nothing rated yet: the mode of the player's games.
    const played = { "1v1": { games: 0 }, "2v2": { games: 1 }, "3v3": { games: 3 } };
    expect(defaultRatingMode([], played)).toBe("3v3");
    expect(defaultRatingMode([game("a", 1, { mode: "2v2" })], played)).toBe("2v2");
  });
  it("compares the last session with the usual average per mode", () => {
    const games = [game("a", 1), game("b", 2), game("c", 0.5, { mode: "3v3" })];
    const session = { games: [games[1]!] as PlayerGame[], firstDate: null, lastDate: null, wins: 0, losses: 0, seconds: 0, goals: 0, assists: 0, saves: 0 };
    expect(sessionRatingComparison(session, games)).toEqual([{ mode: "2v2", sessionAverage: 2, usual: 1.5 }]);
  });
  it("joins games with the user's records in the period", () => {
    const pg = game("a", 0);
    expect(ratedGames([pg, { ...pg, id: "z" }], "me", { a: { me: { rating: 1.1, lowConfidence: true } } }, null, null).map((g) => [g.id, g.rating])).toEqual([["a", 1.1]]);
  });
});

describe("rating summary", () => {
  const slot = fieldSlot("2v2", "boost", "time_zero_boost")!;
  const flaw = (principleId: string) => ({ principleId, slot, severity: "minor" as const, impact: "high" as const });

  it("is null without insights", () => {
    expect(ratingSummary([game("a", 1, { insight: undefined })])).toBeNull();
  });

  it("breaks category ties by the fixed category order", () => {
    const a = game("a", 1, { insight: insight({ categories: { duel: 1.2, threat: 1.2 }, playmaker: true }) });
    const b = game("b", 1.3, { insight: insight({ categories: { duel: 1.2, threat: 1.2 }, playmaker: true }) });
    const s = ratingSummary([a, b])!;
    expect([s.playmaker.count, s.playmaker.bestCategory, s.playmaker.best?.id]).toEqual([2, { id: "threat", average: 1.2 }, "b"]);
  });

  it("counts flaws over all games with an insight and ties by first game", () => {
    const games = [
      game("a", 1.0, { insight: insight({ flaw: flaw("buyTime") }) }),
      game("b", 0.9, { insight: insight({ flaw: flaw("neverEmpty") }) }),
      game("c", 0.8, { insight: insight({ flaw: flaw("neverEmpty") }) }),
      game("d", 0.7, { insight: insight({ flaw: flaw("buyTime") }) }),
      game("e", 1.1, { insight: insight({ flaw: { ...flaw("buyTime"), severity: "none" } }) }),
    ];
    const s = ratingSummary(games)!;
    expect([s.flaw?.id, s.flaw?.count, s.flaw?.of, s.flaw?.game.id, s.flaw?.ref, s.flaw?.impact]).toEqual(["buyTime", 2, 5, "d", "player:boost.time_zero_boost", "high"]);
  });

  it("keeps undecided games out of lost-in and won-in", () => {
    const games = [
      game("a", 1, { insight: insight({ deciding: { categoryId: "duel", won: true } }), ownScore: 3, opponentScore: 0 }),
      game("b", 1.5, { insight: insight({ deciding: { categoryId: "duel", won: true } }), ownScore: 1, opponentScore: 0 }),
      game("c", 1, { insight: insight({ deciding: { categoryId: "threat", won: null } }) }),
      game("d", 1, { insight: insight({ deciding: { categoryId: "control", won: false } }), ownScore: 0, opponentScore: 2 }),
    ];
    const s = ratingSummary(games)!;
    expect([s.wonIn?.id, s.wonIn?.of, s.wonIn?.game.id, s.lostIn?.id, s.lostIn?.of]).toEqual(["duel", 2, "a", "control", 1]);
  });
});

describe("fundamental breakdown", () => {
  const table = QuantizationTables["2v2"];
  const zeroBoost = table.find((e) => e.ref === "boost.time_zero_boost")!;
  const withValue = (id: string, v: number, result: "W" | "L") =>
    game(id, 1, { result, insight: insight({ fields: quantizeFields("2v2", { [zeroBoost.ref]: v }) }) });

  it("takes medians of game shares, with null for an empty side", () => {
    expect([median([1, 3]), median([]), median([3, 1, 2])]).toEqual([2, null, 2]);
    const rows = fundamentalBreakdown([withValue("a", 0, "L"), withValue("b", -0.6, "L")], "2v2");
    const row = rows.find((r) => r.id === "neverEmpty")!;
    // Lower is better for empty-tank time: 0 beats half the band, -0.6 three quarters.
    expect([row.all, row.losses, row.wins]).toEqual([62.5, 62.5, null]);
    expect(row.fields[0]).toMatchObject({ statId: "boost", fieldKey: "time_zero_boost", proMedian: 0 });
    expect(row.fields[0]!.values.all).toBeCloseTo(-0.3, 2);
    expect(rows.every((r) => r.id !== "usefulSpacing")).toBe(true);
  });
});
