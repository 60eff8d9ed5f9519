// Runs the metrics tool over the shared replays and rates every player of
// every replay that has metrics with the tables this build ships. Run by the
// CTest test corvane_ui_rating_replays, which names the tool and the folder;
// without them it skips.

import { execFile } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import { groupsFor, subjectsOf } from "./catalogue";
import { rateSubject } from "./engine";
import { modeOfPlayers, playerKeyOfId, type MetricsPayload, type ReplaySummary } from "./payload";
import { buildReplayRecord } from "./ratingIndex";
import { NormalizationExtras } from "./reference";

const BIN = process.env.CORVANE_METRICS_BIN;
const DIR = process.env.CORVANE_REPLAYS_DIR;
const ready = Boolean(BIN && DIR && existsSync(BIN) && existsSync(DIR));
if (!ready) console.log(`shared-replay ratings skipped: ${!BIN ? "CORVANE_METRICS_BIN is not set" : !DIR || !existsSync(DIR) ? "no replay folder" : `${BIN} is missing`}`);

const run = promisify(execFile);

async function payloads(): Promise<Array<{ file: string; payload?: MetricsPayload; error?: string }>> {
  const files = readdirSync(DIR!).filter((f) => f.toLowerCase().endsWith(".replay")).sort();
  const out: Array<{ file: string; payload?: MetricsPayload; error?: string }> = [];
  const queue = [...files];
  await Promise.all(Array.from({ length: 4 }, async () => {
    for (let f = queue.shift(); f !== undefined; f = queue.shift()) {
      try {
        const { stdout } = await run(BIN!, [path.join(DIR!, f), "--no-cache"], { maxBuffer: 512 * 1024 * 1024 });
        out.push({ file: f, payload: JSON.parse(stdout) as MetricsPayload });
      } catch (e) {
        out.push({ file: f, error: String((e as { stderr?: string }).stderr ?? e).trim() });
      }
    }
  }));
  return out.sort((a, b) => a.file.localeCompare(b.file));
}

// A header as the summary would give it, from the payload's own players.
function summaryOf(file: string, payload: MetricsPayload): ReplaySummary {
  return {
    id: file, team0_score: null, team1_score: null, winning_team: null,
    players: payload.players.map((p) => ({ name: p.name, team: p.team, score: null, platform: null, online_id: null, epic_account_id: null })),
  };
}

describe.skipIf(!ready)("shared replays", () => {
  it("rate every player of every replay with metrics, and hold every catalogue field", { timeout: 600_000 }, async () => {
    const all = await payloads();
    const computed = all.filter((x) => x.payload);
    expect(computed.length).toBeGreaterThan(0);
    const missing = new Set<string>();
    const unrated: string[] = [];
    let players = 0;
    let replays = 0;
    for (const { file, payload } of computed) {
      const p = payload!;
      for (const kind of ["team", "player"] as const) {
        for (const g of groupsFor(kind)) {
          const section = g.get(p);
          const records = kind === "team"
            ? [(section as { teamZero?: object })?.teamZero, (section as { teamOne?: object })?.teamOne]
            : ((section as Array<{ stats: object }>) ?? []).map((e) => e.stats);
          const extras = Object.keys(NormalizationExtras).filter((r) => r.startsWith(`${kind}:${g.id}.`)).map((r) => r.slice(r.indexOf(".") + 1));
          for (const key of [...g.fields.map((f) => f.key), ...extras]) {
            for (const r of records) if (!r || !(key in r)) missing.add(`${kind}:${g.id}.${key}`);
          }
        }
      }
      const mode = modeOfPlayers(p.players);
      if (!mode) continue;
      replays++;
      for (const s of subjectsOf(p, "player")) {
        const rating = rateSubject(p, mode, s);
        if (rating?.rating == null) unrated.push(`${file} ${s.kind === "player" ? s.playerKey : ""}`);
        else players++;
      }
      const record = buildReplayRecord(p, summaryOf(file, p));
      expect(Object.keys(record).length).toBe(p.players.filter((x) => playerKeyOfId(x.player_id) !== null).length);
    }
    const failed = all.filter((x) => x.error).map((x) => x.file);
    console.log(`shared-replay ratings: ${players} players rated in ${replays} replays (${computed.length} with metrics, ${failed.length} without: ${failed.join(", ") || "none"})`);
    expect([...missing]).toEqual([]);
    expect(unrated).toEqual([]);
  });
});
