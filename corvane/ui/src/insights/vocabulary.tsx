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

// The text class of a rating tier's tone.
export { toneTextClass } from "../components/RatingBadge";
