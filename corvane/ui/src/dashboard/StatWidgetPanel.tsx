import type { MetricsPayload } from "../lib/types";

// The detail page's "Dashboard" tab. (Being built.)
export function StatWidgetPanel(props: { teamSize: number | null; metrics: MetricsPayload | null; metricsLoading: boolean; metricsError: string | null; scope: "team" | "player" }) {
  void props;
  return <div data-testid="stat-widget-panel" />;
}
