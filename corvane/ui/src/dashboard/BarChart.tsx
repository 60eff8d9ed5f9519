import { useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { createPortal } from "react-dom";
import { HatchPattern } from "../components/colours";
import { useResolvedTheme } from "../layout/AppLayout";
import { cn } from "../lib/utils";
import { barGeometry, baselineGeometry, placeTooltip, ROW_HEIGHT, type Point } from "./barGeometry";

export interface BarRow {
  key: string;
  value: number;
  fill: string;
  label: string;
  barLabel?: string | undefined;
  endMarkColor?: string | undefined;
  hatched: boolean;
}

export type ChartConfig = Record<string, { label: string; color: string }>;

export interface Baseline {
  min: number;
  mean: number;
  max: number;
  label?: string;
}

export type ValueFormatter = (value: number) => string;

const localeText: ValueFormatter = (value) => value.toLocaleString();

// Texts drawn over the baseline band or its mean line get a rim of the
// page's colour, so the line never strikes through them.
const TEXT_HALO = { paintOrder: "stroke", stroke: "var(--background)", strokeWidth: 3, strokeLinejoin: "round" } as const;

// Calls `onWidth` with the element's width now and whenever it changes.
export function observedWidth(element: Element, onWidth: (width: number) => void): () => void {
  onWidth(element.getBoundingClientRect().width);
  if (typeof ResizeObserver === "undefined") return () => {};
  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) onWidth(entry.contentRect.width);
  });
  observer.observe(element);
  return () => observer.disconnect();
}

export function useObservedWidth(ref: RefObject<Element | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    return observedWidth(element, (next) => setWidth((current) => (Math.abs(current - next) < 0.5 ? current : next)));
  }, [ref]);
  return width;
}

// The rows of a chart with, given a baseline, its own last row.
export function ChartTooltip({ rows, config, title, hoveredKey, formatter = localeText, baselineFormatter = formatter, baseline }: {
  rows: readonly Pick<BarRow, "key" | "value" | "fill">[];
  config: ChartConfig;
  title?: ReactNode;
  hoveredKey: string | null;
  formatter?: ValueFormatter;
  baselineFormatter?: ValueFormatter;
  baseline?: Baseline | null;
}) {
  return (
    <div className="min-w-40 border border-border bg-popover px-3 py-2 text-xs text-popover-foreground shadow-md">
      {title && <div className="mb-1 font-semibold">{title}</div>}
      {rows.map((row) => (
        <div key={row.key} className={cn("flex items-center justify-between gap-4 py-0.5", hoveredKey !== null && hoveredKey !== row.key && "opacity-50", hoveredKey === row.key && "font-semibold")}>
          <span className="flex items-center gap-1.5">
            <span className="inline-block size-2.5" style={{ background: config[row.key]?.color ?? row.fill }} />
            {config[row.key]?.label ?? row.key}
          </span>
          <span className="tabular-nums">{formatter(row.value)}</span>
        </div>
      ))}
      {baseline && (
        <div className="mt-1 flex items-center justify-between gap-4 border-t border-border pt-1 text-muted-foreground">
          <span>{baseline.label ?? "Baseline"}</span>
          <span className="tabular-nums">{`${baselineFormatter(baseline.mean)} (${baselineFormatter(baseline.min)}-${baselineFormatter(baseline.max)})`}</span>
        </div>
      )}
    </div>
  );
}

// The tooltip box, placed at the pointer once its size is known.
function FloatingTooltip({ pointer, children }: { pointer: Point; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Point | null>(null);
  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    setPlace(placeTooltip(pointer, { width: box?.width ?? 0, height: box?.height ?? 0 }));
  }, [pointer]);
  return createPortal(
    <div
      ref={ref}
      role="tooltip"
      className="pointer-events-none fixed z-50"
      style={{ left: place?.x ?? pointer.x, top: place?.y ?? pointer.y, visibility: place ? "visible" : "hidden" }}
    >
      {children}
    </div>,
    document.body,
  );
}

