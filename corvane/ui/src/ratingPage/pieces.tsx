import type { ReactNode } from "react";
import {
  AlignHorizontalSpaceAroundIcon, AnchorIcon, BatteryFullIcon, BoltIcon, BugIcon, CircleIcon, CrosshairIcon, FlameIcon, HourglassIcon,
  MagnetIcon, MergeIcon, RocketIcon, RotateCwIcon, ShieldIcon, SwordIcon, TimerIcon, Undo2Icon, WrenchIcon, type LucideIcon,
} from "lucide-react";
import { relativeTime } from "../lib/format";
import { cn } from "../lib/utils";
import { RATING_CATEGORY_DEFINITIONS } from "../rating/engine";
import { fundamentalById } from "../rating/fundamentals";
import type { RatedGame } from "../rating/summaries";

// Small pieces of the rating page's cards.

const Icons: Readonly<Record<string, LucideIcon>> = {
  crosshair: CrosshairIcon, bug: BugIcon, bolt: BoltIcon, timer: TimerIcon, shield: ShieldIcon, sword: SwordIcon,
  "align-horizontal-space-around": AlignHorizontalSpaceAroundIcon, anchor: AnchorIcon, "battery-full": BatteryFullIcon, flame: FlameIcon,
  hourglass: HourglassIcon, magnet: MagnetIcon, merge: MergeIcon, rocket: RocketIcon, "rotate-cw": RotateCwIcon, "undo-2": Undo2Icon,
  wrench: WrenchIcon,
};

export function NamedIcon({ name, className }: { name: string | undefined; className?: string }) {
  const Icon = (name && Icons[name]) || CircleIcon;
  return <Icon aria-hidden className={cn("size-4 shrink-0", className)} />;
}

export function categoryOf(id: string) {
  return RATING_CATEGORY_DEFINITIONS.find((c) => c.id === id);
}

export function CategoryIcon({ id, className }: { id: string; className?: string }) {
  return <NamedIcon name={categoryOf(id)?.icon} className={className} />;
}

export function FundamentalIcon({ id, className }: { id: string; className?: string }) {
  return <NamedIcon name={fundamentalById(id)?.icon} className={className} />;
}

export function BigNumber({ value, detail, bar }: { value: ReactNode; detail?: ReactNode; bar?: ReactNode }) {
  return (
    <div className="space-y-2">
      <div className="flex items-baseline gap-2">
        <span className="text-4xl font-black tabular-nums">{value}</span>
        {detail !== undefined ? <span className="text-sm text-muted-foreground">{detail}</span> : null}
      </div>
      {bar}
    </div>
  );
}

// Segments proportional to their weights; nothing to show is one faint strip.
export function SegmentBar({ segments }: { segments: ReadonlyArray<{ weight: number; className: string }> }) {
  const shown = segments.filter((s) => s.weight > 0);
  return (
    <div className="flex h-3 gap-1">
      {shown.length === 0 ? (
        <div className="flex-1 bg-muted" />
      ) : (
        shown.map((s, i) => <div key={i} className={s.className} style={{ flexGrow: s.weight, flexBasis: 0 }} />)
      )}
    </div>
  );
}

// One game in a line: the score in the result's colour, the map and when.
export function GameLine({ game }: { game: Pick<RatedGame, "ownScore" | "opponentScore" | "result" | "map" | "date"> }) {
  const scored = game.ownScore !== null && game.opponentScore !== null;
  return (
    <span className="flex min-w-0 items-center gap-2 text-xs">
      {scored ? (
        <b className={cn(game.result === "W" && "text-emerald-500", game.result === "L" && "text-rose-500")}>
          {game.ownScore}-{game.opponentScore}
        </b>
      ) : null}
      <span className="max-w-40 truncate">{game.map ?? "Unknown map"}</span>
      <span className="text-muted-foreground">{relativeTime(game.date)}</span>
    </span>
  );
}
