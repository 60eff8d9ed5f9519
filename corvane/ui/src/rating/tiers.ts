// The rating scale as it is shown: a rating times 100, the six tiers named
// from "Peaking" to "Choking", and the ranges the charts draw. Nothing here
// reads the reference tables, so the pages that only show stored ratings
// (the Overview, the Replays list) need no more than this.

import { roundHalfUp } from "./payload";

export interface RatingTier {
  min: number;
  label: string;
  description: string;
  tone: string;
}

export const RATING_TIERS: readonly RatingTier[] = [
  { min: 1 + 0.15 * (7 / 3), label: "Peaking", description: "Far above the reference average.", tone: "purple-500" },
  { min: 1 + 0.15, label: "Popping off", description: "Standout, well above the reference average.", tone: "emerald-500" },
  { min: 1, label: "Consistent", description: "Right at the reference average.", tone: "foreground" },
  { min: 1 - 0.15, label: "Coasting", description: "Slightly under the reference average.", tone: "yellow-500" },
  { min: 1 - 0.3, label: "Slipping", description: "Well under the reference average.", tone: "orange-500" },
  { min: Number.NEGATIVE_INFINITY, label: "Choking", description: "Far below the reference average.", tone: "rose-500" },
];

export function displayRating(rating: number): number {
  return roundHalfUp(rating * 100);
}

const tierMinimum = (t: RatingTier) => roundHalfUp(t.min * 100);

export function ratingTierIndex(rating: number | null | undefined): number {
  const last = RATING_TIERS.length - 1;
  if (typeof rating !== "number" || Number.isNaN(rating)) return last;
  const shown = displayRating(rating);
  const i = RATING_TIERS.findIndex((t, k) => k < last && tierMinimum(t) <= shown);
  return i < 0 ? last : i;
}

export function ratingTier(rating: number | null | undefined): RatingTier {
  return RATING_TIERS[ratingTierIndex(rating)]!;
}

export function tierRangeLabel(index: number): string {
  const last = RATING_TIERS.length - 1;
  if (index >= last) return `<${tierMinimum(RATING_TIERS[last - 1]!)}`;
  return `${tierMinimum(RATING_TIERS[Math.max(0, index)]!)}+`;
}

export const RATING_SCALE_SENTENCE = `One number per team or player, where ${displayRating(1)} is the average player of the reference sample and each ${displayRating(0.15)} step is one standard deviation of it.`;
export const ONE_DEVIATION_BAND = [0.85, 1.15] as const;
export const DISPLAY_RANGE = [0.5, 1.5] as const;
