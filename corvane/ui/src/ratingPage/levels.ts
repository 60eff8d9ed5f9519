// The rating page's fixed scales: how trustworthy a mode's average is by its
// number of rated games, how a percentile share reads against the reference
// players, and the trend chart's axis.

import { displayRating } from "../rating/tiers";
import { roundHalfUp } from "../rating/payload";

export type Tone = "rose" | "amber" | "emerald" | "zinc";

export const ToneText: Readonly<Record<Tone, string>> = {
  rose: "text-rose-500",
  amber: "text-amber-500",
  emerald: "text-emerald-500",
  zinc: "text-zinc-500",
};

export const ToneFill: Readonly<Record<Tone, string>> = {
  rose: "var(--color-rose-500)",
  amber: "var(--color-amber-500)",
  emerald: "var(--color-emerald-500)",
  zinc: "var(--color-zinc-500)",
};

export interface AccuracyLevel {
  level: "low" | "medium" | "high";
  min: number;
  label: string;
  tone: Tone;
}

export const AccuracyLevels: readonly AccuracyLevel[] = [
  { level: "low", min: 1, label: "Low", tone: "rose" },
  { level: "medium", min: 50, label: "Medium", tone: "amber" },
  { level: "high", min: 100, label: "High", tone: "emerald" },
];

export function accuracyLevel(rated: number): AccuracyLevel | null {
  let found: AccuracyLevel | null = null;
  for (const l of AccuracyLevels) if (l.min <= rated) found = l;
  return found;
}

export function nextAccuracyLevel(rated: number): { level: AccuracyLevel; missing: number } | null {
  const level = AccuracyLevels.find((l) => l.min > rated);
  return level ? { level, missing: level.min - rated } : null;
}

export function accuracyRangeText(index: number): string {
  const level = AccuracyLevels[index]!;
  const next = AccuracyLevels[index + 1];
  if (!next) return `${level.min}+`;
  return next.min - 1 === level.min ? `${level.min}` : `${level.min}–${next.min - 1}`;
}

export const gamesText = (n: number) => (n === 1 ? "1 game" : `${n} games`);

// "Based on 49 games rated in 2v2, 1 game more for medium."
export function accuracyBasis(mode: string, rated: number): string {
  const next = nextAccuracyLevel(rated);
  const more = next ? `, ${gamesText(next.missing)} more for ${next.level.label.toLowerCase()}` : "";
  return `Based on ${gamesText(rated)} rated in ${mode}${more}.`;
}

export interface VerdictLevel {
  level: "wellBelow" | "below" | "sslLevel" | "above" | "wellAbove";
  label: string;
  tone: Tone;
}

const Verdicts = {
  wellBelow: { level: "wellBelow", label: "Well below reference", tone: "rose" },
  below: { level: "below", label: "Below reference", tone: "amber" },
  sslLevel: { level: "sslLevel", label: "Reference level", tone: "zinc" },
  above: { level: "above", label: "Above reference", tone: "emerald" },
  wellAbove: { level: "wellAbove", label: "Well above reference", tone: "emerald" },
} as const satisfies Record<string, VerdictLevel>;

// A missing share reads as the middle of the reference players.
export function verdictOf(share: number | null): VerdictLevel {
  const p = share ?? 50;
  if (p <= 15.9) return Verdicts.wellBelow;
  if (p <= 38.2) return Verdicts.below;
  if (p >= 84.1) return Verdicts.wellAbove;
  if (p >= 61.8) return Verdicts.above;
  return Verdicts.sslLevel;
}

// A share as the gauge writes it: whole, never 0 % or 100 %.
export function gaugePercent(share: number): string {
  return `${Math.min(99, Math.max(1, roundHalfUp(share)))}%`;
}

// The change of the last ten games against the mode's average, in displayed
// points.
export function recentChange(recentAverage: number, average: number): { text: string; tone: "up" | "down" | "flat"; arrow: "up" | "down" } {
  const r = displayRating(recentAverage) - displayRating(average);
  return { text: r > 0 ? `+${r}` : String(r), tone: r > 0 ? "up" : r < 0 ? "down" : "flat", arrow: r >= 0 ? "up" : "down" };
}

// The trend's vertical axis: the one-deviation band always in view, 5 % room
// above and below, ticks on every tenth.
export function trendAxis(values: readonly number[], band: readonly [number, number] = [0.85, 1.15], step = 0.1): { domain: [number, number]; ticks: number[] } {
  const lo = Math.min(band[0], ...values);
  const hi = Math.max(band[1], ...values);
  const pad = (hi - lo) * 0.05 || 0.01;
  const domain: [number, number] = [lo - pad, hi + pad];
  const ticks: number[] = [];
  // Whole tick indices, so that 0.1 steps do not drift (0.30000000000000004).
  for (let k = Math.ceil(domain[0] / step - 1e-9); k * step <= domain[1] + 1e-9; k++) ticks.push(roundTo(k * step));
  return { domain, ticks };
}

const roundTo = (x: number) => Math.round(x * 1e9) / 1e9;

export type BreakdownSide = "all" | "wins" | "losses";
export const BreakdownSides: ReadonlyArray<{ side: BreakdownSide; label: string }> = [
  { side: "all", label: "All" },
  { side: "wins", label: "Wins" },
  { side: "losses", label: "Losses" },
];

// Rows by the chosen side's share, highest first; a missing share counts as
// −1, so it sorts below every share; ties keep their order.
export function bySideDescending<T extends Record<BreakdownSide, number | null>>(rows: readonly T[], side: BreakdownSide): T[] {
  return rows
    .map((row, i) => ({ row, i }))
    .sort((a, b) => (b.row[side] ?? -1) - (a.row[side] ?? -1) || a.i - b.i)
    .map((x) => x.row);
}
