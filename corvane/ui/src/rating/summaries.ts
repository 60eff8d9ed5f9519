// Summaries of the rating index over a player's games: per-mode averages and
// counts, the rated games of the rating period, form and trend, standout
// games and the last session against the usual. They read the stored ratings
// alone (the summaries that decode stored fields against the reference
// tables are insightSummaries.ts).

import type { LibraryEntryLike, PlayerGame, PlayerSession } from "./history";
import type { Mode, PlayerKey } from "./payload";
import { MODES } from "./payload";
import { ratingPeriodTest } from "./period";
import type { PlayerRatingRecord, RatingIndex } from "./ratingIndex";

export interface ModeRatingSummary {
  average: number | null;
  min: number | null;
  max: number | null;
  games: number;
  computed: number;
  rated: number;
}

export interface RatingPeriod {
  ratingFromDate: string | null;
  ratingUntilDate: string | null;
}

export function modeRatingSummaries(
  replays: readonly LibraryEntryLike[], userKey: PlayerKey, ratings: RatingIndex, from: string | null, until: string | null,
): Record<Mode, ModeRatingSummary> {
  const inPeriod = ratingPeriodTest(from, until);
  const out = Object.fromEntries(MODES.map((m) => [m, { average: null, min: null, max: null, games: 0, computed: 0, rated: 0 }])) as Record<Mode, ModeRatingSummary>;
  const sums: Record<Mode, number> = { "1v1": 0, "2v2": 0, "3v3": 0 };
  for (const e of replays) {
    if (!e.meta || !e.mode || !e.playerKeys.includes(userKey) || !inPeriod(e.time)) continue;
    const s = out[e.mode];
    s.games++;
    const record = Object.hasOwn(ratings, e.meta.id) ? ratings[e.meta.id] : undefined;
    if (!record) continue;
    s.computed++;
    const mine = Object.hasOwn(record, userKey) ? record[userKey] : undefined;
    if (!mine || typeof mine.rating !== "number") continue;
    s.rated++;
    sums[e.mode] += mine.rating;
    s.min = s.min === null ? mine.rating : Math.min(s.min, mine.rating);
    s.max = s.max === null ? mine.rating : Math.max(s.max, mine.rating);
  }
  for (const m of MODES) out[m].average = out[m].rated > 0 ? sums[m] / out[m].rated : null;
  return out;
}

export function ratingCoverage(replays: readonly LibraryEntryLike[], userKey: PlayerKey | null, ratings: RatingIndex, period: RatingPeriod) {
  if (!userKey) return { modeRatings: null, hasUncomputed: false };
  const modeRatings = modeRatingSummaries(replays, userKey, ratings, period.ratingFromDate, period.ratingUntilDate);
  return { modeRatings, hasUncomputed: MODES.some((m) => modeRatings[m].computed < modeRatings[m].games) };
}

export function averageExcludingReplay(
  replays: readonly LibraryEntryLike[], userKey: PlayerKey, ratings: RatingIndex, from: string | null, until: string | null, replayId: string, mode: Mode,
): { average: number; rated: number } | null {
  const s = modeRatingSummaries(replays.filter((e) => e.meta?.id !== replayId), userKey, ratings, from, until)[mode];
  return s.average === null ? null : { average: s.average, rated: s.rated };
}

export type RatedGame = PlayerGame & Pick<PlayerRatingRecord, "rating" | "lowConfidence" | "insight">;

export function ratedGames(games: readonly PlayerGame[], userKey: PlayerKey, ratings: RatingIndex, from: string | null, until: string | null): RatedGame[] {
  const inPeriod = ratingPeriodTest(from, until);
  return games.flatMap((g) => {
    if (!inPeriod(g.time)) return [];
    const record = Object.hasOwn(ratings, g.id) ? ratings[g.id] : undefined;
    const mine = record && Object.hasOwn(record, userKey) ? record[userKey] : undefined;
    if (!mine || typeof mine.rating !== "number") return [];
    return [{ ...g, rating: mine.rating, lowConfidence: mine.lowConfidence, ...(mine.insight ? { insight: mine.insight } : {}) }];
  });
}

export const mean = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;

export function recentForm(games: readonly RatedGame[]): { average: number } | null {
  return games.length <= 10 ? null : { average: mean(games.slice(-10).map((g) => g.rating)) };
}

export function rollingAverage(ratings: readonly number[]): number[] {
  return ratings.map((_, i) => mean(ratings.slice(Math.max(0, i - 9), i + 1)));
}

export function standoutGames(games: readonly RatedGame[]): { latest?: RatedGame; best?: RatedGame; worst?: RatedGame } {
  if (games.length === 0) return {};
  let best = games[0]!;
  let worst = games[0]!;
  for (const g of games) {
    if (g.rating > best.rating) best = g;
    if (g.rating <= worst.rating) worst = g;
  }
  return { latest: games[games.length - 1]!, best, ...(games.length >= 2 ? { worst } : {}) };
}

// The mode with the most rated games; before any game is rated, the mode the
// player has most games of (so a player of Standard alone doesn't open on
// Duel); "1v1" when neither decides. Ties go to the earlier mode.
export function defaultRatingMode(games: readonly RatedGame[], played?: Partial<Record<Mode, Pick<ModeRatingSummary, "games">>> | null): Mode {
  const most = (count: (m: Mode) => number): Mode | null => {
    let pick: Mode | null = null;
    let top = 0;
    for (const m of MODES) {
      const n = count(m);
      if (n > top) [pick, top] = [m, n];
    }
    return pick;
  };
  return most((m) => games.filter((g) => g.mode === m).length) ?? most((m) => played?.[m]?.games ?? 0) ?? "1v1";
}

export function sessionRatingComparison(session: PlayerSession, games: readonly RatedGame[]) {
  const ids = new Set(session.games.map((g) => g.id));
  return MODES.flatMap((mode) => {
    const all = games.filter((g) => g.mode === mode);
    const inSession = all.filter((g) => ids.has(g.id));
    return inSession.length > 0 ? [{ mode, sessionAverage: mean(inSession.map((g) => g.rating)), usual: mean(all.map((g) => g.rating)) }] : [];
  });
}
