// The rating index: the ratings of every replay whose metrics the interface
// has seen, in a compact form, persisted in the store file
// "rating-index.json" and stamped with a version that changes with the
// calibration and the bands the quantisation uses.

import { invokeCommand } from "../lib/bridge";
import type { CategoryId } from "./engine";
import { applicableFundamentals, fundamentalRefs } from "./fundamentals";
import { playerInsightSource, ratePlayers, topRatedPlayer, type FlawSeverity, type PlayerInsightSource } from "./judgements";
import type { MetricsPayload, Mode, PlayerKey, ReplaySummary } from "./payload";
import { modeOfPlayers, replayWinner, roundHalfUp } from "./payload";
import { fingerprint, RatingCalibration, referenceBand, type ImpactTier } from "./reference";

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

// --- quantisation --------------------------------------------------------------------

export interface QuantizationEntry {
  ref: string;
  statId: string;
  fieldKey: string;
  median: number;
  step: number;
  anchors: number[];
}

const ANCHOR_KEYS = ["min", "p05", "p10", "p25", "median", "p75", "p90", "p95", "max"] as const;

function quantizationTable(mode: Mode): QuantizationEntry[] {
  const out: QuantizationEntry[] = [];
  const seen = new Set<string>();
  for (const f of applicableFundamentals(mode)) {
    for (const { statId, fieldKey } of fundamentalRefs(f, "player")) {
      const ref = `${statId}.${fieldKey}`;
      const band = referenceBand(mode, "player", statId, fieldKey);
      if (!band || seen.has(ref)) continue;
      seen.add(ref);
      const anchors: number[] = [];
      for (const k of ANCHOR_KEYS) if (!anchors.includes(band[k])) anchors.push(band[k]);
      const spread = band.p90 - band.p10 || band.max - band.min || 1;
      let gap = Number.POSITIVE_INFINITY;
      for (let i = 1; i < anchors.length; i++) gap = Math.min(gap, Math.abs(anchors[i]! - anchors[i - 1]!));
      out.push({ ref, statId, fieldKey, median: band.median, step: Math.min(spread / 500, gap / 32), anchors });
    }
  }
  return out;
}

export const QuantizationTables: Readonly<Record<Mode, readonly QuantizationEntry[]>> = {
  "1v1": quantizationTable("1v1"),
  "2v2": quantizationTable("2v2"),
  "3v3": quantizationTable("3v3"),
};

export function fieldSlot(mode: Mode, statId: string, fieldKey: string): number | undefined {
  const i = QuantizationTables[mode].findIndex((e) => e.ref === `${statId}.${fieldKey}`);
  return i < 0 ? undefined : i;
}

export function slotRef(mode: Mode, index: number): string | undefined {
  const e = QuantizationTables[mode][index];
  return e ? `player:${e.ref}` : undefined;
}

export function quantizeFields(mode: Mode, values: ReadonlyMap<string, number> | Record<string, number>): Array<number | null> {
  const get = (ref: string) => (values instanceof Map ? values.get(ref) : (values as Record<string, number>)[ref]);
  const out = QuantizationTables[mode].map((e) => {
    const v = get(e.ref);
    return typeof v === "number" && Number.isFinite(v) ? roundHalfUp((v - e.median) / e.step) : null;
  });
  while (out.length > 0 && out[out.length - 1] === null) out.pop();
  return out;
}

export function fieldDecoder(mode: Mode, statId: string, fieldKey: string): ((fields: ReadonlyArray<number | null> | undefined) => number | null) | undefined {
  const i = fieldSlot(mode, statId, fieldKey);
  if (i === undefined) return undefined;
  const e = QuantizationTables[mode][i]!;
  return (fields) => {
    const q = fields?.[i];
    if (typeof q !== "number") return null;
    const v = e.median + q * e.step;
    return e.anchors.find((a) => Math.abs(a - v) <= e.step / 2) ?? v;
  };
}

export const indexVersion = `8-${fingerprint(JSON.stringify([RatingCalibration, QuantizationTables]))}`;

// --- records ---------------------------------------------------------------------

const round3 = (x: number) => roundHalfUp(x * 1000) / 1000;

export function compactInsight(source: PlayerInsightSource, mode: Mode, playmaker: boolean): RatingInsight {
  const categories: Partial<Record<CategoryId, number>> = {};
  for (const c of source.me.rating.categories) categories[c.categoryId] = round3(c.rating);
  const values = new Map<string, number>();
  for (const s of source.scores) for (const f of s.fields) if (!values.has(`${f.statId}.${f.fieldKey}`)) values.set(`${f.statId}.${f.fieldKey}`, f.value);
  const slot = source.leak ? fieldSlot(mode, source.leak.field.statId, source.leak.field.fieldKey) : undefined;
  return {
    categories,
    playmaker,
    deciding: source.deciding ? { categoryId: source.deciding.categoryId, won: source.deciding.won } : null,
    strength: source.strength?.principle.id ?? null,
    flaw: source.leak && slot !== undefined
      ? { principleId: source.leak.principle.id, slot, severity: source.leak.severity, impact: source.leak.field.impact ?? null }
      : null,
    fields: quantizeFields(mode, values),
  };
}

export function buildReplayRecord(payload: MetricsPayload, summary: ReplaySummary): ReplayRatingRecord {
  const mode = modeOfPlayers(summary.players);
  if (!mode) return {};
  const entries = ratePlayers(payload, summary.players, mode);
  const top = topRatedPlayer(entries.values());
  const winner = replayWinner(summary);
  const record: ReplayRatingRecord = {};
  for (const e of entries.values()) {
    if (e.rating.rating === null) continue;
    const source = playerInsightSource(payload, mode, entries, e.headerKey, winner);
    if (!source) continue;
    record[e.headerKey] = { rating: e.rating.rating, lowConfidence: e.rating.lowConfidence, insight: compactInsight(source, mode, top?.headerKey === e.headerKey) };
  }
  return record;
}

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
    // No await between the check above and the insertion below.
    const record = buildReplayRecord(payload, summary);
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
