import { useMemo } from "react";
import { Radar as RadarIcon, Table2 } from "lucide-react";
import { LoadingIndicator, NotRatedNote } from "../components/display";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { TooltipProvider } from "../components/ui/tooltip";
import { useViewerKey } from "../components/viewerKey";
import { AppearanceMenu } from "../dashboard/AppearanceMenu";
import { CategoryInputsGrid } from "../dashboard/CategoryInputsGrid";
import { useResolvedTheme } from "../layout/AppLayout";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { cn } from "../lib/utils";
import { activeCategories, weightedInputs, type CategoryId } from "../rating/engine";
import { useSettingsStore } from "../stores/settings";
import { RatingRadar } from "./RatingRadar";
import { RatingTable, type ViewSettings } from "./RatingTable";
import { unratedPlayers } from "./model";
import { replayUnjudged, unjudgedText } from "../rating/judgeable";
import { DatasetSummary, referenceSampleText } from "../rating/reference";
import { createPortal } from "react-dom";

export interface RatingViewProps {
  payload: MetricsPayload | null;
  loading: boolean;
  failure: string | null;
  mode: Mode | null;
  scope: "team" | "player";
  expanded: CategoryId | null;
  onExpand: (category: CategoryId | null) => void;
  // Where the toolbar goes (the detail page puts it in its tab row); else
  // above the view.
  toolbarContainer?: HTMLElement | null;
}

// The detail page's "Rating" tab: the teams or players of one match compared
// by their overall and category ratings, as a table with marker strips and as
// a radar. On a narrow screen, where the two don't fit side by side, the
// `ratingView` setting picks which of them shows.
export function RatingView({ payload, loading, failure, mode, scope, expanded, onExpand, toolbarContainer = null }: RatingViewProps) {
  const theme = useResolvedTheme();
  const viewerKey = useViewerKey();
  const showBaseline = useSettingsStore((s) => s.showMedian);
  const solo = useSettingsStore((s) => s.soloActivePlayer);
  const display = useSettingsStore((s) => s.ratingView);
  const setDisplay = useSettingsStore((s) => s.setRatingView);
  const settings: ViewSettings = useMemo(() => ({ theme, viewerKey, solo, showBaseline }), [theme, viewerKey, solo, showBaseline]);

  const expandedCategory = useMemo(
    () => (mode === null || expanded === null ? undefined : activeCategories(mode, scope).find((c) => c.id === expanded)),
    [mode, scope, expanded],
  );
  const expandedInputs = useMemo(
    () => (mode === null || expandedCategory === undefined ? [] : weightedInputs(expandedCategory, mode).map((w) => w.input)),
    [mode, expandedCategory],
  );

  if (mode === null) return null;

  // Clicking the expanded category again keeps it open.
  const toggle = (id: CategoryId) => {
    if (id !== expanded) onExpand(id);
  };

  let body = null;
  const unjudged = payload === null ? null : replayUnjudged(payload);
  if (failure !== null) body = <p className="py-10 text-center text-sm text-red-500">{failure}</p>;
  else if (loading) body = <LoadingIndicator />;
  else if (unjudged !== null) body = <NotRatedNote className="justify-center py-10">{unjudgedText(unjudged)}</NotRatedNote>;
  else if (payload !== null) {
    const unrated = unratedPlayers(payload, theme);
    body = (
      <>
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-[minmax(0,1fr)_minmax(24rem,min(34rem,40%))]">
          <section data-shot="rating-table" className={cn("cut-panel min-w-0 p-4", display === "radar" && "hidden xl:block")}>
            <RatingTable payload={payload} mode={mode} scope={scope} expandedId={expanded} onToggle={toggle} settings={settings} />
          </section>
          <section data-shot="rating-radar" className={cn("cut-panel min-w-0 flex-col p-4", display === "table" ? "hidden xl:flex" : "flex")}>
            <div className="min-h-72 flex-1">
              <RatingRadar payload={payload} mode={mode} scope={scope} settings={settings} />
            </div>
          </section>
        </div>
        <div className="space-y-1" data-rating-notes="">
          {scope === "player"
            ? unrated.map((entry) => (
                <NotRatedNote key={entry.key}>
                  <b style={{ color: entry.colour }}>{entry.label}</b> {entry.why}
                </NotRatedNote>
              ))
            : null}
          <NotRatedNote>Rated against the reference: {referenceSampleText(DatasetSummary, mode)}. Glossary → Datasets says what it holds.</NotRatedNote>
        </div>
      </>
    );
  }

  const toolbar = (
    <div className="flex items-center justify-end gap-2">
      <ToggleGroup
        type="single"
        value={display}
        onValueChange={(value) => value && setDisplay(value as "table" | "radar")}
        className="xl:hidden"
        aria-label="Rating display"
      >
        <ToggleGroupItem value="table" aria-label="Table">
          <Table2 className="size-4" />
        </ToggleGroupItem>
        <ToggleGroupItem value="radar" aria-label="Radar">
          <RadarIcon className="size-4" />
        </ToggleGroupItem>
      </ToggleGroup>
      <AppearanceMenu metrics={payload} scope={scope} />
    </div>
  );
  return (
    <TooltipProvider>
      <div className="space-y-4" data-testid="rating-view">
        {toolbarContainer ? createPortal(toolbar, toolbarContainer) : toolbar}
        {body}
        {body !== null && failure === null && !loading && payload !== null && unjudged === null && expandedCategory !== undefined && (
          <div data-expanded-inputs={expandedCategory.id}>
            <CategoryInputsGrid inputs={expandedInputs} metrics={payload} mode={mode} />
          </div>
        )}
      </div>
    </TooltipProvider>
  );
}
