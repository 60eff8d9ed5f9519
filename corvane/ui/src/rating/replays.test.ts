// Runs the metrics tool over the shared replays and rates every player of
// every replay that has metrics with the tables this build ships. Run by the
// CTest test corvane_ui_rating_replays, which names the tool and the folder;
// without them it skips.

import { execFile } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import { groupsFor, subjectStats, subjectsOf } from "./catalogue";
import { activeCategories, normalizedValue, rateSubject, subjectContext, weightedInputs } from "./engine";
import { matchPayloadPlayers, modeOfPlayers, playerKeyOfId, type MetricsPayload, type ReplaySummary } from "./payload";
import { isJudged } from "./judgeable";
import { buildReplayRecord } from "./ratingRecords";
import { NormalizationExtras, referenceBand } from "./reference";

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
  it("rate every player that can be judged in every replay with metrics, and hold every catalogue field", { timeout: 600_000 }, async () => {
    const all = await payloads();
    const computed = all.filter((x) => x.payload);
    expect(computed.length).toBeGreaterThan(0);
    const missing = new Set<string>();
    const unrated: string[] = [];
    const unrecorded: string[] = [];
    let players = 0;
    let replays = 0;
    let notJudged = 0;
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
      const judged = subjectsOf(p, "player").filter((s) => isJudged(p, s));
      const ratedKeys = new Set<string>();
      notJudged += subjectsOf(p, "player").length - judged.length;
      for (const s of judged) {
        const rating = rateSubject(p, mode, s);
        if (rating?.rating == null) {
          // A category may go unrated only when the player has no value for
          // any of its inputs that the mode has a band for (a player who
          // never touched the ball has no touch records).
          const missing = rating ? activeCategories(mode, "player").filter((c) => !rating.categories.some((r) => r.categoryId === c.id)) : activeCategories(mode, "player");
          const scorable = missing.filter((c) =>
            weightedInputs(c, mode).some(({ input: i }) =>
              referenceBand(mode, "player", i.statId, i.fieldKey) !== null && normalizedValue("player", i.statId, i.fieldKey, subjectStats(p, i.statId, s), subjectContext(p, s)) !== null),
          );
          if (scorable.length > 0) unrated.push(`${file} ${mode} ${s.kind === "player" ? s.playerKey : ""} without ${scorable.map((c) => c.id).join(",")}`);
          else notJudged++;
        } else {
          players++;
          ratedKeys.add(s.kind === "player" ? s.playerKey : "");
        }
      }
      const summary = summaryOf(file, p);
      const record = buildReplayRecord(p, summary);
      // Players whose ids coincide (two local players with one online id) share one key.
      const expected = new Set([...matchPayloadPlayers(p.players, summary.players)].filter(([network]) => ratedKeys.has(network)).map(([, header]) => header)).size;
      if (Object.keys(record).length !== expected) unrecorded.push(`${file} ${Object.keys(record).length}/${expected}`);
    }
    const failed = all.filter((x) => x.error).map((x) => x.file);
    console.log(
      `shared-replay ratings: ${players} players rated in ${replays} replays, ${notJudged} too short, too partial or without the values to judge ` +
        `(${computed.length} with metrics, ${failed.length} without: ${failed.join(", ") || "none"})`,
    );
    expect([...missing]).toEqual([]);
    expect(unrated).toEqual([]);
    expect(unrecorded).toEqual([]);
  });
});
