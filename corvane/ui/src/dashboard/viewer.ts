import type { MetricsPayload } from "../lib/types";
import { playerKeyOfId } from "../rating/payload";

// Whether the viewer is one of the payload's players.
export function viewerInReplay(metrics: MetricsPayload | null, viewerKey: string | null): boolean {
  if (!metrics || viewerKey === null) return false;
  return metrics.players.some((player) => playerKeyOfId(player.player_id) === viewerKey);
}
