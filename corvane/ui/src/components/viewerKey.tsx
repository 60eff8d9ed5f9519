import { createContext, useContext, useMemo, type ReactNode } from "react";
import { networkKeyForUser, payloadOnlyPlayers, playerKeyOfId } from "../lib/playerKey";
import type { MetricsPayload, ReplaySummaryPlayer } from "../lib/types";
import { useSettingsStore } from "../stores/settings";

// Which payload player the user is: the selected user's key spelled the way
// the payload spells player keys. The replay detail page provides it for
// everything inside it; elsewhere it is the selected user's key.

const ViewerKeyContext = createContext<string | null | undefined>(undefined);

// The selected user's key unchanged while there is no payload (or nobody is
// selected); else the payload form, none when the user didn't play.
export function viewerKeyFor(payload: MetricsPayload | null, summaryPlayers: readonly ReplaySummaryPlayer[], selectedUserKey: string | null): string | null {
  if (selectedUserKey === null || payload === null) return selectedUserKey;
  const players = Array.isArray(payload.players) ? payload.players : [];
  return networkKeyForUser(players, summaryPlayers, selectedUserKey);
}

// The payload keys of the players who left before the end (the analysis saw
// them, the header's final scoreboard doesn't list them), so that charts can
// say so beside their names.
const DepartedContext = createContext<ReadonlySet<string>>(new Set());

export function departedKeys(payload: MetricsPayload | null, summaryPlayers: readonly ReplaySummaryPlayer[]): ReadonlySet<string> {
  const players = payload && Array.isArray(payload.players) ? payload.players : [];
  return new Set(payloadOnlyPlayers(players, summaryPlayers).map((player) => playerKeyOfId(player.player_id)));
}

export function ViewerKeyProvider({ payload, summaryPlayers, children }: { payload: MetricsPayload | null; summaryPlayers: readonly ReplaySummaryPlayer[]; children: ReactNode }) {
  const selected = useSettingsStore((state) => state.selectedUserKey);
  const key = useMemo(() => viewerKeyFor(payload, summaryPlayers, selected), [payload, summaryPlayers, selected]);
  const departed = useMemo(() => departedKeys(payload, summaryPlayers), [payload, summaryPlayers]);
  return (
    <ViewerKeyContext.Provider value={key}>
      <DepartedContext.Provider value={departed}>{children}</DepartedContext.Provider>
    </ViewerKeyContext.Provider>
  );
}

export function useDepartedKeys(): ReadonlySet<string> {
  return useContext(DepartedContext);
}

export function useViewerKey(): string | null {
  const provided = useContext(ViewerKeyContext);
  const selected = useSettingsStore((state) => state.selectedUserKey);
  return provided === undefined ? selected : provided;
}

export function viewerInGame(payload: MetricsPayload | null, viewerKey: string | null): boolean {
  if (payload === null || viewerKey === null || !Array.isArray(payload.players)) return false;
  return payload.players.some((player) => player?.player_id !== undefined && playerKeyOfId(player.player_id) === viewerKey);
}
