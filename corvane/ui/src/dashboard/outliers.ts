import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import type { WidgetEntry } from "./widgets";

// The viewer's flaws or strengths in a replay. (Being built.)
export function findOutliers(metrics: MetricsPayload | null, scope: "team" | "player", mode: Mode | null, viewerKey: string | null, kind: "flaws" | "strengths"): WidgetEntry[] {
  void metrics;
  void scope;
  void mode;
  void viewerKey;
  void kind;
  return [];
}
