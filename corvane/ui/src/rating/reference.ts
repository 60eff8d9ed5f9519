// The reference data the interface judges a match against: the shapes of the
// generated tables (bands, win correlations, calibration, dataset summary),
// the look-ups that read them, the impact and not-judged vocabularies, the
// normalisation of payload fields the catalogue does not list, rank names and
// the text fingerprint that stamps the rating index.

import { allMetricRefs, findField, isJudgeable, metricRef, parseMetricRef, pillClasses, teamGroups, playerGroups, type NormSpec, type StatField } from "./catalogue";
import { RatingCalibration as ShippedCalibration } from "./generated/calibration";
import { CorpusDescriptions as ShippedCorpora, WinCorrelations as ShippedCorrelations } from "./generated/correlations";
import { DatasetSummary as ShippedSummary } from "./generated/dataset";
import { ReferenceDistributions as ShippedBands } from "./generated/bands";
import { MODE_LABELS, type Kind, type Mode } from "./payload";

// --- shapes ---------------------------------------------------------------------

export type ImpactTier = "high" | "medium" | "low";

export interface CorrelationEntry {
  r: number;
  n: number;
  rBottom?: number;
  rTop?: number;
  rNet?: number;
  impact?: ImpactTier;
  impactBottom?: ImpactTier;
  impactTop?: ImpactTier;
  unstable?: true;
}

export interface CorpusCounters {
  linesRead: number;
  [counter: string]: number;
}

export interface WinCorrelationsTable {
  meta: {
    corpus: string;
    // Fewest observations a correlation needs before it sets a direction.
    minObservations?: number;
    modes: Partial<Record<Mode, CorpusCounters>>;
    totals: CorpusCounters;
  };
  buckets: Partial<Record<Mode | "all", Record<string, CorrelationEntry>>>;
}

export interface CorpusDescription {
  from: string;
  to: string;
  ranks: string[];
}

export interface ReferenceBand {
  min: number;
  p05: number;
  p10: number;
  p25: number;
  median: number;
  p75: number;
  p90: number;
  p95: number;
  max: number;
  mean: number;
  n: number;
}

export type BandTable = Record<string, Record<string, unknown> | null>;
export interface ModeDistributions {
  mode: Mode;
  player: BandTable;
  team: BandTable;
}
export type ReferenceDistributionsTable = Partial<Record<Mode, ModeDistributions>>;

export interface CalibrationEntry {
  mean: number;
  sigma: number;
  n: number;
}
export interface RatingCalibrationTable {
  inputs: string;
  modes: Partial<Record<Mode, { team: Record<string, CalibrationEntry>; player: Record<string, CalibrationEntry> }>>;
}

export interface DatasetMode {
  mode: Mode;
  replays: number;
  ranked: number;
  private: number;
  unrankedCount: number;
  rankDistribution: Record<string, number>;
  topPlayers: Array<{ name: string; replays: number }>;
  uniquePlayerCount: number;
  dateRange: { oldest: string | null; newest: string | null };
  averageDurationSeconds: number;
  overtimeRate: number;
}
export interface DatasetSummaryRecord {
  totalReplays: number;
  modes: Partial<Record<Mode, DatasetMode>>;
  dateRange: { oldest: string | null; newest: string | null };
  replaysPerMode: Partial<Record<Mode, number>>;
  topPlayers: Array<{ name: string; replays: number }>;
  uniquePlayerCount: number;
}

export const WinCorrelations: WinCorrelationsTable = ShippedCorrelations;
export const CorpusDescriptions: Record<string, CorpusDescription> = ShippedCorpora;
export const ReferenceDistributions: ReferenceDistributionsTable = ShippedBands;
export const RatingCalibration: RatingCalibrationTable = ShippedCalibration;
export const DatasetSummary: DatasetSummaryRecord = ShippedSummary;

// --- impact vocabularies -------------------------------------------------------------

export const ImpactThresholds: Record<ImpactTier, number> = { high: 0.2, medium: 0.12, low: 0.07 };
export const IMPACT_ORDER: readonly ImpactTier[] = ["high", "medium", "low"];

// The tier of a correlation value, or none below the lowest threshold.
export function impactTierOf(r: number | undefined): ImpactTier | undefined {
  if (r === undefined || !Number.isFinite(r)) return undefined;
  const a = Math.abs(r);
  return IMPACT_ORDER.find((t) => a >= ImpactThresholds[t]);
}

interface Pill {
  label: string;
  blurb: string;
  family: string;
  className: string;
}

