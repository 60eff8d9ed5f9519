import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import type { MetricsPayload } from "../lib/types";
import { toLibraryEntry, type LibraryEntry } from "../stores/replays";
import { installRatingSeams } from "../stores/seams";
import {
  bulkCandidates, bulkComputeDeps, candidatesInScope, uncachedBytes, defaultMsPerMb, durationText, estimateForBytes, estimateRemaining,
  InitialProgress, readSpeedFigure, resetBulkComputeForTests, SPEED_FIGURE_KEY, useBulkComputeStore, workerCountFor,
} from "./bulkCompute";

vi.mock("sonner", () => ({ toast: { info: vi.fn(), warning: vi.fn(), success: vi.fn() } }));

const me = summaryPlayerFixture({ name: "Me", team: 0, platform: "OnlinePlatform_Steam", online_id: "1" });
const foe = (team: number) => summaryPlayerFixture({ name: "Foe", team });
const entry = (name: string, bytes: number, players = [me, foe(1)]) => toLibraryEntry(entryFixture(`/r/${name}.replay`, { players }, { size_bytes: bytes }));

// A controllable compute: each call waits until the test settles it.
function bulkTestCompute() {
  const calls: Array<{ path: string; resolve: () => void; reject: (error: string) => void }> = [];
  const compute = (path: string) =>
    new Promise<MetricsPayload>((resolve, reject) => calls.push({ path, resolve: () => resolve({} as MetricsPayload), reject }));
  return { calls, compute };
}

const originalDeps = { ...bulkComputeDeps };
let clock = 0;
const storage = new Map<string, string>();

beforeEach(() => {
  resetBulkComputeForTests();
  clock = 1_000;
  storage.clear();
  vi.stubGlobal("window", {
    localStorage: { getItem: (key: string) => storage.get(key) ?? null, setItem: (key: string, value: string) => storage.set(key, value) },
  });
  bulkComputeDeps.now = () => clock;
  vi.mocked(toast.info).mockClear();
  vi.mocked(toast.warning).mockClear();
  vi.mocked(toast.success).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  Object.assign(bulkComputeDeps, originalDeps);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  installRatingSeams({});
});

describe("sizing and estimates", () => {
  it.each([
    [16, 4], [8, 4], [7, 3], [6, 3], [5, 2], [4, 2], [3, 1], [2, 1], [1, 1], [undefined, 1], [0, 1],
  ])("%s processors give %i workers", (processors, workers) => {
    expect(workerCountFor(processors)).toBe(workers);
  });

  it.each([
    [500, "~1 sec"], [59_400, "~59 sec"], [160_714, "~3 min"], [3_600_000, "~1 h"], [5_400_000, "~1 h 30 min"], [0, "~1 sec"],
  ])("%i ms reads %s", (ms, text) => {
    expect(durationText(ms)).toBe(text);
  });

  it("estimates from the stored figure, else the default for the workers", () => {
    expect(durationText(estimateForBytes(150_000_000, readSpeedFigure(2)))).toBe("~3 min");
    expect(defaultMsPerMb(4)).toBeCloseTo(714.29, 2);
    storage.set(SPEED_FIGURE_KEY, "4000");
    expect(readSpeedFigure(2)).toBe(4000);
    storage.set(SPEED_FIGURE_KEY, "-3");
    expect(readSpeedFigure(1)).toBe(1500);
  });

  it("switches to the run's own rate once as many are done as there are workers", () => {
    const progress = { ...InitialProgress, status: "running" as const, totalBytes: 10 * 1_000_000, startedAt: 0 };
    expect(estimateRemaining({ ...progress, done: 1, doneBytes: 2_000_000 }, 10_000, 2, 1000)).toBe(8000);
    expect(estimateRemaining({ ...progress, done: 2, doneBytes: 2_000_000 }, 10_000, 2, 1000)).toBe(40_000);
  });
});

