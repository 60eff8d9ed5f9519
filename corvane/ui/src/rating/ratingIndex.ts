// The rating index: the ratings of every replay whose metrics the interface
// has seen, in a compact form, persisted in the store file
// "rating-index.json" and stamped with a version that changes with the
// calibration and the bands the quantisation uses. Reading and keeping the
// index needs none of the rating engine: the pages that only show stored
// ratings load without it, and the record builder (ratingRecords.ts) is
// fetched the first time a replay must be rated.

import { invokeCommand } from "../lib/bridge";
import type { CategoryId } from "./engine";
import type { FlawSeverity } from "./judgements";
import type { MetricsPayload, PlayerKey, ReplaySummary } from "./payload";
import type { ImpactTier } from "./reference";

// --- stored shapes ---------------------------------------------------------------

export interface RatingInsight {
  categories: Partial<Record<CategoryId, number>>;
  playmaker: boolean;
  deciding: { categoryId: CategoryId; won: boolean | null } | null;
  strength: string | null;
  flaw: { principleId: string; slot: number; severity: FlawSeverity; impact: ImpactTier | null } | null;
  fields: Array<number | null>;
}

export interface PlayerRatingRecord {
  rating: number;
  lowConfidence: boolean;
  insight?: RatingInsight;
}

export type ReplayRatingRecord = Record<PlayerKey, PlayerRatingRecord>;
export type RatingIndex = Record<string, ReplayRatingRecord>;

// The version of this build's records: `versionOfTables` of ratingRecords.ts,
// copied here so that the index loads without the tables. The test of the
// shipped tables (generated.test.ts) fails, naming the new text, whenever the
// two part.
export const indexVersion = "8-j2t7xe";

// The stored index is taken only as a plain object of plain-object records;
// anything else (an array, a text, null, a record that is not an object) is
// not an index.
export function isRatingIndex(value: unknown): value is RatingIndex {
  const plain = (v: unknown) => v !== null && typeof v === "object" && !Array.isArray(v);
  return plain(value) && Object.values(value as object).every(plain);
}

// --- persistence -------------------------------------------------------------------

export interface KeyValueStore {
  get(key: string): Promise<{ value: unknown; exists: boolean }>;
  set(key: string, value: unknown): Promise<void>;
}

export class MemoryStore implements KeyValueStore {
  readonly data = new Map<string, unknown>();
  writes: Array<[string, unknown]> = [];
  failWrites = false;
  async get(key: string) {
    return { value: this.data.get(key), exists: this.data.has(key) };
  }
  async set(key: string, value: unknown) {
    if (this.failWrites) throw new Error("write refused");
    this.writes.push([key, structuredClone(value)]);
    this.data.set(key, structuredClone(value));
  }
}

// A store of the shell's key-value plugin, opened once with the compact
// serializer; the plugin writes the file itself shortly after each change.
export function pluginStore(path: string): KeyValueStore {
  let rid: Promise<number> | undefined;
  const open = () => (rid ??= invokeCommand<number>("plugin:store|load", { path, options: { serializer: "compact-json" } }));
  return {
    async get(key) {
      const [value, exists] = await invokeCommand<[unknown, boolean]>("plugin:store|get", { rid: await open(), key });
      return { value, exists };
    },
    async set(key, value) {
      await invokeCommand("plugin:store|set", { rid: await open(), key, value });
    },
  };
}

export interface IndexCommands {
  cachedMetricsIds(): Promise<string[]>;
  cachedMetrics(id: string): Promise<MetricsPayload | null>;
}

export const shellIndexCommands: IndexCommands = {
  cachedMetricsIds: () => invokeCommand<string[]>("cached_metrics_ids"),
  cachedMetrics: (id) => invokeCommand<MetricsPayload | null>("cached_metrics", { id }),
};

export interface BackfillEntry {
  meta?: ReplaySummary | null;
  playerKeys: ReadonlyArray<PlayerKey | null>;
}

export const SAVE_DELAY_MS = 1000;

// What the store needs of the rating engine, fetched when a record is built.
export interface RecordBuilder {
  buildReplayRecord(payload: MetricsPayload, summary: ReplaySummary): ReplayRatingRecord;
}

export class RatingIndexStore {
  ratings: RatingIndex = {};
  private readonly tried = new Set<string>();
  private saveTimer: ReturnType<typeof setTimeout> | undefined;
  private initTask: Promise<void> | undefined;
  private queue: Promise<void> = Promise.resolve();
  private readonly listeners = new Set<(r: RatingIndex) => void>();

  constructor(
    private readonly store: KeyValueStore,
    private readonly commands: IndexCommands,
    private readonly loadBuilder: () => Promise<RecordBuilder>,
    private readonly log: (text: string, error: unknown) => void = (t, e) => console.error(t, e),
  ) {}

  subscribe(listener: (r: RatingIndex) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private setRatings(next: RatingIndex) {
    this.ratings = next;
    for (const l of this.listeners) l(next);
  }

  init(): Promise<void> {
    return (this.initTask ??= this.load());
  }

  private async load() {
    try {
      const version = await this.store.get("version");
      if (version.value === indexVersion) {
        const stored = await this.store.get("ratings");
        if (!stored.exists) return;
        if (isRatingIndex(stored.value)) this.setRatings(stored.value);
        else await this.store.set("ratings", {});
        return;
      }
      await this.store.set("version", indexVersion);
      await this.store.set("ratings", {});
    } catch (error) {
      this.log("rating index: load failed", error);
    }
  }

  async record(id: string, payload: MetricsPayload, summary: ReplaySummary): Promise<void> {
    await this.init();
    if (Object.hasOwn(this.ratings, id)) return;
    const builder = await this.loadBuilder();
    // No await between the check below and the insertion.
    if (Object.hasOwn(this.ratings, id)) return;
    const record = builder.buildReplayRecord(payload, summary);
    this.setRatings({ ...this.ratings, [id]: record });
    this.scheduleSave();
  }

  private scheduleSave() {
    if (this.saveTimer !== undefined) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => {
      this.saveTimer = undefined;
      this.store.set("ratings", this.ratings).catch((error) => this.log("rating index: save failed", error));
    }, SAVE_DELAY_MS);
  }

  backfill(entries: readonly BackfillEntry[], userKey: PlayerKey): Promise<void> {
    const run = this.queue.then(() => this.fill(entries, userKey));
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async fill(entries: readonly BackfillEntry[], userKey: PlayerKey) {
    await this.init();
    try {
      const cached = new Set(await this.commands.cachedMetricsIds());
      for (const e of entries) {
        const s = e.meta;
        if (!s || !cached.has(s.id) || Object.hasOwn(this.ratings, s.id) || this.tried.has(s.id) || !e.playerKeys.includes(userKey)) continue;
        this.tried.add(s.id);
        const payload = await this.commands.cachedMetrics(s.id);
        if (payload !== null) await this.record(s.id, payload, s);
      }
    } catch (error) {
      this.log("rating index: backfill failed", error);
    }
  }

  async clear(): Promise<void> {
    this.tried.clear();
    if (this.saveTimer !== undefined) clearTimeout(this.saveTimer);
    this.saveTimer = undefined;
    this.setRatings({});
    try {
      await this.store.set("ratings", {});
    } catch (error) {
      this.log("rating index: save failed", error);
    }
  }
}
