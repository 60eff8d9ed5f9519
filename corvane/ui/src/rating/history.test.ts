import { describe, expect, it } from "vitest";
import { buildPlayerGames, findLastSession, isMvp, type LibraryEntryLike } from "./history";
import type { ReplaySummary, ReplaySummaryPlayer } from "./payload";

const player = (name: string, team: number | null, score: number | null, goals = 0): ReplaySummaryPlayer =>
  ({ name, team, score, goals, assists: 0, saves: 0, shots: 0, platform: null, online_id: null, epic_account_id: null });
const summary = (id: string, players: ReplaySummaryPlayer[], extra: Partial<ReplaySummary> = {}): ReplaySummary =>
  ({ id, team0_score: 2, team1_score: 1, winning_team: 0, date: "2025-01-01 10-00-00", total_seconds_played: 300, map_name: "Stadium_P", players, ...extra });
const entry = (s: ReplaySummary, time: number | null): LibraryEntryLike =>
  ({ path: `/r/${s.id}.replay`, meta: s, time, playerKeys: s.players.map((p) => (p.name ? `name:${p.name}` : null)), mode: "2v2", teamSize: 2 });

describe("MVP", () => {
  const players = [player("a", 0, 300), player("b", 0, 200), player("c", 1, 300), player("d", 1, null)];
  it("goes to the winning team's top scorer only", () => {
    const s = summary("x", players);
    expect(players.map((p) => isMvp(s, p))).toEqual([true, false, false, false]);
  });
  it.each([
    ["the scoreline decides when the header names no winner", { winning_team: null }, [true, false, false, false]],
    ["the header's winner comes first", { winning_team: 1 }, [false, false, true, false]],
    ["a tie without a forfeit has no winner", { winning_team: null, team1_score: 2 }, [false, false, false, false]],
    ["a tied forfeit goes to team 0 when the game has a length", { winning_team: null, team1_score: 2, forfeit: true }, [true, false, false, false]],
    ["a tied forfeit without a length has no winner", { winning_team: null, team1_score: 2, forfeit: true, total_seconds_played: null }, [false, false, false, false]],
  ] as const)("%s", (_name, extra, expected) => {
    const s = summary("x", players, extra);
    expect(players.map((p) => isMvp(s, p))).toEqual(expected);
  });
});

describe("player games", () => {
  const s1 = summary("one", [player("me", 1, 100, 2), player("mate", 1, 50), player("foe", 0, 300)]);
  const s2 = summary("two", [player("me", 0, 100)], { date: null, map_name: null });
  const s3 = summary("three", [player("other", 0, 1)]);

  it("builds the user's games, undated first, with result, scores and teammates", () => {
    const games = buildPlayerGames([entry(s1, 5000), entry(s3, 10), entry(s2, null), { ...entry(s1, 1), meta: null }], "name:me");
    expect(games.map((g) => g.id)).toEqual(["two", "one"]);
    const one = games[1]!;
    expect([one.result, one.ownScore, one.opponentScore, one.map, one.goals, one.mvp]).toEqual(["L", 1, 2, "DFH Stadium", 2, false]);
    expect(one.teammates.map((t) => t.key)).toEqual(["name:mate"]);
    expect([games[0]!.result, games[0]!.map]).toEqual(["W", null]);
  });

  it.each([
    [45 * 60_000, 2],
    [45 * 60_000 + 1000, 1],
  ])("a gap of %s ms makes a session of %s games", (gap, count) => {
    const t0 = Date.UTC(2025, 0, 1);
    const games = buildPlayerGames([entry(s1, t0), entry({ ...s1, id: "later" }, t0 + gap)], "name:me");
    expect(findLastSession(games)?.games.length).toBe(count);
  });

  it("never lets an undated game start or join a session", () => {
    const games = buildPlayerGames([entry(s2, null), entry({ ...s1, date: null }, 1000)], "name:me");
    expect(findLastSession(games)).toBeNull();
    const session = findLastSession(buildPlayerGames([entry(s1, 1000), entry({ ...s1, id: "nodate", date: null }, 2000)], "name:me"))!;
    expect([session.games.map((g) => g.id), session.losses, session.goals, session.seconds]).toEqual([["one"], 1, 2, 300]);
  });
});
