// Hand-checkable reference tables for tests: every catalogue metric has, in
// every mode, a band centred on 0 whose standard-score spread is exactly 1,
// and a correlation of +0.3 over 1,000 observations (-0.3 for whiffs). A few
// entries differ on purpose, as marked. Tests swap these in for the
// generated tables with vi.mock.

import { allMetricRefs, parseMetricRef } from "../catalogue";
import type { Mode } from "../payload";
import type {
  CorrelationEntry, DatasetSummaryRecord, RatingCalibrationTable, ReferenceBand, ReferenceDistributionsTable, WinCorrelationsTable,
} from "../reference";

// (p90 - p10) / 2.5631 = 1
const HALF = 2.5631 / 2;
export const unitBand = (mean = 0, n = 1000): ReferenceBand => ({
  min: mean - 3, p05: mean - 1.6, p10: mean - HALF, p25: mean - 0.6, median: mean, p75: mean + 0.6,
  p90: mean + HALF, p95: mean + 1.6, max: mean + 3, mean, n,
});

export const FLAT_REF = "player:touch.wall_touch_count"; // p90 equals p10
export const FEW_SAMPLES_REF = "player:touch.first_touch_count"; // n below 100
export const NEGATIVE_REFS = ["player:whiff.whiff_count", "player:boost.time_zero_boost", "team:boost.time_zero_boost"];

function bands(): ReferenceDistributionsTable {
  const out: ReferenceDistributionsTable = {};
  for (const mode of ["1v1", "2v2", "3v3"] as Mode[]) {
    const t = { mode, player: {} as Record<string, Record<string, unknown> | null>, team: {} as Record<string, Record<string, unknown> | null> };
    for (const ref of allMetricRefs) {
      const a = parseMetricRef(ref);
      const scope = a.kind === "team" ? t.team : t.player;
      const section = (scope[`${a.statId}Stats`] ??= {}) as Record<string, unknown>;
      section[a.fieldKey] = ref === FLAT_REF ? { ...unitBand(), p10: 0, p90: 0 } : ref === FEW_SAMPLES_REF ? unitBand(0, 50) : unitBand();
    }
    if (mode === "1v1") t.player.oneTimerStats = null;
    out[mode] = t;
  }
  return out;
}

function correlations(): WinCorrelationsTable {
  const all: Record<string, CorrelationEntry> = {};
  for (const ref of allMetricRefs) all[ref] = { r: NEGATIVE_REFS.includes(ref) ? -0.3 : 0.3, n: 1000 };
  return { meta: { corpus: "synthetic", modes: {}, totals: { linesRead: 1000 } }, buckets: { all } };
}

function calibration(): RatingCalibrationTable {
  const entry = { mean: 0, sigma: 1, n: 1000 };
  const cats = (ids: string[]) => Object.fromEntries(ids.map((id) => [id, { ...entry }]));
  const team = ["overall", "threat", "control", "discipline", "defense", "duel"];
  const player = ["overall", "impact", ...team.slice(1)];
  const modes: RatingCalibrationTable["modes"] = {};
  for (const mode of ["1v1", "2v2", "3v3"] as Mode[]) modes[mode] = { team: cats(team), player: cats(player) };
  modes["3v3"]!.player.duel = { mean: 0, sigma: 0, n: 10 };
  return { inputs: "synthetic", modes };
}

export const bandsModule = { ReferenceDistributions: bands() };
export const correlationsModule = { WinCorrelations: correlations(), CorpusDescriptions: {} };
export const calibrationModule = { RatingCalibration: calibration() };
export const datasetModule = {
  DatasetSummary: { totalReplays: 0, modes: {}, dateRange: { oldest: null, newest: null }, replaysPerMode: {}, topPlayers: [], uniquePlayerCount: 0 } as DatasetSummaryRecord,
};
