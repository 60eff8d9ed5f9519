import { modeOfTeamSize, type Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { applicableFundamentals, fundamentalRefs, type Fundamental } from "../rating/fundamentals";
import { subjectForPlayer } from "../rating/catalogue";
import { subjectUnjudged, unjudgedText } from "../rating/judgeable";
import type { Kind } from "../rating/payload";
import type { DashboardMode, StoredWidget } from "../stores/settings";
import { findOutliers } from "./outliers";
import { findPreset, type DashboardPreset } from "./presets";
import { viewerInReplay } from "./viewer";
import { addressEntry, storedEntry, type WidgetEntry } from "./widgets";

export interface DashboardInput {
  dashboardMode: DashboardMode;
  activePreset: string;
  activePrinciple: string;
  widgets: readonly StoredWidget[];
  teamSize: number | null;
  metrics: MetricsPayload | null;
  viewerKey: string | null;
  scope: Kind;
}

export interface DashboardView {
  mode: Mode | null;
  viewerIn: boolean;
  // The mode shown: flaws and strengths fall back to presets without the viewer.
  effectiveMode: DashboardMode;
  preset: DashboardPreset | undefined;
  fundamental: Fundamental | undefined;
  lists: Record<Kind, WidgetEntry[]>;
  emptyMessages: Record<Kind, string | null>;
  canEdit: boolean;
}

const NoWidgets = "No widgets yet — hit Add to build your own dashboard.";

export function dashboardView(input: DashboardInput): DashboardView {
  const mode = modeOfTeamSize(input.teamSize);
  const viewerIn = viewerInReplay(input.metrics, input.viewerKey);
  const personal = input.dashboardMode === "flaws" || input.dashboardMode === "strengths";
  const effectiveMode: DashboardMode = personal && input.metrics !== null && !viewerIn ? "preset" : input.dashboardMode;

  const preset = effectiveMode === "preset" ? findPreset(input.activePreset) : undefined;
  const applicable = applicableFundamentals(mode);
  const fundamental =
    effectiveMode === "principle" ? (applicable.find((candidate) => candidate.id === input.activePrinciple) ?? applicable[0]) : undefined;

  const listOf = (kind: Kind): WidgetEntry[] => {
    if (effectiveMode === "flaws" || effectiveMode === "strengths") {
      return kind === input.scope ? findOutliers(input.metrics, kind, mode, input.viewerKey, effectiveMode) : [];
    }
    if (fundamental) return fundamentalRefs(fundamental, kind).map((ref) => addressEntry(ref.statId, ref.fieldKey));
    if (preset) return preset[kind].map((ref) => addressEntry(ref.statId, ref.fieldKey));
    return input.widgets.filter((widget) => widget.type === kind).map(storedEntry);
  };

  const emptyOf = (kind: Kind): string | null => {
    if (effectiveMode === "flaws" || effectiveMode === "strengths") {
      if (input.viewerKey === null || !viewerIn) return "Pick yourself in the player table to see personalized insights.";
      const subject = input.metrics && subjectForPlayer(input.metrics, kind, input.viewerKey);
      const unjudged = input.metrics && subject ? subjectUnjudged(input.metrics, subject) : null;
      if (unjudged) return unjudgedText(unjudged);
      return effectiveMode === "flaws" ? "Nothing outside the reference range — no obvious weak spots this game." : "Nothing stood out above the reference range this game.";
    }
    if (fundamental) return kind === "team" ? "This fundamental is only tracked per player — switch to Players." : "This fundamental is only tracked per team — switch to Teams.";
    if (preset) return null;
    return NoWidgets;
  };

  return {
    mode,
    viewerIn,
    effectiveMode,
    preset,
    fundamental,
    lists: { team: listOf("team"), player: listOf("player") },
    emptyMessages: { team: emptyOf("team"), player: emptyOf("player") },
    canEdit: !preset && !fundamental,
  };
}
