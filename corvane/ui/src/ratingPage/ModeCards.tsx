import type { KeyboardEvent } from "react";
import { ArrowDownIcon, ArrowUpIcon, Loader2Icon, PencilIcon, SettingsIcon, ZapIcon, BatteryFullIcon, BatteryLowIcon, BatteryMediumIcon } from "lucide-react";
import { PickPlayerHint, WidgetCard } from "../components/display";
import { RatingBadge, toneTextClass } from "../components/RatingBadge";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { cn } from "../lib/utils";
import { BulkComputeDialog } from "../metrics/BulkComputeDialog";
import { useBulkComputeStore, type ComputeScope } from "../metrics/bulkCompute";
import { ratingTier } from "../rating/tiers";
import { MODE_LABELS, MODES, type Mode } from "../rating/payload";
import { recentForm, type ModeRatingSummary, type RatedGame } from "../rating/summaries";
import { accuracyBasis, accuracyLevel, AccuracyLevels, accuracyRangeText, recentChange, ToneText } from "./levels";
import { BigNumber, SegmentBar } from "./pieces";
import { RatingPeriodPicker } from "./RatingPeriodPicker";

export const tierToneClass = (rating: number | null | undefined) => toneTextClass(ratingTier(rating).tone);

type ModeRatings = Record<Mode, ModeRatingSummary> | null;

export function ComputedReplaysCard({ userKey, modeRatings }: { userKey: string | null; modeRatings: ModeRatings }) {
  const progress = useBulkComputeStore();
  if (userKey === null || modeRatings === null) {
    return (
      <WidgetCard title="Computed replays">
        <PickPlayerHint />
      </WidgetCard>
    );
  }
  const total = MODES.reduce((sum, m) => sum + modeRatings[m].games, 0);
  const computed = MODES.reduce((sum, m) => sum + modeRatings[m].computed, 0);
  const missing = total - computed;
  const running = progress.status === "running" || progress.status === "cancelling";
  return (
    <WidgetCard title="Computed replays">
      <BigNumber
        value={computed.toLocaleString()}
        detail={`/ ${total.toLocaleString()}`}
        bar={<SegmentBar segments={[{ weight: computed, className: "bg-primary" }, { weight: missing, className: "bg-muted" }]} />}
      />
      <div className="mt-4 space-y-3">
        <RatingPeriodPicker label="Period" />
        <BulkComputeDialog userKey={userKey} className="h-8 w-full text-xs">
          {running ? (
            <>
              <Loader2Icon className="animate-spin" />
              Computing {progress.done}/{progress.total}
            </>
          ) : missing > 0 ? (
            <>
              <ZapIcon />
              Compute {missing.toLocaleString()} more
            </>
          ) : (
            <>
              {total > 0 ? <SettingsIcon /> : <PencilIcon />}
              Edit rating calculation
            </>
          )}
        </BulkComputeDialog>
      </div>
    </WidgetCard>
  );
}

const LevelIcons = { low: BatteryLowIcon, medium: BatteryMediumIcon, high: BatteryFullIcon } as const;

export function RatingAccuracy({ mode, summary }: { mode: string; summary: ModeRatingSummary }) {
  const level = accuracyLevel(summary.rated);
  const Icon = level ? LevelIcons[level.level] : null;
  const trigger = (
    <span className="flex items-center gap-1 text-xs text-muted-foreground tabular-nums" data-testid={`accuracy-${mode}`}>
      {Icon && level ? <Icon className={cn("size-4", ToneText[level.tone])} aria-label={`${level.label} accuracy`} /> : null}
      {summary.rated}/{summary.games}
    </span>
  );
  if (!level) return trigger;
  const uncomputed = summary.computed - summary.rated;
  return (
    <Tooltip>
      <TooltipTrigger asChild>{trigger}</TooltipTrigger>
      <TooltipContent className="flex-col items-start gap-1.5">
        <b>
          {mode} rating accuracy: {level.label}
        </b>
        <span>Get your accuracy up so your rating can be considered reliable. Grind!</span>
        <ul>
          {AccuracyLevels.map((l, i) => (
            <li key={l.level} className={l.level === level.level ? "font-bold" : "opacity-60"}>
              {l.label} {accuracyRangeText(i)} rated
            </li>
          ))}
        </ul>
        <span>{accuracyBasis(mode, summary.rated)}</span>
        {uncomputed > 0 ? (
          <span>
            {uncomputed} computed {uncomputed > 1 ? "replays" : "replay"} couldn't be fully rated.
          </span>
        ) : null}
      </TooltipContent>
    </Tooltip>
  );
}

