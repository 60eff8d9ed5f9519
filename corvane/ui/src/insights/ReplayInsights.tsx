import { useMemo, type ReactNode } from "react";
import { CrownIcon, SplitIcon, TrendingDownIcon, TrendingUpIcon } from "lucide-react";
import { NotRatedNote } from "../components/display";
import { useViewerKey } from "../components/viewerKey";
import { CardFooterLink, InsightCard, InsightCardPlaceholder, InsightMessageCard, type InsightTone } from "../components/InsightCard";
import { FundamentalTitle, ImpactPill } from "../components/pills";
import { RatingBadge } from "../components/RatingBadge";
import { modeLabel, TeamColors, type Mode } from "../lib/format";
import type { PlayerKey } from "../lib/playerKey";
import type { MetricsPayload, ReplaySummary } from "../lib/types";
import { cn } from "../lib/utils";
import { findField, type RatingSubject } from "../rating/catalogue";
import { subjectDisplayValue, type CategoryId } from "../rating/engine";
import { displayRating, ratingTier } from "../rating/tiers";
import type { Fundamental } from "../rating/fundamentals";
import { judgedPercentile, type DecidingCategory, type FieldScore, type PlayerRatingEntry } from "../rating/judgements";
import { useRatingIndex } from "../rating/ratingIndexInstance";
import { replayUnjudged, subjectUnjudged, unjudgedText } from "../rating/judgeable";
import { averageExcludingReplay } from "../rating/summaries";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";
import type { InsightDeciding, InsightScope, InsightTop, ReplayInsightRecord } from "./buildReplayInsights";
import { referencePercentileText } from "./referencePercentile";
import { CategoryIcon, categoryBlurb, toneTextClass } from "./vocabulary";

// At least this many other rated games of the mode make an average worth
// comparing with.
export const MIN_AVERAGE_GAMES = 3;
const PICK_YOURSELF = "Pick yourself in the player list to see this.";

export interface InsightActions {
  onOpenCategory: (category: CategoryId, scope: InsightScope) => void;
  onOpenFundamental: (fundamentalId: string, scope: InsightScope) => void;
  onOpenList: (list: "flaws" | "strengths", scope: InsightScope) => void;
}

export interface ReplayInsightsProps extends InsightActions {
  payload: MetricsPayload | null;
  loading: boolean;
  summary: ReplaySummary;
  mode: Mode;
  scope: InsightScope;
  playerRatings: ReadonlyMap<PlayerKey, PlayerRatingEntry> | null;
  insights: ReplayInsightRecord | null;
}

const teamText = (team: number) => TeamColors[team === 1 ? 1 : 0].text;

export function ReplayInsights(props: ReplayInsightsProps) {
  const { payload, loading, insights, scope, mode } = props;
  const viewerKey = useViewerKey();
  if (!payload) {
    if (!loading) return null;
    return (
      <div data-shot="detail-insights" className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        {[0, 1, 2, 3].map((slot) => (
          <InsightCardPlaceholder key={slot} />
        ))}
      </div>
    );
  }
  const unjudged = replayUnjudged(payload);
  if (unjudged) {
    return (
      <div data-shot="detail-insights" className="cut-panel p-4">
        <NotRatedNote>{unjudgedText(unjudged)} No playmaker, strengths or flaws for it.</NotRatedNote>
      </div>
    );
  }
  if (!insights) return null;
  const { top, subject, strength, leak, deciding } = insights;
  const players = scope === "player";
  // A viewer who left early has no rating: say so rather than ask them to
  // pick themselves.
  const viewerPartial = players && viewerKey ? subjectUnjudged(payload, { kind: "player", playerKey: viewerKey }) : null;
  const pickYourself = viewerPartial && subject === null ? unjudgedText(viewerPartial) : PICK_YOURSELF;
  const footer = (count: number, one: string, many: string, list: "flaws" | "strengths") =>
    count > 0 ? (
      <CardFooterLink onClick={() => props.onOpenList(list, scope)}>
        {"See all "}
        {count}
        {" "}
        {count === 1 ? one : many}
      </CardFooterLink>
    ) : undefined;

  return (
    <div data-shot="detail-insights" className="grid grid-cols-2 gap-3 xl:grid-cols-4">
      {top ? (
        <TopRatedCard {...props} top={top} />
      ) : (
        <InsightMessageCard
          label={players ? "Playmaker" : "Top team"}
          icon={<CrownIcon className="text-yellow-500" />}
          tone="neutral"
          message={players ? "No player could be fully rated this game." : "Neither team could be fully rated."}
        />
      )}
      {strength && subject ? (
        <FundamentalInsightCard
          variant="strength"
          fundamental={strength.principle}
          field={strength.best}
          payload={payload}
          subject={subject}
          subtitle={insights.subjectLabel}
          footer={footer(insights.strengthCount, "strength", "strengths", "strengths")}
          onOpen={() => props.onOpenFundamental(strength.principle.id, scope)}
        />
      ) : (
        <InsightMessageCard
          label="Strength"
          icon={<TrendingUpIcon className="text-green-600" />}
          tone="positive"
          message={subject ? "No fundamental above the reference average this game." : pickYourself}
        />
      )}
      {deciding?.pick ? (
        <DecidingCategoryCard
          pick={deciding.pick}
          deciding={deciding}
          mode={mode}
          subtitle={players ? "vs opponents" : "Team rating"}
          onOpen={() => props.onOpenCategory(deciding.pick!.categoryId, scope)}
        />
      ) : (
        <InsightMessageCard
          label="Deciding category"
          icon={<SplitIcon className="text-sky-500" />}
          tone="info"
          message={deciding || !players ? "No category separated the two sides." : pickYourself}
        />
      )}
      {leak && subject ? (
        <FundamentalInsightCard
          variant={leak.severity}
          fundamental={leak.principle}
          field={leak.field}
          payload={payload}
          subject={subject}
          subtitle={insights.subjectLabel}
          footer={footer(insights.flawCount, "flaw", "flaws", "flaws")}
          onOpen={() => props.onOpenFundamental(leak.principle.id, scope)}
        />
      ) : (
        <InsightMessageCard
          label="Biggest flaw"
          icon={<TrendingDownIcon className="text-red-600" />}
          tone="negative"
          message={subject ? "No fundamental could be graded this game." : pickYourself}
        />
      )}
    </div>
  );
}

