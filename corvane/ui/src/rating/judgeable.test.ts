import { describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/correlations", async () => (await import("./testing/synthetic")).correlationsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);

import { rateSubject } from "./engine";
import { replayUnjudged, subjectUnjudged, unjudgedText } from "./judgeable";
import { ratePlayers, scoreFundamentals } from "./judgements";
import { buildReplayRecord } from "./ratingRecords";
import { makePayload, type TestPlayer } from "./testing/payloads";
import type { ReplaySummaryPlayer } from "./payload";

// Goals and saves for everyone: enough to rate the impact category.
const played = (id: string, team: number, tracked?: number): TestPlayer => ({
  id, name: id, team, stats: { core: { goals: 1, shots: 2, saves: 1 }, ...(tracked === undefined ? {} : { positioning: { tracked_time: tracked } }) },
});
const header = (players: readonly TestPlayer[]): ReplaySummaryPlayer[] =>
  players.map((p) => ({ name: p.name, team: p.team, score: 100, platform: "OnlinePlatform_Steam", online_id: p.id, epic_account_id: null }));

describe("what can be judged", () => {
  it.each([
    ["a whole match", [played("a", 0, 300), played("b", 1, 300)], 300, null],
    ["exactly a minute", [played("a", 0), played("b", 1)], 60, null],
    ["an 11-second clip", [played("a", 0), played("b", 1)], 11, "short"],
    ["no play at all", [played("a", 0), played("b", 1)], 0, "short"],
    ["one side only", [played("a", 0), played("c", 0)], 300, "oneSided"],
  ] as const)("%s", (_name, players, seconds, reason) => {
    expect(replayUnjudged(makePayload([...players], {}, seconds))?.reason ?? null).toBe(reason);
  });

  it.each([
    ["present throughout", 300, null],
    ["exactly half the match", 150, null],
    ["left after 36 s", 36, "partial"],
  ] as const)("a player %s", (_name, tracked, reason) => {
    const payload = makePayload([played("a", 0, tracked), played("b", 1, 300)], {}, 300);
    expect(subjectUnjudged(payload, { kind: "player", playerKey: "Steam:a" })?.reason ?? null).toBe(reason);
    // A team is judged by the replay alone.
    expect(subjectUnjudged(payload, { kind: "team", team: 0 })).toBeNull();
  });

  it("says why, in the interface's words", () => {
    expect(unjudgedText({ reason: "short", seconds: 11.4 })).toBe("Too short to rate: 0:11 of play, and a rating needs at least 1:00.");
    expect(unjudgedText({ reason: "partial", seconds: 36, of: 303 })).toBe("Not rated: played 0:36 of 5:03, under half the match.");
  });
});

describe("what isn't judged gets no rating anywhere", () => {
  it("leaves a clip unrated: no ratings, no fundamentals, an empty index record", () => {
    const players = [played("a", 0), played("b", 1)];
    const clip = makePayload(players, {}, 11);
    expect(rateSubject(clip, "1v1", { kind: "player", playerKey: "Steam:a" })).toBeNull();
    expect(rateSubject(clip, "1v1", { kind: "team", team: 0 })).toBeNull();
    expect(scoreFundamentals(clip, "1v1", { kind: "player", playerKey: "Steam:a" })).toEqual([]);
    expect(ratePlayers(clip, header(players), "1v1").size).toBe(0);
    expect(buildReplayRecord(clip, { id: "clip", team0_score: 0, team1_score: 0, winning_team: null, players: header(players) })).toEqual({});
  });

  it("rates the players who stayed and leaves out the one who left early", () => {
    const players = [played("a", 0, 300), played("left", 0, 36), played("b", 1, 300), played("c", 1, 290)];
    const payload = makePayload(players, {}, 300);
    const rated = ratePlayers(payload, header(players), "2v2");
    expect([...rated.keys()]).toEqual(["Steam:a", "Steam:b", "Steam:c"]);
  });
});
