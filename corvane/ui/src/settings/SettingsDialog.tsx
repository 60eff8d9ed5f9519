import { useEffect, useRef, useState, type ReactNode } from "react";
import { MonitorIcon, MoonIcon, SunIcon } from "lucide-react";
import { toast } from "sonner";
import { Button } from "../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../components/ui/dialog";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../components/ui/select";
import { Switch } from "../components/ui/switch";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { isInsideShell } from "../lib/bridge";
import { queryCrashReportingEnabled } from "../lib/crash";
import { metricsCacheInfo, replayFolder } from "../lib/commands";
import { formatBytes, localeNumber } from "../lib/format";
import { openUrl } from "../lib/opener";
import { cn } from "../lib/utils";
import type { MetricsCacheInfo, ReplayFolderInfo } from "../lib/types";
import { AutoSaveKeys, useSettingsStore } from "../stores/settings";
import { autoSaveSupported, pickFolder } from "./commands";
import { errorText } from "./errorText";
import { clearMetricsCacheAndRatings, resetReplayFolder } from "./reset";
import { ResetAppButton } from "./ResetAppButton";
import { shortenPath } from "./shortenPath";

export const PrivacyPolicyUrl = "https://corvane.jasko.dev/privacy";

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-3">
      <h3 className="text-xs font-semibold tracking-wider text-muted-foreground uppercase">{title}</h3>
      {children}
    </section>
  );
}

