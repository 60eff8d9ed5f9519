import type { MetricsPayload } from "../lib/types";

// The appearance menu of both tabs of the detail page. (Being built.)
export function AppearanceMenu(props: { metrics: MetricsPayload | null; scope: "team" | "player" }) {
  void props;
  return null;
}
