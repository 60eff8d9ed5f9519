import { describe, expect, it } from "vitest";
import { toLibraryEntry } from "../stores/replays";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import type { PlayerGame, Teammate } from "../rating/history";
import { buildPlayerGamesView, currentStreak, summarisePlayerGames } from "./playerGames";

let serial = 0;
function game(fields: Partial<PlayerGame> = {}): PlayerGame {
  serial += 1;
  return {
    path: `/r/${serial}.replay`, id: `id-${serial}`, date: null, time: null, result: null, mode: "2v2", teamSize: 2, map: null,
    seconds: 300, goals: 0, assists: 0, saves: 0, shots: 0, score: 0, mvp: false, ownScore: null, opponentScore: null, teammates: [],
    ...fields,
  };
}

const dated = (day: number, fields: Partial<PlayerGame> = {}) =>
  game({ date: `2024-03-${String(day).padStart(2, "0")} 20-00-00`, time: new Date(2024, 2, day, 20).getTime(), ...fields });

const mate = (key: string, fields: Partial<Teammate> = {}): Teammate => ({ key, name: key.toUpperCase(), goals: 0, assists: 0, saves: 0, shots: 0, mvp: false, ...fields });

const results = (text: string) => [...text].map((c) => game({ result: c === "W" ? "W" : c === "L" ? "L" : null }));

describe("summarisePlayerGames", () => {
  it("sums the record and scoreboard and counts undecided games apart", () => {
    const stats = summarisePlayerGames(
      [
        game({ result: "W", goals: 2, assists: 1, saves: 3, shots: 4, score: 500, mvp: true, seconds: 310 }),
        game({ result: "L", goals: 1, shots: 2, score: 200, seconds: 290 }),
        game({ result: null, saves: 1, score: 100, seconds: 0 }),
      ],
      7,
    );
    expect(stats).toMatchObject({
      parsed: 7, games: 3, totalSeconds: 600, wins: 1, losses: 1, undecided: 1, winRate: 0.5,
      goals: 3, assists: 1, saves: 4, shots: 6, score: 800, mvps: 1,
    });
  });

  it("gives no win rate, no dates, no maps and zero team sizes without games", () => {
    const stats = summarisePlayerGames([], 4);
    expect(stats.winRate).toBeNull();
    expect([stats.firstDate, stats.lastDate]).toEqual([null, null]);
    expect(stats.maps).toEqual([]);
    expect(stats.teamSizes).toEqual([{ value: 1, count: 0 }, { value: 2, count: 0 }, { value: 3, count: 0 }]);
    expect(stats.topTeammates).toEqual([]);
  });

  it("takes the first and last dates only from games that have a time", () => {
    const stats = summarisePlayerGames([game({ date: "garbled" }), dated(2), dated(5), game({ date: "2024-03-09 bad" })], 4);
    expect([stats.firstDate, stats.lastDate]).toEqual(["2024-03-02 20-00-00", "2024-03-05 20-00-00"]);
  });

  it.each([
    ["counts first, ties in the order 1, 2, 3", [3, 1], [[1, 1], [3, 1], [2, 0]]],
    ["a 4v4 adds its own row after the sizes met", [4, 2, 2], [[2, 2], [4, 1], [1, 0], [3, 0]]],
    ["several unusual sizes keep the order they were met", [5, 4], [[5, 1], [4, 1], [1, 0], [2, 0], [3, 0]]],
  ])("orders team sizes: %s", (_name, sizes, expected) => {
    const stats = summarisePlayerGames(sizes.map((teamSize) => game({ teamSize })), sizes.length);
    expect(stats.teamSizes.map(({ value, count }) => [value, count])).toEqual(expected);
  });

  it("counts maps over the games that have one, ties by first met", () => {
    const maps = ["Mannfield", null, "Urban Central", "Urban Central", "Mannfield", "Wasteland"];
    const stats = summarisePlayerGames(maps.map((map) => game({ map })), maps.length);
    expect(stats.maps).toEqual([{ value: "Mannfield", count: 2 }, { value: "Urban Central", count: 2 }, { value: "Wasteland", count: 1 }]);
  });

  it("keeps the three teammates with most games, ties in first-met order", () => {
    const stats = summarisePlayerGames(
      [
        game({ teammates: [mate("b"), mate("a")] }),
        game({ teammates: [mate("c")] }),
        game({ teammates: [mate("d"), mate("c")] }),
        game({ teammates: [mate("a")] }),
      ],
      4,
    );
    // a and c have two games each (a met first), then b and d one each (b first).
    expect(stats.topTeammates.map((t) => [t.key, t.games])).toEqual([["a", 2], ["c", 2], ["b", 1]]);
  });

  it("sums a teammate's own values over the games together, with the record by the game's result", () => {
    const stats = summarisePlayerGames(
      [
        dated(1, { result: "W", teammates: [mate("a", { goals: 2, saves: 1, mvp: true })] }),
        dated(2, { result: "L", teammates: [mate("a", { goals: 1, shots: 3 })] }),
        game({ result: null, teammates: [mate("a", { assists: 4 })] }),
      ],
      3,
    );
    expect(stats.topTeammates[0]).toEqual({
      key: "a", name: "A", games: 3, wins: 1, losses: 1, winRate: 0.5, goals: 3, assists: 4, saves: 1, shots: 3, mvps: 1,
      lastDate: "2024-03-02 20-00-00",
    });
  });

  it("leaves a teammate's last date empty when no game together is dated", () => {
    const stats = summarisePlayerGames([game({ result: "L", teammates: [mate("a")] })], 1);
    expect(stats.topTeammates[0]).toMatchObject({ lastDate: null, winRate: 0, name: "A" });
  });
});

