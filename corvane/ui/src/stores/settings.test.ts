// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../lib/bridge";
import { fakeStoreFile, installFakeBridge, settle, type FakeAnswer, nativeError } from "../test/fakeBridge";
import { installRatingSeams } from "./seams";
import { deriveDashboardState, resetSettingsStoreForTests, useSettingsStore } from "./settings";

function settingsTestBridge(initial: Record<string, unknown>, extra: Record<string, FakeAnswer> = {}) {
  const store = fakeStoreFile(initial);
  const bridge = installFakeBridge({
    ...store.answers,
    set_auto_save: () => null,
    set_replay_folder: () => null,
    list_replays: () => [],
    ...extra,
  });
  return { bridge, file: store.state.file, state: store.state };
}

beforeEach(() => {
  resetSettingsStoreForTests();
  document.documentElement.classList.remove("dark");
});

afterEach(() => {
  installRatingSeams({});
  vi.restoreAllMocks();
});

describe("loading settings.json", () => {
  it("reads valid members and gives the default for missing or invalid ones", async () => {
    installRatingSeams({ isCatalogueField: (type, statId, fieldKey) => type === "player" && statId === "core" && fieldKey === "goals" });
    settingsTestBridge({
      theme: "Dark",
      speedUnit: "mph",
      selectedUser: "Steam:1",
      detailView: "skills",
      widgetColumns: "6",
      showMedian: "yes",
      glossaryTab: "impact",
      autoSaveReplayKey: "F13",
      crashReporting: false,
      widgets: [
        { id: "a", type: "player", statId: "core", fieldKey: "goals" },
        { id: "b", type: "team", statId: "core", fieldKey: "goals" },
        { id: "c", type: "player", statId: "nope", fieldKey: "goals" },
        "junk",
        { id: "d", type: "player", statId: "core", fieldKey: "goals" },
      ],
      unknownMember: 1,
    });
    await useSettingsStore.getState().init();
    const s = useSettingsStore.getState();
    expect(s.loaded).toBe(true);
    expect({
      theme: s.theme, speedUnit: s.speedUnit, selectedUserKey: s.selectedUserKey, detailView: s.detailView,
      widgetColumns: s.widgetColumns, showMedian: s.showMedian, glossaryTab: s.glossaryTab,
      autoSaveReplayKey: s.autoSaveReplayKey, crashReporting: s.crashReporting, widgetIds: s.widgets.map((w) => w.id),
    }).toEqual({
      theme: "system", speedUnit: "mph", selectedUserKey: "Steam:1", detailView: "rating", widgetColumns: 4,
      showMedian: true, glossaryTab: "impact", autoSaveReplayKey: "F8", crashReporting: false, widgetIds: ["a", "d"],
    });
  });

  it.each([
    ["a widgets object", { widgets: { a: 1 } }, "widgets", []],
    ["the number 5 columns", { widgetColumns: 5 }, "widgetColumns", 4],
    ["the number 6 columns", { widgetColumns: 6 }, "widgetColumns", 6],
    ["a null string setting", { replayFolder: null }, "replayFolder", null],
  ] as const)("%s", async (_name, initial, key, expected) => {
    settingsTestBridge(initial);
    await useSettingsStore.getState().init();
    expect(useSettingsStore.getState()[key]).toEqual(expected);
  });

  it("keeps the defaults and stays unloaded when the file can't be opened", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    installFakeBridge({ "plugin:store|load": () => { throw nativeError("io", "no store"); } });
    await useSettingsStore.getState().init();
    expect(useSettingsStore.getState().loaded).toBe(false);
    expect(useSettingsStore.getState().theme).toBe("system");
  });

  it.each([
    ["nothing stored", { dashboardMode: null, activePreset: null, widgets: [] }, "preset", "winners"],
    ["widgets without a preset", { dashboardMode: null, activePreset: null, widgets: [{}] }, "custom", "winners"],
    ["the custom preset", { dashboardMode: null, activePreset: "custom", widgets: [] }, "custom", "winners"],
    ["a stored mode wins", { dashboardMode: "flaws", activePreset: "custom", widgets: [] }, "flaws", "winners"],
    ["a stored preset", { dashboardMode: null, activePreset: "aerial", widgets: [{}] }, "preset", "aerial"],
  ] as const)("dashboard defaults: %s", (_name, stored, mode, preset) => {
    const derived = deriveDashboardState({ ...stored, activePrinciple: null, widgets: stored.widgets as never });
    expect([derived.dashboardMode, derived.activePreset, derived.activePrinciple]).toEqual([mode, preset, "lastManDiscipline"]);
  });
});

describe("changing settings", () => {
  it("writes the storage key, deletes on none and saves only the keys the native side reads", async () => {
    const { file, state } = settingsTestBridge({});
    const s = useSettingsStore.getState();
    s.setSelectedUserKey("Epic:x");
    s.setTheme("dark");
    await settle();
    expect(file.get("selectedUser")).toBe("Epic:x");
    expect(file.get("theme")).toBe("dark");
    expect(state.saves).toBe(0);
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    s.setCrashReporting(false);
    await settle();
    expect(state.saves).toBe(1);
    s.setSelectedUserKey(null);
    await settle();
    expect(file.has("selectedUser")).toBe(false);
  });

  it("sends auto-save on only when auto-save and hacker mode are both on", async () => {
    const { bridge } = settingsTestBridge({});
    const s = useSettingsStore.getState();
    s.setAutoSaveReplay(true);
    s.setHackerMode(true);
    s.setAutoSaveReplayKey("F3");
    s.setHackerMode(false);
    await settle();
    expect(bridge.calls("set_auto_save")).toEqual([
      { enabled: false, key: "F8" },
      { enabled: true, key: "F8" },
      { enabled: true, key: "F3" },
      { enabled: false, key: "F3" },
    ]);
  });

  it("edits the widget list by id", async () => {
    settingsTestBridge({});
    const s = useSettingsStore.getState();
    s.addWidget({ id: "1", type: "player", statId: "core", fieldKey: "goals" });
    s.addWidget({ id: "2", type: "team", statId: "core", fieldKey: "shots" });
    s.updateWidget("1", { fieldKey: "saves" });
    s.removeWidget("2");
    expect(useSettingsStore.getState().widgets).toEqual([{ id: "1", type: "player", statId: "core", fieldKey: "saves" }]);
  });
});

describe("setReplayFolder", () => {
  it("remembers a folder only after the native side accepted it", async () => {
    const { bridge, file } = settingsTestBridge({ replayFolder: "/old" }, {
      set_replay_folder: ({ path }) => {
        if (path === "/missing") throw nativeError("invalid_argument", "/missing isn't a folder");
        return null;
      },
    });
    await useSettingsStore.getState().init();
    await expect(useSettingsStore.getState().setReplayFolder("/missing")).rejects.toStrictEqual(new CommandError("invalid_argument", "/missing isn't a folder"));
    expect(file.get("replayFolder")).toBe("/old");
    expect(useSettingsStore.getState().replayFolder).toBe("/old");
    expect(bridge.calls("list_replays")).toHaveLength(0);

    await useSettingsStore.getState().setReplayFolder(null);
    expect(file.has("replayFolder")).toBe(false);
    expect(useSettingsStore.getState().replayFolder).toBeNull();
    expect(bridge.calls("list_replays")).toHaveLength(1);
  });
});
