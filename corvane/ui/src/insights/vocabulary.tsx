import {
  BugIcon, CrosshairIcon, ShieldIcon, SwordsIcon, TimerIcon, ZapIcon, type LucideIcon,
} from "lucide-react";
import { RATING_CATEGORY_DEFINITIONS, type CategoryId } from "../rating/engine";

// The icons of the rating categories, by the catalogue's icon names.
const CategoryIcons: Readonly<Record<string, LucideIcon>> = {
  crosshair: CrosshairIcon,
  bug: BugIcon,
  bolt: ZapIcon,
  timer: TimerIcon,
  shield: ShieldIcon,
  sword: SwordsIcon,
};

export function CategoryIcon({ categoryId, className }: { categoryId: CategoryId; className?: string }) {
  const name = RATING_CATEGORY_DEFINITIONS.find((category) => category.id === categoryId)?.icon ?? "";
  const Icon = CategoryIcons[name] ?? ShieldIcon;
  return <Icon aria-hidden className={className} />;
}

export function categoryBlurb(categoryId: CategoryId): string {
  return RATING_CATEGORY_DEFINITIONS.find((category) => category.id === categoryId)?.blurb ?? "";
}

// Rating tiers name their colour; the classes are spelled out so that the
// style sheet has them.
const ToneText: Readonly<Record<string, string>> = {
  "purple-500": "text-purple-500",
  "emerald-500": "text-emerald-500",
  foreground: "text-foreground",
  "yellow-500": "text-yellow-500",
  "orange-500": "text-orange-500",
  "rose-500": "text-rose-500",
};

export function toneTextClass(tone: string): string {
  return ToneText[tone] ?? "text-foreground";
}
