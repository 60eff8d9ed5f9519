import { create } from "zustand";
import { toast } from "sonner";
import { computeMetrics } from "../lib/commands";
import { countOf } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { involvesUser, type LibraryEntry } from "../stores/replays";
import { ratingSeams } from "../stores/seams";

// The one bulk computation the interface can run: a shared queue worked by
// up to four compute_metrics calls at once, its progress, time estimates and
// the speed figure that later estimates start from.

export type BulkStatus = "idle" | "running" | "cancelling" | "cancelled" | "finished";
export type ComputeScope = "all" | 1 | 2 | 3;
export const ComputeScopes: readonly ComputeScope[] = ["all", 1, 2, 3];

export const SPEED_FIGURE_KEY = "bulkCompute.msPerMb";
export const MIN_BYTES_FOR_FIGURE = 20_000_000;
const MB = 1_000_000;

export function workerCountFor(processors: number | undefined): number {
  const c = processors && processors > 0 ? processors : 2;
  return Math.max(1, Math.min(4, Math.floor(c / 2)));
}

const WorkerFactors: Record<number, number> = { 1: 1, 2: 1.4, 3: 1.75, 4: 2.1 };

export function defaultMsPerMb(workers: number): number {
  return 1500 / (WorkerFactors[workers] ?? 1);
}

export const WORKERS = workerCountFor(typeof navigator === "undefined" ? undefined : navigator.hardwareConcurrency);

export function readSpeedFigure(workers: number = WORKERS): number {
  try {
    const stored = Number.parseFloat(window.localStorage.getItem(SPEED_FIGURE_KEY) ?? "");
    if (stored > 0) return stored;
  } catch {
    // No local storage: the default applies.
  }
  return defaultMsPerMb(workers);
}

function storeSpeedFigure(msPerMb: number): void {
  try {
    window.localStorage.setItem(SPEED_FIGURE_KEY, String(msPerMb));
  } catch {
    // Kept for this run only.
  }
}

// Milliseconds as "~12 sec", "~3 min", "~1 h 30 min".
export function durationText(ms: number): string {
  const s = Math.max(1, Math.floor(ms / 1000 + 0.5));
  if (s < 60) return `~${s} sec`;
  const m = Math.floor(s / 60 + 0.5);
  if (m < 60) return `~${m} min`;
  const hours = Math.floor(m / 60);
  const rest = m % 60;
  return rest === 0 ? `~${hours} h` : `~${hours} h ${rest} min`;
}

export function estimateForBytes(bytes: number, msPerMb: number = readSpeedFigure()): number {
  return (bytes / MB) * msPerMb;
}

export interface BulkProgress {
  status: BulkStatus;
  total: number;
  done: number;
  failed: number;
  totalBytes: number;
  doneBytes: number;
  inFlight: number;
  startedAt: number | null;
  finishedAt: number | null;
}

// The time left: from the speed figure until as many replays are done as
// there are workers, then from the run's own rate.
export function estimateRemaining(progress: BulkProgress, now: number, workers: number = WORKERS, msPerMb: number = readSpeedFigure()): number {
  const remaining = progress.totalBytes - progress.doneBytes;
  if (progress.startedAt === null || progress.done < workers || progress.doneBytes === 0) return (remaining / MB) * msPerMb;
  return (remaining * (now - progress.startedAt)) / progress.doneBytes;
}

export const InitialProgress: BulkProgress = {
  status: "idle", total: 0, done: 0, failed: 0, totalBytes: 0, doneBytes: 0, inFlight: 0, startedAt: null, finishedAt: null,
};

export interface BulkComputeState extends BulkProgress {
  start: (entries: readonly LibraryEntry[], leftOut?: readonly LibraryEntry[]) => Promise<void>;
  cancel: () => void;
  reset: () => void;
}

// What a run needs from outside; tests give their own.
export interface BulkComputeDeps {
  compute: (path: string) => Promise<MetricsPayload>;
  now: () => number;
  workers: number;
}

export const bulkComputeDeps: BulkComputeDeps = { compute: computeMetrics, now: () => Date.now(), workers: WORKERS };