function TopRatedCard({ top, insights, scope, mode, summary, playerRatings, onOpenCategory }: ReplayInsightsProps & { top: InsightTop }) {
  const selectedUserKey = useSettingsStore((state) => state.selectedUserKey);
  const players = scope === "player";
  const suffix = players
    ? top.headerKey !== null && top.headerKey === selectedUserKey ? " (you)" : ""
    : insights?.viewerTeam === top.team ? " (yours)" : "";
  const tier = ratingTier(top.rating.rating);
  const best = top.bestCategory;
  const showComparison = players && selectedUserKey !== null && insights?.subject;
  return (
    <InsightCard
      label={players ? "Playmaker" : "Top team"}
      icon={<CrownIcon className="text-yellow-500" />}
      tone="neutral"
      subtitle={players ? "Top rated player" : "Top rated team"}
      {...(best ? { onOpen: () => onOpenCategory(best.categoryId, scope) } : {})}
    >
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className={cn("truncate text-lg font-bold", teamText(top.team))}>
            {top.name}
            {suffix ? <span className="text-sm font-normal text-muted-foreground">{suffix}</span> : null}
          </div>
          <div className={cn("text-sm font-semibold", toneTextClass(tier.tone))}>{tier.label}</div>
          {best ? (
            <div className="mt-1 flex items-center gap-1.5 text-sm">
              <CategoryIcon categoryId={best.categoryId} className="size-4" />
              <span>
                {"Best in "}
                {best.label}
              </span>
              <RatingBadge rating={best.rating} lowConfidence={best.lowConfidence} hideStar modeText={modeLabel(mode)} />
            </div>
          ) : null}
        </div>
        <RatingBadge rating={top.rating.rating} lowConfidence={top.rating.lowConfidence} modeText={modeLabel(mode)} className="text-2xl" />
      </div>
      {showComparison && playerRatings ? (
        <ViewerComparison top={top} selectedUserKey={selectedUserKey} summary={summary} mode={mode} playerRatings={playerRatings} />
      ) : null}
    </InsightCard>
  );
}

export function ViewerComparison({
  top, selectedUserKey, summary, mode, playerRatings,
}: { top: InsightTop; selectedUserKey: PlayerKey; summary: ReplaySummary; mode: Mode; playerRatings: ReadonlyMap<PlayerKey, PlayerRatingEntry> }) {
  const replays = useReplayStore((state) => state.replays);
  const ratings = useRatingIndex();
  const from = useSettingsStore((state) => state.ratingFromDate);
  const until = useSettingsStore((state) => state.ratingUntilDate);
  const average = useMemo(() => {
    const found = averageExcludingReplay(replays, selectedUserKey, ratings, from, until, summary.id, mode);
    return found && found.rated >= MIN_AVERAGE_GAMES ? found.average : null;
  }, [replays, selectedUserKey, ratings, from, until, summary.id, mode]);
  const own = playerRatings.get(selectedUserKey)?.rating.rating;
  if (own === null || own === undefined || top.rating.rating === null) return null;
  const text = comparisonParts(displayRating(own), displayRating(top.rating.rating), average === null ? null : displayRating(average), top.headerKey === selectedUserKey);
  if (text === null) return null;
  return (
    <p className="mt-3 border-t border-border pt-2 text-xs text-muted-foreground">
      {text.behind}
      {text.behind && text.gap !== null ? " · " : null}
      {text.gap !== null ? (
        <>
          <span className={text.gap > 0 ? "text-green-600" : text.gap < 0 ? "text-red-600" : undefined}>{text.gap > 0 ? `+${text.gap}` : String(text.gap)}</span>
          {` vs your ${modeLabel(mode)} avg ${text.average}`}
        </>
      ) : null}
    </p>
  );
}

