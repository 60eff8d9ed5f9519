// The passes of the reference-data tool (see run.mjs for how it is run).

import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { formatDay, parseReplayDate } from "../../src/lib/format";
import { findField, parseMetricRef, subjectsOf, subjectStats, type RatingSubject } from "../../src/rating/catalogue";
import { isJudged, replayUnjudged, unjudgedText } from "../../src/rating/judgeable";
import { normalizedValue, ratingCategories, rateSubject, subjectContext } from "../../src/rating/engine";
import { modeOfPlayers, MODES, playerKeyOfId, type Kind, type MetricsPayload, type Mode, type ReplaySummary } from "../../src/rating/payload";
import {
  fingerprint, impactTierOf, isTierable, NormalizationTable,
  type CalibrationEntry, type CorrelationEntry, type DatasetMode, type DatasetSummaryRecord, type ReferenceBand,
} from "../../src/rating/reference";

const UI_DIR = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const OUT_DIR = path.join(UI_DIR, "src/rating/generated");
// The payloads handed from the first pass to the second.
const WORK_DIR = path.join(tmpdir(), "corvane-reference-data");

// Below this many observations a correlation is not written at all (the
// metric reads as not measured); tiers need the corpus's minimum as well.
const MIN_ENTRY_OBSERVATIONS = 10;

interface Options {
  build: string;
  replays: string;
  minObservations: number;
  corpus: string;
}

function parseOptions(argv: readonly string[]): Options {
  const get = (name: string) => {
    const i = argv.indexOf(name);
    return i >= 0 ? argv[i + 1] : undefined;
  };
  const build = get("--build");
  const replays = get("--replays");
  if (!build || !replays) throw new Error("usage: run.mjs --build BUILD_DIR --replays FOLDER [--min-observations N] [--corpus ID]");
  const minObservations = Number(get("--min-observations") ?? 200);
  if (!Number.isInteger(minObservations) || minObservations < 1) throw new Error("--min-observations takes a whole number of at least 1");
  return { build: path.resolve(build), replays: path.resolve(replays), minObservations, corpus: get("--corpus") ?? "shared-replays:public-sample" };
}

interface Match {
  file: string;
  payload: MetricsPayload;
  summary: ReplaySummary | null;
  mode: Mode;
  winner: 0 | 1 | null;
}

// --- collecting -------------------------------------------------------------------

const execFileAsync = promisify(execFile);

async function runJson(bin: string, args: string[]): Promise<unknown> {
  const { stdout } = await execFileAsync(bin, args, { encoding: "utf8", maxBuffer: 512 * 1024 * 1024 });
  return JSON.parse(stdout);
}

// Four replays at a time; results in file order.
async function eachFile<T>(files: readonly string[], work: (f: string) => Promise<T>): Promise<T[]> {
  const out: T[] = new Array(files.length);
  let next = 0;
  await Promise.all(Array.from({ length: 4 }, async () => {
    for (let i = next++; i < files.length; i = next++) out[i] = await work(files[i]!);
  }));
  return out;
}

function teamGoals(payload: MetricsPayload, team: 0 | 1): number {
  const v = payload.team?.coreStats?.[team === 0 ? "teamZero" : "teamOne"]?.goals;
  return typeof v === "number" ? v : 0;
}

