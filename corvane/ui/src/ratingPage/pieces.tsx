import {
  AlignHorizontalSpaceAroundIcon, AnchorIcon, BatteryFullIcon, BoltIcon, BugIcon, CircleIcon, CrosshairIcon, FlameIcon, HourglassIcon,
  MagnetIcon, MergeIcon, RocketIcon, RotateCwIcon, ShieldIcon, SwordIcon, TimerIcon, Undo2Icon, WrenchIcon, type LucideIcon,
} from "lucide-react";
import { cn } from "../lib/utils";
import { RATING_CATEGORY_DEFINITIONS } from "../rating/engine";
import { fundamentalById } from "../rating/fundamentals";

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

// The overview's building blocks serve the rating page's cards too.
export { BigNumber, SegmentBar } from "../overview/pieces";
export { GameLine } from "../overview/GameLine";
