import {
  CircleIcon,
} from "lucide-react";
import { NamedIcons } from "../components/namedIcons";
import { cn } from "../lib/utils";
import { RATING_CATEGORY_DEFINITIONS } from "../rating/engine";
import { fundamentalById } from "../rating/fundamentals";

// Small pieces of the rating page's cards.


export function NamedIcon({ name, className }: { name: string | undefined; className?: string }) {
  const Icon = (name && NamedIcons[name]) || CircleIcon;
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