const teamSizeOfMode: Record<Mode, ComputeScope> = { "1v1": 1, "2v2": 2, "3v3": 3 };

export function ModeRatingCard({
  mode, userKey, modeRatings, rated, selectedMode, onSelect,
}: { mode: Mode; userKey: string | null; modeRatings: ModeRatings; rated: readonly RatedGame[] | null; selectedMode: Mode; onSelect: (mode: Mode) => void }) {
  const summary = modeRatings?.[mode] ?? null;
  const clickable = modeRatings !== null;
  const form = summary?.average != null && rated ? recentForm(rated.filter((g) => g.mode === mode)) : null;
  const change = form && summary?.average != null ? recentChange(form.average, summary.average) : null;
  const onKey = (event: KeyboardEvent) => {
    if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      onSelect(mode);
    }
  };
  return (
    <div
      data-mode-card={mode}
      aria-pressed={clickable ? selectedMode === mode : undefined}
      role={clickable ? "button" : undefined}
      tabIndex={clickable ? 0 : undefined}
      onClick={clickable ? () => onSelect(mode) : undefined}
      onKeyDown={clickable ? onKey : undefined}
      className={cn("transition-opacity", clickable && "cursor-pointer", clickable && selectedMode !== mode && "opacity-40 hover:opacity-90")}
    >
      <WidgetCard title={`Overall ${MODE_LABELS[mode]}`} action={summary ? <RatingAccuracy mode={mode} summary={summary} /> : undefined} className="h-full">
        {summary === null ? (
          <PickPlayerHint />
        ) : (
          <div className="space-y-3">
            <div className="flex items-center gap-3">
              <RatingBadge rating={summary.average} modeText={mode} className="text-4xl font-black" />
              {summary.average !== null ? (
                <div className="flex flex-col text-sm">
                  <span className={cn("font-semibold", tierToneClass(summary.average))}>{ratingTier(summary.average).label}</span>
                  {change ? (
                    <span className="flex items-center gap-1 text-xs" data-testid={`recent-${mode}`}>
                      {change.arrow === "up" ? <ArrowUpIcon className="size-3" /> : <ArrowDownIcon className="size-3" />}
                      <span className={cn(change.tone === "up" && "text-emerald-500", change.tone === "down" && "text-rose-500")}>{change.text}</span>
                      <span className="text-muted-foreground">last {10}</span>
                    </span>
                  ) : null}
                </div>
              ) : null}
            </div>
            {summary.min !== null && summary.max !== null ? (
              <div className="flex gap-4 text-xs text-muted-foreground">
                <span className="flex items-center gap-1">
                  Low <RatingBadge rating={summary.min} hideStar modeText={mode} />
                </span>
                <span className="flex items-center gap-1">
                  High <RatingBadge rating={summary.max} hideStar modeText={mode} />
                </span>
              </div>
            ) : null}
            {userKey !== null && summary.average === null && summary.games > summary.computed ? (
              <div onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
                <BulkComputeDialog
                  userKey={userKey}
                  defaultScope={teamSizeOfMode[mode]}
                  className="h-auto border-0 bg-transparent p-0 text-xs text-primary underline-offset-4 hover:bg-transparent hover:underline"
                >
                  {" "}Compute {MODE_LABELS[mode]} ratings
                </BulkComputeDialog>
              </div>
            ) : null}
          </div>
        )}
      </WidgetCard>
    </div>
  );
}
