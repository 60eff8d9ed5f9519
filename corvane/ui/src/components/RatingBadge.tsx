import type { ReactNode } from "react";
import { StarIcon } from "lucide-react";
import { cn } from "../lib/utils";
import { displayRating, ratingTier, ratingTierIndex, tierRangeLabel } from "../rating/tiers";
import { Tooltip, TooltipContent, TooltipTrigger } from "./ui/tooltip";

// How a rating is shown everywhere: a star, the displayed number in the
// tone of its tier and a tooltip that explains the tier.

// Text classes of the tier tones, written out so the style sheet has them.
const ToneTextClasses: Readonly<Record<string, string>> = {
  "purple-500": "text-purple-500",
  "emerald-500": "text-emerald-500",
  foreground: "text-foreground",
  "yellow-500": "text-yellow-500",
  "orange-500": "text-orange-500",
  "rose-500": "text-rose-500",
};

export function toneTextClass(tone: string): string {
  return ToneTextClasses[tone] ?? "text-foreground";
}

// The text class of a rating's tier.
export function ratingToneClass(rating: number): string {
  return toneTextClass(ratingTier(rating).tone);
}

export function lowConfidenceSentence(modeText: string | undefined): string {
  const baseline = modeText ? `the ${modeText} reference` : "the reference";
  return ` — low confidence: at least one input has too few samples in ${baseline} to be reliable.`;
}

export interface RatingBadgeProps {
  rating: number | null;
  lowConfidence?: boolean;
  hideStar?: boolean;
  modeText?: string;
  tooltip?: ReactNode;
  // Off by default when there is no rating; false forces the tooltip on.
  tooltipDisabled?: boolean;
  size?: "sm" | "md" | "lg";
  className?: string;
}

const SizeClasses = { sm: "text-xs [&_svg]:size-3", md: "text-sm [&_svg]:size-3.5", lg: "text-3xl [&_svg]:size-6" } as const;

export function RatingTooltipBody({ rating, lowConfidence = false, modeText, children }: { rating: number | null; lowConfidence?: boolean; modeText?: string; children?: ReactNode }) {
  const index = ratingTierIndex(rating);
  const tier = ratingTier(rating);
  return (
    <div className="flex flex-col gap-1">
      {rating !== null ? (
        <p>
          <b>
            {tierRangeLabel(index)} {tier.label}
          </b>
        </p>
      ) : null}
      <p>
        {rating !== null ? tier.description : null}
        {lowConfidence ? lowConfidenceSentence(modeText) : null}
      </p>
      {children}
    </div>
  );
}

export function RatingBadge({ rating, lowConfidence = false, hideStar = false, modeText, tooltip, tooltipDisabled, size = "md", className }: RatingBadgeProps) {
  const has = rating !== null && Number.isFinite(rating);
  const value = has ? rating : null;
  const tone = lowConfidence ? "text-muted-foreground" : value === null ? "text-muted-foreground" : ratingToneClass(value);
  const badge = (
    <span
      className={cn("inline-flex items-center gap-1 font-bold tabular-nums", SizeClasses[size], tone, className)}
      data-rating-badge=""
      data-tier={value === null ? undefined : ratingTierIndex(value)}
    >
      {hideStar ? null : <StarIcon aria-hidden className="fill-current" />}
      <span>
        {value === null ? "?" : displayRating(value)}
        {lowConfidence ? "*" : null}
      </span>
    </span>
  );
  const disabled = tooltipDisabled ?? value === null;
  if (disabled) return badge;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span tabIndex={0} className="inline-flex outline-none">
          {badge}
        </span>
      </TooltipTrigger>
      <TooltipContent>
        <RatingTooltipBody rating={value} lowConfidence={lowConfidence} {...(modeText !== undefined ? { modeText } : {})}>
          {tooltip}
        </RatingTooltipBody>
      </TooltipContent>
    </Tooltip>
  );
}
