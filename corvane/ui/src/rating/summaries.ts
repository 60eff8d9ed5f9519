// Summaries of the rating index over a player's games: per-mode averages and
// counts, the rated games of the rating period, form and trend, standout
// games, the last session against the usual, the insight-card summary and
// the fundamental breakdown against the reference players.

import { RATING_CATEGORY_DEFINITIONS, fundamentalPolarity, type CategoryId } from "./engine";
import type { LibraryEntryLike, PlayerGame, PlayerSession } from "./history";
import { findField } from "./catalogue";
import { applicableFundamentals, fundamentalRefs } from "./fundamentals";
import { judgedPercentile } from "./judgements";
import type { Mode, PlayerKey } from "./payload";
import { MODES } from "./payload";
import { ratingPeriodTest } from "./period";
import { fieldDecoder, fieldSlot, slotRef, type PlayerRatingRecord, type RatingIndex } from "./ratingIndex";
import { referenceBand, type ImpactTier } from "./reference";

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

const mean = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;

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

export function defaultRatingMode(games: readonly RatedGame[]): Mode {
  let pick: Mode = "1v1";
  let most = 0;
  for (const m of MODES) {
    const n = games.filter((g) => g.mode === m).length;
    if (n > most) [pick, most] = [m, n];
  }
  return pick;
}

export function sessionRatingComparison(session: PlayerSession, games: readonly RatedGame[]) {
  const ids = new Set(session.games.map((g) => g.id));
  return MODES.flatMap((mode) => {
    const all = games.filter((g) => g.mode === mode);
    const inSession = all.filter((g) => ids.has(g.id));
    return inSession.length > 0 ? [{ mode, sessionAverage: mean(inSession.map((g) => g.rating)), usual: mean(all.map((g) => g.rating)) }] : [];
  });
}

// --- insight-card summary ---------------------------------------------------------

export interface FrequencyPick {
  id: string;
  count: number;
  of: number;
  game: RatedGame;
}

export function frequencyPick(
  games: readonly RatedGame[], key: (g: RatedGame) => string | null | undefined, score: (g: RatedGame) => number, of: number,
): FrequencyPick | null {
  const groups = new Map<string, RatedGame[]>();
  for (const g of games) {
    const k = key(g);
    if (k === null || k === undefined) continue;
    (groups.get(k) ?? groups.set(k, []).get(k)!).push(g);
  }
  let pick: [string, RatedGame[]] | undefined;
  for (const entry of groups) if (!pick || entry[1].length > pick[1].length) pick = entry;
  if (!pick) return null;
  let game = pick[1][0]!;
  for (const g of pick[1]) if (score(g) > score(game)) game = g;
  return { id: pick[0], count: pick[1].length, of, game };
}

export interface RatingSummary {
  games: number;
  playmaker: { count: number; average: number; bestCategory: { id: CategoryId; average: number } | null; best: RatedGame | null };
  strength: FrequencyPick | null;
  lostIn: FrequencyPick | null;
  wonIn: FrequencyPick | null;
  flaw: (FrequencyPick & { ref: string; impact: ImpactTier | null }) | null;
}

const CATEGORY_ORDER = RATING_CATEGORY_DEFINITIONS.map((c) => c.id);

export function ratingSummary(modeGames: readonly RatedGame[]): RatingSummary | null {
  const games = modeGames.filter((g) => g.insight);
  if (games.length === 0) return null;
  const n = games.length;
  const playmakers = games.filter((g) => g.insight!.playmaker);
  // Ties between categories go by the fixed category order, not by the order
  // of the stored object's keys (which the store's serializer may sort).
  let bestCategory: { id: CategoryId; average: number } | null = null;
  for (const id of CATEGORY_ORDER) {
    const values = games.map((g) => g.insight!.categories[id]).filter((v): v is number => typeof v === "number");
    if (values.length === 0) continue;
    const average = mean(values);
    if (!bestCategory || average > bestCategory.average) bestCategory = { id, average };
  }
  let best: RatedGame | null = null;
  for (const g of playmakers) if (!best || g.rating > best.rating) best = g;
  const margin = (g: RatedGame) => (g.ownScore ?? 0) - (g.opponentScore ?? 0);
  const lost = games.filter((g) => g.insight!.deciding?.won === false);
  const won = games.filter((g) => g.insight!.deciding?.won === true);
  const flawed = games.filter((g) => g.insight!.flaw && g.insight!.flaw.severity !== "none");
  const flawPrinciple = frequencyPick(flawed, (g) => g.insight!.flaw!.principleId, (g) => -g.rating, n);
  let flaw: RatingSummary["flaw"] = null;
  if (flawPrinciple) {
    const same = flawed.filter((g) => g.insight!.flaw!.principleId === flawPrinciple.id);
    const refPick = frequencyPick(same, (g) => (g.mode ? slotRef(g.mode, g.insight!.flaw!.slot) : undefined), (g) => -g.rating, same.length);
    if (refPick) flaw = { ...flawPrinciple, ref: refPick.id, impact: refPick.game.insight!.flaw!.impact ?? null };
  }
  return {
    games: n,
    playmaker: { count: playmakers.length, average: mean(games.map((g) => g.rating)), bestCategory, best },
    strength: frequencyPick(games, (g) => g.insight!.strength, (g) => g.rating, n),
    lostIn: frequencyPick(lost, (g) => g.insight!.deciding!.categoryId, (g) => -(margin(g) * 10) - g.rating, lost.length),
    wonIn: frequencyPick(won, (g) => g.insight!.deciding!.categoryId, (g) => margin(g) * 10 + g.rating, won.length),
    flaw,
  };
}

