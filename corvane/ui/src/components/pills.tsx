import type { ReactNode } from "react";
import {
  CircleIcon, CrosshairIcon,
} from "lucide-react";
import { NamedIcons } from "./namedIcons";
import { cn } from "../lib/utils";
import { findField, parseMetricRef } from "../rating/catalogue";
import { fundamentalById, type Fundamental } from "../rating/fundamentals";
import { ImpactTiers, NotJudgedReasons, type ImpactTier, type NotJudgedReason, type impactLadder } from "../rating/reference";
import { Tooltip, TooltipContent, TooltipTrigger } from "./ui/tooltip";

// The small pills that say how much a metric matters for winning, why one
// is not judged, and which principle of play it belongs to.

export type ImpactLadderValue = ReturnType<typeof impactLadder>;

const PillShape = "inline-flex h-5 shrink-0 items-center gap-1 rounded-full px-2 text-[10px] font-semibold tracking-wide uppercase whitespace-nowrap [&_svg]:size-3";

// A pill with its tooltip, unless the tooltip is hidden.
function WithTooltip({ pill, hideTooltip, children }: { pill: ReactNode; hideTooltip: boolean | undefined; children: ReactNode }) {
  if (hideTooltip) return pill;
  return (
    <Tooltip>
      <TooltipTrigger asChild>{pill}</TooltipTrigger>
      <TooltipContent className="flex-col items-start gap-1">{children}</TooltipContent>
    </Tooltip>
  );
}

// How the edge changes from the lower ranks to the top ranks; nothing when
// there is no ladder or both ends share a tier.
export function ImpactLadder({ ladder }: { ladder: ImpactLadderValue | undefined }) {
  if (!ladder || ladder.bottom.impact === ladder.top.impact) return null;
  const key = (tier: ImpactTier | undefined) => tier ?? "no edge";
  return (
    <div className="flex flex-col opacity-70" data-impact-ladder="">
      <span>Lower ranks: {key(ladder.bottom.impact)}</span>
      <span>Top ranks: {key(ladder.top.impact)}</span>
    </div>
  );
}

// The tier colours, written out so the style sheet has them.
const FamilyClasses: Readonly<Record<string, string>> = {
  rose: "bg-rose-500/12 text-rose-700 dark:text-rose-400",
  amber: "bg-amber-500/12 text-amber-700 dark:text-amber-400",
  sky: "bg-sky-500/12 text-sky-700 dark:text-sky-400",
};

export function ImpactPill({ tier, ladder, hideTooltip, className }: { tier: ImpactTier; ladder?: ImpactLadderValue; hideTooltip?: boolean; className?: string }) {
  const style = ImpactTiers[tier];
  const pill = (
    <span className={cn(PillShape, FamilyClasses[style.family] ?? style.className, className)} data-impact={tier}>
      <CrosshairIcon aria-hidden />
      {tier}
    </span>
  );
  return (
    <WithTooltip pill={pill} hideTooltip={hideTooltip}>
      <b>{style.label}</b>
      <span>{style.blurb}</span>
      <ImpactLadder ladder={ladder} />
    </WithTooltip>
  );
}

// "<group label> · <field label>" of a metric reference, or the reference
// itself when the catalogue doesn't know it.
export function metricRefLabel(ref: string): string {
  const { kind, statId, fieldKey } = parseMetricRef(ref);
  const { def, field } = findField(kind, statId, fieldKey);
  return def && field ? `${def.label} · ${field.label}` : ref;
}

export function ReasonPill({ reason, derivedFrom, ladder, hideTooltip, className }: { reason: NotJudgedReason; derivedFrom?: string; ladder?: ImpactLadderValue; hideTooltip?: boolean; className?: string }) {
  const style = NotJudgedReasons[reason];
  const pill = (
    <span className={cn(PillShape, "border border-dashed border-muted-foreground/50 text-muted-foreground", className)} data-reason={reason}>
      {style.pill}
    </span>
  );
  return (
    <WithTooltip pill={pill} hideTooltip={hideTooltip}>
      <b>{style.label}</b>
      <span>{style.blurb}</span>
      {reason === "derived" && derivedFrom ? <span>Part of {metricRefLabel(derivedFrom)}</span> : null}
      {reason === "noEdge" ? <ImpactLadder ladder={ladder} /> : null}
    </WithTooltip>
  );
}


export function FundamentalIcon({ icon, className }: { icon: string | undefined; className?: string }) {
  const Icon = (icon && NamedIcons[icon]) || CircleIcon;
  return <Icon aria-hidden className={className} />;
}

export function FundamentalPill({ fundamental, hideTooltip, className }: { fundamental: Fundamental; hideTooltip?: boolean; className?: string }) {
  const pill = (
    <span className={cn(PillShape, "bg-[#ac4bff1f] text-purple-700 dark:text-purple-400", className)} data-fundamental={fundamental.id}>
      <FundamentalIcon icon={fundamental.icon} />
      {fundamental.name}
    </span>
  );
  return (
    <WithTooltip pill={pill} hideTooltip={hideTooltip}>
      <b>Fundemental: {fundamental.label}</b>
      <span>{fundamental.claim}</span>
    </WithTooltip>
  );
}

export function FundamentalTitle({ fundamentalId, name, children, className }: { fundamentalId: string; name: string; children?: ReactNode; className?: string }) {
  const fundamental = fundamentalById(fundamentalId);
  return (
    <h3 className={cn("flex min-w-0 items-center gap-2 text-lg font-bold", className)} data-fundamental={fundamentalId}>
      <FundamentalIcon icon={fundamental?.icon} className="size-5 shrink-0 text-purple-500" />
      <span className="truncate">{name}</span>
      {children}
    </h3>
  );
}
