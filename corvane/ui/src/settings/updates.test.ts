// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { CommandError } from "../lib/bridge";
import { installFakeBridge, settle, type FakeBridge, nativeError } from "../test/fakeBridge";
import { downloadEventName, type DownloadEvent, type UpdateHandle } from "./commands";
import { installUpdate, offerUpdate } from "./updates";

vi.mock("sonner", () => ({ toast: { info: vi.fn(), loading: vi.fn(() => "toast-1"), error: vi.fn() } }));

const update: UpdateHandle = { rid: 7, version: "0.2.0", currentVersion: "0.1.36", date: "2026-12-01", body: "  Faster loading.\nFewer crashes.  " };

// A bridge whose install reports `events` on the download's event, then
// completes or fails.
function updaterBridge(events: DownloadEvent[], { installError, restartError }: { installError?: string; restartError?: string } = {}): FakeBridge {
  const bridge: FakeBridge = installFakeBridge({
    "plugin:updater|check": () => update,
    "plugin:updater|download_and_install": ({ rid, onEvent }) => {
      expect(rid).toBe(7);
      for (const event of events) bridge.emit(String(onEvent), event);
      if (installError) throw nativeError("io", installError);
      return null;
    },
    "plugin:process|restart": () => {
      if (restartError) throw nativeError("io", restartError);
      return null;
    },
  });
  return bridge;
}

const loadingTexts = () => vi.mocked(toast.loading).mock.calls.map(([text]) => text);

beforeEach(() => {
  vi.mocked(toast.info).mockClear();
  vi.mocked(toast.loading).mockClear();
  vi.mocked(toast.error).mockClear();
});

afterEach(() => vi.restoreAllMocks());

describe("the update offer", () => {
  it("offers a newer version with its trimmed notes until dismissed", async () => {
    updaterBridge([]);
    await offerUpdate();
    expect(toast.info).toHaveBeenCalledTimes(1);
    const [title, options] = vi.mocked(toast.info).mock.calls[0]!;
    expect(title).toBe("Corvane 0.2.0 is available");
    expect(options).toMatchObject({ description: "Faster loading.\nFewer crashes.", duration: Number.POSITIVE_INFINITY, action: { label: "Install" } });
  });

  it.each([["empty", "  "], ["absent", null]])("says a new version is ready when the notes are %s", async (_name, body) => {
    installFakeBridge({ "plugin:updater|check": () => ({ ...update, body }) });
    await offerUpdate();
    expect(vi.mocked(toast.info).mock.calls[0]![1]).toMatchObject({ description: "A new version is ready to install." });
  });

  it("shows nothing when there is no update or the check fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    installFakeBridge({ "plugin:updater|check": () => null });
    await offerUpdate();
    installFakeBridge({ "plugin:updater|check": () => { throw nativeError("io", "endpoint unreachable"); } });
    await offerUpdate();
    expect(toast.info).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith("update check failed", new CommandError("io", "endpoint unreachable"));
  });
});

describe("installing an update", () => {
  it("counts against the total when the download gives its length, then restarts", async () => {
    const bridge = updaterBridge([
      { event: "Started", data: { contentLength: 3 * 1024 * 1024 } },
      { event: "Progress", data: { chunkLength: 1024 * 1024 } },
      { event: "Progress", data: { chunkLength: 512 * 1024 } },
      { event: "Finished" },
    ]);
    await installUpdate(update);
    expect(loadingTexts()).toEqual([
      "Downloading update…",
      "Downloading update… 0 B / 3.0 MB",
      "Downloading update… 1.0 MB / 3.0 MB",
      "Downloading update… 1.5 MB / 3.0 MB",
      "Downloading update… 1.5 MB / 3.0 MB",
    ]);
    expect(vi.mocked(toast.loading).mock.calls.slice(1).every(([, options]) => options?.id === "toast-1")).toBe(true);
    expect(bridge.calls("plugin:process|restart")).toHaveLength(1);
    expect(bridge.listening(downloadEventName(7))).toBe(0);
  });

  it("shows the running count alone when the download gives no length", async () => {
    updaterBridge([{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 2048 } }, { event: "Finished" }]);
    await installUpdate(update);
    expect(loadingTexts().slice(1)).toEqual(["Downloading update… 0 B", "Downloading update… 2.0 KB", "Downloading update… 2.0 KB"]);
  });

  it.each([
    ["the install", { installError: "signature check failed" }, "signature check failed", 0],
    ["the restart", { restartError: "couldn't restart: no such file" }, "couldn't restart: no such file", 1],
  ])("turns the loading toast into an error when %s fails", async (_name, failure, text, restarts) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = updaterBridge([{ event: "Started", data: { contentLength: null } }], failure);
    await installUpdate(update);
    await settle();
    expect(toast.error).toHaveBeenCalledWith("Update failed", { id: "toast-1", description: text });
    expect(error).toHaveBeenCalledWith("update install failed", new CommandError("io", text));
    expect(bridge.calls("plugin:process|restart")).toHaveLength(restarts);
    expect(bridge.listening(downloadEventName(7))).toBe(0);
  });
});
