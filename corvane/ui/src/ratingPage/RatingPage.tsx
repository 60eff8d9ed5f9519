import { PickPlayerHint, PlaceholderPage } from "../components/display";
import { BulkComputeDialog } from "../metrics/BulkComputeDialog";
import { useSettingsStore } from "../stores/settings";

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
