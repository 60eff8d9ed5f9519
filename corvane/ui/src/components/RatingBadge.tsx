import type { ReactNode } from "react";

// (Shared display pieces: being built.)
export function RatingBadge({ rating }: { rating: number | null; lowConfidence?: boolean; hideStar?: boolean; modeText?: string; tooltip?: ReactNode; tooltipDisabled?: boolean; className?: string }) {
  return <span>{rating === null ? "?" : String(Math.round(rating * 100))}</span>;
}
