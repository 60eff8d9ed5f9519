import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import type { CategoryId } from "../rating/engine";

// The detail page's "Rating" tab. (Being built.)
export function RatingView(props: { payload: MetricsPayload | null; loading: boolean; failure: string | null; mode: Mode | null; scope: "team" | "player"; expanded: CategoryId | null; onExpand: (category: CategoryId | null) => void }) {
  void props;
  return <div data-testid="rating-view" />;
}
