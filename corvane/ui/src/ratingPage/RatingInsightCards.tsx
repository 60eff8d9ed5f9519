import { CrownIcon, ScaleIcon, SparklesIcon, TriangleAlertIcon } from "lucide-react";
import { CardFooterLink, InsightCard, InsightMessageCard } from "../components/InsightCard";
import { FundamentalTitle, ImpactPill } from "../components/pills";
import { RatingBadge } from "../components/RatingBadge";
import { countOf, formatPercent } from "../lib/format";
import { openReplay } from "../lib/navigation";
import { cn } from "../lib/utils";
import { findField, parseMetricRef } from "../rating/catalogue";
import { displayRating } from "../rating/tiers";
import { fundamentalById } from "../rating/fundamentals";
import { MODE_LABELS, type Mode } from "../rating/payload";
import { ratingSummary } from "../rating/insightSummaries";
import type { RatedGame } from "../rating/summaries";
import { tierToneClass } from "./ModeCards";
import { CategoryIcon, categoryOf } from "./pieces";

// A footer link to one game: its rating in the tier's tone, or its score.
export function GameLink({ label, game, show }: { label: string; game: RatedGame; show: "rating" | "score" }) {
  return (
    <CardFooterLink onClick={() => openReplay(game.path, "rating")}>
      <span className="flex items-center gap-2 text-xs">
        <span className="text-muted-foreground">{label}</span>
        {show === "rating" ? (
          <b className={cn("tabular-nums", tierToneClass(game.rating))}>{displayRating(game.rating)}</b>
        ) : (
          <b className="tabular-nums">
            {game.ownScore ?? 0}–{game.opponentScore ?? 0}
          </b>
        )}
        {game.map ? <span className="truncate text-muted-foreground">· {game.map}</span> : null}
      </span>
    </CardFooterLink>
  );
}

const Cards = {
  playmaker: { label: "Playmaker", icon: <CrownIcon className="text-yellow-500" /> },
  strength: { label: "Strength", icon: <SparklesIcon /> },
  deciding: { label: "Deciding category", icon: <ScaleIcon /> },
  flaw: { label: "Biggest flaw", icon: <TriangleAlertIcon /> },
} as const;

const categoryLabel = (id: string) => categoryOf(id)?.label ?? id;

