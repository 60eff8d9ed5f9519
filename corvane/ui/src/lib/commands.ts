import { invokeCommand } from "./bridge";
import type { MetricsCacheInfo, MetricsPayload, ReplayFolderInfo, ReplayListEntry, ReplaySummary } from "./types";

// Every application command the interface invokes, with its argument keys
// exactly as the native side reads them.

export const listReplays = () => invokeCommand<ReplayListEntry[]>("list_replays");
export const parseReplay = (path: string) => invokeCommand<ReplaySummary>("parse_replay", { path });
export const importReplay = (path: string) => invokeCommand<string>("import_replay", { path });
export const deleteReplayFile = (path: string) => invokeCommand<null>("delete_replay", { path });
export const dumpReplayHeader = (path: string) => invokeCommand<unknown>("dump_replay_header", { path });
export const saveJsonFile = (suggestedName: string, contents: string) =>
  invokeCommand<unknown>("save_json_file", { suggestedName, contents });
export const replayFolder = () => invokeCommand<ReplayFolderInfo>("replay_folder");
export const setNativeReplayFolder = (path: string | null) => invokeCommand<null>("set_replay_folder", { path });
export const setNativeAutoSave = (enabled: boolean, key: string) => invokeCommand<null>("set_auto_save", { enabled, key });
export const computeMetrics = (path: string) => invokeCommand<MetricsPayload>("compute_metrics", { path });
export const cachedMetrics = (id: string) => invokeCommand<MetricsPayload | null>("cached_metrics", { id });
export const cachedMetricsIds = () => invokeCommand<string[]>("cached_metrics_ids");
export const metricsCacheInfo = () => invokeCommand<MetricsCacheInfo>("metrics_cache_info");
export const clearMetricsCache = () => invokeCommand<null>("clear_metrics_cache");
export const appVersion = () => invokeCommand<string>("plugin:app|version");

export const REPLAY_FILE_FILTER = { name: "Rocket League Replay", extensions: ["replay"] };

// The system's file chooser for one replay file: the chosen path, or null
// when the user cancelled.
export async function openReplayFileDialog(): Promise<string | null> {
  const chosen = await invokeCommand<unknown>("plugin:dialog|open", {
    options: { multiple: false, filters: [REPLAY_FILE_FILTER] },
  });
  return typeof chosen === "string" ? chosen : null;
}