async function collect(o: Options): Promise<{ matches: Match[]; skipped: string[] }> {
  const metricsBin = path.join(o.build, "corvane/corvane-metrics");
  const appBin = path.join(o.build, "corvane/corvane");
  if (!existsSync(metricsBin)) throw new Error(`${metricsBin} is missing: build the corvane_metrics_tool target`);
  const haveApp = existsSync(appBin);
  const files = readdirSync(o.replays).filter((f) => f.toLowerCase().endsWith(".replay")).sort();
  const matches: Match[] = [];
  const skipped: string[] = [];
  mkdirSync(WORK_DIR, { recursive: true });
  const results = await eachFile(files, async (name): Promise<Match | string> => {
    const file = path.join(o.replays, name);
    let payload: MetricsPayload;
    try {
      payload = (await runJson(metricsBin, [file, "--no-cache"])) as MetricsPayload;
    } catch (e) {
      return `${name}: ${String((e as { stderr?: string }).stderr ?? e).trim().split("\n")[0]}`;
    }
    let summary: ReplaySummary | null = null;
    if (haveApp) {
      try {
        summary = (await runJson(appBin, ["--command", "parse_replay", JSON.stringify({ path: file })])) as ReplaySummary;
      } catch {
        summary = null;
      }
    }
    const mode = modeOfPlayers(summary?.players ?? payload.players);
    if (!mode) return `${name}: no mode (team sizes outside 1 to 3)`;
    // What the interface can't judge doesn't make the reference either.
    const unjudged = replayUnjudged(payload);
    if (unjudged) return `${name}: ${unjudgedText(unjudged)}`;
    // The header's winning team when it names one, else the side that
    // scored more goals in the analysed match; a level score has no winner.
    const g0 = teamGoals(payload, 0);
    const g1 = teamGoals(payload, 1);
    const winner: 0 | 1 | null =
      summary?.winning_team === 0 || summary?.winning_team === 1 ? summary.winning_team : g0 === g1 ? null : g0 > g1 ? 0 : 1;
    return { file: name, payload, summary, mode, winner };
  });
  for (const r of results) {
    if (typeof r === "string") skipped.push(r);
    else matches.push(r);
  }
  return { matches, skipped };
}

// --- statistics -------------------------------------------------------------------

function quantile(sorted: readonly number[], q: number): number {
  const pos = (sorted.length - 1) * q;
  const lo = Math.floor(pos);
  const hi = Math.ceil(pos);
  return sorted[lo]! + (sorted[hi]! - sorted[lo]!) * (pos - lo);
}

function band(values: readonly number[]): ReferenceBand {
  const s = [...values].sort((a, b) => a - b);
  const mean = s.reduce((a, b) => a + b, 0) / s.length;
  return {
    min: s[0]!, p05: quantile(s, 0.05), p10: quantile(s, 0.1), p25: quantile(s, 0.25), median: quantile(s, 0.5),
    p75: quantile(s, 0.75), p90: quantile(s, 0.9), p95: quantile(s, 0.95), max: s[s.length - 1]!, mean, n: s.length,
  };
}

function pearson(x: readonly number[], y: readonly number[]): number | null {
  const n = x.length;
  if (n < 2) return null;
  const mx = x.reduce((a, b) => a + b, 0) / n;
  const my = y.reduce((a, b) => a + b, 0) / n;
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  for (let i = 0; i < n; i++) {
    sxy += (x[i]! - mx) * (y[i]! - my);
    sxx += (x[i]! - mx) ** 2;
    syy += (y[i]! - my) ** 2;
  }
  return sxx > 0 && syy > 0 ? sxy / Math.sqrt(sxx * syy) : null;
}

const round4 = (x: number) => Math.round(x * 1e4) / 1e4;

export function meanAndSigma(values: readonly number[]): CalibrationEntry | null {
  if (values.length < 2) return null;
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  const sigma = Math.sqrt(values.reduce((a, b) => a + (b - mean) ** 2, 0) / values.length);
  return sigma > 0 ? { mean, sigma, n: values.length } : null;
}

// --- per-subject values -------------------------------------------------------------

interface Observation {
  value: number;
  won: 0 | 1 | null;
  exposure: number | null;
}

function subjectTeam(match: Match, subject: RatingSubject): number | null {
  if (subject.kind === "team") return subject.team;
  const p = match.payload.players.find((x) => playerKeyOfId(x.player_id) === subject.playerKey);
  return p ? p.team : null;
}

// What a metric with an exposure is exposed to: the other side's value of the
// exposure metric (shots faced for saves, opponent possession for shadowing).
function exposureValue(match: Match, exposure: string | undefined, team: number | null): number | null {
  if (!exposure || team === null) return null;
  const a = parseMetricRef(exposure);
  const other = { kind: "team" as const, team: team === 0 ? 1 : 0 };
  const record = subjectStats(match.payload, a.statId, other);
  return normalizedValue("team", a.statId, a.fieldKey, record, subjectContext(match.payload, other));
}

