import type { ReactNode } from "react";
import { cn } from "../lib/utils";

// The building blocks of the overview's cards.

export const FAINT = "bg-muted-foreground/15";
export const WIN = "bg-emerald-500";
export const LOSS = "bg-rose-500";

export function BigNumber({ value, detail, bar, className }: { value: ReactNode; detail?: ReactNode; bar?: ReactNode; className?: string }) {
  return (
    <div className={cn("flex flex-col gap-2", className)}>
      <div className="flex flex-wrap items-baseline gap-x-2">
        <span className="text-4xl leading-none font-extrabold tracking-tight tabular-nums" data-big-number="">
          {value}
        </span>
        {detail !== undefined ? <span className="text-sm text-muted-foreground">{detail}</span> : null}
      </div>
      {bar}
    </div>
  );
}

export interface Segment {
  weight: number;
  className: string;
}

// A 12 px strip of segments 4 px apart, each as wide as its weight's share;
// segments of weight 0 or less are left out, and without any the strip is
// one faint segment.
export function SegmentBar({ segments, className }: { segments: readonly Segment[]; className?: string }) {
  const shown = segments.filter((segment) => segment.weight > 0);
  return (
    <div className={cn("flex h-3 gap-1", className)} data-segment-bar="">
      {shown.length === 0 ? (
        <div className={cn("flex-1", FAINT)} data-segment="" />
      ) : (
        shown.map((segment, i) => <div key={i} className={segment.className} style={{ flex: `${segment.weight} 1 0` }} data-segment="" />)
      )}
    </div>
  );
}

// "<bold count> <muted noun>", the noun in the count's number ("1 goal",
// "2 goals"); several wrap in a row at a card's foot.
export function SumLine({ count, noun, plural = `${noun}s` }: { count: number; noun: string; plural?: string }) {
  return (
    <span className="whitespace-nowrap text-sm">
      <b className="tabular-nums">{count.toLocaleString()}</b> <span className="text-muted-foreground">{count === 1 ? noun : plural}</span>
    </span>
  );
}

export function SumRow({ children }: { children: ReactNode }) {
  return <div className="mt-auto flex flex-wrap gap-x-4 gap-y-1 pt-4">{children}</div>;
}

export function Rule() {
  return <hr className="my-4 border-border" />;
}
