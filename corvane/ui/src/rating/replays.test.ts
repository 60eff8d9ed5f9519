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
import { activeCategories, rateSubject } from "./engine";
import { matchPayloadPlayers, modeOfPlayers, playerKeyOfId, type MetricsPayload, type ReplaySummary } from "./payload";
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

const PLATFORMS: Record<string, string> = {
  Steam: "OnlinePlatform_Steam", Xbox: "OnlinePlatform_Dingo", QQ: "OnlinePlatform_QQ", PlayStation: "OnlinePlatform_PS4",
  Switch: "OnlinePlatform_Switch", PsyNet: "OnlinePlatform_PsyNet", Epic: "OnlinePlatform_Epic",
};

// A header as the summary would give it, from the payload's own players.
function summaryOf(file: string, payload: MetricsPayload): ReplaySummary {
  return {
    id: file, team0_score: null, team1_score: null, winning_team: null,
    players: payload.players.map((p) => {
      const key = playerKeyOfId(p.player_id) ?? "";
      const variant = key.slice(0, key.indexOf(":"));
      const id = key.slice(key.indexOf(":") + 1);
      return {
        name: p.name, team: p.team, score: null, platform: PLATFORMS[variant] ?? null,
        online_id: variant === "Epic" ? null : id, epic_account_id: variant === "Epic" ? id : null,
      };
    }),
  };
}

describe.skipIf(!ready)("shared replays", () => {
  it("rate every player of every replay with metrics, and hold every catalogue field", { timeout: 600_000 }, async () => {
    const all = await payloads();
    const computed = all.filter((x) => x.payload);
    expect(computed.length).toBeGreaterThan(0);
    const missing = new Set<string>();
    const unrated: string[] = [];
    const unrecorded: string[] = [];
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
        if (rating?.rating == null) {
          const missing = rating ? activeCategories(mode, "player").filter((c) => !rating.categories.some((r) => r.categoryId === c.id)).map((c) => c.id) : ["all"];
          unrated.push(`${file} ${mode} ${s.kind === "player" ? s.playerKey : ""} without ${missing.join(",")}`);
        }
        else players++;
      }
      const summary = summaryOf(file, p);
      const record = buildReplayRecord(p, summary);
      // Players whose ids coincide (two local players with one online id) share one key.
      const expected = new Set(matchPayloadPlayers(p.players, summary.players).values()).size;
      if (Object.keys(record).length !== expected) unrecorded.push(`${file} ${Object.keys(record).length}/${expected}`);
    }
    const failed = all.filter((x) => x.error).map((x) => x.file);
    console.log(`shared-replay ratings: ${players} players rated in ${replays} replays (${computed.length} with metrics, ${failed.length} without: ${failed.join(", ") || "none"})`);
    expect([...missing]).toEqual([]);
    expect(unrated).toEqual([]);
    expect(unrecorded).toEqual([]);
  });
});
