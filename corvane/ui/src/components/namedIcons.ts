import {
  AlignHorizontalSpaceAroundIcon, AnchorIcon, BatteryFullIcon, BoltIcon, BugIcon, CrosshairIcon, FlameIcon, HourglassIcon, MagnetIcon,
  MergeIcon, RocketIcon, RotateCwIcon, ShieldIcon, SwordIcon, TimerIcon, Undo2Icon, WrenchIcon, type LucideIcon,
} from "lucide-react";

// The icons named by the fundamentals and the rating categories.
export const NamedIcons: Readonly<Record<string, LucideIcon>> = {
  anchor: AnchorIcon,
  magnet: MagnetIcon,
  flame: FlameIcon,
  "align-horizontal-space-around": AlignHorizontalSpaceAroundIcon,
  "rotate-cw": RotateCwIcon,
  "battery-full": BatteryFullIcon,
  rocket: RocketIcon,
  merge: MergeIcon,
  hourglass: HourglassIcon,
  "undo-2": Undo2Icon,
  wrench: WrenchIcon,
  crosshair: CrosshairIcon,
  bug: BugIcon,
  bolt: BoltIcon,
  timer: TimerIcon,
  shield: ShieldIcon,
  sword: SwordIcon,
};
