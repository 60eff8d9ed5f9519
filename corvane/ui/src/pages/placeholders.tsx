import { PickPlayerHint, PlaceholderPage } from "../components/display";
import { BulkComputeDialog } from "../metrics/BulkComputeDialog";
import { useSettingsStore } from "../stores/settings";
import { replayDisplayName } from "../lib/format";
import type { ReplaySummary } from "../lib/types";

export function OverviewPage() {
  return <PlaceholderPage title="Overview" />;
}

export function RatingPage() {
  const userKey = useSettingsStore((state) => state.selectedUserKey);
  return (
    <PlaceholderPage title="Rating">
      {userKey === null ? (
        <PickPlayerHint />
      ) : (
        <BulkComputeDialog userKey={userKey} className="mt-3">
          Compute advanced stats
        </BulkComputeDialog>
      )}
    </PlaceholderPage>
  );
}

export function GlossaryPage() {
  return <PlaceholderPage title="Glossary" />;
}

export function ReplayDetailPage({ path, summary }: { path: string; summary: ReplaySummary; onDeleted: () => void }) {
  return <PlaceholderPage title="Replay">{replayDisplayName(path, summary.replay_name)}</PlaceholderPage>;
}
