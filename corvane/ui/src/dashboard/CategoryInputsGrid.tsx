import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import type { RatingInput } from "../rating/engine";
import { useSettingsStore } from "../stores/settings";
import { WidgetGrid } from "./WidgetGrid";
import { addressEntry } from "./widgets";

// The widgets of one rating category's inputs: player stats, then team stats.
export function CategoryInputsGrid({ inputs, metrics, mode }: { inputs: readonly RatingInput[]; metrics: MetricsPayload; mode: Mode }) {
  const columns = useSettingsStore((state) => state.widgetColumns);
  const kinds = (["player", "team"] as const)
    .map((kind) => ({ kind, entries: inputs.filter((input) => input.kind === kind).map((input) => addressEntry(input.statId, input.fieldKey)) }))
    .filter((section) => section.entries.length > 0);
  const headed = kinds.length > 1;
  return (
    <div className="flex flex-col gap-4" data-testid="category-inputs-grid">
      {kinds.map(({ kind, entries }) => (
        <section key={kind} className="flex flex-col gap-2">
          {headed && <h4 className="text-sm font-semibold text-muted-foreground">{kind === "player" ? "Player stats" : "Team stats"}</h4>}
          <WidgetGrid widgets={entries} kind={kind} metrics={metrics} loading={false} error={null} columns={columns} editing={false} baselineMode={mode} sortByImpact />
        </section>
      ))}
    </div>
  );
}