export function RatingInsightCards({ rated, mode, onOpenFundamental }: { rated: readonly RatedGame[] | null; mode: Mode; onOpenFundamental: (id: string) => void }) {
  if (rated === null) return null;
  const summary = ratingSummary(rated.filter((g) => g.mode === mode));
  const grid = "grid grid-cols-2 gap-4 lg:grid-cols-4";
  if (!summary) {
    const message = `No rated ${MODE_LABELS[mode]} games yet.`;
    return (
      <div className={grid} data-shot="rating-insights">
        <InsightMessageCard {...Cards.playmaker} tone="neutral" message={message} />
        <InsightMessageCard {...Cards.strength} tone="positive" message={message} />
        <InsightMessageCard {...Cards.deciding} tone="info" message={message} />
        <InsightMessageCard {...Cards.flaw} tone="negative" message={message} />
      </div>
    );
  }
  const { playmaker, strength, lostIn, wonIn, flaw } = summary;
  const strengthF = strength ? fundamentalById(strength.id) : undefined;
  const flawF = flaw ? fundamentalById(flaw.id) : undefined;
  const flawField = flaw ? (() => {
    const { kind, statId, fieldKey } = parseMetricRef(flaw.ref);
    return findField(kind, statId, fieldKey).field;
  })() : undefined;
  const deciding = lostIn ?? wonIn;

  return (
    <div className={grid} data-shot="rating-insights">
      <InsightCard
        {...Cards.playmaker}
        tone="neutral"
        subtitle={countOf(summary.games, "game")}
        footer={playmaker.best ? <GameLink label="Best playmaker game" game={playmaker.best} show="rating" /> : undefined}
      >
        <div className="space-y-1 text-sm">
          <div className="flex items-center gap-2">
            <b className="text-2xl">
              {playmaker.count}× <span className="text-base font-semibold">top rated</span>
            </b>
          </div>
          <div className="flex items-center justify-between text-xs text-muted-foreground">
            <span>{formatPercent(playmaker.count / summary.games)} of games</span>
            <span className="flex items-center gap-1">
              avg rating <RatingBadge rating={playmaker.average} modeText={mode} />
            </span>
          </div>
          {playmaker.bestCategory ? (
            <div className="flex items-center gap-1 text-xs">
              <CategoryIcon id={playmaker.bestCategory.id} className="size-3.5" />
              Best in {categoryLabel(playmaker.bestCategory.id)}
              <RatingBadge rating={playmaker.bestCategory.average} hideStar modeText={mode} />
            </div>
          ) : null}
        </div>
      </InsightCard>

      {strength && strengthF ? (
        <InsightCard
          {...Cards.strength}
          tone="positive"
          subtitle="Most often"
          onOpen={() => onOpenFundamental(strength.id)}
          footer={<GameLink label="Best game" game={strength.game} show="rating" />}
        >
          <FundamentalTitle fundamentalId={strengthF.id} name={strengthF.name} />
          <p className="text-xs">
            Your strength in {strength.count} of {countOf(strength.of, "game")}
          </p>
          <p className="line-clamp-2 text-xs text-muted-foreground">{strengthF.claim}</p>
        </InsightCard>
      ) : (
        <InsightMessageCard {...Cards.strength} tone="positive" message="No fundamental stood above the reference average yet." />
      )}

      {!deciding ? (
        <InsightMessageCard {...Cards.deciding} tone="info" message="No decided games to compare yet." />
      ) : lostIn ? (
        <InsightCard label="Lost it in" icon={<ScaleIcon />} tone="negative" subtitle="vs opponents" footer={<GameLink label="Heaviest loss" game={lostIn.game} show="score" />}>
          <div className="flex items-center gap-2 text-lg font-bold">
            <CategoryIcon id={lostIn.id} />
            {categoryLabel(lostIn.id)}
          </div>
          <p className="text-xs text-rose-500">
            {lostIn.count} of {countOf(lostIn.of, "loss", "losses")}
          </p>
          {wonIn ? (
            <p className="text-xs text-muted-foreground">
              Won it in {categoryLabel(wonIn.id)} {wonIn.count} of {countOf(wonIn.of, "win")}
            </p>
          ) : null}
        </InsightCard>
      ) : (
        <InsightCard label="Won it in" icon={<ScaleIcon />} tone="positive" subtitle="vs opponents" footer={<GameLink label="Widest win" game={wonIn!.game} show="score" />}>
          <div className="flex items-center gap-2 text-lg font-bold">
            <CategoryIcon id={wonIn!.id} />
            {categoryLabel(wonIn!.id)}
          </div>
          <p className="text-xs text-emerald-500">
            {wonIn!.count} of {countOf(wonIn!.of, "win")}
          </p>
        </InsightCard>
      )}

      {flaw && flawF ? (
        <InsightCard
          {...Cards.flaw}
          tone="negative"
          subtitle="Most often"
          onOpen={() => onOpenFundamental(flaw.id)}
          footer={<GameLink label="Worst game" game={flaw.game} show="rating" />}
        >
          <FundamentalTitle fundamentalId={flawF.id} name={flawF.name}>
            {flaw.impact ? <ImpactPill tier={flaw.impact} /> : null}
          </FundamentalTitle>
          <p className="text-xs">
            A flaw in {flaw.count} of {countOf(flaw.of, "game")}{flawField ? `, mostly ${flawField.label}` : ""}
          </p>
          <p className="line-clamp-2 text-xs text-muted-foreground">{flawF.claim}</p>
        </InsightCard>
      ) : (
        <InsightMessageCard {...Cards.flaw} tone="negative" message="No recurring flaw so far." />
      )}
    </div>
  );
}