function observations(matches: readonly Match[]): Map<string, Map<Mode, Observation[]>> {
  const out = new Map<string, Map<Mode, Observation[]>>();
  for (const ref of Object.keys(NormalizationTable)) {
    const a = parseMetricRef(ref);
    const kind = a.kind as Kind;
    const exposure = findField(kind, a.statId, a.fieldKey).field?.exposure;
    const perMode = new Map<Mode, Observation[]>();
    for (const m of matches) {
      for (const subject of subjectsOf(m.payload, kind)) {
        if (!isJudged(m.payload, subject)) continue;
        const record = subjectStats(m.payload, a.statId, subject);
        const value = normalizedValue(kind, a.statId, a.fieldKey, record, subjectContext(m.payload, subject));
        if (value === null) continue;
        const team = subjectTeam(m, subject);
        const won = m.winner === null || team === null ? null : team === m.winner ? 1 : 0;
        const list = perMode.get(m.mode) ?? [];
        list.push({ value, won, exposure: exposureValue(m, exposure, team) });
        perMode.set(m.mode, list);
      }
    }
    out.set(ref, perMode);
  }
  return out;
}

function correlationEntry(ref: string, obs: readonly Observation[], minObservations: number): CorrelationEntry | null {
  const decided = obs.filter((o) => o.won !== null);
  if (decided.length < MIN_ENTRY_OBSERVATIONS) return null;
  const r = pearson(decided.map((o) => o.value), decided.map((o) => o.won!));
  if (r === null) return null;
  const entry: CorrelationEntry = { r: round4(r), n: decided.length };
  const a = parseMetricRef(ref);
  const field = findField(a.kind, a.statId, a.fieldKey).field;
  if (field?.exposure) {
    const withExposure = decided.filter((o) => o.exposure !== null);
    const x = withExposure.map((o) => o.value);
    const w = withExposure.map((o) => o.won!);
    const e = withExposure.map((o) => o.exposure!);
    const rxw = pearson(x, w);
    const rxe = pearson(x, e);
    const rew = pearson(e, w);
    if (rxw !== null && rxe !== null && rew !== null && Math.abs(rxe) < 1 && Math.abs(rew) < 1) {
      entry.rNet = round4((rxw - rxe * rew) / Math.sqrt((1 - rxe ** 2) * (1 - rew ** 2)));
    }
  }
  // Ranks are not in the replays, so no lower/top-rank split and no mixed
  // signal can be measured here; tiers only with enough observations.
  if (field && isTierable(field) && entry.n >= minObservations) {
    const tier = impactTierOf(entry.rNet ?? entry.r);
    if (tier) entry.impact = tier;
  }
  return entry;
}

// --- writing -------------------------------------------------------------------

function header(o: Options, what: string, counts: string): string {
  const rel = (p: string) => path.relative(UI_DIR, p) || ".";
  return [
    `// Generated by tools/reference-data (run by hand; do not edit): ${what}.`,
    `// Command: node tools/reference-data/run.mjs --build ${rel(o.build)} --replays ${rel(o.replays)} --min-observations ${o.minObservations} --corpus ${o.corpus}`,
    `// Replays: ${o.replays} (payloads from corvane-metrics FILE --no-cache; headers from corvane --command parse_replay${existsSync(path.join(o.build, "corvane/corvane")) ? "" : ", not built: none read"}).`,
    `// Made: ${new Date().toISOString()}. ${counts}`,
    "",
  ].join("\n");
}

const json = (v: unknown) => JSON.stringify(v, null, 1);

// The header's local date and time in ISO form, without an offset (the
// header has none); both forms of header date are read.
function isoDate(date: string | null | undefined): string | null {
  const d = parseReplayDate(date);
  const pad = (n: number) => String(n).padStart(2, "0");
  return d ? `${formatDay(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}` : null;
}

function topPlayers(matches: readonly Match[]): { top: Array<{ name: string; replays: number }>; unique: number } {
  const counts = new Map<string, { name: string; replays: number }>();
  for (const m of matches) {
    for (const p of m.payload.players) {
      const key = playerKeyOfId(p.player_id) ?? `name:${p.name}`;
      const e = counts.get(key) ?? { name: p.name, replays: 0 };
      e.replays++;
      counts.set(key, e);
    }
  }
  const top = [...counts.values()].sort((a, b) => b.replays - a.replays).slice(0, 10);
  return { top, unique: counts.size };
}

