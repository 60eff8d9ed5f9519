import { toast } from "sonner";
import { clearMetricsCache, metricsCacheInfo, replayFolder, setNativeAutoSave } from "../lib/commands";
import { pluginStore } from "../lib/pluginStore";
import type { MetricsCacheInfo } from "../lib/types";
import { ratingIndexStore } from "../rating/ratingIndexInstance";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";
import { restartApp } from "./commands";
import { errorText } from "./errorText";

// The settings file, opened by name: the store plugin hands back the same
// store the settings use.
const settingsFile = pluginStore("settings.json");

// Back to the automatic replay folder. Without a folder the native side
// forgets the configured one first and only then looks for the default
// folder; when just finding or watching that folder fails, the settings forget
// the folder too (the folder line and the replays page then say why) instead
// of keeping one the native side no longer uses.
export async function resetReplayFolder(): Promise<void> {
  try {
    await useSettingsStore.getState().setReplayFolder(null);
  } catch (error) {
    const info = await replayFolder().catch(() => null);
    if (info === null || info.custom) throw error;
    console.warn("replay folder: the default folder isn't available", error);
    await settingsFile.delete("replayFolder");
    await settingsFile.save();
    useSettingsStore.setState({ replayFolder: null });
    await useReplayStore.getState().refresh();
  }
}

// Empties the metrics cache and with it every rating and the rating period,
// then reports the cache's new size. Toasts say how it went.
export async function clearMetricsCacheAndRatings(): Promise<MetricsCacheInfo | null> {
  try {
    await clearMetricsCache();
    await ratingIndexStore.clear();
    const { setRatingFromDate, setRatingUntilDate } = useSettingsStore.getState();
    setRatingFromDate(null);
    setRatingUntilDate(null);
    const info = await metricsCacheInfo();
    toast.success("Cleared metrics cache");
    return info;
  } catch (error) {
    toast.error(`Couldn't clear metrics cache: ${errorText(error)}`);
    return null;
  }
}

export interface ResetOptions {
  // What happens when the program can't restart itself.
  reload?: () => void;
}

// Clears the caches, the ratings and every setting, then restarts the
// program. Each step waits for the one before; a failed step stops the reset
// and rejects with its error, leaving what the earlier steps did.
export async function resetApp({ reload = () => window.location.reload() }: ResetOptions = {}): Promise<void> {
  if (useSettingsStore.getState().replayFolder !== null) await resetReplayFolder();
  await clearMetricsCache();
  await ratingIndexStore.clear();
  // The cleared settings have auto-save off; the native side follows now, not
  // only at the next start.
  await setNativeAutoSave(false, "F8");
  await settingsFile.clear();
  await settingsFile.save();
  window.localStorage.clear();
  window.location.hash = "#/";
  try {
    await restartApp();
  } catch (error) {
    // The page still starts afresh from the cleared settings.
    console.error("reset: restart failed", error);
    reload();
  }
}
