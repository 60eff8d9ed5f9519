// A reference percentile (0 to 100, already turned so that higher is
// better) as a sentence about the SSL reference players.
export function sslPercentileText(percentile: number): string {
  const clamp = (x: number) => Math.min(99, Math.max(1, Math.round(x)));
  return percentile >= 50 ? `better than ${clamp(percentile)}% of SSL players` : `worse than ${clamp(100 - percentile)}% of SSL players`;
}
