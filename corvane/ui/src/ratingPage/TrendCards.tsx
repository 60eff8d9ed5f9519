import type { ReactNode } from "react";
import { SizedChart } from "../components/SizedChart";
import { countOf } from "../lib/format";
import { CartesianGrid, Line, LineChart, ReferenceArea, ReferenceLine, Tooltip, XAxis, YAxis } from "recharts";
import { ChevronRightIcon, ClockIcon, ThumbsDownIcon, TrophyIcon } from "lucide-react";
import { PickPlayerHint, WidgetCard } from "../components/display";
import { RatingBadge } from "../components/RatingBadge";
import { openReplay } from "../lib/navigation";
import { displayRating, ONE_DEVIATION_BAND } from "../rating/tiers";
import { MODE_LABELS, type Mode } from "../rating/payload";
import { rollingAverage, standoutGames, type RatedGame } from "../rating/summaries";
import { trendAxis } from "./levels";
import { GameLine } from "./pieces";

export interface TrendPoint {
  game: RatedGame;
  rating: number;
  rolling: number;
}

const DotColours = { W: "var(--color-emerald-500)", L: "var(--color-rose-500)" } as const;
export const dotColour = (p: TrendPoint) => (p.game.result ? DotColours[p.game.result] : "var(--muted-foreground)");

interface DotProps {
  cx?: number;
  cy?: number;
  payload?: TrendPoint;
  index?: number;
}

// A dot per game and the rolling line over them, on an axis that always
// shows the reference band.
export function TrendChart({
  points, value = (p) => p.rating, trend = (p) => p.rolling, dotColour: colourOf = dotColour, minDomain = ONE_DEVIATION_BAND, tickStep = 0.1,
  tickFormatter = (v) => String(displayRating(v)), referenceLine = 1, referenceBand = ONE_DEVIATION_BAND, tooltip, onPoint,
}: {
  points: readonly TrendPoint[];
  value?: (p: TrendPoint) => number;
  trend?: (p: TrendPoint) => number;
  dotColour?: (p: TrendPoint) => string;
  minDomain?: readonly [number, number];
  tickStep?: number;
  tickFormatter?: (v: number) => string;
  referenceLine?: number;
  referenceBand?: readonly [number, number];
  tooltip?: (p: TrendPoint) => ReactNode;
  onPoint?: (p: TrendPoint) => void;
}) {
  const data = points.map((p) => ({ ...p, value: value(p), trend: trend(p) }));
  const axis = trendAxis(data.flatMap((d) => [d.value, d.trend]), minDomain, tickStep);
  const renderDot = ({ cx, cy, payload, index }: DotProps) => {
    if (cx === undefined || cy === undefined || !payload) return <g key={index} />;
    return (
      <circle
        key={index}
        cx={cx}
        cy={cy}
        r={3}
        fill={colourOf(payload)}
        data-result={payload.game.result ?? "none"}
        style={{ cursor: onPoint ? "pointer" : undefined }}
        onClick={onPoint ? () => onPoint(payload) : undefined}
      />
    );
  };
  return (
    <div className="h-56 w-full" data-testid="trend-chart" data-domain={axis.domain.map((v) => v.toFixed(3)).join(" ")} data-ticks={axis.ticks.map(tickFormatter).join(" ")}>
      <SizedChart>
        {({ width, height }) => (
          <LineChart width={width} height={height} data={data} margin={{ top: 8, right: 8, bottom: 0, left: 0 }}>
            <CartesianGrid vertical={false} stroke="var(--border)" />
            <XAxis dataKey="game.id" hide />
            <YAxis domain={axis.domain} ticks={axis.ticks} tickFormatter={tickFormatter} width={32} tickLine={false} axisLine={false} allowDataOverflow tick={{ fill: "var(--muted-foreground)", fontSize: 11 }} />
            <ReferenceArea y1={referenceBand[0]} y2={referenceBand[1]} fill="var(--foreground)" fillOpacity={0.06} stroke="none" ifOverflow="extendDomain" />
            <ReferenceLine y={referenceLine} stroke="var(--foreground)" strokeOpacity={0.4} strokeDasharray="4 4" />
            {tooltip ? (
              <Tooltip
                cursor={false}
                isAnimationActive={false}
                content={({ active, payload }) => {
                  const point = active ? (payload?.[0]?.payload as TrendPoint | undefined) : undefined;
                  return point ? <div className="border border-border bg-popover p-2 text-xs text-popover-foreground shadow-md">{tooltip(point)}</div> : null;
                }}
              />
            ) : null}
            <Line dataKey="value" stroke="none" isAnimationActive={false} dot={renderDot} activeDot={false} />
            <Line dataKey="trend" type="monotone" stroke="var(--foreground)" strokeWidth={2} dot={false} activeDot={false} isAnimationActive={false} />
          </LineChart>
        )}
      </SizedChart>
    </div>
  );
}

