import { toast } from "sonner";
import { formatBytes } from "../lib/format";
import { checkForUpdate, downloadAndInstall, restartApp, type DownloadEvent, type UpdateHandle } from "./commands";
import { errorText } from "./errorText";

export const DownloadingText = "Downloading update…";

// The loading toast's text: the running count, and the total once the
// download has said how long it is.
export function downloadProgressText(count: number, total: number | null): string {
  return total === null ? `${DownloadingText} ${formatBytes(count)}` : `${DownloadingText} ${formatBytes(count)} / ${formatBytes(total)}`;
}

const finiteOrNull = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

// Counts the download's progress from its events.
export function downloadProgress() {
  let count = 0;
  let total: number | null = null;
  return {
    // The text to show after `event`, or null for an event it doesn't know.
    step(event: DownloadEvent): string | null {
      if (event.event === "Started") total = finiteOrNull(event.data?.contentLength);
      else if (event.event === "Progress") count += finiteOrNull(event.data?.chunkLength) ?? 0;
      else if (event.event !== "Finished") return null;
      return downloadProgressText(count, total);
    },
  };
}

// Downloads and installs the update with a loading toast that follows the
// download, then restarts into the new version.
export async function installUpdate(update: UpdateHandle): Promise<void> {
  const id = toast.loading(DownloadingText);
  const progress = downloadProgress();
  try {
    await downloadAndInstall(update, (event) => {
      const text = progress.step(event);
      if (text !== null) toast.loading(text, { id });
    });
    await restartApp();
  } catch (error) {
    console.error("update install failed", error);
    toast.error("Update failed", { id, description: errorText(error) });
  }
}

// Asks the update endpoint once; a newer version is offered in a toast that
// stays until dismissed. A failed check shows nothing.
export async function offerUpdate(): Promise<void> {
  let update: UpdateHandle | null;
  try {
    update = await checkForUpdate();
  } catch (error) {
    console.warn("update check failed", error);
    return;
  }
  if (!update) return;
  const found = update;
  const notes = typeof found.body === "string" ? found.body.trim() : "";
  toast.info(`Corvane ${found.version} is available`, {
    description: notes || "A new version is ready to install.",
    duration: Number.POSITIVE_INFINITY,
    classNames: { description: "whitespace-pre-line" },
    action: { label: "Install", onClick: () => void installUpdate(found) },
  });
}