function dateRange(matches: readonly Match[]) {
  const dates = matches.map((m) => isoDate(m.summary?.date)).filter((d): d is string => d !== null).sort();
  return { oldest: dates[0] ?? null, newest: dates[dates.length - 1] ?? null };
}

function datasetSummary(matches: readonly Match[]): DatasetSummaryRecord {
  const modes: DatasetSummaryRecord["modes"] = {};
  for (const mode of MODES) {
    const ms = matches.filter((m) => m.mode === mode);
    if (ms.length === 0) continue;
    const players = topPlayers(ms);
    const priv = ms.filter((m) => (m.summary?.match_type ?? "") === "Private").length;
    const entry: DatasetMode = {
      mode, replays: ms.length,
      // The replays carry no rank, so none counts as ranked.
      ranked: 0, private: priv, unrankedCount: ms.length, rankDistribution: {},
      topPlayers: players.top, uniquePlayerCount: players.unique, dateRange: dateRange(ms),
      averageDurationSeconds: ms.reduce((a, m) => a + (m.payload.duration_seconds || 0), 0) / ms.length,
      overtimeRate: ms.filter((m) => (m.summary?.total_seconds_played ?? m.payload.duration_seconds) > 300).length / ms.length,
    };
    modes[mode] = entry;
  }
  const all = topPlayers(matches);
  return {
    totalReplays: matches.length, modes, dateRange: dateRange(matches),
    replaysPerMode: Object.fromEntries(MODES.map((m) => [m, matches.filter((x) => x.mode === m).length])),
    topPlayers: all.top, uniquePlayerCount: all.unique,
  };
}

export async function tablesPass(argv: readonly string[]): Promise<void> {
  const o = parseOptions(argv);
  const { matches, skipped } = await collect(o);
  for (const s of skipped) console.log(`skipped ${s}`);
  writeFileSync(path.join(WORK_DIR, "matches.json"), JSON.stringify(matches));
  const obs = observations(matches);

  // Bands: every metric with at least one value in the mode.
  const bands: Record<string, { mode: Mode; player: Record<string, Record<string, ReferenceBand>>; team: Record<string, Record<string, ReferenceBand>> }> = {};
  let bandCount = 0;
  for (const mode of MODES) {
    if (!matches.some((m) => m.mode === mode)) continue;
    const table = { mode, player: {} as Record<string, Record<string, ReferenceBand>>, team: {} as Record<string, Record<string, ReferenceBand>> };
    for (const [ref, perMode] of obs) {
      const values = perMode.get(mode)?.map((x) => x.value) ?? [];
      if (values.length === 0) continue;
      const a = parseMetricRef(ref);
      const scope = table[a.kind === "team" ? "team" : "player"];
      (scope[`${a.statId}Stats`] ??= {})[a.fieldKey] = band(values);
      bandCount++;
    }
    bands[mode] = table;
  }

  // Correlations per mode and pooled.
  const buckets: Record<string, Record<string, CorrelationEntry>> = {};
  for (const table of [...MODES, "all"] as const) {
    const entries: Record<string, CorrelationEntry> = {};
    for (const [ref, perMode] of obs) {
      if (!findField(parseMetricRef(ref).kind, parseMetricRef(ref).statId, parseMetricRef(ref).fieldKey).field) continue;
      const list = table === "all" ? [...perMode.values()].flat() : perMode.get(table) ?? [];
      const e = correlationEntry(ref, list, o.minObservations);
      if (e) entries[ref] = e;
    }
    if (Object.keys(entries).length > 0) buckets[table] = entries;
  }
  const perModeCounts = Object.fromEntries(MODES.map((m) => [m, { linesRead: matches.filter((x) => x.mode === m).length }]));
  const corpusRange = dateRange(matches);
  const correlations = {
    meta: { corpus: o.corpus, minObservations: o.minObservations, modes: perModeCounts, totals: { linesRead: matches.length } },
    buckets,
  };
  const corpora = { [o.corpus]: { from: corpusRange.oldest?.slice(0, 10) ?? "", to: corpusRange.newest?.slice(0, 10) ?? "", ranks: [] } };
  const entryCounts = Object.entries(buckets).map(([k, v]) => `${k} ${Object.keys(v).length}`).join(", ");
  const modeCounts = MODES.map((m) => `${m} ${matches.filter((x) => x.mode === m).length}`).join(", ");

  writeFileSync(path.join(OUT_DIR, "bands.ts"), header(o, "reference bands per mode, scope, module and field, in normalised units",
    `${matches.length} replays (${modeCounts}); ${bandCount} bands; ${skipped.length} replays skipped.`) +
    `import type { ReferenceDistributionsTable } from "../reference";\n\nexport const ReferenceDistributions: ReferenceDistributionsTable = ${json(bands)};\n`);
  writeFileSync(path.join(OUT_DIR, "correlations.ts"), header(o, "correlations of each metric with winning, with impact tiers",
    `${matches.length} replays (${modeCounts}); entries: ${entryCounts}; tiers need ${o.minObservations} observations.`) +
    `import type { CorpusDescription, WinCorrelationsTable } from "../reference";\n\n` +
    `export const WinCorrelations: WinCorrelationsTable = ${json(correlations)};\n\n` +
    `export const CorpusDescriptions: Record<string, CorpusDescription> = ${json(corpora)};\n`);
  writeFileSync(path.join(OUT_DIR, "dataset.ts"), header(o, "the summary of the replays the tables come from",
    `${matches.length} replays (${modeCounts}).`) +
    `import type { DatasetSummaryRecord } from "../reference";\n\nexport const DatasetSummary: DatasetSummaryRecord = ${json(datasetSummary(matches))};\n`);
  console.log(`reference data: ${matches.length} replays (${modeCounts}), ${bandCount} bands, correlations ${entryCounts}`);
}

