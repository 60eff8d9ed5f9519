// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { ratingIndexStore } from "../rating/ratingIndexInstance";
import { CommandError } from "../lib/bridge";
import { fakeStoreFile, installFakeBridge, nativeError, type FakeAnswer } from "../test/fakeBridge";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { clearMetricsCacheAndRatings, resetApp, resetReplayFolder } from "./reset";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const Watched = [
  "set_replay_folder", "list_replays", "clear_metrics_cache", "set_auto_save", "plugin:store|clear", "plugin:store|save", "plugin:process|restart",
];

// A shell with one store file for settings and ratings, a custom folder that
// the native side forgets on `set_replay_folder` null, and `failures`
// (command → error text) for commands that fail.
function shell(failures: Record<string, string> = {}, extra: Record<string, FakeAnswer> = {}) {
  const store = fakeStoreFile({ replayFolder: "/games/replays", theme: "dark", ratings: { r1: {} } });
  let custom = true;
  const answers: Record<string, FakeAnswer> = {
    ...store.answers,
    set_replay_folder: ({ path }) => {
      custom = path !== null;
      return null;
    },
    replay_folder: () => ({ path: custom ? "/games/replays" : null, error: custom ? null : "Rocket League replays folder not found at /home/u/Demos", custom }),
    list_replays: () => [],
    clear_metrics_cache: () => null,
    metrics_cache_info: () => ({ entries: 0, bytes: 0 }),
    set_auto_save: () => null,
    "plugin:process|restart": () => null,
    ...extra,
  };
  for (const [cmd, text] of Object.entries(failures)) {
    const answer = answers[cmd]!;
    answers[cmd] = (args) => {
      answer(args);
      throw nativeError("io", text);
    };
  }
  const bridge = installFakeBridge(answers);
  const steps = () => bridge.invoke.mock.calls.map(([cmd]) => cmd).filter((cmd) => Watched.includes(cmd));
  return { bridge, file: store.state.file, steps };
}

beforeEach(() => {
  resetSettingsStoreForTests();
  useSettingsStore.setState({ replayFolder: "/games/replays", ratingFromDate: "2024-01-01", ratingUntilDate: "2024-02-01" });
  ratingIndexStore.ratings = { r1: {} };
  localStorage.setItem("theme", "dark");
  localStorage.setItem("bulkCompute.msPerMb", "12");
  location.hash = "#/replays";
  vi.mocked(toast.success).mockClear();
  vi.mocked(toast.error).mockClear();
});

afterEach(() => vi.restoreAllMocks());

describe("resetApp", () => {
  it("runs every step in order and restarts the program", async () => {
    const { steps, file, bridge } = shell();
    const reload = vi.fn();
    await resetApp({ reload });
    expect(steps()).toEqual([
      "set_replay_folder", "plugin:store|save", "list_replays", "clear_metrics_cache", "set_auto_save", "plugin:store|clear", "plugin:store|save", "plugin:process|restart",
    ]);
    expect(bridge.calls("set_auto_save")).toEqual([{ enabled: false, key: "F8" }]);
    expect(file.size).toBe(0);
    expect(ratingIndexStore.ratings).toEqual({});
    expect(localStorage.length).toBe(0);
    expect(location.hash).toBe("#/");
    expect(reload).not.toHaveBeenCalled();
  });

  it("skips the folder step when no folder is configured", async () => {
    useSettingsStore.setState({ replayFolder: null });
    const { steps } = shell();
    await resetApp({ reload: vi.fn() });
    expect(steps()[0]).toBe("clear_metrics_cache");
  });

  it("goes on when only the default folder can't be found after the native side forgot the custom one", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { steps } = shell({ set_replay_folder: "Rocket League replays folder not found at /home/u/Demos" });
    await resetApp({ reload: vi.fn() });
    expect(steps()).toContain("plugin:process|restart");
  });

  it.each([
    ["a folder the native side still uses", { set_replay_folder: "watcher state missing" }, { replay_folder: () => ({ path: "/games/replays", error: null, custom: true }) }, "watcher state missing", ["set_replay_folder"]],
    ["the cache", { clear_metrics_cache: "couldn't clear metrics cache: busy" }, {}, "couldn't clear metrics cache: busy", ["set_replay_folder", "plugin:store|save", "list_replays", "clear_metrics_cache"]],
    ["the settings file", { "plugin:store|clear": "store is gone" }, {}, "store is gone", ["set_replay_folder", "plugin:store|save", "list_replays", "clear_metrics_cache", "set_auto_save", "plugin:store|clear"]],
  ])("stops at the step that fails: %s", async (_name, failures, extra, text, done) => {
    const { steps } = shell(failures, extra);
    await expect(resetApp({ reload: vi.fn() })).rejects.toStrictEqual(new CommandError("io", text));
    expect(steps()).toEqual(done);
    expect(localStorage.getItem("theme")).toBe("dark");
    expect(location.hash).toBe("#/replays");
  });

  it("reloads the page when the program can't restart itself", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell({ "plugin:process|restart": "couldn't restart: denied" });
    const reload = vi.fn();
    await resetApp({ reload });
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe("resetting the folder", () => {
  it("forgets the folder in the settings file too when the default folder is missing", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { file } = shell({ set_replay_folder: "Rocket League replays folder not found at /home/u/Demos" });
    await resetReplayFolder();
    expect(useSettingsStore.getState().replayFolder).toBeNull();
    expect(file.has("replayFolder")).toBe(false);
  });
});

describe("clearing the metrics cache", () => {
  it("also removes every rating and both rating period dates", async () => {
    shell({}, { metrics_cache_info: () => ({ entries: 0, bytes: 0 }) });
    await expect(clearMetricsCacheAndRatings()).resolves.toEqual({ entries: 0, bytes: 0 });
    expect(ratingIndexStore.ratings).toEqual({});
    expect(useSettingsStore.getState()).toMatchObject({ ratingFromDate: null, ratingUntilDate: null });
    expect(toast.success).toHaveBeenCalledWith("Cleared metrics cache");
  });

  it("says why when the cache can't be cleared, and leaves the ratings", async () => {
    shell({ clear_metrics_cache: "couldn't clear metrics cache: permission denied" });
    await expect(clearMetricsCacheAndRatings()).resolves.toBeNull();
    expect(toast.error).toHaveBeenCalledWith("Couldn't clear metrics cache: couldn't clear metrics cache: permission denied");
    expect(ratingIndexStore.ratings).toEqual({ r1: {} });
    expect(useSettingsStore.getState().ratingFromDate).toBe("2024-01-01");
  });
});
