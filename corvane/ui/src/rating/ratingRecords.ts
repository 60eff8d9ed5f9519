// How a replay's ratings are written into the rating index: the player
// records with their compact insights, and the quantisation of the
// fundamental fields they carry. Both read the rating engine and the
// reference tables, so this module is loaded only when a record is built or
// read back field by field (the rating page, the replay detail page).

import type { CategoryId } from "./engine";
import { applicableFundamentals, fundamentalRefs } from "./fundamentals";
import { playerInsightSource, ratePlayers, topRatedPlayer, type PlayerInsightSource } from "./judgements";
import type { MetricsPayload, Mode, ReplaySummary } from "./payload";
import { modeOfPlayers, replayWinner, roundHalfUp } from "./payload";
import type { RatingInsight, ReplayRatingRecord } from "./ratingIndex";
import { fingerprint, RatingCalibration, referenceBand } from "./reference";

// --- quantisation --------------------------------------------------------------------

export interface QuantizationEntry {
  ref: string;
  statId: string;
  fieldKey: string;
  median: number;
  step: number;
  anchors: number[];
}

const ANCHOR_KEYS = ["min", "p05", "p10", "p25", "median", "p75", "p90", "p95", "max"] as const;

function quantizationTable(mode: Mode): QuantizationEntry[] {
  const out: QuantizationEntry[] = [];
  const seen = new Set<string>();
  for (const f of applicableFundamentals(mode)) {
    for (const { statId, fieldKey } of fundamentalRefs(f, "player")) {
      const ref = `${statId}.${fieldKey}`;
      const band = referenceBand(mode, "player", statId, fieldKey);
      if (!band || seen.has(ref)) continue;
      seen.add(ref);
      const anchors: number[] = [];
      for (const k of ANCHOR_KEYS) if (!anchors.includes(band[k])) anchors.push(band[k]);
      const spread = band.p90 - band.p10 || band.max - band.min || 1;
      let gap = Number.POSITIVE_INFINITY;
      for (let i = 1; i < anchors.length; i++) gap = Math.min(gap, Math.abs(anchors[i]! - anchors[i - 1]!));
      out.push({ ref, statId, fieldKey, median: band.median, step: Math.min(spread / 500, gap / 32), anchors });
    }
  }
  return out;
}

export const QuantizationTables: Readonly<Record<Mode, readonly QuantizationEntry[]>> = {
  "1v1": quantizationTable("1v1"),
  "2v2": quantizationTable("2v2"),
  "3v3": quantizationTable("3v3"),
};

export function fieldSlot(mode: Mode, statId: string, fieldKey: string): number | undefined {
  const i = QuantizationTables[mode].findIndex((e) => e.ref === `${statId}.${fieldKey}`);
  return i < 0 ? undefined : i;
}

export function slotRef(mode: Mode, index: number): string | undefined {
  const e = QuantizationTables[mode][index];
  return e ? `player:${e.ref}` : undefined;
}

export function quantizeFields(mode: Mode, values: ReadonlyMap<string, number> | Record<string, number>): Array<number | null> {
  const get = (ref: string) => (values instanceof Map ? values.get(ref) : (values as Record<string, number>)[ref]);
  const out = QuantizationTables[mode].map((e) => {
    const v = get(e.ref);
    return typeof v === "number" && Number.isFinite(v) ? roundHalfUp((v - e.median) / e.step) : null;
  });
  while (out.length > 0 && out[out.length - 1] === null) out.pop();
  return out;
}

export function fieldDecoder(mode: Mode, statId: string, fieldKey: string): ((fields: ReadonlyArray<number | null> | undefined) => number | null) | undefined {
  const i = fieldSlot(mode, statId, fieldKey);
  if (i === undefined) return undefined;
  const e = QuantizationTables[mode][i]!;
  return (fields) => {
    const q = fields?.[i];
    if (typeof q !== "number") return null;
    const v = e.median + q * e.step;
    return e.anchors.find((a) => Math.abs(a - v) <= e.step / 2) ?? v;
  };
}

// The version the index must carry for records built here: it changes with
// the calibration and with the bands the quantisation uses. The index store
// holds a copy (`indexVersion`), so that loading the index needs none of the
// tables; a test keeps the two equal.
export const versionOfTables = `8-${fingerprint(JSON.stringify([RatingCalibration, QuantizationTables]))}`;

// --- records ---------------------------------------------------------------------

const round3 = (x: number) => roundHalfUp(x * 1000) / 1000;

export function compactInsight(source: PlayerInsightSource, mode: Mode, playmaker: boolean): RatingInsight {
  const categories: Partial<Record<CategoryId, number>> = {};
  for (const c of source.me.rating.categories) categories[c.categoryId] = round3(c.rating);
  const values = new Map<string, number>();
  for (const s of source.scores) for (const f of s.fields) if (!values.has(`${f.statId}.${f.fieldKey}`)) values.set(`${f.statId}.${f.fieldKey}`, f.value);
  const slot = source.leak ? fieldSlot(mode, source.leak.field.statId, source.leak.field.fieldKey) : undefined;
  return {
    categories,
    playmaker,
    deciding: source.deciding ? { categoryId: source.deciding.categoryId, won: source.deciding.won } : null,
    strength: source.strength?.principle.id ?? null,
    flaw: source.leak && slot !== undefined
      ? { principleId: source.leak.principle.id, slot, severity: source.leak.severity, impact: source.leak.field.impact ?? null }
      : null,
    fields: quantizeFields(mode, values),
  };
}

export function buildReplayRecord(payload: MetricsPayload, summary: ReplaySummary): ReplayRatingRecord {
  const mode = modeOfPlayers(summary.players);
  if (!mode) return {};
  const entries = ratePlayers(payload, summary.players, mode);
  const top = topRatedPlayer(entries.values());
  const winner = replayWinner(summary);
  const record: ReplayRatingRecord = {};
  for (const e of entries.values()) {
    if (e.rating.rating === null) continue;
    const source = playerInsightSource(payload, mode, entries, e.headerKey, winner);
    if (!source) continue;
    record[e.headerKey] = { rating: e.rating.rating, lowConfidence: e.rating.lowConfidence, insight: compactInsight(source, mode, top?.headerKey === e.headerKey) };
  }
  return record;
}
