// The rating engine: turns one match's metrics into ratings per category and
// overall for each team and player, against the reference bands of the mode.
// 1.00 is the average reference player and 0.15 one standard deviation.
// Pure and synchronous; the category inputs are derived once at load.

import { findField, findGroup, isJudgeable, siblingStats, subjectStats, type RatingSubject } from "./catalogue";
import type { NormSpec } from "./catalogue";
import { declaredDirection, fundamentalById, fundamentalRefs } from "./fundamentals";
import { isJudged } from "./judgeable";
import type { Kind, MetricsPayload, Mode, StatsRecord } from "./payload";
import { MODES, roundHalfUp } from "./payload";
import type { SpeedUnit } from "./format";
import {
  calibrationEntry, corpusMeta, ImpactThresholds, impactOf, NormalizationTable, referenceBand, winCorrelation,
  type CalibrationEntry, type ImpactTier, type ReferenceBand,
} from "./reference";

export type Polarity = "higherIsBetter" | "lowerIsBetter" | "neutral";

// Correlations measured on fewer observations than this set no direction,
// unless the tables say they accept fewer (their `minObservations`).
export const DEFAULT_MIN_OBSERVATIONS = 200;
export const RATING_POLARITY_THRESHOLD = 0.04;

// --- polarity ------------------------------------------------------------------

type Direction = Exclude<Polarity, "neutral">;

// The direction the win correlations measure, and whether it rests on the
// full 200 observations.
function measuredDirection(
  kind: Kind, statId: string, fieldKey: string, agency: string | undefined, mode: Mode | null | undefined, threshold: number,
): { polarity: Polarity; settled: boolean } {
  const neutral = { polarity: "neutral" as const, settled: false };
  if (!isJudgeable(agency)) return neutral;
  const bucket = winCorrelation(kind, statId, fieldKey, mode);
  const minN = corpusMeta().minObservations ?? DEFAULT_MIN_OBSERVATIONS;
  if (!bucket || !(bucket.n >= minN) || bucket.unstable) return neutral;
  const s = bucket.rNet ?? bucket.r;
  if (!(Math.abs(s) >= threshold)) return neutral;
  return { polarity: s > 0 ? "higherIsBetter" : "lowerIsBetter", settled: bucket.n >= DEFAULT_MIN_OBSERVATIONS };
}

export function correlationPolarity(
  kind: Kind, statId: string, fieldKey: string, agency: string | undefined, mode: Mode | null | undefined,
  threshold: number = ImpactThresholds.low,
): Polarity {
  return measuredDirection(kind, statId, fieldKey, agency, mode, threshold).polarity;
}

// A direction measured on fewer than 200 observations (tables made from a
// few dozen replays accept 10) is mostly noise: it counts only where it
// agrees with the direction declared for the metric, never against it, so a
// small sample can't make a goal, a save or a won 50/50 count against the
// player. Without a declared direction the measured one stands.
function trustedDirection(measured: { polarity: Polarity; settled: boolean }, declared: Direction | undefined): Polarity {
  if (measured.polarity === "neutral" || measured.settled || declared === undefined) return measured.polarity;
  return measured.polarity === declared ? declared : "neutral";
}

export function fundamentalPolarity(kind: Kind, statId: string, fieldKey: string, agency: string | undefined, mode: Mode | null | undefined): Polarity {
  const declared = declaredDirection(kind, statId, fieldKey, mode);
  const p = trustedDirection(measuredDirection(kind, statId, fieldKey, agency, mode, ImpactThresholds.low), declared);
  if (p !== "neutral" || !isJudgeable(agency)) return p;
  return declared ?? "neutral";
}

// The polarity of a rating input: the measured direction (threshold 0.04),
// held to the input's declared direction while the sample is small. An
// input's own direction (the scoreline and save counts) stands in for the
// fundamentals' declarations.
export function ratingPolarity(
  kind: Kind, statId: string, fieldKey: string, mode: Mode | null | undefined,
  declared: Direction | undefined = declaredDirection(kind, statId, fieldKey, mode),
): Polarity {
  const field = findField(kind, statId, fieldKey).field;
  if (!field) return "neutral";
  return trustedDirection(measuredDirection(kind, statId, fieldKey, field.agency, mode, RATING_POLARITY_THRESHOLD), declared);
}