export const ImpactTiers: Record<ImpactTier, Pill> = {
  high: {
    label: "High impact", family: "rose", className: pillClasses("rose"),
    blurb: "Players in the top tenth of a match on this win about 67% of them, the bottom tenth 33%. Where games are decided.",
  },
  medium: {
    label: "Medium impact", family: "amber", className: pillClasses("amber"),
    blurb: "Top tenth of a match wins about 60%, bottom tenth 40%. Measurably tied to winning, not decisive on its own.",
  },
  low: {
    label: "Low impact", family: "sky", className: pillClasses("sky"),
    blurb: "Top tenth of a match wins about 56%, bottom tenth 44%. A real edge over the baseline, a slight one.",
  },
};

export type NotJudgedReason = "opponent" | "context" | "outcome" | "derived" | "unmeasured" | "unstable" | "noEdge";

export const NotJudgedReasons: Record<NotJudgedReason, { pill: string; label: string; blurb: string }> = {
  opponent: { pill: "opponent", label: "Not judged: opponent action", blurb: "The other side's doing, so it never counts for or against this side." },
  context: { pill: "context", label: "Not judged: context", blurb: "Scaffolding other stats are built on, never a verdict on its own." },
  outcome: { pill: "outcome", label: "Not judged: restates the score", blurb: "Impact is measured against winning, which this already is." },
  derived: { pill: "derived", label: "Not judged: part of another stat", blurb: "A slice of a bigger stat, which carries the signal for both." },
  unmeasured: { pill: "unmeasured", label: "Not measured", blurb: "Too few matches record it, or it barely differs between sides." },
  unstable: { pill: "mixed", label: "Mixed signal", blurb: "More of it wins at some ranks and loses at others, so no single direction holds." },
  noEdge: { pill: "no edge", label: "No measurable edge", blurb: "Measured across thousands of matches, it barely moves who wins." },
};

// --- win correlations ----------------------------------------------------------------

export function winCorrelation(
  kind: string, statId: string, fieldKey: string, mode?: Mode | null, table: WinCorrelationsTable = WinCorrelations,
): CorrelationEntry | null {
  const bucket = (mode && table.buckets[mode]) || table.buckets.all;
  return bucket?.[metricRef(kind, statId, fieldKey)] ?? null;
}

export function impactOf(kind: string, statId: string, fieldKey: string, mode?: Mode | null, table?: WinCorrelationsTable): ImpactTier | undefined {
  return winCorrelation(kind, statId, fieldKey, mode, table)?.impact;
}

export function impactLadder(kind: string, statId: string, fieldKey: string, mode?: Mode | null, table?: WinCorrelationsTable) {
  const e = winCorrelation(kind, statId, fieldKey, mode, table);
  if (!e || e.rBottom === undefined || e.rTop === undefined) return null;
  return { bottom: { r: e.rBottom, impact: e.impactBottom }, top: { r: e.rTop, impact: e.impactTop } };
}

export function notJudgedReason(
  kind: string, statId: string, field: Pick<StatField, "key" | "agency" | "isOutcome" | "derivedFrom">, mode?: Mode | null, table?: WinCorrelationsTable,
): NotJudgedReason | null {
  const entry = winCorrelation(kind, statId, field.key, mode, table);
  if (entry?.impact) return null;
  if (field.agency === "opponent" || field.agency === "context") return field.agency;
  if (field.isOutcome) return "outcome";
  if (field.derivedFrom) return "derived";
  if (entry) return entry.unstable ? "unstable" : "noEdge";
  return "unmeasured";
}

export function sortByImpact<T extends { impact?: ImpactTier | null; strength?: number | null }>(entries: readonly T[]): T[] {
  const rank = (e: T) => (e.impact ? IMPACT_ORDER.indexOf(e.impact) : IMPACT_ORDER.length);
  return entries
    .map((e, i) => ({ e, i }))
    .sort((a, b) => rank(a.e) - rank(b.e) || (b.e.strength ?? 0) - (a.e.strength ?? 0) || a.i - b.i)
    .map((x) => x.e);
}

export function corpusMeta(table: WinCorrelationsTable = WinCorrelations): WinCorrelationsTable["meta"] {
  return table.meta;
}

export function corpusDescription(table: WinCorrelationsTable = WinCorrelations): CorpusDescription | null {
  const id = table.meta.corpus;
  return (id && CorpusDescriptions[id]) || null;
}

// Whether a metric may carry a tier at all: judgeable agency, not the score
// itself, not a slice of another stat.
export function isTierable(field: Pick<StatField, "agency" | "isOutcome" | "derivedFrom">): boolean {
  return isJudgeable(field.agency) && !field.isOutcome && !field.derivedFrom;
}

