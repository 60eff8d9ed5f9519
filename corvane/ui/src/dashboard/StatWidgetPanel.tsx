import { useState } from "react";
import { createPortal } from "react-dom";
import { GraduationCapIcon, PencilIcon, PlusIcon, SaveIcon, SlidersHorizontalIcon, StarIcon, TriangleAlertIcon, ZapIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import * as SelectPrimitive from "@radix-ui/react-select";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../components/ui/select";
import { useViewerKey } from "../components/viewerKey";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { cn } from "../lib/utils";
import { applicableFundamentals } from "../rating/fundamentals";
import { useSettingsStore, type DashboardMode } from "../stores/settings";
import { AllStatsBrowser } from "./AllStatsBrowser";
import { AppearanceMenu } from "./AppearanceMenu";
import { dashboardView } from "./dashboardView";
import { DropdownMenu, DropdownMenuContent, DropdownMenuLabel, DropdownMenuRadioGroup, DropdownMenuRadioItem, DropdownMenuTrigger } from "./menu";
import { DashboardModeMenu, DashboardPresets, type DashboardModeEntry, type ModeIcon } from "./presets";
import { WidgetGrid } from "./WidgetGrid";
import { randomWidget } from "./widgets";

const ModeIcons: Record<ModeIcon, typeof ZapIcon> = {
  bolt: ZapIcon,
  sliders: SlidersHorizontalIcon,
  cap: GraduationCapIcon,
  warning: TriangleAlertIcon,
  star: StarIcon,
};

const IconColours: Record<DashboardModeEntry["colour"], string> = {
  sky: "text-sky-500",
  emerald: "text-emerald-500",
  purple: "text-purple-500",
  rose: "text-rose-500",
  yellow: "text-yellow-500",
};

const groupLabel = "px-2 py-1.5 text-xs font-semibold text-muted-foreground";

function ModeIconOf({ entry }: { entry: DashboardModeEntry }) {
  const Icon = ModeIcons[entry.icon];
  return <Icon className={IconColours[entry.colour]} />;
}

export function PresetSelect({ disabled = false }: { disabled?: boolean }) {
  const activePreset = useSettingsStore((state) => state.activePreset);
  return (
    <Select
      value={activePreset ?? undefined}
      disabled={disabled}
      onValueChange={(id) => {
        const state = useSettingsStore.getState();
        state.setActivePreset(id);
        state.setDashboardMode("preset");
      }}
    >
      <SelectTrigger aria-label="Preset" className="w-52">
        <SelectValue placeholder="Select a dashboard">{DashboardPresets.find((entry) => entry.id === activePreset)?.label}</SelectValue>
      </SelectTrigger>
      <SelectContent>
        <SelectPrimitive.Group>
          <SelectPrimitive.Label className={groupLabel}>Presets</SelectPrimitive.Label>
          {DashboardPresets.map((entry) => (
            <SelectItem key={entry.id} value={entry.id}>
              <span className="flex max-w-80 flex-col whitespace-normal">
                <span>{entry.label}</span>
                <span className="text-xs text-muted-foreground">{entry.description}</span>
              </span>
            </SelectItem>
          ))}
        </SelectPrimitive.Group>
      </SelectContent>
    </Select>
  );
}

export function FundamentalSelect({ mode, disabled = false, value }: { mode: Mode | null; disabled?: boolean; value?: string | undefined }) {
  const activePrinciple = useSettingsStore((state) => state.activePrinciple);
  const fundamentals = applicableFundamentals(mode);
  const current = value ?? activePrinciple ?? undefined;
  return (
    <Select
      value={current}
      disabled={disabled}
      onValueChange={(id) => {
        const state = useSettingsStore.getState();
        state.setActivePrinciple(id);
        state.setDashboardMode("principle");
      }}
    >
      <SelectTrigger aria-label="Fundamental" className="w-52">
        <SelectValue placeholder="Select a fundamental">{fundamentals.find((entry) => entry.id === current)?.label}</SelectValue>
      </SelectTrigger>
      <SelectContent>
        <SelectPrimitive.Group>
          <SelectPrimitive.Label className={groupLabel}>Fundamentals</SelectPrimitive.Label>
          {fundamentals.map((entry) => (
            <SelectItem key={entry.id} value={entry.id}>
              <span className="flex max-w-80 flex-col whitespace-normal">
                <span>{entry.label}</span>
                <span className="text-xs text-muted-foreground">{entry.claim}</span>
              </span>
            </SelectItem>
          ))}
        </SelectPrimitive.Group>
      </SelectContent>
    </Select>
  );
}

function ModeMenu({ effectiveMode, viewerIn, disabled }: { effectiveMode: DashboardMode; viewerIn: boolean; disabled: boolean }) {
  const entry = DashboardModeMenu.find((candidate) => candidate.value === effectiveMode) ?? DashboardModeMenu[1]!;
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild disabled={disabled}>
        <Button variant="outline" size="sm" aria-label={`Dashboard mode: ${entry.label}`}>
          <ModeIconOf entry={entry} />
          {entry.label}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        <DropdownMenuLabel>View</DropdownMenuLabel>
        <DropdownMenuRadioGroup value={effectiveMode} onValueChange={(value) => useSettingsStore.getState().setDashboardMode(value as DashboardMode)}>
          {DashboardModeMenu.map((candidate) => (
            <DropdownMenuRadioItem key={candidate.value} value={candidate.value} disabled={candidate.needsViewer && !viewerIn}>
              <ModeIconOf entry={candidate} />
              {candidate.label}
            </DropdownMenuRadioItem>
          ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

// The detail page's "Dashboard" tab: grids of one-stat bar charts for the
// teams or the players, chosen by the dashboard mode.
// With `toolbarContainer` the toolbar is drawn there (the detail page puts it
// at the end of its tab row) instead of above the grids.
export function StatWidgetPanel({ teamSize, metrics, metricsLoading, metricsError, scope, toolbarContainer = null }: {
  teamSize: number | null;
  metrics: MetricsPayload | null;
  metricsLoading: boolean;
  metricsError: string | null;
  scope: "team" | "player";
  toolbarContainer?: HTMLElement | null;
}) {
  const [editing, setEditing] = useState(false);
  const viewerKey = useViewerKey();
  const dashboardMode = useSettingsStore((state) => state.dashboardMode);
  const activePreset = useSettingsStore((state) => state.activePreset);
  const activePrinciple = useSettingsStore((state) => state.activePrinciple);
  const widgets = useSettingsStore((state) => state.widgets);
  const columns = useSettingsStore((state) => state.widgetColumns);
  const view = dashboardView({
    dashboardMode: dashboardMode ?? "preset",
    activePreset: activePreset ?? "",
    activePrinciple: activePrinciple ?? "",
    widgets,
    teamSize,
    metrics,
    viewerKey,
    scope,
  });
  const custom = view.effectiveMode === "custom";
  const isEditing = editing && view.canEdit;

  const toolbar = (
      <div className="flex flex-wrap items-center justify-end gap-2" data-testid="stat-widget-toolbar">
        {isEditing && <span className="rounded-md bg-sky-500/15 px-2 py-1 text-xs font-semibold text-sky-700 dark:text-sky-300">Edit mode</span>}
        {!isEditing && <AllStatsBrowser payload={metrics} loading={metricsLoading} failure={metricsError} mode={view.mode} initialKind={scope} />}
        {(isEditing || (custom && view.lists[scope].length === 0)) && (
          <Button
            variant="outline"
            size="sm"
            onClick={() => {
              useSettingsStore.getState().addWidget(randomWidget(scope));
              setEditing(true);
            }}
          >
            <PlusIcon />
            Add stat widget
          </Button>
        )}
        {custom && (
          <Button variant={isEditing ? "default" : "outline"} size="sm" disabled={!isEditing && view.lists[scope].length === 0} aria-pressed={isEditing} onClick={() => setEditing(!isEditing)}>
            {isEditing ? <SaveIcon /> : <PencilIcon />}
            {isEditing ? "Save widgets" : "Edit widgets"}
          </Button>
        )}
        {view.effectiveMode === "preset" && <PresetSelect />}
        {view.effectiveMode === "principle" && <FundamentalSelect mode={view.mode} value={view.fundamental?.id} />}
        <ModeMenu effectiveMode={view.effectiveMode} viewerIn={view.viewerIn} disabled={custom && isEditing} />
        {!isEditing && <AppearanceMenu metrics={metrics} scope={scope} />}
      </div>
  );

  return (
    <div className="flex flex-col gap-3" data-testid="stat-widget-panel" data-mode={view.effectiveMode}>
      {toolbarContainer ? createPortal(toolbar, toolbarContainer) : toolbar}
      {(["team", "player"] as const).map((kind) => (
        <div key={kind} hidden={kind !== scope} className={cn(kind !== scope && "hidden")} data-kind={kind}>
          <WidgetGrid
            widgets={view.lists[kind]}
            kind={kind}
            metrics={metrics}
            loading={metricsLoading}
            error={metricsError}
            columns={columns}
            editing={isEditing}
            emptyMessage={view.emptyMessages[kind]}
            baselineMode={view.mode}
            sortByImpact={!custom}
          />
        </div>
      ))}
    </div>
  );
}
