import { Fragment, useMemo, useState } from "react";
import { ChevronDownIcon, ChevronRightIcon, ChevronsDownIcon, ChevronsUpIcon, ChevronUpIcon, EqualIcon } from "lucide-react";
import { WidgetCard } from "../components/display";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../components/ui/table";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { cn } from "../lib/utils";
import { findField } from "../rating/catalogue";
import { formatNormalizedValue } from "../rating/engine";
import type { SpeedUnit } from "../rating/format";
import { fundamentalById } from "../rating/fundamentals";
import { MODE_LABELS, type Mode } from "../rating/payload";
import { fundamentalBreakdown } from "../rating/insightSummaries";
import type { RatedGame } from "../rating/summaries";
import { useSettingsStore } from "../stores/settings";
import { BreakdownSides, bySideDescending, gaugePercent, ToneFill, ToneText, verdictOf, type BreakdownSide, type VerdictLevel } from "./levels";
import { PercentileGauge } from "./PercentileGauge";
import { FundamentalIcon } from "./pieces";

const VerdictIcons = {
  wellBelow: ChevronsDownIcon, below: ChevronDownIcon, sslLevel: EqualIcon, above: ChevronUpIcon, wellAbove: ChevronsUpIcon,
} as const satisfies Record<VerdictLevel["level"], unknown>;

function VerdictBadge({ share }: { share: number }) {
  const verdict = verdictOf(share);
  const Icon = VerdictIcons[verdict.level];
  return (
    <span className={cn("inline-flex items-center gap-1 text-xs font-semibold whitespace-nowrap", ToneText[verdict.tone])} data-verdict={verdict.level}>
      <Icon className="size-3.5" aria-hidden />
      {verdict.label}
    </span>
  );
}

const shareText = (share: number | null) => (share === null ? "–" : gaugePercent(share));

export function FundamentalBreakdownCard({
  rated, mode, expandedId, onToggle,
}: { rated: readonly RatedGame[] | null; mode: Mode; expandedId: string | null; onToggle: (id: string) => void }) {
  const [side, setSide] = useState<BreakdownSide>("all");
  const speedUnit = useSettingsStore((s) => s.speedUnit) as SpeedUnit;
  const rows = useMemo(() => (rated ? fundamentalBreakdown(rated, mode) : []), [rated, mode]);
  if (rated === null) return null;
  if (rows.length === 0) {
    return (
      <WidgetCard title="Fundamental Breakdown">
        <p className="text-sm text-muted-foreground">No rated {MODE_LABELS[mode]} games yet. Compute advanced stats to see how your fundamentals compare.</p>
      </WidgetCard>
    );
  }
  const sideLabel = BreakdownSides.find((s) => s.side === side)!.label;
  const gauge = (share: number | null, height?: number) => (
    <PercentileGauge value={share} fill={ToneFill[verdictOf(share).tone]} label={sideLabel} centreLabel="Reference median" formatter={gaugePercent} height={height} />
  );
  return (
    <div data-shot="fundamental-breakdown">
      <WidgetCard
        title={
          <span className="flex flex-wrap items-baseline gap-2">
            Fundamental Breakdown <span className="text-xs font-normal text-muted-foreground">% of the reference you beat, median game</span>
          </span>
        }
        action={
          <ToggleGroup type="single" aria-label="Games" value={side} onValueChange={(v) => v && setSide(v as BreakdownSide)}>
            {BreakdownSides.map((s) => (
              <ToggleGroupItem key={s.side} value={s.side} className="h-8 px-3 text-xs">
                {s.label}
              </ToggleGroupItem>
            ))}
          </ToggleGroup>
        }
      >
        <div>
          <Table>
            <TableHeader>
              <TableRow>
                <TableHead>Fundamental</TableHead>
                <TableHead className="w-1/3">vs reference</TableHead>
                <TableHead>Verdict</TableHead>
                <TableHead className="text-right">Percentile</TableHead>
              </TableRow>
            </TableHeader>
            <TableBody>
              {bySideDescending(rows, side).map((row) => {
                const f = fundamentalById(row.id);
                const open = expandedId === row.id;
                const share = row[side];
                return (
                  <Fragment key={row.id}>
                    <TableRow id={`fundamental-${row.id}`} data-row={row.id}>
                      <TableCell>
                        <Tooltip>
                          <TooltipTrigger asChild>
                            <button type="button" aria-expanded={open} className="flex cursor-pointer items-center gap-2 font-medium" onClick={() => onToggle(row.id)}>
                              {open ? <ChevronDownIcon className="size-4" /> : <ChevronRightIcon className="size-4" />}
                              <FundamentalIcon id={row.id} className="text-purple-500" />
                              {f?.name ?? row.id}
                            </button>
                          </TooltipTrigger>
                          {f ? (
                            <TooltipContent className="flex-col items-start gap-1">
                              <b>{f.label}</b>
                              <span>{f.claim}</span>
                            </TooltipContent>
                          ) : null}
                        </Tooltip>
                      </TableCell>
                      <TableCell>{gauge(share)}</TableCell>
                      <TableCell>{share !== null ? <VerdictBadge share={share} /> : null}</TableCell>
                      <TableCell className="text-right tabular-nums">{shareText(share)}</TableCell>
                    </TableRow>
                    {open
                      ? bySideDescending(row.fields, side).map((field) => {
                          const def = findField("player", field.statId, field.fieldKey).field;
                          const value = field.values[side];
                          const format = (v: number) => formatNormalizedValue("player", field.statId, field.fieldKey, v, speedUnit);
                          return (
                            <TableRow key={`${field.statId}.${field.fieldKey}`} className="text-xs" data-field-row={`${field.statId}.${field.fieldKey}`}>
                              <TableCell className="pl-10">
                                <Tooltip>
                                  <TooltipTrigger asChild>
                                    <span className="cursor-default">{def?.label ?? field.fieldKey}</span>
                                  </TooltipTrigger>
                                  {def ? <TooltipContent>{def.description}</TooltipContent> : null}
                                </Tooltip>
                              </TableCell>
                              <TableCell>{gauge(field[side], 16)}</TableCell>
                              <TableCell className="text-muted-foreground">{value !== null ? `${format(value)} · reference ${format(field.proMedian)}` : null}</TableCell>
                              <TableCell className="text-right tabular-nums">{shareText(field[side])}</TableCell>
                            </TableRow>
                          );
                        })
                      : null}
                  </Fragment>
                );
              })}
            </TableBody>
          </Table>
        </div>
      </WidgetCard>
    </div>
  );
}