export const BAND_MARK_BAD = "#ff2056";
export const BAND_MARK_GOOD = "#00bc7d";

export function bandMarkColor(value: number, band: ReferenceBand | null | undefined, polarity: Polarity | null | undefined): string | undefined {
  if (!band || !polarity || polarity === "neutral") return undefined;
  const bad = polarity === "higherIsBetter" ? value < band.p25 : value > band.p75;
  return bad ? BAND_MARK_BAD : BAND_MARK_GOOD;
}

// --- normalisation --------------------------------------------------------------------

export interface SubjectContext {
  durationSeconds: number;
  siblings: (statId: string) => StatsRecord | null;
}

export function subjectContext(payload: MetricsPayload, subject: RatingSubject): SubjectContext {
  return { durationSeconds: payload.duration_seconds, siblings: siblingStats(payload, subject) };
}

export function normalizationSpec(kind: Kind, statId: string, fieldKey: string): NormSpec {
  return findField(kind, statId, fieldKey).field?.norm ?? NormalizationTable[`${kind}:${statId}.${fieldKey}`] ?? { class: "raw" };
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// The divisor of a metric for one subject: undefined for raw metrics, else a
// number (which may be 0, negative or NaN: the caller rejects those).
function denominator(norm: NormSpec, statId: string, fieldKey: string, record: StatsRecord, ctx: SubjectContext): number | undefined {
  if (norm.class === "raw") return undefined;
  const perMinute = ctx.durationSeconds / 60;
  if (norm.class === "perMinute") return perMinute;
  for (const name of norm.denom ?? []) {
    const dot = name.indexOf(".");
    if (dot < 0) {
      if (name === fieldKey) continue;
      if (finite(record[name])) return record[name];
      continue;
    }
    const otherStat = name.slice(0, dot);
    const otherKey = name.slice(dot + 1);
    if (otherStat === statId && otherKey === fieldKey) continue;
    const other = otherStat === statId ? record : ctx.siblings(otherStat);
    const v = other?.[otherKey];
    if (finite(v)) return v;
  }
  return perMinute;
}

export function normalizedValue(kind: Kind, statId: string, fieldKey: string, record: StatsRecord | null | undefined, ctx: SubjectContext): number | null {
  const value = record?.[fieldKey];
  if (!record || !finite(value)) return null;
  const d = denominator(normalizationSpec(kind, statId, fieldKey), statId, fieldKey, record, ctx);
  if (d === undefined) return value;
  return d > 0 ? value / d : null;
}

export function displayStatValue(kind: Kind, statId: string, fieldKey: string, record: StatsRecord | null | undefined, ctx: SubjectContext): number | null {
  if (findField(kind, statId, fieldKey).field?.timeAverage) return normalizedValue(kind, statId, fieldKey, record, ctx);
  const v = record?.[fieldKey];
  return finite(v) ? v : null;
}

export function displayBand(
  kind: Kind, statId: string, fieldKey: string, band: ReferenceBand, record: StatsRecord, ctx: SubjectContext,
): ReferenceBand | null {
  if (findField(kind, statId, fieldKey).field?.timeAverage) return band;
  const d = denominator(normalizationSpec(kind, statId, fieldKey), statId, fieldKey, record, ctx);
  if (d === undefined) return band;
  if (!(d > 0)) return null;
  const { n, ...rest } = band;
  const scaled = Object.fromEntries(Object.entries(rest).map(([k, v]) => [k, v * d])) as Omit<ReferenceBand, "n">;
  return { ...scaled, n };
}

export function formatNormalizedValue(kind: Kind, statId: string, fieldKey: string, value: number, unit: SpeedUnit): string {
  const field = findField(kind, statId, fieldKey).field;
  if (!field) return value.toLocaleString();
  if (field.timeAverage) return field.formatter(value, unit);
  if (field.norm.class === "fraction") return `${roundHalfUp(value * 100)}%`;
  if (field.norm.class === "perMinute") return field.formatter(value * 5, unit);
  return field.formatter(value, unit);
}

// --- scores -----------------------------------------------------------------------------------

// The 10th-to-90th percentile width of a normal distribution, in deviations.
const P10_P90_WIDTH = 2.5631;

export function standardScore(value: number, band: ReferenceBand, polarity: Polarity): number | null {
  if (polarity === "neutral") return null;
  const spread = (band.p90 - band.p10) / P10_P90_WIDTH;
  if (!(spread > 0)) return null;
  const z = Math.min(4, Math.max(-4, (value - band.mean) / spread));
  return polarity === "higherIsBetter" ? z : -z;
}

export function calibratedRating(rawZ: number, entry: CalibrationEntry | null | undefined): number {
  const c = entry ? (rawZ - entry.mean) / entry.sigma : rawZ;
  return Math.min(2.5, Math.max(0, 1 + 0.15 * c));
}

export function isRatingInput(kind: Kind, statId: string, fieldKey: string, mode: Mode): boolean {
  if (!findField(kind, statId, fieldKey).field) return false;
  if (ratingPolarity(kind, statId, fieldKey, mode) === "neutral") return false;
  const band = referenceBand(mode, kind, statId, fieldKey);
  return band !== null && band.p90 - band.p10 > 0;
}

// --- categories -----------------------------------------------------------------------------------

export type CategoryId = "impact" | "threat" | "control" | "discipline" | "defense" | "duel";

export interface RatingInput {
  kind: Kind;
  statId: string;
  fieldKey: string;
  weight?: number;
  modeWeight?: Partial<Record<Mode, number>>;
  principleId?: string;
  // Declared for explicit inputs whose good side is plain (goals, saves).
  direction?: Direction;
}

// The declared direction a rating input is held to (see ratingPolarity).
export function inputDirection(i: RatingInput, mode: Mode): Direction | undefined {
  return i.direction ?? declaredDirection(i.kind, i.statId, i.fieldKey, mode);
}

export interface RatingCategory {
  id: CategoryId;
  label: string;
  icon: string;
  blurb: string;
  modeWeight: Record<Mode, number>;
  principles: readonly string[];
  playerInputs: readonly RatingInput[];
  teamInputs?: readonly RatingInput[];
}

const mw = (a: number, b: number, c: number): Record<Mode, number> => ({ "1v1": a, "2v2": b, "3v3": c });
const input = (kind: Kind, ref: string, extra: Partial<RatingInput> = {}): RatingInput => {
  const [statId, fieldKey] = ref.split(".") as [string, string];
  return { kind, statId, fieldKey, ...extra };
};

export const RATING_CATEGORY_DEFINITIONS: readonly RatingCategory[] = [
  {
    id: "impact", label: "Impact", icon: "crosshair", modeWeight: mw(1, 1, 1), principles: [],
    blurb: "The actions that actually moved the scoreline: goals and the passes that became goals. Players only, since a team’s goals are its scoreline.",
    playerInputs: [
      input("player", "core.goals", { weight: 2, direction: "higherIsBetter" }),
      input("player", "core.assists", { modeWeight: { "1v1": 0 }, direction: "higherIsBetter" }),
      input("player", "core.counter_attack_goal_count", { weight: 1.5, direction: "higherIsBetter" }),
      input("player", "core.sustained_pressure_goal_count", { weight: 1.5, direction: "higherIsBetter" }),
    ],
  },
  {
    id: "threat", label: "Threat", icon: "bug", modeWeight: mw(1.25, 1, 0.75), principles: ["sustainPressure"],
    blurb: "Pressure the team/player generated whether or not it went in: shots, centers, chances created, and how long the ball stayed in their end.",
    playerInputs: [], teamInputs: [],
  },
  {
    id: "control", label: "Control", icon: "bolt", modeWeight: mw(0.75, 1, 1.25), principles: ["possessionIsAResource", "reliableMechanics"],
    blurb: "Time spent on the ball rather than chasing it — touches that keep possession, and the car control to carry it somewhere useful.",
    playerInputs: [], teamInputs: [],
  },
  {
    id: "discipline", label: "Discipline", icon: "timer", modeWeight: mw(0.75, 1, 1.25), principles: ["neverEmpty", "boostDiscipline", "recoverImmediately"],
    blurb: "Staying ready between the moments that matter: boost in the tank, spent where it buys something, and back up to speed after a commit.",
    playerInputs: [], teamInputs: [],
  },
  {
    id: "defense", label: "Defense", icon: "shield", modeWeight: mw(1.25, 1, 0.75), principles: ["lastManDiscipline", "usefulSpacing"],
    blurb: "Being where team/player had to be: goal-side of the ball, shadowing the play back, not caught upfield when it went in, not beaten to the challenge.",
    playerInputs: [input("player", "core.saves", { weight: 1.5, direction: "higherIsBetter" })],
    teamInputs: [
      input("team", "core.saves", { weight: 1, direction: "higherIsBetter" }),
      input("team", "ballHalf.defensive_half_time", { weight: 0.75 }),
    ],
  },
  {
    id: "duel", label: "Duels", icon: "sword", modeWeight: mw(1.25, 1, 0.75), principles: ["challengeForOutcome", "buyTime"],
    blurb: "Contested moments — 50/50s, who came out of them with the ball, kickoffs, and taking opponents out with bumps and demos.",
    playerInputs: [], teamInputs: [],
  },
];

export interface DerivedCategory extends RatingCategory {
  kind: Kind;
  inputs: readonly RatingInput[];
}

function deriveInputs(category: RatingCategory, kind: Kind): RatingInput[] | undefined {
  const explicit = kind === "player" ? category.playerInputs : category.teamInputs;
  if (!explicit) return undefined;
  const taken = new Set(explicit.map((i) => `${i.statId}.${i.fieldKey}`));
  const kept = category.principles.map((id) => {
    const f = fundamentalById(id)!;
    const refs = fundamentalRefs(f, kind).filter((r) => {
      const key = `${r.statId}.${r.fieldKey}`;
      if (taken.has(key)) return false;
      taken.add(key);
      return true;
    });
    return { f, refs };
  });
  const fundamentalInputs: RatingInput[] = [];
  for (const { f, refs } of kept) {
    const usable = refs.filter((r) => {
      const derived = findField(kind, r.statId, r.fieldKey).field?.derivedFrom;
      return !(derived && derived.startsWith(`${kind}:`) && taken.has(derived.slice(kind.length + 1)));
    });
    const counts = Object.fromEntries(MODES.map((m) => [
      m, f.modes && !f.modes.includes(m) ? 0 : usable.filter((r) => isRatingInput(kind, r.statId, r.fieldKey, m)).length,
    ])) as Record<Mode, number>;
    for (const r of usable) {
      const weights: Partial<Record<Mode, number>> = {};
      for (const m of MODES) {
        weights[m] = counts[m] !== 0 && isRatingInput(kind, r.statId, r.fieldKey, m) ? 1 / counts[m] : 0;
      }
      fundamentalInputs.push({ kind, statId: r.statId, fieldKey: r.fieldKey, weight: 1, modeWeight: weights, principleId: f.id });
    }
  }
  return [...fundamentalInputs, ...explicit.map((i) => ({ ...i, kind }))];
}

function deriveCategories(kind: Kind): DerivedCategory[] {
  return RATING_CATEGORY_DEFINITIONS.flatMap((c) => {
    const inputs = deriveInputs(c, kind);
    return inputs ? [{ ...c, kind, inputs }] : [];
  });
}

const derived: Record<Kind, DerivedCategory[]> = { team: deriveCategories("team"), player: deriveCategories("player") };

export function ratingCategories(kind: Kind): readonly DerivedCategory[] {
  return derived[kind];
}

// The categories that count in a mode: a non-zero weight there and at least
// one input that weighs in it. Tables made from a small sample can leave a
// category with no usable input in a mode; it then can't be rated for anyone
// and must not hold back every overall rating of that mode.
export function activeCategories(mode: Mode, kind: Kind): DerivedCategory[] {
  return derived[kind].filter((c) => c.modeWeight[mode] !== 0 && c.inputs.some((i) => effectiveWeight(i, mode) !== 0));
}

export function effectiveWeight(i: RatingInput, mode: Mode): number {
  return (i.weight ?? 1) * (i.modeWeight?.[mode] ?? 1);
}

export function weightedInputs(category: DerivedCategory, mode: Mode): Array<{ input: RatingInput; weight: number }> {
  return category.inputs.map((i) => ({ input: i, weight: effectiveWeight(i, mode) })).filter((x) => x.weight !== 0);
}

// --- rating -----------------------------------------------------------------------------------

export interface CategoryRating {
  categoryId: CategoryId;
  label: string;
  rating: number;
  rawZ: number;
  resolved: number;
  uncalibrated: boolean;
  lowConfidence: boolean;
}

export interface SubjectRating {
  rating: number | null;
  rawZ: number | null;
  categories: CategoryRating[];
  uncalibrated: boolean;
  lowConfidence: boolean;
}

export const LOW_CONFIDENCE_SAMPLES = 100;

export function rateCategory(payload: MetricsPayload, category: DerivedCategory, mode: Mode, subject: RatingSubject): CategoryRating | null {
  const ctx = subjectContext(payload, subject);
  let total = 0;
  let sum = 0;
  let resolved = 0;
  let lowConfidence = false;
  for (const { input: i, weight } of weightedInputs(category, mode)) {
    const band = referenceBand(mode, i.kind, i.statId, i.fieldKey);
    if (!band) continue;
    const record = subjectStats(payload, i.statId, subject);
    if (!record) continue;
    const value = normalizedValue(i.kind, i.statId, i.fieldKey, record, ctx);
    if (value === null) continue;
    const z = standardScore(value, band, ratingPolarity(i.kind, i.statId, i.fieldKey, mode, inputDirection(i, mode)));
    if (z === null) continue;
    total += weight;
    sum += z * weight;
    resolved++;
    if (band.n < LOW_CONFIDENCE_SAMPLES) lowConfidence = true;
  }
  if (resolved === 0 || total === 0) return null;
  const rawZ = sum / total;
  const entry = calibrationEntry(mode, subject.kind, category.id);
  return { categoryId: category.id, label: category.label, rating: calibratedRating(rawZ, entry), rawZ, resolved, uncalibrated: !entry, lowConfidence };
}

// No rating for a subject that the match can't judge (judgeable.ts).
export function rateSubject(payload: MetricsPayload, mode: Mode, subject: RatingSubject): SubjectRating | null {
  if (!isJudged(payload, subject)) return null;
  const active = activeCategories(mode, subject.kind);
  const categories: CategoryRating[] = [];
  let total = 0;
  let sum = 0;
  for (const c of active) {
    const r = rateCategory(payload, c, mode, subject);
    if (!r) continue;
    categories.push(r);
    total += c.modeWeight[mode];
    sum += r.rawZ * c.modeWeight[mode];
  }
  if (categories.length === 0 || total === 0) return null;
  const complete = categories.length === active.length;
  const entry = calibrationEntry(mode, subject.kind, "overall");
  const rawZ = complete ? sum / total : null;
  return {
    rating: rawZ === null ? null : calibratedRating(rawZ, entry),
    rawZ,
    categories,
    uncalibrated: !entry || categories.some((c) => c.uncalibrated),
    lowConfidence: categories.some((c) => c.lowConfidence),
  };
}

export function rateSubjects(payload: MetricsPayload, mode: Mode, subjects: readonly RatingSubject[]): Array<SubjectRating | null> {
  return subjects.map((s) => rateSubject(payload, mode, s));
}

export interface CategoryInputRow {
  statLabel: string;
  fieldLabel: string;
  principleId?: string;
  description: string;
  polarity: Polarity;
  impact?: ImpactTier;
  baseWeight: number;
  modeWeight: number;
  weight: number;
}

export function categoryInputRows(category: DerivedCategory, mode: Mode): CategoryInputRow[] {
  return weightedInputs(category, mode).map(({ input: i, weight }) => {
    const group = findGroup(i.kind, i.statId);
    const field = group?.fields.find((f) => f.key === i.fieldKey);
    if (!group || !field) throw new Error(`Unknown rating input ${i.kind}:${i.statId}.${i.fieldKey}`);
    const impact = impactOf(i.kind, i.statId, i.fieldKey, mode);
    return {
      statLabel: group.label,
      fieldLabel: field.label,
      ...(i.principleId ? { principleId: i.principleId } : {}),
      description: field.description,
      polarity: ratingPolarity(i.kind, i.statId, i.fieldKey, mode, inputDirection(i, mode)),
      ...(impact ? { impact } : {}),
      baseWeight: i.weight ?? 1,
      modeWeight: i.modeWeight?.[mode] ?? 1,
      weight,
    };
  });
}

export function subjectDisplayValue(payload: MetricsPayload, subject: RatingSubject, score: { statId: string; fieldKey: string }): number | null {
  const record = subjectStats(payload, score.statId, subject);
  if (!record) return null;
  return displayStatValue(subject.kind, score.statId, score.fieldKey, record, subjectContext(payload, subject));
}
