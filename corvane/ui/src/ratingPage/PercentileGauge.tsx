import { useEffect, useRef, useState } from "react";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { cn } from "../lib/utils";

// The drawn parts of a gauge of width w, for a value 0..100 (clamped).
export function gaugeGeometry(value: number | null, width: number) {
  const x = (v: number) => (Math.min(100, Math.max(0, v)) / 100) * width;
  return {
    band: { x: x(25), width: x(75) - x(25) },
    bar: value === null ? null : { width: Math.max(4, x(value)) },
    centre: x(50),
  };
}

function useWidth<T extends Element>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.getBoundingClientRect().width);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => setWidth(entries[0]?.contentRect.width ?? 0));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width] as const;
}

// Where a value stands among the reference players: the middle half shaded,
// the median marked, the bar up to the value.
export function PercentileGauge({
  value, fill, label, centreLabel = "Baseline", formatter = (v) => String(Math.round(v)), height = 20,
}: { value: number | null; fill: string; label: string; centreLabel?: string; formatter?: (v: number) => string; height?: number }) {
  const [ref, width] = useWidth<HTMLDivElement>();
  const g = gaugeGeometry(value, width);
  const top = 6;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <div ref={ref} className="w-full min-w-24" data-gauge={value === null ? "none" : formatter(value)}>
          <svg width="100%" height={height + 2 * top} aria-hidden>
            {width > 0 ? (
              <>
                <rect x={g.band.x} y={top - 4} width={g.band.width} height={height + 8} fill="var(--muted-foreground)" fillOpacity={0.15} />
                {g.bar ? <rect x={0} y={top} width={g.bar.width} height={height} fill={fill} /> : null}
                <rect x={g.centre - 1} y={0} width={2} height={height + 2 * top} fill="var(--foreground)" fillOpacity={0.4} />
              </>
            ) : null}
          </svg>
        </div>
      </TooltipTrigger>
      <TooltipContent className="flex-col items-stretch gap-1">
        {value !== null ? (
          <span className="flex justify-between gap-4 font-bold">
            <span>{label}</span>
            <span>{formatter(value)}</span>
          </span>
        ) : null}
        <span className={cn("flex justify-between gap-4", value === null && "font-bold")}>
          <span>{centreLabel}</span>
          <span>
            {formatter(50)} ({formatter(25)}-{formatter(75)})
          </span>
        </span>
      </TooltipContent>
    </Tooltip>
  );
}
