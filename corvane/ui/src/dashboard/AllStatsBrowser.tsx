import { useMemo, useRef, useState } from "react";
import { LibraryIcon, XIcon } from "lucide-react";
import { FundamentalPill, ImpactPill } from "../components/pills";
import { SearchBox } from "../components/SearchBox";
import { Button } from "../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, DialogTrigger } from "../components/ui/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../components/ui/select";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { groupsFor } from "../rating/catalogue";
import { applicableFundamentals, fundamentalById, fundamentalsWithRef } from "../rating/fundamentals";
import type { Kind } from "../rating/payload";
import { IMPACT_ORDER, impactOf, type ImpactTier } from "../rating/reference";
import { WidgetGrid } from "./WidgetGrid";
import { addressEntry, type WidgetEntry } from "./widgets";

export interface AllStatsFilters {
  search: string;
  category: string;
  impact: ImpactTier | "all";
  fundamental: string;
}

export const NoFilters: AllStatsFilters = { search: "", category: "all", impact: "all", fundamental: "all" };

// The fields of every group of the kind that pass the filters, in catalogue order.
export function allStatsEntries(kind: Kind, mode: Mode | null, filters: AllStatsFilters): WidgetEntry[] {
  const query = filters.search.trim().toLowerCase();
  const entries: WidgetEntry[] = [];
  for (const group of groupsFor(kind)) {
    if (filters.category !== "all" && filters.category !== group.id) continue;
    for (const field of group.fields) {
      if (filters.impact !== "all" && impactOf(kind, group.id, field.key, mode) !== filters.impact) continue;
      if (filters.fundamental !== "all" && !fundamentalsWithRef(kind, group.id, field.key, mode).some((f) => f.id === filters.fundamental)) continue;
      if (query !== "" && ![group.label, field.label, field.description].some((text) => text.toLowerCase().includes(query))) continue;
      entries.push(addressEntry(group.id, field.key));
    }
  }
  return entries;
}

export function fieldCount(kind: Kind): number {
  return groupsFor(kind).reduce((sum, group) => sum + group.fields.length, 0);
}

export function countText(shown: number, total: number): string {
  return shown === total ? `${shown} Stats` : `${shown}/${total}`;
}

// The browser of every stat of the catalogue, opened from the dashboard's toolbar.
export function AllStatsBrowser({ payload, loading, failure, mode, initialKind, columns = 4 }: {
  payload: MetricsPayload | null;
  loading: boolean;
  failure: string | null;
  mode: Mode | null;
  initialKind: Kind;
  columns?: 4 | 6;
}) {
  const [open, setOpen] = useState(false);
  const [kind, setKind] = useState<Kind>(initialKind);
  const [filters, setFilters] = useState<AllStatsFilters>(NoFilters);
  const searchHolder = useRef<HTMLDivElement>(null);
  const entries = useMemo(() => allStatsEntries(kind, mode, filters), [kind, mode, filters]);
  const total = fieldCount(kind);
  const filtered = filters.search !== "" || filters.category !== "all" || filters.impact !== "all" || filters.fundamental !== "all";
  const chosenFundamental = filters.fundamental === "all" ? undefined : fundamentalById(filters.fundamental);
  const set = (changes: Partial<AllStatsFilters>) => setFilters((current) => ({ ...current, ...changes }));

  return (
    <Dialog open={open} onOpenChange={(next) => {
      setOpen(next);
      if (next) setKind(initialKind);
    }}>
      <Tooltip>
        <TooltipTrigger asChild>
          <DialogTrigger asChild>
            <Button variant="outline" size="icon" aria-label="Browse all stats">
              <LibraryIcon />
            </Button>
          </DialogTrigger>
        </TooltipTrigger>
        <TooltipContent>Browse all stats</TooltipContent>
      </Tooltip>
      <DialogContent
        style={{ maxWidth: "min(92rem, calc(100% - 2rem))" }}
        data-testid="all-stats-dialog"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          searchHolder.current?.querySelector("input")?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>All stats</DialogTitle>
          <DialogDescription>Copy any one into your Custom dashboard.</DialogDescription>
        </DialogHeader>
        <div className="flex flex-wrap items-center gap-2">
          <ToggleGroup
            type="single"
            aria-label="Team or player stats"
            value={kind}
            onValueChange={(value) => {
              if (value !== "team" && value !== "player") return;
              setKind(value);
              set({ category: "all" });
            }}
          >
            <ToggleGroupItem value="team" aria-label="Team stats"> Team stats</ToggleGroupItem>
            <ToggleGroupItem value="player" aria-label="Player stats"> Player stats</ToggleGroupItem>
          </ToggleGroup>
          <div className="ml-auto flex flex-wrap items-center gap-2">
            {filtered && (
              <Button variant="ghost" size="sm" onClick={() => setFilters(NoFilters)}>
                <XIcon />
                Clear
              </Button>
            )}
            <span className="text-sm text-muted-foreground tabular-nums" data-testid="all-stats-count">{countText(entries.length, total)}</span>
            <Select value={filters.impact} onValueChange={(value) => set({ impact: value as AllStatsFilters["impact"] })}>
              <SelectTrigger aria-label="Stat impact" className="w-36">
                <SelectValue>{filters.impact === "all" ? <span className="text-muted-foreground">Any impact</span> : <ImpactPill tier={filters.impact} hideTooltip />}</SelectValue>
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="all">Any impact</SelectItem>
                {IMPACT_ORDER.map((tier) => (
                  <SelectItem key={tier} value={tier}>
                    <ImpactPill tier={tier} hideTooltip />
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <Select value={filters.fundamental} onValueChange={(value) => set({ fundamental: value })}>
              <SelectTrigger aria-label="Fundamental" className="w-44">
                <SelectValue>{chosenFundamental ? <FundamentalPill fundamental={chosenFundamental} hideTooltip /> : <span className="text-muted-foreground">Any fundamental</span>}</SelectValue>
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="all">Any fundamental</SelectItem>
                {applicableFundamentals("all").map((fundamental) => (
                  <SelectItem key={fundamental.id} value={fundamental.id}>
                    <FundamentalPill fundamental={fundamental} hideTooltip />
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <Select value={filters.category} onValueChange={(value) => set({ category: value })}>
              <SelectTrigger aria-label="Stat category" className="w-44">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="all">All categories</SelectItem>
                {[...groupsFor(kind)].sort((a, b) => a.label.localeCompare(b.label)).map((group) => (
                  <SelectItem key={group.id} value={group.id}>
                    {group.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <div ref={searchHolder} className="w-56">
              <SearchBox value={filters.search} onChange={(search) => set({ search })} placeholder="Search stats…" />
            </div>
          </div>
        </div>
        <div className="max-h-[70vh] overflow-y-auto">
          <WidgetGrid
            widgets={entries}
            kind={kind}
            metrics={payload}
            loading={loading}
            error={failure}
            columns={columns}
            editing={false}
            emptyMessage="No stats match your search."
            baselineMode={mode}
            highlightQuery={filters.search}
            sortByImpact={filters.impact !== "all"}
          />
        </div>
      </DialogContent>
    </Dialog>
  );
}
