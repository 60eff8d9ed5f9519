import { invokeCommand, listenEvent } from "../lib/bridge";

// The shell's commands behind the settings dialog, the reset and the updates.

export const restartApp = () => invokeCommand<unknown>("plugin:process|restart").then(() => undefined);

// Whether this machine can press the save-replay key for the game.
export const autoSaveSupported = () => invokeCommand<unknown>("auto_save_supported").then((answer) => answer === true);

// The system's folder chooser: the chosen folder, or null when cancelled.
export async function pickFolder(): Promise<string | null> {
  const chosen = await invokeCommand<unknown>("plugin:dialog|open", { options: { directory: true, multiple: false } });
  return typeof chosen === "string" ? chosen : null;
}

// A newer version the update endpoint offers; `rid` names it in the install.
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

export async function checkForUpdate(): Promise<UpdateHandle | null> {
  const answer = await invokeCommand<UpdateHandle | null>("plugin:updater|check");
  return answer ?? null;
}

// The event on which the download of `rid` reports its progress.
export const downloadEventName = (rid: number) => `updater-download-${rid}`;

// Downloads, verifies and installs an update, reporting progress to
// `onEvent`; resolves when the install has been handed over.
export async function downloadAndInstall(update: UpdateHandle, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const eventName = downloadEventName(update.rid);
  const stop = await listenEvent<DownloadEvent>(eventName, ({ payload }) => onEvent(payload));
  try {
    await invokeCommand<unknown>("plugin:updater|download_and_install", { rid: update.rid, onEvent: eventName });
  } finally {
    await stop().catch(() => {});
  }
}