// A row: the label and its explanation on the left, the control on the
// right. An explanation with a title (the full text on hover) stays on one line.
function Row({ label, hint, hintTitle, children }: { label: string; hint?: string; hintTitle?: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0 space-y-0.5">
        <div className="text-sm font-medium">{label}</div>
        {hint !== undefined ? (
          <p className={cn("text-xs text-muted-foreground", hintTitle !== undefined && "truncate")} title={hintTitle}>
            {hint}
          </p>
        ) : null}
      </div>
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}

// A switch row: the whole row is the switch's label.
function SwitchRow({
  label, hint, checked, disabled = false, onCheckedChange,
}: { label: string; hint: string; checked: boolean; disabled?: boolean; onCheckedChange: (checked: boolean) => void }) {
  return (
    <label className={cn("flex items-center justify-between gap-4", disabled ? "cursor-not-allowed" : "cursor-pointer")}>
      <span className="min-w-0 space-y-0.5">
        <span className="block text-sm font-medium">{label}</span>
        <span className="block text-xs text-muted-foreground">{hint}</span>
      </span>
      <Switch checked={checked} disabled={disabled} onCheckedChange={onCheckedChange} />
    </label>
  );
}

export function folderLine(info: ReplayFolderInfo | null): { text: string; title?: string } {
  if (info === null) return { text: "Loading…" };
  if (info.path) return { text: shortenPath(info.path), title: info.path };
  if (info.error) return { text: info.error, title: info.error };
  return { text: "Not set" };
}

export function cacheLine(info: MetricsCacheInfo | null): string {
  if (info === null) return "Loading…";
  if (info.entries === 0) return "Empty";
  return `${localeNumber(info.entries)} ${info.entries === 1 ? "replay" : "replays"} · ${formatBytes(info.bytes)}`;
}

// Asked when the dialog is first mounted and again on every opening: the
// folder may have been chosen meanwhile elsewhere (the replays page's
// prompt), and a line still showing the old failure would contradict it.
function useReplayFolderInfo(open: boolean) {
  const [info, setInfo] = useState<ReplayFolderInfo | null>(null);
  const ask = () =>
    replayFolder().then(
      (answer) => setInfo(answer),
      () => {},
    );
  const mounted = useRef(false);
  useEffect(() => {
    if (isInsideShell() && (open || !mounted.current)) void ask();
    mounted.current = true;
  }, [open]);
  return { info, ask };
}

// The crash-reporting switch shows what is true. When the setting said "on"
// at this start and reporting still isn't running, something the setting
// doesn't govern keeps it off (a build without a crash service, or the
// CORVANE_CRASH_REPORTING variable): the switch then reads off and can't be
// turned, instead of promising reports that are never sent.
export const CRASH_REPORTING_HINT =
  "Help us fix issues by sending anonymous crash reports and replay parsing errors (Sentry, EU). Applies on next launch.";
export const CRASH_REPORTING_UNAVAILABLE =
  "Off: this build has no crash service, or CORVANE_CRASH_REPORTING turns it off. Nothing is sent.";

export function crashReportingRow(running: boolean | null, onAtStart: boolean | null, setting: boolean): { checked: boolean; disabled: boolean; hint: string } {
  if (running === false && onAtStart === true) return { checked: false, disabled: true, hint: CRASH_REPORTING_UNAVAILABLE };
  return { checked: setting, disabled: false, hint: CRASH_REPORTING_HINT };
}

// A yes-or-no question to the shell, asked once; `unknown` until answered
// (and outside the shell).
function useShellAnswer<T>(ask: () => Promise<boolean>, unknown: T): boolean | T {
  const [answer, setAnswer] = useState<boolean | T>(unknown);
  useEffect(() => {
    if (!isInsideShell()) return;
    let live = true;
    ask().then(
      (value) => live && setAnswer(value),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [ask]);
  return answer;
}

// The setting as loaded at start, which is what the native side read.
function useSettingAtStart(value: boolean): boolean | null {
  const loaded = useSettingsStore((s) => s.loaded);
  const atStart = useRef<boolean | null>(null);
  if (loaded && atStart.current === null) atStart.current = value;
  return atStart.current;
}

function LibrarySection({ folder }: { folder: ReturnType<typeof useReplayFolderInfo> }) {
  const autoOpenNewReplay = useSettingsStore((s) => s.autoOpenNewReplay);
  const setAutoOpenNewReplay = useSettingsStore((s) => s.setAutoOpenNewReplay);
  const setReplayFolder = useSettingsStore((s) => s.setReplayFolder);
  const line = folderLine(folder.info);
  const changeFolder = async (change: () => Promise<void>) => {
    try {
      await change();
    } catch (error) {
      toast.error(errorText(error));
    }
    await folder.ask();
  };
  return (
    <Section title="Library">
      <SwitchRow
        label="Auto-open new replays"
        hint="When a new replay lands in your replays folder (e.g. right after a match), jump straight to its detail page."
        checked={autoOpenNewReplay}
        onCheckedChange={setAutoOpenNewReplay}
      />
      <Row label="Replay folder" hint={line.text} hintTitle={line.title}>
        {folder.info?.custom ? (
          <Button variant="outline" size="sm" aria-label="Reset replay folder" onClick={() => void changeFolder(resetReplayFolder)}>
            Reset
          </Button>
        ) : null}
        <Button
          variant="outline"
          size="sm"
          onClick={() =>
            void pickFolder().then(
              (path) => (path === null ? undefined : changeFolder(() => setReplayFolder(path))),
              (error: unknown) => toast.error(errorText(error)),
            )
          }
        >
          Change
        </Button>
      </Row>
    </Section>
  );
}

function HackerModeSection() {
  const autoSaveReplay = useSettingsStore((s) => s.autoSaveReplay);
  const setAutoSaveReplay = useSettingsStore((s) => s.setAutoSaveReplay);
  const autoSaveReplayKey = useSettingsStore((s) => s.autoSaveReplayKey);
  const setAutoSaveReplayKey = useSettingsStore((s) => s.setAutoSaveReplayKey);
  return (
    <Section title="Hacker mode">
      <SwitchRow
        label="Save every match"
        hint="Holds the key below while Rocket League is focused, so the game saves the replay when the match ends. Corvane must be running while you play."
        checked={autoSaveReplay}
        onCheckedChange={setAutoSaveReplay}
      />
      <Row label="Save replay key" hint="Bind the same key in Rocket League under Controls → View/Change Bindings → Save Replay (Hold).">
        <Select value={autoSaveReplayKey} disabled={!autoSaveReplay} onValueChange={(value) => value && setAutoSaveReplayKey(value)}>
          <SelectTrigger className="w-20" aria-label="Save replay key">
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            {AutoSaveKeys.map((key) => (
              <SelectItem key={key} value={key}>
                {key}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </Row>
    </Section>
  );
}

// The cache's size, asked again each time the dialog opens; the previous
// answer stays shown until the new one arrives.
function useMetricsCacheInfo(open: boolean) {
  const [cache, setCache] = useState<MetricsCacheInfo | null>(null);
  useEffect(() => {
    if (!open || !isInsideShell()) return;
    let live = true;
    metricsCacheInfo().then(
      (answer) => live && setCache(answer),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [open]);
  return { cache, setCache };
}

function StorageSection({ cache, setCache }: ReturnType<typeof useMetricsCacheInfo>) {
  const [clearing, setClearing] = useState(false);
  const clear = async () => {
    setClearing(true);
    const info = await clearMetricsCacheAndRatings();
    if (info !== null) setCache(info);
    setClearing(false);
  };
  return (
    <Section title="Storage">
      <Row label="Metrics cache" hint={cacheLine(cache)}>
        <Button variant="outline" size="sm" disabled={clearing || cache === null || cache.entries === 0} onClick={() => void clear()}>
          Clear
        </Button>
      </Row>
      <Row label="Reset app" hint="Clears all caches and settings, then restarts. Replay files stay.">
        <ResetAppButton />
      </Row>
    </Section>
  );
}

export function SettingsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.setTheme);
  const speedUnit = useSettingsStore((s) => s.speedUnit);
  const setSpeedUnit = useSettingsStore((s) => s.setSpeedUnit);
  const hackerMode = useSettingsStore((s) => s.hackerMode);
  const crashReporting = useSettingsStore((s) => s.crashReporting);
  const setCrashReporting = useSettingsStore((s) => s.setCrashReporting);
  const crashRow = crashReportingRow(useShellAnswer(queryCrashReportingEnabled, null), useSettingAtStart(crashReporting), crashReporting);
  const supported = useShellAnswer(autoSaveSupported, false);
  // The dialog stays mounted while closed: asked at mount, on each opening
  // and after the folder changes.
  const folder = useReplayFolderInfo(open);
  const cache = useMetricsCacheInfo(open);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90svh] grid-cols-1 overflow-y-auto sm:max-w-lg" data-shot="settings-dialog">
        <DialogTitle>Settings</DialogTitle>
        <div className="min-w-0 space-y-6">
          <Section title="Appearance">
            <Row label="Theme">
              <ToggleGroup type="single" value={theme} onValueChange={(value) => value && setTheme(value as typeof theme)} aria-label="Theme">
                <ToggleGroupItem value="light" aria-label="Light">
                  <SunIcon className="size-4" /> Light
                </ToggleGroupItem>
                <ToggleGroupItem value="dark" aria-label="Dark">
                  <MoonIcon className="size-4" /> Dark
                </ToggleGroupItem>
                <ToggleGroupItem value="system" aria-label="System">
                  <MonitorIcon className="size-4" /> System
                </ToggleGroupItem>
              </ToggleGroup>
            </Row>
            <Row label="Unit type">
              <ToggleGroup
                type="single"
                value={speedUnit}
                onValueChange={(value) => value && setSpeedUnit(value as typeof speedUnit)}
                aria-label="Unit type"
              >
                <ToggleGroupItem value="kmh">Metric</ToggleGroupItem>
                <ToggleGroupItem value="mph">Imperial</ToggleGroupItem>
              </ToggleGroup>
            </Row>
          </Section>
          <LibrarySection folder={folder} />
          {hackerMode && supported ? <HackerModeSection /> : null}
          <StorageSection {...cache} />
          <Section title="Privacy">
            <SwitchRow label="Crash reporting" hint={crashRow.hint} checked={crashRow.checked} disabled={crashRow.disabled} onCheckedChange={setCrashReporting} />
            <DialogDescription>
              <a
                href={PrivacyPolicyUrl}
                className="underline underline-offset-4 hover:text-foreground"
                onClick={(event) => {
                  event.preventDefault();
                  openUrl(PrivacyPolicyUrl).catch((error: unknown) => console.error("settings: couldn't open link", error));
                }}
              >
                Privacy policy
              </a>
            </DialogDescription>
          </Section>
        </div>
      </DialogContent>
    </Dialog>
  );
}
