import type { ReactNode } from "react";
import type { Fundamental } from "../rating/fundamentals";
import type { ImpactTier, NotJudgedReason, impactLadder } from "../rating/reference";

// (Shared display pieces: being built.)
export type ImpactLadderValue = ReturnType<typeof impactLadder>;

export function ImpactPill({ tier }: { tier: ImpactTier; ladder?: ImpactLadderValue; hideTooltip?: boolean }) {
  return <span>{tier.toUpperCase()}</span>;
}

export function ReasonPill({ reason }: { reason: NotJudgedReason; derivedFrom?: string; ladder?: ImpactLadderValue; hideTooltip?: boolean }) {
  return <span>{reason}</span>;
}

export function FundamentalPill({ fundamental }: { fundamental: Fundamental; hideTooltip?: boolean }) {
  return <span>{fundamental.id}</span>;
}

export function FundamentalTitle({ fundamentalId, name, children }: { fundamentalId: string; name: string; children?: ReactNode }) {
  return (
    <h3 data-fundamental={fundamentalId}>
      {name}
      {children}
    </h3>
  );
}