// The parts of the comparison line, in shown numbers: how far the viewer is
// from the top (unless the viewer is the top) and the gap to the viewer's
// own average. Null when there is nothing to say.
export function comparisonParts(
  own: number, top: number, average: number | null, viewerIsTop: boolean,
): { behind: string | null; gap: number | null; average: number | null } | null {
  const gap = average === null ? null : own - average;
  if (viewerIsTop && gap === null) return null;
  const difference = top - own;
  const behind = viewerIsTop ? null : `You ${own}, ${difference > 0 ? `${difference} behind` : "level with the playmaker"}`;
  return { behind, gap, average };
}

export type FundamentalVariant = "major" | "minor" | "none" | "strength";

const Variants: Readonly<Record<FundamentalVariant, { label: string; tone: InsightTone; text: string; up: boolean }>> = {
  major: { label: "Biggest flaw", tone: "negative", text: "text-red-600", up: false },
  minor: { label: "Room to improve", tone: "negative", text: "text-amber-500", up: false },
  none: { label: "No clear flaw", tone: "neutral", text: "text-muted-foreground", up: false },
  strength: { label: "Strength", tone: "positive", text: "text-green-600", up: true },
};

export function FundamentalInsightCard({
  variant, fundamental, field, payload, subject, subtitle, footer, onOpen,
}: {
  variant: FundamentalVariant;
  fundamental: Fundamental;
  field: FieldScore;
  payload: MetricsPayload;
  subject: RatingSubject;
  subtitle: string;
  footer?: ReactNode;
  onOpen: () => void;
}) {
  const speedUnit = useSettingsStore((state) => state.speedUnit);
  const style = Variants[variant];
  const Icon = style.up ? TrendingUpIcon : TrendingDownIcon;
  const known = findField(subject.kind, field.statId, field.fieldKey).field;
  const value = known ? subjectDisplayValue(payload, subject, field) : null;
  return (
    <InsightCard label={style.label} icon={<Icon className={style.text} />} tone={style.tone} subtitle={subtitle} onOpen={onOpen} footer={footer}>
      <FundamentalTitle fundamentalId={fundamental.id} name={fundamental.name}>
        {field.impact ? <ImpactPill tier={field.impact} /> : null}
      </FundamentalTitle>
      {known && value !== null ? (
        <p className="text-sm">
          <span className="font-bold">{known.label}</span>{" "}
          <span className={cn("font-mono", style.text)}>{known.formatter(value, speedUnit)}</span>
          <span className="text-muted-foreground">
            {" · "}
            {referencePercentileText(judgedPercentile(field))}
          </span>
        </p>
      ) : null}
      <p className="line-clamp-2 text-xs text-muted-foreground">{fundamental.claim}</p>
    </InsightCard>
  );
}

export function DecidingCategoryCard({
  pick, deciding, mode, subtitle, onOpen,
}: { pick: DecidingCategory; deciding: InsightDeciding; mode: Mode; subtitle: string; onOpen: () => void }) {
  const { label, text } =
    pick.won === true
      ? { label: "Won it in", text: "text-green-600" }
      : pick.won === false
        ? { label: "Lost it in", text: "text-red-600" }
        : { label: "Biggest gap", text: "text-sky-500" };
  const tone: InsightTone = pick.won === true ? "positive" : pick.won === false ? "negative" : "info";
  return (
    <InsightCard label={label} icon={<SplitIcon className={text} />} tone={tone} subtitle={subtitle} onOpen={onOpen}>
      <div className="flex items-center gap-2 text-lg font-bold">
        <CategoryIcon categoryId={pick.categoryId} className="size-5" />
        {pick.label}
      </div>
      <div className="flex flex-wrap items-center gap-1.5 text-sm">
        <span className={teamText(deciding.mine.team)}>{deciding.mine.name}</span>
        <RatingBadge rating={pick.mine.rating} lowConfidence={pick.mine.lowConfidence} hideStar modeText={modeLabel(mode)} />
        <span className="text-muted-foreground">vs</span>
        <span className={teamText(deciding.theirs.team)}>{deciding.theirs.name}</span>
        <RatingBadge rating={pick.theirs.rating} lowConfidence={pick.theirs.lowConfidence} hideStar modeText={modeLabel(mode)} />
      </div>
      <p className="line-clamp-2 text-xs text-muted-foreground">{categoryBlurb(pick.categoryId)}</p>
    </InsightCard>
  );
}
