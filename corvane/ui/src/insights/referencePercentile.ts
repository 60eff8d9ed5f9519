// A reference percentile (0 to 100, already turned so that higher is
// better) as a sentence about the reference sample: the share of its
// player games that the value beats, never a rank the sample doesn't hold.
export function referencePercentileText(percentile: number): string {
  const clamp = (x: number) => Math.min(99, Math.max(1, Math.round(x)));
  return percentile >= 50 ? `better than ${clamp(percentile)}% of the reference` : `worse than ${clamp(100 - percentile)}% of the reference`;
}
