import { Fragment } from "react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { FundamentalPill } from "../components/pills";
import type { Mode } from "../lib/format";
import { categoryInputRows, type DerivedCategory } from "../rating/engine";
import { fundamentalById } from "../rating/fundamentals";
import { weightText } from "./model";

function Weight({ value }: { value: number }) {
  return (
    <span className="tabular-nums">
      <span className="text-[10px] opacity-70">×</span>
      {weightText(value)}
    </span>
  );
}

// What the "Overall" row weighs: every category's weight for the mode.
export function OverallWeightsTooltip({ mode, categories }: { mode: Mode; categories: readonly DerivedCategory[] }) {
  return (
    <div className="space-y-2 text-xs" data-weights="overall">
      <p>How much this team or player contributed to what happened in the match.</p>
      <p className="text-muted-foreground">Weighted for {mode} across:</p>
      <div className="grid grid-cols-[1fr_auto] gap-x-4 gap-y-0.5">
        {categories.map((c) => (
          <Fragment key={c.id}>
            <span>{c.label}</span>
            <Weight value={c.modeWeight[mode]} />
          </Fragment>
        ))}
      </div>
    </div>
  );
}

// What a category weighs: each input's base weight, its weight for the mode
// and the product, grouped under the fundamentals they come from.
export function CategoryWeightsTooltip({ category, mode }: { category: DerivedCategory; mode: Mode }) {
  const rows = categoryInputRows(category, mode);
  const fundamentalBased = rows.some((r) => r.principleId !== undefined);
  return (
    <div className="space-y-2 text-xs" data-weights={category.id}>
      <p>{category.blurb}</p>
      <p className="text-muted-foreground italic opacity-80">
        <b>Base</b>
        {" is "}
        {fundamentalBased ? "a fundamental's" : "a stat's"}
        {" worth,"} {fundamentalBased ? `split evenly over the stats ${mode} measures` : `scaled for ${mode}`}
        {"."} <b>Total</b>
        {" is each stat's share."}
      </p>
      <div className="grid grid-cols-[1fr_auto_auto_auto] items-center gap-x-3 gap-y-0.5">
        <span className="text-[10px] tracking-wider text-muted-foreground uppercase">{fundamentalBased ? "Fundamentals" : "Stats"}</span>
        <span className="text-[10px] tracking-wider text-muted-foreground uppercase">Base</span>
        <span className="text-[10px] tracking-wider text-muted-foreground uppercase">{mode}</span>
        <span className="text-[10px] tracking-wider text-muted-foreground uppercase">Total</span>
        {rows.map((row, i) => {
          const fundamental = row.principleId !== undefined && row.principleId !== rows[i - 1]?.principleId ? fundamentalById(row.principleId) : undefined;
          return (
            <Fragment key={`${row.statLabel}.${row.fieldLabel}.${i}`}>
              {fundamental && (
                <div className="col-span-4 pt-1">
                  <FundamentalPill fundamental={fundamental} hideTooltip />
                </div>
              )}
              <span className="flex min-w-0 items-center gap-1" data-input={row.fieldLabel}>
                <span className="truncate">{row.fieldLabel}</span>
                {row.polarity === "higherIsBetter" && <ChevronUp aria-label="higher is better" className="size-3 shrink-0 text-emerald-500" />}
                {row.polarity === "lowerIsBetter" && <ChevronDown aria-label="lower is better" className="size-3 shrink-0 text-emerald-500" />}
              </span>
              <Weight value={row.baseWeight} />
              {row.modeWeight === 1 ? <span className="text-center text-muted-foreground opacity-60">-</span> : <Weight value={row.modeWeight} />}
              <Weight value={row.weight} />
            </Fragment>
          );
        })}
      </div>
    </div>
  );
}