function endToast(progress: BulkProgress, fromCancel: boolean, duration: string): void {
  const failed = progress.failed > 0 ? `, ${progress.failed} failed` : "";
  if (fromCancel) toast.info("Stopped computing replays", { description: `${progress.done} of ${progress.total} done in ${duration}${failed}` });
  else if (progress.failed > 0) toast.warning(`Computed ${progress.done - progress.failed} of ${countOf(progress.total, "replay")}`, { description: `Finished in ${duration}${failed}` });
  else toast.success(`Computed ${countOf(progress.total, "replay")}`, { description: `Finished in ${duration}` });
}

export const useBulkComputeStore = create<BulkComputeState>()((set, get) => ({
  ...InitialProgress,
  async start(entries, leftOut = []) {
    if (get().status === "running" || get().status === "cancelling") return;
    const { compute, now, workers } = bulkComputeDeps;
    const queue = [...entries];
    const startedAt = now();
    // Only replays that computed count towards the speed figure: a quick
    // failure says nothing about how long analysing a megabyte takes.
    let succeededBytes = 0;
    set({ ...InitialProgress, status: "running", total: queue.length, totalBytes: queue.reduce((sum, entry) => sum + entry.size_bytes, 0), startedAt });

    const worker = async () => {
      for (;;) {
        if (get().status !== "running") return;
        const entry = queue.shift();
        if (!entry) return;
        set({ inFlight: get().inFlight + 1 });
        try {
          const payload = await compute(entry.path);
          succeededBytes += entry.size_bytes;
          if (entry.meta) ratingSeams().recordRatings(entry.meta.id, payload, entry.meta);
        } catch (error) {
          console.error(`bulk compute: ${entry.path}`, error);
          set({ failed: get().failed + 1 });
        }
        const state = get();
        set({ inFlight: state.inFlight - 1, done: state.done + 1, doneBytes: state.doneBytes + entry.size_bytes });
      }
    };
    await Promise.all(Array.from({ length: workers }, worker));

    const end = now();
    const duration = end - startedAt;
    if (succeededBytes > MIN_BYTES_FOR_FIGURE) storeSpeedFigure(duration / (succeededBytes / MB));
    const final = get();
    const fromCancel = final.status === "cancelling";
    if (fromCancel) set({ status: "cancelled", finishedAt: end });
    else if (final.failed === 0 && leftOut.length === 0) set({ status: "finished", finishedAt: end });
    else set({ ...InitialProgress });
    endToast(final, fromCancel, durationText(duration));
  },
  cancel() {
    if (get().status === "running") set({ status: "cancelling" });
  },
  reset() {
    const { status } = get();
    if (status === "finished" || status === "cancelled") set({ ...InitialProgress });
  },
}));

// The replays a run may compute for a user: readable, of a rated mode, the
// user's, inside the rating period, and not yet in the rating index. That
// is exactly what the rating page counts as not computed, so the two never
// disagree: a replay whose metrics are cached but whose ratings never
// reached the index (a record lost with an unsaved index, a cache file the
// index can't read) is offered again, and computing it is quick.
export function bulkCandidates(replays: readonly LibraryEntry[], userKey: string | null): LibraryEntry[] {
  const seams = ratingSeams();
  return replays.filter(
    (entry) => !!entry.meta && entry.mode !== null && involvesUser(entry, userKey) && seams.inRatingPeriod(entry.time) && !seams.hasRecord(entry.meta.id),
  );
}

// What computing some replays will cost: those already in the metrics
// cache take next to nothing.
export function uncachedBytes(entries: readonly LibraryEntry[], cachedIds: ReadonlySet<string>): number {
  return entries.reduce((sum, entry) => sum + (entry.meta && cachedIds.has(entry.meta.id) ? 0 : entry.size_bytes), 0);
}

export function candidatesInScope(candidates: readonly LibraryEntry[], scope: ComputeScope): LibraryEntry[] {
  return scope === "all" ? [...candidates] : candidates.filter((entry) => entry.teamSize === scope);
}

export function resetBulkComputeForTests(): void {
  useBulkComputeStore.setState({ ...InitialProgress });
}