// A horizontal bar chart of one value per row, on a scale that starts at 0,
// with an optional reference band and its mean line.
export function BarChart({
  rows, config, baseline = null, formatter, baselineFormatter, title,
}: { rows: readonly BarRow[]; config: ChartConfig; baseline?: Baseline | null; formatter?: ValueFormatter; baselineFormatter?: ValueFormatter; title?: ReactNode }) {
  const holder = useRef<HTMLDivElement>(null);
  const width = useObservedWidth(holder);
  const hatchId = `hatch-${useId().replace(/:/g, "")}`;
  const light = useResolvedTheme() === "light";
  const [hover, setHover] = useState<{ key: string | null; pointer: Point } | null>(null);
  const valueText = formatter ?? localeText;
  const baselineText = baselineFormatter ?? valueText;
  const geometry = barGeometry({ width, rows, baselineMax: baseline?.max, hasBaseline: baseline !== null, valueText });
  const band = baseline ? baselineGeometry(geometry, baseline) : null;
  const onPointer = (key: string | null) => (event: { clientX: number; clientY: number }) => setHover({ key, pointer: { x: event.clientX, y: event.clientY } });

  return (
    <div ref={holder} className="w-full" data-chart-rows={rows.length} onPointerLeave={() => setHover(null)}>
      <svg width={Math.max(width, 0)} height={geometry.height} className="block overflow-visible" role="img" aria-label={typeof title === "string" ? title : undefined}>
        <defs>
          <HatchPattern id={hatchId} />
        </defs>
        {band && <rect data-baseline x={band.bandX} y={band.bandTop} width={band.bandWidth} height={band.bandBottom - band.bandTop} fill="var(--muted-foreground)" fillOpacity={0.15} />}
        {baseline && band && (
          <rect data-mean-line x={band.meanX - 1} y={band.meanTop} width={2} height={band.meanBottom - band.meanTop} fill="var(--foreground)" fillOpacity={0.4} />
        )}
        {rows.map((row, index) => {
          const place = geometry.rows[index]!;
          const middle = place.y + 11;
          const x0 = geometry.labelWidth;
          return (
            <g key={row.key} data-row={row.key} onPointerMove={onPointer(row.key)} className="cursor-default">
              <rect x={0} y={place.y} width={Math.max(width, 0)} height={ROW_HEIGHT} fill="transparent" />
              {place.label ? (
                <text x={0} y={middle} dominantBaseline="middle" className="fill-foreground text-[12px] font-semibold" data-bar-label>
                  {place.label}
                </text>
              ) : null}
              <rect x={x0} y={place.y} width={place.barWidth} height={ROW_HEIGHT} fill={row.fill} fillOpacity={light ? 0.8 : 1} data-bar />
              {row.hatched && <rect x={x0} y={place.y} width={place.barWidth} height={ROW_HEIGHT} fill={`url(#${hatchId})`} data-hatched />}
              {row.endMarkColor && <rect x={x0 + Math.max(place.barWidth - 4, 0)} y={place.y} width={4} height={ROW_HEIGHT} fill={row.endMarkColor} data-end-mark />}
              <text x={place.valueX} y={middle} dominantBaseline="middle" className="fill-foreground text-[12px] font-bold" style={TEXT_HALO}>
                {valueText(row.value)}
              </text>
            </g>
          );
        })}
        {baseline && band && (
          <text
            data-mean
            x={band.meanX}
            y={band.meanTextY}
            textAnchor={band.anchor}
            dominantBaseline="middle"
            className="fill-muted-foreground text-[11px] font-semibold"
            style={TEXT_HALO}
            onPointerMove={onPointer(null)}
          >
            {baselineText(baseline.mean)}
          </text>
        )}
      </svg>
      {hover && (
        <FloatingTooltip pointer={hover.pointer}>
          <ChartTooltip rows={rows} config={config} title={title} hoveredKey={hover.key} formatter={valueText} baselineFormatter={baselineText} baseline={baseline} />
        </FloatingTooltip>
      )}
    </div>
  );
}

