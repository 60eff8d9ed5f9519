import { PlaceholderPage } from "../components/display";
import { replayDisplayName } from "../lib/format";
import type { ReplaySummary } from "../lib/types";

export function OverviewPage() {
  return <PlaceholderPage title="Overview" />;
}

export function RatingPage() {
  return <PlaceholderPage title="Rating" />;
}

export function GlossaryPage() {
  return <PlaceholderPage title="Glossary" />;
}

export function ReplayDetailPage({ path, summary }: { path: string; summary: ReplaySummary; onDeleted: () => void }) {
  return <PlaceholderPage title="Replay">{replayDisplayName(path, summary.replay_name)}</PlaceholderPage>;
}
