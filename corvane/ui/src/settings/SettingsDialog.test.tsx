// @vitest-environment happy-dom
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { fakeStoreFile, installFakeBridge, type FakeAnswer, nativeError } from "../test/fakeBridge";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { ResetAppButton } from "./ResetAppButton";
import { crashReportingRow, PrivacyPolicyUrl, SettingsDialog } from "./SettingsDialog";
import { UpdateNotifier } from "./UpdateNotifier";

vi.mock("sonner", () => ({ toast: Object.assign(vi.fn(), { success: vi.fn(), error: vi.fn(), info: vi.fn(), loading: vi.fn() }) }));

const DefaultFolder = "/home/someone/.local/share/Steam/steamapps/compatdata/252950/Demos";

// A shell with a custom folder /games/replays that `set_replay_folder` null
// turns back into the default folder.
function shell(extra: Record<string, FakeAnswer> = {}) {
  let folder: string | null = "/games/replays";
  return installFakeBridge({
    ...fakeStoreFile({ replayFolder: folder }).answers,
    replay_folder: () => ({ path: folder ?? DefaultFolder, error: null, custom: folder !== null }),
    set_replay_folder: ({ path }) => {
      folder = path as string | null;
      return null;
    },
    list_replays: () => [],
    metrics_cache_info: () => ({ entries: 0, bytes: 0 }),
    auto_save_supported: () => true,
    set_auto_save: () => null,
    "plugin:opener|open_url": () => null,
    ...extra,
  });
}

const folderLine = () => screen.getByText("Replay folder").parentElement!.querySelector("p")!;

// Rendering the dialog is slow on a busy machine; these limits only guard
// against a hang.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  resetSettingsStoreForTests();
  useSettingsStore.setState({ replayFolder: "/games/replays" });
});

afterEach(() => {
  cleanup();
  delete window.__CORVANE_IPC__;
  vi.restoreAllMocks();
});