// --- bands and calibration ---------------------------------------------------------------

const BAND_KEYS = ["min", "p05", "p10", "p25", "median", "p75", "p90", "p95", "max", "mean", "n"] as const;

export function isReferenceBand(value: unknown): value is ReferenceBand {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return BAND_KEYS.every((k) => typeof v[k] === "number");
}

export function referenceBand(
  mode: Mode | null | undefined, kind: string, statId: string, fieldKey: string, table: ReferenceDistributionsTable = ReferenceDistributions,
): ReferenceBand | null {
  if (!mode) return null;
  const scope = table[mode]?.[kind === "team" ? "team" : "player"];
  const value = scope?.[`${statId}Stats`]?.[fieldKey];
  return isReferenceBand(value) ? value : null;
}

export function calibrationEntry(
  mode: Mode, kind: Kind, category: string, table: RatingCalibrationTable = RatingCalibration,
): CalibrationEntry | null {
  const e = table.modes[mode]?.[kind]?.[category] as Partial<CalibrationEntry> | undefined;
  if (!e || typeof e.mean !== "number" || typeof e.sigma !== "number" || typeof e.n !== "number" || !(e.sigma > 0)) return null;
  return e as CalibrationEntry;
}

// --- normalisation of fields the catalogue does not list -----------------------------------------

const RAW_EXTRAS: Record<string, string> = {
  "player:backboard": "frames_since_last_backboard last_backboard_frame last_backboard_time time_since_last_backboard",
  "player:bump": "last_bump_frame last_bump_strength last_bump_time",
  "player:ceilingShot": "frames_since_last_ceiling_shot last_ceiling_shot_frame last_ceiling_shot_time last_confidence time_since_last_ceiling_shot",
  "player:center": "frames_since_last_center last_center_frame last_center_time time_since_last_center",
  "player:core": "last_average_boost_in_goal_against_leadup last_boost_on_goal_against last_goal_ball_air_time last_min_boost_in_goal_against_leadup goal_against_boost_leadup_sample_count goal_against_boost_sample_count goal_against_position_sample_count goal_ball_air_time_sample_count scoring_goal_last_touch_position_sample_count",
  "player:doubleTap": "frames_since_last_double_tap last_double_tap_frame last_double_tap_time time_since_last_double_tap",
  "player:flick": "frames_since_last_flick last_confidence last_flick_frame last_flick_time time_since_last_flick",
  "player:halfFlip": "frames_since_last_half_flip last_half_flip_frame last_half_flip_time last_quality time_since_last_half_flip",
  "player:halfVolley": "frames_since_last_half_volley last_half_volley_frame last_half_volley_time time_since_last_half_volley",
  "player:oneTimer": "frames_since_last_one_timer last_one_timer_frame last_one_timer_time time_since_last_one_timer",
  "player:pass": "frames_since_last_completed_pass last_completed_pass_frame last_completed_pass_time time_since_last_completed_pass",
  "player:speedFlip": "frames_since_last_speed_flip last_quality last_speed_flip_frame last_speed_flip_time time_since_last_speed_flip",
  "player:touch": "frames_since_last_touch last_ball_speed_change last_touch_frame last_touch_time time_since_last_touch",
  "player:wallAerial": "frames_since_last_wall_aerial last_confidence last_wall_aerial_frame last_wall_aerial_time time_since_last_wall_aerial",
  "player:wallAerialShot": "frames_since_last_wall_aerial_shot last_confidence last_wall_aerial_shot_frame last_wall_aerial_shot_time time_since_last_wall_aerial_shot",
  "player:wavedash": "frames_since_last_wavedash last_quality last_wavedash_frame last_wavedash_time time_since_last_wavedash",
  "player:whiff": "frames_since_last_whiff last_closest_approach_distance last_whiff_frame last_whiff_time time_since_last_whiff best_closest_approach_distance",
  "player:kickoff": "boost_after_sample_count support_distance_sample_count",
  "player:dodgeReset": "flip_reset_min_time_to_use",
  "player:flipReset": "min_time_to_use",
  "team:core": "last_goal_ball_air_time goal_ball_air_time_sample_count",
  "team:kickoff": "boost_after_sample_count win_strength_sample_count",
};

