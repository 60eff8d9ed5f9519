import { useMemo, useRef, type ReactNode } from "react";
import { RatingBadge } from "../components/RatingBadge";
import * as TooltipPrimitive from "@radix-ui/react-tooltip";
import type { Mode } from "../lib/format";
import { cn } from "../lib/utils";
import type { MetricsPayload } from "../lib/types";
import { activeCategories, rateSubjects, type CategoryId, type SubjectRating } from "../rating/engine";
import { DISPLAY_RANGE, displayRating, ONE_DEVIATION_BAND } from "../rating/tiers";
import { useObservedWidth } from "../dashboard/BarChart";
import { TABLE_LABEL_WIDTH, tableColumns, type Domain } from "./geometry";
import { CategoryIcon } from "./icons";
import { MarkerStrip } from "./MarkerStrip";
import { ratingSubjects, viewerSubjectKey, visibleSubjects, type Scope, type SubjectEntry } from "./model";
import { CategoryWeightsTooltip, OverallWeightsTooltip } from "./WeightsTooltips";

export const RATING_DOMAIN: Domain = DISPLAY_RANGE;
export const NORMAL_BAND: Domain = ONE_DEVIATION_BAND;
export const CENTER_LABEL = "Reference average";

export interface RatedEntry extends SubjectEntry {
  rating: SubjectRating | null;
}

export interface ViewSettings {
  theme: "light" | "dark";
  viewerKey: string | null;
  solo: boolean;
  showBaseline: boolean;
}

// The subjects of the scope with their ratings, reduced to the viewer's with
// "Just my stats".
export function useRatedSubjects(payload: MetricsPayload, mode: Mode, scope: Scope, settings: Pick<ViewSettings, "theme" | "viewerKey" | "solo">): RatedEntry[] {
  const { theme, viewerKey, solo } = settings;
  return useMemo(() => {
    const viewerSubject = viewerSubjectKey(payload, scope, viewerKey);
    const entries = visibleSubjects(ratingSubjects(payload, scope, theme), solo, viewerSubject);
    const ratings = rateSubjects(payload, mode, entries.map((e) => e.subject));
    return entries.map((e, i) => ({ ...e, rating: ratings[i] ?? null }));
  }, [payload, mode, scope, theme, viewerKey, solo]);
}

export type RatingCell = { rating: number | null; lowConfidence: boolean } | null;

export interface RatingRowProps {
  categoryId: CategoryId | null;
  label: string;
  icon: string;
  tooltip: ReactNode;
  cells: readonly RatingCell[];
  columns: readonly SubjectEntry[];
  viewerKey: string | null;
  mode: Mode;
  emphasis: boolean;
  expandedId: CategoryId | null;
  onToggle: ((id: CategoryId) => void) | null;
  showBaseline: boolean;
  // False where the table is too narrow to give the strip a readable width.
  showStrip?: boolean;
}

export function RatingRow({
  categoryId, label, icon, tooltip, cells, columns, viewerKey, mode, emphasis, expandedId, onToggle, showBaseline, showStrip = true,
}: RatingRowProps) {
  const expandable = onToggle !== null && categoryId !== null;
  const expanded = categoryId !== null && expandedId === categoryId;
  const otherExpanded = expandedId !== null && !expanded;
  const markers = cells.flatMap((cell, i) => {
    const column = columns[i];
    if (!cell || cell.rating === null || !column) return [];
    return [{ key: column.key, value: cell.rating, colour: column.colour, label: column.label, hatched: column.key === viewerKey }];
  });
  const toggle = expandable ? () => onToggle(categoryId) : undefined;
  return (
    <tr
      data-row={categoryId ?? "overall"}
      data-expanded={expanded || undefined}
      aria-expanded={expandable ? expanded : undefined}
      className={cn("border-b last:border-b-0", emphasis && "bg-primary/5 font-bold", expanded && "bg-primary/10", expandable && "cursor-pointer hover:bg-muted/40")}
      onClick={toggle}
    >
      <td className="py-2 pr-2">
        <TooltipPrimitive.Root delayDuration={expandable ? 500 : 200}>
          <TooltipPrimitive.Trigger asChild>
            <span
              className={cn(
                "inline-flex items-center gap-1.5",
                expandable && !otherExpanded && "underline decoration-dotted underline-offset-4",
                otherExpanded && "opacity-50",
              )}
            >
              <CategoryIcon name={icon} className="size-4 shrink-0" />
              <span className="truncate">{label}</span>
            </span>
          </TooltipPrimitive.Trigger>
          <TooltipPrimitive.Portal>
            <TooltipPrimitive.Content side="right" sideOffset={8} collisionPadding={8} className="z-50 w-96 max-w-[calc(100vw-2rem)] border bg-popover p-3 text-popover-foreground shadow-md">
              {tooltip}
            </TooltipPrimitive.Content>
          </TooltipPrimitive.Portal>
        </TooltipPrimitive.Root>
      </td>
      {showStrip ? (
        <td className="px-2 py-2">
          <MarkerStrip
            markers={markers}
            domain={RATING_DOMAIN}
            band={NORMAL_BAND}
            center={1}
            centerLabel={CENTER_LABEL}
            showBaseline={showBaseline}
            valueText={displayRating}
          />
        </td>
      ) : null}
      {columns.map((column, i) => {
        const cell = cells[i] ?? null;
        return (
          <td
            key={column.key}
            data-cell={column.key}
            className={cn("px-1 py-2 text-center whitespace-nowrap", expandedId !== null && column.key === viewerKey && "bg-primary/5")}
          >
            <RatingBadge rating={cell?.rating ?? null} lowConfidence={cell?.lowConfidence ?? false} hideStar={!emphasis} modeText={mode} />
          </td>
        );
      })}
    </tr>
  );
}

