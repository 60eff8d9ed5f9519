import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../rating/generated/bands", async () => (await import("../rating/testing/synthetic")).bandsModule);
vi.mock("../rating/generated/correlations", async () => (await import("../rating/testing/synthetic")).correlationsModule);
vi.mock("../rating/generated/calibration", async () => (await import("../rating/testing/synthetic")).calibrationModule);
vi.mock("../rating/generated/dataset", async () => (await import("../rating/testing/synthetic")).datasetModule);
vi.mock("../dashboard/outliers", () => ({ findOutliers: vi.fn() }));

import { findOutliers } from "../dashboard/outliers";
import type { Mode } from "../lib/format";
import type { MetricsPayload, ReplaySummaryPlayer } from "../lib/types";
import { ratePlayers } from "../rating/judgements";
import { makePayload, type TestPlayer } from "../rating/testing/payloads";
import { summaryFixture, summaryPlayerFixture } from "../test/fixtures";
import { buildReplayInsights } from "./buildReplayInsights";

const strong = { core: { goals: 2, shots: 3, saves: 1 }, touch: { hard_hit_count: 2, control_touch_count: 1 }, boost: { amount_collected: 1, time_zero_boost: 0.1, tracked_time: 1 } };
const weak = { core: { goals: 0, shots: 0, saves: 0 }, touch: { hard_hit_count: 0, control_touch_count: 0 }, boost: { amount_collected: 0, time_zero_boost: 0.5, tracked_time: 1 } };
const teamStats = { core: [{ shots: 3, saves: 1 }, { shots: 1, saves: 0 }], ballHalf: [{ defensive_half_time: 1, tracked_time: 2 }, { defensive_half_time: 0, tracked_time: 2 }] } as const;

function game(players: TestPlayer[], scores: [number, number]) {
  const payload = makePayload(players, teamStats as never) as unknown as MetricsPayload;
  const summary = summaryFixture({
    id: "g",
    team0_score: scores[0],
    team1_score: scores[1],
    players: players.map((p): ReplaySummaryPlayer => summaryPlayerFixture({ name: p.name, team: p.team, score: 100, platform: "OnlinePlatform_Steam", online_id: p.id })),
  });
  const mode: Mode = players.length === 2 ? "1v1" : players.length === 4 ? "2v2" : "3v3";
  return { payload, summary, mode, ratings: ratePlayers(payload, summary.players, mode) };
}

const duel = game([{ id: "1", name: "Ann", team: 0, stats: strong }, { id: "2", name: "Bob", team: 1, stats: weak }], [3, 1]);
const doubles = game(
  [
    { id: "1", name: "Ann", team: 0, stats: strong }, { id: "3", name: "Cy", team: 0, stats: weak },
    { id: "2", name: "Bob", team: 1, stats: weak }, { id: "4", name: "Di", team: 1, stats: weak },
  ],
  [2, 2],
);

beforeEach(() => {
  vi.mocked(findOutliers).mockImplementation((_m, _s, _mode, viewer, kind) =>
    viewer === null ? [] : Array.from({ length: kind === "flaws" ? 1 : 2 }, (_, i) => ({ key: `${kind}${i}`, statId: "core", fieldKey: "goals", widgetId: null })),
  );
});

describe("replay insights", () => {
  it("is nothing while payload, ratings or mode are missing", () => {
    expect(buildReplayInsights(null, duel.ratings, duel.summary, "1v1", "player", "Steam:1")).toBeNull();
    expect(buildReplayInsights(duel.payload, null, duel.summary, "1v1", "player", "Steam:1")).toBeNull();
    expect(buildReplayInsights(duel.payload, duel.ratings, duel.summary, null, "player", "Steam:1")).toBeNull();
  });

  it("names the single opponent of a 1v1 and the opponents of a 2v2", () => {
    const one = buildReplayInsights(duel.payload, duel.ratings, duel.summary, duel.mode, "player", "Steam:1")!;
    expect(one.deciding?.mine).toEqual({ name: "You", team: 0 });
    expect(one.deciding?.theirs).toEqual({ name: "Bob", team: 1 });
    expect(one.deciding?.pick?.won).toBe(true);
    const two = buildReplayInsights(doubles.payload, doubles.ratings, doubles.summary, doubles.mode, "player", "Steam:1")!;
    expect(two.deciding?.theirs).toEqual({ name: "Opponents", team: 1 });
    expect(one.subject).toEqual({ kind: "player", playerKey: "Steam:1" });
    expect(one.subjectLabel).toBe("You");
  });

  it("counts the viewer's outliers, and none for a viewer who did not play", () => {
    const mine = buildReplayInsights(duel.payload, duel.ratings, duel.summary, duel.mode, "player", "Steam:1")!;
    expect([mine.flawCount, mine.strengthCount, mine.viewerTeam]).toEqual([1, 2, 0]);
    const stranger = buildReplayInsights(duel.payload, duel.ratings, duel.summary, duel.mode, "player", "Steam:99")!;
    expect([stranger.flawCount, stranger.strengthCount, stranger.viewerTeam]).toEqual([0, 0, null]);
    expect([stranger.subject, stranger.deciding, stranger.leak, stranger.strength]).toEqual([null, null, null, null]);
    expect(stranger.top?.name).toBe("Ann");
  });

  it("speaks for the viewer's team in a draw, with the result unknown", () => {
    const record = buildReplayInsights(doubles.payload, doubles.ratings, doubles.summary, doubles.mode, "team", "Steam:2")!;
    expect(record.subject).toEqual({ kind: "team", team: 1 });
    expect(record.subjectLabel).toBe("Your team");
    expect(record.deciding?.mine).toEqual({ name: "Orange", team: 1 });
    expect(record.deciding?.theirs).toEqual({ name: "Blue", team: 0 });
    expect(record.deciding?.pick?.won ?? null).toBeNull();
  });

  it("speaks for the winners without a viewer, and for no one in a draw without one", () => {
    const won = buildReplayInsights(duel.payload, duel.ratings, duel.summary, duel.mode, "team", null)!;
    expect([won.subject, won.subjectLabel]).toEqual([{ kind: "team", team: 0 }, "Blue team"]);
    const drawn = buildReplayInsights(doubles.payload, doubles.ratings, doubles.summary, doubles.mode, "team", null)!;
    expect([drawn.subject, drawn.subjectLabel, drawn.deciding, drawn.leak, drawn.strength]).toEqual([null, "", null, null, null]);
  });
});
