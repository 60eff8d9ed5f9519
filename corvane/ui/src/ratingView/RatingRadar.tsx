import { useId, useMemo, useState } from "react";
import { PolarAngleAxis, PolarGrid, PolarRadiusAxis, Radar, RadarChart as RechartsRadarChart, Tooltip, type BaseTickContentProps } from "recharts";
import { HatchPattern } from "../components/colours";
import { SizedChart } from "../components/SizedChart";
import { RatingBadge } from "../components/RatingBadge";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { cn } from "../lib/utils";
import { activeCategories } from "../rating/engine";
import { displayRating } from "../rating/tiers";
import { ChartTooltipRows, FloatingTooltip } from "./ChartTooltip";
import { fallbackTextWidth, type Point } from "../dashboard/barGeometry";
import { radarRange, type Domain } from "./geometry";
import { categoryIcon } from "./icons";
import { defaultDrawnKeys, drawnKeysInUse, radarSignature, toggleDrawn, type DrawnSet, type Scope } from "./model";
import { RATING_DOMAIN, useRatedSubjects, type ViewSettings } from "./RatingTable";

export interface RadarAxis {
  key: string;
  label: string;
  icon?: string;
}

export interface RadarSeries {
  key: string;
  label: string;
  colour: string;
  values: readonly (number | null)[];
  hatched: boolean;
  reference: boolean;
}

const MUTED = "var(--muted-foreground)";

// The series' values as the chart's rows, one per axis; a drawn value is kept
// inside the radius range, the tooltip reads the value itself.
export function radarRows(axes: readonly RadarAxis[], series: readonly RadarSeries[], range: Domain) {
  return axes.map((axis, index) => ({
    index,
    label: axis.label,
    values: series.map((s) => {
      const v = s.values[index];
      return typeof v === "number" && Number.isFinite(v) ? Math.min(Math.max(v, range[0]), range[1]) : null;
    }),
  }));
}


// Icon and label stand one above the other: on the top axis the pair is lifted
// clear of the grid, on the bottom one lowered (the coordinate is the axis'
// angle in degrees, 90 at the top).
export function radarTickLift(coordinate: number | undefined): number {
  if (coordinate === undefined) return 0;
  const up = Math.sin((coordinate * Math.PI) / 180);
  return up > 0.5 ? -10 : up < -0.5 ? 12 : 0;
}

export function RadarChart({ axes, series, domain, valueText }: { axes: readonly RadarAxis[]; series: readonly RadarSeries[]; domain: Domain; valueText: (value: number) => string | number }) {
  const hatchId = `radar-hatch-${useId().replace(/:/g, "")}`;
  const [pointer, setPointer] = useState<Point>({ x: 0, y: 0 });
  const range = useMemo(() => radarRange(domain, series.flatMap((s) => s.values)), [domain, series]);
  const rows = useMemo(() => radarRows(axes, series, range), [axes, series, range]);
  const withIcons = axes.some((a) => a.icon !== undefined && categoryIcon(a.icon) !== null);

  const tick = (props: BaseTickContentProps) => {
    const x = Number(props.x);
    const y = Number(props.y);
    const axis = axes[props.index];
    const Icon = withIcons && axis?.icon ? categoryIcon(axis.icon) : null;
    if (Icon) {
      // The icon with its label under it, the pair pushed outward on the
      // chart's sides so that neither runs into the grid.
      const label = axis?.label ?? "";
      const half = fallbackTextWidth(label) * (11 / 12) / 2;
      const shift = props.textAnchor === "start" ? half : props.textAnchor === "end" ? -half : 0;
      const lift = radarTickLift(props.payload?.coordinate);
      return (
        <g transform={`translate(${x + shift},${y + lift})`} className="text-muted-foreground" data-axis={axis?.key}>
          <Icon x={-8} y={-16} width={16} height={16} />
          <text x={0} y={10} textAnchor="middle" dominantBaseline="central" fontSize={11} fill={MUTED}>
            {label}
          </text>
        </g>
      );
    }
    return (
      <text x={x} y={y} textAnchor={props.textAnchor} dominantBaseline="central" fontSize={11} fill={MUTED} data-axis={axis?.key}>
        {axis?.label}
      </text>
    );
  };

  return (
    <div className="relative h-full min-h-64 w-full" data-radar-range={range[1]} onMouseMove={(e) => setPointer({ x: e.clientX, y: e.clientY })}>
      <svg width={0} height={0} className="absolute" aria-hidden>
        <defs>
          <HatchPattern id={hatchId} />
        </defs>
      </svg>
      <SizedChart className="min-h-64">
        {({ width, height }) => (
          <RechartsRadarChart width={width} height={height} data={rows} outerRadius="72%">
            <PolarGrid className="stroke-muted-foreground/30" />
            <PolarAngleAxis dataKey="label" tick={tick} tickLine={false} tickSize={14} />
            <PolarRadiusAxis type="number" domain={[range[0], range[1]]} tickCount={5} tick={false} axisLine={false} />
            {series.map((s, i) => (
              <Radar
                key={s.key}
                name={s.label}
                dataKey={(row: { values: (number | null)[] }) => row.values[i]}
                stroke={s.colour}
                strokeDasharray={s.reference ? "4 4" : undefined}
                fill={s.colour}
                fillOpacity={s.reference ? 0.05 : 0.25}
                connectNulls
                isAnimationActive={false}
              />
            ))}
            {series.map((s, i) =>
              s.hatched ? (
                <Radar
                  key={`${s.key}-hatch`}
                  dataKey={(row: { values: (number | null)[] }) => row.values[i]}
                  stroke="none"
                  fill={`url(#${hatchId})`}
                  fillOpacity={1}
                  connectNulls
                  isAnimationActive={false}
                  legendType="none"
                  dot={false}
                  activeDot={false}
                />
              ) : null,
            )}
            <Tooltip
              cursor={false}
              isAnimationActive={false}
              content={(props) => {
                const index = (props.payload?.[0]?.payload as { index?: number } | undefined)?.index;
                if (!props.active || index === undefined) return null;
                const axis = axes[index];
                const lines = series.flatMap((s) => {
                  const v = s.values[index];
                  return typeof v === "number" && Number.isFinite(v) ? [{ key: s.key, colour: s.colour, label: s.label, value: String(valueText(v)), reference: s.reference }] : [];
                });
                return (
                  <FloatingTooltip pointer={pointer}>
                    <ChartTooltipRows title={axis?.label} rows={lines} />
                  </FloatingTooltip>
                );
              }}
            />
          </RechartsRadarChart>
        )}
      </SizedChart>
    </div>
  );
}