const noGamesText = (mode: Mode) => `No rated ${MODE_LABELS[mode]} games yet.`;

export function trendPoints(rated: readonly RatedGame[], mode: Mode): TrendPoint[] {
  const games = rated.filter((g) => g.mode === mode);
  const rolling = rollingAverage(games.map((g) => g.rating));
  return games.map((game, i) => ({ game, rating: game.rating, rolling: rolling[i]! }));
}

export function RatingTrendCard({ rated, mode }: { rated: readonly RatedGame[] | null; mode: Mode }) {
  const points = rated ? trendPoints(rated, mode) : [];
  return (
    <WidgetCard title={`Rating trend ${MODE_LABELS[mode]}`} className="h-full">
      {rated === null ? (
        <PickPlayerHint />
      ) : points.length === 0 ? (
        <p className="text-sm text-muted-foreground">{noGamesText(mode)} Compute advanced stats to see your trend.</p>
      ) : (
        <>
          <TrendChart
            points={points}
            onPoint={(p) => openReplay(p.game.path, "rating")}
            tooltip={(p) => (
              <div className="space-y-1">
                <GameLine game={p.game} />
                <div className="flex items-center justify-between gap-3">
                  Rating <RatingBadge rating={p.rating} lowConfidence={p.game.lowConfidence} modeText={mode} tooltipDisabled />
                </div>
                <div className="flex items-center justify-between gap-3">
                  {10}-game avg <RatingBadge rating={p.rolling} modeText={mode} tooltipDisabled />
                </div>
              </div>
            )}
          />
          <div className="mt-2 flex justify-between text-xs text-muted-foreground">
            <span className="flex items-center gap-2">
              <span className="inline-block h-0.5 w-4 bg-foreground" />
              {10}-game average
            </span>
            <span>{countOf(points.length, "rated game")}</span>
          </div>
        </>
      )}
    </WidgetCard>
  );
}

function StandoutRow({ icon, label, game, mode }: { icon: ReactNode; label: string; game: RatedGame; mode: Mode }) {
  return (
    <button
      type="button"
      className="flex w-full items-center gap-3 border-b border-border py-2 text-left last:border-0 hover:bg-muted/50"
      onClick={() => openReplay(game.path, "rating")}
    >
      <span className="[&_svg]:size-4">{icon}</span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="text-xs font-semibold tracking-wider text-muted-foreground uppercase">{label}</span>
        <GameLine game={game} />
      </span>
      <RatingBadge rating={game.rating} lowConfidence={game.lowConfidence} modeText={mode} tooltipDisabled className="text-2xl font-black" />
      <ChevronRightIcon className="size-4 text-muted-foreground" />
    </button>
  );
}

export function StandoutGamesCard({ rated, mode }: { rated: readonly RatedGame[] | null; mode: Mode }) {
  const games = rated ? rated.filter((g) => g.mode === mode) : [];
  const { latest, best, worst } = standoutGames(games);
  return (
    <WidgetCard title="Standout games">
      {rated === null ? (
        <PickPlayerHint />
      ) : !latest || !best ? (
        <p className="text-sm text-muted-foreground">{noGamesText(mode)}</p>
      ) : (
        <div>
          <StandoutRow icon={<ClockIcon />} label="Latest" game={latest} mode={mode} />
          <StandoutRow icon={<TrophyIcon className="text-emerald-500" />} label="Best" game={best} mode={mode} />
          {worst ? <StandoutRow icon={<ThumbsDownIcon className="text-rose-500" />} label="Worst" game={worst} mode={mode} /> : null}
        </div>
      )}
    </WidgetCard>
  );
}
