import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/correlations", async () => (await import("./testing/synthetic")).correlationsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);

import type { MetricsPayload, ReplaySummary, ReplaySummaryPlayer } from "./payload";
import { indexVersion, MemoryStore, RatingIndexStore, SAVE_DELAY_MS, type IndexCommands } from "./ratingIndex";
import * as records from "./ratingRecords";
import { buildReplayRecord, fieldDecoder, fieldSlot, QuantizationTables, quantizeFields, slotRef } from "./ratingRecords";
import { makePayload } from "./testing/payloads";

const stats = { core: { goals: 1, shots: 1, saves: 0 }, touch: { hard_hit_count: 1, control_touch_count: 0 }, boost: { amount_collected: 0, time_zero_boost: 0.2, tracked_time: 1 } };
const header = (name: string, team: number, id: string): ReplaySummaryPlayer =>
  ({ name, team, score: 10, platform: "OnlinePlatform_Steam", online_id: id, epic_account_id: null });
// Two players against one: a player left; still a 2v2.
const PAYLOAD = makePayload([
  { id: "1", name: "Ann", team: 0, stats },
  { id: "2", name: "Bo", team: 0, stats: { ...stats, core: { goals: 0, shots: 2, saves: 1 } } },
  { id: "3", name: "Cy", team: 1, stats: { ...stats, core: { goals: 0, shots: 0, saves: 0 } } },
]);
const summary = (id: string): ReplaySummary => ({
  id, team0_score: 1, team1_score: 0, winning_team: 0, date: "2025-01-01 10-00-00",
  players: [header("Ann", 0, "1"), header("Bo", 0, "2"), header("Cy", 1, "3")],
});

describe("quantisation", () => {
  const table = QuantizationTables["2v2"];
  it("lists each fundamental player field once, with its slot and reference", () => {
    expect(new Set(table.map((e) => e.ref)).size).toBe(table.length);
    const slot = fieldSlot("2v2", "boost", "time_zero_boost")!;
    expect(slotRef("2v2", slot)).toBe("player:boost.time_zero_boost");
    expect(QuantizationTables["1v1"].some((e) => e.statId === "rotation")).toBe(false);
    expect(fieldSlot("2v2", "core", "goals")).toBeUndefined();
  });

  it("round-trips the median, anchors and values within half a step", () => {
    const [a, b, c] = table as [typeof table[0], typeof table[0], typeof table[0]];
    const fields = quantizeFields("2v2", { [a.ref]: a.median, [c.ref]: 0.6, [table[5]!.ref]: 0.123456 });
    expect(fields.slice(0, 3)).toEqual([0, null, Math.round(0.6 / c.step)]);
    expect(fields).toHaveLength(6);
    const decode = (e: typeof a) => fieldDecoder("2v2", e.statId, e.fieldKey)!(fields);
    expect([decode(a), decode(b), decode(c)]).toEqual([a.median, null, 0.6]);
    expect(Math.abs(decode(table[5]!)! - 0.123456)).toBeLessThanOrEqual(table[5]!.step / 2);
    expect(quantizeFields("2v2", {})).toEqual([]);
  });

  it("stamps the version with the fingerprint", () => {
    expect(indexVersion).toMatch(/^8-[0-9a-z]+$/);
  });
});

describe("replay record", () => {
  it("rates a two-against-one match as 2v2 and keeps compact insights", () => {
    const record = buildReplayRecord(PAYLOAD, summary("r"));
    expect(Object.keys(record)).toEqual(["Steam:1", "Steam:2", "Steam:3"]);
    const ann = record["Steam:1"]!;
    const best = Math.max(...Object.values(record).map((r) => r.rating));
    expect(Object.values(record).filter((r) => r.insight!.playmaker).map((r) => r.rating)).toEqual([best]);
    expect(Object.values(ann.insight!.categories).every((v) => Math.round(v! * 1000) === v! * 1000)).toBe(true);
    expect(ann.insight!.deciding?.won).toBe(true);
    expect(record["Steam:3"]!.insight!.deciding?.won ?? false).toBe(false);
  });

  it("is empty without a mode", () => {
    expect(buildReplayRecord(PAYLOAD, { ...summary("r"), players: [] })).toEqual({});
  });
});

