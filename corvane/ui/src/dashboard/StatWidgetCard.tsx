import type { HTMLAttributes } from "react";
import { GripVerticalIcon, PlusIcon, Trash2Icon } from "lucide-react";
import { FundamentalPill, ImpactPill, ReasonPill } from "../components/pills";
import { Button } from "../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { cn } from "../lib/utils";
import { SearchHighlight } from "../replays/highlight";
import { findField } from "../rating/catalogue";
import { fundamentalsWithRef } from "../rating/fundamentals";
import type { Kind } from "../rating/payload";
import { impactLadder, impactOf, notJudgedReason } from "../rating/reference";
import { PlayerBarChart, TeamBarChart } from "./StatCharts";
import { StatPicker } from "./StatPicker";

export interface StatWidgetCardProps {
  metrics: MetricsPayload;
  kind: Kind;
  editing: boolean;
  statId: string;
  fieldKey: string;
  baselineMode: Mode | null;
  highlightQuery?: string;
  alreadyInCustom: boolean;
  // The sortable's handle attributes and listeners, while editing.
  dragHandle?: HTMLAttributes<HTMLButtonElement>;
  onChangeStat?: (statId: string) => void;
  onChangeField?: (fieldKey: string) => void;
  onRemove?: () => void;
  // Given only for entries that are not custom widgets.
  onAddToCustom?: () => void;
  className?: string;
}

const cardClasses = "flex min-w-0 flex-col gap-3 border border-border bg-card p-3";

export function StatWidgetCard({
  metrics, kind, editing, statId, fieldKey, baselineMode, highlightQuery = "", alreadyInCustom, dragHandle,
  onChangeStat, onChangeField, onRemove, onAddToCustom, className,
}: StatWidgetCardProps) {
  const { def: group, field } = findField(kind, statId, fieldKey);
  if (!group || !field) {
    return (
      <div className={cn(cardClasses, "text-sm text-destructive", className)} role="alert">
        {`Unknown widget address ${kind}:${statId}.${fieldKey}`}
      </div>
    );
  }

  if (editing) {
    return (
      <div className={cn(cardClasses, className)} data-widget={`${kind}:${statId}.${fieldKey}`}>
        <header className="flex items-center justify-between gap-2">
          <Button variant="ghost" size="icon-sm" aria-label="Drag to reorder widget" className="cursor-grab touch-none" {...dragHandle}>
            <GripVerticalIcon />
          </Button>
          <Button variant="ghost" size="icon-sm" aria-label="Remove widget" onClick={onRemove}>
            <Trash2Icon />
          </Button>
        </header>
        <StatPicker kind={kind} statId={statId} fieldKey={fieldKey} onChangeStat={(id) => onChangeStat?.(id)} onChangeField={(key) => onChangeField?.(key)} />
      </div>
    );
  }

  const impact = baselineMode ? impactOf(kind, statId, fieldKey, baselineMode) : undefined;
  const reason = impact ? null : notJudgedReason(kind, statId, field, baselineMode);
  const ladder = impactLadder(kind, statId, fieldKey, baselineMode);
  const fundamentals = fundamentalsWithRef(kind, statId, fieldKey, baselineMode);
  return (
    <div className={cn(cardClasses, className)} data-widget={`${kind}:${statId}.${fieldKey}`}>
      <header className="min-w-0">
        <h3 className="truncate text-sm font-bold">
          <SearchHighlight text={field.label} query={highlightQuery} />
        </h3>
        <p className="line-clamp-2 text-xs text-muted-foreground">
          <SearchHighlight text={field.description} query={highlightQuery} />
        </p>
      </header>
      <div className="flex-1">
        {kind === "player" ? (
          <PlayerBarChart metrics={metrics} statId={statId} fieldKey={fieldKey} baselineMode={baselineMode} />
        ) : (
          <TeamBarChart metrics={metrics} statId={statId} fieldKey={fieldKey} baselineMode={baselineMode} />
        )}
      </div>
      <footer className="flex items-center justify-between gap-2">
        <div className="flex min-w-0 flex-wrap items-center gap-1">
          {impact ? (
            <ImpactPill tier={impact} ladder={ladder} />
          ) : (
            reason && <ReasonPill reason={reason} {...(field.derivedFrom ? { derivedFrom: field.derivedFrom } : {})} ladder={ladder} />
          )}
          {fundamentals.map((fundamental) => (
            <FundamentalPill key={fundamental.id} fundamental={fundamental} />
          ))}
        </div>
        {onAddToCustom && (
          <Tooltip>
            <TooltipTrigger asChild>
              {/* A disabled button gets no pointer events, so the tooltip sits on a wrapper. */}
              <span tabIndex={alreadyInCustom ? 0 : -1} className="inline-flex">
                <Button
                  variant="ghost"
                  size="icon-sm"
                  aria-label={alreadyInCustom ? "Already in your custom dashboard" : "Add this widget to your custom dashboard"}
                  disabled={alreadyInCustom}
                  className={cn(alreadyInCustom && "opacity-40")}
                  onClick={onAddToCustom}
                >
                  <PlusIcon />
                </Button>
              </span>
            </TooltipTrigger>
            <TooltipContent>{alreadyInCustom ? "Already in your custom dashboard" : "Add this widget to your custom dashboard"}</TooltipContent>
          </Tooltip>
        )}
      </footer>
    </div>
  );
}
