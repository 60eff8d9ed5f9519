import { toast } from "sonner";
import { listenEvent } from "../lib/bridge";
import { replayDisplayName } from "../lib/format";
import { announcementsSuppressed, parseReplayWithRetry, useReplayStore, type LibraryEntry } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";

export const REPLAYS_CHANGED = "replays-changed";

export function newReplaysToast(entries: readonly LibraryEntry[]): string {
  const [first] = entries;
  if (entries.length === 1 && first) return first.meta ? `New replay: ${replayDisplayName(first.path, first.meta.replay_name)}` : "New replay added";
  return `${entries.length} new replays added`;
}

// One pass per "replays-changed" event: reload silently, announce the
// replays that weren't listed before and open the newest of them. Passes run
// one after another, each comparing against the list the previous one left,
// so two close events never announce the same replay twice.
export function createNewReplayHandler(onOpenReplay: (path: string) => void) {
  let queue: Promise<void> = Promise.resolve();
  const pass = async () => {
    const store = useReplayStore.getState();
    const before = new Set(store.replays.map((entry) => entry.path));
    await store.refresh({ silent: true });
    if (announcementsSuppressed()) return;
    const fresh = useReplayStore.getState().replays.filter((entry) => !before.has(entry.path));
    const newest = fresh[0];
    if (!newest) return;
    toast.success(newReplaysToast(fresh));
    if (!useSettingsStore.getState().autoOpenNewReplay) return;
    try {
      if (!newest.meta) await parseReplayWithRetry(newest.path);
      onOpenReplay(newest.path);
    } catch {
      // The game may still be writing the file: nothing opens.
    }
  };
  return () => {
    queue = queue.then(pass, pass);
    return queue;
  };
}

// Subscribes to the folder watcher's event; answers the unsubscription.
export function listenForNewReplays(onOpenReplay: (path: string) => void): () => void {
  const handle = createNewReplayHandler(onOpenReplay);
  let stop: (() => Promise<void>) | null = null;
  let stopped = false;
  listenEvent(REPLAYS_CHANGED, () => void handle()).then(
    (unlisten) => {
      if (stopped) void unlisten();
      else stop = unlisten;
    },
    (error: unknown) => console.error("new replays: listen failed", error),
  );
  return () => {
    stopped = true;
    void stop?.();
  };
}