// The tag of the rating inputs the calibration was made for.
function inputsTag(): string {
  const kinds: Kind[] = ["team", "player"];
  return fingerprint(JSON.stringify(kinds.map((k) => ratingCategories(k).map((c) => [c.id, c.inputs]))));
}

export async function calibratePass(argv: readonly string[]): Promise<void> {
  const o = parseOptions(argv);
  const matches = JSON.parse(readFileSync(path.join(WORK_DIR, "matches.json"), "utf8")) as Match[];
  const modes: Record<string, { team: Record<string, CalibrationEntry>; player: Record<string, CalibrationEntry> }> = {};
  let entries = 0;
  for (const mode of MODES) {
    const ms = matches.filter((m) => m.mode === mode);
    if (ms.length === 0) continue;
    const out = { team: {} as Record<string, CalibrationEntry>, player: {} as Record<string, CalibrationEntry> };
    for (const kind of ["team", "player"] as const) {
      const raw = new Map<string, number[]>();
      for (const m of ms) {
        for (const subject of subjectsOf(m.payload, kind)) {
          const r = rateSubject(m.payload, mode, subject);
          if (!r) continue;
          if (r.rawZ !== null) (raw.get("overall") ?? raw.set("overall", []).get("overall")!).push(r.rawZ);
          for (const c of r.categories) (raw.get(c.categoryId) ?? raw.set(c.categoryId, []).get(c.categoryId)!).push(c.rawZ);
        }
      }
      for (const id of ["overall", ...ratingCategories(kind).map((c) => c.id)]) {
        const e = meanAndSigma(raw.get(id) ?? []);
        if (e) {
          out[kind][id] = e;
          entries++;
        }
      }
    }
    modes[mode] = out;
  }
  const table = { inputs: inputsTag(), modes };
  writeFileSync(path.join(OUT_DIR, "calibration.ts"), header(o, "mean and spread of the engine's raw category scores per mode and scope",
    `${matches.length} replays; ${entries} entries (written only with 2 or more subjects and a spread above 0).`) +
    `import type { RatingCalibrationTable } from "../reference";\n\nexport const RatingCalibration: RatingCalibrationTable = ${json(table)};\n`);
  console.log(`calibration: ${entries} entries, inputs ${table.inputs}`);
}