export const NormalizationExtras: Readonly<Record<string, NormSpec>> = {
  ...Object.fromEntries(
    Object.entries(RAW_EXTRAS).flatMap(([prefix, keys]) => keys.split(" ").map((k) => [`${prefix}.${k}`, { class: "raw" } as NormSpec])),
  ),
  "team:core.score": { class: "perMinute" },
  "player:core.score": { class: "perMinute" },
  "player:core.goals_conceded_while_last_defender": { class: "perMinute" },
  "team:positioning.time_closest_to_ball_team": { class: "fraction", denom: ["tracked_time"] },
  "player:whiff.disrupted_attempt_count": { class: "perCount", denom: ["touch.touch_count"] },
  "player:whiff.aerial_disrupted_attempt_count": { class: "perCount", denom: ["disrupted_attempt_count"] },
};

// Extras first, then every catalogue field's own normalisation over them.
export const NormalizationTable: Readonly<Record<string, NormSpec>> = {
  ...NormalizationExtras,
  ...Object.fromEntries(
    [...teamGroups, ...playerGroups].flatMap((g) => g.fields.map((f) => [metricRef(g.kind, g.id, f.key), f.norm])),
  ),
};

// --- fingerprint -----------------------------------------------------------------

// 32-bit FNV-1a over the text's UTF-16 code units, written in base 36.
export function fingerprint(text: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return (h >>> 0).toString(36);
}

// --- dataset summary and ranks ----------------------------------------------------------------

export function datasetMode(mode: Mode | null | undefined, summary: DatasetSummaryRecord = DatasetSummary): DatasetMode | null {
  return (mode && summary.modes[mode]) || null;
}

export function topThree(counts: Record<string, number>): string[] {
  return Object.entries(counts)
    .map(([k, v], i) => ({ k, v, i }))
    .sort((a, b) => b.v - a.v || a.i - b.i)
    .slice(0, 3)
    .map((x) => x.k);
}

export function datasetTopRanks(summary: DatasetSummaryRecord = DatasetSummary): string[] {
  const sum: Record<string, number> = {};
  for (const mode of ["1v1", "2v2", "3v3"] as const) {
    for (const [rank, n] of Object.entries(summary.modes[mode]?.rankDistribution ?? {})) sum[rank] = (sum[rank] ?? 0) + n;
  }
  return topThree(sum);
}

// The reference in words, from the dataset summary: how many replays, and
// their ranks where the replays carry any ("36 unranked replays", "3,000
// Duel replays, GC1 to SSL"). The interface names the reference so and
// never claims a rank that the sample doesn't hold.
export function referenceSampleText(summary: DatasetSummaryRecord = DatasetSummary, mode?: Mode): string {
  const modes = mode ? [summary.modes[mode]].filter((m): m is DatasetMode => !!m) : Object.values(summary.modes);
  const replays = mode ? (modes[0]?.replays ?? 0) : summary.totalReplays;
  const ranked = modes.some((m) => m.ranked > 0);
  const unranked = modes.length > 0 && !ranked;
  const noun = `${mode ? `${MODE_LABELS[mode]} ` : ""}replay${replays === 1 ? "" : "s"}`;
  const counted = `${replays.toLocaleString()} ${unranked ? "unranked " : ""}${noun}`;
  if (!ranked) return counted;
  const ranks = [...(mode ? topThree(modes[0]!.rankDistribution) : datasetTopRanks(summary))].sort(compareRanks).map(rankAbbreviation);
  if (ranks.length === 0) return counted;
  return `${counted}, ${ranks.length === 1 ? ranks[0] : `${ranks[0]} to ${ranks[ranks.length - 1]}`}`;
}

export const RankAbbreviations: ReadonlyArray<[string, string]> = [
  ["Supersonic Legend", "SSL"], ["Grand Champion III", "GC3"], ["Grand Champion II", "GC2"], ["Grand Champion I", "GC1"],
  ["Champion III", "C3"], ["Champion II", "C2"], ["Champion I", "C1"], ["Diamond III", "D3"], ["Diamond II", "D2"],
  ["Diamond I", "D1"], ["Platinum III", "P3"], ["Platinum II", "P2"], ["Platinum I", "P1"],
];
const rankPosition = new Map(RankAbbreviations.map(([name], i) => [name, i]));

export function rankAbbreviation(rank: string): string {
  return RankAbbreviations.find(([name]) => name === rank)?.[1] ?? rank;
}

// For an ascending sort: names outside the table first, then the lowest rank up.
export function compareRanks(a: string, b: string): number {
  return (rankPosition.get(b) ?? RankAbbreviations.length) - (rankPosition.get(a) ?? RankAbbreviations.length);
}

// Every metric a table may key: the catalogue's references and the extras.
export function isKnownMetric(ref: string): boolean {
  if (ref in NormalizationExtras) return true;
  const a = parseMetricRef(ref);
  return findField(a.kind, a.statId, a.fieldKey).field !== undefined;
}

export { allMetricRefs };
