import { useMemo } from "react";
import { replayLength, type LengthFields } from "../lib/format";
import { buildPlayerGames, findLastSession, type LibraryEntryLike, type PlayerGame, type PlayerSession } from "../rating/history";
import type { PlayerKey } from "../rating/payload";
import type { RatingIndex } from "../rating/ratingIndex";
import { useRatingIndex } from "../rating/ratingIndexInstance";
import { ratedGames, type RatedGame } from "../rating/summaries";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";

// The selected player's games summed up: counts, record, per-game sums,
// team sizes, maps and the teammates played with most.

export interface Counted<T> {
  value: T;
  count: number;
}

export interface TeammateStats {
  key: PlayerKey;
  name: string;
  games: number;
  wins: number;
  losses: number;
  winRate: number | null;
  goals: number;
  assists: number;
  saves: number;
  shots: number;
  mvps: number;
  lastDate: string | null;
}

export interface LibraryStats {
  parsed: number;
  games: number;
  totalSeconds: number;
  firstDate: string | null;
  lastDate: string | null;
  teamSizes: Array<Counted<number>>;
  maps: Array<Counted<string>>;
  wins: number;
  losses: number;
  undecided: number;
  winRate: number | null;
  goals: number;
  assists: number;
  saves: number;
  shots: number;
  score: number;
  mvps: number;
  topTeammates: TeammateStats[];
}

export function winRateOf(wins: number, losses: number): number | null {
  return wins + losses === 0 ? null : wins / (wins + losses);
}

// Count descending; ties keep the order in which the values were first met
// (the counter's insertion order).
function byCountDescending<T>(counter: Map<T, number>): Array<Counted<T>> {
  return [...counter].map(([value, count]) => ({ value, count })).sort((a, b) => b.count - a.count);
}

const dated = (game: PlayerGame) => game.time !== null && game.date !== null;

export function summarisePlayerGames(games: readonly PlayerGame[], parsed: number): LibraryStats {
  const teamSizes = new Map<number, number>([[1, 0], [2, 0], [3, 0]]);
  const maps = new Map<string, number>();
  const teammates = new Map<PlayerKey, TeammateStats>();
  const stats = {
    parsed, games: games.length, totalSeconds: 0, firstDate: null as string | null, lastDate: null as string | null,
    wins: 0, losses: 0, goals: 0, assists: 0, saves: 0, shots: 0, score: 0, mvps: 0,
  };
  for (const game of games) {
    stats.totalSeconds += game.seconds;
    if (dated(game)) {
      stats.firstDate ??= game.date;
      stats.lastDate = game.date;
    }
    if (game.teamSize !== null) teamSizes.set(game.teamSize, (teamSizes.get(game.teamSize) ?? 0) + 1);
    if (game.map !== null) maps.set(game.map, (maps.get(game.map) ?? 0) + 1);
    if (game.result === "W") stats.wins += 1;
    if (game.result === "L") stats.losses += 1;
    stats.goals += game.goals;
    stats.assists += game.assists;
    stats.saves += game.saves;
    stats.shots += game.shots;
    stats.score += game.score;
    if (game.mvp) stats.mvps += 1;
    for (const mate of game.teammates) {
      let entry = teammates.get(mate.key);
      if (!entry) {
        entry = { key: mate.key, name: mate.name, games: 0, wins: 0, losses: 0, winRate: null, goals: 0, assists: 0, saves: 0, shots: 0, mvps: 0, lastDate: null };
        teammates.set(mate.key, entry);
      }
      entry.games += 1;
      if (game.result === "W") entry.wins += 1;
      if (game.result === "L") entry.losses += 1;
      entry.goals += mate.goals;
      entry.assists += mate.assists;
      entry.saves += mate.saves;
      entry.shots += mate.shots;
      if (mate.mvp) entry.mvps += 1;
      if (dated(game)) entry.lastDate = game.date;
    }
  }
  for (const entry of teammates.values()) entry.winRate = winRateOf(entry.wins, entry.losses);
  const topTeammates = [...teammates.values()].sort((a, b) => b.games - a.games).slice(0, 3);
  return {
    ...stats,
    teamSizes: byCountDescending(teamSizes),
    maps: byCountDescending(maps),
    undecided: stats.games - stats.wins - stats.losses,
    winRate: winRateOf(stats.wins, stats.losses),
    topTeammates,
  };
}

// The result of the newest game and how many games in a row, newest first,
// share it; none when the newest game has no result.
export function currentStreak(games: readonly PlayerGame[]): { result: "W" | "L"; length: number } | null {
  const newest = games[games.length - 1];
  if (!newest || newest.result === null) return null;
  let length = 0;
  for (let i = games.length - 1; i >= 0 && games[i]!.result === newest.result; i -= 1) length += 1;
  return { result: newest.result, length };
}

export interface PlayerGamesView {
  userKey: PlayerKey | null;
  games: PlayerGame[] | null;
  stats: LibraryStats | null;
  session?: PlayerSession | null;
  rated: RatedGame[] | null;
}

export interface PlayerGamesInputs {
  replays: readonly (LibraryEntryLike & { winner?: 0 | 1 | null })[];
  userKey: PlayerKey | null;
  ratings: RatingIndex;
  ratingFromDate: string | null;
  ratingUntilDate: string | null;
}

// What the game history reads of a header, completed where the header is
// silent. Replay headers rarely name the winning team, and the history reads
// only that: a header without one takes the winner the replay list worked out
// from the score (and forfeit), which the replays page shows too, so results,
// records, streaks and MVPs agree with the list. Many headers lack the seconds
// played as well: the recorded length (frames over frame rate) stands in, so
// play time isn't counted as nothing.
export function withListedWinner<T extends LibraryEntryLike & { winner?: 0 | 1 | null }>(entry: T): T {
  const meta = entry.meta;
  if (!meta) return entry;
  const winner = meta.winning_team === 0 || meta.winning_team === 1 ? meta.winning_team : entry.winner === 0 || entry.winner === 1 ? entry.winner : null;
  const seconds = playedSeconds(meta);
  if (winner === meta.winning_team && seconds === meta.total_seconds_played) return entry;
  return { ...entry, meta: { ...meta, winning_team: winner, total_seconds_played: seconds } };
}

export function playedSeconds(meta: LengthFields): number | null {
  return replayLength(meta)?.seconds ?? null;
}

export function buildPlayerGamesView({ replays, userKey, ratings, ratingFromDate, ratingUntilDate }: PlayerGamesInputs): PlayerGamesView {
  if (userKey === null) return { userKey: null, games: null, stats: null, rated: null };
  const parsed = replays.filter((entry) => entry.meta).length;
  const games = buildPlayerGames(replays.map(withListedWinner), userKey);
  return {
    userKey,
    games,
    stats: summarisePlayerGames(games, parsed),
    session: findLastSession(games),
    rated: ratedGames(games, userKey, ratings, ratingFromDate, ratingUntilDate),
  };
}

// The view of the selected player's games, rebuilt when the replay list, the
// selected player, the rating index or the rating period changes.
export function usePlayerGamesView(): PlayerGamesView {
  const replays = useReplayStore((state) => state.replays);
  const userKey = useSettingsStore((state) => state.selectedUserKey);
  const ratingFromDate = useSettingsStore((state) => state.ratingFromDate);
  const ratingUntilDate = useSettingsStore((state) => state.ratingUntilDate);
  const ratings = useRatingIndex();
  return useMemo(
    () => buildPlayerGamesView({ replays, userKey, ratings, ratingFromDate, ratingUntilDate }),
    [replays, userKey, ratings, ratingFromDate, ratingUntilDate],
  );
}
