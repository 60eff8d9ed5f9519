import { create } from "zustand";
import { setNativeAutoSave, setNativeReplayFolder } from "../lib/commands";
import { pluginStore, type PluginStore } from "../lib/pluginStore";
import { applyTheme, type ThemeSetting } from "../lib/theme";
import { uuidV4 } from "../dashboard/uuid";
import { ratingSeams } from "./seams";
import { useReplayStore } from "./replays";

// The user's settings: defaults, validation on load, the settings.json
// store file and the side effects of some changes.

export interface StoredWidget {
  id: string;
  type: "team" | "player";
  statId: string;
  fieldKey: string;
}

export type DashboardMode = "preset" | "custom" | "flaws" | "strengths" | "principle";
export const GlossaryTabs = ["metrics", "rating", "fundamentals", "impact", "agency", "normalization", "datasets"] as const;
export type GlossaryTab = (typeof GlossaryTabs)[number];
export const AutoSaveKeys = ["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"] as const;

export interface Settings {
  theme: ThemeSetting;
  speedUnit: "kmh" | "mph";
  selectedUserKey: string | null;
  widgets: StoredWidget[];
  activeStatTab: "team" | "player";
  detailView: "rating" | "stats";
  glossaryTab: GlossaryTab;
  ratingView: "table" | "radar";
  widgetColumns: 4 | 6;
  showMedian: boolean;
  ratingFromDate: string | null;
  ratingUntilDate: string | null;
  ratingSeasonOnly: boolean;
  soloActivePlayer: boolean;
  showPlayerNames: boolean;
  activePreset: string | null;
  activePrinciple: string | null;
  dashboardMode: DashboardMode | null;
  crashReporting: boolean;
  autoOpenNewReplay: boolean;
  replayFolder: string | null;
  hackerMode: boolean;
  autoSaveReplay: boolean;
  autoSaveReplayKey: string;
}

export type SettingKey = keyof Settings;

interface SettingDefinition<K extends SettingKey> {
  fallback: Settings[K];
  // The stored value when valid, else undefined (the default then applies).
  read: (stored: unknown) => Settings[K] | undefined;
  storageKey?: string;
}

const oneOf =
  <T,>(values: readonly T[]) =>
  (stored: unknown): T | undefined =>
    values.includes(stored as T) ? (stored as T) : undefined;
const aString = (stored: unknown) => (typeof stored === "string" ? stored : undefined);
const aBoolean = (stored: unknown) => (typeof stored === "boolean" ? stored : undefined);

// Widgets whose address is not a catalogue field are dropped; a widget
// without an id, or with an id an earlier one holds, gets a fresh one, so
// that each id names exactly one widget.
function readWidgets(stored: unknown): StoredWidget[] | undefined {
  if (!Array.isArray(stored)) return undefined;
  const seen = new Set<string>();
  return stored.flatMap((element): StoredWidget[] => {
    if (element === null || typeof element !== "object") return [];
    const { id, type, statId, fieldKey } = element as Record<string, unknown>;
    if (typeof statId !== "string" || typeof fieldKey !== "string" || (type !== "team" && type !== "player")) return [];
    if (!ratingSeams().isCatalogueField(type, statId, fieldKey)) return [];
    const unique = typeof id === "string" && id !== "" && !seen.has(id) ? id : uuidV4();
    seen.add(unique);
    return [{ id: unique, type, statId, fieldKey }];
  });
}

// In table order, which is also the order of loading.
export const SettingDefinitions: { [K in SettingKey]: SettingDefinition<K> } = {
  theme: { fallback: "system", read: oneOf(["light", "dark", "system"] as const) },
  speedUnit: { fallback: "kmh", read: oneOf(["kmh", "mph"] as const) },
  selectedUserKey: { fallback: null, read: aString, storageKey: "selectedUser" },
  widgets: { fallback: [], read: readWidgets },
  activeStatTab: { fallback: "player", read: oneOf(["team", "player"] as const) },
  detailView: { fallback: "rating", read: (stored) => (stored === "skills" ? "rating" : oneOf(["rating", "stats"] as const)(stored)) },
  glossaryTab: { fallback: "metrics", read: oneOf(GlossaryTabs) },
  ratingView: { fallback: "table", read: oneOf(["table", "radar"] as const) },
  widgetColumns: { fallback: 4, read: oneOf([4, 6] as const) },
  showMedian: { fallback: true, read: aBoolean },
  ratingFromDate: { fallback: null, read: aString },
  ratingUntilDate: { fallback: null, read: aString },
  ratingSeasonOnly: { fallback: false, read: aBoolean },
  soloActivePlayer: { fallback: false, read: aBoolean },
  showPlayerNames: { fallback: true, read: aBoolean },
  activePreset: { fallback: null, read: aString },
  activePrinciple: { fallback: null, read: aString },
  dashboardMode: { fallback: null, read: oneOf(["preset", "custom", "flaws", "strengths", "principle"] as const) },
  crashReporting: { fallback: true, read: aBoolean },
  autoOpenNewReplay: { fallback: true, read: aBoolean },
  replayFolder: { fallback: null, read: aString },
  hackerMode: { fallback: false, read: aBoolean },
  autoSaveReplay: { fallback: false, read: aBoolean },
  autoSaveReplayKey: { fallback: "F8", read: oneOf(AutoSaveKeys) },
};

export const SettingKeys = Object.keys(SettingDefinitions) as SettingKey[];