describe("currentStreak", () => {
  it.each([
    ["no games", "", null],
    ["a newest game without a result", "WWW-", null],
    ["a win streak after a loss", "LWWW", { result: "W", length: 3 }],
    ["a loss streak ended by nothing older", "LL", { result: "L", length: 2 }],
    ["an undecided game breaks the run", "W-LL", { result: "L", length: 2 }],
    ["longer than the form window", "L" + "W".repeat(23), { result: "W", length: 23 }],
  ])("%s", (_name, text, expected) => {
    expect(currentStreak(results(text))).toEqual(expected);
  });
});

describe("buildPlayerGamesView", () => {
  const me = summaryPlayerFixture({ name: "Me", team: 0, platform: "OnlinePlatform_Steam", online_id: "7", score: 300, goals: 1 });
  const them = summaryPlayerFixture({ name: "Them", team: 1, platform: "OnlinePlatform_Steam", online_id: "9", score: 200 });
  const replays = [
    entryFixture("/r/a.replay", { id: "a", date: "2024-03-01 20-00-00", team0_score: 2, team1_score: 1, winning_team: 0, players: [me, them] }),
    entryFixture("/r/b.replay", { id: "b", date: "2024-05-01 20-00-00", team0_score: 0, team1_score: 1, winning_team: 1, players: [me, them] }),
    entryFixture("/r/c.replay", { id: "c", date: "2024-05-02 20-00-00", players: [them] }),
    entryFixture("/r/broken.replay", null),
  ].map(toLibraryEntry);
  const ratings = { a: { "Steam:7": { rating: 1.1, lowConfidence: false } }, b: { "Steam:7": { rating: 0.9, lowConfidence: true } } };

  it("holds nothing but the empty key without a selected player", () => {
    const view = buildPlayerGamesView({ replays, userKey: null, ratings, ratingFromDate: null, ratingUntilDate: null });
    expect(view).toEqual({ userKey: null, games: null, stats: null, rated: null });
    expect("session" in view).toBe(false);
  });

  it("counts every readable replay as parsed, only the player's as games, and rates inside the period", () => {
    const view = buildPlayerGamesView({ replays, userKey: "Steam:7", ratings, ratingFromDate: "2024-04-01", ratingUntilDate: null });
    expect(view.stats).toMatchObject({ parsed: 3, games: 2, wins: 1, losses: 1 });
    expect(view.games?.map((g) => g.id)).toEqual(["a", "b"]);
    expect(view.rated?.map((g) => [g.id, g.rating, g.lowConfidence])).toEqual([["b", 0.9, true]]);
    expect(view.session?.games.map((g) => g.id)).toEqual(["b"]);
  });

  it("takes the winner from the score when the header names none, as real replay headers do", () => {
    const listed = [
      entryFixture("/r/w.replay", { id: "w", date: "2024-03-01 20-00-00", team0_score: 3, team1_score: 1, players: [me, them] }),
      entryFixture("/r/l.replay", { id: "l", date: "2024-03-02 20-00-00", team0_score: 0, team1_score: 2, players: [me, them] }),
      entryFixture("/r/t.replay", { id: "t", date: "2024-03-03 20-00-00", team0_score: 1, team1_score: 1, players: [me, them] }),
      // A header's own winner stands even against the score.
      entryFixture("/r/h.replay", { id: "h", date: "2024-03-04 20-00-00", team0_score: 3, team1_score: 1, winning_team: 1, players: [me, them] }),
    ].map(toLibraryEntry);
    const view = buildPlayerGamesView({ replays: listed, userKey: "Steam:7", ratings: {}, ratingFromDate: null, ratingUntilDate: null });
    expect(view.games?.map((g) => [g.id, g.result, g.mvp])).toEqual([["w", "W", true], ["l", "L", false], ["t", null, false], ["h", "L", false]]);
    expect(view.stats).toMatchObject({ wins: 1, losses: 2, undecided: 1, mvps: 1 });
  });

  it("counts a game's recorded length as its play time when the header has no seconds played", () => {
    const listed = [
      entryFixture("/r/1.replay", { id: "1", num_frames: 9000, record_fps: 30, players: [me, them] }),
      entryFixture("/r/2.replay", { id: "2", num_frames: 9000, record_fps: 30, total_seconds_played: 280, players: [me, them] }),
      entryFixture("/r/3.replay", { id: "3", num_frames: 9000, record_fps: 0, players: [me, them] }),
      entryFixture("/r/4.replay", { id: "4", num_frames: null, record_fps: 30, players: [me, them] }),
    ].map(toLibraryEntry);
    const view = buildPlayerGamesView({ replays: listed, userKey: "Steam:7", ratings: {}, ratingFromDate: null, ratingUntilDate: null });
    expect(view.games?.map((g) => g.seconds)).toEqual([300, 280, 0, 0]);
    expect(view.stats?.totalSeconds).toBe(580);
  });
});