describe("the settings dialog", () => {
  it("asks the folder at mount and, like the cache size, on every opening", async () => {
    const bridge = shell();
    const view = render(<SettingsDialog open={false} onOpenChange={() => {}} />);
    await waitFor(() => expect(bridge.calls("replay_folder")).toHaveLength(1));
    expect(bridge.calls("metrics_cache_info")).toHaveLength(0);
    view.rerender(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(screen.getByText("Empty")).toBeTruthy());
    view.rerender(<SettingsDialog open={false} onOpenChange={() => {}} />);
    view.rerender(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(bridge.calls("metrics_cache_info")).toHaveLength(2));
    expect(bridge.calls("replay_folder")).toHaveLength(3);
  });

  it("shows the folder chosen elsewhere instead of the failure it met at start", async () => {
    let folder: string | null = null;
    shell({ replay_folder: () => (folder ? { path: folder, error: null, custom: true } : { path: null, error: "Rocket League replays folder not found at /h/Demos", custom: false }) });
    const view = render(<SettingsDialog open={false} onOpenChange={() => {}} />);
    view.rerender(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(folderLine().textContent).toBe("Rocket League replays folder not found at /h/Demos"));
    view.rerender(<SettingsDialog open={false} onOpenChange={() => {}} />);
    // The replays page's prompt sets the folder while the dialog is closed.
    folder = "/games/replays";
    view.rerender(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(folderLine().textContent).toBe("/games/replays"));
  });

  it.each([
    ["running: the setting as it is", true, true, true, { checked: true, disabled: false }],
    ["turned off by the user", false, false, false, { checked: false, disabled: false }],
    ["turned on by the user since the start", false, false, true, { checked: true, disabled: false }],
    ["on at start yet not running: off, and can't be turned", false, true, true, { checked: false, disabled: true }],
    ["not known yet", null, true, true, { checked: true, disabled: false }],
  ] as const)("shows crash reporting %s", (_name, running, onAtStart, setting, shown) => {
    expect(crashReportingRow(running, onAtStart, setting)).toMatchObject(shown);
  });

  it("offers Reset only for a custom folder, and shows the default folder after it", async () => {
    const bridge = shell();
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(folderLine().textContent).toBe("/games/replays"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reset replay folder" })));
    await waitFor(() => expect(folderLine().textContent).toBe("/home/…/compatdata/252950/Demos"));
    expect(folderLine().title).toBe(DefaultFolder);
    expect(screen.queryByRole("button", { name: "Reset replay folder" })).toBeNull();
    expect(bridge.calls("set_replay_folder")).toEqual([{ path: null }]);
    expect(useSettingsStore.getState().replayFolder).toBeNull();
  });

  it("changes the folder to the one picked, and nothing when the picker is cancelled", async () => {
    let picked: string | null = null;
    const bridge = shell({ "plugin:dialog|open": () => picked });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(folderLine().textContent).toBe("/games/replays"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Change" })));
    expect(bridge.calls("set_replay_folder")).toEqual([]);
    picked = "/mnt/other";
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Change" })));
    await waitFor(() => expect(folderLine().textContent).toBe("/mnt/other"));
    expect(bridge.calls("plugin:dialog|open")[0]).toEqual({ options: { directory: true, multiple: false } });
    expect(useSettingsStore.getState().replayFolder).toBe("/mnt/other");
  });

  it("shows a refused folder's error and keeps the folder", async () => {
    const bridge = shell({ "plugin:dialog|open": () => "/nope", set_replay_folder: () => { throw nativeError("invalid_argument", "/nope isn't a folder"); } });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(folderLine().textContent).toBe("/games/replays"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Change" })));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("/nope isn't a folder"));
    expect(useSettingsStore.getState().replayFolder).toBe("/games/replays");
    expect(bridge.calls("replay_folder")).toHaveLength(2);
  });

  it.each([
    ["an empty cache", { entries: 0, bytes: 0 }, "Empty", true],
    ["one replay", { entries: 1, bytes: 2048 }, "1 replay · 2.0 KB", false],
    ["many replays", { entries: 1234, bytes: 5 * 1024 * 1024 }, `${(1234).toLocaleString()} replays · 5.0 MB`, false],
  ])("describes %s and enables Clear only with entries", async (_name, info, text, disabled) => {
    shell({ metrics_cache_info: () => info });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
    expect((screen.getByRole("button", { name: "Clear" }) as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("keeps Loading… and Clear disabled outside the shell or when the queries fail", async () => {
    render(<SettingsDialog open onOpenChange={() => {}} />);
    expect(screen.getAllByText("Loading…")).toHaveLength(2);
    cleanup();
    shell({ replay_folder: () => { throw nativeError("internal", "no"); }, metrics_cache_info: () => { throw nativeError("internal", "no"); } });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await act(async () => {});
    expect(screen.getAllByText("Loading…")).toHaveLength(2);
    expect((screen.getByRole("button", { name: "Clear" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["hacker mode on where auto-save works", true, true, true],
    ["hacker mode on where auto-save doesn't work", true, false, false],
    ["hacker mode off", false, true, false],
  ])("hacker-mode section with %s: shown %s", async (_name, hackerMode, supported, shown) => {
    useSettingsStore.setState({ hackerMode });
    const bridge = shell({ auto_save_supported: () => supported });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await waitFor(() => expect(bridge.calls("auto_save_supported")).toHaveLength(1));
    await act(async () => {});
    expect(screen.queryByText("Save every match") !== null).toBe(shown);
  });

  it("disables the key choice while auto-save is off", async () => {
    useSettingsStore.setState({ hackerMode: true, autoSaveReplay: false });
    shell();
    render(<SettingsDialog open onOpenChange={() => {}} />);
    const key = await screen.findByRole("combobox", { name: "Save replay key" });
    expect((key as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("switch", { name: /Save every match/ })));
    expect(useSettingsStore.getState().autoSaveReplay).toBe(true);
    expect((key as HTMLButtonElement).disabled).toBe(false);
  });

  it("opens the privacy policy in the system browser", async () => {
    const bridge = shell();
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await act(async () => fireEvent.click(screen.getByText("Privacy policy")));
    expect(bridge.calls("plugin:opener|open_url")).toEqual([{ url: PrivacyPolicyUrl }]);
  });

  it("ignores a click on the theme already chosen", async () => {
    shell();
    useSettingsStore.setState({ theme: "dark" });
    render(<SettingsDialog open onOpenChange={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "Dark" })));
    expect(useSettingsStore.getState().theme).toBe("dark");
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "Light" })));
    expect(useSettingsStore.getState().theme).toBe("light");
  });
});

describe("the reset confirmation", () => {
  it("shows a failed step in the dialog, marks it busy meanwhile, and clears the line on closing", async () => {
    let fail: ((text: string) => void) | undefined;
    const reset = () => new Promise<void>((_resolve, reject) => (fail = reject));
    render(<ResetAppButton reset={reset} />);
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reset everything" })));
    expect((screen.getByRole("button", { name: "Resetting..." }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fail!("couldn't clear metrics cache: busy"));
    expect(screen.getByText("couldn't clear metrics cache: busy")).toBeTruthy();
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(screen.queryByText("couldn't clear metrics cache: busy")).toBeNull();
  });
});

describe("the update notifier", () => {
  it("checks once even when its start-up runs twice", async () => {
    const bridge = installFakeBridge({ "plugin:updater|check": () => null });
    render(
      <StrictMode>
        <UpdateNotifier />
      </StrictMode>,
    );
    await act(async () => {});
    expect(bridge.calls("plugin:updater|check")).toHaveLength(1);
  });
});
