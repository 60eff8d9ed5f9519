import { playerColours, teamColour } from "../components/colours";
import { useDepartedKeys, useViewerKey } from "../components/viewerKey";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { useResolvedTheme } from "../layout/AppLayout";
import { useSettingsStore } from "../stores/settings";
import { BarChart } from "./BarChart";
import { playerChart, teamChart, type ChartOptions } from "./chartModels";

function useChartOptions(metrics: MetricsPayload, baselineMode: Mode | null): ChartOptions {
  const theme = useResolvedTheme();
  const viewerKey = useViewerKey();
  const soloActivePlayer = useSettingsStore((state) => state.soloActivePlayer);
  const showPlayerNames = useSettingsStore((state) => state.showPlayerNames);
  const showMedian = useSettingsStore((state) => state.showMedian);
  const speedUnit = useSettingsStore((state) => state.speedUnit);
  return {
    mode: baselineMode,
    viewerKey,
    soloActivePlayer,
    showPlayerNames,
    showMedian,
    speedUnit,
    playerColours: playerColours(metrics.players, theme),
    teamColours: [teamColour(0, theme), teamColour(1, theme)],
    departed: useDepartedKeys(),
  };
}

interface ChartProps {
  metrics: MetricsPayload;
  statId: string;
  fieldKey: string;
  baselineMode: Mode | null;
}

export function PlayerBarChart({ metrics, statId, fieldKey, baselineMode }: ChartProps) {
  const model = playerChart(metrics, statId, fieldKey, useChartOptions(metrics, baselineMode));
  return <BarChart rows={model.rows} config={model.config} baseline={model.baseline} formatter={model.formatter} baselineFormatter={model.baselineFormatter} title={model.field.label} />;
}

export function TeamBarChart({ metrics, statId, fieldKey, baselineMode }: ChartProps) {
  const model = teamChart(metrics, statId, fieldKey, useChartOptions(metrics, baselineMode));
  return <BarChart rows={model.rows} config={model.config} baseline={model.baseline} formatter={model.formatter} baselineFormatter={model.baselineFormatter} title={model.field.label} />;
}
