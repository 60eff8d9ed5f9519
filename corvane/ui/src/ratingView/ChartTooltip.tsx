import { Fragment, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cn } from "../lib/utils";
import { placeTooltip, type Point } from "./geometry";

// The floating tooltip of the rating view's charts: drawn above the whole
// page beside the pointer, flipped away from the window's edges.

export interface TooltipRow {
  key: string;
  colour: string;
  label: string;
  value: string;
  emphasised?: boolean;
  // Shown after a separator, muted (baselines and reference series).
  reference?: boolean;
}

export function FloatingTooltip({ pointer, children }: { pointer: Point; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<Point | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    setPlace(placeTooltip(pointer, { width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [pointer.x, pointer.y]);
  return createPortal(
    <div
      ref={box}
      role="tooltip"
      className="pointer-events-none fixed z-[1000] min-w-40 border bg-popover px-3 py-2 text-xs text-popover-foreground shadow-md"
      style={{ left: place?.x ?? pointer.x + 12, top: place?.y ?? pointer.y + 12, visibility: place ? "visible" : "hidden" }}
    >
      {children}
    </div>,
    document.body,
  );
}

// The rows of a chart tooltip: an optional title, then one line per row with
// its colour, label and value; reference rows come last under a rule.
export function ChartTooltipRows({ title, rows }: { title?: string; rows: readonly TooltipRow[] }) {
  const hovered = rows.some((r) => r.emphasised);
  const main = rows.filter((r) => !r.reference);
  const reference = rows.filter((r) => r.reference);
  const line = (row: TooltipRow) => (
    <div
      key={row.key}
      data-row={row.key}
      className={cn("flex items-center gap-2 py-0.5", row.emphasised && "font-semibold", hovered && !row.emphasised && "opacity-50", row.reference && "text-muted-foreground")}
    >
      <span className="size-2.5 shrink-0" style={{ background: row.colour }} />
      <span className="min-w-0 flex-1 truncate">{row.label}</span>
      <span className="tabular-nums">{row.value}</span>
    </div>
  );
  return (
    <Fragment>
      {title !== undefined && <div className="mb-1 font-semibold">{title}</div>}
      {main.map(line)}
      {reference.length > 0 && <div className="my-1 border-t" />}
      {reference.map(line)}
    </Fragment>
  );
}
