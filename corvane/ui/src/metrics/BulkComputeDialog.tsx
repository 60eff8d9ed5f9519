import { useEffect, useMemo, useState, type ReactNode } from "react";
import { CheckIcon, InfoIcon, Loader2Icon } from "lucide-react";
import { Button } from "../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle, DialogTrigger } from "../components/ui/dialog";
import { Progress } from "../components/ui/progress";
import { RadioGroup, RadioGroupItem } from "../components/ui/radio-group";
import { cachedMetricsIds } from "../lib/commands";
import { countOf, formatBytes, formatMode } from "../lib/format";
import { useRatingIndex } from "../rating/ratingIndexInstance";
import { cn } from "../lib/utils";
import { useReplayStore } from "../stores/replays";
import {
  bulkCandidates, candidatesInScope, ComputeScopes, durationText, estimateForBytes, estimateRemaining, uncachedBytes, useBulkComputeStore,
  type BulkProgress, type ComputeScope,
} from "./bulkCompute";
import { RatingPeriodPicker } from "../ratingPage/RatingPeriodPicker";
import { useSettingsStore } from "../stores/settings";

// The cached ids while the dialog is open: asked on opening, when the list
// changes and when a run ends; null until the first answer. A failure counts
// as nothing cached.
function useCachedIds(open: boolean, active: boolean): ReadonlySet<string> | null {
  const replays = useReplayStore((state) => state.replays);
  const [ids, setIds] = useState<ReadonlySet<string> | null>(null);
  useEffect(() => {
    if (!open) {
      setIds(null);
      return;
    }
    if (active) return;
    let live = true;
    cachedMetricsIds().then(
      (list) => live && setIds(new Set(Array.isArray(list) ? list : [])),
      () => live && setIds(new Set()),
    );
    return () => {
      live = false;
    };
  }, [open, active, replays]);
  return ids;
}

function useTicker(on: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [on]);
  return now;
}

export function progressStatusText(progress: BulkProgress, now: number): string {
  const elapsed = (progress.finishedAt ?? now) - (progress.startedAt ?? now);
  switch (progress.status) {
    case "running":
      return `${durationText(estimateRemaining(progress, now))} left`;
    case "cancelling":
      return `Stopping, waiting for ${progress.inFlight} replay${progress.inFlight === 1 ? "" : "s"} in progress`;
    case "cancelled":
      return `Stopped after ${durationText(elapsed)}`;
    default:
      return `Finished in ${durationText(elapsed)}`;
  }
}

function ProgressView({ progress, now }: { progress: BulkProgress; now: number }) {
  const percent = progress.total === 0 ? 0 : Math.floor((progress.done / progress.total) * 100);
  return (
    <div className="space-y-2" data-shot="bulk-progress">
      <div className="flex justify-between text-sm">
        <span>
          {progress.done.toLocaleString()} of {countOf(progress.total, "replay")}
        </span>
        <span>{percent}%</span>
      </div>
      <Progress value={percent} aria-label="Bulk compute progress" />
      <div className="flex justify-between text-xs text-muted-foreground">
        <span data-testid="bulk-status">{progressStatusText(progress, now)}</span>
        {progress.failed > 0 ? <span className="text-destructive">{progress.failed} failed</span> : null}
      </div>
    </div>
  );
}