// --- fundamental breakdown -----------------------------------------------------------

export interface BreakdownShares {
  all: number | null;
  wins: number | null;
  losses: number | null;
}
export interface BreakdownField extends BreakdownShares {
  statId: string;
  fieldKey: string;
  values: BreakdownShares;
  proMedian: number;
}
export interface BreakdownRow extends BreakdownShares {
  id: string;
  fields: BreakdownField[];
}

export function median(values: readonly number[]): number | null {
  if (values.length === 0) return null;
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 === 1 ? s[mid]! : (s[mid - 1]! + s[mid]!) / 2;
}

const byAllDescending = <T extends { all: number | null }>(rows: T[]): T[] =>
  rows.map((r, i) => ({ r, i })).sort((a, b) => (b.r.all ?? -Infinity) - (a.r.all ?? -Infinity) || a.i - b.i).map((x) => x.r);

export function fundamentalBreakdown(games: readonly RatedGame[], mode: Mode): BreakdownRow[] {
  const modeGames = games.filter((g) => g.mode === mode && g.insight);
  const rows: BreakdownRow[] = [];
  for (const f of applicableFundamentals(mode)) {
    const judged = fundamentalRefs(f, "player").flatMap(({ statId, fieldKey }) => {
      const field = findField("player", statId, fieldKey).field;
      const band = referenceBand(mode, "player", statId, fieldKey);
      const decode = fieldDecoder(mode, statId, fieldKey);
      if (!field || !band || !decode || fieldSlot(mode, statId, fieldKey) === undefined) return [];
      const polarity = fundamentalPolarity("player", statId, fieldKey, field.agency, mode);
      return polarity === "neutral" ? [] : [{ statId, fieldKey, band, decode, polarity }];
    });
    const shares: Array<{ share: number; result: "W" | "L" | null }> = [];
    const decoded = judged.map(() => [] as Array<{ value: number; result: "W" | "L" | null }>);
    for (const g of modeGames) {
      const pcts: number[] = [];
      judged.forEach((j, k) => {
        const value = j.decode(g.insight!.fields);
        if (value === null) return;
        decoded[k]!.push({ value, result: g.result });
        pcts.push(judgedPercentile({ value, band: j.band, polarity: j.polarity }));
      });
      if (pcts.length > 0) shares.push({ share: mean(pcts), result: g.result });
    }
    if (shares.length === 0) continue;
    const split = <T extends { result: "W" | "L" | null }>(xs: T[], pick: (x: T) => number): BreakdownShares => ({
      all: median(xs.map(pick)), wins: median(xs.filter((x) => x.result === "W").map(pick)), losses: median(xs.filter((x) => x.result === "L").map(pick)),
    });
    const fields = judged.flatMap((j, k) => {
      const vals = decoded[k]!;
      if (vals.length === 0) return [];
      const values = split(vals, (x) => x.value);
      const pct = (v: number | null) => (v === null ? null : judgedPercentile({ value: v, band: j.band, polarity: j.polarity }));
      return [{ statId: j.statId, fieldKey: j.fieldKey, all: pct(values.all), wins: pct(values.wins), losses: pct(values.losses), values, proMedian: j.band.median }];
    });
    rows.push({ id: f.id, ...split(shares, (x) => x.share), fields: byAllDescending(fields) });
  }
  return byAllDescending(rows);
}
