import { createContext, useContext, type ReactNode } from "react";
import type { MetricsPayload, ReplaySummaryPlayer } from "../lib/types";
import { useSettingsStore } from "../stores/settings";

// Which payload player the user is. (Shared display pieces: being built.)
const ViewerKeyContext = createContext<string | null | undefined>(undefined);

export function ViewerKeyProvider({ children }: { payload: MetricsPayload | null; summaryPlayers: readonly ReplaySummaryPlayer[]; children: ReactNode }) {
  const selected = useSettingsStore((state) => state.selectedUserKey);
  return <ViewerKeyContext.Provider value={selected}>{children}</ViewerKeyContext.Provider>;
}

export function useViewerKey(): string | null {
  const provided = useContext(ViewerKeyContext);
  const selected = useSettingsStore((state) => state.selectedUserKey);
  return provided === undefined ? selected : provided;
}

export function viewerInGame(payload: MetricsPayload | null, viewerKey: string | null): boolean {
  void payload;
  void viewerKey;
  return false;
}