export interface RatingTableProps {
  payload: MetricsPayload;
  mode: Mode;
  scope: Scope;
  expandedId: CategoryId | null;
  onToggle: (id: CategoryId) => void;
  settings: ViewSettings;
}

// One column per team or player, one row for the overall rating and one per
// category of the scope.
export function RatingTable({ payload, mode, scope, expandedId, onToggle, settings }: RatingTableProps) {
  const subjects = useRatedSubjects(payload, mode, scope, settings);
  const categories = useMemo(() => activeCategories(mode, scope), [mode, scope]);
  const holder = useRef<HTMLDivElement>(null);
  const width = useObservedWidth(holder);
  const { viewerKey, showBaseline } = settings;
  if (subjects.length === 0) {
    return <p className="py-6 text-center text-sm text-muted-foreground">No {scope === "team" ? "teams" : "players"} to compare.</p>;
  }
  // Until the table has been measured it takes the strip at a third.
  const layout = width > 0 ? tableColumns(width, subjects.length) : null;
  const showStrip = layout === null || layout.strip > 0;
  const common = { columns: subjects, viewerKey, mode, expandedId, showBaseline, showStrip };
  return (
    <div ref={holder} className="w-full overflow-x-auto">
      <table className="w-full table-fixed text-sm" data-rating-table style={layout ? { minWidth: layout.label + subjects.length * layout.subject } : undefined}>
        <colgroup>
          <col style={{ width: layout?.label ?? TABLE_LABEL_WIDTH }} />
          {showStrip ? <col style={layout ? undefined : { width: "33.333%" }} /> : null}
          {subjects.map((s) => (
            <col key={s.key} style={layout ? { width: layout.subject } : undefined} />
          ))}
        </colgroup>
        <thead>
          <tr className="border-b">
            <th />
            {showStrip ? <th /> : null}
            {subjects.map((s) => (
              <th
                key={s.key}
                data-column={s.key}
                title={s.label}
                className={cn("px-1 py-2 text-center align-bottom font-bold", s.key === viewerKey && "bg-primary/5")}
                style={{ color: s.colour }}
              >
                <span className="line-clamp-2 text-xs leading-tight [overflow-wrap:anywhere]">{s.label}</span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          <RatingRow
            {...common}
            categoryId={null}
            label="Overall"
            icon="star"
            tooltip={<OverallWeightsTooltip mode={mode} categories={categories} />}
            cells={subjects.map((s) => (s.rating ? { rating: s.rating.rating, lowConfidence: s.rating.lowConfidence } : null))}
            emphasis
            onToggle={null}
          />
          {categories.map((category) => (
            <RatingRow
              {...common}
              key={category.id}
              categoryId={category.id}
              label={category.label}
              icon={category.icon}
              tooltip={<CategoryWeightsTooltip category={category} mode={mode} />}
              cells={subjects.map((s) => {
                const rated = s.rating?.categories.find((c) => c.categoryId === category.id);
                return rated ? { rating: rated.rating, lowConfidence: rated.lowConfidence } : null;
              })}
              emphasis={false}
              onToggle={onToggle}
            />
          ))}
        </tbody>
      </table>
    </div>
  );
}