export function BulkComputeDialog({
  userKey, defaultScope = "all", className, children,
}: { userKey: string; defaultScope?: ComputeScope; className?: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<ComputeScope>(defaultScope);
  const progress = useBulkComputeStore();
  const active = progress.status === "running" || progress.status === "cancelling";
  const replays = useReplayStore((state) => state.replays);
  const users = useReplayStore((state) => state.users);
  const cachedIds = useCachedIds(open, active);
  // The candidates follow the rating index as records arrive.
  const ratings = useRatingIndex();
  const now = useTicker(open && active);
  const name = users.find((user) => user.key === userKey)?.name ?? userKey;
  // The rating period limits the candidates: they follow its bounds.
  const periodFrom = useSettingsStore((state) => state.ratingFromDate);
  const periodUntil = useSettingsStore((state) => state.ratingUntilDate);
  const candidates = useMemo(
    () => (cachedIds ? bulkCandidates(replays, userKey) : []),
    [replays, cachedIds, userKey, periodFrom, periodUntil, ratings],
  );
  const perScope = useMemo(() => new Map(ComputeScopes.map((scope) => [scope, candidatesInScope(candidates, scope)])), [candidates]);
  const scope: ComputeScope = (perScope.get(chosen)?.length ?? 0) > 0 ? chosen : "all";
  const inScope = perScope.get(scope) ?? [];

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) {
      progress.reset();
      setChosen(defaultScope);
    }
  };
  const startRun = () => {
    const chosenPaths = new Set(inScope.map((entry) => entry.path));
    void progress.start(inScope, candidates.filter((entry) => !chosenPaths.has(entry.path)));
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogTrigger asChild>
        <Button variant="outline" className={className}>
          {children}
        </Button>
      </DialogTrigger>
      <DialogContent data-shot="bulk-compute-dialog">
        <DialogHeader>
          <DialogTitle>
            Compute <b>{name}'s</b> advanced stats
          </DialogTitle>
          <DialogDescription>
            Fully parses replays and caches them so your average rating can be calculated and displayed. For a lot of replays, this can take a while. It runs in
            the background, you can keep using the app.
          </DialogDescription>
        </DialogHeader>
        <p className="flex items-center gap-2 text-sm">
          <InfoIcon className="size-4 shrink-0" />
          <i>The more replays you parse, the more accurate your average rating will be.</i>
        </p>
        {progress.status === "idle" ? <RatingPeriodPicker /> : null}
        {progress.status === "idle" ? (
          cachedIds === null ? (
            <p className="flex items-center gap-2 text-sm">
              <Loader2Icon className="size-4 animate-spin" /> Checking the cache…
            </p>
          ) : candidates.length === 0 ? (
            <p className="flex items-center gap-2 text-sm">
              <CheckIcon className="size-4" /> All your replays are computed.
            </p>
          ) : (
            <RadioGroup value={String(scope)} onValueChange={(value) => setChosen(value === "all" ? "all" : (Number(value) as ComputeScope))}>
              {ComputeScopes.map((option) => {
                const entries = perScope.get(option) ?? [];
                const bytes = entries.reduce((sum, entry) => sum + entry.size_bytes, 0);
                const estimate = estimateForBytes(uncachedBytes(entries, cachedIds));
                const id = `bulk-scope-${option}`;
                return (
                  <label key={option} htmlFor={id} className={cn("flex items-center gap-3 text-sm", entries.length === 0 && "opacity-50")}>
                    <RadioGroupItem id={id} value={String(option)} disabled={entries.length === 0} />
                    <span className="flex-1">{option === "all" ? "All modes" : formatMode(option)}</span>
                    <span className="text-xs text-muted-foreground">
                      {entries.length === 0
                        ? "nothing to compute"
                        : `${countOf(entries.length, "replay")} · ${formatBytes(bytes)} · ${durationText(estimate)}`}
                    </span>
                  </label>
                );
              })}
            </RadioGroup>
          )
        ) : (
          <ProgressView progress={progress} now={now} />
        )}
        <DialogFooter>
          {progress.status === "idle" ? (
            <>
              <Button variant="outline" onClick={() => onOpenChange(false)}>
                Cancel
              </Button>
              <Button disabled={inScope.length === 0} onClick={startRun}>
                Compute {countOf(inScope.length, "replay")}
              </Button>
            </>
          ) : active ? (
            <>
              <Button variant="outline" onClick={() => setOpen(false)}>
                Run in background
              </Button>
              <Button variant="destructive" disabled={progress.status === "cancelling"} onClick={progress.cancel}>
                {progress.status === "cancelling" ? "Stopping…" : "Stop"}
              </Button>
            </>
          ) : (
            <Button onClick={() => onOpenChange(false)}>Close</Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
