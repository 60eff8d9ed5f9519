// Summaries of the stored insights over a player's games: the insight-card
// summary and the fundamental breakdown against the reference players. They
// decode the quantised fields of the records, so they read the reference
// tables and come with the rating page.

import { RATING_CATEGORY_DEFINITIONS, fundamentalPolarity, type CategoryId } from "./engine";
import { findField } from "./catalogue";
import { applicableFundamentals, fundamentalRefs } from "./fundamentals";
import { judgedPercentile } from "./judgements";
import type { Mode } from "./payload";
import { fieldDecoder, fieldSlot, slotRef } from "./ratingRecords";
import { referenceBand, type ImpactTier } from "./reference";
import { mean, type RatedGame } from "./summaries";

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