export interface LegendItem {
  key: string;
  label: string;
  colour: string;
  overall: number | null;
  lowConfidence: boolean;
  drawn: boolean;
}

export function RadarLegend({ items, mode, baselineLabel, onToggle }: { items: readonly LegendItem[]; mode: Mode; baselineLabel: string | null; onToggle: (key: string) => void }) {
  return (
    <div className="flex w-40 shrink-0 flex-col gap-1" data-radar-legend>
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          data-legend={item.key}
          aria-pressed={item.drawn}
          disabled={item.overall === null}
          onClick={() => onToggle(item.key)}
          className={cn("flex items-center gap-2 px-1.5 py-1 text-left text-xs hover:bg-muted/50", item.overall === null && "cursor-not-allowed opacity-40")}
        >
          <span className="size-2.5 shrink-0 border-2" style={{ borderColor: item.colour, background: item.drawn ? item.colour : "transparent" }} />
          <span className="line-clamp-2 min-w-0 flex-1 leading-tight [overflow-wrap:anywhere]" title={item.label}>
            {item.label}
          </span>
          <RatingBadge rating={item.overall} lowConfidence={item.lowConfidence} hideStar modeText={mode} tooltipDisabled />
        </button>
      ))}
      {baselineLabel !== null && (
        <div className="mt-1 flex items-center gap-2 border-t px-1.5 pt-2 text-xs text-muted-foreground" data-legend-baseline>
          <span className="size-2.5 shrink-0 border-2 border-dashed border-muted-foreground" />
          <span>{baselineLabel}</span>
        </div>
      )}
    </div>
  );
}

// The category ratings of the scope's subjects as overlaid polygons.
export function RatingRadar({ payload, mode, scope, settings }: { payload: MetricsPayload; mode: Mode; scope: Scope; settings: ViewSettings }) {
  const subjects = useRatedSubjects(payload, mode, scope, settings);
  const categories = useMemo(() => activeCategories(mode, scope), [mode, scope]);
  const { viewerKey, solo, showBaseline } = settings;
  const [remembered, setRemembered] = useState<DrawnSet | null>(null);

  const radarSubjects = useMemo(() => subjects.map((s) => ({ ...s, overall: s.rating?.rating ?? null })), [subjects]);
  const signature = radarSignature(scope, viewerKey, solo);
  const defaults = useMemo(() => defaultDrawnKeys(radarSubjects, scope, viewerKey), [radarSubjects, scope, viewerKey]);
  // A change of scope, viewer or "Just my stats" drops the remembered set.
  if (remembered !== null && remembered.signature !== signature) setRemembered(null);
  const drawn = drawnKeysInUse(remembered, signature, defaults);

  const axes = useMemo(() => categories.map((c) => ({ key: c.id, label: c.label, icon: c.icon })), [categories]);
  const series = useMemo(() => {
    const out: RadarSeries[] = radarSubjects
      .filter((s) => drawn.includes(s.key) && (s.rating?.categories.length ?? 0) > 0)
      .map((s) => ({
        key: s.key,
        label: s.label,
        colour: s.colour,
        values: categories.map((c) => s.rating?.categories.find((r) => r.categoryId === c.id)?.rating ?? null),
        hatched: s.key === viewerKey,
        reference: false,
      }));
    if (showBaseline) out.push({ key: "__baseline", label: "Baseline", colour: MUTED, values: categories.map(() => 1), hatched: false, reference: true });
    return out;
  }, [radarSubjects, drawn, categories, viewerKey, showBaseline]);

  if (axes.length === 0 || !radarSubjects.some((s) => (s.rating?.categories.length ?? 0) > 0)) return null;

  const items: LegendItem[] = radarSubjects.map((s) => ({
    key: s.key,
    label: s.label,
    colour: s.colour,
    overall: s.overall,
    lowConfidence: s.rating?.lowConfidence ?? false,
    drawn: drawn.includes(s.key),
  }));

  return (
    <div className="flex h-full min-h-64 gap-3" data-rating-radar>
      <div className="min-w-0 flex-1">
        <RadarChart axes={axes} series={series} domain={RATING_DOMAIN} valueText={displayRating} />
      </div>
      <RadarLegend items={items} mode={mode} baselineLabel={showBaseline ? "Baseline" : null} onToggle={(key) => setRemembered(toggleDrawn(drawn, key, signature))} />
    </div>
  );
}
