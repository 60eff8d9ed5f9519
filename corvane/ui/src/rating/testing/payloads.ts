// Small metrics payloads for tests. Durations are 60 s, so a per-minute value
// equals the raw value.

import type { MetricsPayload, StatsRecord } from "../payload";

export interface TestPlayer {
  id: string;
  name: string;
  team: number;
  stats?: Record<string, StatsRecord>;
}

// A partial payload: only the modules a test names, which is all the rating
// code needs (it reads modules by key and takes a missing one as no record).
export function makePayload(players: TestPlayer[], teamStats: Record<string, [StatsRecord, StatsRecord]> = {}, duration = 60): MetricsPayload {
  const player: Record<string, Array<{ player_id: { Steam: string }; stats: StatsRecord }>> = {};
  for (const p of players) {
    for (const [module, stats] of Object.entries(p.stats ?? {})) {
      (player[`${module}Stats`] ??= []).push({ player_id: { Steam: p.id }, stats });
    }
  }
  const team: Record<string, { teamZero: StatsRecord; teamOne: StatsRecord }> = {};
  for (const [module, [zero, one]] of Object.entries(teamStats)) team[`${module}Stats`] = { teamZero: zero, teamOne: one };
  return { players: players.map((p) => ({ player_id: { Steam: p.id }, name: p.name, team: p.team })), duration_seconds: duration, team, player } as unknown as MetricsPayload;
}