// The settings the native side reads at start: written to the file at once.
export const ImmediateSaveKeys: ReadonlySet<SettingKey> = new Set<SettingKey>([
  "crashReporting", "replayFolder", "hackerMode", "autoSaveReplay", "autoSaveReplayKey",
]);

export const DEFAULT_PRESET = "winners";
export const DEFAULT_PRINCIPLE = "lastManDiscipline";

export function storageKeyOf(key: SettingKey): string {
  return SettingDefinitions[key].storageKey ?? key;
}

export function readSetting<K extends SettingKey>(key: K, stored: unknown, exists: boolean): Settings[K] {
  const definition = SettingDefinitions[key];
  return (exists ? definition.read(stored) : undefined) ?? definition.fallback;
}

export function defaultSettings(): Settings {
  const settings = {} as Record<SettingKey, unknown>;
  for (const key of SettingKeys) settings[key] = SettingDefinitions[key].fallback;
  return settings as unknown as Settings;
}

// The dashboard's fields as the screens use them, from the stored settings.
export function deriveDashboardState(settings: Pick<Settings, "dashboardMode" | "activePreset" | "activePrinciple" | "widgets">) {
  const { dashboardMode, activePreset, activePrinciple, widgets } = settings;
  const mode: DashboardMode =
    dashboardMode ?? (activePreset === "custom" || (activePreset === null && widgets.length > 0) ? "custom" : "preset");
  return {
    dashboardMode: mode,
    activePreset: activePreset === null || activePreset === "custom" ? DEFAULT_PRESET : activePreset,
    activePrinciple: activePrinciple ?? DEFAULT_PRINCIPLE,
  };
}

type Setters = { [K in Exclude<SettingKey, "replayFolder"> as `set${Capitalize<K>}`]: (value: Settings[K]) => void };

export interface SettingsActions extends Setters {
  setReplayFolder: (path: string | null) => Promise<void>;
  addWidget: (widget: StoredWidget) => void;
  updateWidget: (id: string, changes: Partial<Omit<StoredWidget, "id">>) => void;
  removeWidget: (id: string) => void;
  init: () => Promise<void>;
}

export type SettingsState = Settings & { loaded: boolean } & SettingsActions;

let settingsFile: PluginStore = pluginStore("settings.json");

// Tests point the store at a file of their own.
export function useSettingsFile(file: PluginStore): void {
  settingsFile = file;
}

async function persistSetting(key: SettingKey, value: unknown): Promise<void> {
  const storageKey = storageKeyOf(key);
  if (value === null || value === undefined) await settingsFile.delete(storageKey);
  else await settingsFile.set(storageKey, value);
  if (ImmediateSaveKeys.has(key)) await settingsFile.save();
}

function applyAutoSave(settings: Settings): void {
  setNativeAutoSave(settings.autoSaveReplay && settings.hackerMode, settings.autoSaveReplayKey).catch((error: unknown) => {
    console.error("replay auto-save: apply failed", error);
  });
}

const sideEffects: Partial<Record<SettingKey, (settings: Settings) => void>> = {
  theme: (settings) => applyTheme(settings.theme),
  hackerMode: applyAutoSave,
  autoSaveReplay: applyAutoSave,
  autoSaveReplayKey: applyAutoSave,
};

function initialState(): Settings & { loaded: boolean } {
  const settings = defaultSettings();
  return { ...settings, ...deriveDashboardState(settings), loaded: false };
}

export const useSettingsStore = create<SettingsState>()((set, get) => {
  const change = <K extends SettingKey>(key: K, value: Settings[K]) => {
    set({ [key]: value } as Partial<SettingsState>);
    sideEffects[key]?.(get());
    persistSetting(key, value).catch(() => {
      // The field keeps the new value for this page's life.
    });
  };
  const setters = {} as Record<string, (value: unknown) => void>;
  for (const key of SettingKeys) {
    if (key === "replayFolder") continue;
    setters[`set${key.charAt(0).toUpperCase()}${key.slice(1)}`] = (value) => change(key, value as never);
  }
  return {
    ...initialState(),
    ...(setters as unknown as Setters),
    // The native side must accept the folder before the file remembers it, so
    // that a refused folder is not what the next start reads.
    async setReplayFolder(path) {
      await setNativeReplayFolder(path);
      await persistSetting("replayFolder", path);
      set({ replayFolder: path });
      await useReplayStore.getState().refresh();
    },
    addWidget(widget) {
      change("widgets", [...get().widgets, widget]);
    },
    updateWidget(id, changes) {
      change("widgets", get().widgets.map((widget) => (widget.id === id ? { ...widget, ...changes } : widget)));
    },
    removeWidget(id) {
      change("widgets", get().widgets.filter((widget) => widget.id !== id));
    },
    async init() {
      try {
        const answers = await Promise.all(SettingKeys.map((key) => settingsFile.get(storageKeyOf(key))));
        const loaded = {} as Record<SettingKey, unknown>;
        SettingKeys.forEach((key, index) => {
          const answer = answers[index];
          loaded[key] = readSetting(key, answer?.value, answer?.exists ?? false);
        });
        const settings = loaded as unknown as Settings;
        applyTheme(settings.theme);
        set({ ...settings, ...deriveDashboardState(settings), loaded: true });
      } catch (error) {
        console.error("settings: load failed", error);
      }
    },
  };
});

export function resetSettingsStoreForTests(): void {
  useSettingsStore.setState(initialState());
}
