// Judgements of a match on top of the ratings: the rated players, the top
// player and team, the category that decided the match for a side, the
// fundamental scores with a strength and the biggest flaw, percentiles in a
// band, and a player's insight source.

import { findField, subjectStats, type RatingSubject } from "./catalogue";
import {
  fundamentalPolarity, normalizedValue, rateSubject, standardScore, subjectContext,
  type CategoryId, type CategoryRating, type Polarity, type SubjectRating,
} from "./engine";
import { applicableFundamentals, fundamentalRefs, type Fundamental } from "./fundamentals";
import type { MetricsPayload, Mode, PlayerKey, ReplaySummaryPlayer } from "./payload";
import { matchPayloadPlayers, playerKeyOfId } from "./payload";
import { isJudged } from "./judgeable";
import { impactOf, referenceBand, type ImpactTier, type ReferenceBand } from "./reference";

export interface PlayerRatingEntry {
  networkKey: PlayerKey;
  headerKey: PlayerKey;
  name: string;
  team: number;
  rating: SubjectRating;
}

export function ratePlayers(payload: MetricsPayload, headerPlayers: readonly ReplaySummaryPlayer[], mode: Mode): Map<PlayerKey, PlayerRatingEntry> {
  const keys = matchPayloadPlayers(payload.players, headerPlayers);
  const out = new Map<PlayerKey, PlayerRatingEntry>();
  for (const p of payload.players) {
    const networkKey = playerKeyOfId(p.player_id);
    if (networkKey === null) continue;
    const rating = rateSubject(payload, mode, { kind: "player", playerKey: networkKey });
    if (!rating) continue;
    const headerKey = keys.get(networkKey) ?? networkKey;
    out.set(headerKey, { networkKey, headerKey, name: p.name, team: p.team, rating });
  }
  return out;
}

export function bestCategory(rating: SubjectRating | null | undefined): CategoryRating | undefined {
  let best: CategoryRating | undefined;
  for (const c of rating?.categories ?? []) if (!best || c.rating > best.rating) best = c;
  return best;
}

export function topRatedPlayer(entries: Iterable<PlayerRatingEntry>): (PlayerRatingEntry & { bestCategory?: CategoryRating }) | undefined {
  let top: PlayerRatingEntry | undefined;
  for (const e of entries) {
    if (e.rating.rating === null) continue;
    if (!top || e.rating.rating > top.rating.rating!) top = e;
  }
  if (!top) return undefined;
  const best = bestCategory(top.rating);
  return { ...top, ...(best ? { bestCategory: best } : {}) };
}

export function rateTeams(payload: MetricsPayload, mode: Mode): { 0: SubjectRating | null; 1: SubjectRating | null } {
  return { 0: rateSubject(payload, mode, { kind: "team", team: 0 }), 1: rateSubject(payload, mode, { kind: "team", team: 1 }) };
}

export function topRatedTeam(teams: { 0: SubjectRating | null; 1: SubjectRating | null }) {
  const a = teams[0];
  const b = teams[1];
  if (a?.rating == null || b?.rating == null) return undefined;
  const team = b.rating > a.rating ? 1 : 0;
  const rating = team === 1 ? b : a;
  const best = bestCategory(rating);
  return { name: team === 0 ? "Blue" : "Orange", team, headerKey: null, rating, ...(best ? { bestCategory: best } : {}) };
}

// --- deciding category ----------------------------------------------------------

export function opponentCategoryMeans(ratings: ReadonlyArray<SubjectRating | null | undefined>): CategoryRating[] {
  const groups = new Map<CategoryId, CategoryRating[]>();
  for (const r of ratings) for (const c of r?.categories ?? []) (groups.get(c.categoryId) ?? groups.set(c.categoryId, []).get(c.categoryId)!).push(c);
  return [...groups.values()].map((cs) => ({
    categoryId: cs[0]!.categoryId,
    label: cs[0]!.label,
    rating: cs.reduce((a, c) => a + c.rating, 0) / cs.length,
    rawZ: cs.reduce((a, c) => a + c.rawZ, 0) / cs.length,
    resolved: Math.min(...cs.map((c) => c.resolved)),
    uncalibrated: cs.some((c) => c.uncalibrated),
    lowConfidence: cs.some((c) => c.lowConfidence),
  }));
}

export interface DecidingCategory {
  categoryId: CategoryId;
  label: string;
  mine: CategoryRating;
  theirs: CategoryRating;
  won: boolean | null;
}

export function decidingCategory(mine: readonly CategoryRating[], theirs: readonly CategoryRating[], won: boolean | null): DecidingCategory | undefined {
  let best: DecidingCategory | undefined;
  let bestScore = Number.NEGATIVE_INFINITY;
  for (const m of mine) {
    const t = theirs.find((x) => x.categoryId === m.categoryId);
    if (!t) continue;
    const d = m.rating - t.rating;
    const score = won === true ? d : won === false ? -d : Math.abs(d);
    if (score > bestScore) {
      bestScore = score;
      best = { categoryId: m.categoryId, label: m.label, mine: m, theirs: t, won };
    }
  }
  return best && bestScore > 0 ? best : undefined;
}

// --- fundamentals ----------------------------------------------------------------

export interface FieldScore {
  statId: string;
  fieldKey: string;
  value: number;
  band: ReferenceBand;
  z: number;
  polarity: Polarity;
  impact?: ImpactTier;
}

