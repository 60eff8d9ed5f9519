import { PlaceholderPage } from "../components/display";
import { replayDisplayName } from "../lib/format";
import type { ReplaySummary } from "../lib/types";

export function ReplayDetailPage({ path, summary }: { path: string; summary: ReplaySummary; onDeleted: () => void }) {
  return <PlaceholderPage title="Replay">{replayDisplayName(path, summary.replay_name)}</PlaceholderPage>;
}