describe("rating index store", () => {
  let store: MemoryStore;
  let errors: string[];
  const commands = (ids: string[], payloads: Record<string, MetricsPayload | null> = {}): IndexCommands & { asked: string[] } => {
    const asked: string[] = [];
    return {
      asked,
      cachedMetricsIds: async () => ids,
      cachedMetrics: async (id) => {
        asked.push(id);
        return id in payloads ? payloads[id]! : PAYLOAD;
      },
    };
  };
  const make = (c: IndexCommands = commands([])) => new RatingIndexStore(store, c, async () => records, (text) => errors.push(text));

  beforeEach(() => {
    store = new MemoryStore();
    errors = [];
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["another version", "7-old", { r: {} }],
    ["a list of ratings", indexVersion, [1, 2]],
    ["a text", indexVersion, "x"],
    ["null", indexVersion, null],
    ["a record that is not an object", indexVersion, { r: 5 }],
  ])("starts empty and rewrites the file on %s", async (_, version, ratings) => {
    store.data.set("version", version);
    store.data.set("ratings", ratings);
    const index = make();
    await index.init();
    expect(index.ratings).toEqual({});
    expect([store.data.get("version"), store.data.get("ratings")]).toEqual([indexVersion, {}]);
  });

  it("loads a stored index of the same version once", async () => {
    store.data.set("version", indexVersion);
    store.data.set("ratings", { r: {} });
    const index = make();
    expect(index.init()).toBe(index.init());
    await index.init();
    expect(index.ratings).toEqual({ r: {} });
    expect(store.writes).toEqual([]);
  });

  it("records once, and two records within a second make one write holding both", async () => {
    const index = make();
    await index.init();
    store.writes = [];
    await Promise.all([index.record("a", PAYLOAD, summary("a")), index.record("a", PAYLOAD, summary("a")), index.record("b", PAYLOAD, summary("b"))]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(store.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.writes.map(([k, v]) => [k, Object.keys(v as object)])).toEqual([["ratings", ["a", "b"]]]);
    store.writes = [];
    await index.record("a", PAYLOAD, summary("a"));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(store.writes).toEqual([]);
  });

  it("clears a pending save and writes an empty index", async () => {
    const index = make();
    await index.record("a", PAYLOAD, summary("a"));
    store.writes = [];
    await index.clear();
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(store.writes).toEqual([["ratings", {}]]);
    expect([index.ratings, store.data.get("version")]).toEqual([{}, indexVersion]);
  });

  it("logs a failed save and keeps the index in memory", async () => {
    const index = make();
    await index.init();
    store.failWrites = true;
    await index.record("a", PAYLOAD, summary("a"));
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect([errors, Object.keys(index.ratings)]).toEqual([["rating index: save failed"], ["a"]]);
  });

  it("fills from the cache newest first, skipping what it need not fetch, one fill at a time", async () => {
    const c = commands(["new", "old", "done", "gone", "other"], { gone: null });
    const index = make(c);
    await index.record("done", PAYLOAD, summary("done"));
    const entry = (id: string, keys = ["Steam:1"]) => ({ meta: summary(id), playerKeys: keys });
    const list = [entry("new"), entry("nocache"), entry("gone"), entry("done"), entry("other", ["Steam:9"]), { meta: null, playerKeys: ["Steam:1"] }, entry("old")];
    await Promise.all([index.backfill(list, "Steam:1"), index.backfill(list, "Steam:1")]);
    expect(c.asked).toEqual(["new", "gone", "old"]);
    expect(Object.keys(index.ratings).sort()).toEqual(["done", "new", "old"]);
  });

  it("ends a fill on a failure and goes on with the others next time", async () => {
    let fail = true;
    const c: IndexCommands = {
      cachedMetricsIds: async () => ["a", "b"],
      cachedMetrics: async (id) => {
        if (id === "a" && fail) throw new Error("boom");
        return PAYLOAD;
      },
    };
    const index = make(c);
    const list = [{ meta: summary("a"), playerKeys: ["Steam:1"] }, { meta: summary("b"), playerKeys: ["Steam:1"] }];
    await index.backfill(list, "Steam:1");
    expect([errors, Object.keys(index.ratings)]).toEqual([["rating index: backfill failed"], []]);
    fail = false;
    await index.backfill(list, "Steam:1");
    expect(Object.keys(index.ratings)).toEqual(["b"]);
  });
});

describe("record builder", () => {
  it("is fetched only when a record is built, and a failed fetch fails that record alone", async () => {
    vi.useFakeTimers();
    try {
      const store = new MemoryStore();
      let fetches = 0;
      let broken = true;
      const index = new RatingIndexStore(store, { cachedMetricsIds: async () => ["a"], cachedMetrics: async () => PAYLOAD }, async () => {
        fetches++;
        if (broken) throw new TypeError("Failed to fetch dynamically imported module");
        return records;
      }, () => {});
      // Loading the index and a fill that finds nothing to rate need no builder.
      await index.init();
      await index.backfill([{ meta: summary("a"), playerKeys: ["Steam:1"] }], "Steam:9");
      expect(fetches).toBe(0);
      await expect(index.record("a", PAYLOAD, summary("a"))).rejects.toThrow("dynamically imported");
      expect(index.ratings).toEqual({});
      broken = false;
      await index.record("a", PAYLOAD, summary("a"));
      expect([fetches, Object.keys(index.ratings)]).toEqual([2, ["a"]]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("plugin store", () => {
  it("opens the file once with the compact serializer and reads the [value, exists] answer", async () => {
    const calls: Array<[string, unknown]> = [];
    const invoke = async (cmd: string, args: unknown) => {
      calls.push([cmd, args]);
      return cmd === "plugin:store|load" ? 7 : cmd === "plugin:store|get" ? [{ a: {} }, true] : null;
    };
    vi.stubGlobal("window", { __CORVANE_IPC__: { invoke, listen: async () => 0, unlisten: async () => undefined } });
    try {
      const { pluginStore } = await import("./ratingIndex");
      const s = pluginStore("rating-index.json");
      expect(await s.get("ratings")).toEqual({ value: { a: {} }, exists: true });
      await s.set("version", "8-x");
      expect(calls).toEqual([
        ["plugin:store|load", { path: "rating-index.json", options: { serializer: "compact-json" } }],
        ["plugin:store|get", { rid: 7, key: "ratings" }],
        ["plugin:store|set", { rid: 7, key: "version", value: "8-x" }],
      ]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