export interface FundamentalScore {
  principle: Fundamental;
  z: number;
  resolved: number;
  fields: FieldScore[];
  worst: FieldScore;
  best: FieldScore;
}

export function scoreFundamentals(payload: MetricsPayload, mode: Mode, subject: RatingSubject): FundamentalScore[] {
  if (!isJudged(payload, subject)) return [];
  const kind = subject.kind;
  const ctx = subjectContext(payload, subject);
  const out: FundamentalScore[] = [];
  for (const principle of applicableFundamentals(mode)) {
    const fields: FieldScore[] = [];
    for (const { statId, fieldKey } of fundamentalRefs(principle, kind)) {
      const field = findField(kind, statId, fieldKey).field;
      if (!field) continue;
      const band = referenceBand(mode, kind, statId, fieldKey);
      if (!band) continue;
      const value = normalizedValue(kind, statId, fieldKey, subjectStats(payload, statId, subject), ctx);
      if (value === null) continue;
      const polarity = fundamentalPolarity(kind, statId, fieldKey, field.agency, mode);
      if (polarity === "neutral") continue;
      const z = standardScore(value, band, polarity);
      if (z === null) continue;
      const impact = impactOf(kind, statId, fieldKey, mode);
      fields.push({ statId, fieldKey, value, band, z, polarity, ...(impact ? { impact } : {}) });
    }
    if (fields.length === 0) continue;
    const sorted = [...fields].sort((a, b) => a.z - b.z);
    out.push({
      principle, z: fields.reduce((a, f) => a + f.z, 0) / fields.length, resolved: fields.length, fields,
      worst: sorted[0]!, best: sorted[sorted.length - 1]!,
    });
  }
  return out;
}

export type FlawSeverity = "major" | "minor" | "none";

export function flawSeverity(z: number): FlawSeverity {
  return z <= -1 ? "major" : z <= -0.3 ? "minor" : "none";
}

export interface FlawPick {
  principle: Fundamental;
  field: FieldScore;
  severity: FlawSeverity;
}

export function pickStrengthAndFlaw(scores: readonly FundamentalScore[]): { leak?: FlawPick; strength?: FundamentalScore } {
  const eligible = scores.filter((s) => s.resolved >= 2);
  let strength: FundamentalScore | undefined;
  for (const s of eligible) if (!strength || s.z > strength.z) strength = s;
  const result: { leak?: FlawPick; strength?: FundamentalScore } = strength && strength.z > 0 ? { strength } : {};
  for (const level of ["high", "medium", "low", undefined] as const) {
    let pick: FlawPick | undefined;
    for (const s of eligible) {
      for (const f of s.fields) {
        if (f.impact !== level || f.z > -0.3) continue;
        if (!pick || f.z < pick.field.z) pick = { principle: s.principle, field: f, severity: flawSeverity(f.z) };
      }
    }
    if (pick) return { ...result, leak: pick };
  }
  let weakest: FundamentalScore | undefined;
  for (const s of eligible) if (!weakest || s.z < weakest.z) weakest = s;
  if (weakest) result.leak = { principle: weakest.principle, field: weakest.worst, severity: flawSeverity(weakest.z) };
  return result;
}

// --- percentiles -------------------------------------------------------------------

const ANCHORS: ReadonlyArray<[keyof ReferenceBand, number]> = [
  ["min", 0], ["p05", 5], ["p10", 10], ["p25", 25], ["median", 50], ["p75", 75], ["p90", 90], ["p95", 95], ["max", 100],
];

export function percentileInBand(value: number, band: ReferenceBand): number {
  const equal = ANCHORS.filter(([k]) => band[k] === value);
  if (equal.length > 0) return (equal[0]![1] + equal[equal.length - 1]![1]) / 2;
  if (value < band.min) return 0;
  for (let i = 1; i < ANCHORS.length; i++) {
    const [k, pct] = ANCHORS[i]!;
    if (band[k] > value) {
      const [pk, ppct] = ANCHORS[i - 1]!;
      return ppct + ((value - band[pk]) / (band[k] - band[pk])) * (pct - ppct);
    }
  }
  return 100;
}

export function judgedPercentile(score: Pick<FieldScore, "value" | "band" | "polarity">): number {
  const p = percentileInBand(score.value, score.band);
  return score.polarity === "higherIsBetter" ? p : 100 - p;
}

// --- insight source -------------------------------------------------------------------

export interface PlayerInsightSource {
  me: PlayerRatingEntry;
  opponents: PlayerRatingEntry[];
  deciding?: DecidingCategory;
  scores: FundamentalScore[];
  leak?: FlawPick;
  strength?: FundamentalScore;
}

export function playerInsightSource(
  payload: MetricsPayload, mode: Mode, entries: ReadonlyMap<PlayerKey, PlayerRatingEntry>, headerKey: PlayerKey, winner: 0 | 1 | null,
): PlayerInsightSource | undefined {
  const me = entries.get(headerKey);
  if (!me) return undefined;
  const opponents = [...entries.values()].filter((e) => e.team !== me.team);
  const won = winner === null ? null : winner === me.team;
  const deciding = opponents.length > 0 ? decidingCategory(me.rating.categories, opponentCategoryMeans(opponents.map((o) => o.rating)), won) : undefined;
  const scores = scoreFundamentals(payload, mode, { kind: "player", playerKey: me.networkKey });
  return { me, opponents, ...(deciding ? { deciding } : {}), scores, ...pickStrengthAndFlaw(scores) };
}