describe("a bulk run", () => {
  it("keeps at most the worker count in flight and finishes with a success toast", async () => {
    const { calls, compute } = bulkTestCompute();
    Object.assign(bulkComputeDeps, { compute, workers: 2 });
    const recorded: string[] = [];
    installRatingSeams({ recordRatings: (id) => recorded.push(id) });
    const run = useBulkComputeStore.getState().start([entry("a", 1), entry("b", 2), entry("c", 3)]);
    expect(calls.map((call) => call.path)).toEqual(["/r/a.replay", "/r/b.replay"]);
    expect(useBulkComputeStore.getState()).toMatchObject({ status: "running", inFlight: 2, total: 3, totalBytes: 6 });
    calls[0]!.resolve();
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    calls[1]!.resolve();
    calls[2]!.resolve();
    clock += 90_000;
    await run;
    expect(useBulkComputeStore.getState()).toMatchObject({ status: "finished", done: 3, doneBytes: 6, inFlight: 0, finishedAt: clock });
    expect(recorded).toEqual(["id-a.replay", "id-b.replay", "id-c.replay"]);
    expect(toast.success).toHaveBeenCalledWith("Computed 3 replays", { description: "Finished in ~2 min" });
    useBulkComputeStore.getState().reset();
    expect(useBulkComputeStore.getState().status).toBe("idle");
  });

  it("stops taking replays when cancelled, then ends cancelled with the stop toast", async () => {
    const { calls, compute } = bulkTestCompute();
    Object.assign(bulkComputeDeps, { compute, workers: 2 });
    const store = useBulkComputeStore.getState();
    const run = store.start([entry("a", 1), entry("b", 1), entry("c", 1)]);
    store.cancel();
    expect(useBulkComputeStore.getState()).toMatchObject({ status: "cancelling", inFlight: 2 });
    void store.start([entry("z", 1)]);
    calls[0]!.resolve();
    calls[1]!.reject("couldn't parse replay: bad");
    await run;
    expect(calls).toHaveLength(2);
    expect(useBulkComputeStore.getState()).toMatchObject({ status: "cancelled", done: 2, failed: 1 });
    expect(toast.info).toHaveBeenCalledWith("Stopped computing replays", { description: "2 of 3 done in ~1 sec, 1 failed" });
  });

  it.each([
    ["with failures", [], true],
    ["with left-out candidates", [entry("other", 1)], false],
  ])("ends idle %s", async (_name, leftOut, fail) => {
    Object.assign(bulkComputeDeps, { compute: async () => (fail ? Promise.reject("couldn't compute stats: x") : ({} as MetricsPayload)), workers: 1 });
    await useBulkComputeStore.getState().start([entry("a", 1)], leftOut);
    expect(useBulkComputeStore.getState()).toEqual(expect.objectContaining(InitialProgress));
    if (fail) expect(toast.warning).toHaveBeenCalledWith("Computed 0 of 1 replay", { description: "Finished in ~1 sec, 1 failed" });
  });

  it.each([
    ["25 MB in 100 s stores 4,000", [25_000_000], [], "4000"],
    ["20 MB exactly stores nothing", [20_000_000], [], undefined],
    ["failed replays don't count", [15_000_000], [30_000_000], undefined],
    ["only the computed bytes count", [25_000_000], [25_000_000], "4000"],
  ])("speed figure: %s", async (_name, good, bad, stored) => {
    const entries = [...good.map((bytes, i) => entry(`ok${i}`, bytes)), ...bad.map((bytes, i) => entry(`bad${i}`, bytes))];
    Object.assign(bulkComputeDeps, {
      compute: async (path: string) => {
        clock += path.includes("ok") ? 100_000 : 0;
        if (path.includes("bad")) throw "couldn't parse replay: x";
        return {} as MetricsPayload;
      },
      workers: 1,
    });
    await useBulkComputeStore.getState().start(entries);
    expect(storage.get(SPEED_FIGURE_KEY)).toBe(stored);
  });
});

describe("candidates", () => {
  it("offers the user's readable replays inside the period that the rating index lacks, by scope", () => {
    const duel = entry("duel", 1);
    const doubles = entry("doubles", 1, [me, foe(0), foe(1), foe(1)]);
    const recorded = entry("recorded", 1);
    const notMine = entry("theirs", 1, [foe(0), foe(1)]);
    const fours = entry("fours", 1, [me, foe(0), foe(0), foe(0), foe(1), foe(1), foe(1), foe(1)]);
    const unreadable = toLibraryEntry(entryFixture("/r/broken.replay", null));
    const library: LibraryEntry[] = [duel, doubles, recorded, notMine, fours, unreadable];
    installRatingSeams({ hasRecord: (id) => id === "id-recorded.replay" });
    const candidates = bulkCandidates(library, "Steam:1");
    expect(candidates).toEqual([duel, doubles]);
    expect(candidatesInScope(candidates, 2)).toEqual([doubles]);
    expect(candidatesInScope(candidates, 3)).toEqual([]);
    installRatingSeams({ inRatingPeriod: (time) => time !== null });
    expect(bulkCandidates(library, "Steam:1")).toEqual([]);
  });

  it("offers a replay that is cached but not rated, and counts it as costing nothing", () => {
    // The rating page counts this replay as not computed: the dialog must offer it.
    const cachedUnrated = entry("cached", 400);
    installRatingSeams({ hasRecord: () => false });
    expect(bulkCandidates([cachedUnrated], "Steam:1")).toEqual([cachedUnrated]);
    expect(uncachedBytes([cachedUnrated, entry("fresh", 1000)], new Set(["id-cached.replay"]))).toBe(1000);
  });
});
